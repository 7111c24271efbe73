// The look-at controller's parameter set: made through the set's module with the cone-weight
// driver as its one node type and bound to the controller's rig, it reads the rig's parameter
// table, lays its outputs out in the parameter value block, and the rig's update turns the rig
// joints its first-pass drivers name.
#include <gtest/gtest.h>

#include <cmath>

#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "script/modules/look_at_controller.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_look_at_rig_class;

namespace {

// root(0) - spine(1) - arm(2), each one unit up its parent.
class LookAtParams : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        static const char* const kNames[] = {"root", "spine", "arm"};
        static const int16_t kParents[] = {-1, 0, 1};
        static const int16_t kChannels[] = {0, 0, 0};
        pose = Pose::create(NameArg("rig"), 3, kNames, kParents, kChannels, false);
        ASSERT_NE(pose, nullptr);
        for (int j = 0; j < 3; ++j) {
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, j ? 1.0f : 0.0f, 0, 1};
            pose->set_local_transform(j, m);
        }
        pose->update_world_transforms();
        LuaBinding::push_object(L, &g_pose_class.descriptor, pose);
        lua_setglobal(L, "pose");
    }
    void TearDown() override {
        run("r = nil");
        collect();
        Pose::free(pose);
        ScriptFixture::TearDown();
    }
    // The table of a rig whose cone node weighs the root's up axis against `axis`, its weight
    // turning the arm a quarter about z; the look-at entry aims from the spine.
    static std::string table(const char* axis) {
        return std::string("{driver_setup = {source = {{type = 'cone_weight_driver', name = 'lean', joint = 'root', axis = ") +
               axis +
               ", angle = 90}},"
               "  driven = {{joint = 'arm', target = 'arm', position = Float4ValueA(0, 100, 0, 0),"
               "             rotation = Float4ValueA(0, 0, 0, 0),"
               "             drivers = {{source = 'lean', rotation = Float4ValueA(0, 0, 1.5707964, 0)}}}}},"
               " look_at = {joints = {aim_joint = 'spine', origin_joint = 'spine', follow_links = {}},"
               "            look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0}, look_joints = {}}}}";
    }
    LookAtController& controller() {
        run("return r.controller", 1);
        auto* c = static_cast<LookAtController*>(
            LuaBinding::to_native(L, &g_look_at_controller_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return *c;
    }
    Pose* pose = nullptr;
};

TEST_F(LookAtParams, TheRigTurnsTheJointItsParameterSetDrivesByTheNodesWeight) {
    const struct {
        const char* axis;
        float arm_x_row[3];  // the arm's local x axis after the update
    } cases[] = {
        {"Float4ValueA(0, 1, 0, 0)", {0.0f, 1.0f, 0.0f}},   // the root stands along the axis: weight 1, a quarter turn
        {"Float4ValueA(0, -1, 0, 0)", {1.0f, 0.0f, 0.0f}},  // outside the cone: weight 0, no turn
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        run("r = LookAtRig() configured = r:configure(pose, " + table(c.axis) + ")");
        EXPECT_TRUE(truth("configured"));
        LookAtController& ctl = controller();
        ASSERT_NE(ctl.params, nullptr);
        // One node of kind 3, its output the first float of the value block.
        const ParamLayout layout = ctl.params->layout();
        ASSERT_EQ(layout.count, 1);
        EXPECT_EQ(layout.entries[0].kind, 3);
        EXPECT_EQ(layout.entries[0].base, 0);
        EXPECT_EQ(ctl.node_pool.live, 1);  // the node came from the controller's node block
        run("r:look_at(Float4ValueA(0, 2, 5, 0)) r:update(pose, 1 / 60)");
        const float* arm = pose->local_matrix(2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(arm[k], c.arm_x_row[k], 1e-4f) << k;
        EXPECT_NEAR(arm[13], 0.0f, 1e-6f);  // a rig joint carries its rotation alone
        // The spine the driven joint hangs under took the driven joint's offset.
        EXPECT_NEAR(pose->local_matrix(1)[13], 1.0f, 1e-6f);
    }
    // Configuring again gives the first set-up's node back before the new one is made.
    run("r:configure(pose, " + table("Float4ValueA(0, 1, 0, 0)") + ")");
    EXPECT_EQ(controller().node_pool.live, 1);
}

TEST_F(LookAtParams, BadParameterDataIsAScriptErrorAndLeavesTheSetEmpty) {
    run("r = LookAtRig()");
    const std::string e = run_error("r:configure(pose, {driver_setup = {source = 5, driven = {}}})");
    EXPECT_NE(e.find("source: table expected"), std::string::npos) << e;
    EXPECT_EQ(controller().params->layout().count, 0);
    EXPECT_EQ(controller().node_pool.live, 0);
    EXPECT_NE(run_error("r:configure(r, {})").find("Pose expected"), std::string::npos);
    // Without a look_at entry only the set is loaded.
    run("only_set = r:configure(pose, " + table("Float4ValueA(0, 1, 0, 0)").replace(table("Float4ValueA(0, 1, 0, 0)").find(" look_at"), std::string::npos, "}") + ")");
    EXPECT_FALSE(truth("only_set"));
    EXPECT_EQ(controller().params->layout().count, 1);
}

}  // namespace
