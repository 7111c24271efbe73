/*
 * Checks how Lua scripts create frame writers and readers and fill their slots through named
 * members. The fixture publishes the tables of a native world as Lua globals, scripts assign them
 * to members of w and r, and the tests then fetch the native objects to compare slot pointers.
 * Readiness depends on the slots being filled, and a refused assignment must raise an error and
 * keep the earlier pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/sim/frames/world_frame.h"
#include "game/sim/plan/move_choice.h"
#include "game/sim/plan/option_choice.h"
#include "game/sim/plan/owner_plan.h"
#include "game/sim/plan/sim_values.h"
#include "script/binding/byte_block.h"
#include "script/hosting/component_table_script.h"
#include "tests/game/sim/frames/frame_fixture.h"
#include "tests/support/script_fixture.h"

namespace {

using WorldFrameScript = ScriptFixture;

TEST_F(WorldFrameScript, ObjectsFromATargetAndANameWithEmptySlots) {
    run("w = WorldFrameWriter(MoveChoice(), 'recorder') r = WorldFrameReader(MoveChoice(), 'player')");
    // Passes by raising no error; the same check given the reader below must fail with a message
    // that names the writer class.
    run("WorldFrameWriter.check(w)");
    EXPECT_FALSE(truth("w:slots_ready()"));
    EXPECT_FALSE(truth("r:slots_ready()"));
    EXPECT_NE(run_error("WorldFrameWriter.check(r)").find("WorldFrameWriter"), std::string::npos);
    EXPECT_FALSE(run_error("WorldFrameWriter(5, 'x')").empty());
}

// The fixture world's tables as scripts receive them: typed by their element class where the
// element has one, untyped otherwise, under the global t<writer slot>.
struct FrameSlotScript : ScriptFixture {
    // The Lua globals refer to these tables themselves, not to copies, which is why slot pointers
    // can be compared with world.tables. They must not be used after the world is gone.
    frame_test::FrameWorld world;
    void SetUp() override {
        ScriptFixture::SetUp();
        // k is the one-based slot number, so the table is at k - 1. Block slots have no table and
        // get no global: t16, t26 to t30 and t32 do not exist.
        for (int32_t k = 1; k <= kFrameSlotCount; ++k) {
            if (!world.tables[k - 1]) continue;
            LuaBoundClass* c = &g_component_table_class;
            switch (k) {
                case 14: c = &g_move_choice_class; break;
                case 18: c = &g_component38080_class; break;
                case 19: c = &g_member_slot_class; break;
                case 20: c = &g_component5872_class; break;
                case 21: c = &g_component2976_class; break;
                case 22: c = &g_component3184_class; break;
                default: break;
            }
            // The descriptor passed here gives the table its element type in Lua, and typed
            // members such as option_choices test for it.
            push_table_of(L, world.tables[k - 1], &c->descriptor);
            lua_setglobal(L, ("t" + std::to_string(k)).c_str());
        }
        run("w = WorldFrameWriter(MoveChoice(), 'recorder') r = WorldFrameReader(MoveChoice(), 'player')"
            " track = PathTrack(16) shorts = AlignedBlock(18, 8)");
        // The 16-bit block: alignment 4, five values.
        int32_t header[2] = {4, 5};
        // The header is written straight into the block's memory. Its count of five fits the 18
        // bytes requested above: 8 + 5 * 2.
        run("return shorts", 1);
        auto* block = static_cast<AlignedBlock*>(LuaBinding::to_native(L, &g_aligned_block_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        std::memcpy(block->data, header, sizeof header);
    }
    template <class T>
    T* object(const char* name, LuaBoundClass& c) {
        run(std::string("return ") + name, 1);
        auto* p = static_cast<T*>(LuaBinding::to_native(L, &c.descriptor, -1, nullptr));
        lua_pop(L, 1);
        return p;
    }
};

// Fills whatever object the global o names. Members are set by name, so the same text serves the
// writer and the reader although their slot indices differ. The pose links are left out because
// the reader is ready without them.
constexpr const char* kFill =
    "o.values32 = t1 o.words_a = t2 o.words_b = t3 o.texts_a = t4 o.values16_a = t5 o.texts_b = t6 "
    "o.values16_b = t7 o.events = t8 o.words_c = t9 o.records1640 = t10 o.values4 = t11 o.pose_targets = t12 "
    "o.move_choices = t14 o.records32 = t15 o.block_i32 = AlignedBlock(4, 4) o.records112_a = t17 "
    "o.path_track = track o.plan_states = t18 o.member_slots = t19 o.option_choices = t20 o.holders = t21 "
    "o.time_windows = t22 o.records112_b = t23 o.records560 = t24 o.records624 = t25 "
    "o.block1616 = AlignedBlock(1616, 16) o.block136 = AlignedBlock(136, 16) o.pairs8 = t31 "
    "o.block32 = AlignedBlock(32, 16) o.block_u16 = shorts o.block80 = AlignedBlock(80, 16) o.records112_c = t33";

TEST_F(FrameSlotScript, MembersFillEverySlotInEachObjectsNumbering) {
    run(std::string("o = w o.pose_links = t13 ") + kFill);
    run(std::string("o = r ") + kFill);
    EXPECT_TRUE(truth("w:slots_ready()"));
    EXPECT_TRUE(truth("r:slots_ready()"));
    auto* w = object<WorldFrameWriter>("w", g_world_frame_writer_class);
    auto* r = object<WorldFrameReader>("r", g_world_frame_reader_class);
    // Compares the table slots only; the blocks were created in Lua and have no counterpart in
    // world.tables.
    for (int32_t k = 0; k < kFrameSlotCount; ++k) {
        if (!world.tables[k]) continue;
        EXPECT_EQ(w->slots[k], world.tables[k]) << "writer slot " << k + 1;
    }
    // The reader: the move choices in slot 13, the 32-byte records in 14, slot 15 empty.
    EXPECT_EQ(r->slots[12], world.tables[13]);
    EXPECT_EQ(r->slots[13], world.tables[14]);
    EXPECT_EQ(r->slots[14], nullptr);
    EXPECT_EQ(r->slots[19], world.tables[19]);
    // An unset member reads as nil and a filled block member as plain true, while a table member
    // gives back a table object whose stride can be read.
    EXPECT_TRUE(truth("r.pose_links == nil and r.block80 == true and w.option_choices ~= nil"));
    EXPECT_EQ(number("w.values32.stride"), 32);
    // nil empties a slot, and the object is no longer ready.
    run("w.block80 = nil");
    EXPECT_EQ(w->slots[31], nullptr);
    EXPECT_FALSE(truth("w:slots_ready()"));
}

TEST_F(FrameSlotScript, WrongTablesAndBlocksAreScriptErrorsThatLeaveTheSlot) {
    // Puts valid tables in two slots first, so that the checks after the loop can tell a kept
    // pointer from a cleared one.
    run("w.option_choices = t20 w.values32 = t1");
    auto* w = object<WorldFrameWriter>("w", g_world_frame_writer_class);
    const struct {
        const char* code;
        const char* names;
    } cases[] = {
        {"w.option_choices = t1", "Component5872"},        // an untyped table for a typed slot
        {"w.values32 = t2", "32-byte"},                    // elements of another size
        {"w.values32 = t20", "32-byte"},                   // a typed table of other elements for an untyped slot
        {"w.block136 = AlignedBlock(100, 16)", "136"},     // too small a block
        {"w.block_u16 = AlignedBlock(8, 8)", "16-bit"},    // a header without its values
        {"w.path_track = shorts", "PathTrack"},
    };
    // The message operands are evaluated only on failure, when the code is run again to show its
    // error.
    for (const auto& c : cases) EXPECT_NE(run_error(c.code).find(c.names), std::string::npos) << c.code << ": " << run_error(c.code);
    EXPECT_EQ(w->slots[19], world.tables[19]);
    EXPECT_EQ(w->slots[0], world.tables[0]);
    // Index 29 belongs to block136, whose one assignment here was refused, so it is still empty.
    EXPECT_EQ(w->slots[29], nullptr);
}

}  // namespace
