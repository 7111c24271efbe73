#pragma once
// Constant and accessor callbacks that script class descriptors and registration tables point to
// in place of writing their own. The constant callbacks take no argument, so each fits the
// binding's size callback (`LuaSizeOf`); callers that would pass an argument have it ignored by
// not passing it. All stay trivial: no checks, no allocation.
#include <cstdint>
#include <cstring>

inline int32_t return_zero() { return 0; }
inline int32_t return_one() { return 1; }
inline int32_t return_4() { return 4; }
inline int32_t return_16() { return 16; }

// Element `index` of a float array.
inline float float_at(const float* array, int32_t index) { return array[index]; }

// The second pointer-sized field of an object (read without alignment assumptions).
inline void* second_word(const void* object) {
    void* word;
    std::memcpy(&word, static_cast<const unsigned char*>(object) + sizeof(void*), sizeof word);
    return word;
}
