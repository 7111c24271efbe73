#pragma once
// A set of names by their case-folded 32-bit FNV-1a hash (bytes sign-extended, A-Z folded to
// a-z), over the heap-backed int map: the document stores remember with it which listing ids they
// have already asked for.
#include <cstdint>

#include "script/binding/int_hash_map.h"

struct NameHashSetEntry {
    int32_t hash;
    uint8_t present;
    uint8_t pad[3];
};
static_assert(sizeof(NameHashSetEntry) == 8);

struct NameHashSet {
    HeapIntHashMap map;

    void init() { map.init(-1, -1, sizeof(NameHashSetEntry)); }
    void release() { map.release(); }
    // True when the name was not in the set yet (it is added now).
    bool insert_new(const char* name);
    bool contains(const char* name) const;
    // The hash the set keys a name by; a hash equal to the map's empty key (-1) is keyed as -2.
    static int32_t key_of(const char* name);
};
