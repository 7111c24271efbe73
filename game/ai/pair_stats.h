#pragma once
// Per-match statistics keyed by pairs of entity bytes: pair-keyed maps over fixed areas (empty
// key 0x8080, 161 slots each) and an array of int-keyed maps. Construction and the release that
// a match session's reset and destruction run are here; the statistics' writers fill the maps.
#include <cstdint>

#include "game/data/defs/fixed_area_map.h"

// Entry of the 74,704-byte map: the pair key, then the 32-bit counter that clear zeroes.
struct PairCountEntry {
    uint8_t key[2];
    uint8_t pad[2];
    uint32_t counter;
    uint8_t values[456];
};
static_assert(sizeof(PairCountEntry) == 464);

using IntHashMap96 = IntAreaMap<96>;  // 12 slots of 8-byte entries
// Entry of the 61,824-byte map: the pair key, then a nested int-keyed map.
struct PairNestedEntry {
    uint8_t key[2];
    uint8_t pad[6];
    IntHashMap96 nested;
    uint8_t values[256];
};
static_assert(sizeof(PairNestedEntry) == 384);

using IntHashMap128 = IntAreaMap<128>;  // 16 slots of 8-byte entries
static_assert(sizeof(IntHashMap128) == 152);

struct PairStats {
    static constexpr int32_t kPairSlots = 161;
    static constexpr int32_t kPairEntries = 121;  // 121 * 100 / 75 = 161 slots

    PairAreaMap<644> pairs_644;        // 4-byte entries
    PairAreaMap<1288> pairs_1288_a;    // 8-byte entries
    int32_t counter_a;
    PairAreaMap<61824> nested_pairs;   // PairNestedEntry
    PairAreaMap<74704> counted_pairs;  // PairCountEntry
    PairAreaMap<41860> pairs_41860;    // 260-byte entries
    PairAreaMap<1288> pairs_1288_b;    // 8-byte entries
    PairAreaMap<483> pairs_483;        // 3-byte entries
    PairAreaMap<1771> pairs_1771;      // 11-byte entries
    int32_t counters[2];
    FixedList<IntHashMap128, 4> int_maps;

    void construct() {
        pairs_644.init(4);
        pairs_1288_a.init(8);
        nested_pairs.init(sizeof(PairNestedEntry));
        counted_pairs.init(sizeof(PairCountEntry));
        pairs_41860.init(260);
        pairs_1288_b.init(8);
        pairs_483.init(3);
        pairs_1771.init(11);
        pairs_644.reserve(kPairEntries);
        pairs_1288_a.reserve(kPairEntries);
        nested_pairs.reserve(kPairEntries);
        counted_pairs.reserve(kPairEntries);
        pairs_41860.reserve(kPairEntries);
        pairs_1288_b.reserve(kPairEntries);
        pairs_483.reserve(kPairEntries);
        pairs_1771.reserve(kPairEntries);
        counter_a = counters[0] = counters[1] = 0;
        int_maps.init();
    }

    // A new int-keyed map at the end of the array (12 entries), or null when the array is full.
    IntHashMap128* add_int_map() {
        IntHashMap128* m = int_maps.push_back();
        if (m) {
            m->init(8);
            m->reserve(12);
        }
        return m;
    }
    PairNestedEntry* nested_at(int32_t i) { return reinterpret_cast<PairNestedEntry*>(nested_pairs.slot(i)); }
    PairCountEntry* counted_at(int32_t i) { return reinterpret_cast<PairCountEntry*>(counted_pairs.slot(i)); }

    // Releases the maps from the last member to the first.
    void clear() {
        for (int32_t i = int_maps.count - 1; i >= 0; --i) int_maps.entries[i].destroy();
        int_maps.count = 0;
        counters[0] = counters[1] = 0;
        pairs_1771.destroy();
        pairs_483.destroy();
        pairs_1288_b.destroy();
        pairs_41860.destroy();
        for (int32_t i = 0; i < counted_pairs.capacity; ++i)
            if (counted_pairs.is_live(i)) counted_at(i)->counter = 0;
        counted_pairs.destroy();
        for (int32_t i = 0; i < nested_pairs.capacity; ++i)
            if (nested_pairs.is_live(i)) nested_at(i)->nested.destroy();
        nested_pairs.destroy();
        counter_a = 0;
        pairs_1288_a.destroy();
        pairs_644.destroy();
    }
};
