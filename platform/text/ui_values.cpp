/*
 * Converts colours between packed bytes and float components, one component at a time. Floats
 * outside 0 to 1 wrap instead of saturating: 2.0 scales to 510 and is stored as 254.
 */
#include "platform/text/ui_values.h"

namespace {

// Cut toward zero, then the low 8 bits; values outside the 32-bit range wrap through 64 bits.
uint8_t component_byte(float component) {
    const float scaled = component * kColourScale;
    // NaN fails both comparisons and gives 0. The bounds lie just inside the signed 64-bit range,
    // because casting a float beyond it is undefined.
    if (!(scaled > -9.2e18f && scaled < 9.2e18f)) return 0;
    return static_cast<uint8_t>(static_cast<uint64_t>(static_cast<int64_t>(scaled)) & 0xFF);
}

}  // namespace

void Colour32::from_vec4(Colour32* destination, const ColourF& colour) {
    destination->r = component_byte(colour.r);
    destination->g = component_byte(colour.g);
    destination->b = component_byte(colour.b);
    destination->a = component_byte(colour.a);
}

ColourF* Colour32::to_vec4(const Colour32& colour, ColourF* out) {
    out->r = static_cast<float>(colour.r) * kColourScaleInverse;
    out->g = static_cast<float>(colour.g) * kColourScaleInverse;
    out->b = static_cast<float>(colour.b) * kColourScaleInverse;
    out->a = static_cast<float>(colour.a) * kColourScaleInverse;
    return out;
}
