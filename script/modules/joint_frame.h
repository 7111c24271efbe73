#pragma once
// Aiming from a frame built out of skeleton joints: the frame of joint pairs, a tracked point that
// approaches a target in spherical terms (rate-limited yaw and pitch, exponential distance), and a
// point kept inside yaw and pitch limits with the yaw range narrowed near the vertical. Matrices
// are row-vector 4x4: rows 0-2 the axes, row 3 the origin.
#include <cstdint>

struct Pose;

constexpr float kJointPairMinLength = 1e-4f;
constexpr float kJointPairVertical = 0.9f;  // above this, the up axis leans toward +Y
constexpr float kJointPairVerticalGain = 10.0f;
constexpr float kJointFrameEpsilon = 1e-8f;

struct JointPairRecord {
    int16_t up_top, unused1, unused2, up_base, side_a, side_b, centre_a, centre_b;
};
static_assert(sizeof(JointPairRecord) == 16);

struct ApproachLimits {
    float limit, rate_a, rate_b, distance_keep;  // angles in degrees
};

struct TrackedState {
    float point[4];
    float yaw_state;
    float pitch_state;
};

namespace JointPair {
// False (out untouched) when a pair is shorter than the minimum or names no joint of the pose.
bool solve(float out[16], const Pose* pose, const JointPairRecord& pair);
}

namespace JointFrame {
void approach_point(const float frame[16], const float target[4], const ApproachLimits& limits, TrackedState* state, int32_t n);
float* clamp_point(float out[4], const float frame[16], const TrackedState& state, float yaw_min, float yaw_max, float pitch_min,
                   float pitch_max, float soft_low, float soft_high, float narrowing);
}  // namespace JointFrame

// Rate-limited approach of an angle over n steps: each step the angular velocity (kept in *state)
// moves toward the remaining difference, clamped to rate_a, by at most rate_b; the angle is kept
// within `limit` of the target.
float approach_angle(float current, float target, float rate_a, float rate_b, float limit, float* state, int32_t n);

void look_basis(float out[12], float forward[4], float up[4]);
void mat3_rotation_x(float out[12], float angle);
void mat4_rotation_y(float out[16], float angle);
void mat4_rotation_y_lane(float out[16], const float angle[4]);
// The 3x4 product: out row i = b row i x a (b applied first).
void mat34_mul(const float a[12], float out[12], const float b[12]);
// Eight-term inverse cosine on four lanes.
void acos_approx(const float x[4], float out[4]);
float acos_approx1(float x);
void vec4_sincos(float sines[4], float cosines[4], const float angles[4]);
