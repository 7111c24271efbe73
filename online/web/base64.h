#pragma once
// Base64 with padding, the one encoder and decoder of the engine's web texts and documents.
#include <cstdint>
#include <string>

namespace Base64 {
// Characters of the text of n bytes, without the terminator: 4 x ceil(n / 3).
constexpr uint32_t encoded_length(uint32_t n) { return (n + 2) / 3 * 4; }
// Writes encoded_length(n) characters and a zero into `out`, which holds encoded_length(n) + 1
// bytes; 0 bytes give the empty text.
void encode(const uint8_t* bytes, uint32_t n, char* out);
std::string encode(const uint8_t* bytes, uint32_t n);
// Decodes a padded text into at most `capacity` bytes; the length, or -1 for a text that is not
// Base64 or does not fit.
int32_t decode(const char* text, uint8_t* out, uint32_t capacity);
}  // namespace Base64
