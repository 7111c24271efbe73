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
