#pragma once
// Big-endian record codecs of fixed-size records laid out back to back.
//
// Writers put values at an offset of a buffer the caller has sized and return the offset past
// them. Readers never fail: a value of n bytes at position p is read only when p + n is at most
// the data's size, otherwise it reads as 0 (no value is assembled from part of its bytes);
// scalar reads always advance the position by their size. Fixed-length byte fields are copied
// only when they fit whole; otherwise they are cleared and the position does not move. A read
// that does not fit marks the blob (`ran_short`).
#include <cstdint>
#include <cstring>

#include "records/record_database.h"

namespace be {

inline uint32_t put8(uint8_t* buffer, uint32_t at, uint8_t v) {
    buffer[at] = v;
    return at + 1;
}
inline uint32_t put32(uint8_t* buffer, uint32_t at, uint32_t v) {
    buffer[at] = static_cast<uint8_t>(v >> 24);
    buffer[at + 1] = static_cast<uint8_t>(v >> 16);
    buffer[at + 2] = static_cast<uint8_t>(v >> 8);
    buffer[at + 3] = static_cast<uint8_t>(v);
    return at + 4;
}
inline uint32_t put_i32(uint8_t* buffer, uint32_t at, int32_t v) { return put32(buffer, at, static_cast<uint32_t>(v)); }
// The float's bit pattern as it stands (negative zero and NaN payloads included).
inline uint32_t put_float(uint8_t* buffer, uint32_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return put32(buffer, at, bits);
}
inline uint32_t put_bytes(uint8_t* buffer, uint32_t at, const void* bytes, uint32_t n) {
    if (n) std::memcpy(buffer + at, bytes, n);
    return at + n;
}

inline bool fits(const RecordBlob& blob, uint32_t at, uint32_t n) {
    if (blob.holds(at, n)) return true;
    blob.ran_short = true;
    return false;
}

inline uint8_t get8(const RecordBlob& blob, uint32_t& at) {
    const uint8_t v = fits(blob, at, 1) ? blob.data[at] : 0;
    at += 1;
    return v;
}
inline uint32_t get32(const RecordBlob& blob, uint32_t& at) {
    uint32_t v = 0;
    if (fits(blob, at, 4)) {
        const uint8_t* p = blob.data + at;
        v = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
            static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
    }
    at += 4;
    return v;
}
inline int32_t get_i32(const RecordBlob& blob, uint32_t& at) { return static_cast<int32_t>(get32(blob, at)); }
inline float get_float(const RecordBlob& blob, uint32_t& at) {
    const uint32_t bits = get32(blob, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
// n bytes into out when they fit whole (the position advances); else out is cleared and the
// position stays.
inline bool get_bytes(const RecordBlob& blob, uint32_t& at, void* out, uint32_t n) {
    if (!fits(blob, at, n)) {
        std::memset(out, 0, n);
        return false;
    }
    if (n) std::memcpy(out, blob.data + at, n);
    at += n;
    return true;
}

}  // namespace be
