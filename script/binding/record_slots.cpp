/*
 * Clears and destroys raw records by byte offset alone.
 */
#include "script/binding/record_slots.h"

#include <cstring>

void clear_object(void* record) {
    const uint32_t zero = 0;
    std::memcpy(static_cast<unsigned char*>(record) + 2 * sizeof(void*), &zero, sizeof zero);
}

void reverse_destroy(void* first, size_t count, size_t stride, void (*destroy)(void* element)) {
    unsigned char* base = static_cast<unsigned char*>(first);
    // i stays one above the element's index, so the unsigned counter never wraps.
    for (size_t i = count; i > 0; --i) destroy(base + (i - 1) * stride);
}
