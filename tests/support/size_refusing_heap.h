#pragma once

#include <cstddef>

#include "script/binding/heap.h"

// A heap that refuses blocks of one size (say, the next storage of a growing array) and serves
// every other from the heap it replaced, so a test can make exactly one growth fail.
struct SizeRefusingHeap : Heap {
    Heap* rest = nullptr;
    size_t refused = 0;
    void* allocate(size_t size, size_t alignment) override {
        return size == refused ? nullptr : rest->allocate(size, alignment);
    }
    void free(void* block) override { rest->free(block); }
};
