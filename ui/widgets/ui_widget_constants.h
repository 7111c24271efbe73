#pragma once
// Named values several widgets share: one name is one value wherever it is used.
#include <cstdint>

#include "platform/text/ui_values.h"

// Texture pixels per unit of an atlas rectangle's UV span.
constexpr float kAtlasPixelScale = 2048.0f;
// The untinted colour of sprites and plain texts.
constexpr Colour32 kUiDefaultColour{255, 255, 255, 255};
// List texts (32-bit colour words, red in the low byte).
constexpr uint32_t kListTextColour = 0xFF202020u;
constexpr uint32_t kListTextColourAlt = 0xFF606060u;

// A float truncated toward zero into the int32 range (NaN gives 0), for values scripts can set.
inline int32_t ui_trunc_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return 2147483647;
    if (v <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}
// A float truncated into a byte, clamped to 0-255 (NaN gives 0).
inline uint8_t ui_trunc_byte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}
