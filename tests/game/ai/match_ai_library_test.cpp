// The MatchAi script library driven from scripts over a limited-overs match and a two-innings
// match held by the test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "game/ai/match_ai/match_ai.h"
#include "game/ai/match_ai/match_ai_constants.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_session.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_rules_script.h"
#include "game/records/match_state.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

// Runs MatchAi functions from Lua and compares the results with direct native calls or with values
// worked out by hand. The fixture owns the match objects and publishes them as the globals state,
// stats, progress and rules, so a change made in C++ after SetUp is seen by the next script call.
// The innings is different: inn is created in the script, and a test that also calls native code
// fills a separate InningsState with the same values.
extern LuaBoundClass g_match_state_class;
extern LuaBoundClass g_match_stats_class;

namespace {

class MatchAiLibrary : public ScriptFixture {
protected:
    MatchState state;
    MatchStats* stats = nullptr;
    MatchProgress* progress = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to 16: 100 bytes would become 112.
        stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
        // Memory from aligned_alloc is indeterminate, so it is zeroed before construct runs.
        std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
        stats->construct();
        progress = static_cast<MatchProgress*>(std::aligned_alloc(16, sizeof(MatchProgress)));
        std::memset(static_cast<void*>(progress), 0, sizeof(MatchProgress));
        MatchProgress::construct(progress);
        MatchRules& r = state.config.rules;
        r.balls_per_over = 6;
        r.wickets = 10;
        r.days = 1;
        r.overs_per_day = 50;
        r.innings_per_side = 1;
        r.over_limits[0] = {50, 50};
        r.over_limits[1] = {0, 0};
        r.format = static_cast<uint8_t>(MatchFormat::LimitedLong);
        progress->batting_side = 1;
        // push_object leaves the object on the Lua stack and lua_setglobal pops it, so each pair
        // leaves the stack as it was.
        LuaBinding::push_object(L, &g_match_state_class.descriptor, &state);
        lua_setglobal(L, "state");
        LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
        lua_setglobal(L, "stats");
        LuaBinding::push_object(L, &g_match_progress_class.descriptor, progress);
        lua_setglobal(L, "progress");
        LuaBinding::push_object(L, &g_match_rules_class.descriptor, &state.config.rules);
        lua_setglobal(L, "rules");
        run("inn = InningsState()");
    }
    // The script state goes first, since its globals refer to the objects below. clear and reset
    // then run before the memory is freed, because std::free runs no cleanup of its own.
    void TearDown() override {
        ScriptFixture::TearDown();
        MatchProgress::clear(progress);
        stats->reset();
        std::free(progress);
        std::free(stats);
    }
    // Appends one record to the end of the log. Its class stays 0, which the class filter checks
    // below depend on; runs and kind are cut to a byte.
    void deliver(int32_t batter, int runs, int kind = 0) {
        DeliveryRecord* d = progress->deliveries.push_back();
        *d = {};
        d->batter_id = batter;
        d->delivery_runs = static_cast<uint8_t>(runs);
        d->delivery_kind = static_cast<uint8_t>(kind);
    }
};

TEST_F(MatchAiLibrary, LimitedOversEstimatesFollowTheInnings) {
    stats->innings[0].innings_side = 1;
    stats->innings[0].overs_bowled = 10;
    stats->innings[0].parts[0] = 60;
    run("inn.over_count = 10");
    const double intent = number("MatchAi.batting_intent(state, stats, progress, inn)");
    // The native call takes the mode by pointer, so a local copy is handed over and the state's
    // own setting stays out of reach.
    uint8_t mode = state.config.intent_mode;
    // Native twin of the script's inn; over_count must match on both sides for the results to
    // agree.
    InningsState innings{};
    innings.over_count = 10;
    EXPECT_FLOAT_EQ(static_cast<float>(intent),
                    MatchAi::batting_intent(state, &mode, state, *stats, *progress, innings));
    // The projection is the intent multiplied by the overs in entry 1 of the table, the entry used
    // for this format.
    EXPECT_FLOAT_EQ(static_cast<float>(number("MatchAi.projected_total(state, stats, progress, inn)")),
                    static_cast<float>(intent) * static_cast<float>(match_ai_tables().overs_per_innings[1]));

    run("rate, level = MatchAi.estimate_adjusted(state, stats, progress, inn, BattingStyle.Hitter)");
    float rate, level;
    // The 4 here is the native value of BattingStyle.Hitter in the script call above.
    MatchAi::estimate_adjusted(state, *stats, *progress, innings, 4, &rate, &level);
    EXPECT_FLOAT_EQ(static_cast<float>(number("rate")), rate);
    EXPECT_FLOAT_EQ(static_cast<float>(number("level")), level);
    run("prate, plevel = MatchAi.estimate_pair(state, stats, progress, inn)");
    MatchAi::estimate_pair(state, *stats, *progress, innings, &rate, &level);
    EXPECT_FLOAT_EQ(static_cast<float>(number("prate")), rate);

    // With 4 deliveries of which 1 is an extra, c comes out 3 above b: 4 - 1.
    run("inn.over_deliveries = 4; inn.over_extras_a = 1; a, b, c = MatchAi.innings_balls(rules, inn)");
    EXPECT_EQ(number("a"), match_ai_tables().overs_per_innings[1]);
    EXPECT_EQ(number("b"), match_ai_tables().overs_per_innings[1] * 6);
    EXPECT_EQ(number("c"), match_ai_tables().overs_per_innings[1] * 6 + 3);
}

// A two-innings match: the first innings of each side follow the wicket bands, the later ones
// start from the late default.
TEST_F(MatchAiLibrary, TwoInningsMatchFollowsTheInnings) {
    MatchRules& r = state.config.rules;
    r.innings_per_side = 2;
    r.days = 5;
    r.overs_per_day = 90;
    r.over_limits[0] = {0, 0};
    r.format = static_cast<uint8_t>(MatchFormat::TwoInnings);
    for (int i = 0; i < 3; ++i) {
        // Sides alternate 1, 2, 1, so the third innings is the second one of side 1.
        stats->innings[i].innings_side = static_cast<uint8_t>(i % 2 + 1);
        stats->innings[i].overs_bowled = 80;
        stats->innings[i].parts[0] = 250;
    }
    run("inn.innings_index = 2; inn.over_count = 80");
    EXPECT_FLOAT_EQ(static_cast<float>(number("MatchAi.batting_intent(state, stats, progress, inn)")),
                    match_ai_constants::kLateDefault);
    run("inn.innings_index = 0");
    const double first = number("MatchAi.batting_intent(state, stats, progress, inn)");
    EXPECT_GE(first, kUnitFactor);
    // A repeated call on unchanged input must give the same value, so the intent may not depend on
    // how often it was asked for.
    EXPECT_EQ(number("MatchAi.batting_intent(state, stats, progress, inn)"), first);
    run("rate, level = MatchAi.estimate_adjusted(state, stats, progress, inn, BattingStyle.Anchor)");
    EXPECT_TRUE(truth("rate >= 0 and level >= 0 and level <= 1"));
}

TEST_F(MatchAiLibrary, RecentRunsAndPlayerRates) {
    // The log now holds 4 runs of kind 1, 1 run of kind 0 and 6 runs of kind 1: 11 in all, 10 of
    // kind 1.
    deliver(3, 4, 1);
    deliver(3, 1, 0);
    deliver(9, 6, 1);
    // No per-over record yet: nothing, whatever the log holds.
    EXPECT_EQ(number("MatchAi.recent_innings_runs(state, stats, progress, inn)"), 0);
    stats->innings[0].over_record_count = 1;
    EXPECT_EQ(number("MatchAi.recent_innings_runs(state, stats, progress, inn)"), 11);
    EXPECT_EQ(number("MatchAi.recent_innings_runs(state, stats, progress, inn, 1)"), 10);
    // This flag silences recent_innings_runs although the log still holds 11 runs. The recent_runs
    // calls below still return sums while it is set.
    state.config.history_off = 1;
    EXPECT_EQ(number("MatchAi.recent_innings_runs(state, stats, progress, inn)"), 0);

    // The two newest records: 1 + 6 = 7.
    EXPECT_EQ(number("MatchAi.recent_runs(2, rules, stats, progress, inn, true)"), 7);
    EXPECT_EQ(number("MatchAi.recent_runs(3, rules, stats, progress, inn, false, 1)"), 10);
    // nil as the kind means no filter, and class 0 matches the three records, so the full 11 comes
    // back.
    EXPECT_EQ(number("MatchAi.recent_runs(3, rules, stats, progress, inn, false, nil, 0, 5)"), 11);
    EXPECT_EQ(number("MatchAi.recent_runs(3, rules, stats, progress, inn, false, DeliveryKind.Kind1)"), 10);
    EXPECT_EQ(number("MatchAi.recent_runs(3, rules, stats, progress, inn, false, nil, DeliveryClass.Class1)"), 0);
    // Native code takes kind 5 as no filter, but a script has to pass nil for that; the number
    // itself is refused.
    EXPECT_NE(run_error("MatchAi.recent_runs(3, rules, stats, progress, inn, false, 5)").find("delivery kind"),
              std::string::npos);
    EXPECT_NE(run_error("MatchAi.recent_runs(3, rules, stats, progress, inn, false, BattingStyle.Anchor)"), "");

    PlayerLine* line = stats->innings[0].line_for(3);
    line->runs = 5;
    line->balls = 2;
    // Runs per ball times balls per over: 5 / 2 * 6 = 15.
    EXPECT_DOUBLE_EQ(number("MatchAi.player_over_rate(state, stats, progress, inn, 3)"), 15.0);
    // Player 44 has no line in this innings, which gives 0 and not an error.
    EXPECT_EQ(number("MatchAi.player_over_rate(state, stats, progress, inn, 44)"), 0);
    stats->innings[0].line_for(8)->runs = 4;  // runs without a ball faced (a no-ball hit): no rate
    EXPECT_EQ(number("MatchAi.player_over_rate(state, stats, progress, inn, 8)"), 0);
}

TEST_F(MatchAiLibrary, WrongArgumentsRaiseScriptErrors) {
    EXPECT_NE(run_error("MatchAi.batting_intent(stats, stats, progress, inn)"), "");
    EXPECT_NE(run_error("MatchAi.innings_balls(state, inn)"), "");
    // 9 is not a batting style, and the message has to name the kind of value that was expected.
    EXPECT_NE(run_error("MatchAi.estimate_adjusted(state, stats, progress, inn, 9)").find("batting style"),
              std::string::npos);
}

TEST_F(MatchAiLibrary, RegisteringAgainReusesTheTable) {
    // saved pins the identity of the table and extra marks its content, so a replaced table and an
    // emptied one would both be noticed.
    run("saved = MatchAi; MatchAi.extra = 1");
    ScriptState::bring_up(L);
    EXPECT_TRUE(truth("MatchAi == saved and MatchAi.extra == 1 and type(MatchAi.estimate_pair) == 'function'"));
}

}  // namespace
