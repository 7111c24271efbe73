#pragma once
// Single-precision constants shared by several game-state modules: the unit constant, the
// pixel-centre offset (also the point where motion blends switch from a linear to an eased
// weight), the heading factor and the three coefficients of the quintic ease ((a t - b) t + c) t^3.
namespace state_constants {

inline constexpr float kUnit = 1.0f;         // C1
inline constexpr float kPixelCentre = 0.5f;  // HP
// Turns the angles of placements, marks and scene-prop rotations into radians before their sines
// and cosines are taken: all three read their angles in the same unit.
inline constexpr float kHeadingFactor = 1.0f;
inline constexpr float kEaseA = 6.0f;
inline constexpr float kEaseB = 15.0f;
inline constexpr float kEaseC = 10.0f;

// ((a t - b) t + c) t t t
inline float ease_quintic(float t) { return ((kEaseA * t - kEaseB) * t + kEaseC) * t * t * t; }

}  // namespace state_constants
