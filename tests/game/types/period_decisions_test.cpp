// The optional-period decisions over a seeded match session with injected match routines.
#include "game/types/period_decisions.h"

#include "tests/game/types/match_decision_fixture.h"

namespace {

class PeriodDecisions : public MatchDecisionFixture {
protected:
    int32_t chance_seed = 0;
    int32_t no_chance_seed = 0;

    void SetUp() override {
        MatchDecisionFixture::SetUp();
        MatchRules& r = state().config.rules;
        r.format = 2;
        r.wickets = 10;
        r.balls_per_over = 6;
        r.period_count = 2;
        // Period 0: batting, from over 10, deadline 30, length 5; period 1: fielding, the same.
        r.periods[0] = MatchRulesEntry{};
        r.periods[0].kind = 0;
        r.periods[0].first = 10;
        r.periods[0].last = 30;
        r.periods[0].length = 5;
        r.periods[1] = r.periods[0];
        r.periods[1].kind = 1;
        innings.innings_index = 0;
        innings.over_count = 12;
        stats().innings[0].t_value = 1;
        progress().batting_side = 1;
        chance_seed = seed_with_unit(true, period_decisions::kTakeChance);
        no_chance_seed = seed_with_unit(false, period_decisions::kTakeChance);
    }
    int32_t batting(int32_t seed, bool no_chance = false) {
        return decide_batting_period(state(), stats(), progress(), innings, seed, no_chance);
    }
    int32_t fielding(int32_t seed, bool no_chance = false) {
        return decide_fielding_period(state(), stats(), progress(), innings, seed, no_chance);
    }
    void set_count(int32_t id, uint16_t count) {
        PlayerInningsStats* p = stats().innings[0].player_or_add(id);
        ASSERT_NE(p, nullptr);
        p->stat_02 = count;
    }
    void dismiss(int32_t id) {
        auto& list = stats().innings[0].dismissals;
        list.entries[list.count++].batter_id = id;
    }
};

TEST_F(PeriodDecisions, NoRoomLeftStartsThePeriodWhateverElseHolds) {
    innings.over_count = 25;  // deadline 30 - 25 = 5 = length
    InjectedAnswers::intent = 100.0f;  // far behind, and the batting side's state does not call for it
    stats().innings[0].wickets_fallen = 9;
    EXPECT_EQ(batting(no_chance_seed, true), 0);
    EXPECT_EQ(fielding(no_chance_seed, true), 1);
    // An innings index outside the statistics does not stop it either.
    innings.innings_index = 7;
    EXPECT_EQ(batting(no_chance_seed, true), 0);
    // Only the first common step prevents it.
    const auto blocked_cases = {0, 1, 2, 3};
    for (int c : blocked_cases) {
        MatchDecisionFixture::TearDown();
        SetUp();
        innings.over_count = 25;
        if (c == 0) state().config.period_decisions_off = 1;
        if (c == 1) state().config.rules.period_count = 0;
        if (c == 2) InjectedAnswers::blocked = true;
        if (c == 3) innings.period_block = 1;
        EXPECT_EQ(batting(chance_seed), -1) << c;
        EXPECT_EQ(fielding(chance_seed), -1) << c;
    }
}

TEST_F(PeriodDecisions, CandidatesAndUsedPeriods) {
    // Behind with ten wickets left and a chance: the batting side calls for it.
    InjectedAnswers::intent = 10.0f;
    InjectedAnswers::recent = 5.0f;
    EXPECT_EQ(batting(chance_seed), 0);
    EXPECT_EQ(InjectedAnswers::sum_recent_n, 6 * period_decisions::kFormatWindowOvers[2]);
    EXPECT_EQ(batting(no_chance_seed), -1);
    EXPECT_EQ(batting(chance_seed, true), -1);
    // The chance is one draw of the seed: a seed whose first step is below the chance and whose
    // second is not calls for the period, the opposite seed does not (a decision drawing twice,
    // or taking the seed itself for the draw, gets these the wrong way round).
    const auto first_and_second = [](bool first_below, bool second_below) {
        for (int32_t seed = 1;; ++seed) {
            int32_t t = seed;
            const bool a = lcg31_next_unit(t) < period_decisions::kTakeChance;
            const bool b = lcg31_next_unit(t) < period_decisions::kTakeChance;
            const bool raw = lcg31_unit_of(seed) < period_decisions::kTakeChance;
            if (a == first_below && b == second_below && raw != first_below) return seed;
        }
    };
    EXPECT_EQ(batting(first_and_second(true, false)), 0);
    EXPECT_EQ(batting(first_and_second(false, true)), -1);
    // Progress = first - 1 is already a candidate, first - 2 is not.
    innings.over_count = 9;
    EXPECT_EQ(batting(chance_seed), 0);
    innings.over_count = 8;
    EXPECT_EQ(batting(chance_seed), -1);
    // A used period never again, not even without room.
    innings.over_count = 25;
    innings.period_start[0] = 11;
    EXPECT_EQ(batting(chance_seed, true), -1);
    // The room test: length 5 against half of the room.
    innings.period_start[0] = 0;
    innings.over_count = 21;  // room 9: 5 > 4.5
    EXPECT_EQ(batting(chance_seed), -1);
    innings.over_count = 20;  // room 10
    EXPECT_EQ(batting(chance_seed), 0);
    // No data in the innings: recent is 0 and the log is not read.
    stats().innings[0].t_value = 0;
    InjectedAnswers::sum_recent_n = -1;
    EXPECT_EQ(batting(chance_seed), 0);
    EXPECT_EQ(InjectedAnswers::sum_recent_n, -1);
}

TEST_F(PeriodDecisions, AheadBattingSideNeedsExactlyOneMissingBatter) {
    InjectedAnswers::intent = 1.0f;
    InjectedAnswers::recent = 50.0f;  // ahead
    TeamSheet& sheet = state().side_blocks[0].team.sheet;
    sheet.count = 11;
    for (int32_t i = 0; i < 11; ++i) sheet.players[i] = 100 + i;
    stats().innings[0].wickets_fallen = 6;  // four left
    for (int32_t i = 0; i < 5; ++i) dismiss(100 + i);
    // Two of the first seven not dismissed: no start.
    EXPECT_EQ(batting(chance_seed), -1);
    dismiss(105);
    EXPECT_EQ(batting(chance_seed), 0);
    // Ahead with five wickets left does not call for it.
    stats().innings[0].wickets_fallen = 5;
    EXPECT_EQ(batting(chance_seed), -1);
}

TEST_F(PeriodDecisions, FieldingSideTakesItEarlyBelowAPairCountOfThirty) {
    progress().striker_id = 7;
    progress().non_striker_id = 8;
    InjectedAnswers::intent = 1.0f;
    InjectedAnswers::recent = 50.0f;  // not behind
    innings.over_count = 21;          // room 9: the length does not fit in half of it
    set_count(7, 20);
    set_count(8, 9);
    EXPECT_EQ(fielding(chance_seed), 1);
    EXPECT_EQ(fielding(no_chance_seed), -1);
    set_count(8, 10);  // 30 falls through to the room test
    EXPECT_EQ(fielding(chance_seed), -1);
    innings.over_count = 20;  // room 10: fits; not behind
    EXPECT_EQ(fielding(chance_seed), -1);
    InjectedAnswers::recent = 0.0f;  // behind ...
    stats().innings[0].wickets_fallen = 6;  // ... with four left
    EXPECT_EQ(fielding(chance_seed), 1);
    stats().innings[0].wickets_fallen = 5;  // behind with five left: never
    set_count(8, 0);
    EXPECT_EQ(fielding(chance_seed), -1);
    // A batter without a record counts 0.
    InjectedAnswers::recent = 50.0f;
    progress().non_striker_id = 99;
    set_count(7, 29);
    EXPECT_EQ(fielding(chance_seed), 1);
}

TEST_F(PeriodDecisions, FaultsGiveNoPeriod) {
    InjectedAnswers::intent = 10.0f;
    state().config.rules.format = 5;  // outside the window table
    EXPECT_EQ(batting(chance_seed), -1);
    state().config.rules.format = 2;
    innings.innings_index = 4;  // outside the statistics
    EXPECT_EQ(batting(chance_seed), -1);
    innings.innings_index = 0;
    // More periods than the list holds: only four are read.
    state().config.rules.period_count = 9;
    for (int32_t i = 0; i < 4; ++i) innings.period_start[i] = 1;
    EXPECT_EQ(batting(chance_seed, true), -1);
    EXPECT_EQ(fielding(chance_seed, true), -1);
}

}  // namespace
