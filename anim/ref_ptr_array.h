#pragma once
// An array of counted pointers: a pointer list (DynArray8) whose every element holds one
// reference to its object. T needs release(), which drops one reference and destroys the object
// with the last one. Adding an element hands the caller's reference to the array unless the
// adder says it takes one of its own.
#include "script/binding/dyn_array.h"

template <typename T>
struct RefPtrArray : DynArray8 {
    T* get(int32_t i) const { return as<T*>(i); }

    // Drops one reference from each element, then frees the storage; the count is 0 after.
    // The list is detached first, so an object destroyed by its last release (or anything it
    // calls) sees an empty array instead of the elements being released.
    void clear() {
        DynArray8 old = *this;
        const int32_t grow = grow_step;
        init(grow);
        for (int32_t i = 0; i < old.count; ++i) {
            if (T* p = old.as<T*>(i)) p->release();
        }
        old.release();
    }
};
static_assert(sizeof(RefPtrArray<int>) == sizeof(DynArray8));
