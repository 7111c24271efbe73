#pragma once
// Constants shared by the gameplay kernels: the unit constant (the tick clock is the match world's,
// script/binding/tick_time.h).
#include <cstdint>

#include "game/state/constants.h"
#include "script/binding/tick_time.h"

namespace gameplay_constants {

inline constexpr float kUnit = state_constants::kUnit;
inline constexpr float kUnsetFloat = -666666.0f;

}  // namespace gameplay_constants
