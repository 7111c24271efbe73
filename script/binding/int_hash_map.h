#pragma once
// Open addressing over 32-bit keys with fixed-size slots that begin with the key. Slots live in
// an inline area inside the owner while capacity * entry_size fits it, on the engine heap beyond.
// Single keys are removed by backward-shift deletion, so probes never need tombstones.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Start slot of a key before the modulo: Park-Miller in Schrage's form over key ^ 0xDEADBEEF,
// the 32-bit result read as unsigned without the usual negative correction.
constexpr uint32_t int_hash_start(int32_t key) {
    int32_t x = static_cast<int32_t>(static_cast<uint32_t>(key) ^ 0xDEADBEEFu);
    int32_t q = x / 127773;
    int32_t r = x % 127773;
    return static_cast<uint32_t>(16807u * static_cast<uint32_t>(r) - 2836u * static_cast<uint32_t>(q));
}

// Capacity kept for a limit of n entries.
constexpr int32_t int_hash_capacity_for(int32_t n) {
    int32_t scaled = static_cast<int32_t>((static_cast<int64_t>(n) * 100) / 75);
    return n + 1 > scaled ? n + 1 : scaled;
}

// The bookkeeping fields that follow the inline area, in their fixed order.
struct IntHashMapFields {
    int32_t empty_key;
    int32_t capacity;
    int32_t limit;
    int32_t count;
    int32_t grow_step;
    int32_t entry_size;
};

namespace int_hash_map_detail {
// A growth whose block cannot be had sets *no_room and returns -1 (the map as it was) where
// no_room is given, and throws std::bad_alloc (the map as it was) where it is not.
int32_t find_or_insert(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f,
                       const int32_t* key, bool* found, bool* no_room = nullptr);
bool reserve(void*& entries, unsigned char* inline_area, size_t inline_size, IntHashMapFields& f, int32_t n);
// Slot of the key, or `capacity` when absent (the probe stops at the empty key).
inline int32_t find(const void* entries, const IntHashMapFields& f, int32_t key) {
    if (f.capacity <= 0 || key == f.empty_key) return f.capacity;
    const uint32_t cap = static_cast<uint32_t>(f.capacity);
    const size_t stride = static_cast<size_t>(f.entry_size);
    const unsigned char* base = static_cast<const unsigned char*>(entries);
    uint32_t i = int_hash_start(key) % cap;
    // capacity > limit >= count: a free slot always ends the probe; the bound only guards a map
    // whose owner broke that.
    for (uint32_t probes = 0; probes < cap; ++probes) {
        const int32_t k = *reinterpret_cast<const int32_t*>(base + static_cast<size_t>(i) * stride);
        if (k == key) return static_cast<int32_t>(i);
        if (k == f.empty_key) return f.capacity;
        i = (i + 1 == cap) ? 0 : i + 1;
    }
    return f.capacity;
}
void release(void*& entries, const unsigned char* inline_area, IntHashMapFields& f);
// Ends the process: a map without room for a key.
[[noreturn]] void fatal_full();
// Removes the live entry at `slot` by backward-shift deletion; returns the slot left free.
unsigned char* erase_at(void* entries, IntHashMapFields& f, int32_t slot);
}  // namespace int_hash_map_detail

template <size_t InlineSize>
struct IntHashMapInlineArea {
    alignas(8) unsigned char bytes[InlineSize];
    unsigned char* data() { return bytes; }
    const unsigned char* data() const { return bytes; }
};
template <>
struct IntHashMapInlineArea<0> {
    unsigned char* data() { return nullptr; }
    const unsigned char* data() const { return nullptr; }
};

template <size_t InlineSize>
struct IntHashMap {
    void* entries;
    [[no_unique_address]] IntHashMapInlineArea<InlineSize> inline_storage;
    IntHashMapFields fields;

    // Empty map: no storage, the inline area zeroed, owner-chosen empty key, grow step and entry size.
    void init(int32_t empty_key, int32_t grow_step, int32_t entry_size) {
        entries = nullptr;
        if constexpr (InlineSize > 0)
            for (auto& b : inline_storage.bytes) b = 0;
        fields = {empty_key, 0, 0, 0, grow_step, entry_size};
    }

    // Slot of the key (found) or a free slot taken for it (count + 1; the caller stores key and
    // payload). The empty key cannot be stored: -1. A full map that may not grow is fatal.
    int32_t find_or_insert(const int32_t* key, bool* found) {
        return int_hash_map_detail::find_or_insert(entries, inline_storage.data(), InlineSize, fields, key, found);
    }
    // As find_or_insert, but where the map would have to grow and its larger block cannot be had:
    // -1 with *no_room true, the map as it was (every entry kept, nothing half-grown).
    int32_t find_or_grow(const int32_t* key, bool* found, bool* no_room) {
        *no_room = false;
        return int_hash_map_detail::find_or_insert(entries, inline_storage.data(), InlineSize, fields, key, found,
                                                   no_room);
    }
    // Room for n entries; false (nothing changed) when the block cannot be had.
    bool reserve(int32_t n) {
        return int_hash_map_detail::reserve(entries, inline_storage.data(), InlineSize, fields, n);
    }
    // Slot of the key, or `capacity` when absent.
    int32_t find(int32_t key) const { return int_hash_map_detail::find(entries, fields, key); }
    // Every key reset to the empty key, count 0, storage kept.
    void clear() {
        for (int32_t i = 0; i < fields.capacity; ++i) key_at(i) = fields.empty_key;
        fields.count = 0;
    }
    // Removes the entry at a live slot, moving later entries of its cluster back so that every
    // remaining key stays reachable; count - 1. Returns the freed slot.
    unsigned char* erase_at(int32_t slot) { return int_hash_map_detail::erase_at(entries, fields, slot); }
    // find, then erase_at when present; true when the key was present.
    bool erase(int32_t key) {
        const int32_t i = find(key);
        if (i >= fields.capacity) return false;
        erase_at(i);
        return true;
    }
    // Frees a heap block; the map is empty and without storage afterwards.
    void release() { int_hash_map_detail::release(entries, inline_storage.data(), fields); }

    unsigned char* slot(int32_t i) const {
        return static_cast<unsigned char*>(entries) + static_cast<size_t>(i) * static_cast<size_t>(fields.entry_size);
    }
    int32_t& key_at(int32_t i) const { return *reinterpret_cast<int32_t*>(slot(i)); }
    bool is_live(int32_t i) const { return key_at(i) != fields.empty_key; }
    int32_t count() const { return fields.count; }
    int32_t capacity() const { return fields.capacity; }
    bool uses_inline_storage() const { return entries && entries == inline_storage.data(); }
};

// The inline fixed-capacity form: the slot area is part of the object and comes first, the
// bookkeeping fields follow it, and the map never takes heap storage. With no pointer inside, a
// copy of its bytes is a complete map. A key that needs more slots than the area holds is fatal
// (grow step 0) or, through try_insert, refused. Align is the map's alignment: 16 by default,
// 8 where a record that crosses files and the wire packs its maps at 8-byte alignment.
template <size_t SlotBytes, size_t Align = 16>
struct alignas(Align) InlineIntHashMap {
    alignas(Align) unsigned char slots[SlotBytes];
    IntHashMapFields fields;

    // Empty map with a zeroed slot area and no capacity.
    void init(int32_t empty_key, int32_t grow_step, int32_t entry_size) {
        for (auto& b : slots) b = 0;
        fields = {empty_key, 0, 0, 0, grow_step, entry_size};
    }
    // Capacity for n entries inside the slot area; false (nothing changed) when it does not fit.
    // Live entries are placed again by probing (through a copy on the stack, never the heap); a
    // limit below the count is refused.
    bool reserve(int32_t n) {
        if (n <= 0) {
            fields.limit = n;
            return true;
        }
        const size_t es = static_cast<size_t>(fields.entry_size);
        if (n < fields.count || static_cast<size_t>(int_hash_capacity_for(n)) * es > SlotBytes) return false;
        alignas(16) unsigned char old[SlotBytes];
        const IntHashMapFields before = fields;
        const bool keep = fields.count > 0 && fields.capacity > 0;
        if (keep) std::memcpy(old, slots, static_cast<size_t>(fields.capacity) * es);
        void* entries = nullptr;  // nothing to carry over: the slots are only filled with the empty key
        if (!int_hash_map_detail::reserve(entries, slots, SlotBytes, fields, n)) return false;
        fields.count = 0;
        if (keep)
            for (int32_t i = 0; i < before.capacity; ++i) {
                const unsigned char* src = old + static_cast<size_t>(i) * es;
                int32_t k;
                std::memcpy(&k, src, 4);
                if (k == fields.empty_key) continue;
                bool found = false;
                void* area = slots;
                const int32_t at = int_hash_map_detail::find_or_insert(area, slots, SlotBytes, fields, &k, &found);
                std::memcpy(slot(at), src, es);
            }
        return true;
    }
    // As IntHashMap::find_or_insert; a growth past the slot area is fatal. Growth re-places the
    // entries through reserve, so no step takes heap storage.
    int32_t find_or_insert(const int32_t* key, bool* found) {
        if (*key != fields.empty_key && fields.count >= fields.limit && fields.grow_step != 0 &&
            find(*key) >= fields.capacity) {
            const int32_t n = fields.grow_step == -1 ? (fields.limit * 2 > 0 ? fields.limit * 2 : 1)
                                                     : fields.limit + fields.grow_step;
            if (n <= fields.limit || !reserve(n)) fatal_grow();
        }
        void* entries = slots;
        return int_hash_map_detail::find_or_insert(entries, slots, SlotBytes, fields, key, found);
    }
    // As find_or_insert, but -1 (nothing changed) where that would grow or fail: the map takes
    // no further keys once it holds `limit`.
    int32_t try_insert(const int32_t* key, bool* found) {
        *found = false;
        if (*key == fields.empty_key || fields.capacity <= 0) return -1;
        const int32_t at = find(*key);
        if (at < fields.capacity) {
            *found = true;
            return at;
        }
        if (fields.count >= fields.limit) return -1;
        void* entries = slots;
        return int_hash_map_detail::find_or_insert(entries, slots, SlotBytes, fields, key, found);
    }
    int32_t find(int32_t key) const { return int_hash_map_detail::find(slots, fields, key); }
    void clear() {
        for (int32_t i = 0; i < fields.capacity; ++i) key_at(i) = fields.empty_key;
        fields.count = 0;
    }
    unsigned char* slot(int32_t i) { return slots + static_cast<size_t>(i) * static_cast<size_t>(fields.entry_size); }
    const unsigned char* slot(int32_t i) const {
        return slots + static_cast<size_t>(i) * static_cast<size_t>(fields.entry_size);
    }
    int32_t& key_at(int32_t i) { return *reinterpret_cast<int32_t*>(slot(i)); }
    int32_t key_at(int32_t i) const { return *reinterpret_cast<const int32_t*>(slot(i)); }
    bool is_live(int32_t i) const { return key_at(i) != fields.empty_key; }
    int32_t count() const { return fields.count; }
    int32_t capacity() const { return fields.capacity; }

private:
    [[noreturn]] static void fatal_grow();
};
template <size_t SlotBytes, size_t Align>
void InlineIntHashMap<SlotBytes, Align>::fatal_grow() {
    int_hash_map_detail::fatal_full();
}
// Fourteen slots of 48 bytes (eleven entries) and fourteen slots of 32 bytes.
using IntHashMap672 = InlineIntHashMap<672>;
using IntHashMap448 = InlineIntHashMap<448>;
static_assert(sizeof(IntHashMap672) == 704 && offsetof(IntHashMap672, fields) == 672);
static_assert(sizeof(IntHashMap448) == 480 && offsetof(IntHashMap448, fields) == 448);

// Slots always on the heap; same start slot and probing.
using HeapIntHashMap = IntHashMap<0>;
static_assert(sizeof(HeapIntHashMap) == 32);
static_assert(sizeof(IntHashMap<840>) == 872);
