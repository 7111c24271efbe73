// End point plans and boundary points: the plan's copy rule, the end points by the tuning number,
// and the boundary points kernel's near, scaled and far cases and its turning rule.
#include "game/types/end_point_plan.h"

#include <gtest/gtest.h>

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
