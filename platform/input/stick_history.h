#pragma once
// Recent motion of a controller's two sticks as timed samples in two 256-slot rings, and the
// gestures (sweeps from a start angle to an end angle) that scripts describe.
#include <cstdint>

#include "platform/input/input_device.h"

struct StickSample {
    int64_t time;  // microseconds since the time base
    float x, y;
    float angle;  // degrees: 0 straight up (+y), 90 for +x, in [0, 360)
    float length;
};
static_assert(sizeof(StickSample) == 24);

struct StickGestureParams {
    float min_length;
    float start_angle, end_angle;
    float start_tolerance, end_tolerance;
    uint8_t increasing;
};

constexpr int32_t kStickGestureCount = 13;
constexpr int32_t kStickLeft = 14;   // named by the ControllerInput of the stick's click
constexpr int32_t kStickRight = 15;

// |a - b| folded into [0, 180].
float angular_distance(float a, float b);

class StickHistory {
public:
    static constexpr int32_t kRingSlots = 256;

    StickHistory();
    // Stores (x, y) at time unless the stick rests inside min_length within min_interval of the
    // last sample; returns the stored sample or `last`.
    StickSample record(int32_t ring, const StickSample& last, float x, float y, int64_t time);
    // A controller's frame events: inputs 0 and 1 feed the left stick, 3 and 4 the right.
    void feed(const InputEvent* events, int32_t count);
    // Whether the stick swept through the gesture within the last window_seconds.
    bool detect(int32_t stick, int32_t gesture, float window_seconds) const;
    bool detect_at(int32_t stick, int32_t gesture, float window_seconds, int64_t now_us) const;

    int32_t stored(int32_t ring) const;
    const StickSample& sample(int32_t ring, int32_t i) const;  // 0 = oldest

    StickSample samples[2 * kRingSlots];
    StickGestureParams gestures[kStickGestureCount];
    int32_t head[2] = {0, 0};
    int32_t tail[2] = {0, 0};
    int64_t min_interval = 0;
    float min_length = 0.0f;
};
