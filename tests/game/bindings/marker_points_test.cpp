/*
 * Tests marker points, which a kernel places at fixed offsets from one joint of a pose and flags
 * when they are at or below a threshold height. The first test calls the kernel directly with a
 * joint set by hand. The others drive it from Lua over an entity list, where the joint is looked
 * up by name and then reused by later runs. Tables must be assigned before a run, and finish()
 * must come before the results are read.
 */
#include "game/bindings/marker_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "game/state/jobs/model_pose_ref.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_job_system_class;

namespace {

using namespace jobs_test;

// The same record is passed as input and output, because the kernel takes the joint from it and
// writes the points back into it.
void run_kernel(MarkerPoints* m, const Pose* pose) {
    ComponentRef in[2] = {{sizeof(MarkerPoints), m}, {pose->block_size(), const_cast<Pose*>(pose)}};
    ComponentRef out[1] = {{sizeof(MarkerPoints), m}};
    marker_points_kernel(0, nullptr, in, nullptr, out);
}

TEST(MarkerPointsKernel, PointsFollowTheJointAndFlagAtTheThreshold) {
    const char* names[3] = {"root", "spine", kMarkerJointName};
    PosePtr pose(Pose::create(NameArg("rig"), 3, names, nullptr, nullptr, true));
    // Joint 2 turned a quarter about y (x axis onto -z), at (1, h - 0.1, 2): offset 0 (0, 0.1, 0)
    // lands exactly at the threshold height; offset 1 (0.08, 0, 0) turns onto -z.
    const float h = kMarkerHeight;
    const float m[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, h - 0.1f, 2, 1};
    std::copy(m, m + 16, pose->world(2));
    MarkerPoints markers;
    // Set by hand because the kernel does no lookup of its own; finding the joint by name is the
    // job object's part.
    markers.joint = 2;
    run_kernel(&markers, pose.get());
    EXPECT_NEAR(markers.items[1].pos[0], 1.0f, 1e-6f);
    // The offset of 0.08 along x follows the turned x axis, which points to -z, giving 2 - 0.08.
    EXPECT_NEAR(markers.items[1].pos[2], 2.0f - 0.08f, 1e-6f);
    EXPECT_NEAR(markers.items[0].pos[1], h, 1e-6f);
    EXPECT_EQ(markers.items[1].on_ground, 1);
    EXPECT_EQ(markers.any_low, 1);

    // Unturned at height 0: offset 0 is exactly at the threshold and flagged.
    const float level[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    std::copy(level, level + 16, pose->world(2));
    run_kernel(&markers, pose.get());
    // Exact equality matters here: only a point precisely at the threshold shows that the
    // comparison includes it.
    ASSERT_EQ(markers.items[0].pos[1], h);
    EXPECT_EQ(markers.items[0].on_ground, 1);

    // At height 5 neither point is low. any_low was 1 after the previous run, so it must be worked
    // out anew each time.
    const float high[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    std::copy(high, high + 16, pose->world(2));
    run_kernel(&markers, pose.get());
    EXPECT_EQ(markers.any_low, 0);

    FatalScope fatal;
    // One byte short of the record's 112, which the kernel must reject as fatal.
    ComponentRef in[2] = {{111, &markers}, {pose->block_size(), pose.get()}};
    ComponentRef out[1] = {{sizeof(MarkerPoints), &markers}};
    EXPECT_THROW(marker_points_kernel(0, nullptr, in, nullptr, out), FatalThrown);
}

// Entities 0 and 2 have a pose and a marker record each. The pose of 0 has the marker joint at
// index 1, while that of 2 has no joint names and so forces the fallback.
struct MarkerJobsTest : ScriptFixture {
    SystemPtr js{JobSystem::create(1)};
    TablePtr poses = make_table<ModelPoseRef>(4), markers = make_table<MarkerPoints>(4);
    // Must be declared before with_joint, because members are initialized in order and that pose
    // reads these names.
    const char* names[2] = {"root", kMarkerJointName};
    PosePtr with_joint{Pose::create(NameArg("a"), 2, names, nullptr, nullptr, true)};
    PosePtr without{Pose::create(NameArg("b"), 3, nullptr, nullptr, nullptr, true)};
    EntityList list = list_of({0, 2});

    void SetUp() override {
        ScriptFixture::SetUp();
        new (poses->insert(0)) ModelPoseRef{0, with_joint.get()};
        new (poses->insert(2)) ModelPoseRef{0, without.get()};
        new (markers->insert(0)) MarkerPoints();
        new (markers->insert(2)) MarkerPoints();
        // The casts to void* give the four tuples one common type, which the braced list needs.
        for (auto [name, bound, object] : {std::tuple{"js", &g_job_system_class, static_cast<void*>(js.get())},
                                           std::tuple{"poses", &g_model_pose_ref_class, static_cast<void*>(poses.get())},
                                           std::tuple{"markers", &g_marker_points_class, static_cast<void*>(markers.get())},
                                           std::tuple{"list", &g_entity_list_class, static_cast<void*>(&list)}}) {
            // The two tables as tables of their element classes.
            if (bound == &g_model_pose_ref_class || bound == &g_marker_points_class)
                push_table_of(L, static_cast<ComponentTable*>(object), &bound->descriptor);
            else
                LuaBinding::push_object(L, &bound->descriptor, object);
            lua_setglobal(L, name);
        }
    }
    // Jobs are finished and the job object collected while the Lua state, the job system and the
    // tables still exist. Each test must therefore leave its job object in the global mj.
    void TearDown() override {
        run("mj:finish() mj = nil");
        collect();
        ScriptFixture::TearDown();
    }
};

TEST_F(MarkerJobsTest, JointLookupFallbackAndReuse) {
    run("mj = MarkerPointJobs(4) mj.poses = poses mj.markers = markers mj:run(list, 0, js, 1) mj:finish()");
    auto* a = static_cast<MarkerPoints*>(markers->element(0));
    auto* b = static_cast<MarkerPoints*>(markers->element(2));
    EXPECT_EQ(a->joint, 1);
    EXPECT_EQ(b->joint, kMarkerFallbackJoint);
    const int64_t allocations = js->allocations();
    // A wrong joint on purpose: a second lookup would put 1 back, so a surviving 0 shows the first
    // result was reused.
    a->joint = 0;
    run("mj:run(list, 0, js, 1) mj:finish()");
    EXPECT_EQ(a->joint, 0);  // kept records: no new lookup
    EXPECT_EQ(js->allocations(), allocations);
    run("m = MarkerPoints()");
    EXPECT_EQ(number("m:instance_size()"), 112);
    EXPECT_TRUE(truth("m:item1().onGround == false"));
    run("m:item0():setWeight(2) u = UnsetFloatPair()");
    EXPECT_EQ(number("u.b"), -666666.0);
}

TEST_F(MarkerJobsTest, AReplacedPoseOrTableIsTakenAtTheNextRun) {
    run("mj = MarkerPointJobs(4) mj.poses = poses mj.markers = markers mj:run(list, 0, js, 1) mj:finish()");
    auto* a = static_cast<MarkerPoints*>(markers->element(0));
    ASSERT_EQ(a->joint, 1);

    // Entity 0's pose is replaced in its reference: the kept records place the markers on it.
    PosePtr raised{Pose::create(NameArg("c"), 2, names, nullptr, nullptr, true)};
    // Raises the marker joint to height 5, so offset 0 ends at 5 + 0.1 and offset 1 at 5, both
    // above the threshold.
    const float lifted[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
    std::copy(lifted, lifted + 16, raised->world(1));
    static_cast<ModelPoseRef*>(poses->element(0))->pose = raised.get();
    run("mj:run(list, 0, js, 1) mj:finish()");
    EXPECT_FLOAT_EQ(a->items[0].pos[1], 5.1f);
    EXPECT_FLOAT_EQ(a->items[1].pos[1], 5.0f);
    EXPECT_EQ(a->any_low, 0);

    // A new marker table for the same list: its markers get their joints and points, the old
    // table is left alone.
    TablePtr fresh = make_table<MarkerPoints>(4);
    for (int e : {0, 2}) new (fresh->insert(e)) MarkerPoints();
    push_table_of(L, fresh.get(), &g_marker_points_class.descriptor);
    lua_setglobal(L, "fresh");
    // A value no run would produce here, so any write to the old table would show.
    a->items[0].pos[1] = -3.0f;
    // The old table is put back at the end because fresh is destroyed with this test's locals,
    // before TearDown uses mj again.
    run("mj.markers = fresh mj:run(list, 0, js, 1) mj:finish() mj.markers = markers");
    const auto* f0 = static_cast<const MarkerPoints*>(fresh->element(0));
    EXPECT_EQ(f0->joint, 1);
    EXPECT_EQ(static_cast<const MarkerPoints*>(fresh->element(2))->joint, kMarkerFallbackJoint);
    EXPECT_FLOAT_EQ(f0->items[0].pos[1], 5.1f);
    EXPECT_FLOAT_EQ(a->items[0].pos[1], -3.0f);
    // raised is destroyed when the test ends, so the reference must not go on pointing to it.
    static_cast<ModelPoseRef*>(poses->element(0))->pose = with_joint.get();
}

}  // namespace
