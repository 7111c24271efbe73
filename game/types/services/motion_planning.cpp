/*
 * Routes motion planning calls to the installed planner, or to a built-in one that moves in a
 * straight line at constant speed. A plan starts from a state sampled out of the current motion,
 * combines it with a request, and is written into a motion record as waypoints and at most one
 * timed event. Sampling later reads that event back to get position, heading and velocity at a
 * tick. The plan_hold and plan_move helpers write the same layout directly, without a state or
 * request.
 */
#include "game/types/services/motion_planning.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "game/types/gameplay_constants.h"
#include "script/modules/clip_tables.h"

StampedRecord* StampedRecord::construct() {
    construct_header();
    pending_count = 0;
    pending_capacity = kPendingCapacity;
    pending_word = 0;
    std::memset(pending, 0, sizeof pending);
    closing_words[0] = closing_words[1] = 0;
    return this;
}

// Copying a record onto itself returns early, because construct would clear the source before it
// is copied.
StampedRecord* StampedRecord::copy_construct(const StampedRecord& source) {
    if (&source == this) return this;
    construct();
    std::memcpy(static_cast<void*>(this), &source, sizeof *this);
    return this;
}

StampedRecord4400* StampedRecord4400::init() {
    head_a = head_b = head_c = 0;
    head_flag_a = head_flag_b = 0;
    // Only the header and the pending fields of state are reset here; the pending array keeps its
    // old bytes, whereas second goes through the full construct.
    state.construct_header();
    state.pending_count = 0;
    state.pending_capacity = StampedRecord::kPendingCapacity;
    state.pending_word = 0;
    request.init();
    unit_a = 1.0f, zero_a = 0, unit_b = 1.0f, zero_b = 0;
    largest_a = largest_b = FLT_MAX;
    end_tick = start_tick = 0;
    second.construct();
    counter = 0;
    return this;
}

namespace {

// The header comes first so that motion_sample can check its kind before it relies on the two
// points.
struct StraightEvent {
    PlanEventHeader header;
    PlanVec2 from;
    PlanVec2 to;
};
static_assert(sizeof(StraightEvent) == 40);

float length(PlanVec2 v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// The clip entry the straight-line planner hands out: 16 leading bytes, then a record.
struct StraightClipEntry {
    uint8_t leading[16];
    uint8_t record[32];
};
// One constant entry serves every state and clip selection, so pointers to it stay valid and
// nobody frees them.
const StraightClipEntry kStraightClip{{}, {0, 0, 0, 0, 0, 0, 0, 0, 10}};

class StraightLinePlanner final : public MotionPlanner {
public:
    // Without a motion the state is at the origin, faces +z and stands still. The inputs, weight
    // and flag do not affect this planner.
    void build_motion_state(StampedRecord* out, const int64_t* tick, const Component12528* motion,
                            const MotionStateInputs&, float, uint8_t) override {
        out->tick = tick ? *tick : 0;
        float p[2] = {0, 0}, h[2] = {0, 1}, v[2] = {0, 0};
        // Samples at out->tick, not at the caller's pointer, so a null tick is both stored and
        // sampled as 0. The call goes to this class's own motion_sample, not to the free function
        // that forwards to the installed planner.
        if (motion) motion_sample(motion, p, &out->tick, nullptr, h, v, nullptr);
        out->position = {p[0], p[1]};
        out->facing = {h[0], h[1]};
        out->velocity = {v[0], v[1]};
        out->settings = &straight_line::kSettings;
        out->top_speed = straight_line::kSettings.default_speed;
        out->clip_set = &kStraightClip;
    }

    // Each optional pointer becomes a has_ flag and a copied value, so those arguments need not
    // outlive the call. speed_flag and speed_setting are not touched here, yet plan_motion reads
    // them, so they must be set separately.
    void build_motion_request(MotionRequest* out, const StampedRecord*, int32_t selector, const int32_t* option,
                              const void* const*, const PlanVec2* target, const int32_t*, const PlanVec2* direction,
                              float) override {
        out->selector = selector;
        out->has_option = option != nullptr;
        out->option = option ? *option : 0;
        out->has_target = target != nullptr;
        out->target = target ? *target : PlanVec2{0, 0};
        out->has_direction = direction != nullptr;
        out->direction = direction ? *direction : PlanVec2{0, 0};
        out->end_speed = 0;
    }

    // Writes a two-point motion that starts at the state's tick. From (0, 0) to (3, 4) at speed
    // 2.5 the distance is 5, so the event lasts 2 seconds.
    void plan_motion(const StampedRecord* state, MotionRequest* request, Component12528* out,
                     StampedRecord4400*) override {
        out->init();
        const PlanVec2 from = state->position;
        // Without a target the move ends where it starts, so its distance is 0.
        const PlanVec2 to = request->has_target ? request->target : from;
        out->waypoints.push(from);
        out->waypoints.push(to);
        const float speed = request->speed_flag && request->speed_setting > 0 ? request->speed_setting : state->top_speed;
        const float d = length(PlanVec2{to.x - from.x, to.z - from.z});
        // Set before the early returns, so a plan without an event ends at the tick it starts,
        // with end speed 0.
        out->end_tick = state->tick;
        request->end_speed = 0;
        // The comparisons are negated so that a NaN distance or speed also stops here, before the
        // division. The motion then has waypoints only and samples as standing at the first.
        if (!(d >= straight_line::kArriveDistance) || !(speed > 0)) return;
        const int64_t duration = seconds_to_ticks(d / speed);
        auto* e = reinterpret_cast<StraightEvent*>(out->add_event(0, sizeof(StraightEvent)));
        if (!e) return;
        // Kind 1 marks the bytes as a StraightEvent; motion_sample tests for it.
        e->header = PlanEventHeader{state->tick, duration, 1, {}};
        e->from = from, e->to = to;
        out->end_tick = state->tick + duration;
        request->end_speed = speed;
    }

    void finish_motion_plan(StampedRecord4400* scratch, int64_t end_tick, int64_t start_tick) override {
        scratch->end_tick = end_tick;
        scratch->start_tick = start_tick;
    }

    // Evaluates the last event at the tick, with a null tick counted as 0. The motion and out must
    // not be null; heading, velocity and word may be.
    const float* motion_sample(const Component12528* motion, float* out, const int64_t* tick, const void*,
                               float* heading, float* velocity, uint64_t* word) override {
        PlanVec2 p{0, 0}, h{0, 1}, v{0, 0};
        const auto* e = reinterpret_cast<const StraightEvent*>(motion->last_event());
        if (e && e->header.kind == 1) {
            const PlanVec2 d{e->to.x - e->from.x, e->to.z - e->from.z};
            const float len = length(d);
            // A move of no length keeps the default heading (0, 1) instead of dividing by zero.
            if (len > 0) h = {d.x / len, d.z / len};
            const int64_t t = tick ? *tick : 0;
            const int64_t t0 = e->header.start_tick, dur = e->header.duration;
            // A duration of zero or less goes straight to the end point, which also keeps the
            // division below from having a zero divisor.
            if (dur <= 0 || t >= t0 + dur) p = e->to;
            else if (t <= t0) p = e->from;
            else {
                // Ticks are subtracted as integers and divided as doubles, so large tick values
                // lose no precision before the narrowing to float. With start 1000, duration 400
                // and tick 1100, f is 0.25, a quarter of the way.
                const float f = static_cast<float>(static_cast<double>(t - t0) / static_cast<double>(dur));
                p = {e->from.x + d.x * f, e->from.z + d.z * f};
            }
            // The start tick counts as moving and the end tick does not: at t0 + dur the position
            // is the target and the velocity is already zero.
            if (dur > 0 && t >= t0 && t < t0 + dur) {
                const float secs = ticks_to_seconds(dur);
                v = {d.x / secs, d.z / secs};
            }
        } else if (motion->waypoints.size() > 0) {
            // Covers motions without a straight event, such as those from plan_hold or a plan that
            // was too short to move.
            p = motion->waypoints.point(0);
        }
        out[0] = p.x, out[1] = p.z;
        if (heading) heading[0] = h.x, heading[1] = h.z;
        if (velocity) velocity[0] = v.x, velocity[1] = v.z;
        if (word) *word = 0;
        return out;
    }

    const uint8_t* select_motion_clip(const void*, int32_t, float, float) override {
        return reinterpret_cast<const uint8_t*>(&kStraightClip);
    }

    // Travel time in seconds at constant speed, or 0 when the speed is not positive; the clip and
    // the other arguments are ignored.
    float clip_motion_value(const ClipInstance*, const void*, float, float distance, float, float speed) override {
        return speed > 0 ? distance / speed : 0.0f;
    }
};

StraightLinePlanner g_straight_line_planner;
std::atomic<MotionPlanner*> g_planner{nullptr};

}  // namespace

const MotionSettings straight_line::kSettings{straight_line::kDefaultSpeed, 0.0f};

namespace {
const char kDefaultNameText[] = "default";
}
const void* g_default_name = kDefaultNameText;

// The acquire load pairs with the release store in set_motion_planner, so a thread that sees a new
// planner also sees the writes made before it was installed.
MotionPlanner* motion_planner() {
    MotionPlanner* p = g_planner.load(std::memory_order_acquire);
    return p ? p : &g_straight_line_planner;
}
// Only the pointer is kept, so the planner must outlive its use. Null brings back the
// straight-line planner. Each forwarding function below loads the pointer again, so a change
// applies from the next call, even to motions planned earlier.
void set_motion_planner(MotionPlanner* planner) { g_planner.store(planner, std::memory_order_release); }

// With no event added, the straight-line planner samples p at every tick, facing (0, 1) with zero
// velocity.
void straight_line::plan_hold(Component12528* motion, PlanVec2 p) {
    motion->init();
    motion->waypoints.push(p);
}

// The caller gives the duration, so the speed follows from the distance. With a duration of 0,
// every tick samples as `to`.
void straight_line::plan_move(Component12528* motion, PlanVec2 from, PlanVec2 to, int64_t start, int64_t duration) {
    motion->init();
    motion->waypoints.push(from);
    motion->waypoints.push(to);
    auto* e = reinterpret_cast<StraightEvent*>(motion->add_event(0, sizeof(StraightEvent)));
    e->header = PlanEventHeader{start, duration, 1, {}};
    e->from = from, e->to = to;
    motion->end_tick = start + duration;
}

void build_motion_state(StampedRecord* out, const int64_t* tick, const Component12528* motion,
                        const MotionStateInputs& inputs, float weight, uint8_t flag) {
    motion_planner()->build_motion_state(out, tick, motion, inputs, weight, flag);
}
void build_motion_request(MotionRequest* out, const StampedRecord* state, int32_t selector, const int32_t* option,
                          const void* const* name, const PlanVec2* target, const int32_t* option_2,
                          const PlanVec2* direction, float limit) {
    motion_planner()->build_motion_request(out, state, selector, option, name, target, option_2, direction, limit);
}
void plan_motion(const StampedRecord* state, MotionRequest* request, Component12528* out, StampedRecord4400* scratch) {
    motion_planner()->plan_motion(state, request, out, scratch);
}
void finish_motion_plan(StampedRecord4400* scratch, int64_t end_tick, int64_t start_tick) {
    motion_planner()->finish_motion_plan(scratch, end_tick, start_tick);
}
const float* motion_sample(const Component12528* motion, float* out_position, const int64_t* tick,
                           const void* context_block, float* out_heading, float* out_velocity, uint64_t* out_word) {
    return motion_planner()->motion_sample(motion, out_position, tick, context_block, out_heading, out_velocity,
                                           out_word);
}
const uint8_t* select_motion_clip(const void* clip_set, int32_t selector, float closing_speed, float second_speed) {
    return motion_planner()->select_motion_clip(clip_set, selector, closing_speed, second_speed);
}
float clip_motion_value(const ClipInstance* clip, const void* clip_player, float end_speed, float distance,
                        float clip_parameter, float speed) {
    return motion_planner()->clip_motion_value(clip, clip_player, end_speed, distance, clip_parameter, speed);
}

// Returns the built-in planner even while another one is installed.
MotionPlanner* straight_line_planner() { return &g_straight_line_planner; }
