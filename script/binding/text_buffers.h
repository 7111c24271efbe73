#pragma once
// Text buffers with external or owned 16-bit storage.
#include <cstdint>

// Text in the caller's array.
struct ExternalTextBuffer {
    char* data;
    int32_t length;
    int32_t capacity;

    void init(char* storage, int32_t capacity_chars) {
        data = storage;
        length = 0;
        capacity = capacity_chars;
        if (storage) storage[0] = 0;
    }
};

// UTF-16 text whose storage grows from the engine heap when a longer text is assigned.
struct Utf16TextBuffer {
    char16_t* data;
    int32_t length;
    int32_t capacity;  // units, the terminator included
    uint8_t owned;

    void init(char16_t* storage = nullptr, int32_t capacity_units = 0);
    // Copies at most n units, stopping at a 0 unit. When n does not fit, owned storage of n + 1
    // units replaces the old; if that cannot be had, the text is cut to the old storage.
    // `length` is the count of units copied.
    void assign(const char16_t* text, int32_t n);
    void release();
};
