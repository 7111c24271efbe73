/*
 * Runs the waypoint planner against fake services whose answers each test scripts, so that the
 * planner's own decisions can be checked without real motion or prediction. A Movement owns the
 * planner's inputs and hands them over as a bundle of pointers; the planner writes its results
 * back through those pointers, which is where the tests read them. The tests cover the order in
 * which check picks its code, the walk and arrival refinement in step, the choice of target for an
 * empty list, and the lookup of a value in a row of bands.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "game/state/waypoint_planner.h"
#include "script/binding/fatal_error.h"
#include "script/hosting/byte_grid.h"

namespace {

struct FakeServices : WaypointServices {
    std::string situations;  // the tests that hold
    bool h = false;
    bool evaluate_ok = true;
    int32_t evaluations = 0;
    float track_f = 0.0f, track_g = 0.0f;
    bool has_track = false;
    int32_t band = 4;
    MoveTarget solved{};
    // The predicted point depends on time alone, moving along x by 0.001 per tick: t = 500 gives x
    // = 0.5.
    void predict_reference(const WaypointReference&, int64_t t, float* point, float* vector) override {
        point[0] = static_cast<float>(t) * 0.001f, point[1] = 0.0f;
        vector[0] = 1.0f, vector[1] = 0.0f;
    }
    void compose_target(MoveTarget* target, const float* point, int32_t mode) override {
        std::memcpy(target->end, point, 8);
        target->has_end = 1;
        target->kind = mode;
    }
    bool evaluate(const MoveTarget&, const WaypointState&) override {
        ++evaluations;
        return evaluate_ok;
    }
    bool approach_test(const void*, const float*, const float*, const float*, int64_t*) override { return false; }
    bool proximity_test(const void*, const float*, float*) override { return false; }
    // Keeps the target it was given so that a test can see which one the planner settled on. The
    // deadline comes back unchanged, and the fixed 2.0 is what the step test later finds in
    // deadline_value.
    int64_t solve(const MoveTarget& target, const WaypointState&, const WaypointReference&, WaypointStepResult*, float,
                  int32_t, int64_t deadline, float* value) override {
        solved = target;
        *value = 2.0f;
        return deadline;
    }
    bool situation(char test, const WaypointState&, const WaypointReference&, const WaypointPlan&, const WaypointParams&,
                   const WaypointContext&) override {
        // A test holds when its letter occurs in the string, so several can hold at once and the
        // planner's order decides between them.
        return situations.find(test) != std::string::npos;
    }
    bool situation_h(const WaypointLimits&, const float*, const float*, const float*, const float*) override { return h; }
    bool track_sample(const WaypointState&, float* f, float* g) override {
        *f = track_f, *g = track_g;
        return has_track;
    }
    int32_t speed_band(const void*, float) override { return band; }
};

// The baseline from which each case departs: with nothing changed, check returns 2. The limits
// pointer refers to this same object, so a copy would still point at the original's limits.
struct Movement {
    WaypointState s{};
    WaypointReference r{};
    WaypointPlan p{};
    WaypointLimits limits{};
    WaypointParams x{};
    WaypointContext c{};
    FakeServices services;
    Movement() {
        s.mode = 1;
        s.motion[0] = 3.0f;  // moving: not a stop
        p.waypoints.capacity = 8;
        x.limits = &limits;
        x.pair1[0] = x.pair2[0] = 1.0f;
        // The largest float, so neither bound restricts anything until a case lowers it to 0.
        x.bound1 = x.bound2 = 3.402823466e38f;
        c.arrival_time = INT64_MAX;
    }
    // The bundle only borrows these members, so it must not outlive the Movement it came from.
    PlannedMovement m() { return PlannedMovement{&s, &r, &p, &x, &c, &services}; }
};

// Each case changes the baseline just enough to reach one rule. Where several letters are set, the
// expected code proves precedence: "ABC" must give A's 12, "BC" gives B's 4, and "CG" gives C's 9
// rather than G's 6. Some codes are shared (13, 8 and 2 each appear twice), so the case name in
// the failure message tells which rule broke.
TEST(WaypointPlanner, CheckCodesInRuleOrder) {
    const struct {
        const char* name;
        void (*setup)(Movement&);
        int32_t code;
    } cases[] = {
        {"held segment", [](Movement& w) {
             // The time 50 falls inside the segment from 0 to 100, which is what keeps it held.
             w.s.segment_count = 1, w.s.segments[0] = {0, 100, 0};
             w.s.time = 50;
         }, 10},
        {"facing the reference", [](Movement& w) {
             w.s.mode = 13, w.s.facing[0] = 1.0f, w.r.id = w.s.secondary_id = 9;
         }, 13},
        {"test A", [](Movement& w) { w.services.situations = "ABC"; }, 12},
        {"test B", [](Movement& w) { w.services.situations = "BC"; }, 4},
        {"test C", [](Movement& w) { w.services.situations = "CG"; }, 9},
        {"test D", [](Movement& w) {
             w.s.mode = 11, w.x.bound1 = 0.0f, w.services.situations = "DG";
         }, 11},
        {"mode 8 track", [](Movement& w) {
             w.s.mode = 8, w.services.has_track = true, w.services.track_f = 0.5f, w.services.track_g = 1.0f;
             w.s.deadline = INT64_MAX;
         }, 8},
        {"speed band 0", [](Movement& w) {
             w.x.band_option = 1, w.x.bound2 = 0.0f, w.services.band = 0;
         }, 8},
        {"test G", [](Movement& w) { w.services.situations = "G"; }, 6},
        {"stopped", [](Movement& w) {
             w.x.bound1 = 0.0f, w.x.option = 1, w.s.motion[0] = 0.0f;
         }, 13},
        {"no last limit", [](Movement& w) { w.limits.ints[4] = -1; }, 2},
        {"test H", [](Movement& w) { w.services.h = true; }, 3},
        {"otherwise", [](Movement&) {}, 2},
    };
    for (const auto& k : cases) {
        Movement w;
        k.setup(w);
        EXPECT_EQ(WaypointPlanner::check(w.m()), k.code) << k.name;
    }
    Movement w;  // the mode 8 code bounds the deadline
    w.s.mode = 8, w.services.has_track = true, w.services.track_f = 0.5f, w.services.track_g = 1.0f;
    w.s.deadline = INT64_MAX;
    WaypointPlanner::check(w.m());
    EXPECT_EQ(w.s.deadline, 510);
    // The deadline is reset first, as the previous check lowered it to 510. The track is still
    // set, yet the code is now 2 instead of 8.
    w.p.first_option = 1;  // skips the stop and band rules
    w.s.deadline = INT64_MAX;
    EXPECT_EQ(WaypointPlanner::check(w.m()), 2);
}

// Refinement moves the arrival back from 1100 in steps of 100 while evaluate keeps succeeding.
// With the lower limit at -1000 the step cap ends it: 1100 - 10 * 100 = 100. With 450 the limit
// ends it: six steps reach 500, and a seventh would give 400, below the limit.
TEST(WaypointPlanner, StepWalksTheWaypointsAndRefinesArrivalInTenStepsAtMost) {
    const struct {
        int64_t lower;
        int64_t arrival;
        int32_t evaluations;
    } cases[] = {{-1000, 100, 10}, {450, 500, 6}};
    for (const auto& k : cases) {
        Movement w;
        for (int32_t i = 0; i < 3; ++i) w.p.waypoints.items[i] = PlanWaypoint{{1.0f * i, 0}, {0, 0}, 0, 5, 0};
        w.p.waypoints.count = 3;
        w.p.has_target = 1, w.p.target[0] = 7.0f;
        w.s.time = 2000;
        w.c.sample_start = 0, w.c.sample_duration = 1100;
        w.c.lower_time_limit = k.lower;
        WaypointStepResult result{};
        ASSERT_TRUE(WaypointPlanner::step(w.m(), &result));
        // An index equal to the count means that all three waypoints are passed and the final
        // target is in use.
        EXPECT_EQ(w.s.waypoint_index, 3);
        EXPECT_EQ(w.s.index_time, 2000);
        EXPECT_EQ(w.services.solved.end[0], 7.0f);  // the final target
        // Four evaluations walk the list; the refinement adds one per step of 1100 / 11.
        EXPECT_EQ(w.services.evaluations - 4, k.evaluations) << k.lower;
        EXPECT_EQ(w.c.arrival_time, k.arrival) << k.lower;
        EXPECT_EQ(w.s.deadline_value, 2.0f);
    }
}

TEST(WaypointPlanner, EmptyListTargetsTheReferenceSampleAndBadKindsAreFatal) {
    Movement w;
    w.c.sample_point[0] = 4.0f, w.c.sample_start = 300;
    MoveTarget t;
    WaypointPlanner::build_target(&t, w.m());
    EXPECT_EQ(t.start[0], 4.0f);
    EXPECT_EQ(t.time, 300);
    EXPECT_EQ(t.kind, 4);  // mode 1 + 3
    w.p.waypoints.count = 1;
    w.p.waypoints.items[0] = PlanWaypoint{{0, 0}, {0, 0}, 2, 5, 0};
    FatalErrorHook saved = g_fatal_error_hook;
    // Throwing from the hook brings the fatal path back into the test, where it can be expected.
    // The hook is a global, so it is restored afterwards for the tests that follow.
    g_fatal_error_hook = [](uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); };
    EXPECT_THROW(WaypointPlanner::build_target(&t, w.m()), std::runtime_error);
    g_fatal_error_hook = saved;
    EXPECT_EQ(g_waypoint_planner_type.check, &WaypointPlanner::check);
}

// Bands include their lower edge and exclude the upper one, so 1.0 belongs to band 1 and not band
// 0, and 8.0 belongs to none. The result 4, one past the last band, means that no band holds the
// value.
TEST(MovementBands, FirstBandHoldingTheValue) {
    uint8_t profile[192] = {};
    const float bands[4][2] = {{0, 1}, {1, 2}, {2, 4}, {4, 8}};
    std::memcpy(profile + 148, bands, sizeof bands);  // row 1
    const struct {
        float x;
        int32_t band;
    } cases[] = {{0.5f, 0}, {1.0f, 1}, {7.99f, 3}, {8.0f, 4}, {-1.0f, 4}};
    for (const auto& c : cases) EXPECT_EQ(band_index_in_row(c.x, profile, 1), c.band) << c.x;
    // Only row 1 was filled. Row 0 is still zero, and a band from 0 to 0 is empty, so even 0.5
    // finds nothing.
    EXPECT_EQ(band_index_in_row(0.5f, profile, 0), 4);
}

}  // namespace
