#pragma once
// Bytes as lower-case hexadecimal text and back, for the host layers' text files and the texts
// built on them. Reading is strict: two hexadecimal digits a byte, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

inline std::string hex_text(const void* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out.push_back(kDigits[b[i] >> 4]);
        out.push_back(kDigits[b[i] & 15]);
    }
    return out;
}

// The value of one hexadecimal digit, or -1.
inline int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads `text` (an even number of hexadecimal digits) into `out`; false, with `out` unspecified,
// for anything else.
inline bool read_hex_text(const std::string& text, std::string* out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    out->reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = hex_digit_value(text[i]), lo = hex_digit_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back(static_cast<char>(hi * 16 + lo));
    }
    return true;
}

}  // namespace host
