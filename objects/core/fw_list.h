#pragma once
// The core's list of trivially copyable items (pointers, small records): data pointer, unsigned
// 32-bit count, capacity. Storage comes from the framework allocator. A list starts empty with no
// storage; its owner frees it with `release`.
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "objects/core/fw_memory.h"

template <typename T>
struct FwList {
    static_assert(std::is_trivially_copyable_v<T>);
    T* data;
    uint32_t count;
    uint32_t capacity;

    T* begin() const { return data; }
    T* end() const { return data + count; }
    T& operator[](uint32_t i) const { return data[i]; }

    // Appends a copy; false (the list as it was) when the larger storage cannot be had.
    [[nodiscard]] bool try_push(const T& item) {
        // Copied first: the item may be an element of this list, which the growth moves.
        alignas(T) unsigned char copy[sizeof(T)];
        std::memcpy(copy, &item, sizeof(T));
        if (count == capacity) {
            const uint32_t grown = capacity ? capacity * 2 : 4;
            void* block = fw_core_realloc(data, sizeof(T) * grown);
            if (!block) return false;
            data = static_cast<T*>(block);
            capacity = grown;
        }
        std::memcpy(static_cast<void*>(data + count), copy, sizeof(T));
        count += 1;
        return true;
    }
    // Appends a copy; a growth that cannot be had throws std::bad_alloc with the list as it was
    // (core tables never lose entries silently: the caller's step fails instead).
    void push(const T& item) {
        if (!try_push(item)) throw std::bad_alloc();
    }
    void remove_at(uint32_t i) {
        std::memmove(static_cast<void*>(data + i), data + i + 1, sizeof(T) * (count - i - 1));
        count -= 1;
    }
    void release() {
        fw_mem_free(data);
        data = nullptr;
        count = 0;
        capacity = 0;
    }
};
