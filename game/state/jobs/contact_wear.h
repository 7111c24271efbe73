#pragma once
// Contact wear: six wear levels per entity that rise with the node-trail contact totals and with
// time, between bounds from two blended parameter sets, published into each entity's model object
// and carried through recorded frames by two channels.
#include <cstdint>

#include "game/sim/world_frame.h"
#include "script/hosting/component_table.h"
#include "script/modules/named_target_ref.h"

namespace wear_constants {
inline constexpr float kFixedStep = 1.0f / 30.0f;   // K4: the step of flag 3
inline constexpr float kPublishDelta = 1.0f / 1024.0f;  // E: the smallest change published
inline constexpr float kQuantise = 255.0f;          // Q
inline constexpr float kDequantise = 1.0f / 255.0f; // R
inline constexpr float kMaxLevel = 0.99999988f;     // bits 0x3f7ffffe
}  // namespace wear_constants

struct WearParams {
    float min[6];
    float max[6];
    float rate[6];  // per second
    float gain[6];  // per unit of contact total
    bool flag[4];   // 1: zero all levels at the next update; 2: hold the minimum; 3: fixed step

    static WearParams make_default();
};
static_assert(sizeof(WearParams) == 100 && alignof(WearParams) == 4);

struct WearLevels {
    float level[6];
};
static_assert(sizeof(WearLevels) == 24);

struct WearController {
    WearParams set_a;
    WearParams set_b;
    WearParams current;
    ComponentTable* stats_table;   // NodeTrailStats
    ComponentTable* levels_table;  // WearLevels
    ComponentTable* pose_table;    // ModelLink
    float weight;
    uint8_t reset_level_5;

    WearController();
    // Stores w and blends, unless w equals the stored weight (or either is not a number).
    void set_weight(float w);
    // current := A + (B - A) x clamp(weight, 0, 1) for every float; the flags stay.
    void blend();
    // Integrates the levels of the listed entities and publishes them into their model objects.
    // Entities missing from any of the three tables, or without a model object, are skipped.
    void update(const EntityList& list, float step);
};

// Writes the listed entities' six published wear values as bytes into a frame.
class WearLevelsWriter final : public NamedTargetRef {
public:
    WearLevelsWriter(void* target_object, NameHandle* name_handle);
    // Appends six bytes per listed entity (zeros for one without a model object); true.
    virtual bool write_frame(FrameBytes& buffer);
    // The ceiling of written values.
    virtual float value_ceiling() const;

    EntityList list;
    ComponentTable* pose_table = nullptr;  // ModelLink
};

// Reads them back from the frames around a time, interpolated by t.
class WearLevelsReader final : public NamedTargetReader {
public:
    WearLevelsReader(void* target_object, NameHandle* name_handle);
    virtual void read_frames(FrameCursor& previous, void* unused_a, FrameCursor& next, void* unused_b, float t);

    EntityList list;
    ComponentTable* pose_table = nullptr;  // ModelLink
};
