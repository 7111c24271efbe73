#pragma once
// The waypoint planner of a planned movement: `step` advances the current state's waypoint index
// and builds the next movement target, refining the arrival time; `check` classifies the current
// situation into an outcome code. The movement services it leans on (target composition and
// evaluation, reference prediction, approach and proximity tests, the final solve and the
// situation tests) are a virtual interface; the planner fixes the order of the calls, what passes
// and the decisions on their results. The planned movement's parts are plain records here.
#include <cstdint>

struct WaypointSegment {
    int64_t start;
    int64_t end;
    uint8_t flag;
};

// The current state S.
struct WaypointState {
    int64_t time;
    float position[2];
    float second[2];
    float motion[2];
    uint8_t mode;
    float anchor[2];
    float facing[2];
    int64_t secondary_id;
    float factor;
    int8_t waypoint_index;
    int64_t index_time;
    int32_t segment_count;
    WaypointSegment segments[4];
    int32_t open_marker;  // 0: the first segment is open
    int64_t hold_time;
    uint8_t hold_flag;
    int64_t deadline;
    float deadline_value;

    // The segment whose window [start, end) holds t, or -1.
    int32_t active_segment(int64_t t) const;
};

// The reference state R.
struct WaypointReference {
    int64_t time;
    int64_t id;
    const void* table;            // read by the target evaluation and the speed bands
    const void* approach_object;  // null: no approach tests
};

struct PlanWaypoint {
    float point[2];  // kind 1 reads these 8 bytes as a time word
    float values[2];
    uint8_t kind;         // 0 move to the point, 1 hold a direction
    uint8_t speed_index;  // 5 = none
    uint8_t flag;
};

struct PlanWaypointList {
    int32_t count;
    int32_t capacity;  // 8
    PlanWaypoint items[8];
    int32_t size() const { return count < 0 ? 0 : (count > 8 ? 8 : count); }
};

// The plan block P.
struct WaypointPlan {
    float target[2];
    uint8_t has_target;
    float radius;
    int64_t time;
    uint8_t has_time;
    float speed;
    uint8_t has_speed;
    float value;
    uint8_t has_value;
    float arrival_value;
    float second_value;
    PlanWaypointList waypoints;
    uint8_t deadline_flag;
    int64_t duration;
    uint8_t first_option;  // skips the stop and band tests of check
    uint8_t arrival_option;
    uint8_t approach_option;
    float approach_values[2];
    uint8_t further_option;
    float further_value;
};

// The limits record of the parameter block.
struct WaypointLimits {
    int32_t ints[5];
    uint8_t stop_byte;
    float stop_speed;
};

// The parameter block X.
struct WaypointParams {
    const WaypointLimits* limits;
    float pair1[2];  // (1, 0)
    float pair2[2];  // (1, 0)
    float bound1;    // the largest finite float
    float bound2;
    uint8_t option;
    uint8_t band_option;
};

// What the planner reads and writes of the match world.
struct WaypointContext {
    int64_t arrival_time;
    int64_t lower_time_limit;
    // The current reference sample: start and duration in ticks, its point and value.
    int64_t sample_start;
    int64_t sample_duration;
    float sample_point[2];
    float sample_value;
    float speed_table[5];
    float global_rate;
    uint8_t finished;  // the planned movement's finished byte
};

struct MoveTarget {
    int32_t kind;
    float start[2];
    float end[2];
    uint8_t has_end;
    float direction[2];
    float distance;
    int64_t time;
    uint8_t has_time;
    float speed;
    uint8_t has_speed;
    float values[2];
    uint8_t has_values;
    float value;  // 1000 for a flagged waypoint
    uint8_t has_value;
    float further;
    uint8_t has_further;
    uint8_t waypoint;
};

struct WaypointStepResult {
    uint64_t word;
    float fields[4];
    uint8_t proximity;
};

class WaypointServices {
public:
    virtual ~WaypointServices() = default;
    // The reference point and motion vector predicted for time t.
    virtual void predict_reference(const WaypointReference& r, int64_t t, float* point, float* vector) = 0;
    // Composes the final target from the plan's target point and a mode.
    virtual void compose_target(MoveTarget* target, const float* point, int32_t mode) = 0;
    virtual bool evaluate(const MoveTarget& target, const WaypointState& s) = 0;
    virtual bool approach_test(const void* object, const float* position, const float* target, const float* motion,
                               int64_t* time) = 0;
    virtual bool proximity_test(const void* object, const float* position, float* point) = 0;
    // The final solve; returns the deadline and writes the deadline value.
    virtual int64_t solve(const MoveTarget& target, const WaypointState& s, const WaypointReference& r,
                          WaypointStepResult* result, float deadline_value, int32_t marker, int64_t deadline,
                          float* value_out) = 0;
    // Situation tests 'A', 'B', 'C', 'D', 'G'; test 'H' takes the limits and vectors.
    virtual bool situation(char test, const WaypointState& s, const WaypointReference& r, const WaypointPlan& p,
                           const WaypointParams& x, const WaypointContext& c) = 0;
    virtual bool situation_h(const WaypointLimits& limits, const float* pair1, const float* pair2, const float* second,
                             const float* motion) = 0;
    // Mode 8: the track sample at a time, its value f and weight g; false when there is none.
    virtual bool track_sample(const WaypointState& s, float* f, float* g) = 0;
    // The speed band of a speed in the reference table (0 to 4).
    virtual int32_t speed_band(const void* table, float speed) = 0;
};

struct PlannedMovement {
    WaypointState* state;
    WaypointReference* reference;
    WaypointPlan* plan;
    WaypointParams* params;
    WaypointContext* context;
    WaypointServices* services;
};

struct WaypointPlanner {
    static constexpr int64_t kLargestTick = INT64_MAX;
    static constexpr float kChaseStep = 0.1f;           // seconds the motion vector runs on in a chase
    static constexpr int64_t kSegmentLead = 500;        // ticks: a segment start this close bounds the deadline
    static constexpr int64_t kSegmentMargin = 100;      // ticks before a segment start
    static constexpr float kTinySquared = 1e-4f;        // squared distances and lengths counted as zero
    static constexpr float kSmall = 1e-3f;
    static constexpr int32_t kRefinementSteps = 10;     // arrival refinement: at most 10 steps of d / 11

    static void build_target(MoveTarget* target, const PlannedMovement& m);
    static bool step(const PlannedMovement& m, WaypointStepResult* result);
    static int32_t check(const PlannedMovement& m);
};

inline void min_ticks(int64_t* out, int64_t a, int64_t b) { *out = a < b ? a : b; }

// The planner-type record: class identity, step and check, filled by a start-up initialiser.
struct WaypointPlannerType {
    const char* identity;
    bool (*step)(const PlannedMovement&, WaypointStepResult*);
    int32_t (*check)(const PlannedMovement&);
};
extern WaypointPlannerType g_waypoint_planner_type;
