#pragma once
// The joint camera rig: a view attached to a posed skeleton. Each run of its job turns one joint's
// subtree to face a target point and places a camera at an offset from the midpoint of two other
// joints, looking at the smoothed target, in a camera slot of the scene's view record. The target
// is a fallback point, an entity's position from a table or an override vector, optionally pulled
// toward a follow controller's point and smoothed by the joint chain.
#include <cstddef>
#include <cstdint>

#include "script/hosting/component_table.h"
#include "script/modules/joint_chain.h"

class JobSystem;
struct JobRecord;
struct Pose;
struct FollowController;
struct LuaBoundClass;

struct alignas(16) JointCameraSettings {
    float limits_a[2] = {0.0f, 0.0f};  // with limits_b: the four limits of the weighted chain solve
    float limits_b[2] = {0.0f, 0.0f};
    float rate = 0.0f;                 // blend weight of a run without the flag input
    uint32_t word = 0;
    float clamp_min = -3.40282347e38f;
    float clamp_max = 3.40282347e38f;
    float weight = 1.0f;
    uint8_t pad[12] = {};
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // y: height along the view's up axis, z: distance along the view
    JointChainParams chain_params;  // left as allocated
};
static_assert(sizeof(JointCameraSettings) == 80 && offsetof(JointCameraSettings, clamp_min) == 24 &&
              offsetof(JointCameraSettings, offset) == 48 && offsetof(JointCameraSettings, chain_params) == 64);

// The rig's state from the smoothed target on: what its job reads and writes.
struct alignas(16) JointCameraState {
    TrackedState tracked;  // the smoothed target and the chain's smoothing state
    uint8_t pad0[8];
    float view_direction[4];
    Pose* skeleton;
    FollowController* follow;
    uint8_t seeded;
    uint8_t pad1[3];
    float blend_weight;
    int16_t joints[8];
    uint8_t pad2[8];
    JointCameraSettings settings;
    float target_override[4];
    EntityIndex focus_entity;
    uint8_t pad3[3];
    float focus_scale;
    uint8_t pad4[8];
};
static_assert(sizeof(JointCameraState) == 208 && offsetof(JointCameraState, view_direction) == 32 &&
              offsetof(JointCameraState, skeleton) == 48 && offsetof(JointCameraState, seeded) == 64 &&
              offsetof(JointCameraState, joints) == 72 && offsetof(JointCameraState, settings) == 96 &&
              offsetof(JointCameraState, target_override) == 176 && offsetof(JointCameraState, focus_entity) == 192 &&
              offsetof(JointCameraState, focus_scale) == 196);

// Joints of the rig's name map that the job uses itself: the joint it turns and the two whose
// midpoint carries the camera.
constexpr int32_t kRigTurnJoint = 2;
constexpr int32_t kRigMidJointA = 6;
constexpr int32_t kRigMidJointB = 7;
constexpr float kUpOffset = 0.1f;
constexpr float kWorldUpAxis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
constexpr int16_t kSubtreeSkipJoint = -1;  // no joint of the turned subtree is held back
constexpr uint32_t kRigFarBits = 0x44BB8000u;   // 1500
constexpr uint32_t kRigNearBits = 0x3CCCCCCDu;  // 0.025
constexpr uint32_t kRigFovBits = 0x42700000u;   // 60 degrees

struct alignas(16) JointCameraRig {
    JobSystem* job_system = nullptr;
    JobRecord* task = nullptr;
    JointCameraState state;

    JointCameraRig();
    JointCameraRig(const JointCameraRig&) = delete;
    JointCameraRig& operator=(const JointCameraRig&) = delete;
    // Stores the controller and skeleton, resolves the joints by name (missing names keep 0),
    // copies the settings and stores the weight and override.
    void attach(FollowController* follow, Pose* skeleton, const JointCameraSettings& settings, float blend_weight,
                const float target_override[4]);
    // A negative entity means none.
    void set_focus(float scale, int64_t entity);
    void restart() {
        wait_task();
        state.seeded = 0;
    }
    // Returns once a held task has run: the task reads the state, so the state changes only after.
    void wait_task();
    // Hands the task back to its job system (waiting for it first).
    void release();
};
static_assert(sizeof(JointCameraRig) == 224 && offsetof(JointCameraRig, state) == 16);

// What the scheduling call hands the job by value: copied here so that it outlives the call.
struct alignas(16) JointCameraInputs {
    uint8_t flag = 0;
    uint8_t pad[15] = {};
    float vector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The script object: the rig and the copies of its last scheduling call's values. It keeps the
// script values the rig points into (the attached controller and skeleton, the last scheduling
// call's view, fallback and positions), so that none is collected while the rig or its task may
// read it.
struct alignas(16) JointCameraRigObject {
    JointCameraRig rig;
    JointCameraInputs inputs;
};

struct SceneView;
// Creates and submits the rig's task on the job system (an unreleased earlier task is released
// first). `positions` holds one Float4 per entity. Fatal when the job system refuses a record.
// Schedules nothing and returns the other holder's reason when the task would write what other
// running jobs use or read what they write (job_hold_conflict), with `held` naming what of the
// task's that is ("Pose", "camera slot"); null when it was scheduled.
const char* schedule_joint_camera(JointCameraRigObject* object, JobSystem* system, const SceneView& scene,
                                  const void* fallback, ComponentTable* positions, bool flag, const float vector[4],
                                  const char** held = nullptr);

// Inputs: view record, rig state (208 bytes), fallback (32), positions table, flag (1), vector
// (16); the argument's low byte is the camera slot.
void joint_camera_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
extern const JobTypeDescriptor kJointCameraJobType;

extern LuaBoundClass g_joint_camera_settings_class;
extern LuaBoundClass g_joint_camera_rig_class;
extern LuaBoundClass g_camera_rig_mode_class;
