#pragma once
// Plain byte storage: AlignedBlock, zero-filled bytes from the engine heap at an alignment the
// script chooses, and OwnedBuffer, a byte buffer that knows whether it owns its storage and hands
// it over by move (the buffer type of file loading and asynchronous reads). Both are script
// classes with `release`, `describe` and a `size` property.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct AlignedBlock {
    void* data;
    int32_t capacity;
    int32_t size;
    int32_t alignment;
};
static_assert(sizeof(AlignedBlock) == 24 && offsetof(AlignedBlock, capacity) == 8 &&
              offsetof(AlignedBlock, size) == 12 && offsetof(AlignedBlock, alignment) == 16);

struct OwnedBuffer {
    static constexpr int32_t kDefaultAlignment = 16;

    void* data;
    int32_t capacity;
    int32_t size;
    int32_t alignment;  // last requested; 0 means the default
    uint8_t owned;

    void init() {
        data = nullptr;
        capacity = size = alignment = 0;
        owned = 0;
    }
    // Refers to storage owned elsewhere.
    void borrow(void* bytes, int32_t n) {
        reset();
        data = bytes;
        capacity = size = n;
        owned = 0;
    }
    // Frees the storage if owned, then takes over other's storage and flags; other is left empty
    // (its alignment stays).
    OwnedBuffer& move_assign(OwnedBuffer& other);
    void reset();
    // n bytes at the alignment (0: the default), keeping the first min(n, capacity) bytes; the
    // new tail is not cleared. False, the buffer unchanged, when the storage cannot be had or
    // the alignment is not a power of two.
    bool resize(int32_t n, int32_t alignment);

    static void* allocate(size_t n, int32_t alignment);
    static void deallocate(void* bytes, int32_t alignment);
};
static_assert(sizeof(OwnedBuffer) == 24 && offsetof(OwnedBuffer, owned) == 20);

// The block's data address and capacity as text (an interned name the caller releases).
NameHandle* describe_bytes(const void* data, int32_t capacity);

extern LuaBoundClass g_aligned_block_class;
extern LuaBoundClass g_owned_buffer_class;
