#pragma once
// Small operations over interned names, name maps and growable arrays that many modules share:
// the position of a name in a name map, and copies of growable arrays that keep the source's
// grow step (the name-range copy is scene/objects/name_handles_copy.h).
#include <atomic>
#include <cstdint>
#include <cstring>

#include "script/binding/dyn_array.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/pointer_array.h"

struct NameIndexMap {
    // The slot of `name` in the map, or the map's capacity when it is not there (callers compare
    // with the capacity). A null name is never there.
    static int32_t index_of(const NameHashMap& map, const NameHandle* name);
    // The address of the value of the name's entry (the bytes after its key), or null when the
    // name is not there. The name may be a handle or text (interned for the lookup only).
    static unsigned char* find_value(const NameHashMap& map, const NameArg& name);
};

struct IntArray : DynArray4 {
    // dest = {null, 0, 0, src's grow step}, the source's capacity reserved, its elements appended.
    static void copy_construct(IntArray* dest, const IntArray& src);
};

// The head of a shared object that ObjectPtrArray counts references in.
struct SharedHandleHeader {
    std::atomic<int32_t> count;
};

struct ObjectPtrArray : DynArray8 {
    // The same, adding one reference to every non-null element.
    static void copy_construct(ObjectPtrArray* dest, const ObjectPtrArray& src);
    // The new, uninitialised slot at `index` (entries from there move up), or null when the index
    // lies outside 0 to count or the array cannot grow (it is then unchanged).
    static void* insert_at(ObjectPtrArray& array, int32_t index) {
        if (index < 0 || index > array.count) return nullptr;
        return array.DynArray8::insert_at(index);
    }
    using DynArray8::insert_at;
};

struct NamedPointerGroup {
    NameHandle* name;
    uint8_t flag_a;
    uint8_t flag_b;
    PointerArray pointers;

    // The name with one added reference, both flags, and the pointer list copied.
    static void copy_construct(NamedPointerGroup* dest, const NamedPointerGroup& src);
};

struct ValueSpan {
    const void* data;
    int64_t size;

    static ValueSpan* set(ValueSpan* span, const void* data, int64_t size) {
        span->data = data;
        span->size = size;
        return span;
    }
};
