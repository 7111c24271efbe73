#pragma once
// Target smoothing: each frame a smoother takes an input position and produces an output that,
// inside a timed window, is pulled toward a target (a point, a height, an offset from the input,
// or a point that follows a joint track of an animation clip) and afterwards returns smoothly to
// the input. Times are ticks of the owner's clock.
#include <cstdint>

#include "script/binding/transforms.h"

inline constexpr int64_t kTimeNever = static_cast<int64_t>(0xC000000000000000ull);
inline int64_t time_never() { return kTimeNever; }
inline int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }

struct SmoothingParams {
    int64_t start = 0;
    float blend_in = 0.1f;
    float blend_out = 0.1f;
    float hold = 0.0f;
    int32_t mode = 0;  // 1 target point, 2 target height, 3 offset from the input; others: the zero vector
    uint8_t spare[8] = {};
    float target[4] = {};
    uint8_t enabled = 0;

    static void init(SmoothingParams& p) { p = SmoothingParams{}; }
};

// What the smoother reads of a clip: the track pairs of a joint and of the root, and a sample.
class SmootherClip {
public:
    virtual void find_joint_tracks(uint32_t name_hash, int32_t out[2]) const = 0;
    virtual void root_tracks(int32_t out[2]) const = 0;
    virtual QuatTransform sample(const int32_t tracks[2], float time) const = 0;

protected:
    ~SmootherClip() = default;
};

struct TargetSmoother {
    static constexpr float kMaxStep = 0.1f;
    static constexpr float kVelocityEpsilon = 1e-5f;
    static constexpr float kMinTime = 1.0f / 60.0f;
    static constexpr int64_t kEndMargin = 0;
    static constexpr float kDecayBase = 0.5f;
    static constexpr float kDecayRate = 10.0f;

    uint8_t unused[16] = {};
    float input[4] = {};
    int64_t start = 0;
    float blend_in = 0, blend_out = 0, hold = 0;
    int32_t mode = 0;
    float target[4] = {};
    uint8_t enabled = 0;
    const SmootherClip* clip = nullptr;
    float clip_time_offset = 0;
    uint8_t reference_taken = 0;
    QuatTransform reference = QuatTransform::identity();
    float rotation[2] = {1, 0};  // cosine, sine turning the clip's displacement in x and z
    int32_t joint_tracks[2] = {-1, -1};
    int32_t root_tracks[2] = {-1, -1};
    float output[4] = {};
    float previous_input[4] = {};
    int64_t last_update = -1;
    int64_t latest_end = kTimeNever;
    int64_t current_start = kTimeNever;
    float current_hold = 0;
    float current_blend_out = 0;

    // `rotation` (cosine, sine) may be null; with a clip and a rotation the joint's tracks are
    // looked up by the plain FNV-1a hash of its name.
    void configure(const SmoothingParams& params, const SmootherClip* clip, float time_offset, const char* joint_name,
                   const float* rotation);
    void update(int64_t now, float scale);
};
