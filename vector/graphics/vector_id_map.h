#pragma once
// A map from one 32-bit id to another held entirely inside its owner: 665 keys in 886 slots of
// {int32 key, int32 value}, empty key -1, never growing. It is saved inside records as three
// fields (count, keys, values) and travels through value streams as a count and pairs.
#include <cstdint>
#include <cstring>

#include "script/binding/int_hash_map.h"

struct SchemaContext;

// A stream of values in one direction: writing streams move the value out, reading streams fill
// it. `range` is the number of distinct values the field can take (2^16, 2^32).
class IdValueStream {
public:
    virtual ~IdValueStream() = default;
    virtual bool writing() const = 0;
    virtual void transfer(uint64_t& value, uint64_t range) = 0;
};

struct VectorIdMap : IntHashMap<7088> {
    static constexpr int32_t kLimit = 665;
    static constexpr int32_t kSlots = 886;
    static constexpr int32_t kEntryBytes = 8;

    struct Lookup {
        int32_t value;
        bool found;
    };

    VectorIdMap() { construct(); }
    ~VectorIdMap() { release(); }
    VectorIdMap(const VectorIdMap& other) : VectorIdMap() { assign(other); }
    VectorIdMap& operator=(const VectorIdMap& other) {
        assign(other);
        return *this;
    }

    // Empty, limit 665 in 886 inline slots, grow step 0.
    void construct();
    // Empty with no slots (limit and slot count 0).
    void destroy();
    // The same pairs in the same slots.
    void assign(const VectorIdMap& other);

    // Slot of the key, or a free slot claimed for it (the caller stores key and value). A new key
    // into a full map is fatal: engine callers keep to 665 keys.
    int32_t find_or_insert_key(int32_t key, bool* found) { return find_or_insert(&key, found); }
    int32_t* find_value(int32_t key);
    const int32_t* find_value(int32_t key) const { return const_cast<VectorIdMap*>(this)->find_value(key); }
    Lookup get(int32_t key) const;
    // Stores the value (and the key when new); the slot, -1 for the key -1.
    int32_t set(int32_t key, int32_t value);
    bool set_from(int32_t key, int32_t value) { return set(key, value) >= 0; }
    // The bounded form for pairs from outside: false, nothing stored, for the key -1 or a new key
    // when the map is full.
    bool try_set(int32_t key, int32_t value);
    bool is_full() const { return count() >= fields.limit; }

    int32_t key_of_slot(int32_t i) const { return reinterpret_cast<const int32_t*>(slot(i))[0]; }
    int32_t value_of_slot(int32_t i) const { return reinterpret_cast<const int32_t*>(slot(i))[1]; }

    // Writing: the count (range 2^16), then key and value of every pair in slot order (2^32 each).
    // Reading: that many pairs merged into what the map holds; pairs past the limit and keys of
    // -1 are skipped. Returns the pairs skipped.
    int32_t transfer(IdValueStream& stream);

    // The saved form inside a record: fields <name>_count (uint16), <name>_keys and
    // <name>_values (665 int32 each).
    static void declare_layout(SchemaContext& ctx, const char* field_name);
    void write_schema(SchemaContext& ctx, const char* field_name) const;
    // Empties the map and reads the pairs back (stored widths converted); the map stays empty
    // when either array field is missing. Returns the pairs skipped (key -1, past the limit).
    int32_t read_schema(SchemaContext& ctx, const char* field_name);
};
static_assert(VectorIdMap::kSlots * VectorIdMap::kEntryBytes == 7088);
static_assert(int_hash_capacity_for(VectorIdMap::kLimit) == VectorIdMap::kSlots);

// Removes one key from a linear-probing map, moving the rest of its cluster back so that every
// later key is still found; false when the key is absent.
template <size_t N>
bool int_hash_map_erase(IntHashMap<N>& map, int32_t key) {
    const int32_t cap = map.capacity();
    const int32_t at = map.find(key);
    const size_t stride = static_cast<size_t>(map.fields.entry_size);
    if (at >= cap || stride > 64) return false;
    map.key_at(at) = map.fields.empty_key;
    map.fields.count -= 1;
    unsigned char moved[64];
    for (int32_t j = at + 1 == cap ? 0 : at + 1; map.is_live(j); j = j + 1 == cap ? 0 : j + 1) {
        std::memcpy(moved, map.slot(j), stride);
        map.key_at(j) = map.fields.empty_key;
        map.fields.count -= 1;
        bool found = false;
        const int32_t s = map.find_or_insert(reinterpret_cast<const int32_t*>(moved), &found);
        std::memcpy(map.slot(s), moved, stride);
    }
    return true;
}
