#pragma once
// A fixed-capacity array of 48-byte elements stored inline after its count and capacity.
#include <cstddef>
#include <cstdint>

struct FixedArray48 {
    static constexpr int32_t kElementSize = 48;
    int32_t count;
    int32_t capacity;

    // The elements follow the two counts directly (offset 8).
    unsigned char* element(int32_t i) {
        return reinterpret_cast<unsigned char*>(this) + sizeof(FixedArray48) + static_cast<size_t>(i) * kElementSize;
    }
    // Opens a place at index (later elements move up one) and answers it, its bytes as they
    // were; null, with nothing changed, when the array is full or index lies outside 0 .. count.
    static unsigned char* insert_at(FixedArray48* array, int32_t index);
};
static_assert(sizeof(FixedArray48) == 8);

// Storage for an array of N elements; `array` is the header the helpers take.
template <int32_t N>
struct FixedArray48Of {
    FixedArray48 array{0, N};
    unsigned char elements[static_cast<size_t>(N) * FixedArray48::kElementSize];
};
