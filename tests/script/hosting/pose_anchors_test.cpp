/*
 * Checks the two kernels that turn joint matrices into anchor items and points with ground flags,
 * then the script job objects that run them over entity lists. The kernel tests fill joint indices
 * by hand and call the functions directly. The job tests go through update, which finds the joints
 * by name and posts tasks, and wait, which must come before results are read. Poses and component
 * tables belong to the tests and must outlive the tasks that use them. Joint positions are picked
 * so that a result tells which joint it came from.
 */
#include "script/hosting/pose_anchors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "game/state/jobs/job_list.h"
#include "game/state/jobs/model_pose_ref.h"
#include "script/binding/lua_class.h"
#include "script/binding/polygons.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/state/jobs/jobs_test_support.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_job_system_class;

namespace {

using namespace jobs_test;

// The list must hold 16 floats, as the copy takes its length from the list. They are four rows,
// with the translation in the last one.
void set_matrix(Pose* pose, int32_t j, std::initializer_list<float> rows) {
    std::copy(rows.begin(), rows.end(), pose->world(j));
}
// The rotation part is the identity, so an item on this joint ends up at its offset plus (x, y,
// z).
void translate(Pose* pose, int32_t j, float x, float y, float z) {
    set_matrix(pose, j, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// Joints 0-3 carry the anchor names in a shuffled order, joints 4-15 the point names.
PosePtr make_pose(bool separate_world) {
    // The order differs from the one the anchor sets use: primary_joint0 is foot_lft at 1,
    // secondary_joint0 is toebase_lft at 2, primary_joint1 is foot_rght at 3 and secondary_joint1
    // is toebase_rght at 0. A lookup by position instead of by name would fail.
    std::vector<const char*> names = {"toebase_rght", "foot_lft", "toebase_lft", "foot_rght"};
    for (const auto& e : pose_offset_tables().points) names.push_back(e.joint->c_str());
    // With separate_world false the pose reports a world_count of 0, with true a nonzero one; the
    // kernel test runs on both layouts.
    return PosePtr(Pose::create(NameArg("rig"), static_cast<int32_t>(names.size()), names.data(), nullptr, nullptr,
                                !separate_world));
}

// The set is passed both as input and as output, so the kernel works in place on the same memory.
// A null pose goes in with size 0, standing for an entity that has none.
void run_anchor_kernel(PoseAnchorSet* set, const Pose* pose) {
    ComponentRef in[2] = {{sizeof(PoseAnchorSet), set}, {pose ? pose->block_size() : 0, const_cast<Pose*>(pose)}};
    ComponentRef out[1] = {{sizeof(PoseAnchorSet), set}};
    system_pose_anchor_points(0.0f, nullptr, in, nullptr, out);
}

TEST(PoseAnchorKernel, TransformsOffsetsAndFlagsGroundedItems) {
    for (bool separate : {false, true}) {
        PosePtr pose = make_pose(separate);
        ASSERT_EQ(pose->world_count != 0, separate);
        // For 16 joints this is 1392 + 17 * 64 = 2480 bytes with separate world matrices and 1392
        // + 64 = 1456 without.
        EXPECT_EQ(pose->block_size(), 16 * 87 + ((separate ? 16 : 0) + 1) * 64);
        PoseAnchorSet set;
        set.primary_joint0 = 1, set.secondary_joint0 = 2, set.primary_joint1 = 3, set.secondary_joint1 = 0;
        // Side 0 primary: rows X, Y, Z, T chosen so that every lane of the formula shows.
        set_matrix(pose.get(), 1, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 1, 10, 3, 1});
        translate(pose.get(), 2, 0, kAnchorGroundHeight, 0);  // the toe items (y offset 0) at the ground
        translate(pose.get(), 3, 0, 10, 0);
        // nextafter gives the smallest float above the ground height, which shows that the ground
        // test has no tolerance.
        translate(pose.get(), 0, 0, std::nextafter(kAnchorGroundHeight, 1.0f), 0);
        run_anchor_kernel(&set, pose.get());

        const float* c3 = pose_offset_tables().anchor_offsets[2];
        const ListItem32& item2 = set.sides[0].items[2];
        // With row vectors, an offset (a, b, c) becomes a * X + b * Y + c * Z + T. Here that is (1
        // - b, 10 + a, 3 + 2c), so swapped rows or columns would give other numbers.
        EXPECT_FLOAT_EQ(item2.pos[0], 1 - c3[1]);
        EXPECT_FLOAT_EQ(item2.pos[1], 10 + c3[0]);
        EXPECT_FLOAT_EQ(item2.pos[2], 3 + 2 * c3[2]);
        EXPECT_FLOAT_EQ(item2.pos[3], 1.0f);
        EXPECT_EQ(set.sides[0].items[0].on_ground, 1);  // exactly at the ground
        EXPECT_EQ(set.sides[0].items[1].on_ground, 1);
        EXPECT_EQ(item2.on_ground, 0);
        // The side's flag is set as soon as one of its items is grounded: items 0 and 1 are, item
        // 2 is not.
        EXPECT_EQ(set.sides[0].any_on_ground, 1);
        EXPECT_EQ(set.sides[1].items[0].on_ground, 0);  // a hair above
        EXPECT_EQ(set.sides[1].any_on_ground, 0);

        // A NaN fails every ordered comparison, so a test for "at or below the ground" would leave
        // the item unflagged, whereas "not above the ground" flags it. Rewriting the condition
        // changes this result.
        translate(pose.get(), 0, 0, std::numeric_limits<float>::quiet_NaN(), 0);
        run_anchor_kernel(&set, pose.get());
        EXPECT_EQ(set.sides[1].items[0].on_ground, 1);  // NaN counts as grounded
        EXPECT_EQ(set.sides[1].any_on_ground, 1);
    }
}

TEST(PoseAnchorKernel, SkipsEntitiesWithoutAPoseOrAJointAndChecksSizes) {
    PosePtr pose = make_pose(false);
    PoseAnchorSet set;
    // 42 is a marker: it survives for as long as the kernel leaves the set alone.
    set.sides[0].items[3].pos[1] = 42.0f;
    run_anchor_kernel(&set, pose.get());  // joints still invalid
    EXPECT_EQ(set.sides[0].items[3].pos[1], 42.0f);
    set.primary_joint0 = 1, set.secondary_joint0 = 2, set.primary_joint1 = 3, set.secondary_joint1 = 0;
    run_anchor_kernel(&set, nullptr);
    EXPECT_EQ(set.sides[0].items[3].pos[1], 42.0f);
    // The joints run from 0 to 15. One index out of range skips the entire set, even side 0, whose
    // two joints are valid.
    set.secondary_joint1 = 16;  // past the joints
    run_anchor_kernel(&set, pose.get());
    EXPECT_EQ(set.sides[0].items[3].pos[1], 42.0f);

    // Within this scope a fatal error arrives as a FatalThrown exception, so the test can expect
    // it and go on.
    FatalScope fatal;
    // The joint is made valid again so that the block size, one byte short, is the sole reason for
    // the failure.
    set.secondary_joint1 = 0;
    ComponentRef in[2] = {{sizeof(PoseAnchorSet), &set}, {pose->block_size() - 1, pose.get()}};
    ComponentRef out[1] = {{sizeof(PoseAnchorSet), &set}};
    EXPECT_THROW(system_pose_anchor_points(0, nullptr, in, nullptr, out), FatalThrown);
    in[1].size = pose->block_size();
    // The input size is right again, and now the output is 16 bytes smaller than the 560 of a full
    // set.
    out[0].size = 544;
    EXPECT_THROW(system_pose_anchor_points(0, nullptr, in, nullptr, out), FatalThrown);
}

TEST(PosePointKernel, TwelvePointsWithTheirOwnFlags) {
    PosePtr pose = make_pose(true);
    PosePointSet set;
    for (int k = 0; k < 12; ++k) {
        set.joints[k] = static_cast<int16_t>(4 + k);
        // x carries the number k and y is 1 except for point 5, which sits exactly at its ground
        // height. That must flag point 5 and leave point 4 unflagged.
        translate(pose.get(), 4 + k, static_cast<float>(k), k == 5 ? kPointGroundHeight : 1.0f, 0.0f);
    }
    ComponentRef in[2] = {{sizeof(PosePointSet), &set}, {pose->block_size(), pose.get()}};
    ComponentRef out[1] = {{sizeof(PosePointSet), &set}};
    system_pose_points(0, nullptr, in, nullptr, out);
    // Entries 4 and 5 have no offset: the joints' own positions.
    EXPECT_EQ(set.points[4].pos[0], 4.0f);
    EXPECT_EQ(set.points[4].pos[1], 1.0f);
    EXPECT_EQ(set.points[5].pos[1], kPointGroundHeight);
    EXPECT_EQ(set.points[5].on_ground, 1);
    EXPECT_EQ(set.points[4].on_ground, 0);
    // Entries 2 and 3 of the table share one offset, compared here byte for byte over all four
    // floats.
    EXPECT_EQ(std::memcmp(pose_offset_tables().points[2].offset, pose_offset_tables().points[3].offset, 16), 0);
}

// Gives entities 1, 3 and 5 an element in each of the three tables but lists just 1 and 3, so
// entity 5 shows whether unlisted elements stay untouched. The test owns the job system, tables,
// pose and list; the scripts work on the same objects through globals.
class PoseJobsTest : public ScriptFixture {
protected:
    SystemPtr js{JobSystem::create(2)};
    TablePtr refs = make_table<ModelPoseRef>(8), anchors = make_table<PoseAnchorSet>(8), points = make_table<PosePointSet>(8);
    PosePtr pose = make_pose(false);
    EntityList list = list_of({1, 3});

    void SetUp() override {
        ScriptFixture::SetUp();
        for (int e : {1, 3, 5}) {
            // insert hands back the element's storage, and the placement new constructs the
            // component in it.
            new (refs->insert(e)) ModelPoseRef{0, pose.get()};
            new (anchors->insert(e)) PoseAnchorSet();
            new (points->insert(e)) PosePointSet();
        }
        // Joint j sits at x = j, so an item's x minus its offset names the joint it was computed
        // from.
        for (int j = 0; j < 16; ++j) translate(pose.get(), j, static_cast<float>(j), 1.0f, 0.0f);
        global("js", g_job_system_class, js.get());
        table_global("refs", g_model_pose_ref_class, refs.get());
        table_global("anchor_table", g_pose_anchor_set_class, anchors.get());
        table_global("point_table", g_pose_point_set_class, points.get());
        global("list", g_entity_list_class, &list);
        run("aj = PoseAnchorJobs(4) aj.poseRefs = refs aj.anchors = anchor_table "
            "pj = PosePointJobs(4) pj.poseRefs = refs pj.points = point_table");
    }
    void TearDown() override {
        // Tasks still running would write to tables that are about to be destroyed, so both jobs
        // are waited for first. Then the script objects are dropped and collected while the Lua
        // state still exists.
        run("aj:wait() pj:wait() aj = nil pj = nil");
        collect();
        ScriptFixture::TearDown();
    }
    void global(const char* name, LuaBoundClass& c, void* object) {
        LuaBinding::push_object(L, &c.descriptor, object);
        lua_setglobal(L, name);
    }
    void table_global(const char* name, LuaBoundClass& c, ComponentTable* table) {
        push_table_of(L, table, &c.descriptor);
        lua_setglobal(L, name);
    }
    PoseAnchorSet* anchor(int e) { return static_cast<PoseAnchorSet*>(anchors->element(e)); }
};

TEST_F(PoseJobsTest, RecordsAreKeptForAnEqualListAndRebuiltOnAnyChange) {
    EXPECT_EQ(number("aj:instance_size()"), 192);
    run("aj:update(list, 0.016, js, 1) aj:wait()");
    ASSERT_EQ(anchor(1)->primary_joint0, 1);  // foot_lft
    EXPECT_EQ(anchor(1)->secondary_joint0, 2);
    EXPECT_EQ(anchor(3)->primary_joint1, 3);
    EXPECT_EQ(anchor(3)->secondary_joint1, 0);
    EXPECT_FLOAT_EQ(anchor(3)->sides[1].items[0].pos[0], pose_offset_tables().anchor_offsets[0][0]);  // on joint 0
    // Entity 5 has a pose and a set but is not in the list, so its position is still zero.
    EXPECT_EQ(anchor(5)->sides[0].items[0].pos[0], 0.0f);  // not listed

    const int64_t allocations = js->allocations();
    // The index is overwritten by hand. A fresh lookup would put 1 back; kept records leave 3, and
    // the item then follows joint 3 at x = 3.
    anchor(1)->primary_joint0 = 3;  // the kept records do not look joints up again
    run("aj:update(list, 0.016, js, 1) aj:wait()");
    EXPECT_EQ(anchor(1)->primary_joint0, 3);
    EXPECT_FLOAT_EQ(anchor(1)->sides[0].items[2].pos[0], 3.0f + pose_offset_tables().anchor_offsets[2][0]);
    // Running an equal list again takes no new allocation from the job system.
    EXPECT_EQ(js->allocations(), allocations);

    list.entities[1] = 5;  // one changed byte rebuilds every record
    run("aj:update(list, 0.016, js, 1) aj:wait()");
    // The hand-written 3 is gone, which proves the lookup ran again for entity 1 although its own
    // list entry did not change.
    EXPECT_EQ(anchor(1)->primary_joint0, 1);
    EXPECT_EQ(anchor(5)->secondary_joint1, 0);

    // An empty list posts nothing and leaves an outstanding task for wait.
    run("aj:update(list, 0.016, js, 1)");
    EntityList empty = EntityList::make();
    global("empty", g_entity_list_class, &empty);
    // The first wait finishes the task from the update before. The second has nothing left to wait
    // for and must simply return.
    run("aj:update(empty, 0.016, js, 1) aj:wait() aj:wait()");
}

TEST_F(PoseJobsTest, AReplacedPoseOrTableIsTakenAtTheNextUpdate) {
    run("aj:update(list, 0.016, js, 1) aj:wait()");
    const float offset = pose_offset_tables().anchor_offsets[2][0];
    ASSERT_FLOAT_EQ(anchor(1)->sides[0].items[2].pos[0], 1.0f + offset);

    // Entity 1's pose is replaced in its reference: the kept records read the new one.
    PosePtr moved = make_pose(false);
    // The new pose shifts each joint by 10 in x, so joint 1 moves from 1 to 11.
    for (int j = 0; j < 16; ++j) translate(moved.get(), j, 10.0f + static_cast<float>(j), 1.0f, 0.0f);
    static_cast<ModelPoseRef*>(refs->element(1))->pose = moved.get();
    run("aj:update(list, 0.016, js, 1) aj:wait()");
    EXPECT_FLOAT_EQ(anchor(1)->sides[0].items[2].pos[0], 11.0f + offset);
    // Entity 3 still refers to the first pose, so its result stays as before.
    EXPECT_FLOAT_EQ(anchor(3)->sides[0].items[2].pos[0], 1.0f + offset);

    // A new anchor table for the same list: its sets get their joints and points, the old table
    // is left alone.
    TablePtr fresh = make_table<PoseAnchorSet>(8);
    for (int e : {1, 3}) new (fresh->insert(e)) PoseAnchorSet();
    table_global("fresh", g_pose_anchor_set_class, fresh.get());
    // -5 is a marker in the old table. Another write to that table would turn it back into 1 +
    // offset.
    anchor(3)->sides[0].items[2].pos[0] = -5.0f;
    run("aj.anchors = fresh aj:update(list, 0.016, js, 1) aj:wait()");
    const auto* set = static_cast<const PoseAnchorSet*>(fresh->element(3));
    EXPECT_EQ(set->primary_joint0, 1);
    EXPECT_FLOAT_EQ(set->sides[0].items[2].pos[0], 1.0f + offset);
    EXPECT_FLOAT_EQ(anchor(3)->sides[0].items[2].pos[0], -5.0f);
    run("aj.anchors = anchor_table");
    // fresh and moved are destroyed when the test body ends, before TearDown runs. The job object
    // and entity 1's reference are therefore pointed back to the fixture's table and pose.
    static_cast<ModelPoseRef*>(refs->element(1))->pose = pose.get();
}

TEST_F(PoseJobsTest, PointJobsAndScriptViews) {
    run("pj:update(list, 0.016, js, 2) pj:wait()");
    const auto* set = static_cast<const PosePointSet*>(points->element(3));
    // The fixture never sets these indices: update found each point's joint by name, and point k's
    // name sits at joint 4 + k.
    for (int k = 0; k < 12; ++k) EXPECT_EQ(set->joints[k], 4 + k);
    // Point 4 has no offset and belongs to joint 4 + 4 = 8, so its x is 8.
    EXPECT_EQ(set->points[4].pos[0], 8.0f);
    global("ps", g_pose_point_set_class, points->element(3));
    EXPECT_EQ(number("ps.point4.pos.x"), 8.0);
    EXPECT_EQ(number("ps:instance_size()"), 416);

    run("aj:update(list, 0.016, js, 1) aj:wait()");
    global("set", g_pose_anchor_set_class, anchor(1));
    EXPECT_EQ(number("set:instance_size()"), 560);
    // The same item is reached in two ways: by method and then property, and by property and then
    // method with an enum value.
    EXPECT_TRUE(truth("set:side(1).item3.pos.x == set.side1:item(PoseAnchorIndex.item3).pos.x"));
    EXPECT_TRUE(truth("set.side0:item(2).onGround == false"));
    run("n = 0 for i, item in set.side0:items() do n = n + i end");
    // items() counts from 1, so eight items add up to 1 + ... + 8 = 36. item() counts from 0,
    // which is why 8 is refused below.
    EXPECT_EQ(number("n"), 36);
    EXPECT_NE(run_error("set:side(2)").find("side"), std::string::npos);
    EXPECT_NE(run_error("set.side0:item(8)").find("index"), std::string::npos);
    run_error("aj:update(5, 0.016, js, 1)");
}

TEST_F(PoseJobsTest, AnyInsideTestsOnlyGroundedItems) {
    Polygon2 square;
    square.init();
    const Point2 corners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    square.set_points(Span8{4, corners});
    global("square", g_polygon2_class, &square);
    PoseAnchorSet* set = anchor(1);
    global("set", g_pose_anchor_set_class, set);
    // x and z, entries 0 and 2 of the position, are the coordinates tested against the polygon.
    set->sides[0].items[5].pos[0] = 0.5f, set->sides[0].items[5].pos[2] = 0.5f;  // inside, not grounded
    EXPECT_FALSE(truth("set.side0:anyInside(square)"));
    // Just the item's own flag is set here, not any_on_ground, and that is enough for the next
    // check to find it.
    set->sides[0].items[6].on_ground = 1;
    set->sides[0].items[6].pos[0] = 1.0f, set->sides[0].items[6].pos[2] = 0.5f;  // grounded, on an edge
    EXPECT_TRUE(truth("set.side0:anyInside(square)"));
    // Item 6 is now grounded but outside, and item 5 still inside but not grounded. No single item
    // meets both conditions, so the answer is false.
    set->sides[0].items[6].pos[0] = 1.5f;
    EXPECT_FALSE(truth("set.side0:anyInside(square)"));
    square.release();
}

}  // namespace
