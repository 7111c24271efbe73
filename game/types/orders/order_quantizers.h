#pragma once
// The quantisers of order and request fields: ground positions (one per axis) and facing angles
// in degrees. Buckets are what orders compare and store. The quantisers are constants of this
// header, so every module that quantises pairs reads the same ranges without linking this one.
#include <cstdint>

#include "script/modules/quantized_grid.h"

inline constexpr ValueQuantizer g_order_position_quantizer{-200.0f, 200.0f, 0.25f, 0};
inline constexpr ValueQuantizer g_order_facing_quantizer{-180.0f, 180.0f, 1.0f, 0};
// The quantiser of angles in degrees beside the pair quantiser: the facing one.
inline constexpr const ValueQuantizer& g_angle_quantizer = g_order_facing_quantizer;

// The default facing value (degrees) of a request that names no facing.
inline constexpr float kDefaultFacing = 0.0f;

// The buckets of a ground point (x, z) in the position quantiser.
inline void quantize_pair(float x, float z, uint64_t out[2]) {
    out[0] = ValueQuantizer::bucket_of(x, g_order_position_quantizer);
    out[1] = ValueQuantizer::bucket_of(z, g_order_position_quantizer);
}
inline void quantize_pair(uint64_t out[2], const float pair[2]) { quantize_pair(pair[0], pair[1], out); }
// The two floats of stored buckets (the quantised approximation of what was stored).
inline void dequantize_pair(float out[2], const uint64_t stored[2]) {
    out[0] = ValueQuantizer::value_of(stored[0], g_order_position_quantizer);
    out[1] = ValueQuantizer::value_of(stored[1], g_order_position_quantizer);
}
