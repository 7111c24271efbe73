#pragma once
// A map from 32-bit integer keys to 32-bit integer values on the heap-slot hash map (empty key
// -1, doubling growth, 8-byte entries). The key -1 marks free slots and cannot be stored.
#include <cstdint>

#include "script/binding/int_hash_map.h"

struct IntMapEntry {
    int32_t key;
    int32_t value;
};

struct IntMapLookup {
    int32_t value;
    bool found;
};

struct IntMap {
    HeapIntHashMap map;

    void init() { map.init(-1, -1, sizeof(IntMapEntry)); }
    enum class SetResult { Stored, EmptyKey, NoRoom };
    // EmptyKey for the reserved key -1; NoRoom when the map would have to grow and its larger
    // block cannot be had (the map as it was).
    SetResult set(int32_t key, int32_t value);
    IntMapLookup get_optional(int32_t key) const;
    // Every key -1, count 0, storage kept.
    void clear() { map.clear(); }
    void destroy();
    IntMapEntry* entry(int32_t slot) const { return reinterpret_cast<IntMapEntry*>(map.slot(slot)); }
};
