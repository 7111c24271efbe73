// The innings scorecard: totals, bounds, checks, the start of innings and the line and order edits.
#include "game/state/scorecards/innings.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/records/match_state.h"
#include "script/binding/fatal_error.h"
#include "tests/game/state/scorecards/sheet_simulator.h"

namespace {

struct Card {
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    Innings innings[4];

    Card() {
        sheet_sim::make_sides(*state);
        MatchRules& r = state->config.rules;
        r.balls_per_over = 6;
        r.innings_per_side = 1;
        r.wickets = 10;
        r.days = 1;
        r.overs_per_day = 90;
        r.over_limits[0] = {20, 20};
    }
    const MatchConfig& config() const { return state->config; }
    BattingLine& bat(int32_t slot, int32_t index) { return *innings[slot].batting_line_at_index(index); }
    BowlingLine& bowl(int32_t slot, int32_t index) { return *innings[slot].bowling_line_at_index(index); }
    // A balanced slot: runs off the bat 30 to both sides, the given balls faced and deliveries.
    void balanced(int32_t slot, uint16_t faced, uint16_t deliveries) {
        innings[slot].batting_side = slot % 2 == 0 ? 1 : 2;
        bat(slot, 0).runs = 30;
        bat(slot, 0).balls_faced = faced;
        bowl(slot, 10).runs_conceded = 30;
        bowl(slot, 10).deliveries = deliveries;
    }
    InningsCheck check(int32_t* index = nullptr) {
        InningsCheck code = kInningsOk;
        int32_t at = -7;
        Innings::validate_all(innings, config(), &code, &at);
        if (index) *index = at;
        return code;
    }
};

TEST(InningsChecks, MissingFirstInningsAndPlayedSlots) {
    Card c;
    int32_t index = -1;
    EXPECT_EQ(c.check(&index), kInningsMissing);
    EXPECT_EQ(index, 0);
    c.balanced(0, 40, 40);
    EXPECT_EQ(c.check(&index), kInningsOk);
    EXPECT_EQ(index, -7);  // not written on success
    InningsCheck code = kInningsMissing;
    EXPECT_TRUE(Innings::validate(c.innings, c.config(), 3, &code));  // an innings not played
    EXPECT_EQ(code, kInningsOk);
    // A bad slot 2 behind an empty slot 1 is still found.
    c.balanced(2, 40, 40);
    c.bowl(2, 10).runs_conceded = 29;
    EXPECT_EQ(c.check(&index), kInningsTotalsDiffer);
    EXPECT_EQ(index, 2);
}

TEST(InningsChecks, ExtrasInTheTotals) {
    Card c;
    c.balanced(0, 40, 40);
    c.innings[0].extras.byes = 3;
    c.innings[0].extras.leg_byes = 2;
    EXPECT_EQ(Innings::batting_total(c.innings, 0), 35u);
    EXPECT_EQ(Innings::bowling_total(c.innings, 0), 35u);
    EXPECT_EQ(c.check(), kInningsOk);
    // A wide in the extras alone: the batting total is one above the bowling total.
    c.innings[0].extras.wides = 1;
    EXPECT_EQ(Innings::batting_total(c.innings, 0), 36u);
    EXPECT_EQ(Innings::bowling_total(c.innings, 0), 35u);
    EXPECT_EQ(c.check(), kInningsTotalsDiffer);
    c.bowl(0, 10).runs_conceded = 31;
    c.bowl(0, 10).wides = 1;
    EXPECT_EQ(c.check(), kInningsOk);
    // The four extras are summed modulo 65536 before the lines are added.
    c.innings[0].extras = {65535, 1, 0, 0};
    EXPECT_EQ(Innings::batting_total(c.innings, 0), 30u);
}

TEST(InningsChecks, DeliveriesBetweenBallsFacedLessNoBallsAndBallsFaced) {
    struct Case {
        uint16_t deliveries;
        InningsCheck expected;
    };
    const Case cases[] = {{57, kInningsDeliveriesOutOfRange},
                          {58, kInningsOk},
                          {59, kInningsOk},
                          {60, kInningsOk},
                          {61, kInningsDeliveriesOutOfRange}};
    for (const Case& k : cases) {
        Card c;
        c.balanced(0, 60, k.deliveries);
        c.innings[0].extras.no_balls = 2;
        c.bowl(0, 10).runs_conceded = 32;  // the no-balls are charged to the bowler
        c.bowl(0, 10).no_balls = 2;
        EXPECT_EQ(c.check(), k.expected) << k.deliveries;
    }
    // Never above the over limit: 2 overs at 6 balls.
    Card c;
    c.state->config.rules.over_limits[0] = {2, 2};
    c.balanced(0, 13, 13);
    EXPECT_EQ(Innings::max_deliveries(c.innings, 0, c.config()), 12);
    EXPECT_EQ(c.check(), kInningsDeliveriesOutOfRange);
}

TEST(InningsBounds, UnlimitedSecondInningsGetsWhatTheFirstLeft) {
    Card c;
    MatchRules& r = c.state->config.rules;
    r.over_limits[0] = {0, 0};
    r.days = 2;
    r.overs_per_day = 50;
    c.balanced(0, 250, 250);  // 41 whole overs and 4 balls faced in the first innings
    EXPECT_EQ(Innings::allowed_overs(c.innings, c.config(), 0), 100);
    EXPECT_EQ(Innings::allowed_overs(c.innings, c.config(), 1), 100 - 41);
    EXPECT_FLOAT_EQ(Innings::max_overs(c.innings, 0, c.config()), 250.0f / 6.0f);
    EXPECT_FLOAT_EQ(Innings::overs_bowled(c.innings, 0, c.config()), 250.0f / 6.0f);
    // Slots beyond the match's innings get an over limit of 1.
    EXPECT_EQ(Innings::allowed_overs(c.innings, c.config(), 2), 1);
}

TEST(InningsBounds, ZeroBallsPerOverGivesZeroQuotients) {
    Card c;
    c.state->config.rules.balls_per_over = 0;
    c.balanced(0, 12, 12);
    EXPECT_EQ(Innings::max_deliveries(c.innings, 0, c.config()), 0);
    EXPECT_FLOAT_EQ(Innings::overs_bowled(c.innings, 0, c.config()), 0.0f);
    EXPECT_EQ(c.check(), kInningsDeliveriesOutOfRange);
}

TEST(InningsTotals, SideRunsThroughAddsOnlyThatSidesSlots) {
    Card c;
    for (int32_t slot = 0; slot < 4; ++slot) {
        c.innings[slot].batting_side = slot % 2 == 0 ? 1 : 2;
        c.bowl(slot, 10).runs_conceded = static_cast<uint16_t>(10 * (slot + 1));
        c.innings[slot].extras.byes = static_cast<uint16_t>(slot + 1);
    }
    // Side 1: slots 0 and 2: bowling totals 11 and 33, plus their extras 1 and 3.
    EXPECT_EQ(Innings::side_runs_through(c.innings, 1, 3), 11u + 1u + 33u + 3u);
    EXPECT_EQ(Innings::side_runs_through(c.innings, 2, 0), 0u);
    EXPECT_EQ(Innings::side_runs_through(c.innings, 1, -1), 0u);
}

TEST(InningsStart, BeginFillsTheOrders) {
    Card c;
    Innings& in = c.innings[0];
    in.extras.byes = 9;
    Innings::begin(in, 1, *c.state);
    EXPECT_EQ(in.batting_side, 1);
    EXPECT_EQ(in.extras.byes, 0);
    for (int32_t k = 0; k < 11; ++k) EXPECT_EQ(in.batting_order[k], k);
    EXPECT_EQ(in.batting_order[11], -1);
    // The openers (role words 3 and 4: indices 10 and 9), then the others by bowling points,
    // without the keeper (index 1).
    // Attribute sums of (k * 7 + a * 3) % 50 over a = 0..8: index 4 has 310, 3 297, 2 234, 5 223,
    // 6 186, 8 162, 7 149, 0 108.
    const int32_t expected[] = {10, 9, 4, 3, 2, 5, 6, 8, 7, 0};
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(in.bowling_order[k], expected[k]) << k;

    // A damaged sheet that claims 15 players fills at most the 12 positions.
    c.state->side_blocks[0].team.sheet.count = 15;
    Innings::begin(in, 1, *c.state);
    EXPECT_EQ(in.batting_order[11], 11);
}

TEST(InningsStart, EqualPointsOrderBySecondaryIdAndTheTwelfthNeverBowls) {
    Card c;
    SideTeamState& t = c.state->side_blocks[1].team;
    t.sheet.count = 12;
    t.sheet.players[11] = sheet_sim::player_id(2, 11);
    t.add_player(sheet_sim::player_id(2, 11), 1)->attributes[0] = 255;  // strongest, but twelfth
    for (int32_t k = 0; k < 11; ++k)
        for (uint8_t& a : const_cast<SidePlayer*>(t.find_player(sheet_sim::player_id(2, k)))->attributes) a = 1;
    Innings& in = c.innings[0];
    Innings::begin(in, 1, *c.state);
    // Secondary ids rise with the index, so equal points keep index order.
    const int32_t expected[] = {10, 9, 0, 2, 3, 4, 5, 6, 7, 8};
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(in.bowling_order[k], expected[k]) << k;
}

// The match state's module installs the side-team lookup before the entry point. Without it the
// operations see no side team: an innings starts with empty orders and no player has a line.
TEST(InningsStart, WithoutTheSideTeamLookupNoPlayerIsFound) {
    ASSERT_NE(g_innings_side_team_lookup, nullptr);
    Card c;
    const InningsSideTeamLookup installed = g_innings_side_team_lookup;
    g_innings_side_team_lookup = nullptr;
    Innings& in = c.innings[0];
    Innings::begin(in, 1, *c.state);
    BattingLine* line = Innings::batting_line_for(in, sheet_sim::player_id(1, 4), *c.state);
    g_innings_side_team_lookup = installed;
    EXPECT_EQ(line, nullptr);
    EXPECT_EQ(in.batting_side, 1);
    EXPECT_EQ(in.batting_order[0], -1);
    EXPECT_EQ(in.bowling_order[0], -1);
    // Installed again, the same start finds both sides.
    Innings::begin(in, 1, *c.state);
    EXPECT_EQ(in.batting_order[0], 0);
    EXPECT_EQ(in.bowling_order[0], 10);
}

TEST(InningsStart, RestartFromTheFirstInningsOfARound) {
    Card c;
    for (Innings& in : c.innings) in.batting_side = 1;
    c.bat(3, 0).runs = 5;
    Innings::restart_from(c.innings, 2, 2, *c.state);
    EXPECT_EQ(c.innings[1].batting_side, 1);  // before the restart: kept
    EXPECT_EQ(c.innings[2].batting_side, 2);
    EXPECT_EQ(c.innings[3].batting_side, 1);
    EXPECT_EQ(c.innings[3].batting_lines.count(), 0);
    Innings::restart_from(c.innings, 3, 2, *c.state);
    EXPECT_EQ(c.innings[3].batting_side, 2);
    Innings::restart_from(c.innings, 0, 0, *c.state);
    for (const Innings& in : c.innings) EXPECT_EQ(in.batting_side, 0);
}

TEST(InningsLines, LinesAreKeyedBySheetIndex) {
    Card c;
    Innings& in = c.innings[0];
    Innings::begin(in, 1, *c.state);
    BattingLine* line = Innings::batting_line_for(in, sheet_sim::player_id(1, 4), *c.state);
    ASSERT_NE(line, nullptr);
    line->runs = 12;
    EXPECT_EQ(in.batting_line_at(4)->runs, 12);
    EXPECT_EQ(Innings::batting_line_for(in, sheet_sim::player_id(1, 4), *c.state), line);
    // An id the sheet does not list makes no line; a fielder has no batting line.
    EXPECT_EQ(Innings::batting_line_for(in, 999, *c.state), nullptr);
    EXPECT_EQ(Innings::batting_line_for(in, sheet_sim::player_id(2, 4), *c.state), nullptr);
    EXPECT_NE(Innings::bowling_line_for(in, sheet_sim::player_id(2, 4), *c.state), nullptr);
    EXPECT_EQ(in.batting_lines.count(), 1);
    EXPECT_EQ(in.bowling_lines.count(), 1);
    EXPECT_EQ(Innings::batting_player(in, sheet_sim::player_id(1, 3), *c.state)->secondary_id, 5103);
    EXPECT_EQ(Innings::fielding_player(in, sheet_sim::player_id(1, 3), *c.state), nullptr);
    EXPECT_TRUE(Innings::any_ball_faced(in) == false);
    line->balls_faced = 1;
    EXPECT_TRUE(Innings::any_ball_faced(in));
    Innings::clear_scores(in);
    EXPECT_EQ(in.batting_lines.count(), 0);
    EXPECT_EQ(in.batting_side, 1);
    EXPECT_EQ(in.batting_order[3], 3);
}

void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw std::runtime_error("fatal"); }

TEST(InningsLines, AThirteenthLineIsFatal) {
    Card c;
    FatalErrorHook saved = g_fatal_error_hook;
    g_fatal_error_hook = throwing_hook;
    for (int32_t k = 0; k < 12; ++k) c.innings[0].batting_line_at_index(k);
    EXPECT_THROW(c.innings[0].batting_line_at_index(12), std::runtime_error);
    g_fatal_error_hook = saved;
    EXPECT_EQ(c.innings[0].batting_lines.count(), 12);
}

TEST(InningsLines, MovesInTheOrders) {
    Card c;
    Innings& in = c.innings[0];
    Innings::begin(in, 1, *c.state);
    Innings::move_in_batting_order(in, sheet_sim::player_id(1, 6), 1, *c.state);
    EXPECT_EQ(in.batting_order[1], 6);
    EXPECT_EQ(in.batting_order[6], 1);  // swapped
    Innings::move_in_batting_order(in, sheet_sim::player_id(1, 6), 1, *c.state);
    EXPECT_EQ(in.batting_order[1], 6);
    EXPECT_EQ(in.batting_order[6], 1);
    Innings::move_in_batting_order(in, 999, 2, *c.state);
    EXPECT_EQ(in.batting_order[2], -1);
    // An index not yet in the order replaces the entry at the position.
    Innings::move_in_batting_order(in, sheet_sim::player_id(1, 2), 11, *c.state);
    EXPECT_EQ(in.batting_order[11], 2);
    Innings::move_in_bowling_order(in, sheet_sim::player_id(2, 1), 0, *c.state);
    EXPECT_EQ(in.bowling_order[0], 1);
}

TEST(InningsLines, IdListsAndTheKeeper) {
    Card c;
    Innings& in = c.innings[0];
    Innings::begin(in, 2, *c.state);
    int32_t ids[12];
    Innings::batting_ids(in, ids, *c.state);
    EXPECT_EQ(ids[0], sheet_sim::player_id(2, 0));
    EXPECT_EQ(ids[11], 0);
    in.bowling_order[5] = 1;  // the keeper
    BowlingIdList all, without;
    Innings::bowling_ids(in, &all, *c.state, false);
    Innings::bowling_ids(in, &without, *c.state, true);
    EXPECT_EQ(all.count, 10);
    EXPECT_EQ(all.ids[0], sheet_sim::player_id(1, 10));
    EXPECT_EQ(all.ids[5], sheet_sim::player_id(1, 1));
    EXPECT_EQ(without.count, 9);
    for (int32_t k = 0; k < without.count; ++k) EXPECT_NE(without.ids[k], sheet_sim::player_id(1, 1));
}

TEST(InningsLines, RecountCreditsBowlersOnly) {
    Card c;
    Innings& in = c.innings[0];
    Innings::begin(in, 1, *c.state);
    c.bowl(0, 10).wickets = 7;
    struct Out {
        int32_t batter;
        uint8_t kind, bowler;
    };
    // Caught by 9, bowled by 9, run out (kind 7), not out, and a bowler byte past the sheet.
    for (const Out& o : {Out{0, 3, 9}, Out{1, 2, 9}, Out{2, 7, 10}, Out{3, 1, 10}, Out{4, 4, 11}}) {
        c.bat(0, o.batter).dismissal_kind = o.kind;
        c.bat(0, o.batter).bowler_index = o.bowler;
    }
    Innings::recount_bowler_wickets(in, *c.state);
    EXPECT_EQ(in.bowling_line_at(9)->wickets, 2);
    EXPECT_EQ(in.bowling_line_at(10)->wickets, 0);
    EXPECT_EQ(in.bowling_line_at(11), nullptr);
}

TEST(InningsContent, HasContent) {
    Card c;
    EXPECT_FALSE(Innings::has_content(c.innings, 0));
    c.innings[1].extras.leg_byes = 1;
    EXPECT_TRUE(Innings::has_content(c.innings, 1));
    c.bat(2, 0).balls_faced = 1;  // max deliveries under the default rules
    EXPECT_TRUE(Innings::has_content(c.innings, 2));
}

TEST(InningsCopy, AssignKeepsSlotsAndOwnStorage) {
    Card c;
    c.balanced(0, 40, 40);
    c.innings[0].closed = 1;
    Innings copy;
    copy.assign(c.innings[0]);
    c.bat(0, 0).runs = 99;
    EXPECT_EQ(copy.batting_line_at(0)->runs, 30);
    EXPECT_EQ(copy.bowling_line_at(10)->deliveries, 40);
    EXPECT_EQ(copy.closed, 1);
    // The copy's lines lie in the copy itself.
    const auto* line = reinterpret_cast<const unsigned char*>(copy.batting_line_at(0));
    EXPECT_TRUE(line > reinterpret_cast<const unsigned char*>(&copy) &&
                line < reinterpret_cast<const unsigned char*>(&copy + 1));
}

}  // namespace
