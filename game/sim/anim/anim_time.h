#pragma once
// Time, weight and yaw conventions of the match world's animation control: ticks and seconds
// (the one pair of the match world), clip units, blend constants and yaw pairs.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

#include "game/bindings/wrap_range.h"
#include "script/binding/tick_time.h"
#include "script/modules/vec2f.h"

namespace anim_time {

// Seconds to ticks: the float product truncated toward zero; products beyond the tick range (a
// rate near 0 asks for an end far in the future) saturate, and NaN gives 0.
inline int64_t ticks(float seconds) {
    const float t = seconds * kTicksPerSecond;
    if (!(t == t)) return 0;
    if (t >= 9.2e18f) return INT64_MAX;
    if (t <= -9.2e18f) return INT64_MIN + 1;
    return static_cast<int64_t>(t);
}
// a + b without wrapping past the tick range.
inline int64_t add_ticks(int64_t a, int64_t b) {
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    if (b < 0 && a < INT64_MIN - b) return INT64_MIN;
    return a + b;
}
// A tick difference in seconds: double product rounded to float.
inline float seconds(int64_t difference) { return ticks_to_seconds(difference); }

}  // namespace anim_time

inline constexpr float kFullWeight = 1.0f;
// One clip unit (a frame of a 30 Hz clip).
inline constexpr float kClipUnitSeconds = 1.0f / 30.0f;
inline constexpr float kFadeUnitSeconds = 1.0f / 30.0f;
// Fade mode 0 blends a new clip in over this share of its blend length.
inline constexpr float kCrossfadeFactor = 0.5f;
// Blends no longer than this are complete at once.
inline constexpr float kMinBlendSeconds = 0.001f;
// A blend weight above this counts as full.
inline constexpr float kBlendSnapWeight = 0.999f;
// Angles of clip root tracks are radians.
inline constexpr float kYawAngleScale = 1.0f;
inline constexpr float kMaxPlanarSpeed = 20.0f;
inline constexpr float kMaxPlanarSpeedSq = kMaxPlanarSpeed * kMaxPlanarSpeed;
inline constexpr float kDefaultBlendUnits = 6.0f;
inline constexpr float kDefaultSyncBlendUnits = 9.0f;
// Blend speed by depth below the newest entry (index 0 = the newest).
inline constexpr float kBlendDepthCurve[4] = {1.0f, 1.5f, 2.0f, 3.0f};
// "Not given" markers that real positions, yaws and blend lengths never take.
inline constexpr float kUnsetFloat = -3.0e38f;
inline constexpr float kUnsetBlendLength = -1.0e30f;
// Layer commands that run at once.
inline constexpr int64_t kImmediateTick = INT64_MIN;

inline constexpr Vec2f kUnsetVec2{kUnsetFloat, kUnsetFloat};
inline bool is_unset(const float v[2]) { return v[0] == kUnsetFloat && v[1] == kUnsetFloat; }

// A rotation about the vertical axis as its (sine part, cosine part); identity (0, 1).
struct YawPair {
    float y = 0.0f, w = 1.0f;
};
inline YawPair yaw_mul(YawPair a, YawPair b) { return {a.y * b.w + a.w * b.y, a.w * b.w - a.y * b.y}; }
inline YawPair yaw_inverse(YawPair a) { return {-a.y, a.w}; }
inline YawPair yaw_of_angle(float angle) {
    return {-std::sin(angle * kYawAngleScale), std::cos(angle * kYawAngleScale)};
}

// Rescales a planar vector to kMaxPlanarSpeed when it is longer.
inline void clamp_planar_speed(float v[2]) {
    const float sq = v[0] * v[0] + v[1] * v[1];
    if (sq > kMaxPlanarSpeedSq) {
        const float s = kMaxPlanarSpeed / std::sqrt(sq);
        v[0] *= s;
        v[1] *= s;
    }
}

// Fits a clip time: wrapped into [0, length] for a looping clip, clamped otherwise.
inline float fit_clip_time(float t, float length, bool looping) {
    if (looping) return length > 0.0f ? wrap_to_range(t, FloatRange{0.0f, length}) : 0.0f;
    return std::clamp(t, 0.0f, std::max(length, 0.0f));
}
