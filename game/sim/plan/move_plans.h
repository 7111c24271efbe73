#pragma once
// Move plans along the tracked path: nodes spread over the time windows of the path slots,
// each evaluated for whether the mover gets to the path's ground point in time, refined until
// neighbours are close in time and space, and written as timed plans into the entity's
// MovePlanList. The plan list kernel drives it for an active entity.
#include <cstddef>
#include <cstdint>

#include "game/sim/plan/path_slot.h"
#include "game/state/world_context.h"
#include "game/types/move_plan.h"

struct alignas(16) MovePlanList {
    static constexpr int32_t kCapacity = 64;
    uint64_t word;  // the owner key of the plans
    uint8_t reserved_a[8];
    int32_t count;
    int32_t capacity;  // 64
    uint8_t reserved_b[8];
    MovePlan plans[kCapacity];

    static MovePlanList* init(MovePlanList* list);
    int32_t size() const { return count < 0 ? 0 : (count > kCapacity ? kCapacity : count); }
    // The slot at index after moving the later plans up; null when full or the index is outside.
    static MovePlan* insert_at(MovePlanList* list, int32_t index);
    // A new last plan with the defaults; null when full.
    static MovePlan* append(MovePlanList* list);
};
static_assert(offsetof(MovePlanList, count) == 16 && offsetof(MovePlanList, capacity) == 20 &&
              offsetof(MovePlanList, plans) == 32 && sizeof(MovePlanList) == 10272);

// A node of the local flight chain (64 at most per build).
struct FlightNode {
    FlightNode* prev;
    float dist_prev;
    int64_t gap_prev;
    FlightNode* next;
    float dist_next;
    int64_t gap_next;
    float fraction;
    int64_t time;
    float ground_point[2];
    float direction[2];
    int64_t start_time;
    alignas(16) float position[4];
    float velocity[4];
    float travel_seconds;
    float margin;
    float limit;
    int64_t issue_time;
    alignas(16) Mask128 tags;
};
static_assert(offsetof(FlightNode, fraction) == 48 && offsetof(FlightNode, position) == 96 &&
              offsetof(FlightNode, issue_time) == 144 && offsetof(FlightNode, tags) == 160 && sizeof(FlightNode) == 176);

struct TimeSpan {
    int64_t from;
    int64_t to;
};
struct FractionSpan {
    float start;
    float end;
};

// The sum of the window durations in seconds; fills the fraction range of each window.
float window_fractions(int32_t n, const TimeSpan* windows, FractionSpan* fractions, float* total);
// The fraction of the first window that holds the time; kNoFraction when none does.
float fraction_at_time(int32_t n, const TimeSpan* windows, const FractionSpan* fractions, int64_t time);
// The time at a fraction (the last window whose range holds it wins); -1 when none. A window of
// zero fraction span gives its start.
void time_at_fraction(int64_t* out, int32_t n, const TimeSpan* windows, const FractionSpan* fractions, float fraction);

// The fixed name whose key finds the reach record (r0, r1 at byte 16) in the named context.
inline constexpr const char* kReachRecordName = "ReachProfile";

struct MovePlanArgs {
    const uint8_t* reach_scale;  // 32 bytes: float at 20 scales the reach radius
    const NamedRecordContext* named;
    const int64_t* owner_key;
    const PathTrack* track;
    const PlanClock* clock;
    const Component3184* slots;
    const void* mover;  // the 12,528-byte component
    const MotionPathRecord* path_record;
    const TunablesRecord* tuning;
    const MovementProfile* profile;
    const uint8_t* record864;  // int64 extra node time at 848
};
void build_move_plans(const MovePlanArgs& args, MovePlanList* out);

// reach_time_a/b: the ground distance and the unit direction from the second point toward the
// first ((0, 1) when it cannot be normalised) handed with u . velocity to estimator A or B.
float reach_time_a(const float* first, const float* second, const float* velocity, float x1, float x2, float x3);
float reach_time_b(const void* context, const void* subject, const float* first, const float* second,
                   const float* velocity, float x1, float x2, float x3);

// The plan list kernel: 20 inputs (entity set, tunables, track, path slots, owner, clock,
// profile, mover, 1,120, 656, reach scale, named context, path record, a sized record, 91,136,
// 64, 16, 864, 3,296 and 38,080 bytes); output 0 the entity's MovePlanList.
void move_list_kernel(float dt, EntityContext* context, const ComponentRef* inputs, void* unused, ComponentRef* outputs);
inline constexpr int32_t kMoveListInputs = 20;
extern const JobTypeDescriptor g_move_list_job_type;

// The size a kernel expects of a record whose int32 at `offset` raised to 16 is its size.
int32_t sized_record_size(const void* block, int32_t offset);
