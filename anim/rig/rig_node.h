#pragma once
// Rig evaluation nodes: the node-type registration a parameter set keeps, the node record every
// type's nodes share at their head, the fixed pools the nodes come from, and the evaluators that
// turn the driver items of a parameter set into slot transforms.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "anim/rig/rig_drivers.h"
#include "script/binding/name_handle.h"
#include "script/binding/stack_ref.h"

struct Pose;
struct ParamSet;
struct RigNode;
struct RigNodePool;
struct RigNodeType;

using RigNodeAuxiliaryFn = void (*)(RigNode* node, void* context);
// The create and parse-driver callbacks read script tables, whose metamethods may free the pose
// the load began with: they ask `pose_now` for the pose after their reads, each time they use it
// (the script's pose argument, which raises the script error of a destroyed pose).
// Returns a node from the type's pool (null: none left); writes the byte size of its output block.
using RigNodeCreateFn = RigNode* (*)(ParamSet* set, NameHandle* name, LuaStackRef node_table,
                                     const std::function<Pose*()>& pose_now, RigNodeType* type, int32_t* size_out);
// Writes the node's outputs at `out`; `context` is the target's factor list (DynArray<8> of FactorPair).
using RigNodeEvaluateFn = void (*)(Pose* owner, int32_t pass, RigNode* node, const void* context, void* out);
// Appends one driver entry of the node to the builder and reads its items.
using RigNodeParseDriverFn = void (*)(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node,
                                      LuaStackRef driver_table, DrivenJointBuilder* builder);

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

// Fixed node storage with a free list; `free_head` is the pool's second word. Every block is
// `element_size` bytes (a node kind's whole record, the head first).
struct RigNodePool {
    RigNode* storage;
    RigNode* free_head;
    int32_t live;
    int32_t capacity;
    size_t element_size;
    int32_t high_water;  // the most nodes ever live at once
    bool owns_storage;

    void init(int32_t n, size_t block_size = sizeof(RigNode));
    // A pool over storage the caller keeps (16-byte aligned): as many blocks as fit in `bytes`;
    // release leaves that storage to the caller.
    void init_over(void* memory, size_t bytes, size_t block_size = sizeof(RigNode));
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
void rig_parse_driver_items(ParamSet* set, const std::function<Pose*()>& pose_now, RigNode* node,
                            LuaStackRef driver_table, DrivenJointBuilder* builder);

// The driver-table passes over the items of one kind, from `start`; each returns the index after
// them. An item's weight w is the float at its value offset in `data`; its factor is the
// hemisphere sign of its rotation; params are rotation, translation and scale. An item whose
// output is negative (its id matched no entry of its node) never counts.
namespace RigEval {
// Kind 0: the three aim rows at the item's value offset, expressed in the driven joint's frame
// (pose world in mode 1, else the aim node's driven-joint chain), replace the slot's sum.
int32_t aim_rows_to_local(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table, int32_t start,
                          const uint8_t* data);
// Kind 1, for w above the epsilon: translation += w t, rotation += w sign q, scale *= 2^(w log2 s).
int32_t add_weighted_offsets(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table,
                             int32_t start, const uint8_t* data);
// Kind 2, for w in (epsilon, 1]: translation += w t, rotation += w sign q, scale += w (s - 1).
int32_t add_weighted_offsets_unit(Pose* pose, int32_t pass, DynArray<64>& slots, const DriverItemTable& table,
                                  int32_t start, const uint8_t* data);
}  // namespace RigEval

// Finishing a slot into its driven transform. Mean: with a positive total, translation / total,
// scale^(1 / total), rotation normalised; then translation added, rotation multiplied on the
// right, scale + (s - 1). Sum: the rotation normalised only when the total exceeds 1; translation
// added, rotation multiplied, scale copied.
namespace RigAccumulator {
void apply_mean(RigTransform& out, DriverSlot& slot, float total);
void apply_sum(RigTransform& out, const DriverSlot& slot, float total);
}  // namespace RigAccumulator
