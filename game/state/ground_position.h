#pragma once
// Stored positions of the match world: 16 bytes holding the quantizer codes of x, y and z and a
// spare word. decode_ground_position gives the ground coordinates (x, z).
#include <cstdint>
#include <cstring>

#include "script/modules/quantized_grid.h"

struct StoredPosition {
    int32_t codes[3];
    int32_t spare;
};
static_assert(sizeof(StoredPosition) == 16);

// The quantizers of stored positions (metres, 1/128 m steps) and of stored facings (a full
// turn in 1/1024 steps).
inline constexpr ValueQuantizer g_position_quantizer{-256.0f, 256.0f, 1.0f / 128.0f, 0};
inline constexpr ValueQuantizer g_facing_quantizer{0.0f, 1.0f, 1.0f / 1024.0f, 0};

inline void decode_ground_position(float out[2], const void* stored, const ValueQuantizer& quantizer) {
    StoredPosition p;
    std::memcpy(&p, stored, sizeof p);
    out[0] = ValueQuantizer::value_of(static_cast<uint32_t>(p.codes[0]), quantizer);
    out[1] = ValueQuantizer::value_of(static_cast<uint32_t>(p.codes[2]), quantizer);
}
inline StoredPosition encode_ground_position(float x, float z, const ValueQuantizer& quantizer) {
    auto code = [&](float v) { return static_cast<int32_t>(ValueQuantizer::bucket_of(v, quantizer)); };
    return StoredPosition{{code(x), code(0.0f), code(z)}, 0};
}
