// The live match state's own lookups and copies: option bytes, kind codes, the team table's keys
// by side and by key, and the members the set-up fills.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/records/match_state.h"
#include "script/binding/transport_mode.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_state_class;

namespace {

void add_team(MatchState& s, const char* key, uint8_t side) {
    TeamTableEntry* e = s.team_table.claim_entry();
    ASSERT_NE(e, nullptr);
    std::strncpy(e->short_name, key, 32);
    e->team_side = side;
}

TEST(MatchStateLookups, OptionBytesAndKindCodes) {
    auto s = std::make_unique<MatchState>();
    const uint8_t options[7] = {1, 4, 6, 1, 1, 1, 1};
    for (int8_t i = 0; i < 7; ++i) EXPECT_EQ(s->option_byte(i), options[i]) << +i;
    const std::pair<int32_t, uint8_t> kinds[] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}, {4, 4}, {5, 5}, {-1, 5}, {99, 5}};
    for (auto [kind, code] : kinds) EXPECT_EQ(MatchState::kind_code(kind), code) << kind;
    EXPECT_EQ(s->index_value, 0xFFFFFFFFu);
    EXPECT_EQ(s->graphic_selection.graphic_id, 0);
    EXPECT_EQ(s->graphic_selection.bytes[0], 0xFF);
    EXPECT_EQ(s->graphic_selection.bytes[1], 0x00);
}

TEST(MatchStateLookups, TeamKeysBySideAndSidesByKey) {
    auto s = std::make_unique<MatchState>();
    EXPECT_EQ(s->team_entry_side("anything"), 0) << "an empty table";
    add_team(*s, "first-key-aaaaaaaaaaaaaaaaaaaaaa", 2);
    add_team(*s, "second-key", 1);
    add_team(*s, "third-key", 2);
    EXPECT_STREQ(s->team_entry_key(2, 1), "third-key") << "the second entry of side 2 is the third key";
    EXPECT_STREQ(s->team_entry_key(1, 0), "second-key");
    const char* blank = s->team_entry_key(1, 1);
    for (int i = 0; i <= 32; ++i) EXPECT_EQ(blank[i], 0) << "the blank key and the byte after it";

    char key[32] = {};
    std::strcpy(key, "third-key");
    EXPECT_EQ(s->team_entry_side(key), 2);
    std::strcpy(key, "third-kez");
    EXPECT_EQ(s->team_entry_side(key), 0);
    // In transport mode 3 only the first eight bytes are compared.
    const uint8_t mode = g_transport_mode;
    g_transport_mode = 3;
    std::strcpy(key, "second-kXXX");
    EXPECT_EQ(s->team_entry_side(key), 1);
    g_transport_mode = mode;
    EXPECT_EQ(s->team_entry_side(key), 0);
}

TEST(MatchStateLookups, AssignCopiesTheSetUpMembers) {
    auto a = std::make_unique<MatchState>();
    auto b = std::make_unique<MatchState>();
    int32_t key = 31;
    bool found = false;
    const int32_t slot = a->ids.find_or_insert(&key, &found);
    int32_t entry[2] = {31, 9};
    std::memcpy(a->ids.slot(slot), entry, 8);
    a->texts.count = 1;
    std::strcpy(a->text32, "final");
    a->buffer_set.graph_length = 3;
    std::memcpy(a->buffer_set.graph_area, "\x01\x02\x03", 3);
    a->teams[1].team_id = 20;
    a->teams[1].squad.entries[a->teams[1].squad.count++] = 2005;
    a->teams[1].info.name[0] = 'Z';
    b->assign(*a);
    EXPECT_LT(b->ids.find(31), b->ids.capacity());
    EXPECT_EQ(b->texts.count, 1);
    EXPECT_STREQ(b->text32, "final");
    EXPECT_EQ(b->buffer_set.graph_length, 3u);
    EXPECT_EQ(b->buffer_set.graph_area[2], 3);
    EXPECT_EQ(b->side_team_state(0).team_id, 20) << "any side byte but 1 is side 2";
    EXPECT_TRUE(b->teams[1].in_squad(2005));
    EXPECT_EQ(b->teams[1].info.name[0], 'Z');
    b->teams[1].release();
    EXPECT_EQ(b->teams[1].squad.count, 0);
    EXPECT_FALSE(b->teams[1].in_squad(2005));
}

class MatchStateScript : public ScriptFixture {};

TEST_F(MatchStateScript, MethodsTakeOneBasedPositionsAndCheckSides) {
    auto s = std::make_unique<MatchState>();
    add_team(*s, "alpha", 2);
    add_team(*s, "beta", 2);
    TeamSheet& sheet = s->teams[0].sheet;
    sheet.players[sheet.count++] = 501;
    LuaBinding::push_object(L, &g_match_state_class.descriptor, s.get());
    lua_setglobal(L, "state");
    EXPECT_EQ(number("state:option_byte(3)"), 6);
    EXPECT_EQ(text("state:team_key(2, 2)"), "beta");
    EXPECT_EQ(text("state:team_key(1, 1)"), "");
    EXPECT_EQ(number("state:team_side('alpha')"), 2);
    EXPECT_EQ(number("state:player(1, 1)"), 501);
    EXPECT_EQ(number("state:player(1, 2)"), 0);
    EXPECT_EQ(number("state:kind_code(1)"), 3);
    EXPECT_NE(run_error("state:option_byte(8)").find("option"), std::string::npos);
    EXPECT_NE(run_error("state:team_id(3)").find("side"), std::string::npos);
    EXPECT_NE(run_error("state:player(1, 13)").find("position"), std::string::npos);
}

}  // namespace
