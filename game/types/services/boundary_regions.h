#pragma once
// Region tests of a ground point against the boundary record: the pitch strip along the pitch
// axis (half-width kPitchHalfWidth, out to the boundary's end distance) and the inner circle.
#include "game/types/services/world_inputs.h"

namespace boundary_regions {
inline constexpr float kPitchHalfWidth = 1.5f;
inline constexpr float kInnerRadius = 27.0f;

inline bool region_test_a(const Boundary224* b, float x, float z) {
    return (x < 0 ? -x : x) <= kPitchHalfWidth && (z < 0 ? -z : z) <= b->distance;
}
inline bool region_test_b(const Boundary224*, float x, float z) { return x * x + z * z <= kInnerRadius * kInnerRadius; }
}  // namespace boundary_regions
