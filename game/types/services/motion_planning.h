#pragma once
// The motion planning services: the seven routines through which gameplay kernels and orders reach
// the match world's motion planner. One interface holds them; a deterministic straight-line
// planner stands behind it until a real planner is installed with set_motion_planner.
//
// Straight-line planner: a state moves at its top speed (or the request's speed setting when its
// speed flag is set) straight to the request's target; a plan is one event of kind 1 from the
// start point to the target; a plan without events stands at its first waypoint (the origin when
// it has none); a clip's value is distance / speed (0 for a speed that is not positive).
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/types/orders/motion_plan.h"

struct ClipInstance;

// Reference to the motion settings of an entity: its default speed and its clip parameter.
struct MotionSettings {
    float default_speed;
    float clip_parameter;
};

struct PendingAction {
    int64_t due_tick;
    PlanVec2 point;
};
static_assert(sizeof(PendingAction) == 16);

// An entity's motion state at a tick (1,792 bytes, 16-byte aligned). The header is constructed by
// construct_header; build_motion_state fills the rest.
struct alignas(16) StampedRecord {
    static constexpr uint64_t kMagic = 0xC001BABEull;
    static constexpr int32_t kPendingCapacity = 4;

    uint64_t magic;
    uint8_t header_byte;
    uint8_t pad0[7];
    int64_t tick;
    PlanVec2 position;
    PlanVec2 velocity;
    PlanVec2 facing;
    float top_speed;
    int32_t hold_word;
    uint8_t commit_flag;
    uint8_t pad1[7];
    const void* context_block;
    const void* clip_set;
    const void* clip_player;
    const MotionSettings* settings;
    int32_t pending_count;
    int32_t pending_capacity;
    uint64_t pending_word;
    PendingAction pending[kPendingCapacity];
    uint8_t body[1792 - 176 - 16];
    uint64_t closing_words[2];

    // Magic word, header byte and header blocks cleared, references empty; the rest is left.
    // Inline: records that embed only the header build it without linking this module.
    StampedRecord* construct_header() { return construct_header_at(this); }
    // The same on the header bytes at `at` (records that hold the header without the body).
    static StampedRecord* construct_header_at(void* at);
    // The full construction: header, the empty pending list of capacity 4, closing fields zero.
    StampedRecord* construct();
    // The full construction, then the whole source copied over the record.
    StampedRecord* copy_construct(const StampedRecord& source);
    bool blocked() const {
        return pending_count > 0 && hold_word == 0 && tick <= pending[0].due_tick && commit_flag != 0;
    }
};
static_assert(sizeof(StampedRecord) == 1792 && alignof(StampedRecord) == 16);

// The header is the part before the pending list; construct_header_at writes nothing beyond it.
constexpr size_t kStampedHeaderBytes = 96;
inline StampedRecord* StampedRecord::construct_header_at(void* at) {
    uint8_t* p = static_cast<uint8_t*>(at);
    const uint64_t magic = kMagic;
    std::memset(p, 0, kStampedHeaderBytes);
    std::memcpy(p, &magic, sizeof magic);
    return static_cast<StampedRecord*>(at);
}
static_assert(offsetof(StampedRecord, tick) == 16 && offsetof(StampedRecord, context_block) == 64 &&
              offsetof(StampedRecord, pending_count) == 96 && offsetof(StampedRecord, pending) == 112 &&
              offsetof(StampedRecord, body) == 176);

// The record of one planned movement (4,416 bytes; the name keeps the family's number): a head
// of three words and two flags, the plan's reference state, the plan block (the request with its
// waypoint list, two unit pairs and two bounds), the current state and a counter.
struct alignas(16) StampedRecord4400 {
    uint64_t head_a;
    uint8_t head_flag_a;
    uint8_t pad_a[7];
    uint64_t head_b;
    uint8_t head_flag_b;
    uint8_t pad_b[7];
    uint64_t head_c;
    uint8_t pad_c[8];
    StampedRecord state;  // the reference state
    MotionRequest request;
    float unit_a;
    uint32_t zero_a;
    float unit_b;
    uint32_t zero_b;
    float largest_a;
    float largest_b;
    int64_t end_tick;    // set by finish_motion_plan
    int64_t start_tick;
    uint8_t reserved[408];
    StampedRecord second;  // the current state
    int32_t counter;
    uint8_t pad[12];

    static constexpr int32_t kSize = 4416;

    // Head cleared; the reference state's header built and its list emptied (capacity 4); the
    // request built (waypoint list empty, capacity 8, entity 128); the unit pairs (1, 0), the
    // bounds the largest finite float; the current state fully built; counter 0.
    StampedRecord4400* init();
};
static_assert(sizeof(StampedRecord4400) == StampedRecord4400::kSize && offsetof(StampedRecord4400, state) == 48 &&
              offsetof(StampedRecord4400, request) == 1840 && offsetof(StampedRecord4400, unit_a) == 2160 &&
              offsetof(StampedRecord4400, second) == 2608 && offsetof(StampedRecord4400, counter) == 4400);

// The eleven component elements and world records a motion state is built from, in the order the
// calling kernel gives; absent ones are null.
struct MotionStateInputs {
    static constexpr int32_t kCount = 11;
    const void* items[kCount];
};

class MotionPlanner {
public:
    virtual ~MotionPlanner() = default;
    // Fills a state whose header the caller constructed with the entity's state at the tick.
    virtual void build_motion_state(StampedRecord* out, const int64_t* tick, const Component12528* motion,
                                    const MotionStateInputs& inputs, float weight, uint8_t flag) = 0;
    // Completes a request toward the target. Null optionals are absent.
    virtual void build_motion_request(MotionRequest* out, const StampedRecord* state, int32_t selector,
                                      const int32_t* option, const void* const* name, const PlanVec2* target,
                                      const int32_t* option_2, const PlanVec2* direction, float limit) = 0;
    // Plans the state's motion toward the request into `out` (constructed here); may update the
    // request's end speed and duration limit.
    virtual void plan_motion(const StampedRecord* state, MotionRequest* request, Component12528* out,
                             StampedRecord4400* scratch) = 0;
    virtual void finish_motion_plan(StampedRecord4400* scratch, int64_t end_tick, int64_t start_tick) = 0;
    // The ground position at the tick into out_position (returned); heading, velocity and the word
    // when asked (non-null).
    virtual const float* motion_sample(const Component12528* motion, float* out_position, const int64_t* tick,
                                       const void* context_block, float* out_heading, float* out_velocity,
                                       uint64_t* out_word) = 0;
    // The clip entry for the selector and speeds; the clip record starts 16 bytes into it.
    virtual const uint8_t* select_motion_clip(const void* clip_set, int32_t selector, float closing_speed,
                                              float second_speed) = 0;
    // The time of the move in seconds.
    virtual float clip_motion_value(const ClipInstance* clip, const void* clip_player, float end_speed, float distance,
                                    float clip_parameter, float speed) = 0;
};

// The installed planner (the straight-line planner when none is installed). Installing is for
// start-up and tests: no job may run while it changes.
MotionPlanner* motion_planner();
void set_motion_planner(MotionPlanner* planner);

namespace straight_line {
inline constexpr float kDefaultSpeed = 7.0f;  // top speed of a state without settings
inline constexpr float kArriveDistance = 1e-3f;
// The settings every straight-line state refers to.
extern const MotionSettings kSettings;
// A plan that stands at p (one waypoint, no event).
void plan_hold(Component12528* motion, PlanVec2 p);
// A plan of one straight move from `from` at `start` to `to` after `duration` ticks.
void plan_move(Component12528* motion, PlanVec2 from, PlanVec2 to, int64_t start, int64_t duration);
}  // namespace straight_line

// The seven routines, forwarded to the installed planner.
void build_motion_state(StampedRecord* out, const int64_t* tick, const Component12528* motion,
                        const MotionStateInputs& inputs, float weight, uint8_t flag);
void build_motion_request(MotionRequest* out, const StampedRecord* state, int32_t selector, const int32_t* option,
                          const void* const* name, const PlanVec2* target, const int32_t* option_2,
                          const PlanVec2* direction, float limit);
void plan_motion(const StampedRecord* state, MotionRequest* request, Component12528* out, StampedRecord4400* scratch);
void finish_motion_plan(StampedRecord4400* scratch, int64_t end_tick, int64_t start_tick);
const float* motion_sample(const Component12528* motion, float* out_position, const int64_t* tick,
                           const void* context_block, float* out_heading, float* out_velocity, uint64_t* out_word);
const uint8_t* select_motion_clip(const void* clip_set, int32_t selector, float closing_speed, float second_speed);
float clip_motion_value(const ClipInstance* clip, const void* clip_player, float end_speed, float distance,
                        float clip_parameter, float speed);

// The shared default name whose address requests carry.
extern const void* g_default_name;

// The straight-line planner itself, for planners that refine it.
MotionPlanner* straight_line_planner();

struct LuaBoundClass;
extern LuaBoundClass g_stamped_record_class;
extern LuaBoundClass g_motion_request_class;
