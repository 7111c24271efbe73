// Base64 with padding.
#include "online/web/base64.h"

#include <cstring>

namespace {
// A character's position here is its 6-bit value; alphabet_index is the inverse, so the two must
// change together.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for '=' too, so decode rejects padding that it has not handled first.
int alphabet_index(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

namespace Base64 {

void encode(const uint8_t* bytes, uint32_t n, char* out) {
    uint32_t o = 0;
    uint32_t i = 0;
    for (; i + 3 <= n; i += 3) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) out[o++] = kAlphabet[(v >> s) & 63];
    }
    // One or two bytes are left. Missing bytes count as zero bits and '=' fills their places: the
    // single byte 77 gives the values 19 and 16, so the text is "TQ==".
    if (i < n) {
        const uint32_t v = (uint32_t{bytes[i]} << 16) | (i + 1 < n ? uint32_t{bytes[i + 1]} << 8 : 0u);
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
        out[o++] = '=';
    }
    out[o] = 0;
}

std::string encode(const uint8_t* bytes, uint32_t n) {
    // The pointer overload also writes a terminator, so the buffer has one extra character that
    // the resize drops.
    std::string text(encoded_length(n) + 1, '\0');
    encode(bytes, n, text.data());
    text.resize(encoded_length(n));
    return text;
}

int32_t decode(const char* text, uint8_t* out, uint32_t capacity) {
    if (!text) return -1;
    const size_t length = std::strlen(text);
    if (length % 4 != 0) return -1;
    uint32_t written = 0;
    for (size_t g = 0; g < length; g += 4) {
        const bool last = g + 4 == length;
        int v[4];
        int bytes = 3;
        for (int k = 0; k < 4; ++k) {
            const unsigned char c = static_cast<unsigned char>(text[g + k]);
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // '=' goes to alphabet_index and fails.
            if (c == '=' && last && k >= 2) {
                if (k == 2 && text[g + 3] != '=') return -1;
                // Two characters before the padding make 1 byte, three make 2: "TQ==" stops at k =
                // 2 and yields just 77.
                bytes = k - 1;
                for (int r = k; r < 4; ++r) v[r] = 0;
                break;
            }
            v[k] = alphabet_index(c);
            if (v[k] < 0) return -1;
        }
        const uint8_t b[3] = {static_cast<uint8_t>((v[0] << 2) | (v[1] >> 4)),
                              static_cast<uint8_t>(((v[1] & 15) << 4) | (v[2] >> 2)),
                              static_cast<uint8_t>(((v[2] & 3) << 6) | v[3])};
        for (int k = 0; k < bytes; ++k) {
            // Bytes of earlier groups stay in `out` when this fails, so the buffer has no meaning
            // after -1.
            if (written >= capacity) return -1;
            out[written++] = b[k];
        }
    }
    return static_cast<int32_t>(written);
}

}  // namespace Base64
