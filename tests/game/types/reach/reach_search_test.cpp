// The reach search: its record layouts, the ten probes, the judges and the step of a motion state.
#include <gtest/gtest.h>

#include <cmath>

#include "game/types/gameplay_constants.h"
#include "tests/game/types/reach/reach_fixture.h"

namespace {

TEST(MotionPlanRecord, InitGivesTheIdleStateAndKeepsOldEntriesAndFlagBits) {
    auto c = std::make_unique<Component12528>();
    std::memset(c.get(), 0x5A, sizeof *c);
    c->state_flags = 0xFF;
    c->init();
    EXPECT_EQ(c->event_count, 0);
    EXPECT_EQ(c->event_capacity, 64);
    EXPECT_EQ(c->entity, 128);
    EXPECT_EQ(c->scale, 1.0f);
    EXPECT_EQ(c->key, -1);
    EXPECT_EQ(c->pending_events(), 0);
    EXPECT_EQ(c->waypoints.capacity, 8);
    EXPECT_EQ(c->state_flags, 0xF9);  // bits 1 and 2 cleared only
    EXPECT_EQ(c->event_entries[0], 0x5A5A);  // old entries stay, unreachable behind count 0
    EXPECT_EQ(c->last_event(), nullptr);
}

TEST(MotionPlanRecord, EventRecordsLieAtTheirEntryPlusItsOffset) {
    auto c = std::make_unique<Component12528>();
    c->init();
    c->event_entries[0] = 0;
    c->event_entries[1] = 200;
    c->event_count = 2;
    const auto* base = reinterpret_cast<const uint8_t*>(c.get());
    EXPECT_EQ(c->event_record(0), nullptr);                   // 0 = no record
    EXPECT_EQ(c->event_record(1), base + 352 + 2 + 200);      // entry 1 lies at byte 354
    EXPECT_EQ(c->last_event(), reinterpret_cast<const PlanEventHeader*>(base + 554));
}

TEST(ReachJudges, EachJudgeTurnsOnItsOwnRule) {
    const RangePair w{1.0f, 2.0f};
    struct Case {
        float a, v;
        int32_t farthest, with_speed, nearest;
    } cases[] = {
        {0.5f, 9.0f, -1, -1, -1},  // before the window: every judge searches farther
        {1.5f, 0.0f, -1, -1, 1},   // inside, slow
        {1.5f, 5.0f, -1, 1, 1},    // inside, at the speed threshold
        {2.5f, 0.0f, 1, 1, 1},     // after the window
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reach_judges::judge_farthest(c.a, w, c.v, 5.0f), c.farthest) << c.a << " " << c.v;
        EXPECT_EQ(reach_judges::judge_with_speed(c.a, w, c.v, 5.0f), c.with_speed) << c.a << " " << c.v;
        EXPECT_EQ(reach_judges::judge_nearest(c.a, w, c.v, 5.0f), c.nearest) << c.a << " " << c.v;
    }
}

TEST(ReachSearch, TenProbesBisectAndTheDefaultJudgeMovesOutWhileInside) {
    ReachInputs s;
    s.use_speed(20.0f);  // 20 units at 20 per second: inside the window [0.75, 1.25]
    s.run();
    const ReachResult& r = *s.result;
    // The interval starts at [20, 21] (distance to the guide point plus one) and its far end is
    // kept while every probe arrives in time.
    float near_end = 20.0f;
    for (int k = 0; k < 10; ++k) {
        const float q = near_end + (21.0f - near_end) * 0.5f;
        EXPECT_EQ(r.steps[k].valid, 1) << k;
        EXPECT_EQ(r.steps[k].succeeded, 1) << k;
        EXPECT_FLOAT_EQ(r.steps[k].target.z, q) << k;
        EXPECT_EQ(r.steps[k].target.x, 0.0f);
        EXPECT_EQ(r.steps[k].window.min, 0.75f);
        EXPECT_EQ(r.steps[k].window.max, 1.25f);
        near_end = q;
    }
    EXPECT_EQ(r.found, 1);
    EXPECT_EQ(r.succeeded, 1);
    EXPECT_FLOAT_EQ(r.target.z, r.steps[9].target.z);
    EXPECT_NEAR(r.arrival_time, r.steps[9].target.z / 20.0f, 1e-3f);
    EXPECT_EQ(r.line_direction.z, 1.0f);
    EXPECT_EQ(r.values[0], -100000.0f);
    EXPECT_EQ(r.target_point.w, reach_constants::kGroundPointW);
    // The anchor is the still reference; its travel profile maps 20.99 units into [0.75, 1.25].
    const float dist = r.target.z, s_frac = dist / 45.0f, expected = 0.75f + s_frac * 0.5f;
    EXPECT_NEAR(r.travel_speed, dist / expected, 1e-3f);
    EXPECT_EQ(r.travel_end_tick, 1000 + static_cast<int64_t>(r.travel_time * 1000.0f));
    EXPECT_EQ(r.arrival_tick, 1000 + static_cast<int64_t>(r.arrival_time * 1000.0f));
}

// An earlier probe inside the window, later ones after it: the result, its motion included,
// describes the best probe, not the last; searches again on the same thread, so the motion
// buffers that the probes take turns in hold the previous search's plans.
TEST(ReachSearch, TheResultMotionIsTheBestProbesWhenLaterProbesMissTheWindow) {
    for (int run = 0; run < 2; ++run) {
        ReachInputs s;
        s.use_speed(16.1f);  // about 20.1 units arrive at the window's end, 1.25 s
        s.run();
        const ReachResult& r = *s.result;
        ASSERT_EQ(r.found, 1);
        int best = -1;
        for (int k = 0; k < 10; ++k)
            if (r.steps[k].succeeded) best = k;
        ASSERT_GE(best, 0);
        ASSERT_LT(best, 9);  // the last probe missed
        EXPECT_EQ(r.target.z, r.steps[best].target.z);
        float end[2];
        const int64_t end_tick = r.motion.end_tick;
        motion_sample(&r.motion, end, &end_tick, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NEAR(end[1], r.steps[best].target.z, 1e-4f) << run;
        EXPECT_GT(std::fabs(end[1] - r.steps[9].target.z), 1e-4f) << run;
        EXPECT_NEAR(r.arrival_time, r.steps[best].arrival_time, 1e-6f);
    }
}

TEST(ReachSearch, NearestJudgeShrinksTowardTheNearEnd) {
    ReachInputs s;
    s.use_speed(20.0f);
    s.profile.judge = 3;
    s.run();
    float far_end = 21.0f;
    for (int k = 0; k < 10; ++k) {
        const float q = 20.0f + (far_end - 20.0f) * 0.5f;
        EXPECT_FLOAT_EQ(s.result->steps[k].target.z, q) << k;
        far_end = q;
    }
}

TEST(ReachSearch, NoProbeInsideKeepsTheLastProbeWithFoundZero) {
    ReachInputs s;  // default request speed 7: about 3 s, after the window every time
    s.run();
    const ReachResult& r = *s.result;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(r.steps[k].succeeded, 0);
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(r.succeeded, 1);  // the last probe's motion holds its move
    EXPECT_EQ(r.target.z, r.steps[9].target.z);
    EXPECT_NEAR(r.steps[9].target.z, 20.0f + std::ldexp(1.0f, -10), 1e-5f);
}

TEST(ReachSearch, ShortGuideDirectionUsesTheMoverHeading) {
    ReachInputs s;
    straight_line::plan_move(s.mover.get(), {0, 0}, {-30, 0}, 0, 100000);  // heading (-1, 0)
    s.guide.direction = {0, 1e-4f};
    s.params.search_tick = s.params.second_tick = 0;
    s.run();
    EXPECT_FLOAT_EQ(s.result->line_direction.x, -1.0f);
    EXPECT_LT(s.result->steps[0].target.x, 0.0f);
}

TEST(ReachSearch, SnapshotHoldsTheMoverStateAtTheSearchTick) {
    ReachInputs s;
    std::memset(s.snapshot.get(), 0xAB, sizeof *s.snapshot);
    straight_line::plan_hold(s.mover.get(), {3, 4});
    s.run();
    const StampedRecord* st = s.snapshot->record();
    EXPECT_EQ(s.snapshot->word, 0u);
    EXPECT_EQ(st->magic, StampedRecord::kMagic);
    EXPECT_EQ(st->tick, 1000);
    EXPECT_EQ(st->position.x, 3.0f);
    EXPECT_EQ(st->pending_count, 0);
    EXPECT_EQ(st->pending_capacity, 0);
    EXPECT_EQ(s.snapshot->state[MoverSnapshot::kCopied + 4], 0xAB);  // past the copied part: kept
}

TEST(ReachSearch, AbsentReadInputLeavesBothOutputsAsConstructed) {
    ReachInputs s;
    s.in[kReachGuide] = {};
    std::memset(s.result.get(), 0xCD, sizeof *s.result);
    s.run();
    EXPECT_EQ(s.result->values[0], -100000.0f);
    EXPECT_EQ(s.result->steps[0].valid, 0);
    EXPECT_EQ(s.result->found, 0);
    EXPECT_EQ(s.result->motion.event_count, 0);
    EXPECT_EQ(s.result->tag, static_cast<int32_t>(0xCDCDCDCD));  // never written
    EXPECT_EQ(s.snapshot->record()->magic, StampedRecord::kMagic);
}

TEST(ReachSearch, AnchorAtTheTargetGivesTravelTimeZeroNotNan) {
    ReachInputs s;
    // The reference stands at the origin facing +z; a forward offset puts the anchor on the last probe.
    s.params.offset = Vec4f{0, 0, 20.0f + std::ldexp(1.0f, -10), 0};
    s.run();
    EXPECT_EQ(s.result->travel_speed, 0.0f);
    EXPECT_EQ(s.result->travel_time, 0.0f);
    EXPECT_EQ(s.result->travel_end_tick, 1000);
    EXPECT_EQ(s.result->anchor_point.z, 20.0f + std::ldexp(1.0f, -10));
}

// A planner whose states carry a committed pending action: every probe is blocked.
struct BlockingPlanner : MotionPlanner {
    MotionPlanner* base = straight_line_planner();
    void build_motion_state(StampedRecord* out, const int64_t* t, const Component12528* m, const MotionStateInputs& in,
                            float w, uint8_t f) override {
        base->build_motion_state(out, t, m, in, w, f);
        out->pending_count = 1;
        out->pending[0] = {*t + 10, {0, 5}};
        out->commit_flag = 1;
    }
    void build_motion_request(MotionRequest* o, const StampedRecord* s, int32_t sel, const int32_t* a, const void* const* n,
                              const PlanVec2* t, const int32_t* b, const PlanVec2* d, float l) override {
        base->build_motion_request(o, s, sel, a, n, t, b, d, l);
    }
    void plan_motion(const StampedRecord* s, MotionRequest* r, Component12528* o, StampedRecord4400* x) override {
        base->plan_motion(s, r, o, x);
    }
    void finish_motion_plan(StampedRecord4400* x, int64_t e, int64_t s) override { base->finish_motion_plan(x, e, s); }
    const float* motion_sample(const Component12528* m, float* p, const int64_t* t, const void* c, float* h, float* v,
                               uint64_t* w) override {
        return base->motion_sample(m, p, t, c, h, v, w);
    }
    const uint8_t* select_motion_clip(const void* c, int32_t s, float a, float b) override {
        return base->select_motion_clip(c, s, a, b);
    }
    float clip_motion_value(const ClipInstance* c, const void* p, float e, float d, float cp, float s) override {
        return base->clip_motion_value(c, p, e, d, cp, s);
    }
};

TEST(ReachSearch, BlockedMoverReportsTheTickRateForEveryProbe) {
    BlockingPlanner planner;
    set_motion_planner(&planner);
    ReachInputs s;
    s.params.lookahead = 0.5f;
    s.run();
    set_motion_planner(nullptr);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(s.result->steps[k].arrival_time, kTicksPerSecond + 0.5f) << k;
        EXPECT_EQ(s.result->steps[k].mover_speed, 0.0f);
    }
    EXPECT_EQ(s.result->succeeded, 0);  // blocked probes plan no motion
}

TEST(StampedStateStep, DurationLimitCutsTheMoveAndSamplesWhereItStands) {
    StampedRecord st;
    st.construct();
    st.tick = 100;
    st.top_speed = 10.0f;
    MotionRequest q;
    q.init();
    q.target = {0, 20}, q.has_target = 1;
    auto c = std::make_unique<Component12528>();
    float distance = -1, speed = -1;
    EXPECT_FLOAT_EQ(stamped_state_step(&st, &q, c.get(), &distance, &speed), 2.0f);  // 20 units at 10
    EXPECT_EQ(distance, 0.0f);
    EXPECT_EQ(speed, 10.0f);  // the end speed of the plan
    q.duration_limit = 500, q.has_duration_limit = 1;
    EXPECT_FLOAT_EQ(stamped_state_step(&st, &q, c.get(), &distance, &speed), 0.5f);
    EXPECT_FLOAT_EQ(distance, 15.0f);  // half a second in, 5 units along
    EXPECT_FLOAT_EQ(speed, 10.0f);
    q.target = {0, 0};  // already there: no event
    EXPECT_EQ(stamped_state_step(&st, &q, c.get(), &distance, &speed), 0.0f);
    EXPECT_EQ(distance, 0.0f);
}

void run_with_profile_size(int64_t size) {
    ReachInputs s;
    s.in[kReachProfile].size = size;
    s.run();
}
void run_with_context_block(int64_t size) {
    ReachInputs s;
    alignas(16) int32_t block[12] = {0, 0, 0, 0, 0, 40};  // 40 bytes, raised to 48
    s.in[kReachContextBlock] = {size, block};
    s.run();
}

TEST(ReachSearchDeath, WrongInputSizeOrBlockSizeIsFatal) {
    EXPECT_DEATH(run_with_profile_size(128), "");
    EXPECT_DEATH(run_with_context_block(40), "");
}

TEST(ReachSearchInputs, VariableBlocksCheckAgainstTheirSizeWordRaisedTo16) {
    ReachInputs s;
    alignas(16) int32_t block[12] = {0, 0, 0, 0, 0, 40};
    s.in[kReachContextBlock] = {48, block};
    s.use_speed(20.0f);
    s.run();
    EXPECT_EQ(s.result->found, 1);
}

}  // namespace
