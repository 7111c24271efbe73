#pragma once
// A driven joint: one joint of a pose set to an explicit transform, or moved between a start
// and an end pose that may each follow a joint of another entity, with spin in free flight.
#include <cstddef>
#include <cstdint>

struct Pose;
struct MatchProgress;

inline constexpr int16_t kRigDrivenJoint = 1;        // the joint of the held object that is written
inline constexpr float kRigHandoverTime = 0.25f;     // seconds before arrival when the taker's joint leads
inline constexpr float kRigHandoverRate = 4.0f;      // 1 / kRigHandoverTime: the hand-over is continuous
inline constexpr float kSpinAxisEpsilon = 1e-6f;
inline constexpr float kRigUnitScale = 1.0f;         // applied to the axis rows of the written matrix
inline constexpr float kAngleUnitScale = 57.29577951308232f;  // radians to degrees
inline constexpr uint8_t kRigNoEntity = 128;
static_assert(kRigHandoverTime * kRigHandoverRate == 1.0f);

enum RigPoseMode : int32_t { kRigIdle = 0, kRigRefresh = 1, kRigExplicit = 2, kRigInterpolate = 3 };

struct alignas(16) RigPoseReport {
    float position[4];  // world position of the driven joint
    uint8_t key[16];
};
static_assert(sizeof(RigPoseReport) == 32);

struct alignas(16) RigPoseEnd {
    uint8_t entity;  // kRigNoEntity: none
    uint8_t pad_a[7];
    const Pose* pose;
    int16_t joint;
    uint8_t pad_b[14];
    float offset[4];  // rotation composed after the joint's own
};
static_assert(sizeof(RigPoseEnd) == 48 && offsetof(RigPoseEnd, pose) == 8 && offsetof(RigPoseEnd, joint) == 16 &&
              offsetof(RigPoseEnd, offset) == 32);

struct alignas(16) RigPose {
    uint8_t key[16];
    int32_t mode;
    uint8_t pad_a[12];
    float position[4];  // mode 2
    float rotation[4];  // mode 2
    float start_rotation[4];  // A
    float start_position[4];  // P0
    float spin[4];            // axis times angular speed
    RigPoseEnd source;
    float end_rotation[4];  // B
    float end_position[4];  // P1
    RigPoseEnd target;
    float elapsed;
    float remaining;
    float blend;  // t
    uint8_t pad_b[4];
    RigPoseReport* report;  // used in place of the caller's in mode 3 when set
    int32_t requested_state;
    int32_t current_state;
    uint8_t applied;
    uint8_t reserved[223];

    void init();
    void apply_mode(Pose* pose, RigPoseReport* caller_report);
};
static_assert(sizeof(RigPose) == 496);
static_assert(offsetof(RigPose, mode) == 16 && offsetof(RigPose, position) == 32 && offsetof(RigPose, start_rotation) == 64 &&
              offsetof(RigPose, spin) == 96 && offsetof(RigPose, source) == 112 && offsetof(RigPose, end_rotation) == 160 &&
              offsetof(RigPose, target) == 192 && offsetof(RigPose, elapsed) == 240 && offsetof(RigPose, report) == 256 &&
              offsetof(RigPose, requested_state) == 264 && offsetof(RigPose, applied) == 272);

// Rows 0-2 of m are its axes, row 3 its translation. False (nothing written) when an axis has
// length 0; otherwise the unit axes (X negated in a left-handed frame), the translation and the
// lengths (|X|, |Y|, |Z|, |Y|).
bool mat4_decompose_axes(const float* m, float translation[4], float axes[3][4], float lengths[4]);
// out = e q, e the rotation by |w| s about w (about x when w is tiny).
void quat_apply_spin(float out[4], const float q[4], const float w[4], float s);
// The bearing of (x, y) seen from the end's reference point (0, end * d); 0 when the end byte or
// d is 0 or the point is the reference point itself.
float bearing_from_end(const MatchProgress& progress, float x, float y, float d);
float bearing_from_end_value(int8_t end, float x, float y, float d);

struct LuaBoundClass;
extern LuaBoundClass g_rig_pose_class;
extern LuaBoundClass g_rig_pose_report_class;
