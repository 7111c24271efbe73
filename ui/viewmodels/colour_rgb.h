#pragma once
// Three colour bytes (red, green, blue): the value class of colour properties that have no alpha.
// Its script class is registered by the widgets that use it.
#include <cstdint>

struct ColourRgb {
    uint8_t r, g, b;
};
static_assert(sizeof(ColourRgb) == 3);
