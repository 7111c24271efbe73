#include <gtest/gtest.h>

#include <vector>

#include "game/state/jobs/job_list.h"
#include "render/pose.h"
#include "scene/entity_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/modules/entity_jobs.h"
#include "script/modules/object_transform.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;

namespace {

class EntityJobsScript : public ScriptFixture {};

TEST_F(EntityJobsScript, AttachRunAndRelease) {
    JobList list;
    std::vector<float> block(4 * (kEntityStateFixedRows + 1), 0.0f);
    EntityObject entity{reinterpret_cast<unsigned char*>(block.data()), 1, 2};
    Pose* pose = Pose::create(1, 0);
    float target[8] = {3, 0, 0, 0};
    LuaBinding::push_object(L, &g_job_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    LuaBinding::push_object(L, &g_entity_object_class.descriptor, &entity);
    lua_setglobal(L, "entity");
    LuaBinding::push_object(L, &g_pose_class.descriptor, pose);
    lua_setglobal(L, "pose");
    // Any bound object serves as the aim target; its first four floats are the position.
    LuaBinding::push_object(L, &g_entity_object_class.descriptor, target);
    lua_setglobal(L, "target");
    run(R"(
        local aim = AimJob()
        assert(aim:job() == nil)
        aim:attach(list, entity, target)
        assert(aim:job() ~= nil and list.live == 1)
        aim:set_params(0, 1, 0, Float4ValueA(), Float4ValueA(), Float4ValueA(1, 0, 0, 0))
        aim:touch()
        _G.aim = aim
        local marker = GroundMarkerJob()
        marker:attach(list, entity, pose)
        assert(list.live == 2)
        marker:release()
        marker:release()
        assert(list.live == 1)
        local place = PlacementJob()
        place:set_params(Float4ValueA(), -3, "hand", 1, 2, 3)
    )");
    ASSERT_EQ(list.live(), 1);
    EntitySlot* slot = entity_slot(block.data(), entity.state_size(), 2);
    ASSERT_NE(slot, nullptr);
    run("assert(aim:job() ~= nil)");
    lua_getglobal(L, "aim");
    auto* aim = static_cast<AimJob*>(LuaBinding::to_native(L, &g_aim_job_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    job_run_inline(aim->record, 0.0f);
    EXPECT_FLOAT_EQ(slot->forward[0], 1.0f);
    run("aim:release(); aim:release()");
    EXPECT_EQ(list.live(), 0);
    EXPECT_NE(run_error("AimJob():attach(entity, entity, target)").find("JobList"), std::string::npos);
    Pose::free(pose);
}

TEST_F(EntityJobsScript, Vec4FieldReadsARectangle) {
    run("return {rect = {1, 2}, full = {1, 2, 3, 4}}", 1);
    const LuaStackRef ref{L, lua_gettop(L)};
    float r[4];
    ref.get_vec4_field("rect", r);
    const float s = kVec4FieldScale;
    EXPECT_FLOAT_EQ(r[0], 2 * s);
    EXPECT_FLOAT_EQ(r[1], 1 * s);
    EXPECT_FLOAT_EQ(r[2], 3 * s);
    EXPECT_FLOAT_EQ(r[3], 2 * s);
    ref.get_vec4_field("full", r);
    EXPECT_FLOAT_EQ(r[2], 5 * s);
    EXPECT_FLOAT_EQ(r[3], 5 * s);
    ref.get_vec4_field("missing", r);
    EXPECT_EQ(r[2], kVec4FieldDefault[2]);
    lua_pop(L, 1);
}

}  // namespace
