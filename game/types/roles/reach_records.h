#pragma once
// Reach estimates of the role kernels: for every listed entity, how it would reach two points on
// the pitch axis and up to two target segments (ReachRecord); the candidate lists built from them;
// when it can intercept the ground path (PathReach); and its arrival times at the two axis points
// at four speed settings (ArrivalTimes).
//
// The motion state of an entity comes from the planning services: the first component table of a
// kernel's motion-state inputs holds the entities' motion plans (Component12528), the 16-byte time
// record gives the tick, and the other tables and world records are handed on to the planner.
#include <cstddef>
#include <cstdint>

#include "game/types/roles/role_slots.h"
#include "game/types/services/motion_planning.h"
#include "script/hosting/component_table.h"

namespace reach_record_constants {
inline constexpr const char* kMotionSelectorName = "Run";
inline constexpr float kReachScale = 1.0f;  // the end scale of the ground path
inline constexpr float kReachHeightOffset = 0.5f;
inline constexpr float kSegmentEpsilon = 1e-6f;
inline constexpr float kNearDistance = 3.0f;
inline constexpr float kArrivalFactor = 4.0f;
inline constexpr float kNoArrivalTime = -1.0f;
}  // namespace reach_record_constants

struct ReachPoint {
    PlanVec2 point;
    float distance;
    float time;  // seconds
};
struct ReachPair {
    ReachPoint along;
    ReachPoint reach;
};
struct OptionalReachPair {
    ReachPair value;
    uint8_t present;
    uint8_t pad[3];
};
struct ReachRecord {
    ReachPoint first;
    ReachPoint second;
    OptionalReachPair first_segment;
    OptionalReachPair second_segment;
};
static_assert(sizeof(ReachPoint) == 16 && sizeof(ReachPair) == 32 && sizeof(ReachRecord) == 104 &&
              offsetof(ReachRecord, second_segment) == 68);

struct OptionalSegment {
    PlanVec2 start;
    PlanVec2 end;
    uint8_t present;
    uint8_t pad[3];
};
struct ReachTargets {
    PlanVec2 origin;
    uint8_t origin_present;
    uint8_t pad[3];
    OptionalSegment first;
    OptionalSegment second;
    uint8_t reserved[80 - 52];
};
static_assert(sizeof(ReachTargets) == 80 && offsetof(ReachTargets, first) == 12 && offsetof(ReachTargets, second) == 32);

struct PathReach {
    int64_t tick;
    uint8_t reachable;
    uint8_t near;
    uint8_t pad[6];
};
static_assert(sizeof(PathReach) == 16 && alignof(PathReach) == 8);

struct ArrivalTimes {
    float first[4];   // to the first axis point at speed settings 1 to 4
    float second[4];  // to the second
};
static_assert(sizeof(ArrivalTimes) == 32);

// The two axis points for boundary distance d and the signed tuning number v.
void reach_axis_targets(float d, float v, PlanVec2* first, PlanVec2* second);
// The selector of the requests of these kernels.
int32_t reach_motion_selector();
ReachPoint reach_axis_point(const PlanVec2* origin, PlanVec2 s, const RoleAssignConfig& config, const StampedRecord& state);
ReachPair reach_along_segment(PlanVec2 a, PlanVec2 b, const StampedRecord& state);

// The motion-state inputs of a kernel: five tables (the first holds the motion plans), two
// header-sized arrays, four world records, one more table and the time record; `first` is the
// index of the first table among the kernel's inputs.
struct MotionStateSource {
    const ComponentRef* in;
    int32_t first;
    void check() const;
    // Fills a constructed state for e; false when e has no motion plan.
    bool build(uint8_t e, StampedRecord* state) const;
};
inline constexpr int32_t kMotionStateInputs = 13;

// Inputs: 0 RoleAssignConfig, 1 EntityList, 2 ReachTargets, 3 Component224, 4 MatchContext, 5 to
// 17 the motion-state inputs, 18 the output table's header (size only). Output 0: the table of
// ReachRecords; the job's argument is the list index.
void compute_reach_records(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 RoleAssignConfig (size), 1 16-byte record (size), 2 SidePair of EntityLists, 3 table of
// score records (a float after the first word), 4 the current SidePair of RoleCandidates.
void fill_score_candidates(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 RoleAssignConfig, 1 MatchContext, 2 SidePair of EntityLists, 3 and 4 tables (size), 5
// table of ReachRecords, 6 the current SidePair of RoleCandidates.
void fill_reach_candidates(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 Component224, 1 RoleAssignConfig, 2 MatchContext, 3 SidePair of EntityLists, 4 to 16
// the motion-state inputs, 17 the current SidePair of RoleCandidates.
void fill_axis_candidates(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 time record, 1 EntityList (the job's argument indexes it), 2 EntityList of eligible
// entities, 3 table of reach heights, 4 the entity's ground record (16), 5 GroundPath, 6 the
// entity's 44-byte record (reach radius last). Output 0: PathReach.
void path_reach_time(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
// Inputs: 0 Component224, 1 EntityList, 2 to 14 the motion-state inputs (the second table holds
// the four speed settings), 15 MatchContext, 16 the output table's header (size only). Output 0:
// the table of ArrivalTimes.
void arrival_times(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);

extern const JobTypeDescriptor g_compute_reach_records_job_type;
extern const JobTypeDescriptor g_fill_score_candidates_job_type;
extern const JobTypeDescriptor g_fill_reach_candidates_job_type;
extern const JobTypeDescriptor g_fill_axis_candidates_job_type;
extern const JobTypeDescriptor g_path_reach_time_job_type;
extern const JobTypeDescriptor g_arrival_times_job_type;

extern LuaBoundClass g_reach_point_class;
extern LuaBoundClass g_reach_pair_class;
extern LuaBoundClass g_reach_record_class;
extern LuaBoundClass g_path_reach_class;
