#pragma once
// The reach search: along a guide line from a moving entity (the mover) toward a target point,
// which point can the mover reach inside a time window, and with which planned motion. One job per
// search; ten bisection probes, each planned and stepped, with one of three judges choosing the
// half in which the search goes on. Every probe is kept as a ReachStep of the result.
#include <cstddef>
#include <cstdint>

#include "game/types/orders/motion_plan.h"
#include "game/types/services/motion_planning.h"
#include "game/types/target_point.h"
#include "script/hosting/component_table.h"

namespace reach_constants {
inline constexpr float kHalf = 0.5f;
inline constexpr float kDirectionMinSq = 1e-6f;
inline constexpr float kMinSearchRange = 10.0f;
inline constexpr float kDefaultRequestSpeed = 7.0f;
inline constexpr float kDefaultSpeed = 7.0f;
inline constexpr float kGroundPointH = 0.0f;  // height of the 3-D target point
inline constexpr float kGroundPointW = 1.0f;  // fourth component of the 3-D target point
inline constexpr int32_t kProbeCount = 10;
// Where the selector, the optional int and the speed table lie in their components.
inline constexpr size_t kSelectorOffset = 20;  // int32 in the 1,920-byte path tuning
inline constexpr size_t kOptionOffset = 0;     // int32 in the 1,120-byte component
inline constexpr int32_t kSpeedClasses = 5;    // floats at the start of the 192-byte component
// The byte-size word of the variable-size inputs: the sixth int32 of the context block and the
// first of the sized block.
inline constexpr size_t kContextBlockSizeOffset = 20;
inline constexpr size_t kSizedBlockSizeOffset = 0;
}  // namespace reach_constants

struct RangePair {
    float min, max;
};

struct alignas(16) Vec4f {
    float x, y, z, w;
};

struct ReachStep {
    PlanVec2 target;
    PlanVec2 spare_a;
    PlanVec2 spare_b;
    float arrival_time;
    RangePair window;
    float mover_speed;
    uint8_t valid;
    uint8_t succeeded;
    uint8_t pad[2];

    void clear() {
        target = spare_a = spare_b = PlanVec2{0, 0};
        window = {0, 0};
        valid = 0;
    }
};
static_assert(sizeof(ReachStep) == 44 && offsetof(ReachStep, window) == 28 && offsetof(ReachStep, valid) == 40);

struct alignas(16) ReachResult {
    float values[10];
    float arrival_time;
    float travel_time;
    int64_t travel_end_tick;
    float value_10;
    PlanVec2 point_a;
    PlanVec2 point_b;
    ReachStep steps[reach_constants::kProbeCount];
    Vec4f anchor_point;
    int32_t tag;
    uint8_t found;
    uint8_t pad0[11];
    Vec4f target_point;
    float travel_speed;
    uint8_t succeeded;
    uint8_t pad1[3];
    PlanVec2 target;
    int64_t arrival_tick;
    PlanVec2 line_direction;
    PlanVec2 mover_velocity;
    PlanVec2 reference_position, reference_heading, reference_velocity;
    PlanVec2 reference_position_2, reference_heading_2, reference_velocity_2;
    PlanVec2 to_target;
    Component12528 motion;
    MotionRequest request;

    // The construction defaults; `tag` is left as it was.
    void init();
    void copy_from(const ReachResult& other);
};
static_assert(sizeof(ReachResult) == 13520 && alignof(ReachResult) == 16);
static_assert(offsetof(ReachResult, travel_end_tick) == 48 && offsetof(ReachResult, point_a) == 60 &&
              offsetof(ReachResult, steps) == 76 && offsetof(ReachResult, anchor_point) == 528 &&
              offsetof(ReachResult, tag) == 544 && offsetof(ReachResult, found) == 548 &&
              offsetof(ReachResult, target_point) == 560 && offsetof(ReachResult, succeeded) == 580 &&
              offsetof(ReachResult, arrival_tick) == 592 && offsetof(ReachResult, to_target) == 664 &&
              offsetof(ReachResult, motion) == 672 && offsetof(ReachResult, request) == 13200);

// Output 1 of the search: a word, then the leading 848 bytes of the mover's motion state.
struct alignas(16) MoverSnapshot {
    static constexpr size_t kCopied = 816;
    uint64_t word;
    uint8_t pad[8];
    uint8_t state[848];  // the leading bytes of a StampedRecord

    void init();
    StampedRecord* record() { return reinterpret_cast<StampedRecord*>(state); }
};
static_assert(sizeof(MoverSnapshot) == 864 && offsetof(MoverSnapshot, state) == 16);

struct OptionalClass {
    int32_t value;
    uint8_t present;
    uint8_t pad[3];
};

struct alignas(16) TravelProfile {
    float thresholds[4];
    RangePair distance_range;
    RangePair time_range;
    RangePair slow_band;
    RangePair medium_band;
    RangePair fast_band;
    float angle_weight;
    float distance_weight;
    float lead_time;
    float factor_d;
    float inner_angle;
    float outer_angle;
    int32_t judge;
    OptionalClass floor_index;
    OptionalClass speed_index;
    OptionalClass limit_index;
    const void* name_1;
    const void* name_2;
    uint8_t reserved[16];

    // Construction values; distance_weight and lead_time start at 0.
    void init();
};
static_assert(sizeof(TravelProfile) == 144 && offsetof(TravelProfile, angle_weight) == 56 &&
              offsetof(TravelProfile, judge) == 80 && offsetof(TravelProfile, floor_index) == 84 &&
              offsetof(TravelProfile, name_1) == 112);

namespace reach_constants {
inline constexpr float kProfileThresholds[4] = {2.0f, 4.0f, 8.0f, 40.0f};
inline constexpr float kThresholdScale = 1.0f;
}  // namespace reach_constants

// The parameters of a search: the first 224 bytes of the search object, the job's input 0.
struct alignas(16) ReachSearchParams {
    PlanVec2 point_0;
    PlanVec2 direction;
    PlanVec2 point_1;
    uint8_t pad0[8];
    Vec4f offset;          // lateral, height, forward, unused
    Vec4f optional_point;
    uint8_t has_optional_point;
    uint8_t pad1[15];
    PlanVec2 points[5];    // point_2 to point_6
    int64_t search_tick;
    int64_t second_tick;
    Vec4f extent;
    float weight_a, weight_b;
    float speed_threshold;
    float spare_weight;
    float lookahead;
    float weight_c;
    float state_weight;
    int32_t mode;
    uint64_t words[2];
    // Script references the search never reads, -1 when none: the guide value the search points
    // at (a script value lives only while referenced), and the result and snapshot of a pending
    // search, kept alive until finish.
    int32_t guide_ref;
    int32_t spare;
    int32_t result_ref;
    int32_t snapshot_ref;

    void init();
};
static_assert(sizeof(ReachSearchParams) == 224 && offsetof(ReachSearchParams, guide_ref) == 208 &&
              offsetof(ReachSearchParams, result_ref) == 216 && offsetof(ReachSearchParams, offset) == 32 &&
              offsetof(ReachSearchParams, points) == 80 && offsetof(ReachSearchParams, search_tick) == 120 &&
              offsetof(ReachSearchParams, extent) == 144 && offsetof(ReachSearchParams, lookahead) == 176);

// The input order of the search job.
enum ReachInput : int32_t {
    kReachParams = 0,
    kReachProfile,
    kReachSelectorSource,  // 1,920 bytes
    kReachReferenceMotion,
    kReachMoverMotion,
    kReachRequestSource,   // 1,120
    kReachStateA,          // 64
    kReachStateB,          // 656
    kReachContextBlock,
    kReachSizedBlock,
    kReachSpeedTable,      // 192
    kReachStateC,          // 32
    kReachAux3,            // 14,880
    kReachGuide,           // TargetPoint
    kReachStateE,          // 23,552
    kReachStateF,          // 629,784
    kReachStateG,          // 91,136
    kReachInputCount
};

struct JobRecord;
class JobSystem;

// The search object (384 bytes): its parameters, the pending job and where its outputs go, and the
// references of the job's inputs 1 to 16. Idle (no pending job) or pending (after start, until finish).
struct alignas(16) ReachSearch {
    // Input references in field order, with the job input each one fills.
    enum Ref : int32_t {
        kSelectorSource, kSpeedTable, kReferenceMotion, kMoverMotion, kContextBlock, kRequestSource, kStateA,
        kStateB, kSizedBlock, kStateC, kAux3, kGuide, kStateE, kStateG, kStateF, kRefCount
    };
    static const int32_t kRefInput[kRefCount];

    ReachSearchParams params;
    JobRecord* pending;
    ReachResult* result;
    MoverSnapshot* snapshot;
    JobSystem* system;
    TravelProfile* profile;
    const void* inputs[kRefCount];

    void init();
    // Why a start is refused; kStartOk when the job was submitted.
    enum StartError { kStartOk, kStartPending, kStartNoProfile, kStartMissingInput, kStartNoMemory };
    // The job writes a result and a snapshot of its own, begun as copies of out and snap; finish
    // hands them over. So the caller's objects are never written on the worker, and reading them
    // while the search is pending gives what they held before it.
    StartError start(JobSystem* jobs, ReachResult* out, MoverSnapshot* snap);
    bool is_done() const;
    // Waits for the pending job, copies its result and snapshot into the objects start was given
    // and gives its record back; returns the result (null when none) and forgets it.
    ReachResult* finish();
};
static_assert(sizeof(ReachSearch) == 384 && offsetof(ReachSearch, pending) == 224 &&
              offsetof(ReachSearch, profile) == 256 && offsetof(ReachSearch, inputs) == 264);

// The element size each input must have; 0 for the two variable-size blocks.
extern const int32_t kReachInputSizes[kReachInputCount];
// The byte size of a variable-size block: its own size word raised to a multiple of 16.
int32_t reach_block_size(const void* block, size_t size_word_offset);

namespace reach_judges {
// +1 moves the far end of the interval in (search nearer), -1 the near end out (search farther).
int32_t judge_farthest(float a, RangePair window, float v, float threshold);
int32_t judge_with_speed(float a, RangePair window, float v, float threshold);
int32_t judge_nearest(float a, RangePair window, float v, float threshold);
}  // namespace reach_judges

// Steps a motion state toward a request: the seconds until the planned motion ends, the distance
// still left to the target and the speed at the end. A blocked state reports the tick rate.
float stamped_state_step(const StampedRecord* state, const MotionRequest* request, Component12528* motion,
                         float* out_distance, float* out_speed);

// The search proper over checked inputs; every input the search reads must be present.
void reach_search_run(const ComponentRef* in, ReachResult* result, MoverSnapshot* snapshot);

// Inputs as ReachInput; outputs 0 ReachResult, 1 MoverSnapshot.
void reach_search_kernel(float dt, EntityContext* context, const ComponentRef* in, void* unused, ComponentRef* out);
extern const JobTypeDescriptor g_reach_search_job_type;
