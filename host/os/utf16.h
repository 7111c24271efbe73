#pragma once
// UTF-8 <-> UTF-16 (char16_t; wchar_t is 32 bits on Linux and never used for platform text).
#include <cstddef>

namespace host {

// Converts `length` bytes of UTF-8; writes at most capacity units and a terminating 0 when room
// remains. Returns the units the whole text needs (without the terminator). Malformed bytes
// become U+FFFD.
size_t utf8_to_utf16(const char* text, size_t length, char16_t* out, size_t capacity);
// Converts `length` units of UTF-16; unpaired surrogates become U+FFFD. Writes at most
// capacity - 1 bytes and always terminates when capacity > 0, never splitting a character.
// Returns the bytes the whole text needs (without the terminator).
size_t utf16_to_utf8(const char16_t* text, size_t length, char* out, size_t capacity);
size_t utf16_length(const char16_t* text);

}  // namespace host
