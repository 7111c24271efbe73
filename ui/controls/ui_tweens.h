#pragma once
// The float tweens of interface nodes: a once-only eased tween, an endless linear loop and an
// endless rise-hold-fall-rest pulse, each writing its value straight into a float it targets.
#include <cstdint>

#include "platform/text/tween.h"

// Once-only: waits for its delay, then writes the eased value from `from` to `to`; writes `from`
// at once when the delay is exactly 0.
class FloatTween final : public UiTween {
public:
    FloatTween(float* target, float from, float to, float delay, float duration, uint8_t easing);
    void apply(float value) override { *target_ = value; }

private:
    float* target_;
};

// Endless: from + p * (to - from) with p the elapsed part of the current period. A period that is
// not above 0 (or NaN) holds `from`.
class LoopTween final : public UiTween {
public:
    LoopTween(float* target, float from, float to, float period);
    void update(float dt) override;

private:
    float* target_;
    float from_;
    float to_;
    float period_;
};

// Endless cycle: linear rise to `to` over ramp_up, hold, linear fall to `from` over ramp_down,
// rest at `from`. A cycle that is not above 0 (or NaN) holds `from`.
class RampHoldTween final : public UiTween {
public:
    RampHoldTween(float* target, float from, float to, float ramp_up, float hold, float ramp_down, float rest);
    void update(float dt) override;
    // The value at time t of the cycle (0 <= t < cycle length).
    float value_at(float t) const;

private:
    float* target_;
    float from_;
    float to_;
    float ramp_up_;
    float hold_;
    float ramp_down_;
    float rest_;
};
