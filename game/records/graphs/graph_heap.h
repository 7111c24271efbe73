#pragma once
// Graph nodes come from the engine heap: one object per block, freed with the object. A node a
// script was handed (a graph's item or group, a group's description or frame, a slot's graph) is
// handed out as one value, which reads as destroyed once the node is freed, whoever frees it.
#include <new>
#include <utility>

#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"

template <typename T, typename... Args>
T* graph_new(Args&&... args) {
    void* memory = engine_heap().allocate(sizeof(T), alignof(T));
    if (!memory) throw std::bad_alloc();
    try {
        return new (memory) T(std::forward<Args>(args)...);
    } catch (...) {
        engine_heap().free(memory);
        throw;
    }
}

template <typename T>
void graph_delete(T* object) {
    if (!object) return;
    LuaBinding::detach_handed_out(object);
    object->~T();
    engine_heap().free(object);
}
