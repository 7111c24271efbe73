/*
 * Runs script job objects against a native job list, entity and pose that the tests own and push
 * into Lua as globals. A script creates a job, attaches it to the list and sets its parameters;
 * the test then fetches the same object back, runs its record inline and reads the result from the
 * entity's slot in the float block. The list's live count ties the steps together: attaching
 * raises it, and releasing lowers it once. The last test stands apart and reads rectangle fields
 * from a Lua table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/state/jobs/job_list.h"
#include "render/pose.h"
#include "scene/entity_object.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/hosting/component_table.h"
#include "script/modules/entity_jobs.h"
#include "script/modules/object_transform.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_pose_class;

namespace {

class EntityJobsScript : public ScriptFixture {};

TEST_F(EntityJobsScript, AttachRunAndRelease) {
    JobList list;
    // Four floats per row, for the fixed rows and one more. The block starts at zero, so a
    // non-zero forward vector found later must have been written by a job.
    std::vector<float> block(4 * (kEntityStateFixedRows + 1), 0.0f);
    EntityObject entity{reinterpret_cast<unsigned char*>(block.data()), 1, 2};
    Pose* pose = Pose::create(1, 0);
    LuaBinding::push_object(L, &g_job_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    LuaBinding::push_object(L, &g_entity_object_class.descriptor, &entity);
    lua_setglobal(L, "entity");
    LuaBinding::push_object(L, &g_pose_class.descriptor, pose);
    lua_setglobal(L, "pose");
    // The job has no record until attach. The aim job is stored as a global so that it outlives
    // this chunk and can be run and released later. Releasing the marker twice must lower the live
    // count only from 2 to 1. The placement job takes its parameters without ever being attached,
    // so it never counts as live.
    run(R"(
        local target = Float4ValueA(3, 0, 0, 0)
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
    // Index -1 is the value just pushed. The pointer stays usable after the pop because the global
    // still references the object.
    auto* aim = static_cast<AimJob*>(LuaBinding::to_native(L, &g_aim_job_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    job_run_inline(aim->record, 0.0f);
    // The target is 3 units along x, and the direction written has unit length: 3 / 3 = 1.
    EXPECT_FLOAT_EQ(slot->forward[0], 1.0f);
    // The second release must change nothing, so the count ends at 0 and not at -1.
    run("aim:release(); aim:release()");
    EXPECT_EQ(list.live(), 0);
    EXPECT_NE(run_error("AimJob():attach(entity, entity, target)").find("JobList"), std::string::npos);
    Pose::free(pose);
}

// The jobs take only the classes they read, and keep what they read through while attached: the
// arguments dropped and collected, the job still reads them.
TEST_F(EntityJobsScript, AttachTakesTheClassesItReadsAndKeepsThem) {
    JobList list;
    std::vector<float> block(4 * (kEntityStateFixedRows + 1), 0.0f);
    EntityObject entity{reinterpret_cast<unsigned char*>(block.data()), 1, 2};
    LuaBinding::push_object(L, &g_job_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    LuaBinding::push_object(L, &g_entity_object_class.descriptor, &entity);
    lua_setglobal(L, "entity");
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case refused[] = {
        {"AimJob():attach(list, entity, ClipQueue())", "bad argument #3 to 'attach' (Float4ValueA expected, got ClipQueue)"},
        {"AimJob():attach(list, entity, Float4ValueB(3, 0, 0, 0))", "(Float4ValueA expected, got Float4ValueB)"},
        {"PlacementJob():attach(list, entity, ClipQueue())", "bad argument #3 to 'attach' (ComponentTable expected, got ClipQueue)"},
        {"PlacementJob():attach(list, entity, ComponentTable.create(8, 16, 1), ComponentCopyList())",
         "bad argument #4 to 'attach' (PlacementExtra expected (no script value is one: pass nil), got ComponentCopyList)"},
    };
    // The expected text is searched for inside the message, so any position that Lua puts in front
    // of it does not matter.
    for (const Case& c : refused) {
        const std::string error = run_error(c.code);
        EXPECT_NE(error.find(c.expected), std::string::npos) << c.code << ": " << error;
    }
    // A refused attach must fail before the job is counted in the list.
    EXPECT_EQ(list.live(), 0);

    // The aim target is a temporary and the table a local of this chunk, so after it ends only the
    // attached jobs can keep them alive. Collection runs several times because Lua reclaims an
    // object with a finalizer in a later cycle than the one that finalizes it.
    run(R"(
        aim = AimJob()
        aim:attach(list, entity, Float4ValueA(0, 0, 5, 0))
        aim:set_params(0, 1, 0, Float4ValueA(), Float4ValueA(0, 0, 1, 0), Float4ValueA(1, 0, 0, 0))
        place = PlacementJob()
        local t = ComponentTable.create(8, 16, 4)
        t:insert(3, Float4ValueA)
        place:attach(list, entity, t)
        place:set_params(Float4ValueA(), 3, "hand", 1, 2, 3)
        for _ = 1, 4 do collectgarbage() end
    )");
    ASSERT_EQ(list.live(), 2);
    lua_getglobal(L, "aim");
    auto* aim = static_cast<AimJob*>(LuaBinding::to_native(L, &g_aim_job_class.descriptor, -1, nullptr));
    lua_getglobal(L, "place");
    auto* place = static_cast<PlacementJob*>(LuaBinding::to_native(L, &g_placement_job_class.descriptor, -1, nullptr));
    // Both values are popped together once both pointers are read; the globals aim and place keep
    // the objects alive.
    lua_pop(L, 2);
    job_run_inline(aim->record, 0.0f);  // reads the dropped target
    job_run_inline(place->record, 0.0f);  // reads the dropped table's block (no extra: places nothing)
    EntitySlot* slot = entity_slot(block.data(), entity.state_size(), 2);
    ASSERT_NE(slot, nullptr);
    // The dropped target was 5 units along z, so the unit direction has 5 / 5 = 1 in its third
    // lane.
    EXPECT_FLOAT_EQ(slot->forward[2], 1.0f);
    EXPECT_EQ(place->record->inputs[2].size, static_cast<int64_t>(ComponentTable::byte_size(8, 16, 4)));
    // Jobs are released and collected here, while the list, entity and block they refer to are
    // still in scope.
    run("aim:release() place:release() aim, place = nil, nil for _ = 1, 4 do collectgarbage() end");
    EXPECT_EQ(list.live(), 0);
}

TEST_F(EntityJobsScript, Vec4FieldReadsARectangle) {
    run("return {rect = {1, 2}, full = {1, 2, 3, 4}}", 1);
    // An absolute index keeps naming the table even if a read pushes values above it.
    const LuaStackRef ref{L, lua_gettop(L)};
    float r[4];
    ref.get_vec4_field("rect", r);
    const float s = kVec4FieldScale;
    // The first two entries come out swapped: {1, 2} gives 2 and 1. The other two results fit sums
    // in which a missing entry counts as 1: 2 + 1 = 3 and 1 + 1 = 2. The full table gives 2 + 3 =
    // 5 and 1 + 4 = 5.
    EXPECT_FLOAT_EQ(r[0], 2 * s);
    EXPECT_FLOAT_EQ(r[1], 1 * s);
    EXPECT_FLOAT_EQ(r[2], 3 * s);
    EXPECT_FLOAT_EQ(r[3], 2 * s);
    ref.get_vec4_field("full", r);
    EXPECT_FLOAT_EQ(r[2], 5 * s);
    EXPECT_FLOAT_EQ(r[3], 5 * s);
    // r still holds the values of "full", so this shows that a missing field writes the default
    // and does not leave the output alone.
    ref.get_vec4_field("missing", r);
    EXPECT_EQ(r[2], kVec4FieldDefault[2]);
    lua_pop(L, 1);
}

}  // namespace
