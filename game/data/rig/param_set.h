#pragma once
// A rig parameter set: the node types scripts may create, the per-joint socket offsets and joint
// chains the nodes use, the joint-offset and factor presets, and the target it drives (the part
// of a character's rig state that holds the created nodes, the per-pass driver tables and the
// data block the nodes write their outputs into). Loading reads a script description; the target
// is evaluated in two passes over the character's pose.
#include <cstdint>
#include <functional>

#include "anim/joint_chains.h"
#include "anim/rig/rig_drivers.h"
#include "anim/rig/rig_node.h"
#include "anim/rig/rig_param_hooks.h"
#include "script/binding/int_hash_map.h"
#include "script/binding/name_hash_map.h"
#include "script/binding/stack_ref.h"

struct Pose;

// Script phase name -> ParamPhase ({name, int32} entries), 4 slots, never grows.
extern NameHashMap g_param_phase_names;
// The phase of a name; false (out untouched) when the name is not one of the three.
bool param_phase_lookup(const char* text, int32_t* out);

// Nodes of one pass in the order they were appended.
struct ParamBindingList {
    static constexpr int32_t kCapacity = 32;
    int32_t count;
    int32_t capacity;
    RigNode* nodes[kCapacity];

    bool append(RigNode* node) {
        if (count >= capacity) return false;
        nodes[count++] = node;
        return true;
    }
    // Calls the evaluate callback of each node in list order at its output address: the pose's
    // channel values plus 4 x the binding's channel for a node with a channel binding, else
    // `base`, plus the node's data offset.
    static void apply(Pose* owner, int32_t pass, const void* context, const ParamBindingList& list, uint8_t* base);
    // Where `apply` writes the node's output: null when its channel lies outside the owner's
    // channel values, or when it has no channel binding and there is no base.
    static uint8_t* output_of(Pose* owner, const RigNode* node, uint8_t* base);
};

struct ParamTarget {
    JointChainSet* chains;
    DriverItemTable second_items;
    DriverItemTable first_items;
    DynArray<64> second_slots;   // DriverSlot
    DynArray<80> second_driven;  // DrivenJoint
    DynArray<64> first_slots;
    DynArray<80> first_driven;
    ParamBindingList second_nodes;
    ParamBindingList first_nodes;
    DynArray<8>* factors;  // the driving set's factor list; the context of every evaluate call
    DynArray<1> data;      // output blocks of the nodes without a channel binding

    void init();
    // Frees the storage of every array (the set unloads first).
    void release();
};

struct JointOffset {
    int16_t joint;
    int16_t reserved;
    float offset[4];
};
static_assert(sizeof(JointOffset) == 20);

// The touched joint's local matrix after a preset apply.
struct alignas(16) TouchedJoint {
    int16_t joint;
    uint8_t reserved[14];
    float local[16];
};
static_assert(sizeof(TouchedJoint) == 80);

struct ParamPresets {
    static constexpr int32_t kMaxOffsetPresets = 256;
    static constexpr int32_t kTouchedCapacity = 256;
    // The offset preset every other preset's offsets are measured against.
    static constexpr const char* kReferenceName = "reference";
    NameHashMap offsets;  // name -> DynArray<20> of JointOffset
    NameHashMap factor_presets;  // name -> DynArray<8> of FactorPair, sorted by id
    DynArray<8> factors;  // at most one pair per id, sorted by id after every apply
    uint8_t loaded;

    void init();
    // Empties both maps (their lists freed) and the factor list.
    void clear_loaded();
    void destroy();
    // Applies the weighted presets of `active` ({name, float weight} entries) to the pose; appends
    // one TouchedJoint per touched joint to out.
    void apply(Pose* pose, const HeapIntHashMap& socket_offsets, const NameHashMap& active, DynArray<80>& out);
    // The factor of an id after the last apply; 1 when the list has none.
    float factor(int32_t id) const;
};

struct ParamSet {
    static constexpr int32_t kMaxNodeTypes = 3;
    ParamTarget* target;
    ParamPresets presets;
    NameHashMap node_types;         // name -> RigNodeType
    HeapIntHashMap socket_offsets;  // joint -> (x, y, z, 0)
    JointChainSet chains;
    int32_t chain_result_count;
    // The parameter layout over the target's data block (the parameter value block): one entry
    // per loaded node, first-pass list first; rebuilt by every load and unload.
    DynArray<8> layout_entries;  // ParamLayoutEntry
    // Set while a load reads its table: the table's script code cannot load or unload the set
    // under the load (see the loads and apply_to_rig).
    uint8_t loading;

    void init();
    // Registers the node types (a repeated name replaces the earlier value; a fourth distinct
    // name is fatal), attaches the target and reserves its arrays.
    void assign(const ParamSizes& sizes, ParamTarget* target, const RigNodeRegistration* types, int32_t count);
    void unload();
    void destroy();

    // Loads the target from value[driver_setup] of the script value at `ref`. Bad description data
    // raises a script error with the set left as it was before the call (what the load had added
    // is given back; the pose keeps the changes made to it). The table's script code may free the
    // pose: the load asks `pose_now` for it after each read, at every use. A load asked for while
    // one of this set reads its table (from that table's script code) is the script error "the
    // set is being loaded", with nothing changed.
    void load_from_script(const std::function<Pose*()>& pose_now, LuaStackRef ref);
    void load_from_script(Pose* pose, LuaStackRef ref) { load_from_script([pose] { return pose; }, ref); }
    // Loads value[presets]; bad data (more than 256 offset presets) raises a script error with the
    // presets left as they were. The pose and a load inside the load as above.
    void load_presets(const std::function<Pose*()>& pose_now, LuaStackRef ref);
    void load_presets(Pose* pose, LuaStackRef ref) { load_presets([pose] { return pose; }, ref); }
    // Readies the set for its rig's next set-up: what an earlier set-up loaded is unloaded (nodes
    // back to their pools, tables, presets and chains emptied) and the target is pointed at the
    // set's chains and factor list again. Nothing without a target, or while a load reads its
    // table (the load that follows is refused).
    void apply_to_rig();
    // Reads the rig's parameter table (the script value at `ref`) against the pose: its
    // driver_setup (nodes and driven joints) and its presets, each when present. A value that
    // is not a table, or bad data in either, raises a script error (see the two loads).
    void push_lua(const std::function<Pose*()>& pose_now, LuaStackRef ref);
    void push_lua(Pose* pose, LuaStackRef ref) { push_lua([pose] { return pose; }, ref); }
    // Second pass: evaluates the second-pass tables and writes the driven joints into the pose.
    void apply_pose(Pose* pose);

    // The layout as its readers take it (entries valid until the next load or unload).
    ParamLayout layout() const {
        return ParamLayout{layout_entries.count, static_cast<const ParamLayoutEntry*>(layout_entries.data)};
    }
    // Makes the layout from the target's node lists.
    void rebuild_layout();

    const RigNodeType* find_type(const char* name) const;
    const float* socket_offset(int32_t joint) const;
    // The node of that name (case folded): first-pass list first, then second-pass.
    RigNode* find_node(const char* name) const;

    // Resets the slots and driven joints, runs the evaluators over the items and applies the slots.
    static void evaluate_pass(ParamTarget* target, Pose* pose, const DriverItemTable& items, DynArray<64>& slots,
                              DynArray<80>& driven, int32_t pass);
};

// The script error of a load of the set asked for while one of its loads reads its table.
void param_refuse_nested_load(lua_State* L, const ParamSet& set);

// Frees every element's subtree list (last to first), then sets the count to 0.
void clear_driven(DynArray<80>& driven);
