#pragma once
// End point plans and boundary points. For each entity an EndPointPlan holds a target point on the
// ground and, for each end of the field's central axis, a pair of points that belong to that end;
// one point is remembered from one run to the next. BoundaryPoints turns the plan's target into
// points near the field's boundary.
#include <cstddef>
#include <cstdint>

#include "game/types/subject.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table.h"

struct MatchContext;

namespace end_plan_constants {
inline constexpr float kAngleOutScale = 57.29577951308232f;   // radians to degrees
inline constexpr float kAngleInScale = 0.017453292519943295f; // degrees to radians
// The context flag that enables the plans and boundary points.
inline constexpr const char* kEnableKey = "end_plans";
}  // namespace end_plan_constants

struct EndPointPair {
    float first[2];
    float second[2];
};
static_assert(sizeof(EndPointPair) == 16 && alignof(EndPointPair) == 4);

struct OptionalEndPointPair {
    EndPointPair pair;
    uint8_t present;
    uint8_t reserved[3];
};
static_assert(sizeof(OptionalEndPointPair) == 20);

struct EndPointPlan {
    OptionalTick target_time;
    OptionalGround target;
    OptionalEndPointPair end1;
    OptionalEndPointPair end2;
    OptionalGround remembered;

    // Every value and present byte zero.
    static void init(EndPointPlan* plan);
    // Copies each present byte; each value only when its present byte is set.
    static void copy_from(EndPointPlan* dst, const EndPointPlan& src);
};
static_assert(sizeof(EndPointPlan) == 80 && alignof(EndPointPlan) == 8);
static_assert(offsetof(EndPointPlan, target) == 16 && offsetof(EndPointPlan, end1) == 28 &&
              offsetof(EndPointPlan, end2) == 48 && offsetof(EndPointPlan, remembered) == 68);

struct BoundaryPoints {
    OptionalGround end1_point;
    OptionalGround end2_point;
    OptionalGround scaled_target;
    OptionalGround target;
    OptionalTick source_time;
};
static_assert(sizeof(BoundaryPoints) == 64 && offsetof(BoundaryPoints, target) == 36 &&
              offsetof(BoundaryPoints, source_time) == 48);

// The two end points on the pitch axis (x, z) for end distance d, by the context's signed tuning
// number: end 1 mirrors when the number is negative; end 2 takes the far scale when the number is
// above the side threshold.
void plan_end_points(const MatchContext* context, float d, float p1[2], float p2[2]);

// Inputs: 0 Boundary224, 1 Component124, 2 Component448 (size only), 3 GroundPath (size only),
// 4 MatchContext, 5 SidePair<SideRecord> (size only), 6 the entity's EndPointPlan.
// Output 0: the entity's BoundaryPoints.
void boundary_points_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_boundary_points_job_type;

extern LuaBoundClass g_end_point_pair_class;
extern LuaBoundClass g_end_point_plan_class;
extern LuaBoundClass g_boundary_points_class;
