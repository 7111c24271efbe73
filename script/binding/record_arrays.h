#pragma once
// Growable arrays of small records led by an interned name: 16-byte records (text lines, keys),
// 32-byte list entries and 40-byte named lists with their own sprite-index arrays. Each owns the
// name in the first word of its records; the rest of a record is plain data.
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/name_handle.h"

// 16-byte records whose first word is a NameHandle.
struct Array16 : DynArray16B {
    // From the last record to the first: the name released and its word cleared; count 0, the
    // storage kept.
    void release_names();
};
static_assert(sizeof(Array16) == 24);

// 32-byte records whose first word is a NameHandle, the other 24 bytes plain fields.
struct Array32 : DynArray<32> {
    // A new record at the end holding the empty name (one reference) and zero elsewhere; null,
    // with the array unchanged, when the array is full and cannot grow.
    unsigned char* append_empty();
    // Makes the count n: growing reserves exactly n when needed and appends empty records;
    // shrinking releases the names of the dropped records. False (count unchanged) when the
    // storage cannot be had; nothing is ever written past the storage.
    bool resize(int32_t n);
    // From the last record to the first: the name released and its word cleared; count 0, the
    // storage kept.
    void release_names();
    // release_names, then the storage freed.
    void destroy();
    NameHandle*& name_at(int32_t i) const { return *reinterpret_cast<NameHandle**>(at(i)); }
};
static_assert(sizeof(Array32) == 24);

// One entry of a named list: two names and a growable list of int32 (atlas sprite indices).
struct NamedEntry40 {
    NameHandle* name_a;
    NameHandle* name_b;
    DynArray4 items;
};
static_assert(sizeof(NamedEntry40) == 40);

struct NamedList : DynArray<40> {
    // A new entry at the end with two empty names and an empty item list (grow step -1); null
    // when the list cannot grow.
    NamedEntry40* append();
    // From the last entry to the first: its items freed, name_b then name_a released; count 0,
    // the list's own storage kept.
    void clear();
    NamedEntry40& entry(int32_t i) const { return as<NamedEntry40>(i); }
};
using Array40 = NamedList;
static_assert(sizeof(NamedList) == 24);
