/*
 * Holds the operand-length table, the number-to-code conversions and the heap blocks of the
 * compact path stream. Encoding scales a float, cuts off its fraction and keeps the low bits, so
 * out-of-range input wraps instead of being clamped. Blocks come from engine_heap() with the
 * stream directly behind the header, and go back through GraphicData::release.
 */
#include "vector/shapes/path_stream.h"

#include <cstring>

#include "script/binding/heap.h"

namespace {

constexpr auto make_lengths() {
    struct Table {
        uint32_t v[256];
    } t{};
    t.v[kOpFrame] = 5;
    t.v[kOpQuadTo] = 8;
    t.v[kOpLineTo] = 4;
    t.v[kOpSolidColour] = 4;
    t.v[kOpMoveTo] = 4;
    t.v[kOpLinearDefault] = 12;
    t.v[kOpRadialDefault] = 12;
    t.v[kOpBezierTo] = 12;
    t.v[kOpLinearGradient] = 16;
    t.v[kOpRadialGradient] = 16;
    t.v[kOpFadeMask] = 10;
    return t;
}
constexpr auto kLengths = make_lengths();

}  // namespace

// Entries 18 to 255 have no initialiser and are therefore zero, so a reader steps over an
// undefined opcode by its single byte.
const uint32_t kPathOperandLengths[256] = {
#define L(i) kLengths.v[i]
    L(0),  L(1),  L(2),  L(3),  L(4),  L(5),  L(6),  L(7),  L(8),  L(9),  L(10), L(11), L(12), L(13), L(14), L(15),
    L(16), L(17),
#undef L
};

// The buffer must hold body_bytes + 7 bytes. With an empty body the end byte lands at index 6 and
// 7 is returned.
uint32_t frame_path_stream(uint8_t* stream, uint32_t body_bytes) {
    std::memcpy(stream, kPathFrameCommand, kPathFrameBytes);
    stream[kPathFrameBytes + body_bytes] = kOpEnd;
    return body_bytes + kPathGraphicOverhead;
}

// Truncates toward zero; values that are not numbers write 0 and huge ones saturate before
// their low bits are kept, so no float reaches an undefined conversion.
int64_t truncate_value(float v) {
    if (!(v == v)) return 0;
    if (v >= 4.0e18f) return INT64_C(4000000000000000000);
    if (v <= -4.0e18f) return -INT64_C(4000000000000000000);
    return static_cast<int64_t>(v);
}

// 5000 gives 64000 (0xFA00); -1 gives -12, which wraps to 65524.
uint16_t encode_coordinate(float v) { return static_cast<uint16_t>(truncate_value(v * kCoordinateScaleInverse) & 0xFFFF); }

// 0.5 gives 127, the fraction of 127.5 being cut off; 2.0 gives 510, of which 254 is kept.
uint8_t encode_colour(float v) { return static_cast<uint8_t>(truncate_value(v * kPathColourScaleInverse) & 0xFF); }

GraphicData* GraphicData::allocate(uint32_t capacity) {
    auto* d = static_cast<GraphicData*>(engine_heap().allocate(sizeof(GraphicData) + capacity));
    if (!d) return nullptr;
    d->capacity = capacity;
    d->used = 0;
    return d;
}

GraphicData* GraphicData::copy_of(const uint8_t* data, uint32_t size) {
    GraphicData* d = allocate(size);
    if (!d) return nullptr;
    if (size) std::memcpy(d->bytes(), data, size);
    d->used = size;
    return d;
}

GraphicData* GraphicData::empty_graphic() {
    GraphicData* d = allocate(kPathGraphicOverhead);
    if (d) d->used = frame_path_stream(d->bytes(), 0);
    return d;
}

void GraphicData::release(GraphicData* d) {
    if (d) engine_heap().free(d);
}
