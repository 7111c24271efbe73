#pragma once
// What the rig nodes, the appearance and the look-at controller ask of the parameter set
// (ParamSet) that owns the nodes. The set belongs to the game data above this library, which the
// rig code does not link: the set's module installs these at start-up, so they are in place
// whenever a set exists to pass. Also the records both sides share: the size record of a set's
// tables, a node type's registration, the set's parameter layout and the view of its first pass.
#include <cstdint>
#include <functional>

#include "anim/rig/rig_drivers.h"
#include "anim/rig/rig_node.h"
#include "script/binding/stack_ref.h"

struct JointChainSet;
struct ParamSet;
struct Pose;

// The six reserve counts of a set's tables: item tables (second, first), driver slots (second,
// first), driven joints (second, first).
struct ParamSizes {
    int32_t counts[6];
};

// One node type as the owner registers it: the script type name, then the type's value.
struct RigNodeRegistration {
    NameHandle* name;
    RigNodeType type;
};

// The parameter layout of a set: one entry per loaded node, its type's kind code and the index
// of its first output float in the parameter value block (-1 for a node whose outputs go to the
// pose's channel values instead).
struct ParamLayoutEntry {
    int32_t kind;
    int32_t base;
};
struct ParamLayout {
    int32_t count;
    const ParamLayoutEntry* entries;
};
// The kind code of the parameter that scales the look-at rig's follow weight.
constexpr int32_t kParamKindMode = 15;

// The first pass of a set's graph, which the look-at rig drives in its update: the set's joint
// chains, the parameter value block the first-pass nodes write their outputs into, the layout of
// that block, the first-pass driver items (their kind-3 group the rig's parameter contributions),
// the driver slots the items accumulate into and the driven joints (the rig joint transforms) the
// slots finish into. Pointers into the set: valid until the set's next load or unload.
struct RigFirstPass {
    JointChainSet* chains = nullptr;
    float* values = nullptr;
    int32_t value_count = 0;
    ParamLayout layout{0, nullptr};
    const DriverItemTable* items = nullptr;
    DynArray<64>* slots = nullptr;   // DriverSlot
    DynArray<80>* driven = nullptr;  // DrivenJoint
};

struct RigParamSetHooks {
    // The set's joint chains: the create and link callbacks add the chains of their joints there.
    JointChainSet* (*chains)(ParamSet* set) = nullptr;
    // Readies the set for its rig's next set-up (what an earlier set-up loaded is unloaded).
    void (*apply_to_rig)(ParamSet* set) = nullptr;
    // Reads the rig's parameter table (the script value at `ref`) against the pose, asked for
    // after the table's script code ran (see RigNodeCreateFn); bad data, or a load of the set
    // from inside its own load, raises a script error.
    void (*push_lua)(ParamSet* set, const std::function<Pose*()>& pose_now, LuaStackRef ref) = nullptr;
    // The second pass over the pose: the second-pass nodes evaluated into the target's data
    // block, then the driven joints written into the pose. First *value becomes the output
    // address of the node named `value_name` (null: no such node, or no output for it). False,
    // with nothing done, when the set drives no target.
    bool (*apply_second_pass)(ParamSet* set, Pose* pose, const char* value_name, const float** value) = nullptr;
    // A new set with a graph of its own, the node types registered and the tables reserved to the
    // sizes (see ParamSet::assign); given back with `destroy`.
    ParamSet* (*create)(const ParamSizes& sizes, const RigNodeRegistration* types, int32_t count) = nullptr;
    void (*destroy)(ParamSet* set) = nullptr;
    // The view of the set's first pass (all empty for a set without a graph).
    RigFirstPass (*first_pass)(ParamSet* set) = nullptr;
    // The first-pass nodes evaluated against the pose into the parameter value block.
    void (*apply_first_bindings)(ParamSet* set, Pose* pose) = nullptr;
};
extern RigParamSetHooks g_rig_param_set_hooks;
