// Script classes of the pose jobs: slots from scripts, heap-only blenders, the culling block's
// size and the key-joint settings.
#include <gtest/gtest.h>

#include "render/pose_jobs.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;
extern LuaBoundClass g_joint_mask_class;
extern LuaBoundClass g_pose_job_source_class;
extern LuaBoundClass g_pose_copy_jobs_class;

namespace {

struct PoseJobsScript : ScriptFixture {
    Pose* driven = nullptr;
    Pose* anchor = nullptr;
    JointMask* mask = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        driven = Pose::create(10, 0);
        anchor = Pose::create(3, 3);
        mask = JointMask::create("m", 5);
        LuaBinding::push_object(L, &g_pose_class.descriptor, driven);
        lua_setglobal(L, "driven");
        LuaBinding::push_object(L, &g_pose_class.descriptor, anchor);
        lua_setglobal(L, "anchor");
        LuaBinding::push_object(L, &g_joint_mask_class.descriptor, mask);
        lua_setglobal(L, "mask");
    }
    void* jobs_table() {
        lua_getglobal(L, "jobs");
        void* p = LuaBinding::to_native(L, &g_pose_copy_jobs_class.descriptor, -1, nullptr);
        lua_pop(L, 1);
        return p;
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        Pose::free(driven);
        Pose::free(anchor);
        JointMask::free(mask);
    }
};

TEST_F(PoseJobsScript, SlotsAndHeapBlenders) {
    run("jobs = PoseCopyJobs(2) slot = jobs:add(driven, anchor, 1, QuatTransform(), true, true)");
    EXPECT_TRUE(truth("slot.in_use"));
    EXPECT_TRUE(truth("slot:get_blender() == nil"));
    run("slot:set_blender(PoseJobRotationBlend.create(QuatTransform(), 1.5, 0))");
    EXPECT_TRUE(truth("slot:get_blender() ~= nil"));
    // A blender that lives inside its script value would be deleted by the slot: refused.
    EXPECT_NE(run_error("slot:set_blender(PoseJobAxisRotation(QuatTransform(), 1, 0))").find("made with create"), std::string::npos);
    EXPECT_NE(run_error("jobs:add(driven, anchor, 3, QuatTransform(), true, true)").find("joint of the anchor"), std::string::npos);
    run("jobs:remove_anchor(anchor)");
    EXPECT_FALSE(truth("slot.in_use"));
    run("jobs:add(driven, anchor, 0, QuatTransform(), true, true) jobs:add(anchor, anchor, 0, QuatTransform(), true, true)");
    // Full: a driven pose that has a slot is replaced in place; a new one gets nil.
    EXPECT_TRUE(truth("jobs:add(driven, anchor, 2, QuatTransform(), true, true) ~= nil"));
    Pose* third = Pose::create(1, 0);
    LuaBinding::push_object(L, &g_pose_class.descriptor, third);
    lua_setglobal(L, "third");
    EXPECT_TRUE(truth("jobs:add(third, anchor, 0, QuatTransform(), true, true) == nil"));
    // The job source is the same table under its own class: not a PoseCopyJobs to scripts.
    run("source = jobs:as_job_source()");
    lua_getglobal(L, "source");
    EXPECT_EQ(LuaBinding::to_native(L, &g_pose_job_source_class.descriptor, -1, nullptr), jobs_table());
    lua_pop(L, 1);
    EXPECT_FALSE(run_error("PoseCopyJobs.remove(source, driven)").empty());
    run("jobs = nil source = nil");
    collect();
    Pose::free(third);
    EXPECT_EQ(number("mask:instance_size()"), 384);
}

// A blender made by create belongs to its script value until a slot takes it: one never given to
// a slot goes back to the heap with its value; one a slot holds is the slot's alone.
TEST_F(PoseJobsScript, CreatedBlendersAreOwnedOnce) {
    run("jobs = PoseCopyJobs(2) slot = jobs:add(driven, anchor, 1, QuatTransform(), true, true)"
        " other = jobs:add(anchor, anchor, 0, QuatTransform(), true, true)");
    for (int i = 0; i < 4; ++i) collect();
    // (The script machine's own blocks come and go too: a leak shows as hundreds of blocks.)
    const int64_t before = engine_heap().live_blocks();
    run("for i = 1, 300 do PoseJobRotationBlend.create(QuatTransform(), 1, 0) PoseJobAxisRotation.create(QuatTransform(), 1, 0) end");
    for (int i = 0; i < 4; ++i) collect();
    EXPECT_LT(engine_heap().live_blocks() - before, 200);
    run("b = PoseJobAxisRotation.create(QuatTransform(), 1, 0) slot:set_blender(b) slot:set_blender(b)");
    // Held by one slot: another slot refuses it, and its value's collection leaves it to the slot
    // (which destroys it once, when cleared).
    EXPECT_NE(run_error("other:set_blender(b)").find("made with create"), std::string::npos);
    EXPECT_NE(run_error("other:set_blender(slot:get_blender())").find("made with create"), std::string::npos);
    run("b = nil");
    collect();
    EXPECT_TRUE(truth("slot:get_blender() ~= nil"));
    run("slot:clear()");
    EXPECT_TRUE(truth("slot:get_blender() == nil"));
    run("jobs = nil slot = nil other = nil");
    collect();
}

TEST_F(PoseJobsScript, SettingsModule) {
    const float saved = KeyJointAdjustSettings::angle_scale_1;
    run("KeyJointAdjustSettings.set_angle_scale_1(12.5)");
    EXPECT_FLOAT_EQ(KeyJointAdjustSettings::angle_scale_1, 12.5f);
    EXPECT_EQ(number("KeyJointAdjustSettings.get_angle_scale_1()"), 12.5);
    KeyJointAdjustSettings::angle_scale_1 = saved;
}

}  // namespace
