#pragma once
// What the rig nodes and the appearance ask of the parameter set (ParamSet) that owns the nodes.
// The set belongs to the game data above this library, which the rig code does not link: the
// set's module installs these at start-up, so they are in place whenever a set exists to pass.
#include "script/binding/stack_ref.h"

struct JointChainSet;
struct ParamSet;
struct Pose;

struct RigParamSetHooks {
    // The set's joint chains: the create and link callbacks add the chains of their joints there.
    JointChainSet* (*chains)(ParamSet* set) = nullptr;
    // Readies the set for its rig's next set-up (what an earlier set-up loaded is unloaded).
    void (*apply_to_rig)(ParamSet* set) = nullptr;
    // Reads the rig's parameter table (the script value at `ref`) against the pose; bad data
    // raises a script error.
    void (*push_lua)(ParamSet* set, Pose* pose, LuaStackRef ref) = nullptr;
    // The second pass over the pose: the second-pass nodes evaluated into the target's data
    // block, then the driven joints written into the pose. First *value becomes the output
    // address of the node named `value_name` (null: no such node, or no output for it). False,
    // with nothing done, when the set drives no target.
    bool (*apply_second_pass)(ParamSet* set, Pose* pose, const char* value_name, const float** value) = nullptr;
};
extern RigParamSetHooks g_rig_param_set_hooks;
