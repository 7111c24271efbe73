#pragma once
// The records rig nodes and their drivers work on: the transform a driver slot accumulates and a
// driven joint receives, the driver tables a parameter set builds while loading (driver items,
// driver entries, the driven-joint builder), the per-pass tables its target holds (driven joints,
// driver slots, item tables) and the factor list every evaluate call gets as its context. Layouts
// are fixed because the arrays store them by byte size.
#include <cstddef>
#include <cstdint>

#include "script/binding/dyn_array.h"
#include "script/binding/transforms.h"

struct RigNode;

// Script position units per pose unit (offsets of driven joints and presets are divided by it).
constexpr float kRigUnitDivisor = 100.0f;

// When a node or driven joint is evaluated.
enum ParamPhase : int32_t {
    kParamPhaseNone = -1,    // while a driven joint is read: no phase given yet
    kParamPhaseFirst = 0,    // the controller's update
    kParamPhaseSecond = 1,   // the rig set-up, after the world transforms are known
    kParamPhaseBoth = 2,
};

// The transform a driver slot accumulates and a driven joint receives: the shared quaternion
// transform with its per-axis scale.
using RigTransform = QuatTransform;

// One item of a driver as its node type reads it: three parameter vectors (rotation, translation,
// scale for the evaluators), which output float of the node drives it and a factor on that value.
struct alignas(16) DriverItemSpec {
    float params[3][4];
    int32_t output;
    float factor;
    uint8_t reserved[8];
};
static_assert(sizeof(DriverItemSpec) == 64);

// A driver of one driven joint: the node and its items.
struct DriverEntry {
    RigNode* node;
    DynArray<64> item_specs;  // DriverItemSpec, grow step -1
};

// One driven-joint definition being assembled by the loader.
struct DrivenJointBuilder {
    static constexpr int32_t kDriverCapacity = 8;
    int16_t target_joint;
    int16_t joint;
    int16_t parent_joint;
    alignas(16) float position[4];
    float angles[4];
    float offset[16];
    int32_t phase;
    int32_t driver_count;
    int32_t driver_capacity;
    DriverEntry drivers[kDriverCapacity];
    DynArray<2> subtree;  // every descendant of the joint

    // The next driver entry for `node`, or null when the builder already holds eight.
    DriverEntry* add_driver(RigNode* node) {
        if (driver_count >= driver_capacity) return nullptr;
        DriverEntry* e = &drivers[driver_count++];
        e->node = node;
        e->item_specs.init(-1);
        return e;
    }
};

struct alignas(16) DrivenJoint {
    RigTransform transform;
    int16_t joint;
    uint8_t reserved[6];
    DynArray<2> subtree;
};
static_assert(sizeof(DrivenJoint) == 80);

struct alignas(16) DriverSlot {
    RigTransform sum;
    uint8_t item_count;
    uint8_t reserved[3];
    float weight;
    int32_t driven_joint;
    int32_t kind;
};
static_assert(sizeof(DriverSlot) == 64);

struct alignas(16) DriverItem {
    float params[3][4];
    int32_t output;
    float factor;
    int32_t value_offset;  // the node's data offset + 4 x output
    int32_t slot;
};
static_assert(sizeof(DriverItem) == 64);

struct DriverItemRef {
    RigNode* node;
    int32_t marker;  // -1
    int16_t joint;
    int16_t parent_joint;
};
static_assert(sizeof(DriverItemRef) == 16);

// Items grouped by node kind 0 to 3 (counts in that order), references parallel to the items.
struct DriverItemTable {
    int32_t counts[4];
    DynArray<64> items;  // DriverItem
    DynArray<16> refs;   // DriverItemRef

    DriverItem& item(int32_t i) const { return items.as<DriverItem>(i); }
    DriverItemRef& ref(int32_t i) const { return refs.as<DriverItemRef>(i); }
};

// An entry of a parameter set's factor list (sorted by id), the context of every evaluate call.
struct FactorPair {
    int32_t id;
    float value;
};
static_assert(sizeof(FactorPair) == 8);
