#pragma once
// The placement model: a pair of points on the ground placed along a turned direction from a
// point of the axis segment (0, -h) .. (0, h), at distances that the kind's range rule takes from
// the line's crossings with two rings around the segment and a circle around the origin.
#include <cstdint>

#include "game/types/roles/delivery_types.h"

struct PlacementPoint {
    float x, y;
};

// Crossings of the line through p and q with the boundary of the capsule of radius r around the
// segment a-b, or of the circle of radius r around c: out[0] is the first crossing at or ahead of p
// along p -> q (the last crossing when all lie behind), out[1] the other end. Both stay as given
// when the line misses.
void placement_ring_crossings(PlacementPoint p, PlacementPoint q, PlacementPoint a, PlacementPoint b, float r,
                              PlacementPoint out[2]);
void placement_circle_crossings(PlacementPoint p, PlacementPoint q, PlacementPoint c, float r, PlacementPoint out[2]);

// The point that replaces `point` for a reference object (kind 4); replaceable for tests.
using PlacementAdjustFn = PlacementPoint (*)(const void* reference, PlacementPoint point, float param);
extern PlacementAdjustFn g_placement_adjust_point;

inline constexpr int32_t kPlacementKinds = 7;
inline constexpr int32_t kPlacementMaxNames = 10;
inline constexpr float kPlacementAngleScale = 3.14159265358979323846f / 180.0f;
inline constexpr float kPlacementReach = 100.0f;
inline constexpr float kPlacementAdjustParam = 1.0f;

struct PlacementModel {
    int32_t kind = 0;
    float angle = 0.0f;
    float distance = 0.0f;
    int32_t offset_count = 0;
    struct Offset {
        char name[32];  // zero-terminated, zero-filled
        PlacementPoint value;
    } offsets[kPlacementMaxNames] = {};

    // offsets[name] x scale, or (0, 0) for a name not in the map.
    PlacementPoint named_offset(bool flag, float scale, const char* name) const;
    struct OffsetItem {
        const char* name;
        PlacementPoint value;
    };
    // Replaces the named offsets; false (map unchanged) for more than 10 distinct names or a name
    // longer than 31 characters.
    bool set_offsets(const OffsetItem* items, int32_t n);

    struct PlaceArgs {
        float h, r1, r2, rc;
        const char* name;
        float s;
        bool hand;
        PlacementPoint direction;
        float w = 0.0f;
        float o = 0.0f;
        const void* reference = nullptr;
    };
    struct PlaceResult {
        PlacementPoint first, second;
        bool has_second;
    };
    // False for a kind outside 0 .. 6.
    bool place(const PlaceArgs& args, PlaceResult* out) const;
};

extern const PlacementRangeRule kPlacementRangeRules[kPlacementKinds];
static_assert(sizeof(PlacementModel::Offset) == 40);
