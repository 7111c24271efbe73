#pragma once
// The 2-D position quantizer: one value quantizer per axis, a position kept as two codes. Its
// visit runs both codes through a serializer with their code ranges as bounds.
#include <cstdint>

#include "game/state/visitor.h"
#include "script/modules/quantized_grid.h"

// visit_u64_ranged with the quantizer's code range: (max - min) / step + 1 codes.
inline void visit_quantized_u64(Visitor* visitor, uint64_t* value, const ValueQuantizer& q) {
    visit_u64_ranged(visitor, value, q.bucket_count() + 1);
}

struct Quantizer2D {
    ValueQuantizer x;
    ValueQuantizer y;

    void encode(Vec2f position, uint64_t codes[2]) const {
        codes[0] = ValueQuantizer::bucket_of(position.x, x);
        codes[1] = ValueQuantizer::bucket_of(position.y, y);
    }
    Vec2f decode(const uint64_t codes[2]) const {
        return Vec2f{ValueQuantizer::value_of(codes[0], x), ValueQuantizer::value_of(codes[1], y)};
    }
    void visit(Visitor* visitor, uint64_t codes[2]) const {
        visit_quantized_u64(visitor, &codes[0], x);
        visit_quantized_u64(visitor, &codes[1], y);
    }
};
