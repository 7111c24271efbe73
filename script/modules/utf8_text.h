#pragma once
// UTF-8 helpers: counting, positioning and bounded copies by characters rather than bytes.
#include <cstddef>
#include <cstdint>

constexpr bool utf8_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Copies at most capacity - 1 bytes of text and a terminator, never cutting a character (one that
// does not fit is dropped whole); returns the bytes copied.
size_t copy_utf8_bounded(char* out, size_t capacity, const char* text, size_t length);

// Characters of text up to its first zero byte.
int64_t utf8_length(const char* text, size_t length);

// From the byte at start + position - 1, moves count characters forward or backward; null when
// the text ends first.
const char* utf8_offset(const char* start, const char* end, int64_t position, int64_t count);

// Byte range [first, last) of characters i to j (1-based, negative from the end).
void utf8_sub_range(const char* s, size_t length, int64_t i, int64_t j, size_t* first, size_t* last);
