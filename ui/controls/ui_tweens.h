#pragma once
// The float tweens of interface nodes: a once-only eased tween, an endless linear loop and an
// endless rise-hold-fall-rest pulse, each writing its value straight into a float it targets.
#include <cstdint>
#include <vector>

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

// Normalised progress of a completed run; also the bound of the text batch's x and y fractions.
constexpr float kTweenFull = 1.0f;
// The drop of a loop's normalised progress at each wrap.
constexpr float kTweenWrapStep = -1.0f;
// Maps a countdown point's window fraction to the sine's argument (half a wave: 0 -> 1 -> 0).
constexpr float kWavePhase = 3.14159265358979f;
// The easing number stored by kinds whose own update ignores the easing.
constexpr uint8_t kTweenOwnUpdate = 12;

// Endless pulse: rises linearly from 0 to 1 over `rise`, holds for `hold`, falls back over `rise`,
// and counts each completed fall. A rise that is not above 0 (or NaN) holds 0.
class PulseTween final : public UiTween {
public:
    PulseTween(float* target, float rise, float hold);
    void update(float dt) override;
    void apply(float value) override { *target_ = value; }

    float pulse_from = 0.0f;
    float pulse_delta = kTweenFull;
    float rise;
    float hold;
    int32_t pulse_count = 0;

private:
    float* target_;
};

// Steps through absolute keys read from the clock: each segment runs from the value seen when the
// previous one ended to the next key's value, so a late update still lands on the key exactly.
// Done after the last key; a tween built without steps is done at once.
class KeyframeTween final : public UiTween {
public:
    struct Step {
        float step;
        float value;
    };
    struct Key {
        double time;
        double value;
    };
    KeyframeTween(float* target, const Step* steps, int32_t count);
    void update(float dt) override;

    std::vector<Key> keys;
    double segment_start_time;
    double segment_start_value;
    int32_t key_index = 0;

private:
    float* target_;
};

// A wave window sweeping along a row of points over its duration: each point's y is
// sin(r * kWavePhase) clamped to [0, 1], r its place within the window. Never finishes.
class CountdownTween : public UiTween {
public:
    struct Point {
        float x, y;
    };
    explicit CountdownTween(float duration);
    void update(float dt) override;

    std::vector<Point> points;
    float window_divisor = 2.0f;
};

// Inverts the byte it targets once its delay has passed, then finishes.
class FlagToggleTween final : public UiTween {
public:
    FlagToggleTween(uint8_t* target, float delay);
    void update(float dt) override;

private:
    uint8_t* target_;
};

// Steps a sprite sheet's frames, writing each frame's UV rectangle {u0, v0, u1, v1}. A sheet
// without rows or columns writes nothing.
class SpriteFrameTween final : public UiTween {
public:
    SpriteFrameTween(float* uv_target, float delay, float frame_time, uint8_t rows, uint8_t columns,
                     uint8_t first_frame, uint8_t frame_count, bool loop);
    void update(float dt) override;
    void set_frame(uint8_t frame);

    float frame_time;
    uint8_t rows;
    uint8_t columns;
    uint8_t first_frame;
    uint8_t current_frame;
    uint8_t frame_count;
    uint8_t loop;

private:
    float* uv_target_;
};
