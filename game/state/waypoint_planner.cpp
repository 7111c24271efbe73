/*
 * Turns a planned movement into its next movement target and sorts its situation into a numeric
 * outcome, with the state and context records as the memory shared between calls. step sets the
 * deadline, has build_target describe the current waypoint, moves the index on while evaluate
 * succeeds, then refines the arrival time and hands the target, or an approach target, to solve.
 * check runs a ladder of tests in which the first match decides the code. Callers can reach both
 * through a type record filled during static initialisation.
 */
#include "game/state/waypoint_planner.h"

#include <cmath>
#include <cstring>

#include "script/binding/fatal_error.h"
#include "script/binding/tick_time.h"

namespace {

constexpr float kLargestFloat = 3.402823466e38f;
constexpr float kFlaggedValue = 1000.0f;
constexpr float kHoldDotA = 0.5f;   // check: dot of the motion with pair 2, segment not over
constexpr float kHoldDotB = 0.8f;   // the same once the first begun segment is over and flagged
constexpr float kFacingDegrees = 10.0f;
constexpr float kMotionSquared = 0.01f;
constexpr float kPairDot = 0.0f;
constexpr float kStopSpeed = 0.05f;
constexpr float kRateScale = 1.0f;
constexpr float kDeadlineScale = 1000.0f;
constexpr int64_t kDeadlineExtra = 10;
constexpr float kApproachConstant = 1.0f;

float length2(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }
float distance_sq(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[1] - b[1];
    return dx * dx + dz * dz;
}

// End, direction and distance from the start towards the end; the fallback direction when the
// distance is 0.
void aim(MoveTarget* t, const float* end, const float* fallback) {
    std::memcpy(t->end, end, 8);
    t->has_end = 1;
    // Needs t->start filled in beforehand. From (0, 0) to (3, 4) the distance is 5 and the
    // direction (0.6, 0.8).
    const float d[2] = {end[0] - t->start[0], end[1] - t->start[1]};
    t->distance = length2(d);
    if (t->distance > 0.0f) {
        t->direction[0] = d[0] / t->distance, t->direction[1] = d[1] / t->distance;
    } else {
        t->direction[0] = fallback[0], t->direction[1] = fallback[1];
    }
}

}  // namespace

int32_t WaypointState::active_segment(int64_t t) const {
    // Holding the count to 0..4 keeps the loop inside the array. With windows [100, 200) and [200,
    // 300), t = 200 gives 1; where windows overlap, the lower index wins.
    const int32_t n = segment_count < 0 ? 0 : (segment_count > 4 ? 4 : segment_count);
    for (int32_t i = 0; i < n; ++i)
        if (segments[i].start <= t && t < segments[i].end) return i;
    return -1;
}

// The waypoint index picks the form: below n the waypoint itself, at n the plan's final target,
// above n a chase along the current motion. A field left unset is merely zero, so its has_ flag
// tells whether it counts.
void WaypointPlanner::build_target(MoveTarget* t, const PlannedMovement& m) {
    const WaypointState& s = *m.state;
    const WaypointPlan& p = *m.plan;
    const WaypointContext& c = *m.context;
    std::memset(t, 0, sizeof *t);
    const int32_t n = p.waypoints.size();
    const int32_t i = s.waypoint_index;
    float point[2], vector[2];
    if (i == n) {
        if (n < 1) {
            std::memcpy(t->start, c.sample_point, 8);
            t->value = c.sample_value, t->has_value = 1;
            t->time = c.sample_start, t->has_time = 1;
        } else {
            m.services->predict_reference(*m.reference, s.time, point, vector);
            std::memcpy(t->start, point, 8);
        }
        // The start is in place before this call, and the plan's own time, speed and value are
        // written after it, so they override whatever the composition put there.
        m.services->compose_target(t, p.target, s.mode + 3);
        if (p.has_time) t->time = p.time, t->has_time = 1;
        if (p.has_speed) t->speed = p.speed, t->has_speed = 1;
        if (p.has_value) t->value = p.value, t->has_value = 1;
        t->values[0] = p.arrival_value, t->values[1] = p.second_value, t->has_values = 1;
        return;
    }
    m.services->predict_reference(*m.reference, s.time, point, vector);
    std::memcpy(t->start, point, 8);
    if (i > n) {  // chase
        const float end[2] = {s.position[0] + s.motion[0] * kChaseStep, s.position[1] + s.motion[1] * kChaseStep};
        aim(t, end, vector);
        t->speed = length2(s.motion), t->has_speed = 1;
        return;
    }
    const PlanWaypoint& w = p.waypoints.items[i];
    if (w.kind == 0) {
        aim(t, w.point, vector);
        // The table holds five speeds, so only indices 0 to 4 may read it. Others fall back to the
        // plan's speed, and without one has_speed stays 0.
        if (w.speed_index != 5 && w.speed_index < 5) {
            t->speed = c.speed_table[w.speed_index], t->has_speed = 1;
        } else if (p.has_speed) {
            t->speed = p.speed, t->has_speed = 1;
        }
    } else if (w.kind == 1) {
        const float l = vector[0] * vector[0] + vector[1] * vector[1];
        if (l >= kTinySquared) {
            const float r = std::sqrt(l);
            t->direction[0] = vector[0] / r, t->direction[1] = vector[1] / r;
        } else {
            t->direction[0] = s.second[0], t->direction[1] = s.second[1];  // the predicted direction
        }
        t->distance = 0.0f;
        t->speed = 0.0f, t->has_speed = 1;
        if (p.has_time) t->time = p.time, t->has_time = 1;
        // Copied after the plan's time, so the waypoint's own time wins. memcpy keeps the eight
        // bytes as they are, where a conversion from float would change them.
        std::memcpy(&t->time, w.point, 8);  // the waypoint's point word as a time
        t->has_time = 1;
    } else {
        fatal_error("waypoint planner: a waypoint of unknown kind");
    }
    if (w.flag) {
        t->values[0] = w.values[0], t->values[1] = w.values[1], t->has_values = 1;
        t->value = kFlaggedValue, t->has_value = 1;
        t->waypoint = 1;
    }
}

// Returns true on each path. Without an active segment the index rises by one per successful pass
// and stops at n, which ends the loop: with n = 2 and evaluations true, true, false from index 0,
// it leaves with index 2 and the final target.
bool WaypointPlanner::step(const PlannedMovement& m, WaypointStepResult* result) {
    WaypointState& s = *m.state;
    const WaypointReference& r = *m.reference;
    const WaypointPlan& p = *m.plan;
    WaypointContext& c = *m.context;
    MoveTarget target;
    std::memset(&target, 0, sizeof target);
    const bool first_open = s.segment_count > 0 && s.open_marker == 0;
    const int64_t s0 = first_open ? s.segments[0].start : 0;
    const int32_t n = p.waypoints.size();
    bool active = false;
    for (;;) {
        // The deadline is a span counted from the state's time: reference time 1000, duration 600
        // and state time 1200 leave 400 ticks.
        s.deadline = p.deadline_flag ? r.time + p.duration - s.time : kLargestTick;
        s.deadline_value = kLargestFloat;
        if (first_open && s.time < s0) {
            int64_t lead;
            // Capping the lead at 500 first keeps the largest tick out of the sum below. At time
            // 1000 with the segment starting at 1300, the deadline becomes at most 100 - 1000 +
            // 1300 = 400.
            min_ticks(&lead, s.deadline, kSegmentLead);
            if (s.time + lead >= s0) min_ticks(&s.deadline, s.deadline, kSegmentMargin - s.time + s0);
        }
        active = s.active_segment(s.time) >= 0;
        build_target(&target, m);
        const bool ok = m.services->evaluate(target, s);
        // An active segment ends waypoint following. The index jumps to n and the target is
        // rebuilt to match it, while index_time keeps its old value.
        if (active && s.waypoint_index < n) {
            s.waypoint_index = static_cast<int8_t>(n);
            build_target(&target, m);
            break;
        }
        if (!ok) break;
        if (s.waypoint_index >= n || active) break;
        s.waypoint_index = static_cast<int8_t>(s.waypoint_index + 1);
        s.index_time = s.time;
    }

    // Arrival refinement.
    if (!p.has_target) {
        min_ticks(&c.arrival_time, c.arrival_time, s.time);
    } else if (target.has_end && target.end[0] == p.target[0] && target.end[1] == p.target[1] && s.time < c.arrival_time) {
        c.arrival_time = s.time;
        // Probes use a copy so that the live state keeps its time and position. With sample start
        // 1000 and duration 110 they run 1100, 1090 and so on down to 1010; the first failure or
        // the lower time limit stops them, and arrival_time keeps the last success.
        WaypointState copy = s;
        const int64_t d = c.sample_duration;
        int64_t t = c.sample_start + d;
        for (int32_t k = 0; k < kRefinementSteps; ++k) {
            t -= d / 11;
            if (t < c.lower_time_limit) break;
            float point[2], vector[2];
            m.services->predict_reference(r, t, point, vector);
            std::memcpy(copy.position, point, 8);
            std::memcpy(copy.second, vector, 8);
            copy.time = t;
            if (!m.services->evaluate(target, copy)) break;
            c.arrival_time = t;
        }
        if (p.arrival_option) {
            // Leaves before the approach and the solve, so result is untouched and the deadline
            // stays as the loop set it.
            c.finished = 1;
            return true;
        }
    }

    // Approach.
    MoveTarget approach;
    bool use_approach = false;
    if (p.has_target && r.approach_object) {
        int64_t when;
        if (m.services->approach_test(r.approach_object, s.position, p.target, s.motion, &when)) {
            std::memset(&approach, 0, sizeof approach);
            approach.time = when, approach.has_time = 1;
            std::memcpy(approach.start, s.position, 8);
            std::memcpy(approach.direction, s.second, 8);
            // has_end stays 0 here: end carries the motion vector, not a place to reach.
            std::memcpy(approach.end, s.motion, 8);
            if (p.has_time) approach.time = p.time, approach.has_time = 1;
            if (p.approach_option &&
                (!p.has_target || distance_sq(s.position, p.target) <= p.radius * p.radius)) {
                approach.values[0] = p.approach_values[0], approach.values[1] = p.approach_values[1];
                approach.has_values = 1;
                approach.value = kApproachConstant, approach.has_value = 1;
            }
            if (p.further_option) approach.further = p.further_value, approach.has_further = 1;
            approach.waypoint = 1;
            use_approach = true;
        }
    }
    if (r.approach_object) {
        float point[2];
        if (m.services->proximity_test(r.approach_object, s.position, point) && distance_sq(point, s.position) < kTinySquared)
            result->proximity = 1;
    }

    // Preset so that a solve that writes no value leaves the current one in force. During an
    // active segment the solved value is dropped and only the deadline is taken.
    float value = s.deadline_value;
    const int64_t deadline =
        m.services->solve(use_approach ? approach : target, s, r, result, s.deadline_value, s.open_marker, s.deadline, &value);
    if (!active) s.deadline_value = value;
    s.deadline = deadline;
    return true;
}

// The order of the tests is the priority of the outcomes, so moving one changes the result where
// several apply. The state is written in one place only, the shortened deadline of mode 8.
int32_t WaypointPlanner::check(const PlannedMovement& m) {
    WaypointState& s = *m.state;
    const WaypointReference& r = *m.reference;
    const WaypointPlan& p = *m.plan;
    const WaypointParams& x = *m.params;
    const WaypointContext& c = *m.context;
    WaypointServices* sv = m.services;
    const WaypointLimits& limits = *x.limits;
    const float motion_length = length2(s.motion);

    const int32_t seg = s.active_segment(s.time);
    if (seg >= 0) {
        float dot_limit = kHoldDotA;
        for (int32_t i = 0; i < s.segment_count && i < 4; ++i) {
            if (s.segments[i].start > s.time) continue;  // the first segment that has begun
            // Take a flagged window [100, 200) followed by [200, 300). At time 250 the first is
            // over and the stricter 0.8 applies; at 150 it is still running and 0.5 holds.
            if (s.segments[i].end <= s.time && s.segments[i].flag) dot_limit = kHoldDotB;
            break;
        }
        float u[2] = {0.0f, 0.0f};
        if (motion_length > 0.0f) u[0] = s.motion[0] / motion_length, u[1] = s.motion[1] / motion_length;
        if (!s.hold_flag || s.time < s.hold_time || x.bound1 <= 1.0f ||
            (s.factor > 1.0f && u[0] * x.pair2[0] + u[1] * x.pair2[1] >= dot_limit))
            return 10;
    }
    if (s.mode == 13) {
        const float a = length2(x.pair1), b = length2(s.facing);
        // A zero-length vector counts as aligned. The clamp matters because rounding can push the
        // quotient just past 1, where acos gives NaN and the angle test would fail.
        float cosine = a > 0.0f && b > 0.0f ? (x.pair1[0] * s.facing[0] + x.pair1[1] * s.facing[1]) / (a * b) : 1.0f;
        cosine = cosine > 1.0f ? 1.0f : (cosine < -1.0f ? -1.0f : cosine);
        const float degrees = std::acos(cosine) * 57.29577951308232f;
        if (degrees < kFacingDegrees && r.id == s.secondary_id &&
            (!p.has_target || distance_sq(s.anchor, p.target) < kTinySquared))
            return 13;
    }
    if (sv->situation('A', s, r, p, x, c)) return 12;
    if (sv->situation('B', s, r, p, x, c)) return 4;
    if (sv->situation('C', s, r, p, x, c)) return 9;
    if (!p.first_option) {
        if (!x.option && limits.ints[0] >= 0 && limits.ints[1] >= 0 && std::fabs(x.bound1) < kSmall) {
            bool test_d = false;
            if (s.mode == 11) {
                test_d = true;
            } else if (s.mode == 13 || s.mode == 4 || s.mode == 12 || motion_length * motion_length <= kMotionSquared) {
                // The dot product is negative only when the two directions are more than 90
                // degrees apart. Mode 11 skips this condition and goes straight to test D.
                test_d = s.second[0] * x.pair1[0] + s.second[1] * x.pair1[1] < kPairDot && !(x.bound1 > 0.0f);
            }
            if (test_d && sv->situation('D', s, r, p, x, c)) return 11;
        }
        if (limits.ints[2] >= 0 && limits.ints[3] >= 0) {
            if (s.mode == 8) {
                float f, g;
                if (sv->track_sample(s, &f, &g)) {
                    // With f = 0.25, g = 2 and a global rate of 0.5, v is 1.5 - 0.5 = 1 and the
                    // deadline is cut to at most 1000 + 10 = 1010. Without a sample, or with v not
                    // above 0, the later tests decide.
                    const float v = (1.0f - f) * g - c.global_rate * kRateScale;
                    if (v > 0.0f) {
                        min_ticks(&s.deadline, s.deadline, saturating_add(saturating_cast<int64_t>(v * kDeadlineScale), kDeadlineExtra));
                        return 8;
                    }
                }
            } else if (x.band_option && sv->speed_band(r.table, motion_length) == 0 && std::fabs(x.bound2) < kSmall) {
                return 8;
            }
        }
    }
    if (sv->situation('G', s, r, p, x, c)) return 6;
    if (std::fabs(x.bound1) < kSmall && !limits.stop_byte) {
        if (s.mode == 13) return 13;
        // Both limits are inclusive; mode 10 takes its own from the limits record.
        if (s.mode == 10 ? motion_length <= limits.stop_speed : motion_length <= kStopSpeed) return 13;
    }
    if (limits.ints[4] < 0) return 2;
    return sv->situation_h(limits, x.pair1, x.pair2, s.second, s.motion) ? 3 : 2;
}

WaypointPlannerType g_waypoint_planner_type;

namespace {
struct RegisterWaypointPlanner {
    // Runs during static initialisation. Until then both function pointers are null, and the order
    // against initialisers in other source files is not fixed.
    RegisterWaypointPlanner() { g_waypoint_planner_type = {"WaypointPlanner", &WaypointPlanner::step, &WaypointPlanner::check}; }
} g_register_waypoint_planner;
}  // namespace
