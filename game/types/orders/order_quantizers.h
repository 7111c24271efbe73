#pragma once
// The quantisers of order and request fields: ground positions (one per axis) and facing angles
// in degrees. Buckets are what orders compare and store.
#include <cstdint>

#include "script/modules/quantized_grid.h"

extern const ValueQuantizer g_order_position_quantizer;
extern const ValueQuantizer g_order_facing_quantizer;

// The default facing value (degrees) of a request that names no facing.
inline constexpr float kDefaultFacing = 0.0f;

// The buckets of a ground point (x, z) in the position quantiser.
inline void quantize_pair(float x, float z, uint64_t out[2]) {
    out[0] = ValueQuantizer::bucket_of(x, g_order_position_quantizer);
    out[1] = ValueQuantizer::bucket_of(z, g_order_position_quantizer);
}
