// The Pose script class: lookups, matrices, flags, properties and checked joint arguments.
#include <gtest/gtest.h>

#include <cmath>

#include "render/joint_handle.h"
#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

// A chain of three joints, Root, Arm and Hand, is built natively and published to Lua as the
// global "pose". The tests call it from script and check either the script's results or the native
// fields, so both directions of the binding are covered. Joint handles pair that same pose with
// one index, and what they write to the joint shows in world values only after
// update_world_transforms.
extern LuaBoundClass g_pose_class;

namespace {

struct PoseScript : ScriptFixture {
    Pose* pose = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        const char* names[] = {"Root", "Arm", "Hand"};
        const int16_t parents[] = {kInvalidJoint, 0, 1};
        pose = Pose::create("rig", 3, names, parents, nullptr, false);
        // The last row is the translation, so Arm stands 2 above Root. Hand keeps its identity
        // matrix and therefore also has world y 2.
        float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 2, 0, 1};
        pose->set_local_transform(1, m);
        LuaBinding::push_object(L, &g_pose_class.descriptor, pose);
        lua_setglobal(L, "pose");
    }
    void TearDown() override {
        // The script globals still name the pose, so the script side ends before the pose is
        // freed.
        ScriptFixture::TearDown();
        Pose::free(pose);
    }
};

TEST_F(PoseScript, LookupsMatricesAndFlags) {
    EXPECT_EQ(number("pose:instance_size()"), 3 * 87 + 4 * 64);
    EXPECT_EQ(number("pose:find_joint('HAND')"), 2);
    EXPECT_EQ(number("pose:find_joint_by_name('arm')"), 1);
    // A nil name is answered like a name not found, with -1, and raises no error.
    EXPECT_EQ(number("pose:find_joint_by_name(nil)"), -1);
    EXPECT_EQ(number("pose:parent(2)"), 1);
    run("pose:update_world_transforms()");
    EXPECT_EQ(number("pose:world_matrix(2):get(3, 1)"), 2);
    // The user flag starts set, so the comparison with false fails.
    EXPECT_FALSE(truth("pose:get_user_flag() == false"));
    run("pose:set_user_flag(false) pose.enabled = false");
    EXPECT_EQ(pose->user_flag, 0);
    EXPECT_EQ(pose->enabled, 0);
    run("pose.name = 'other'");
    EXPECT_EQ(text("pose.name"), "other");
    EXPECT_EQ(number("pose.root_scale.x"), 1);
}

TEST_F(PoseScript, JointArgumentsAreChecked) {
    EXPECT_NE(run_error("pose:world_matrix(3)").find("joint 0 to 2"), std::string::npos);
    EXPECT_NE(run_error("pose:parent(-1)").find("joint 0 to 2"), std::string::npos);
    // A parent needs a lower index than its child: 2 cannot be the parent of 1, while 0 is
    // accepted for joint 2 below.
    EXPECT_NE(run_error("pose:set_parent(1, pose, 2)").find("before the child"), std::string::npos);
    EXPECT_NE(run_error("pose:set_parent(1, 5, 0)").find("Pose"), std::string::npos);
    run("pose:set_parent(2, pose, 0)");
    EXPECT_EQ(pose->parent(2), 0);
}

TEST_F(PoseScript, JointHandlesReadAndWriteTheirJoint) {
    push_joint_handle(L, pose, 2);
    lua_setglobal(L, "hand");
    push_joint_handle(L, pose, 0);
    lua_setglobal(L, "root");
    // A handle without a pose can be pushed and asked is_valid, but reading its position raises an
    // error.
    push_joint_handle(L, nullptr, 0);
    lua_setglobal(L, "none");
    // Joint names are stored in lower case, so "Hand" comes back as "hand".
    EXPECT_EQ(text("hand:name()"), "hand");
    EXPECT_TRUE(truth("hand:is_valid()"));
    EXPECT_FALSE(truth("none:is_valid()"));
    EXPECT_TRUE(truth("root.parent == nil"));
    EXPECT_EQ(text("hand.parent:name()"), "arm");
    EXPECT_EQ(number("hand.pose:find_joint('HAND')"), 2);
    run("pose:update_world_transforms()");
    EXPECT_EQ(number("hand.position.y"), 2);
    // The local translation changes; the world position is seen after the world pass.
    run("hand:set_position(Float4ValueA(0, 5, 0, 1))");
    EXPECT_EQ(pose->world_dirty, 1);
    EXPECT_EQ(number("hand:get_position().y"), 2);
    run("pose:update_world_transforms()");
    // Hand's new local 5 is added to Arm's 2.
    EXPECT_EQ(number("hand:get_position().y"), 7);
    EXPECT_EQ(number("hand:transform_point(Float4ValueA(1, 0, 0, 0)).x"), 1);
    EXPECT_EQ(number("hand:transform_direction(Float4ValueA(0, 0, 1, 0)).y"), 0);
    // This quaternion is 90 degrees about z; being of unit length, it must leave the scale at 1.
    run("hand.rotation = Float4ValueA(0, 0, math.sqrt(0.5), math.sqrt(0.5)) pose:update_world_transforms()");
    EXPECT_NEAR(number("hand.rotation.z"), std::sqrt(0.5), 1e-5);
    EXPECT_NEAR(number("hand:world_transform().scale"), 1, 1e-6);
    EXPECT_NE(run_error("none:get_position()").find("names no joint"), std::string::npos);
}

}  // namespace
