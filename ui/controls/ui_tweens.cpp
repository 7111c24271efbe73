/*
 * Turns passing time into values written through plain pointers or, for CountdownTween, into its
 * own points. KeyframeTween and CountdownTween take their progress from g_clock() and ignore dt,
 * while the other update methods here add dt to elapsed. The endless kinds bring elapsed back into
 * their cycle, and the finishing kinds set done, after which update writes nothing. Targets are
 * not owned and not checked for null, so each must outlive its tween.
 */
#include "ui/controls/ui_tweens.h"

#include <cmath>

FloatTween::FloatTween(float* target, float from, float to, float delay_seconds, float duration_seconds,
                       uint8_t easing)
    : UiTween(from, to, delay_seconds, duration_seconds, easing), target_(target) {
    // An exact comparison: any other delay, however small, leaves the target untouched here.
    if (delay_seconds == 0.0f) *target_ = from;
}

LoopTween::LoopTween(float* target, float from, float to, float period)
    : UiTween(from, to, 0.0f, period, 0), target_(target), from_(from), to_(to), period_(period) {
    *target_ = from;
}

void LoopTween::update(float dt) {
    // The negated test also catches NaN, and it keeps a zero period away from the division below.
    if (!(period_ > 0.0f)) {
        *target_ = from_;
        return;
    }
    elapsed += dt;
    // The whole periods are taken off in one step (never a loop of subtractions); a part of
    // exactly 1 stays 1, as the period's last value.
    float p = elapsed / period_;
    // With period 2 and elapsed 5, p is 2.5 and whole is 2, leaving p 0.5 and elapsed 1. At p
    // exactly 3, ceil minus 1 is again 2, so p stays 1 and the end value is shown.
    if (p > 1.0f) {
        const float whole = std::ceil(p) - 1.0f;
        p -= whole;
        elapsed -= whole * period_;
        // Rounding in the subtraction can leave elapsed a little below 0.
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

// Each phase takes its length off t, so t is always the time within the phase being tested. The
// strict comparisons skip a phase of length 0 and so never divide by it. From 0 to 1 with ramp_up
// 2, hold 1 and ramp_down 4, t 4 leaves 1 in the fall and gives 0.75.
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
    // Takes off whole cycles at once: elapsed 19 in a cycle of 8 becomes 3. Exactly one cycle
    // becomes 0, so the next rise begins there, unlike LoopTween, which shows its end value.
    if (elapsed >= cycle) elapsed = std::fmod(elapsed, cycle);
    if (!(elapsed >= 0.0f)) elapsed = 0.0f;
    *target_ = value_at(elapsed);
}

PulseTween::PulseTween(float* target, float rise_seconds, float hold_seconds)
    : UiTween(0.0f, kTweenFull, 0.0f, rise_seconds, 3), rise(rise_seconds), hold(hold_seconds), target_(target) {
    // There is no delay to wait for, so the tween counts as started from construction.
    started = 1;
    *target_ = 0.0f;
}

void PulseTween::update(float dt) {
    // A negative or NaN hold also rests at pulse_from. Elapsed does not advance meanwhile, so the
    // pulse resumes where it was once both lengths are valid; they are public and read on each
    // update.
    if (!(rise > 0.0f) || !(hold >= 0.0f)) {
        apply(pulse_from);
        return;
    }
    elapsed += dt;
    float value;
    if (elapsed < rise) {
        value = pulse_from + (elapsed / rise) * pulse_delta;
    } else if (elapsed < rise + hold) {
        value = pulse_from + pulse_delta;
    } else {
        // The fall's fraction: with rise 2 and hold 1, elapsed 4 gives 0.5.
        float f = (elapsed - hold - rise) / rise;
        // The cycle restarts from 0 and drops any overshoot, so one very late update counts one
        // pulse, not several. Clamping f makes the value land exactly on pulse_from.
        if (f >= kTweenFull) {
            ++pulse_count;
            elapsed = 0.0f;
            f = kTweenFull;
        }
        value = (pulse_from + pulse_delta) - pulse_delta * f;
    }
    apply(value);
}

KeyframeTween::KeyframeTween(float* target, const Step* steps, int32_t count)
    : UiTween(0.0f, 0.0f, 0.0f, 0.0f, kTweenOwnUpdate), target_(target) {
    // Steps are relative and keys absolute: from start 10, steps of 1 and 0.5 give keys at 11 and
    // 11.5. Summing in double keeps small steps from being lost against a large clock value.
    double at = start_time;
    if (steps && count > 0) {
        keys.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            at += steps[i].step;
            keys.push_back({at, steps[i].value});
        }
    }
    // The first segment starts from whatever the target holds now, so the value does not jump.
    segment_start_time = g_clock();
    segment_start_value = *target_;
    // Nothing to step through: finished from the start.
    if (keys.empty()) done = 1;
}

void KeyframeTween::update(float) {
    if (done || key_index >= static_cast<int32_t>(keys.size())) {
        done = 1;
        return;
    }
    const Key& k = keys[static_cast<size_t>(key_index)];
    const double s = segment_start_time;
    const double t = k.time;
    const double now = g_clock();
    double e;
    if (s < t) {
        // Clamped to 0..1: a segment from 10 to 12 is at 0.5 when the clock reads 11.
        e = now < s ? 0.0 : now > t ? kTweenFull : (now - s) / (t - s);
    } else {
        // The key lies at or before the segment's start: reached at once.
        e = now > s ? 0.0 : now < t ? kTweenFull : (s == t ? kTweenFull : (now - s) / (t - s));
    }
    const double v = segment_start_value + (k.value - segment_start_value) * e;
    *target_ = static_cast<float>(v);
    // Equality is reliable because the clamp assigns kTweenFull itself. The next segment starts at
    // the present time and value, and done is set in the same update that reaches the last key.
    if (e == kTweenFull) {
        ++key_index;
        segment_start_time = now;
        segment_start_value = v;
        if (key_index == static_cast<int32_t>(keys.size())) done = 1;
    }
}

CountdownTween::CountdownTween(float duration_seconds)
    : UiTween(0.0f, 0.0f, 0.0f, duration_seconds, kTweenOwnUpdate) {}

void CountdownTween::update(float) {
    const size_t n = points.size();
    if (n == 0) return;
    const double span = end_time - start_time;
    // Progress is not capped at 1, so the window moves on past the row after the end time. An
    // empty or negative span counts as complete.
    const float p = span > 0.0 ? static_cast<float>((g_clock() - start_time) / span) : kTweenFull;
    // With duration 4, divisor 2 and p 0.5, the window is 2 wide and runs from 1 to 3. A point at
    // x 2 has r 0.5 and reaches the peak, y 1.
    const float w = duration / window_divisor;
    const float lo = p * w;
    const float hi = lo + w;
    const float step = duration / static_cast<float>(n);
    for (size_t i = 0; i < n; ++i) {
        const float x = static_cast<float>(i) * step;
        float r;
        if (lo < hi) {
            r = x < lo ? 0.0f : x > hi ? kTweenFull : (x - lo) / (hi - lo);
        } else {
            // Reached when the window's width is 0 or negative: the comparisons are reversed, and
            // equal ends give 1 instead of dividing by 0.
            r = x > lo ? 0.0f : x < hi ? kTweenFull : (lo == hi ? kTweenFull : (x - lo) / (hi - lo));
        }
        float y = std::sin(r * kWavePhase);
        // The float kWavePhase lies slightly above pi, so r 1 gives a tiny negative sine. The
        // negated test turns that, and NaN, into 0.
        if (!(y >= 0.0f)) y = 0.0f;
        if (y > kTweenFull) y = kTweenFull;
        points[i] = {x, y};
    }
}

FlagToggleTween::FlagToggleTween(uint8_t* target, float delay_seconds)
    : UiTween(0.0f, 0.0f, delay_seconds, 0.0f, kTweenOwnUpdate), target_(target) {}

// Any nonzero byte becomes 0, and 0 becomes 1. A delay of 0 toggles on the first update.
void FlagToggleTween::update(float dt) {
    if (done) return;
    elapsed += dt;
    if (elapsed < delay) return;
    *target_ = *target_ == 0 ? 1 : 0;
    done = 1;
}

SpriteFrameTween::SpriteFrameTween(float* uv_target, float delay_seconds, float frame_seconds, uint8_t sheet_rows,
                                   uint8_t sheet_columns, uint8_t first, uint8_t count, bool loops)
    : UiTween(0.0f, 0.0f, delay_seconds, 0.0f, kTweenOwnUpdate),
      frame_time(frame_seconds),
      rows(sheet_rows),
      columns(sheet_columns),
      first_frame(first),
      current_frame(first),
      frame_count(count),
      loop(loops ? 1 : 0),
      uv_target_(uv_target) {}

// Frames are numbered row by row. On a sheet of 2 rows and 4 columns, frame 6 is column 2 of row
// 1, giving {0.5, 0.5, 0.75, 1}. current_frame is left alone; update sets it.
void SpriteFrameTween::set_frame(uint8_t frame) {
    if (rows == 0 || columns == 0) return;
    const float cw = kTweenFull / static_cast<float>(columns);
    const float ch = kTweenFull / static_cast<float>(rows);
    const int c = frame % columns;
    const int r = frame / columns;
    uv_target_[0] = static_cast<float>(c) * cw;
    uv_target_[1] = static_cast<float>(r) * ch;
    uv_target_[2] = uv_target_[0] + cw;
    uv_target_[3] = uv_target_[1] + ch;
}

void SpriteFrameTween::update(float dt) {
    if (done) return;
    elapsed += dt;
    if (!started) {
        if (elapsed < delay) return;
        // Time beyond the delay counts towards the first frame's display.
        elapsed -= delay;
        started = 1;
        set_frame(first_frame);
        return;
    }
    const uint8_t last = static_cast<uint8_t>(first_frame + frame_count - 1);
    if (elapsed < frame_time) return;
    // Tested after the frame time has passed, so the last frame is shown for its full time before
    // the tween finishes.
    if (current_frame >= last && !loop) {
        done = 1;
        return;
    }
    uint8_t next = static_cast<uint8_t>(current_frame + 1);
    if (next > last) next = 0;
    // Only one frame is stepped per update and the remainder is kept: with frame_time 0.1, an
    // elapsed of 0.25 leaves 0.15, so the next update steps again.
    elapsed -= frame_time;
    set_frame(next);
    current_frame = next;
}
