#pragma once
// Graph nodes come from the engine heap: one object per block, freed with the object.
#include <new>
#include <utility>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"

template <typename T, typename... Args>
T* graph_new(Args&&... args) {
    void* memory = engine_heap().allocate(sizeof(T), alignof(T));
    if (!memory) fatal_error("graph records: out of memory");
    return new (memory) T(std::forward<Args>(args)...);
}

template <typename T>
void graph_delete(T* object) {
    if (!object) return;
    object->~T();
    engine_heap().free(object);
}
