#pragma once
// What the motion blend kernel needs of the match world's motion drivers and of the motion
// sampler.
#include <cstdint>

#include "game/sim/anim/clip_layer.h"
#include "game/sim/anim/playback_controller.h"

struct MotionClock;
struct Pose;

// The driver's inner object: the character's playback controller and its three clip layers, a
// step and the end of a step.
class MotionDriverInner {
public:
    virtual ~MotionDriverInner() = default;
    // Steps by the elapsed seconds; the two out-values are scratch.
    virtual void step(float elapsed, float* scratch_a, float* scratch_b, uint8_t flag) = 0;
    virtual void finish(float elapsed, const MotionClock* clock) = 0;

    PlaybackController* controller = nullptr;
    ClipLayer* layers[3] = {};
};

class MotionDriver {
public:
    virtual ~MotionDriver() = default;
    virtual MotionDriverInner* inner() = 0;
    // Steps the driver by itself, writing the new planar position and extras.
    virtual void direct_step(float elapsed, float* position, float* extras, uint8_t flag) = 0;
    virtual void move_by(float dx, float dz) = 0;

    uint8_t step_pending = 0;  // cleared when the inner object steps
};

// Samples a motion source at a tick: its planar position, and (when asked) its extras pair and
// extra value. `source` or `pose` may be null.
using MotionSampleFn = void (*)(const void* source, float* position, int64_t tick, const Pose* pose, float* extras,
                                uint64_t* extra, int32_t zero);
// Installed by the animation services; without one every sample is the origin.
inline MotionSampleFn g_motion_sample = nullptr;
