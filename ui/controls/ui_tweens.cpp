#include "ui/controls/ui_tweens.h"

#include <cmath>

FloatTween::FloatTween(float* target, float from, float to, float delay_seconds, float duration_seconds,
                       uint8_t easing)
    : UiTween(from, to, delay_seconds, duration_seconds, easing), target_(target) {
    if (delay_seconds == 0.0f) *target_ = from;
}

LoopTween::LoopTween(float* target, float from, float to, float period)
    : UiTween(from, to, 0.0f, period, 0), target_(target), from_(from), to_(to), period_(period) {
    *target_ = from;
}

void LoopTween::update(float dt) {
    if (!(period_ > 0.0f)) {
        *target_ = from_;
        return;
    }
    elapsed += dt;
    // The whole periods are taken off in one step (never a loop of subtractions); a part of
    // exactly 1 stays 1, as the period's last value.
    float p = elapsed / period_;
    if (p > 1.0f) {
        const float whole = std::ceil(p) - 1.0f;
        p -= whole;
        elapsed -= whole * period_;
        if (!(elapsed >= 0.0f)) elapsed = 0.0f;
    }
    *target_ = from_ + p * (to_ - from_);
}

RampHoldTween::RampHoldTween(float* target, float from, float to, float ramp_up, float hold, float ramp_down,
                             float rest)
    : UiTween(from, to, 0.0f, ramp_up + hold + ramp_down + rest, 0),
      target_(target),
      from_(from),
      to_(to),
      ramp_up_(ramp_up),
      hold_(hold),
      ramp_down_(ramp_down),
      rest_(rest) {
    *target_ = from;
}

float RampHoldTween::value_at(float t) const {
    if (t < ramp_up_) return from_ + (to_ - from_) * (t / ramp_up_);
    t -= ramp_up_;
    if (t < hold_) return to_;
    t -= hold_;
    if (t < ramp_down_) return to_ + (from_ - to_) * (t / ramp_down_);
    return from_;
}

void RampHoldTween::update(float dt) {
    const float cycle = ramp_up_ + hold_ + ramp_down_ + rest_;
    if (!(cycle > 0.0f) || !std::isfinite(cycle)) {
        *target_ = from_;
        return;
    }
    elapsed += dt;
    if (elapsed >= cycle) elapsed = std::fmod(elapsed, cycle);
    if (!(elapsed >= 0.0f)) elapsed = 0.0f;
    *target_ = value_at(elapsed);
}
