// End point plans and boundary points: the plan's copy rule, the end points by the tuning number,
// and the boundary points kernel's near, scaled and far cases and its turning rule.
#include "game/types/end_point_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/state/jobs/job_record.h"
#include "game/types/event_ring.h"
#include "game/types/ground_path.h"
#include "game/types/roles/role_records.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace end_plan_constants;

TEST(EndPointPlanRecord, CopyTakesValuesOnlyWithTheirPresentByte) {
    EndPointPlan dst, src;
    EndPointPlan::init(&dst);
    EndPointPlan::init(&src);
    dst.target = {1, 2, 1};
    dst.end1 = {{{3, 4}, {5, 6}}, 1, {}};
    dst.remembered = {7, 8, 0};
    src.target = {9, 9, 0};  // absent: dst keeps its bytes, reports absent
    src.end1 = {{{10, 11}, {12, 13}}, 1, {}};
    src.remembered = {14, 15, 1};
    src.target_time = {77, 1};
    EndPointPlan::copy_from(&dst, src);
    EXPECT_EQ(dst.target.present, 0);
    EXPECT_EQ(dst.target.x, 1.0f);
    EXPECT_EQ(dst.end1.pair.second[1], 13.0f);
    EXPECT_EQ(dst.remembered.x, 14.0f);
    EXPECT_EQ(dst.remembered.present, 1);
    EXPECT_EQ(dst.target_time.value, 77);
}

TEST(EndPointPlanRecord, EndPointsFollowTheTuningNumber) {
    MatchContext context;
    context.clear();
    float p1[2], p2[2];
    struct Case {
        bool present;
        double g;
        float z1, z2;
    } cases[] = {
        {false, 0, 20, 20},  // absent: both ends at +d
        {true, 0, 20, 20},   // zero is not above the threshold
        {true, 1, 20, -20},  // positive: end 2 at the far scale
        {true, -1, -20, 20}, // negative: end 1 mirrored, end 2 not above the threshold
    };
    for (const Case& c : cases) {
        context.clear();
        if (c.present) context.set_number(context_keys::kEndSign, c.g);
        plan_end_points(&context, 20.0f, p1, p2);
        EXPECT_EQ(p1[0], 0.0f);
        EXPECT_EQ(p1[1], c.z1) << c.g;
        EXPECT_EQ(p2[1], c.z2) << c.g;
    }
}

struct BoundaryPointsRun : testing::Test {
    Boundary224 boundary{};
    Component124 tuning{};
    MatchContext context;
    EndPointPlan plan;
    BoundaryPoints points;

    BoundaryPointsRun() {
        boundary.polygon.init();
        const float square[8] = {-50, -50, 50, -50, 50, 50, -50, 50};
        boundary.polygon.set_points(Span8{4, square});
        boundary.distance = 20.0f;
        boundary.far_offset = 10.0f;
        tuning.scale_factor = 0.5f;
        tuning.offset_angle = 90.0f;
        tuning.offset_distance = 2.0f;
        tuning.near_threshold = 5.0f;
        tuning.far_threshold = 15.0f;
        context.clear();
        context.set_flag(kEnableKey, true);
        context.set_number(context_keys::kEndSign, 1.0);  // p1 = (0, 20), p2 = (0, -20)
        EndPointPlan::init(&plan);
        plan.target_time = {1234, 1};
        std::memset(&points, 0x5A, sizeof points);
    }
    ~BoundaryPointsRun() override { boundary.polygon.release(); }
    void run_at(float x, float z) {
        plan.target = {x, z, 1};
        ComponentRef in[7] = {{sizeof boundary, &boundary}, {sizeof tuning, &tuning}, {}, {}, {sizeof context, &context},
                              {}, {sizeof plan, &plan}};
        ComponentRef out{sizeof points, &points};
        boundary_points_kernel(0.0f, nullptr, in, nullptr, &out);
    }
};

TEST_F(BoundaryPointsRun, NearTheBoundaryBothEndsAreTurnedAwayFromTheCentre) {
    run_at(48, 0);  // 2 from the edge x = 50
    ASSERT_EQ(points.end1_point.present, 1);
    ASSERT_EQ(points.end2_point.present, 1);
    // dir1 = (-48, 20) / 52 lies on the negative side of u = (-1, 0): turned by -90 degrees.
    EXPECT_NEAR(points.end1_point.x, 48.0f + 2.0f * 20.0f / 52.0f, 1e-4);
    EXPECT_NEAR(points.end1_point.z, 2.0f * 48.0f / 52.0f, 1e-4);
    EXPECT_NEAR(points.end2_point.x, 48.0f + 2.0f * 20.0f / 52.0f, 1e-4);
    EXPECT_NEAR(points.end2_point.z, -2.0f * 48.0f / 52.0f, 1e-4);
    EXPECT_EQ(points.scaled_target.present, 0);
    EXPECT_EQ(points.target.present, 1);
    EXPECT_EQ(points.source_time.present, 1);
    EXPECT_EQ(points.source_time.value, 1234);
}

TEST_F(BoundaryPointsRun, AnAngleOfExactlyZeroTurnsTheNegativeWay) {
    tuning.near_threshold = 25.0f;
    run_at(0, -30);  // u = (0, 1) and dir1 = (0, 1): no angle between them
    ASSERT_EQ(points.end1_point.present, 1);
    EXPECT_NEAR(points.end1_point.x, 2.0f, 1e-5);
    EXPECT_NEAR(points.end1_point.z, -30.0f, 1e-5);
}

TEST_F(BoundaryPointsRun, FartherOutTheTargetIsScaledAndBeyondOnlyKept) {
    run_at(40, 0);  // 10 from the edge
    EXPECT_EQ(points.end1_point.present, 0);
    ASSERT_EQ(points.scaled_target.present, 1);
    EXPECT_EQ(points.scaled_target.x, 20.0f);
    EXPECT_EQ(points.source_time.value, 1234);
    run_at(30, 0);  // 20 from the edge: no points
    EXPECT_EQ(points.end1_point.present + points.end2_point.present + points.scaled_target.present, 0);
    EXPECT_EQ(points.target.present, 1);
    EXPECT_EQ(points.source_time.present, 1);
    plan.target_time.present = 0;
    run_at(30, 0);
    EXPECT_EQ(points.source_time.present, 0);
}

TEST_F(BoundaryPointsRun, CentreDisabledAndEdgelessCases) {
    run_at(0, 0);  // L = 0 is not above b
    EXPECT_EQ(points.target.present, 1);
    EXPECT_EQ(points.source_time.present + points.end1_point.present + points.scaled_target.present, 0);
    run_at(8, 0);  // within b of the centre
    EXPECT_EQ(points.source_time.present, 0);
    context.set_flag(kEnableKey, false);
    run_at(48, 0);
    EXPECT_EQ(points.target.present + points.end1_point.present + points.source_time.present, 0);
    context.set_flag(kEnableKey, true);
    // Without edges the nearest point is the origin: delta is the target's distance.
    boundary.polygon.release();
    boundary.polygon.init();
    tuning.far_threshold = 13.0f;
    run_at(12, 0);
    EXPECT_EQ(points.scaled_target.present, 1);
    EXPECT_EQ(points.scaled_target.x, 6.0f);
}

TEST_F(BoundaryPointsRun, SizeMismatchEndsTheProcessAndJobTypeIsListed) {
    int found = 0;
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        if (g_job_type_list.entries[i] == &g_boundary_points_job_type) ++found;
    EXPECT_EQ(found, 1);
    ComponentRef in[7] = {};
    in[6] = {72, &plan};
    ComponentRef out{sizeof points, &points};
    EXPECT_DEATH(boundary_points_kernel(0.0f, nullptr, in, nullptr, &out), "");
}

class EndPlanScript : public ScriptFixture {};

TEST_F(EndPlanScript, SizesReadOnlyMembersAndCopy) {
    run("a = EndPointPlan(); b = EndPointPlan(); p = BoundaryPoints()");
    EXPECT_EQ(number("a:instance_size()"), 80);
    EXPECT_EQ(number("p:instance_size()"), 64);
    EXPECT_TRUE(truth("a.target == nil and a.end1 == nil and a.target_time == nil and p.source_time == nil"));
    lua_getglobal(L, "b");
    auto* b = static_cast<EndPointPlan*>(LuaBinding::to_native(L, &g_end_point_plan_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(b, nullptr);
    b->end2 = {{{1, 2}, {3, 4}}, 1, {}};
    b->target_time = {55, 1};
    run("a:copy_from(b)");
    EXPECT_EQ(number("a.end2.second.y"), 4);
    EXPECT_EQ(number("a.target_time:to_number()"), 55);
    EXPECT_FALSE(run_error("a.target = Float2ValueA(1, 2)").empty());
    EXPECT_FALSE(run_error("a:copy_from(p)").empty());
}

}  // namespace

namespace {

TEST(EndPointPairs, RingPairLeavesTheRingsBeyondTheEnd) {
    const float q[2] = {0, 0}, pa[2] = {0, 20}, pb[2] = {0, -20};
    EndPointPair pair{};
    ASSERT_TRUE(ring_pair(q, pa, pb, 5, 10, 20, 3, &pair));
    EXPECT_NEAR(pair.first[0], 0, 1e-5);
    EXPECT_NEAR(pair.first[1], 25, 1e-4);
    EXPECT_NEAR(pair.second[1], 30, 1e-4);
    // From off the axis the line leaves through the end cap along (Q -> end).
    const float q2[2] = {10, 0};
    ASSERT_TRUE(ring_pair(q2, pa, pb, 5, 10, 20, 3, &pair));
    EXPECT_NEAR(pair.first[0], -5.0f / std::sqrt(5.0f), 1e-4);
    EXPECT_NEAR(pair.first[1], 20 + 10.0f / std::sqrt(5.0f), 1e-4);
    // A target at the end point gives nothing; so does a first crossing inside the end box.
    EXPECT_FALSE(ring_pair(pa, pa, pb, 5, 10, 20, 3, &pair));
    EXPECT_FALSE(ring_pair(q, pa, pb, 5, 10, 30, 3, &pair));  // 25 lies within |z| < 30
}

TEST(EndPointPairs, RingCrossingsCountOnlyAhead) {
    const float a[2] = {0, 0}, b[2] = {10, 0};
    float out[2] = {0, 0};
    const float inside[2] = {5, 0}, up[2] = {5, 1};
    EXPECT_EQ(ring_crossings_ahead(inside, up, a, b, 2, out), 1);
    EXPECT_NEAR(out[1], 2, 1e-5);
    const float below[2] = {5, -10};
    EXPECT_EQ(ring_crossings_ahead(below, inside, a, b, 2, out), 2);
    EXPECT_NEAR(out[1], -2, 1e-5);  // the nearer one
    const float far[2] = {-10, 5}, far2[2] = {20, 5};
    out[0] = out[1] = 7;
    EXPECT_EQ(ring_crossings_ahead(far, far2, a, b, 2, out), 0);
    EXPECT_EQ(out[0], 7);  // left as given
    const float left[2] = {-5, 0}, right[2] = {-4, 0};
    EXPECT_EQ(ring_crossings_ahead(left, right, a, b, 2, out), 2);
    EXPECT_NEAR(out[0], -2, 1e-5);  // through the cap of a
}

struct EndPlanRun : testing::Test {
    Boundary224 boundary{};
    Component448 subject;
    GroundPath path;
    MatchContext context;
    SidePair<SideRecord> sides = SidePair<SideRecord>::make({kNoEntity, 0, {0, 0}}, {kNoEntity, 0, {0, 0}});
    EndPointPlan previous, plan;

    EndPlanRun() {
        boundary.polygon.init();
        const float square[8] = {-50, -50, 50, -50, 50, 50, -50, 50};
        boundary.polygon.set_points(Span8{4, square});
        boundary.distance = 20.0f;
        boundary.max_distance = 3.0f;  // the ends' half-width
        boundary.near_offset = 5.0f;
        boundary.far_offset = 10.0f;
        Component448::init_default(0, &subject);
        GroundPath::init(&path);
        context.clear();
        context.set_flag(kEnableKey, true);
        context.set_number(context_keys::kEndSign, 1.0);  // p1 = (0, 20), p2 = (0, -20)
        EndPointPlan::init(&previous);
        EndPointPlan::init(&plan);
    }
    ~EndPlanRun() override { boundary.polygon.release(); }
    void run() {
        ComponentRef in[6] = {{sizeof boundary, &boundary}, {sizeof subject, &subject}, {sizeof path, &path},
                              {sizeof context, &context}, {static_cast<int64_t>(sizeof sides), &sides},
                              {sizeof previous, &previous}};
        ComponentRef out{sizeof plan, &plan};
        end_point_plan_kernel(0.0f, nullptr, in, nullptr, &out);
    }
};

TEST_F(EndPlanRun, SideRecordSuppliesTheTargetAndItsTime) {
    context.set_number(context_keys::kSideNumber, 2.0);
    subject.phase = 5, subject.second_phase = 4;
    sides.elements[1] = {3, 500, {0, 0}};
    run();
    ASSERT_EQ(plan.target.present, 1);
    EXPECT_EQ(plan.target.x, 0.0f);
    ASSERT_EQ(plan.target_time.present, 1);
    EXPECT_EQ(plan.target_time.value, 500);
    EXPECT_EQ(plan.remembered.present, 1);  // inside the boundary: remembered
    ASSERT_EQ(plan.end1.present, 1);
    EXPECT_NEAR(plan.end1.pair.first[1], 25, 1e-4);
    EXPECT_NEAR(plan.end1.pair.second[1], 30, 1e-4);
    ASSERT_EQ(plan.end2.present, 1);
    EXPECT_NEAR(plan.end2.pair.first[1], -25, 1e-4);
    subject.phase = 3;  // a state that does not follow the side: no target at all
    run();
    EXPECT_EQ(plan.target.present + plan.remembered.present + plan.end1.present, 0);
}

TEST_F(EndPlanRun, ARememberedPointServesOneFurtherRun) {
    subject.lead_entities[0] = 4;
    subject.position[0] = 1, subject.position[1] = 2;
    run();
    ASSERT_EQ(plan.remembered.present, 1);
    EXPECT_EQ(plan.target.x, 1.0f);
    EXPECT_EQ(plan.target.z, 2.0f);
    EXPECT_EQ(plan.target_time.present, 0);
    previous = plan;
    subject.position[0] = 7, subject.position[1] = 7;
    run();  // the previous point is the fallback, not renewed
    EXPECT_EQ(plan.remembered.present, 0);
    EXPECT_EQ(plan.target.x, 1.0f);
    previous = plan;
    run();  // nothing remembered any more: the subject's position is taken anew
    EXPECT_EQ(plan.remembered.present, 1);
    EXPECT_EQ(plan.target.x, 7.0f);
}

TEST_F(EndPlanRun, ActiveSubjectAndDisabledOrTargetlessRuns) {
    subject.owner_key.bits = 9;  // active, inside the boundary, entity none
    subject.position[0] = 4, subject.position[1] = 4;
    run();
    EXPECT_EQ(plan.remembered.present, 1);
    EXPECT_EQ(plan.target.x, 4.0f);
    subject.position[0] = 60;  // outside and no entity: no fallback, no target
    run();
    EXPECT_EQ(plan.remembered.present + plan.target.present, 0);
    subject.position[0] = 4;
    context.set_flag(kEnableKey, false);  // disabled: only the remembered point is written
    run();
    EXPECT_EQ(plan.remembered.present, 1);
    EXPECT_EQ(plan.target.present + plan.end1.present + plan.end2.present, 0);
}

TEST_F(EndPlanRun, TravelLineOnlyWithAGroundPath) {
    subject.lead_entities[0] = 4;
    subject.position[0] = 1, subject.position[1] = 19;
    subject.end_choice = {1, 1};  // end 1 from the line of travel
    run();  // empty path: the ring construction serves
    ASSERT_EQ(plan.end1.present, 1);
    const EndPointPair ring = plan.end1.pair;
    path.count = 1;
    EXPECT_NEAR(ring.first[0], -5.0f / std::sqrt(2.0f), 1e-4);  // out along (target -> end)
    path.samples[0].position[0] = 1, path.samples[0].position[2] = 30;
    run();
    ASSERT_EQ(plan.end1.present, 1);
    EXPECT_NEAR(plan.end1.pair.first[0], 1, 1e-5);
    EXPECT_NEAR(plan.end1.pair.first[1], 25, 1e-4);  // crossing at (0, 20) plus a along travel
    EXPECT_NEAR(plan.end1.pair.second[1], 30, 1e-4);
    EXPECT_EQ(plan.end2.present, 1);  // end 2 keeps the ring construction
    path.samples[0].position[1] = 0, path.samples[0].position[0] = 1.2f, path.samples[0].position[2] = 19.3f;
    run();  // the line of travel is too short: the ring again
    EXPECT_NEAR(plan.end1.pair.first[0], ring.first[0], 1e-5);
}

}  // namespace
