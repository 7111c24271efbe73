// The team record's alternatives seen from scripts, picked by the rules' derived match format.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/ai/team_player_database_script.h"
#include "game/records/documents/team_record.h"
#include "game/records/match_rules.h"
#include "game/records/match_rules_script.h"
#include "tests/support/script_fixture.h"

namespace {

class TeamEntryForFormatTest : public ScriptFixture {
protected:
    std::unique_ptr<TeamRecord> team = std::make_unique<TeamRecord>();
    MatchRules rules;

    void SetUp() override {
        ScriptFixture::SetUp();
        team->choices.count = 3;
        for (int32_t i = 0; i < 3; ++i) team->choices.entries[i].words[2] = 100 + i;
        team->choices.entries[1].words[275] = -7;
        // Per format: two innings -> 1, long limited -> none, twenty overs -> 2, custom -> 9 (unused).
        team->format_sheet[0] = 1;
        team->format_sheet[1] = -1;
        team->format_sheet[2] = 2;
        team->format_sheet[3] = 9;
        LuaBinding::push_object(L, &g_match_rules_class.descriptor, &rules);
        lua_setglobal(L, "rules");
        LuaBinding::push_object(L, &g_team_record_class.descriptor, team.get());
        lua_setglobal(L, "team");
    }
};

TEST_F(TeamEntryForFormatTest, PicksTheAlternativeOfTheDerivedFormat) {
    struct Case {
        uint8_t innings;
        uint16_t limit;
        int expected_word;  // word 3 of the entry, -1 for nil
        int expected_index;
    } cases[] = {
        {2, 0, 101, 2},   // two innings
        {1, 20, 102, 3},  // twenty overs
        {1, 50, -1, 0},   // long limited: the index byte says none
        {1, 0, -1, 10},   // custom: the index lies past the alternatives in use
    };
    for (const Case& c : cases) {
        rules.innings_per_side = c.innings;
        rules.over_limits[0] = {c.limit, c.limit};
        rules.over_limits[1] = {c.limit, c.limit};
        run("e, i = MatchRulesScript.team_entry_for_format(rules, team)");
        EXPECT_EQ(number("i"), c.expected_index) << int{c.innings} << "/" << c.limit;
        if (c.expected_word < 0)
            EXPECT_TRUE(truth("e == nil")) << c.limit;
        else
            EXPECT_EQ(number("e:word(3)"), c.expected_word) << c.limit;
    }
}

TEST_F(TeamEntryForFormatTest, TheEntryIsTheRecordsOwnAndArgumentsAreChecked) {
    rules.innings_per_side = 2;
    run("e = MatchRulesScript.team_entry_for_format(rules, team)");
    EXPECT_EQ(number("e:word(276)"), -7);
    EXPECT_TRUE(truth("e:word(0) == nil and e:word(277) == nil"));
    team->choices.entries[1].words[0] = 55;
    EXPECT_EQ(number("e:word(1)"), 55) << "a reference into the team record, not a copy";
    EXPECT_NE(run_error("MatchRulesScript.team_entry_for_format(team, team)").find("MatchRules"), std::string::npos);
    EXPECT_NE(run_error("MatchRulesScript.team_entry_for_format(rules, rules)").find("TeamRecord"), std::string::npos);
}

}  // namespace
