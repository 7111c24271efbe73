#pragma once
// Rig evaluation nodes: the node-type registration a parameter set keeps, the node record every
// type's nodes share at their head, the fixed pools the nodes come from, and the evaluators that
// turn the driver items of a parameter set into slot transforms.
#include <cstdint>

#include "game/data/rig/param_records.h"
#include "script/binding/name_handle.h"
#include "script/binding/stack_ref.h"

struct Pose;
struct ParamSet;
struct RigNode;
struct RigNodePool;
struct RigNodeType;

using RigNodeAuxiliaryFn = void (*)(RigNode* node, void* context);
// Returns a node from the type's pool (null: none left); writes the byte size of its output block.
using RigNodeCreateFn = RigNode* (*)(ParamSet* set, NameHandle* name, LuaStackRef node_table, Pose* pose,
                                     RigNodeType* type, int32_t* size_out);
// Writes the node's outputs at `out`; `context` is the target's factor list (DynArray<8> of FactorPair).
using RigNodeEvaluateFn = void (*)(Pose* owner, int32_t pass, RigNode* node, const void* context, void* out);
// Appends one driver entry of the node to the builder and reads its items.
using RigNodeParseDriverFn = void (*)(ParamSet* set, Pose* pose, RigNode* node, LuaStackRef driver_table,
                                      DrivenJointBuilder* builder);

// The registration of one kind of node, stored by copy in a set's registry and at every node's head.
struct RigNodeType {
    RigNodePool* pool;
    int32_t kind;   // driver item group 0-3; slot application 0 set, 1 smoothed rotation, 2 additive
    int32_t phase;  // the default phase; a node's own phase after loading
    RigNodeAuxiliaryFn auxiliary;
    RigNodeCreateFn create;
    RigNodeEvaluateFn evaluate;
    RigNodeParseDriverFn parse_driver;
    void* reserved[2];
    void* context;
};
static_assert(sizeof(RigNodeType) == 72);

// A channel binding: the second 16-bit field is the channel index into the pose's channel values.
struct RigChannelBinding {
    uint16_t kind;
    uint16_t channel;
};

// No group: the node's output block takes its place in the running total.
constexpr int16_t kRigGroupNone = -1;

struct RigNode {
    static constexpr int32_t kStateSize = 96;
    RigNodeType type;  // a free node's first word links to the next free node
    NameHandle* name;
    int16_t group_joint;
    uint8_t reserved[6];
    const RigChannelBinding* channel;
    uint32_t name_hash;
    int32_t data_offset;
    RigChannelBinding own_channel;  // where a type keeps the binding it hands out
    alignas(16) uint8_t state[kStateSize];  // the type's own fields
};

// Fixed node storage with a free list; `free_head` is the pool's second word.
struct RigNodePool {
    RigNode* storage;
    RigNode* free_head;
    int32_t live;
    int32_t capacity;

    void init(int32_t n);
    void release();
    // A node off the free list (zeroed), or null when every node is live.
    RigNode* take();
    // Back on the free list.
    void give_back(RigNode* node);
};

// Node name hash: FNV-1a over the bytes folded A-Z to a-z, each byte sign-extended before the XOR.
uint32_t rig_node_name_hash(const char* text, uint32_t length);

// The cone-weight node: the weight of a joint's direction (its world y row) inside a cone about
// an axis, 1 on the axis and 0 at the cone's half angle and beyond. Node table keys: `joint`
// (required), `axis` (4-float value, default (0, 1, 0)), `angle` (degrees, default 90), `group`
// (joint name), `channel` (channel index; the weight then goes to the pose's channel). One output.
RigNodeType cone_weight_node_type(RigNodePool* pool, void* context);
// The 18-character type name scripts use for it.
constexpr const char* kConeWeightTypeName = "cone_weight_driver";

// Reads the items of a driver table for `node` into a new entry of the builder: the driver itself,
// or each table of its `items` list. Item keys: `output` (default 0), `factor` (default 1),
// `rotation`, `translation` (4-float values, default 0), `scale` (default (1, 1, 1, 1)).
void rig_parse_driver_items(ParamSet* set, Pose* pose, RigNode* node, LuaStackRef driver_table,
                            DrivenJointBuilder* builder);

// The evaluators over the items of one kind, from `start`; each returns the index after them.
// A driving value v is the float at the item's value offset in `data` times the item's factor.
namespace RigEval {
// Kind 0 (set): rotation slerped from the identity toward params[0] by v, translation params[1] v,
// scale 1 + (params[2] - 1) v; the slot's weight += v.
int32_t read_joint_inputs(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table, int32_t start,
                          const uint8_t* data);
// Kind 1 (smoothed): the rotation sum (an axis-angle vector) += params[0].xyz v, translation += params[1] v.
int32_t add_weighted_offsets(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table,
                             int32_t start, const uint8_t* data);
// Kind 2 (additive): the quaternion sum += params[0] v, translation += params[1] v, scale as kind 0.
int32_t add_weighted_offsets_unit(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table,
                                  int32_t start, const uint8_t* data);
}  // namespace RigEval

// Kind-1 slots: turns the slot's rotation sum into the driven joint's rotation by the weight and
// takes its translation and scale.
void rotation_smooth_step(RigTransform& driven, const DriverSlot& slot, float weight, int32_t flags);
