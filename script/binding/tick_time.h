#pragma once
// Tick time: the engine's 64-bit time stamps. Seconds become ticks by a float product truncated
// toward zero; ticks become seconds through the double reciprocal.
#include <cstdint>

#include "script/binding/saturating_cast.h"

inline constexpr float kTicksPerSecond = 1000.0f;
inline constexpr double kSecondsPerTick = 1.0 / 1000.0;

// Seconds as ticks: the float product, truncated toward zero; NaN gives 0 and a product beyond
// 64 bits the nearest bound.
constexpr int64_t seconds_to_ticks(float seconds) { return saturating_cast<int64_t>(seconds * kTicksPerSecond); }
// A tick difference as seconds: the double product, rounded to float.
constexpr float ticks_to_seconds(int64_t difference) {
    return static_cast<float>(static_cast<double>(difference) * kSecondsPerTick);
}
