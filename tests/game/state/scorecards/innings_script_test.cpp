// The script classes of the scorecards, driven through a generated match.
#include <gtest/gtest.h>

#include <memory>

#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "tests/game/state/scorecards/sheet_simulator.h"
#include "tests/support/script_fixture.h"

// Plays one generated match with a fixed seed, fills a record's innings from its sheet and hands
// the record, the match state and its config to Lua as globals. The tests evaluate script
// expressions and compare them with the native Innings functions or with the fields of the same
// record. Both sides work on the same objects, so a script edit shows in C++ and a C++ edit shows
// in the next expression. Script innings numbers and positions count from 1, while the native
// slots count from 0.
extern LuaBoundClass g_match_record_class;
extern LuaBoundClass g_match_state_class;

namespace {

using sheet_sim::player_id;

class InningsScript : public ScriptFixture {
protected:
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::unique_ptr<MatchSheet> sheet = std::make_unique<MatchSheet>();
    std::unique_ptr<MatchRecord> record = std::make_unique<MatchRecord>();
    sheet_sim::Result result;

    void SetUp() override {
        ScriptFixture::SetUp();
        sheet_sim::Options o;
        o.seed = 99;
        result = sheet_sim::play(*state, *sheet, o);
        record->setup.config.assign(state->config);
        // Both ids must be nonzero, because validate_innings does not run its check unless each
        // side has a team.
        record->side1.team_id = 41;
        record->side2.team_id = 42;
        Innings::fill_from_sheet(record->innings, *state, *sheet);
        LuaBinding::push_object(L, &g_match_record_class.descriptor, record.get());
        lua_setglobal(L, "record");
        LuaBinding::push_object(L, &g_match_state_class.descriptor, state.get());
        lua_setglobal(L, "state");
        // This is the state's own config, the one the native calls in the tests also receive, so
        // both sides compute from the same rules.
        LuaBinding::push_object(L, &g_match_config_class.descriptor, &state->config);
        lua_setglobal(L, "config");
        run("list = record.innings first = list:innings(1)");
    }
};

TEST_F(InningsScript, ListFunctions) {
    EXPECT_EQ(number("list:batting_total(1, config)"), result.totals[0]);
    EXPECT_EQ(number("list:bowling_total(2, config)"), result.totals[1]);
    EXPECT_EQ(number("list:deliveries(1)"), Innings::deliveries_total(record->innings, 0));
    // Here the config comes before the innings number, the reverse of the neighbouring calls.
    EXPECT_EQ(number("list:allowed_overs(config, 1)"), 20);
    EXPECT_EQ(number("list:max_deliveries(1, config)"), Innings::max_deliveries(record->innings, 0, state->config));
    EXPECT_EQ(number("list:min_deliveries(1, config)"), Innings::min_deliveries(record->innings, 0, state->config));
    EXPECT_FLOAT_EQ(static_cast<float>(number("list:overs_bowled(1, config)")),
                    Innings::overs_bowled(record->innings, 0, state->config));
    EXPECT_FLOAT_EQ(static_cast<float>(number("list:max_overs(1, config)")),
                    Innings::max_overs(record->innings, 0, state->config));
    EXPECT_TRUE(truth("list:has_content(1)"));
    // Number 3 is in range, so an innings that was not played answers false instead of raising an
    // error.
    EXPECT_FALSE(truth("list:has_content(3)"));
    // Only the innings number is shifted: side 1 stays 1, while innings 2 becomes slot 1.
    EXPECT_EQ(number("list:side_runs_through(1, 2, config)"), Innings::side_runs_through(record->innings, 1, 1));
    EXPECT_TRUE(truth("list:is_finished(1, record, state)"));
    run("ok, code, at = record:validate_innings()");
    EXPECT_TRUE(truth("ok and code == InningsCheck.OK"));
    // Innings numbers outside 1 to 4 are script errors.
    EXPECT_NE(run_error("list:innings(5)").find("innings number"), std::string::npos);
    EXPECT_NE(run_error("list:deliveries(0)").find("innings number"), std::string::npos);
    // Innings 2 (slot 1) is begun afresh for side 1, which drops its batting lines and leaves it
    // unfinished for the step below.
    run("list:restart(2, 1, state)");
    EXPECT_EQ(record->innings[1].batting_side, 1);
    EXPECT_EQ(record->innings[1].batting_lines.count(), 0);
    // Innings 2 is unfinished now: the slots after it are begun for alternating sides.
    record->innings[2].extras.byes = 3;
    run("record.innings:clear_after_unfinished(record, state)");
    EXPECT_EQ(record->innings[2].batting_side, 2);
    EXPECT_EQ(record->innings[2].extras.byes, 0);
    EXPECT_EQ(record->innings[3].batting_side, 1);
}

TEST_F(InningsScript, ValidateReportsTheInningsNumber) {
    // Wides in the extras count towards the batting total only, so one more puts it one above the
    // bowling total.
    record->innings[1].extras.wides = static_cast<uint16_t>(record->innings[1].extras.wides + 1);
    run("ok, code, at = record:validate_innings()");
    EXPECT_FALSE(truth("ok"));
    EXPECT_TRUE(truth("code == InningsCheck.TOTALS_DIFFER"));
    EXPECT_EQ(number("at"), 2);
    // Without a team on both sides the check is not run.
    record->side2.team_id = 0;
    run("ok, code, at = record:validate_innings()");
    // The extra wide is still in innings 2, yet the report names innings 1, so this failure comes
    // from the missing team and not from the totals.
    EXPECT_TRUE(truth("ok == false and at == 1")) << "reported against the first innings";
}

TEST_F(InningsScript, InningsFunctionsAndMembers) {
    EXPECT_EQ(number("first:batting_side()"), 1);
    const BattingLine* line = record->innings[0].batting_line_at(0);
    EXPECT_EQ(number("first:batting_line(" + std::to_string(player_id(1, 0)) + ", state).runs"), line->runs);
    EXPECT_TRUE(truth("first:batting_line(999, state) == nil"));
    EXPECT_EQ(number("first:batting_player(" + std::to_string(player_id(1, 2)) + ", state).secondary_id"), 5102);
    // The same id is found among the batters above; the side that bats has no fielders in this
    // innings, so the answer is nil.
    EXPECT_TRUE(truth("first:fielding_player(" + std::to_string(player_id(1, 2)) + ", state) == nil"));
    EXPECT_EQ(number("first:bowling_line(" + std::to_string(player_id(2, 10)) + ", state).deliveries"),
              record->innings[0].bowling_line_at(10)->deliveries);
    // All twelve positions are returned, including one without a player.
    EXPECT_EQ(number("#first:batting_ids(state)"), 12);
    EXPECT_EQ(number("first:batting_ids(state)[1]"), player_id(1, 0));
    // Script position 1 is entry 0 of the native order.
    run("first:move_in_batting_order(" + std::to_string(player_id(1, 5)) + ", 1, state)");
    EXPECT_EQ(record->innings[0].batting_order[0], 5);
    // The batting order has 12 positions and the bowling order 10, so 13 and 11 are each the first
    // number out of range.
    EXPECT_NE(run_error("first:move_in_batting_order(1, 13, state)").find("position"), std::string::npos);
    EXPECT_NE(run_error("first:move_in_bowling_order(1, 11, state)").find("position"), std::string::npos);
    EXPECT_NE(run_error("first:batting_ids(config)").find("MatchState"), std::string::npos);
    // The keeper is left out only for a true third argument.
    record->innings[0].bowling_order[9] = 1;
    // Sheet index 1 is the keeper, placed in the last bowling position above. A missing argument,
    // nil and false all keep him, which gives 10 ids.
    for (const char* keep : {"first:bowling_ids(state)", "first:bowling_ids(state, nil)", "first:bowling_ids(state, false)"})
        EXPECT_EQ(number(std::string("#") + keep), 10) << keep;
    EXPECT_EQ(number("#first:bowling_ids(state, true)"), 9);
    // Closed: any value is stored as its truth.
    run("first.closed = 1");
    EXPECT_EQ(record->innings[0].closed, 1);
    run("first.closed = nil");
    EXPECT_EQ(record->innings[0].closed, 0);
    EXPECT_TRUE(truth("first.any_ball_faced"));
    // The extras value, read and written through its class.
    EXPECT_EQ(number("first.extras.byes"), record->innings[0].extras.byes);
    // The assignment replaces the whole value: byes falls to 0 because the new object never set
    // it.
    run("local x = InningsExtras() x.wides = 7 first.extras = x");
    EXPECT_EQ(record->innings[0].extras.wides, 7);
    EXPECT_EQ(record->innings[0].extras.byes, 0);
    // The recount reads the dismissals from the batting lines, so it has to run before
    // clear_scores drops them.
    run("first:recount_wickets(state) first:clear_scores()");
    EXPECT_EQ(record->innings[0].batting_lines.count(), 0);
}

}  // namespace
