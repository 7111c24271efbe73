/*
 * Keeps UTF-16 text in a caller's array until a longer text needs heap storage, with `owned`
 * recording which of the two must be freed.
 */
#include "script/binding/text_buffers.h"

#include "script/binding/heap.h"

void Utf16TextBuffer::init(char16_t* storage, int32_t capacity_units) {
    data = storage;
    length = 0;
    // Null storage counts as no room, so even an empty first assign allocates.
    capacity = storage ? capacity_units : 0;
    owned = 0;
    if (storage && capacity_units > 0) storage[0] = 0;
}

void Utf16TextBuffer::assign(const char16_t* text, int32_t n) {
    if (n < 0) n = 0;
    if (n >= capacity) {
        auto* fresh = static_cast<char16_t*>(engine_heap().allocate(2 * (static_cast<size_t>(n) + 1)));
        if (fresh) {
            if (owned) engine_heap().free(data);
            data = fresh;
            capacity = n + 1;
            owned = 1;
        }
    }
    if (!data || capacity < 1) {
        length = 0;
        return;
    }
    // One unit is reserved for the terminator: a capacity of 4 holds 3 units.
    const int32_t limit = n < capacity - 1 ? n : capacity - 1;
    int32_t i = 0;
    for (; i < limit && text[i] != 0; ++i) data[i] = text[i];
    data[i] = 0;
    length = i;
}

void Utf16TextBuffer::release() {
    if (owned) engine_heap().free(data);
    data = nullptr;
    length = 0;
    capacity = 0;
    owned = 0;
}
