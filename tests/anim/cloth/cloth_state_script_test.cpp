// The script classes of the cloth state channels.
#include <gtest/gtest.h>

#include "anim/cloth/cloth_state_channels.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"
#include "script/hosting/component_table_script.h"

// Builds recorder and player channels in Lua and checks the same objects from C++. The script
// leaves both channels as globals and gives them one component table; the native pointers fetched
// from those globals must hold that exact table. The table outlives the channels, which are
// collected before it is destroyed.
extern LuaBoundClass g_cloth_entity_element_class;
extern LuaBoundClass g_cloth_state_recorder_class;
extern LuaBoundClass g_cloth_state_player_class;

namespace {

class ClothChannelScript : public ScriptFixture {};

TEST_F(ClothChannelScript, ChannelsTakeTargetNameAndTable) {
    ComponentTable* table = ComponentTable::create(8, 16, 4);
    ASSERT_NE(table, nullptr);
    // The table is pushed with its element class, the type the rejected assignment below names in
    // its error.
    push_table_of(L, table, &g_cloth_entity_element_class.descriptor);
    lua_setglobal(L, "tbl");
    run(R"(
        target = ClothEntityElement()
        rec = ClothStateRecorder(target, "cloth")
        assert(rec.name == "cloth")
        assert(rec.component_table == nil)
        rec.component_table = tbl
        assert(rec.component_table ~= nil)
        player = ClothStatePlayer(target, "cloth")
        player.component_table = tbl
    )");
    lua_getglobal(L, "rec");
    auto* rec = static_cast<ClothStateRecorder*>(LuaBinding::to_native(L, &g_cloth_state_recorder_class.descriptor, -1, nullptr));
    lua_getglobal(L, "player");
    auto* player = static_cast<ClothStatePlayer*>(LuaBinding::to_native(L, &g_cloth_state_player_class.descriptor, -1, nullptr));
    // Popping is harmless to the two native pointers, since the globals still keep both objects
    // alive until the collection at the end.
    lua_pop(L, 2);
    ASSERT_NE(rec, nullptr);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(rec->component_table, table);
    EXPECT_EQ(player->component_table, table);
    EXPECT_EQ(rec->entities, nullptr);
    EXPECT_NE(run_error("rec.component_table = 5").find("ClothEntityElement"), std::string::npos);
    EXPECT_NE(run_error("ClothStateRecorder(target, {})").size(), 0u);
    run("rec.component_table = nil assert(rec.component_table == nil)");
    run("rec = nil player = nil collectgarbage()");
    ComponentTable::destroy(table);
}

}  // namespace
