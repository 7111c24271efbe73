#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/records/match_state.h"
#include "startup/property_types.h"
#include "tests/support/script_fixture.h"
#include "vector/scene/vector_scene.h"

extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_vector_scene_class;

namespace {

uint32_t fnv1a(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; ++s) h = (h ^ static_cast<uint8_t>(*s)) * 16777619u;
    return h;
}
const uint64_t kKey[1] = {fnv1a("picture")};

class BufferBlockScript : public ScriptFixture {
protected:
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::unique_ptr<VectorScene> scene = std::make_unique<VectorScene>();
    std::vector<uint8_t> bytes = std::vector<uint8_t>(12, 0);
    int32_t user = 0;

    void SetUp() override {
        ScriptFixture::SetUp();
        ASSERT_TRUE(property_type_registry().add_record(BufferBlock::kGraphicIdRecord, kKey, 1));
        // The scene: built-in graphic 1 and 9 with data, one published user graphic.
        const uint32_t head[2] = {4, 4};
        std::memcpy(bytes.data(), head, 8);
        bytes[8] = 0x99;
        for (int32_t id : {1, 9}) {
            scene->table.present[0] |= 1u << id;
            scene->table.slots[id].id = id;
            scene->table.slots[id].data = reinterpret_cast<GraphicData*>(bytes.data());
        }
        user = scene->store_a.add("user");
        GraphicHeader& h = scene->store_a.find_by_id(user)->header;
        h.linked = 1, h.ref_a = 0, h.ref_b = 0, h.document_id = 0x400777;
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
        lua_setglobal(L, "state");
        LuaBinding::push_object(L, &g_vector_scene_class.descriptor, scene.get());
        lua_setglobal(L, "scene");
        lua_pushinteger(L, user);
        lua_setglobal(L, "user");
    }
};

TEST_F(BufferBlockScript, TakesEntriesFillsGraphicsRelabelsAndCopies) {
    run("b = BufferBlock.of_state(state)");
    EXPECT_EQ(number("b.count"), 0);
    // Two entries: one made in place, one a copy; a third has no room.
    run("e1 = b:new_entry() e1.values:set_value('picture', 9) e1.info.label_a = 'North' e1.info.label_b = 'South'");
    run("d = EntryRecord() d.values:set_value('picture', user) d.r_value = 4 ok = b:add_entry(d)");
    EXPECT_TRUE(truth("ok"));
    EXPECT_EQ(number("b.count"), 2);
    EXPECT_EQ(number("b.list.count"), 2);
    EXPECT_FALSE(truth("b:add_entry(d)"));
    EXPECT_TRUE(truth("b:new_entry() == nil"));
    EXPECT_TRUE(truth("b:entry(3) == nil and b:entry(0) == nil"));
    EXPECT_EQ(number("b:entry(2).r_value"), 4);
    // The id map from the entries, the set from the map and the scene.
    run("b:collect_graphic_ids(scene) b:load_graphics(scene, false)");
    EXPECT_EQ(state->buffer_block.ids.count(), 2);
    GraphicSet25& g = state->buffer_block.graphics;
    EXPECT_GE(g.entry_of(9), 0);
    EXPECT_GE(g.entry_of(user), 0);  // found by its data id
    EXPECT_GE(g.entry_of(0), 0);
    EXPECT_EQ(g.count(), 3);
    EXPECT_FALSE(truth("b.data_graphics == nil"));
    run("b:relabel(false)");
    EXPECT_EQ(text("b:entry(1).info.label_a"), "N");
    EXPECT_EQ(text("string.sub(b:entry(1).info.label_b, 1, 2)"), "S-");
    // A copy onto itself keeps everything; clear empties the list only.
    run("b:assign(b)");
    EXPECT_EQ(number("b.count"), 2);
    EXPECT_GE(g.entry_of(9), 0);
    EXPECT_EQ(g.get(9)->data, g.data_for_id(9));
    run("b:clear()");
    EXPECT_EQ(number("b.count"), 0);
    EXPECT_EQ(g.count(), 3);
    EXPECT_FALSE(run_error("b:load_graphics(b, true)").empty());
}

}  // namespace
