// The active rules period: spans scaled by the share of the innings left, started entries only,
// the innings index and unit total checks, and the script function's two results.
#include "game/types/rules_periods.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_config.h"
#include "game/records/match_rules_script.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_match_stats_class;

namespace {

class RulesPeriods : public ScriptFixture {
protected:
    MatchConfig* config = nullptr;
    InningsState* batting = nullptr;
    MatchStats* stats = nullptr;

    void SetUp() override {
        ScriptFixture::SetUp();
        stats = static_cast<MatchStats*>(std::calloc(1, sizeof(MatchStats)));
        LuaBinding::push_object(L, &g_match_stats_class.descriptor, stats);
        lua_setglobal(L, "stats");
        run("config = MatchConfig(); batting = InningsState()");
        lua_getglobal(L, "config");
        config = static_cast<MatchConfig*>(LuaBinding::to_native(L, &g_match_config_class.descriptor, -1, nullptr));
        lua_getglobal(L, "batting");
        batting = static_cast<InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, -1, nullptr));
        lua_pop(L, 2);
        config->rules.innings_per_side = 2;
        config->rules.period_count = 2;
        config->rules.over_limits[0].overs_first = 20;  // innings 0 lasts 20 overs
        config->rules.periods[0].length = 7;
        config->rules.periods[1].length = 8;
        batting->innings_index = 0;
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        std::free(stats);
    }
    // The index of the active entry (-1: none) and its units left, for the next unit `next`.
    int active(int next, int* left) {
        batting->over_count = next - 1;
        *left = -1;
        const MatchRulesEntry* e = find_active_period(*config, *batting, *stats, left);
        return e ? static_cast<int>(e - config->rules.periods) : -1;
    }
};

TEST_F(RulesPeriods, SpansScaleWithTheShareLeftAndRoundUp) {
    stats->innings[0].sum_a = 4;
    stats->innings[0].sum_b = 6;  // 10 of 20 left: half of each length
    batting->period_start[0] = 5;  // length 7 -> 3.5 -> 4 units: 5 to 8
    struct Case {
        int next, entry, left;
    };
    const Case halves[] = {{4, -1, -1}, {5, 0, 4}, {8, 0, 1}, {9, -1, -1}};
    for (const Case& c : halves) {
        int left;
        EXPECT_EQ(active(c.next, &left), c.entry) << c.next;
        EXPECT_EQ(left, c.left) << c.next;
    }
    // 8 of 20 left: length 8 -> 3.2 -> 4 units; entry 1 from 12.
    stats->innings[0].sum_b = 8;
    batting->period_start[1] = 12;
    const Case fifths[] = {{15, 1, 1}, {16, -1, -1}};
    for (const Case& c : fifths) {
        int left;
        EXPECT_EQ(active(c.next, &left), c.entry) << c.next;
        EXPECT_EQ(left, c.left) << c.next;
    }
}

TEST_F(RulesPeriods, NoPeriodCases) {
    int left;
    batting->period_start[0] = 0;  // never started
    EXPECT_EQ(active(1, &left), -1);
    batting->period_start[0] = 1;
    EXPECT_EQ(active(1, &left), 0);  // control
    batting->innings_index = -1;
    EXPECT_EQ(active(1, &left), -1);
    batting->innings_index = 4;  // within twice the innings per side, but no statistics block
    EXPECT_EQ(active(1, &left), -1);
    batting->innings_index = 1;  // no over limit: no unit total to scale by
    EXPECT_EQ(active(1, &left), -1);
    batting->innings_index = 0;
    config->rules.period_count = 0;
    EXPECT_EQ(active(1, &left), -1);
}

TEST_F(RulesPeriods, ScriptFunctionReturnsEntryAndUnitsLeft) {
    config->rules.periods[0].length = 6;
    batting->period_start[0] = 2;
    run("batting_copy = batting");  // the value class: the script keeps its own copy
    lua_getglobal(L, "batting_copy");
    auto* b = static_cast<InningsState*>(LuaBinding::to_native(L, &g_innings_state_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    b->period_start[0] = 2;
    b->over_count = 3;  // next unit 4 of the span 2 to 7: 4 units left
    run("e, n = rules_periods.active_period(config, batting_copy, stats)");
    EXPECT_EQ(number("n"), 4);
    EXPECT_EQ(number("e.length"), 6);
    b->innings_index = -1;
    EXPECT_TRUE(truth("select('#', rules_periods.active_period(config, batting_copy, stats)) == 1 and "
                      "rules_periods.active_period(config, batting_copy, stats) == nil"));
    EXPECT_NE(run_error("rules_periods.active_period(stats, batting_copy, stats)").find("MatchConfig"),
              std::string::npos);
}

}  // namespace
