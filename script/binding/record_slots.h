#pragma once
// Helpers on raw record slots: pointer member defaults, clearing and reverse destruction.
#include <cstddef>
#include <cstdint>

// The default of pointer members: makes the slot null and returns its address.
inline void** zero_init_ptr(void** slot) {
    *slot = nullptr;
    return slot;
}
// Returns its argument: the do-nothing constructor (and converter) of slots left as they are.
inline void* identity_ptr(void* p) { return p; }
// Zeroes the 32-bit word after a record's first two pointer-sized words.
void clear_object(void* record);
// Calls destroy on each of `count` elements of `stride` bytes, from the last to the first.
void reverse_destroy(void* first, size_t count, size_t stride, void (*destroy)(void* element));

// A zero word followed by a pointer.
struct PointerPair {
    uintptr_t word;
    void* pointer;
    static PointerPair make(void* p) { return {0, p}; }
};
