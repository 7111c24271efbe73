#pragma once
// OwnedBytes: the script-visible byte array. The data is owned (allocated from the engine heap
// and freed with the record) only when `owned` is set.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct OwnedBytes {
    uint8_t* data;
    int32_t length;
    int32_t capacity;
    uint8_t owned;

    // Leaves the record owning storage of at least n bytes (the first min(length, n) kept);
    // length becomes n. False when the heap refuses, the record unchanged.
    bool resize(int32_t n);
    // Leaves the record owning a copy of the n bytes, length n. False when the heap refuses.
    bool assign(const void* bytes, int32_t n);
    // Takes ownership of n bytes allocated from the engine heap (what was held is freed first).
    void adopt(uint8_t* heap_bytes, int32_t n);
    // Frees the data when owned; then everything is 0.
    void free();
};
static_assert(sizeof(OwnedBytes) == 24);
static_assert(offsetof(OwnedBytes, length) == 8 && offsetof(OwnedBytes, capacity) == 12 &&
              offsetof(OwnedBytes, owned) == 16);

extern LuaBoundClass g_owned_bytes_class;
