/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, putting U+FFFD in place of
 * malformed input. Both converters keep counting after the output is full, so a call with a null
 * output measures the text and a result can be checked for truncation.
 */
#include "host/os/utf16.h"

#include <cstdint>

namespace host {

namespace {

// Decodes one code point at s[*i] and advances *i; malformed input gives U+FFFD for one byte.
char32_t decode_utf8(const unsigned char* s, size_t length, size_t* i) {
    unsigned char c = s[*i];
    if (c < 0x80) {
        *i += 1;
        return c;
    }
    // C0 and C1 could only begin overlong forms, and bytes above F4 only values past U+10FFFF, so
    // they count as malformed, as does a stray continuation byte.
    int extra = (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : 0;
    if (extra == 0 || *i + static_cast<size_t>(extra) >= length) {
        *i += 1;
        return 0xFFFD;
    }
    // The shifted mask keeps the payload bits of the lead byte: 5, 4 or 3 of them for 1, 2 or 3
    // continuation bytes.
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char cc = s[*i + static_cast<size_t>(k)];
        // Only the lead byte is consumed, so the byte that broke the sequence is decoded afresh:
        // E2 41 42 gives U+FFFD, then "AB".
        if ((cc & 0xC0) != 0x80) {
            *i += 1;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms, values past the Unicode range and encoded surrogates. E0 80 80
    // decodes to 0, below the minimum 0x800, and ends up as three U+FFFD.
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *i += 1;
        return 0xFFFD;
    }
    *i += static_cast<size_t>(extra) + 1;
    return cp;
}

// Uses the shortest form for the value; buf must have room for 4 bytes.
size_t encode_utf8(char32_t cp, unsigned char* buf) {
    if (cp < 0x80) {
        buf[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        buf[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        buf[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        buf[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        buf[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    buf[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    buf[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    buf[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace

size_t utf8_to_utf16(const char* text, size_t length, char16_t* out, size_t capacity) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0, n = 0;
    bool full = false;
    while (i < length) {
        char32_t cp = decode_utf8(s, length, &i);
        size_t units = cp >= 0x10000 ? 2 : 1;
        // Once one character does not fit, nothing more is written, even if a shorter one would
        // fit, so the output is an unbroken beginning of the text.
        if (out && !full && n + units <= capacity) {
            if (units == 2) {
                // U+1F600 less 0x10000 is 0xF600; its top bits give D83D and its low ten bits
                // DE00.
                out[n] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
                out[n + 1] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                out[n] = static_cast<char16_t>(cp);
            }
        } else {
            full = true;
        }
        n += units;
    }
    if (out && n < capacity) out[n] = 0;
    return n;
}

size_t utf16_to_utf8(const char16_t* text, size_t length, char* out, size_t capacity) {
    size_t n = 0, written = 0;
    bool full = false;
    for (size_t i = 0; i < length; ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        unsigned char buf[4];
        size_t k = encode_utf8(cp, buf);
        // The strict comparison reserves a byte for the terminator, so a buffer for the whole text
        // needs the returned count plus 1.
        if (out && !full && written + k < capacity) {
            for (size_t j = 0; j < k; ++j) out[written + j] = static_cast<char>(buf[j]);
            written += k;
        } else {
            full = true;
        }
        n += k;
    }
    if (out && capacity > 0) out[written] = 0;
    return n;
}

// Counts units, not characters: a surrogate pair counts as 2. The text must end in a 0 unit.
size_t utf16_length(const char16_t* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

}  // namespace host
