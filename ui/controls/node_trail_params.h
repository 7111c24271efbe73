#pragma once
// Value classes of the interface layer that the node-trail jobs use as components: the eight
// joints a trail follows and the trail parameters.
#include <cstddef>
#include <cstdint>

// Eight joint indices into an entity's pose, one per trail point.
struct NodeIndexSet {
    int16_t joints[8];
};
static_assert(sizeof(NodeIndexSet) == 16);

// Height thresholds (one per pair of trail points), the orientation scale, then the per-dispatch
// step and snap flag that the dispatcher writes.
struct NodeTrailParams {
    float height_threshold[4];
    float orientation_scale;
    uint8_t reserved[12];
    float step;
    uint8_t snap;
    uint8_t pad[3];
};
static_assert(sizeof(NodeTrailParams) == 40 && alignof(NodeTrailParams) == 4);
static_assert(offsetof(NodeTrailParams, orientation_scale) == 16 && offsetof(NodeTrailParams, step) == 32 &&
              offsetof(NodeTrailParams, snap) == 36);
