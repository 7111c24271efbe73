#pragma once
// Stored positions of the match world: 16 bytes holding the quantizer codes of x, y and z and a
// spare word. decode_ground_position gives the ground coordinates (x, z).
#include <cstdint>
#include <cstring>

#include "script/modules/value_quantizer.h"

struct StoredPosition {
    int32_t codes[3];
    int32_t spare;
};
static_assert(sizeof(StoredPosition) == 16);

// The quantizers of stored positions (metres, 1/128 m steps) and of stored facings (a full
// turn in 1/1024 steps).
inline constexpr ValueQuantizer g_position_quantizer{-256.0f, 256.0f, 1.0f / 128.0f};
inline constexpr ValueQuantizer g_facing_quantizer{0.0f, 1.0f, 1.0f / 1024.0f};

inline void decode_ground_position(float out[2], const void* stored, const ValueQuantizer& quantizer) {
    StoredPosition p;
    std::memcpy(&p, stored, sizeof p);
    out[0] = ValueQuantizer::value_of(p.codes[0], quantizer);
    out[1] = ValueQuantizer::value_of(p.codes[2], quantizer);
}
inline StoredPosition encode_ground_position(float x, float z, const ValueQuantizer& quantizer) {
    return StoredPosition{{ValueQuantizer::bucket_of(x, quantizer), ValueQuantizer::bucket_of(0.0f, quantizer),
                           ValueQuantizer::bucket_of(z, quantizer)},
                          0};
}
