/*
 * Searches along a line from the mover for a target point that the mover reaches inside a time
 * window, by halving a distance bracket. The kernel checks sizes, initializes both outputs and
 * calls reach_search_run, which samples the two motions, builds the mover's states and plans one
 * motion per probe through stamped_state_step. The arrival time of a probe and the profile's judge
 * decide which end of the bracket moves. The last probe inside the window is the result, or the
 * last probe of all when none was inside. Working results live in per-thread scratch, and the
 * output's motion doubles as a planning buffer.
 */
#include "game/types/reach/reach_search.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "game/state/jobs/job_record.h"
#include "game/types/gameplay_constants.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/thread_scratch.h"
#include "script/binding/saturating_cast.h"
using gameplay_constants::kUnit;
using namespace reach_constants;

namespace {

float length(PlanVec2 v) { return std::sqrt(v.x * v.x + v.z * v.z); }
PlanVec2 sub(PlanVec2 a, PlanVec2 b) { return {a.x - b.x, a.z - b.z}; }
// Goes through saturating_cast because a plain conversion of an out-of-range float to int64 is
// undefined.
int64_t ticks_of(float seconds) { return saturating_cast<int64_t>(seconds * kTicksPerSecond); }

// Copies the bytes out, so the offset needs no alignment and the block may be of another type.
template <class T>
T read_at(const void* base, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
    return v;
}

}  // namespace

// Indexed by the kReach input constants, so the order must follow them. The two zeros belong to
// the context block and the sized block, whose sizes the kernel reads from the blocks themselves.
const int32_t kReachInputSizes[kReachInputCount] = {
    static_cast<int32_t>(sizeof(ReachSearchParams)), static_cast<int32_t>(sizeof(TravelProfile)), 1920,
    static_cast<int32_t>(sizeof(Component12528)), static_cast<int32_t>(sizeof(Component12528)), 1120, 64, 656, 0, 0,
    192, 32, 14880, static_cast<int32_t>(sizeof(TargetPoint)), 23552, 629784, 91136};

// Rounds the stored size up to a multiple of 16, so 40 becomes 48 and 48 stays. A negative size
// word yields -1 instead of being cast to a huge unsigned value.
int32_t reach_block_size(const void* block, size_t size_word_offset) {
    const int32_t n = read_at<int32_t>(block, size_word_offset);
    return n < 0 ? -1 : static_cast<int32_t>(align_up(static_cast<size_t>(n), 16));
}

// The kernel runs this before it looks for missing inputs, so these values are what a reader gets
// when the search does not run. The search itself does not write the values array.
void ReachResult::init() {
    for (float& v : values) v = 0;
    values[0] = -100000.0f;
    arrival_time = travel_time = 0;
    travel_end_tick = 0;
    value_10 = 0;
    point_a = point_b = PlanVec2{0, 0};
    for (ReachStep& s : steps) s.clear();
    anchor_point = Vec4f{0, 0, 0, 0};
    found = 0;
    target_point = Vec4f{0, 0, 0, 0};
    travel_speed = 0;
    succeeded = 0;
    target = PlanVec2{0, 0};
    arrival_tick = 0;
    line_direction = mover_velocity = PlanVec2{0, 0};
    reference_position = reference_heading = reference_velocity = PlanVec2{0, 0};
    reference_position_2 = reference_heading_2 = reference_velocity_2 = PlanVec2{0, 0};
    to_target = PlanVec2{0, 0};
    motion.init();
    request.init();
}

// The whole object is copied as bytes, motion included; the self check avoids a memcpy onto
// itself.
void ReachResult::copy_from(const ReachResult& other) {
    if (&other != this) std::memcpy(static_cast<void*>(this), &other, sizeof *this);
}

void MoverSnapshot::init() {
    word = 0;
    record()->construct_header();
    record()->pending_count = 0;
    record()->pending_capacity = 0;
}

// With these ranges a target at distance 22.5 lies halfway through 0 to 45, so its expected time
// is 0.75 + 0.5 x 0.5 = 1.0 second. A judge of 0 selects judge_farthest in the search.
void TravelProfile::init() {
    for (int i = 0; i < 4; ++i) thresholds[i] = kProfileThresholds[i];
    distance_range = {0, 45};
    time_range = {0.75f, 1.25f};
    slow_band = {6, 12};
    medium_band = {10, 18};
    fast_band = {17, 30};
    angle_weight = 0;
    distance_weight = 0;
    lead_time = 0;
    factor_d = 10;
    inner_angle = outer_angle = 0;
    judge = 0;
    floor_index = speed_index = limit_index = OptionalClass{0, 0, {}};
    name_1 = name_2 = nullptr;
}

// Clears everything first, then sets the fields whose default is not zero; the order matters. The
// ticks and references start at -1.
void ReachSearchParams::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    direction = {0, 1};
    search_tick = second_tick = -1;
    weight_a = weight_b = 1.0f;
    weight_c = 1.0f;
    state_weight = 1.0f;
    guide_ref = result_ref = snapshot_ref = -1;
}

// A verdict of 1 makes the search continue nearer, -1 farther. Inside the window a never exceeds
// w.max, so this gives -1 for each such probe, and the search keeps moving outward.
int32_t reach_judges::judge_farthest(float a, RangePair w, float, float) { return a >= w.min && a > w.max ? 1 : -1; }
// Inside the window the speed decides: a mover at or above the threshold sends the search nearer,
// a slower one farther.
int32_t reach_judges::judge_with_speed(float a, RangePair w, float v, float threshold) {
    return a >= w.min && (a > w.max || v >= threshold) ? 1 : -1;
}
// Gives 1 for each probe inside the window, so the search keeps moving inward.
int32_t reach_judges::judge_nearest(float a, RangePair w, float, float) { return a >= w.min ? 1 : -1; }

// Plans the motion from s to the request into c and returns its duration in seconds, with the
// distance left to the target and the speed at its end. The caller passes c initialized.
float stamped_state_step(const StampedRecord* s, const MotionRequest* q, Component12528* c, float* out_distance,
                         float* out_speed) {
    // A blocked state is not planned: c stays as passed in, and the distance is measured from the
    // first pending point.
    if (s->blocked()) {
        *out_speed = 0;
        *out_distance = length(sub(s->pending[0].point, q->target));
        return kTicksPerSecond;
    }
    // The plan needs a changed mark, and the caller's request must stay as it is.
    MotionRequest copy = *q;
    copy.mark = 1;
    StampedRecord4400 scratch;
    scratch.init();
    plan_motion(s, &copy, c, &scratch);
    // The duration limit counts from the state's tick, while this call takes an absolute tick.
    finish_motion_plan(&scratch, copy.has_duration_limit ? s->tick + copy.duration_limit : Component12528::kOpenEnded,
                       s->tick);
    // Nothing was planned, so the state's own position and speed are reported with a time of 0.
    if (c->events() == 0) {
        *out_distance = length(sub(s->position, q->target));
        *out_speed = length(s->velocity);
        return 0.0f;
    }
    auto sample_at = [&](int64_t tick) {
        float p[2], v[2];
        motion_sample(c, p, &tick, s->context_block, nullptr, v, nullptr);
        *out_distance = length(sub(PlanVec2{p[0], p[1]}, q->target));
        *out_speed = length(PlanVec2{v[0], v[1]});
    };
    int64_t d;
    const int64_t e = c->end_tick;
    // For a state at tick 1000 and a motion ending at 1600, a limit of 400 samples tick 1400 and
    // gives 400 ticks. A limit of 800, or none, counts as arrival: distance 0, the requested end
    // speed and 600 ticks.
    if (e != Component12528::kOpenEnded) {
        d = e - s->tick;
        if (copy.has_duration_limit && d >= copy.duration_limit) {
            sample_at(s->tick + copy.duration_limit);
        } else {
            *out_distance = 0;
            *out_speed = copy.end_speed;
        }
        if (copy.has_duration_limit && copy.duration_limit < d) d = copy.duration_limit;
    } else {
        // An open-ended motion has no end tick, so the end of its last event stands in for it, or
        // the state's tick without one.
        const PlanEventHeader* last = c->last_event();
        const int64_t end = last ? last->start_tick + last->duration : s->tick;
        sample_at(end);
        d = end - s->tick;
    }
    // Multiplied as double, since a float cannot hold large tick counts exactly.
    return static_cast<float>(static_cast<double>(d) * kSecondsPerTick);
}

// Both outputs must be initialized and the inputs listed in the kernel present, as they are read
// without a check. Results reach out partly during the setup and the probes and partly in the copy
// at the end.
void reach_search_run(const ComponentRef* in, ReachResult* out, MoverSnapshot* snapshot) {
    const auto* params = in[kReachParams].as<const ReachSearchParams>();
    const auto* profile = in[kReachProfile].as<const TravelProfile>();
    const auto* reference = in[kReachReferenceMotion].as<const Component12528>();
    const auto* mover = in[kReachMoverMotion].as<const Component12528>();
    const auto* guide = in[kReachGuide].as<const TargetPoint>();
    const void* context_block = in[kReachContextBlock].data;
    const float* table = in[kReachSpeedTable].as<const float>();

    // Two working results: the probe's and the best so far. Taking a probe as the best swaps the
    // two instead of copying 13.5 KB; every probe rewrites all the fields it reports.
    struct Working {
        ReachResult results[2];
        Component12528 spare_motion;
    };
    // Both results are initialized on each run. With no probe inside, the fallback result reports
    // found as set here.
    Working& working = thread_scratch<Working>();
    ReachResult* best_ptr = &working.results[0];
    ReachResult* probe_ptr = &working.results[1];
    best_ptr->init();
    probe_ptr->init();
    bool any_inside = false;
    // The probes' motions are planned into two buffers, the output's own and one of this thread:
    // when the chosen motion already lies in the output, the 12.5 KB copy into it is saved.
    Component12528* motions[2] = {&out->motion, &working.spare_motion};
    // probe_motion is the buffer the next probe plans into; best_motion stays -1 until a probe
    // lands inside.
    int32_t probe_motion = 0, best_motion = -1;

    const int64_t t0 = params->search_tick, t2 = params->second_tick;
    const float lookahead = params->lookahead;
    // The mover starts toward the target at this tick, while the reported times count from t0.
    const int64_t tl = t0 + ticks_of(lookahead);

    float m[2], hm[2], vm[2];
    motion_sample(mover, m, &tl, context_block, hm, vm, nullptr);
    const PlanVec2 mover_pos{m[0], m[1]};

    const PlanVec2 g = guide->point, gd = guide->direction;
    const float r = length(sub(g, mover_pos)) + kUnit;
    const float range = r > kMinSearchRange ? r : kMinSearchRange;
    // The bracket runs from u, the near end, to t, the far end, and starts kUnit wide. With the
    // guide 20 from the mover, and the minimum range smaller than that, it spans 20 to 20 + kUnit.
    float u = range - kUnit > 0 ? range - kUnit : 0.0f;
    float t = range;
    PlanVec2 e{hm[0], hm[1]};
    // A guide direction too short to normalize is ignored, and the line follows the mover's
    // sampled heading instead.
    if (gd.x * gd.x + gd.z * gd.z >= kDirectionMinSq) {
        const float len = length(gd);
        e = {gd.x / len * kUnit, gd.z / len * kUnit};
    }
    WaypointList line;
    line.init();
    line.push(mover_pos);
    line.push(PlanVec2{mover_pos.x + e.x * r, mover_pos.z + e.z * r});

    float p[2], h[2], v[2];
    motion_sample(reference, p, &tl, context_block, h, v, nullptr);
    const Vec4f& o = params->offset;
    // Turns the offset into the reference's heading frame: z runs along the heading, x across it.
    // An offset of x = 2, z = 3 adds (2, 3) for heading (0, 1) and (3, -2) for heading (1, 0).
    const PlanVec2 anchor{p[0] + o.x * h[1] + o.z * h[0], p[1] - o.x * h[0] + o.z * h[1]};
    out->anchor_point = Vec4f{anchor.x, o.y, anchor.z, 0};
    out->reference_position = {p[0], p[1]}, out->reference_heading = {h[0], h[1]}, out->reference_velocity = {v[0], v[1]};
    // Reuses p, h and v, so the anchor and the first set of reference fields have to be taken
    // before this.
    motion_sample(reference, p, &t2, context_block, h, v, nullptr);
    out->reference_position_2 = {p[0], p[1]}, out->reference_heading_2 = {h[0], h[1]};
    out->reference_velocity_2 = {v[0], v[1]};

    // The members are filled by position, in an order that differs from the input indices.
    const MotionStateInputs inputs{{in[kReachStateA].data, in[kReachRequestSource].data, in[kReachStateB].data,
                                    in[kReachAux3].data, in[kReachStateC].data, in[kReachSpeedTable].data,
                                    in[kReachSizedBlock].data, context_block, in[kReachStateE].data,
                                    in[kReachStateF].data, in[kReachStateG].data}};
    StampedRecord s1, s2;
    s1.construct();
    s2.construct();
    // s1 is the mover at the search tick and goes into the snapshot; s2 is the mover at tl, from
    // which each probe is planned.
    build_motion_state(&s1, &t0, mover, inputs, params->state_weight, 0);
    build_motion_state(&s2, &tl, mover, inputs, params->state_weight, 0);
    std::memcpy(snapshot->state, &s1, MoverSnapshot::kCopied);
    // Cleared after the copy, which can bring in the counts of s1.
    snapshot->record()->pending_count = 0;
    snapshot->record()->pending_capacity = 0;

    // A class outside the table reads as speed 0.
    auto table_at = [&](int32_t i) { return i >= 0 && i < kSpeedClasses ? table[i] : 0.0f; };
    float speed_setting = kDefaultRequestSpeed;
    // A floor keeps a higher current speed: with a floor of 5, a mover at 7 asks for 7 and one at
    // 3 asks for 5. It takes precedence over the fixed speed class.
    if (profile->floor_index.present) {
        const float f = table_at(profile->floor_index.value), vmag = length(PlanVec2{vm[0], vm[1]});
        speed_setting = vmag > f ? vmag : f;
    } else if (profile->speed_index.present) {
        speed_setting = table_at(profile->speed_index.value);
    }
    const float limit = table_at(profile->limit_index.value);
    const int32_t selector = read_at<int32_t>(in[kReachSelectorSource].data, kSelectorOffset);
    const int32_t option = read_at<int32_t>(in[kReachRequestSource].data, kOptionOffset);

    const RangePair dr = profile->distance_range, tr = profile->time_range;
    // Probe times include the lookahead, so the window shifts with them: 0.75 to 1.25 with a
    // lookahead of 0.2 becomes 0.95 to 1.45.
    const RangePair window{tr.min + lookahead, tr.max + lookahead};
    int32_t (*judge)(float, RangePair, float, float) = reach_judges::judge_farthest;
    if (profile->judge == 2) judge = reach_judges::judge_with_speed;
    else if (profile->judge == 3) judge = reach_judges::judge_nearest;

    for (int32_t k = 0; k < kProbeCount; ++k) {
        const float q = u + (t - u) * kHalf;
        PlanVec2 target{0, 0}, dir{0, 0};
        float left = q;
        // Walks the line until the distance left falls within a segment. On segments of 5 and 10,
        // a distance of 12 leaves 7 and ends 7 into the second.
        for (int32_t i = 0; i + 1 < line.size(); ++i) {
            const PlanVec2 a = line.point(i), b = line.point(i + 1);
            const PlanVec2 seg = sub(b, a);
            const float len = length(seg);
            // Two equal points give a zero direction instead of a division by zero.
            dir = len > 0 ? PlanVec2{seg.x / len, seg.z / len} : PlanVec2{0, 0};
            if (left > len) {
                left -= len;
                continue;
            }
            target = {a.x + dir.x * left, a.z + dir.z * left};
            break;
        }

        ReachResult& probe = *probe_ptr;
        MotionRequest& req = probe.request;
        req.init();
        req.scale = 1.0f;
        req.end_speed = 0;
        req.speed_setting = speed_setting;
        req.speed_flag = 1;
        req.mark = 0;
        req.last_byte = 0;
        build_motion_request(&req, &s2, selector, &option, &g_default_name, &target, nullptr, &dir, limit);
        // Set after build_motion_request, so these values hold whatever the builder stored.
        // Without a duration limit, stamped_state_step reports the full planned time.
        req.waypoints.count = 0;
        req.has_duration_limit = 0;
        req.flags[1] = 0;
        req.flags[3] = 0;
        req.mark = 0;
        req.last_byte = 0;

        Component12528* motion = motions[probe_motion]->init();
        float distance = 0, speed = 0;
        const float a = stamped_state_step(&s2, &req, motion, &distance, &speed) + lookahead;

        // Distance and direction are measured from the anchor on the reference motion, not from
        // the mover.
        const PlanVec2 to_anchor = sub(target, anchor);
        const float dist = length(to_anchor);
        const PlanVec2 unit = dist > 0 ? PlanVec2{to_anchor.x / dist, to_anchor.z / dist} : PlanVec2{0, 0};
        float s = 0;
        // An empty or reversed distance range would divide by zero or flip the scale; s stays 0
        // then, and the expected time is tr.min.
        if (dr.max - dr.min > 0) {
            s = (dist - dr.min) / (dr.max - dr.min);
            s = s < 0 ? 0 : (s > kUnit ? kUnit : s);
        }
        const float expected = tr.min + s * (tr.max - tr.min);
        // With the profile's default ranges, a distance of 22.5 expects 1.0 second, so the speed
        // is 22.5 and the travel time comes back as 1.0. An expected time of 0 or less falls back
        // to kDefaultSpeed.
        const float w = expected > 0 ? dist / expected : kDefaultSpeed;
        const float travel = w > 0 ? dist / w : 0.0f;
        const bool inside = window.min <= a && a <= window.max;

        probe.arrival_time = a;
        probe.travel_time = travel;
        probe.travel_end_tick = t0 + ticks_of(travel + lookahead);
        probe.target_point = Vec4f{target.x, kGroundPointH, target.z, kGroundPointW};
        probe.travel_speed = w;
        probe.target = target;
        probe.arrival_tick = t0 + ticks_of(a);
        probe.line_direction = dir;
        probe.mover_velocity = {dir.x * speed, dir.z * speed};
        probe.to_target = unit;
        if (inside) {
            // After the swap best_ptr points at the probe just made, so the flags are set through
            // it and not before.
            std::swap(best_ptr, probe_ptr);
            best_ptr->found = 1;
            best_ptr->succeeded = 1;
            any_inside = true;
            best_motion = probe_motion;
            // Switches buffers so that the next probe does not overwrite the best motion.
            probe_motion = 1 - probe_motion;
        }

        const int32_t verdict = judge(a, window, speed, params->speed_threshold);
        // Arriving too late pulls the far end in, and too early pushes the near end out. Inside
        // the window the verdict picks the end, so later probes lie on the preferred side, which
        // is why each inside probe may replace the best.
        if (!inside && a > window.max) t = q;
        else if (!inside && a < window.min) u = q;
        else if (inside) (verdict > 0 ? t : u) = q;

        ReachStep& step = out->steps[k];
        step.target = target;
        step.arrival_time = a;
        step.window = window;
        step.mover_speed = speed;
        step.valid = 1;
        step.succeeded = inside;
    }

    // Without a probe inside, the last probe is the result (found stays 0).
    const ReachResult& best = any_inside ? *best_ptr : *probe_ptr;
    // Copied field by field, because out already holds the anchor, the reference samples and the
    // steps, which the working results lack.
    out->arrival_time = best.arrival_time;
    out->travel_time = best.travel_time;
    out->travel_end_tick = best.travel_end_tick;
    out->travel_speed = best.travel_speed;
    out->target_point = best.target_point;
    out->target = best.target;
    out->line_direction = best.line_direction;
    out->mover_velocity = best.mover_velocity;
    out->arrival_tick = best.arrival_tick;
    // With no probe inside, the buffers were never switched, so this is the output's own motion
    // and nothing is copied.
    const Component12528* chosen = motions[any_inside ? best_motion : probe_motion];
    if (chosen != &out->motion) std::memcpy(static_cast<void*>(&out->motion), chosen, sizeof out->motion);
    out->request = best.request;
    out->to_target = best.to_target;
    out->found = best.found;
    // Overrides the probe's flag: it tells whether the motion has events, so it can be set while
    // found is 0.
    out->succeeded = out->motion.event_count != 0;
}

// Sizes of present inputs are checked before the outputs are written. Each output is initialized
// on its own, so one stays usable when the other is missing.
void reach_search_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    for (int32_t i = 0; i < kReachInputCount; ++i) {
        if (!in[i].data) continue;
        // The size of these two blocks varies, so the expected size comes from the block's own
        // size word.
        if (i == kReachContextBlock) kernel_check_size(in[i], reach_block_size(in[i].data, kContextBlockSizeOffset));
        else if (i == kReachSizedBlock) kernel_check_size(in[i], reach_block_size(in[i].data, kSizedBlockSizeOffset));
        else kernel_check_size(in[i], kReachInputSizes[i]);
    }
    kernel_check_size(out[0], sizeof(ReachResult));
    kernel_check_size(out[1], sizeof(MoverSnapshot));
    auto* result = out[0].as<ReachResult>();
    auto* snapshot = out[1].as<MoverSnapshot>();
    if (result) result->init();
    if (snapshot) snapshot->init();
    if (!result || !snapshot) return;
    // Inputs the search itself reads; without one of them the outputs stay as constructed.
    for (int32_t i : {kReachParams, kReachProfile, kReachSelectorSource, kReachReferenceMotion, kReachMoverMotion,
                      kReachRequestSource, kReachSpeedTable, kReachGuide})
        if (!in[i].data) return;
    // The inputs not listed above may still be null here; the search hands their pointers to
    // build_motion_state unread.
    reach_search_run(in, result, snapshot);
}

const JobTypeDescriptor g_reach_search_job_type = make_job_type(reach_search_kernel, hash_name32("reach_search_kernel"));
namespace {
const JobTypeRegistration s_reach_search_job(g_reach_search_job_type);
}
