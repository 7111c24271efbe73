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
inline constexpr float kTravelMinLength = 0.5f;  // a shorter line of travel has no direction
inline constexpr float kCrossHalfX = 3.0f;        // half length of the travel and cross segments
inline constexpr float kCrossHalfZ = -3.0f;       // negative: the cross segment is perpendicular
inline constexpr float kRingStep = 1.0f;
inline constexpr float kRingRetryScale = 0.5f;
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

struct Boundary224;
struct GroundPath;

// True when the ground point lies outside the boundary's outline (a boundary without an outline
// contains nothing).
bool boundary_check(const Boundary224* boundary, const float point[2]);
// Crossings at or ahead of p, along p -> q, of the line with the boundary of the capsule of
// radius r around a-b; the nearest one is written to out (left as given without one).
int32_t ring_crossings_ahead(const float p[2], const float q[2], const float a[2], const float b[2], float r,
                             float out[2]);
// The pair where the subject's line of travel (to the path's last sample) crosses the short cross
// segment at end point p; false when there is none.
bool travel_line_pair(const GroundPath* path, const Component448& subject, const float p[2], float a, float b,
                      EndPointPair* out);
// The pair where the line from target q through end point pa leaves the rings around pa-pb.
bool ring_pair(const float q[2], const float pa[2], const float pb[2], float a, float b, float d, float w,
               EndPointPair* out);

// Inputs: 0 Boundary224, 1 Component448, 2 GroundPath, 3 MatchContext, 4 SidePair<SideRecord>,
// 5 the entity's previous EndPointPlan. Output 0: the entity's EndPointPlan.
void end_point_plan_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_end_point_plan_job_type;

// Inputs: 0 Boundary224, 1 Component124, 2 Component448 (size only), 3 GroundPath (size only),
// 4 MatchContext, 5 SidePair<SideRecord> (size only), 6 the entity's EndPointPlan.
// Output 0: the entity's BoundaryPoints.
void boundary_points_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_boundary_points_job_type;

extern LuaBoundClass g_end_point_pair_class;
extern LuaBoundClass g_end_point_plan_class;
extern LuaBoundClass g_boundary_points_class;
