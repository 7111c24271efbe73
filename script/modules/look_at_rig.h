#pragma once
// The look-at rig: turns joints of a pose toward a target. Each frame it blends driven joints
// toward their driver joints by how far the target lies off the aim axis (follow links), turns
// its look joints toward the raw target with a small random jitter and derives pose channel
// values from the angles they reach, and applies its parameter contributions to rig joint
// transforms. It is configured once from a script table.
#include <cstddef>
#include <cstdint>
#include <functional>

extern "C" {
#include <lua.h>
}

#include "anim/joint_chains.h"
#include "anim/rig/rig_param_hooks.h"
#include "script/binding/transforms.h"

struct Pose;

struct LookTarget {
    float position[4];
    uint8_t valid;
    uint8_t pad[15];
};

// Open addressing over int16 keys inside the owner (the integer-map start slot and +1 probing);
// fixed capacity, a full table is fatal.
template <int32_t N, typename Value>
struct Int16KeyTable {
    struct Entry {
        int16_t key;
        Value value;
    };
    Entry entries[N];
    int16_t empty_key = -1;
    int32_t capacity = 0, limit = 0, count = 0, grow_step = 0, entry_size = static_cast<int32_t>(sizeof(Entry));

    void reserve(int32_t n);
    void clear();
    int32_t find_or_insert(int16_t key, bool* found);
    int32_t find(int16_t key) const;
};

struct FollowLink {
    int16_t driven;
    QuatTransform remembered;
};

struct LookOutput {
    int8_t channel = -1;
    int8_t angle = 3;  // 0 pitch, 1 yaw, 2 zero, 3 unset
    float full_scale = 0.0f;
};

struct LookJoint {
    static constexpr int32_t kMaxOutputs = 4;
    float basis[16];
    JointChainSlot chain;
    int16_t joint = 0;
    int32_t output_count = 0;
    int32_t output_capacity = kMaxOutputs;
    int64_t reserved = 0;
    LookOutput outputs[kMaxOutputs];
    float limit = -1.0f;
    void init();
};

// Module constants.
constexpr float kLookReach = 10.0f;
constexpr float kLookMaxAngle = 60.0f;  // degrees
constexpr float kLookModeFactor = 1.0f, kLookModeCap = 0.5f;
constexpr float kLookFacingLow = 0.2f, kLookFacingHigh = 0.4f;
constexpr float kLookFollowStep = 0.05f;
constexpr float kLookParamEpsilon = 1e-4f;

struct LookAtRig {
    static constexpr int32_t kMaxLookJoints = 2;
    static constexpr int32_t kMaxFollowLinks = 16;

    float target_smoothing = 1.0f;
    float follow_blend = 1.0f;
    float last_follow_weight = 0.0f;
    int32_t target_mode = 2;
    LookTarget* smoothed_target = nullptr;
    LookTarget* raw_target = nullptr;
    float look_point[4] = {0, 0, 0, 0};
    // The parameter set bound to the rig (its owner's) and the view of the set's first pass: its
    // chains, its parameter value block and layout, its first-pass items (the kind-3 group: the
    // parameter contributions), driver slots (the accumulators) and driven joints (the rig joint
    // transforms). The view is taken again from the set whenever the rig is configured or updated.
    ParamSet* param_set = nullptr;
    RigFirstPass params;
    float* mode_param = nullptr;
    Int16KeyTable<21, FollowLink> follow_links;
    JointChainSet chains;
    JointChainSet look_chains;
    int16_t aim_joint = -1;
    int16_t origin_joint = -1;
    int32_t look_joint_count = 0;
    int32_t look_joint_capacity = kMaxLookJoints;
    LookJoint look_joints[kMaxLookJoints];
    JointChainSlot aim_matrix{};
    JointChainSlot origin_matrix{};
    uint8_t target_accepted = 1;
    uint8_t target_accepted_before = 1;
    uint8_t facing_test = 0;
    uint8_t hold = 0;  // while set the controller leaves the blend and smoothing alone
    float jitter_timer = 0.0f;
    float jitter_offset[4] = {0, 0, 0, 0};
    float jitter_size = 0.0f;
    float jitter_duration_range[2] = {0, 0};
    float jitter_size_range[2] = {0, 0};
    float jitter_threshold = 1.0f;
    uint8_t enabled = 1;

    LookAtRig() { reset(); }
    // The owner's duties before configuration.
    void reset();
    // Configures from the table at `index` (its `joints` and `look` sub-tables). Returns false with
    // a message for a configuration the rig cannot hold (a missing sub-table, a non-table
    // element, more than two look joints, more than four outputs of one, more follow drivers than
    // the table's limit); the stack is left as found. The table is read whole before the rig is
    // changed (its metamethods may configure the rig again); `pose_now` gives the pose after
    // that, when no script code runs any more (a pose script code could free is looked up again).
    bool configure(lua_State* L, int index, Pose* pose, LookTarget* smoothed, LookTarget* raw, const char** error);
    bool configure(lua_State* L, int index, const std::function<Pose*()>& pose_now, LookTarget* smoothed,
                   LookTarget* raw, const char** error);
    void update(Pose* pose, float dt);
    void aim_look_joints(Pose* pose, const float direction[4]);
    void apply_params(Pose* pose);
    // Takes the view of the bound set's first pass again (a rig without a set keeps the view it
    // has), and the mode parameter from its layout (the first entry of kind 15 with a value in the
    // block; none without one).
    void refresh_params();
    // The follow weight of a target point against the current aim chain (also the controller's
    // "how squarely ahead" measure).
    float follow_weight(const float target[4]) const;
};

// Rounds half away from zero.
float round_half_away(float x);
