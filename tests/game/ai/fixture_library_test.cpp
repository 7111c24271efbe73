// The fixture library's counters of the innings state and its fallback team ids, from scripts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ai/match_stats.h"
#include "game/ai/teams/fixture_library.h"
#include "game/data/defs/innings_state.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_innings_stats_class;

namespace {

class FixtureLibrary : public ScriptFixture {
protected:
    std::unique_ptr<InningsStats> block = std::make_unique<InningsStats>();
    void SetUp() override {
        ScriptFixture::SetUp();
        block->reset();
        block->over_record_count = 2;
        block->over_records[0] = {0, 4, 0};
        block->over_records[1] = {0, 0, 1};  // a maiden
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
    block.over_records[0] = {0, 4, 0};
    block.over_records[1] = {0, 0, 1};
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

}  // namespace
