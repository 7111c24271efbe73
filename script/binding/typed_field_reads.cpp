/*
 * Reads one scalar of a stored record and widens it to 64 bits. The width selects the read: wider
 * values share one bounds-checked copy that swaps bytes when the stored order is not native, while
 * a single byte needs no swap. The result is the width handled, not a sign that the bytes were
 * present.
 */
#include "script/binding/typed_field_reads.h"

#include <cstring>

namespace {

// The position of the field's first byte; 64-bit so that base + offset cannot wrap.
uint64_t field_position(const RecordField& field, uint32_t base) {
    return static_cast<uint64_t>(base) + field.offset;
}

template <typename T>
T read_scalar(const RecordBlob& buffer, uint64_t p, uint8_t native_order) {
    if (!buffer.data || !buffer.holds(p, sizeof(T))) return 0;
    T v;
    // memcpy, because p need not be aligned for T.
    std::memcpy(&v, buffer.data + p, sizeof(T));
    if (native_order == 1) return v;
    // The operands are promoted to int, so the cast drops the bits above 16: 0x1234 gives 0x123412
    // and then 0x3412.
    if constexpr (sizeof(T) == 2) return static_cast<T>((v >> 8) | (v << 8));
    else if constexpr (sizeof(T) == 4) return __builtin_bswap32(v);
    else return __builtin_bswap64(v);
}

}  // namespace

uint32_t read_field_u64(const RecordField& field, const RecordBlob& buffer, uint32_t base, uint64_t* out,
                        uint8_t native_order) {
    *out = read_scalar<uint64_t>(buffer, field_position(field, base), native_order);
    return 8;
}

uint32_t read_field_bytes(uint32_t width, const RecordField& field, const RecordBlob& buffer, uint32_t base,
                          uint64_t* out, uint8_t native_order) {
    const uint64_t p = field_position(field, base);
    switch (width) {
        case 1:
            *out = (buffer.data && buffer.holds(p, 1)) ? buffer.data[p] : 0;
            return 1;
        case 2: *out = read_scalar<uint16_t>(buffer, p, native_order); return 2;
        case 4: *out = read_scalar<uint32_t>(buffer, p, native_order); return 4;
        case 8: return read_field_u64(field, buffer, base, out, native_order);
        default: return 0;
    }
}
