#pragma once
// Four-wide vector routines the rig nodes and drivers share: base-2 logarithm and power
// approximations, the 3x3 inverse and the axis codes of aim nodes.
#include <cstdint>

#include "anim/rig/rig_drivers.h"

// Script distances per pose unit: every offset, target and direction point read for a node or
// driver is divided by it.
constexpr float kRigOffsetScale = kRigUnitDivisor;
// Script angles are degrees.
constexpr float kRigAngleScale = 3.14159265358979f / 180.0f;
// Replaces a zero scale component read for a driver record.
constexpr float kRigMinScale = 1.0e-4f;
// Weights at or below it count as off.
constexpr float kRigWeightEpsilon = 1.0e-4f;

// Per lane: log2 of x; 0 gives -inf, a negative lane NaN, NaN and +inf stay.
void vec4_log_approx(float out[4], const float in[4]);
// Per lane: 2^x; below -126 gives 0, above 127.99 the largest finite float.
void vec4_exp2_approx(float out[4], const float in[4]);
// Inverse of the 3x3 part given as three rows (fourth lanes ignored, written 0); a singular
// matrix gives zero rows.
void mat3_inverse_rows(float out[3][4], const float in[3][4]);

// Aim-node axis codes: low byte the axis (0 X, 1 Y, 2 Z), high byte the sign (0x01 +, 0xFF -).
constexpr uint16_t kRigAxisNone = 3;
// The code of a vector that equals one of the six unit axes exactly (x, y, z), else kRigAxisNone.
uint16_t rig_axis_code(const float v[4]);
inline int32_t rig_axis_index(uint16_t code) { return code & 0xFF; }
inline bool rig_axis_negative(uint16_t code) { return (code >> 8) == 0xFF; }

// Normalises the four lanes in place (left as they are at length 0).
void vec4_normalize(float v[4]);
