#pragma once
// Factors shared by the layout containers, the polyline and radar nodes and the tiles: one table,
// so that every control that centres, ends or turns agrees on the same numbers.
#include <numbers>

// In their own namespace: a few older headers define a same-named constant of their own.
namespace ui_factors {

// Half of a box: centres a child on a ratio, halves a radius or a piece.
constexpr float kCentreRatio = 0.5f;
// A whole box: the end ratio of a stack and the unit of span and value arithmetic.
constexpr float kUnit = 1.0f;
constexpr float kEndRatio = kUnit;
// Radius of a polar point per unit of value; also the start fraction of a centred stack.
constexpr float kPolarScale = 0.5f;
constexpr float kCentreStart = kPolarScale;
// One full turn in radians, the unit of the sine the layouts use.
constexpr float kFullTurn = 2.0f * std::numbers::pi_v<float>;
// Script angles are in degrees, like node rotations.
constexpr float kAngleScale = std::numbers::pi_v<float> / 180.0f;
constexpr float kRadiansToUiAngle = 180.0f / std::numbers::pi_v<float>;

}  // namespace ui_factors
