#pragma once
// A table of up to 50 records with an int-keyed index over a fixed 1,320-byte area beside it
// (66 slots of 20-byte entries: a 32-bit key and 16 bytes of value). The match state that embeds
// it constructs, clears and copies it; what a record holds is its owners' business, except the
// counts of the record's two inline lists, which the clear resets.
#include <cstdint>
#include <cstring>

#include "game/data/defs/fixed_area_map.h"

struct Table50Record {
    int32_t key;
    int32_t list_a_count;
    int32_t list_a[6];
    int32_t list_b_count;
    int32_t list_b[6];
    int32_t value;
};
static_assert(sizeof(Table50Record) == 64);

struct Table50IndexEntry {
    int32_t key;
    uint8_t value[16];
};
static_assert(sizeof(Table50IndexEntry) == 20);

using IntHashMap1320 = IntAreaMap<1320>;

struct Table50 {
    static constexpr int32_t kCapacity = 50;

    int32_t count;
    int32_t capacity;
    int64_t reserved;
    Table50Record records[kCapacity];
    IntHashMap1320 index;

    void init_header() {
        count = 0;
        capacity = kCapacity;
        reserved = 0;
    }
    // Empty, the index reserved for 50 entries (66 slots, exactly its area); records untouched.
    Table50* construct() {
        init_header();
        index.init(sizeof(Table50IndexEntry));
        index.reserve(kCapacity);
        return this;
    }
    // The index emptied and left without slots, the list counts of the records in use reset from
    // the last to the first, the count 0.
    void clear() {
        index.clear();
        index.capacity = index.limit = 0;
        for (int32_t i = count - 1; i >= 0; --i) {
            records[i].list_b_count = 0;
            records[i].list_a_count = 0;
        }
        count = 0;
    }
};
