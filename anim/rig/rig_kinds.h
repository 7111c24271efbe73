#pragma once
// The four rig node kinds a rig description creates (aim frames, cone readers, joint channels,
// cones with channels), their records after the common head, the node types that register them
// with a parameter set, and the apply callbacks that blend one driver entry straight into a
// transform.
//
// Description keys of a node table: "aim_joint", "target_joint", "origin_joint", "up_joint"
// (joint names), "aim_axis", "up_axis", "offset_position", "offset_angles" (degrees),
// "target_point" (4-float values), "entries" (a list; per entry "id" (integer, required),
// "width" (number, 0), "direction" (4-float value) and for cone nodes "channels", a list of
// {id = integer, value = number}). Driver tables list "entries" too: "id" (required),
// "translation", "rotation" (degrees) and "scale" (all three required for offsets; rotations
// only read "rotation"); an empty list gives one identity record driven by the first output.
#include <cstdint>

#include "anim/joint_chains.h"
#include "anim/rig/rig_node.h"

struct RigOffsetFrame {
    float position[4];  // w = 1
    float angles[4];
    float target[4];  // w = 1
    float matrix[16];  // the angles' rotation rows, then the position
    JointChainSlot chain_b;
    JointChainSlot chain_a;
};

struct RigAimNode : RigNode {
    int16_t joint_a;  // the aim target
    int16_t joint_b;  // the origin
    int16_t joint_d;  // the up joint
    uint16_t codes[3];  // aim, up, third axis
    float aim[4];
    float up[4];
    RigOffsetFrame frame;
    JointChainSlot chain_d;
    JointChainSlot chain_driven;  // filled by the link callback
};

struct RigConeEntry {
    int32_t id;
    float width;
    float direction[4];
};

// Cone readers and channel nodes: one output per entry.
struct RigEntryNode : RigNode {
    static constexpr int32_t kCapacity = 128;
    int16_t joint_a;
    int16_t joint_b;
    RigOffsetFrame frame;
    int32_t count;
    int32_t capacity;
    RigConeEntry entries[kCapacity];
};

struct RigConeTarget {
    static constexpr int32_t kChannelCapacity = 16;
    int32_t id;
    float width;
    float direction[4];
    int32_t value_count;
    float values[kChannelCapacity];
};

struct RigConeNode : RigNode {
    static constexpr int32_t kTargetCapacity = 16;
    static constexpr int32_t kChannelCapacity = 16;
    int16_t joint_b;
    RigOffsetFrame frame;
    int32_t target_count;
    int32_t target_capacity;
    RigConeTarget targets[kTargetCapacity];
    int32_t channel_count;
    int32_t channel_capacity;
    int32_t channels[kChannelCapacity];
};

// The shared record of the cone type: the world point the cones look toward and an enable flag.
struct RigConeContext {
    float target[4];
    uint8_t enabled;
};

// Node types; each pool must be made with the kind's record size (rig_node_pool_init).
// Blend modes: aim 0 (rows to a local frame), cone reader 1 (weighted mean), channel and cone 2
// (weighted sum).
RigNodeType rig_aim_node_type(RigNodePool* pool);
RigNodeType rig_cone_reader_node_type(RigNodePool* pool);
RigNodeType rig_channel_node_type(RigNodePool* pool);
RigNodeType rig_cone_node_type(RigNodePool* pool, RigConeContext* context);
void rig_aim_pool_init(RigNodePool& pool, int32_t n);
void rig_entry_pool_init(RigNodePool& pool, int32_t n);
void rig_cone_pool_init(RigNodePool& pool, int32_t n);

namespace RigEval {
// Evaluators (pose mode 1 reads world matrices; other modes the nodes' chain results).
void aim_basis(Pose* pose, int32_t mode, RigNode* node, const void* context, void* out);
void cone_reader_weights(Pose* pose, int32_t mode, RigNode* node, const void* context, void* out);
void joint_channels(Pose* pose, int32_t mode, RigNode* node, const void* context, void* out);
void cone_weights(Pose* pose, int32_t mode, RigNode* node, const void* context, void* out);

// The cone weight of direction point q seen from the origin frame along unit d; false when the
// transformed point is the origin itself.
bool cone_weight(const float frame[16], const float d[4], const float q[4], float width, float* out);

// Apply callbacks: blend the records of one driver entry, weighted by the node outputs, into
// `target` in place (mean, sum, rotations only).
void apply_offsets_mean(const DriverEntry& entry, const float* outputs, RigTransform& target);
void apply_offsets_sum(const DriverEntry& entry, const float* outputs, RigTransform& target);
void apply_rotations(const DriverEntry& entry, const float* outputs, RigTransform& target);
}  // namespace RigEval

// Link callbacks (the parse-driver slot of the types).
namespace RigLink {
void aim(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node, LuaStackRef table,
         DrivenJointBuilder* builder);
void offsets_from_table(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node, LuaStackRef table,
                        DrivenJointBuilder* builder);
void rotations_from_table(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node, LuaStackRef table,
                          DrivenJointBuilder* builder);
}  // namespace RigLink
