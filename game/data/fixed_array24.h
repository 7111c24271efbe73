#pragma once
// An inline fixed-capacity array of 24-byte elements: {count, capacity, 8 spare bytes, elements}.
// Header-only so that the game-data module's own source list is not touched.
#include <cstdint>
#include <cstring>

template <int32_t N>
struct FixedArray24 {
    int32_t count;
    int32_t capacity;
    uint8_t spare[8];
    unsigned char elements[N][24];

    void init() {
        count = 0;
        capacity = N;
        std::memset(spare, 0, sizeof spare);
    }
    // Opens a zeroed slot at the index (the tail moves up); null when full or the index is past
    // the count.
    void* insert_at(int32_t index) {
        if (count >= capacity || count >= N || index < 0 || index > count) return nullptr;
        std::memmove(elements[index + 1], elements[index], static_cast<size_t>(count - index) * 24);
        std::memset(elements[index], 0, 24);
        ++count;
        return elements[index];
    }
};
static_assert(sizeof(FixedArray24<2>) == 64);
