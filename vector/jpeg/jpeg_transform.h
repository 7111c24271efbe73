#pragma once
// What the decoder's rows and the inverse-transform kernels (jpeg_transform.cpp) share.
#include <cstdint>

namespace jpeg_transform {

inline uint8_t clamp_sample(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

}  // namespace jpeg_transform
