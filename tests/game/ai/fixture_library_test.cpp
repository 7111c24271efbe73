// The fixture library's counters of the innings state and its fallback team ids, from scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <cstdlib>
#include <cstring>

#include "game/ai/teams/fixture_library.h"
#include "game/bindings/rules_preset.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/records/documents/team_record.h"
#include "game/state/catalogue/graph_catalogue.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_innings_stats_class;
extern LuaBoundClass g_match_stats_class;
extern LuaBoundClass g_team_record_class;
extern LuaBoundClass g_team_sheet_class;
extern LuaBoundClass g_id_table_class;
extern LuaBoundClass g_rules_preset_class;

namespace {

class FixtureLibrary : public ScriptFixture {
protected:
    std::unique_ptr<InningsStats> block = std::make_unique<InningsStats>();
    void SetUp() override {
        ScriptFixture::SetUp();
        block->reset();
        block->over_record_count = 2;
        block->over_records[0] = {{0}, {4}, {0}};
        block->over_records[1] = {{0}, {0}, {1}};  // a maiden
        LuaBinding::push_object(L, &g_innings_stats_class.descriptor, block.get());
        lua_setglobal(L, "block");
        run("s = InningsState()");
    }
};

TEST_F(FixtureLibrary, CountOverCountsMaidensPerGroup) {
    run("Fixtures.count_over(block, s, 0, 5)");  // code 5 counts in group 0; 4 runs: no maiden
    run("Fixtures.count_over(block, s, 0, 0)");  // the maiden
    run("Fixtures.count_over(block, s, 0, -1)");  // past the records: no maiden
    EXPECT_EQ(number("block.ball_count"), 3);
    EXPECT_EQ(block->overs_bowled, 3);
    run("Fixtures.count_until(s, 1, 4)");
    EXPECT_NE(run_error("Fixtures.count_until(block, 1, 4)"), "");
}

TEST(FixtureCounters, GroupsOfTheSideCodes) {
    InningsStats block{};
    block.over_record_count = 2;
    block.over_records[0] = {{0}, {4}, {0}};
    block.over_records[1] = {{0}, {0}, {1}};
    InningsState s{};
    count_over(block, s, 0, 5);
    count_over(block, s, 0, 0);
    count_over(block, s, 0, -1);
    EXPECT_EQ(s.category_groups[0][2], 2);
    EXPECT_EQ(s.category_groups[0][3], 1);
    EXPECT_EQ(s.category_groups[1][2], 1);
    EXPECT_EQ(s.category_groups[1][3], 0);
    EXPECT_EQ(block.overs_bowled, 3);
    s.count_until(1, 4);
    s.count_until(1, 2);
    s.count_until(7, 2);
    EXPECT_EQ(s.category_groups[2][0], 4);
    EXPECT_EQ(s.category_groups[0][0], 2);
}

TEST_F(FixtureLibrary, DefaultTeamIds) {
    EXPECT_EQ(number("Fixtures.default_team_id(TeamSet.Alternate, 1)"), 178);
    EXPECT_EQ(number("Fixtures.default_team_id(1, 2)"), 180);
    EXPECT_EQ(number("Fixtures.default_team_id(TeamSet.Standard, 1)"), 71);
    EXPECT_EQ(number("Fixtures.default_team_id(5, 7)"), 70);
}

TEST_F(FixtureLibrary, DateTextsWithTheirTimesAndMonths) {
    struct Case {
        const char* call;
        const char* text;
    } cases[] = {
        {"Fixtures.date_text(PackedDate(), TimeOfDayCode.Midnight, false)", "1/1/2077 0:00 AM"},
        {"Fixtures.date_text(PackedDate(), TimeOfDayCode.Noon, false)", "1/1/2077 12:00 PM"},
        {"Fixtures.date_text(PackedDate(), TimeOfDayCode.Lunch, false)", "1/1/2077 1:15 PM"},
        {"Fixtures.date_text(d, 1, false)", "25/12/2080 10:30 AM"},
        {"Fixtures.date_text(d, TimeOfDayCode.Evening, true)", "12/25/2080 7:45 PM"},
        {"Fixtures.season_date_text(TimeOfDayCode.Noon, false)", "1/1/2077 12:00 PM"},
        {"Fixtures.season_date_text(TimeOfDayCode.Noon, false, season)", "25/12/2080 12:00 PM"},
        {"Fixtures.period_date_text(0, 0, TimeOfDayCode.Noon, false)", "1/1/2077 12:00 PM"},
        {"Fixtures.period_date_text(0, 1, TimeOfDayCode.Noon, false)", "1/7/2077 12:00 PM"},
        {"Fixtures.period_date_text(2, false, TimeOfDayCode.Noon, false)", "1/10/2077 12:00 PM"},
        {"Fixtures.period_date_text(1, true, TimeOfDayCode.Noon, false)", "1/10/2077 12:00 PM"},
        {"Fixtures.period_date_text(9, 1, TimeOfDayCode.Noon, false)", "1/1/2077 12:00 PM"},
        {"Fixtures.period_date_text(0, 1, TimeOfDayCode.Noon, false, season)", "25/12/2080 12:00 PM"},
    };
    run("d = PackedDate(); d.year = 2080; d.month = 12; d.day = 25");
    run("season = SeasonState(); season.date = d");
    for (const Case& c : cases) {
        run(std::string("local date, t = ") + c.call + "; result = t; result_hour = date.hour");
        EXPECT_EQ(text("result"), c.text) << c.call;
    }
    run("local date = Fixtures.date_text(d, TimeOfDayCode.Evening, true); h, m = date.hour, date.minute");
    EXPECT_EQ(number("h"), 19);
    EXPECT_EQ(number("m"), 45);
    EXPECT_EQ(number("d.hour"), 12) << "the date given is not changed";
    EXPECT_NE(run_error("Fixtures.date_text(d, 9, true)").find("time of day"), std::string::npos);
    EXPECT_NE(run_error("Fixtures.date_text(season, 1, true)"), "");
}

// A catalogue with one complete user slot (1030, "linked") and, when asked, one named entry.
std::unique_ptr<IdTable> catalogue(bool with_name) {
    auto table = std::make_unique<IdTable>();
    GraphSlot slot;
    slot.construct();
    slot.id = 1030;
    slot.set_name("linked");
    slot.link.ref_a = 7;
    slot.link.ref_b = 9;
    auto* group = graph_new<SetupGroup>();
    group->complete = 1;
    slot.graph->groups.push(group);
    table->library.append_copy(slot);
    slot.release_graph();
    if (with_name) table->named.names.push(StringPool::instance().intern("balanced"));
    return table;
}
void put_entry(TeamRecord& team, int32_t i, const std::string& text, int32_t id, uint8_t code, uint8_t custom) {
    TeamNamedEntry e{};
    std::memcpy(e.text, text.data(), std::min(text.size(), sizeof e.text));
    e.id = id;
    e.code = code;
    e.custom_text = custom;
    std::memcpy(team.info.entries.entries[i].words, &e, sizeof e);
    team.info.entries.count = std::max(team.info.entries.count, i + 1);
}

TEST_F(FixtureLibrary, DisplayNamesOfTheTeamsNamedEntries) {
    auto table = catalogue(false);
    auto team = std::make_unique<TeamRecord>();
    put_entry(*team, 0, "Own pick", 77, 12, 1);
    put_entry(*team, 1, "Our slot", 5, 53, 1);
    put_entry(*team, 2, "", 6, 13, 1);
    put_entry(*team, 3, "Plain", 8, 10, 0);
    put_entry(*team, 4, std::string(68, 'w'), 9, 53, 0);
    LuaBinding::push_object(L, &g_id_table_class.descriptor, table.get());
    lua_setglobal(L, "catalogue");
    LuaBinding::push_object(L, &g_team_record_class.descriptor, team.get());
    lua_setglobal(L, "team");
    run("function key(id, present, code) local k = GraphChoice() k.id, k.present, k.code = id, present, code return k end");
    const struct {
        const char* key;
        bool custom_switch;
        std::string expected;
    } cases[] = {
        {"nil", false, "default"},
        {"key(77, true, 0)", false, "Own pick"},        // by id, a custom text shown
        {"key(77, true, 0)", true, "Attacking"},        // the switch hides it: the code's default name
        {"key(5, true, 0)", true, "Our slot"},          // a slot's entry shows its text whatever the switch
        {"key(6, true, 0)", false, "Defensive"},        // an empty text: the default name
        {"key(8, true, 0)", false, "Random"},           // not a custom text
        {"key(-1, true, 10)", false, "Random"},         // id -1: matched by code
        {"key(9, true, 0)", false, std::string(68, 'w')},  // a text filling its 68 bytes
        {"key(1030, true, 53)", false, "linked"},       // no entry: the catalogue's slot name
        {"key(0, false, 11)", false, "Balanced"},       // no entry of the code: its default name
    };
    for (const auto& c : cases) {
        g_team_custom_text_switch = c.custom_switch;
        EXPECT_EQ(text("Fixtures.display_name(catalogue, team, 'default', " + std::string(c.key) + ")"), c.expected)
            << c.key << " switch " << c.custom_switch;
    }
    g_team_custom_text_switch = false;
    EXPECT_NE(run_error("Fixtures.display_name(team, team, 'x')").find("IdTable"), std::string::npos);
}

TEST_F(FixtureLibrary, InningsListsGoIntoTheFirstBlocks) {
    auto* stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
    std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
    stats->construct();
    LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
    lua_setglobal(L, "stats");
    TeamSheet a, b;
    a.count = 3;
    a.players[0] = 1, a.players[1] = 2, a.players[2] = 3;
    b.count = 2;
    b.players[0] = 7, b.players[1] = 8;
    LuaBinding::push_object(L, &g_team_sheet_class.descriptor, &a);
    lua_setglobal(L, "a");
    LuaBinding::push_object(L, &g_team_sheet_class.descriptor, &b);
    lua_setglobal(L, "b");
    run("Fixtures.assign_innings_lists(stats, a, b, -1)");
    EXPECT_EQ(stats->innings[0].lineups.blocks[0][0], 0) << "a negative count touches no block";
    run("Fixtures.assign_innings_lists(stats, a, b, 2)");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stats->innings[i].lineups.blocks[0][2], 3) << i;
        EXPECT_EQ(stats->innings[i].lineups.blocks[1][1], 8) << i;
    }
    EXPECT_EQ(stats->innings[2].lineups.blocks[0][0], 0);
    stats->reset();
    std::free(stats);
}

TEST_F(FixtureLibrary, RandomNamesComeFromTheCataloguesEntries) {
    const struct {
        bool named;
        const char* name;
        int64_t id;
    } cases[] = {{false, "slot", 1030}, {true, "balanced", -1}};
    for (const auto& c : cases) {
        auto table = catalogue(c.named);
        if (c.named) table->library.clear();  // only the named entry is left to draw
        LuaBinding::push_object(L, &g_id_table_class.descriptor, table.get());
        lua_setglobal(L, "catalogue");
        run("p = RulesPreset() g = Lcg31(5) Fixtures.random_name(p, g, catalogue)");
        run("return p", 1);
        auto* preset = static_cast<RulesPreset*>(LuaBinding::to_native(L, &g_rules_preset_class.descriptor, -1, nullptr));
        lua_pop(L, 1);
        EXPECT_EQ(std::string(preset->text_g1, strnlen(preset->text_g1, sizeof preset->text_g1)), c.name);
        EXPECT_EQ(static_cast<int32_t>(preset->id_1), c.id) << c.name;
        EXPECT_TRUE(truth("g.state ~= 5")) << "the generator advanced";
        run("p = nil catalogue = nil collectgarbage()");
    }
}

}  // namespace
