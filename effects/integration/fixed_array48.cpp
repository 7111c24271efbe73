/*
 * Opens one-element gaps in an inline array by shifting its tail.
 */
#include "effects/integration/fixed_array48.h"

#include <cstring>

unsigned char* FixedArray48::insert_at(FixedArray48* array, int32_t index) {
    if (!array || array->count >= array->capacity || index < 0 || index > array->count) return nullptr;
    unsigned char* at = array->element(index);
    const size_t moved = static_cast<size_t>(array->count - index) * kElementSize;
    // memmove is needed because the two ranges overlap.
    if (moved) std::memmove(at + kElementSize, at, moved);
    ++array->count;
    return at;
}
