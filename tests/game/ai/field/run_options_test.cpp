// The run planner: ends and bands, the leg and turn times, classification against the pair
// summary, the sort order and the list queries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/ai/field/run_options.h"
#include "game/ai/match_ai/match_ai.h"
#include "game/types/slots/pair_summary.h"

namespace {

struct PlanFixture {
    RunnerProfile profile{};
    float geometry[56] = {};
    PairSummary summary{};
    RunOptionList list{};
    PlanFixture() {
        geometry[kGeometrySpanFloat] = 40.0f;  // ends at z = 20 and z = -20
        geometry[kGeometryBandCapFloat] = 100.0f;
        profile.band_near[1] = profile.band_mid[1] = profile.band_far[1] = 10.0f;
        profile.band_limits[1] = 10.0f, profile.band_limits[2] = 20.0f;
        list.init();
    }
    void plan(float qx, float qz, int32_t direction = 1) {
        const float q[2] = {qx, qz}, zero[2] = {0, 0};
        RunPlanner::build_options(profile, geometry, summary, direction, q, zero, zero, zero, list);
    }
    const RunOption& code(int32_t c, int32_t run) {
        for (int32_t i = 0; i < list.count; ++i)
            if (list.options[i].code == c && list.options[i].run == run) return list.options[i];
        ADD_FAILURE() << "no option " << c << "/" << run;
        return list.options[0];
    }
};

TEST(RunPlanner, SpeedBandsTakeTheNextBandAtTheirLimit) {
    PlanFixture f;
    f.profile.band_near[1] = 1.0f, f.profile.band_mid[1] = 2.0f, f.profile.band_far[1] = 3.0f;
    f.geometry[kGeometryBandCapFloat] = 15.0f;
    struct Case {
        float d, speed;
    } cases[] = {{0.0f, 1.0f}, {9.99f, 1.0f}, {10.0f, 2.0f}, {19.0f, 2.0f}, {20.0f, 2.0f}, {500.0f, 2.0f}};
    for (const Case& c : cases) EXPECT_EQ(RunPlanner::speed_for_distance(f.profile, f.geometry, c.d), c.speed) << c.d;
    f.geometry[kGeometryBandCapFloat] = 30.0f;
    EXPECT_EQ(RunPlanner::speed_for_distance(f.profile, f.geometry, 20.0f), 3.0f);
}

TEST(RunPlanner, EightOptionsWithStartTurnAndLegTimes) {
    PlanFixture f;
    f.plan(0.0f, 10.0f);  // end 1 (z = 20) is 10 away and nearer, end 2 is 30 away
    ASSERT_EQ(f.list.count, 8);
    EXPECT_FLOAT_EQ(f.code(1, 0).time, 1.0f + kStartDelay);
    EXPECT_FLOAT_EQ(f.code(1, 1).time, 1.0f + kTurnDelay);
    EXPECT_FLOAT_EQ(f.code(2, 0).time, 1.0f + kStartDelay + kLegBaseTime);  // leg distance 0
    EXPECT_FLOAT_EQ(f.code(3, 0).time, 3.0f + kStartDelay + kTurnDelay);     // the farther end
    EXPECT_FLOAT_EQ(f.code(4, 1).time, 3.0f + kTurnDelay + kLegBaseTime + kTurnDelay);
    EXPECT_EQ(f.code(3, 0).end, 2);
    EXPECT_FLOAT_EQ(f.code(3, 0).distance, 30.0f);

    // With the direction of play reversed end 1 lies at z = -20.
    PlanFixture g;
    g.plan(0.0f, 10.0f, -1);
    EXPECT_FLOAT_EQ(g.code(1, 0).distance, 30.0f);
    EXPECT_FLOAT_EQ(g.code(1, 0).time, 3.0f + kStartDelay + kTurnDelay);
}

TEST(RunPlanner, MidwayRunnerTakesEndTwoAsNearer) {
    PlanFixture f;
    f.plan(3.0f, 0.0f);
    const float d = std::sqrt(9.0f + 400.0f);
    EXPECT_FLOAT_EQ(f.code(3, 0).time, d / 10.0f + kStartDelay);
    EXPECT_FLOAT_EQ(f.code(1, 0).time, d / 10.0f + kStartDelay + kTurnDelay);
}

TEST(RunPlanner, ClassifiesAgainstLeadOrBase) {
    PlanFixture f;
    f.summary.has_a = 1;
    f.summary.lead_a = 1.0f + kStartDelay;  // exactly the first-run arrival at end 1 on leg 1
    f.summary.base_0 = 2.0f, f.summary.base_1 = 3.5f;
    f.plan(0.0f, 10.0f);
    const RunOption& exact = f.code(1, 0);
    EXPECT_EQ(exact.result, kRunAfterLead);
    EXPECT_EQ(exact.margin, 0.0f);
    // End 2 has no lead: base 3.5 against times 4.2 and more.
    EXPECT_EQ(f.code(3, 0).result, kRunAfterBase);

    PlanFixture g;
    g.summary.has_a = 1;
    g.summary.lead_a = 5.0f;
    g.summary.base_1 = 100.0f;
    g.plan(0.0f, 10.0f);
    for (int32_t i = 0; i < g.list.count; ++i) {
        const RunOption& o = g.list.options[i];
        if (o.end == 1) {
            EXPECT_EQ(o.result, kRunBeforeLead);
            EXPECT_EQ(o.run, 1);  // arriving before the lead makes it a second run
            EXPECT_FLOAT_EQ(o.margin, o.time - 5.0f);
        } else {
            EXPECT_EQ(o.result, kRunBeforeBase);
        }
    }
}

TEST(RunPlanner, OrderByResultPriorityThenTime) {
    auto opt = [](int32_t result, int32_t leg, int32_t run, float time) {
        RunOption o{};
        o.result = result, o.leg = leg, o.run = run, o.time = time;
        return o;
    };
    struct Case {
        RunOption x, y;
        bool before;
    } cases[] = {
        {opt(0, 0, 0, 9), opt(1, 1, 1, 1), true},    // result first
        {opt(0, 1, 1, 9), opt(0, 1, 0, 1), true},    // result 0: smaller priority first
        {opt(2, 1, 1, 1), opt(2, 0, 0, 9), false},   // otherwise larger priority first
        {opt(3, 0, 0, 9), opt(3, 0, 1, 1), true},
        {opt(1, 0, 1, 1), opt(1, 0, 1, 2), true},    // then time
        {opt(1, 0, 1, 2), opt(1, 0, 1, 2), false},
        {opt(1, 5, 5, 1), opt(1, 0, 0, 9), true},    // unknown pair: priority 4
    };
    for (const Case& c : cases) EXPECT_EQ(run_option_before(c.x, c.y), c.before);

    PlanFixture f;
    const float q[2] = {0.0f, 10.0f}, zero[2] = {0, 0};
    RunPlanner::plan(f.profile, f.geometry, f.summary, 1, q, zero, zero, zero, f.list);
    for (int32_t i = 1; i < f.list.count; ++i) EXPECT_FALSE(run_option_before(f.list.options[i], f.list.options[i - 1]));
    const RunOption best = RunPlanner::best(f.profile, f.geometry, f.summary, 1, q);
    EXPECT_EQ(std::memcmp(&best, &f.list.options[0], sizeof best), 0);
}

TEST(RunPlanner, FullListAndQueries) {
    PlanFixture f;
    EXPECT_EQ(f.list.first(), nullptr);
    EXPECT_EQ(f.list.find_by_end(1), nullptr);
    EXPECT_EQ(f.list.find_by_code(2), nullptr);
    f.list.count = 3;  // three options already there: five more fit
    for (int i = 0; i < 3; ++i) f.list.options[i] = RunOption{5, 2, 0, 0, 0.0f, 0, 0.0f, 1.0f, 0.0f};
    f.plan(0.0f, 10.0f);
    ASSERT_EQ(f.list.count, 8);
    EXPECT_EQ(f.list.options[3].code, 2);
    EXPECT_EQ(f.list.options[7].code, 1);  // only the first leg-1 option found room
    EXPECT_GT(f.list.options[0].time, 0.0f);  // the earlier options are classified too
    EXPECT_EQ(f.list.find_by_end(1), &f.list.options[7]);
    f.list.options[7].end = 1, f.list.options[7].leg = 0;
    EXPECT_EQ(f.list.find_by_end(2), &f.list.options[7]);  // no leg-1 option at end 2: the last
    EXPECT_EQ(f.list.find_by_code(4), &f.list.options[4]);
    EXPECT_EQ(f.list.first_of_run(1), &f.list.options[5]);
}

}  // namespace
