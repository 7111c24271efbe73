#pragma once
// The range catalogue: up to 128 named entries, each a numeric range [low, high] with a kind, a
// key and a value, and two name-keyed tables of extra numbers. `pick` returns an entry of a kind
// whose midpoint lies nearest a target, at random among entries sharing that midpoint.
#include <cstddef>
#include <cstdint>

#include "script/binding/name_slot_table.h"

struct RangeEntry {
    char name[64];  // NUL-padded; a full 64-byte name has no terminator
    float value;
    float low;
    float high;
    int32_t key;
    uint32_t kind;  // a byte held in a 32-bit slot

    float midpoint() const;
    static void swap(RangeEntry& a, RangeEntry& b);
};
static_assert(sizeof(RangeEntry) == 84);

struct RangeEntryList {
    static constexpr int32_t kCapacity = 128;
    int32_t count;
    int32_t capacity;
    int64_t word;
    RangeEntry entries[kCapacity];

    void init() { count = 0, capacity = kCapacity, word = 0; }
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
    void keep_kind(uint32_t kind);
    void keep_key(int32_t key);
    void keep_containing(float x);
    void sort_by_midpoint_distance(float target);
};
static_assert(sizeof(RangeEntryList) == 10768);

// -1, 0 or 1 as |midpoint(x) - target| is smaller (or does not compare), equal or larger than y's.
int32_t range_midpoint_order(const RangeEntry& x, const RangeEntry& y, float target);

struct RangePairSlot {
    NameHandle* name;
    float a, b;
};
struct RangeIntSlot {
    NameHandle* name;
    int32_t value;
    int32_t reserved;
};

struct RangeCatalog {
    static constexpr int32_t kNames = 128;
    NameSlotTable<RangePairSlot, 170> pair_values;
    uint8_t reserved_a[16];
    NameSlotTable<RangeIntSlot, 170> int_values;
    uint8_t reserved_b[16];
    RangeEntryList list;

    void construct();
    void destroy();
    // False (nothing added) when the list holds its 128 entries.
    bool add_entry(const char name[64], float value, float low, float high, uint32_t kind, int32_t key);
    RangeEntry find_by_name(const char* name) const;
    // The chosen entry; false when no entry of the kind (and key) exists.
    bool pick(uint32_t kind, float target, const int32_t* key, RangeEntry* out) const;
    // The setters are false (nothing stored) for a new name when the table holds its 128 names.
    bool set_pair(NameHandle* name, float a, float b);
    bool get_pair(NameHandle* name, float* a, float* b) const;
    bool set_int(NameHandle* name, int32_t v);
    bool get_int(NameHandle* name, int32_t* v) const;
};
static_assert(sizeof(RangeCatalog) == 16272);
