#pragma once
// A fixed-capacity list of pointers laid out as {int32 count, int32 capacity, slots...}: the
// slots follow the header in the same block, `capacity` of them.
#include <cstdint>

#include "script/binding/fatal_error.h"

struct PtrList {
    int32_t count;
    int32_t capacity;

    void** slots() { return reinterpret_cast<void**>(this + 1); }
    // Appends the value and returns the new count; a full list ends the program.
    static int32_t push_fixed(void* value, PtrList* list) {
        if (list->count >= list->capacity) fatal_error("pointer list: the list is full");
        list->slots()[list->count] = value;
        return ++list->count;
    }
};
static_assert(sizeof(PtrList) == 8);
