#pragma once
// Constants shared by the gameplay kernels: the tick clock and the unit constant.
#include <cstdint>

#include "game/state/constants.h"

namespace gameplay_constants {

inline constexpr double kTickPeriod = 0.001;  // seconds per tick
inline constexpr float kTickRate = 1000.0f;   // ticks per second
inline constexpr float kUnit = state_constants::kUnit;
inline constexpr float kUnsetFloat = -666666.0f;

// Seconds to ticks, dropping the fraction.
inline int64_t seconds_to_ticks(float seconds) { return static_cast<int64_t>(seconds * kTickRate); }
inline float ticks_to_seconds(int64_t ticks) { return static_cast<float>(static_cast<double>(ticks) * kTickPeriod); }

}  // namespace gameplay_constants
