// The rebuild of an innings statistics block from a scorecard, and the finished test over it.
#include "game/bindings/innings_stats.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/records/match_state.h"
#include "tests/game/state/scorecards/sheet_simulator.h"

namespace {

using sheet_sim::player_id;

// Rebuilds a statistics block from a scorecard written by hand and checks its counts, lists and
// in-progress flag. The fixture prepares a match of one innings per side with side 1 batting in
// slot 0; a test sets figures through the line accessors and then calls build, which fills the one
// shared block and returns it. Figures set after a build do not reach the block until the next
// one. Other tests cover the limits of the block, the independence of a copy and the clearing of
// slots behind an unfinished innings.
struct Rebuild {
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    std::unique_ptr<MatchRecord> record = std::make_unique<MatchRecord>();
    std::unique_ptr<InningsStats> block = std::make_unique<InningsStats>();

    Rebuild() {
        sheet_sim::make_sides(*state);
        MatchRules& r = state->config.rules;
        r.balls_per_over = 6;
        r.innings_per_side = 1;
        r.wickets = 10;
        // Twenty overs of 6 balls make 120 deliveries, the limit that the in-progress tests turn
        // on.
        r.over_limits[0] = {20, 20};
        block->construct();
        // The sides must exist by now, because begin fills the batting and bowling orders from
        // their team sheets.
        Innings::begin(in(), 1, *state);
    }
    Innings& in() { return record->innings[0]; }
    // The index is a position on the team sheet, not in the batting order, and a line that does
    // not exist yet is added.
    BattingLine& bat(int32_t index) { return *in().batting_line_at_index(index); }
    BowlingLine& bowl(int32_t index) { return *in().bowling_line_at_index(index); }
    InningsStats& build() {
        InningsStats::build_from_innings(in(), *block, 0, *record, *state);
        return *block;
    }
};

TEST(InningsStatsBlock, EmptyBlock) {
    auto b = std::make_unique<InningsStats>();
    b->construct();
    // The two team sheets have 24 positions together, which fits under both the capacity and the
    // limit.
    EXPECT_EQ(b->players.capacity, 34);
    EXPECT_EQ(b->players.limit, 26);
    EXPECT_EQ(b->over_record_capacity, 500);
    EXPECT_EQ(b->dismissals.capacity, 10);
    EXPECT_EQ(b->bowling_ids.capacity, 10);
    EXPECT_EQ(b->pairs.capacity, 11);
    EXPECT_EQ(b->side_ids.alignment, 4);
    // One block holds twelve ids of 4 bytes, hence 48.
    EXPECT_EQ(b->side_ids.stride, 48);
    EXPECT_EQ(b->mark_ball_count, -1);
    EXPECT_EQ(b->factor, 1);
    EXPECT_EQ(b->built, 0);
}

TEST(InningsStatsBlock, AllOutWithARunOut) {
    Rebuild r;
    for (int32_t k = 0; k < 10; ++k) {
        // Batter 4 is run out (kind 7) and the other nine are bowled (kind 2).
        r.bat(k).dismissal_kind = k == 4 ? 7 : 2;
        r.bat(k).bowler_index = 10;
        r.bat(k).fielder_index = 3;
        r.bat(k).score_mark = static_cast<uint16_t>(k * 5);
        r.bat(k).balls_faced = 3;
    }
    r.bat(10).dismissal_kind = 1;  // not out
    r.bat(10).runs = 17;
    // With 33 of 120 deliveries bowled and the innings not closed, only the ten batters out can
    // end it.
    r.bowl(10).deliveries = 33;
    const InningsStats& b = r.build();
    // The run out is not counted here, so ten dismissals give 9 wickets.
    EXPECT_EQ(b.wickets, 9);
    EXPECT_EQ(b.wickets_copy, 9);
    EXPECT_EQ(b.in_progress, 0);
    EXPECT_EQ(b.built, 1);
    // Ten dismissals fill the list: the not-out batter finds no room.
    ASSERT_EQ(b.dismissals.count, 10);
    EXPECT_EQ(b.dismissals.entries[4].kind, 7);
    // Batter 4 was given the mark 4 * 5 = 20.
    EXPECT_EQ(b.dismissals.entries[4].score_mark, 20);
    // The stored bowler and fielder indices are looked up on the fielding side's sheet, here side
    // 2.
    EXPECT_EQ(b.dismissals.entries[0].bowler_id, player_id(2, 10));
    EXPECT_EQ(b.dismissals.entries[0].fielder_id, player_id(2, 3));
    EXPECT_EQ(b.find_line(player_id(1, 10))->runs, 17);
    EXPECT_EQ(b.find_line(player_id(1, 3))->dismissed, 1);
    EXPECT_EQ(b.find_line(player_id(1, 10))->dismissed, 0);
}

TEST(InningsStatsBlock, OversAndOverRecords) {
    Rebuild r;
    r.bat(0).balls_faced = 59;
    r.bat(0).dismissal_kind = 1;
    r.bat(0).runs = 40;
    // The two bowlers share the 59 balls faced: 35 + 24.
    r.bowl(10).deliveries = 35;
    r.bowl(10).runs_conceded = 25;
    r.bowl(10).carried[0] = 8;
    r.bowl(10).carried[1] = 9;
    r.bowl(9).deliveries = 24;
    r.bowl(9).runs_conceded = 15;
    r.in().extras = {1, 2, 0, 0};
    const InningsStats& b = r.build();
    // 59 / 6 gives 9 whole overs with 5 balls left, and the begun over gets a record too, which
    // makes 10 records.
    EXPECT_EQ(b.overs, 9);
    EXPECT_EQ(b.deliveries, 59);
    EXPECT_EQ(b.over_record_count, 10);
    EXPECT_EQ(b.bat_runs, 40);
    EXPECT_EQ(b.byes, 1);
    EXPECT_EQ(b.leg_byes, 2);
    // 40 off the bat, 1 bye and 2 leg byes.
    EXPECT_EQ(b.run_sum(), 43);
    EXPECT_EQ(b.in_progress, 1);  // 9 of 20 overs, wickets in hand
    const PlayerInningsStats* bw = b.find_line(player_id(2, 10));
    // 35 / 6 gives 5; the 5 balls of the unfinished over do not count.
    EXPECT_EQ(bw->overs_bowled, 5);
    EXPECT_EQ(bw->carried_a, 8);
    EXPECT_EQ(bw->carried_b, 9);
    // The bowlers in bowling order, without the keeper.
    EXPECT_EQ(b.bowling_ids.count, 10);
    EXPECT_EQ(b.bowling_ids.entries[0], player_id(2, 10));
    for (int32_t k = 0; k < b.bowling_ids.count; ++k) EXPECT_NE(b.bowling_ids.entries[k], player_id(2, 1));
    // 24 players listed (both sheets with an empty twelfth position).
    EXPECT_EQ(b.players.count, 23);
}

TEST(InningsStatsBlock, WhenAnInningsIsOver) {
    struct Case {
        uint16_t faced;
        bool closed;
        uint8_t in_progress;
    };
    // One ball short of the limit of 120 is still in play, 120 is over, and a closed innings is
    // over after any number of balls.
    const Case cases[] = {{119, false, 1}, {120, false, 0}, {10, true, 0}};
    for (const Case& k : cases) {
        Rebuild r;
        r.bat(0).balls_faced = k.faced;
        r.bat(0).dismissal_kind = 1;
        r.bowl(10).deliveries = k.faced;
        r.in().closed = k.closed;
        const InningsStats& b = r.build();
        EXPECT_EQ(b.in_progress, k.in_progress) << k.faced;
        // A finished innings lists its not-out batter as a dismissal record of kind 1.
        EXPECT_EQ(b.dismissals.count, k.in_progress ? 0 : 1) << k.faced;
        // The test on the scorecard and the flag in the block must agree about the same innings.
        EXPECT_EQ(Innings::is_finished(r.record->innings, 0, *r.record, *r.state), k.in_progress == 0);
    }
}

// A saved sheet may list ids the block cannot key (-1 is the map's empty key): those lines are
// left out and the rest of the innings is still counted.
TEST(InningsStatsBlock, IdsTheBlockCannotHoldAreLeftOut) {
    Rebuild r;
    r.state->side_blocks[0].team.sheet.players[2] = -1;
    r.state->side_blocks[1].team.sheet.players[4] = -1;
    // These runs belong to the batter whose id is now -1, so they have no line in the block.
    r.bat(2).runs = 9;
    r.bat(3).runs = 4;
    r.bowl(4).deliveries = 12;
    r.bowl(5).deliveries = 6;
    const InningsStats& b = r.build();
    EXPECT_EQ(b.built, 1);
    // Looking up the empty key must give null and not an unused entry of the map.
    EXPECT_EQ(b.find_line(-1), nullptr);
    EXPECT_EQ(b.find_line(player_id(1, 3))->runs, 4);
    EXPECT_EQ(b.find_line(player_id(2, 5))->deliveries, 6);
}

TEST(InningsStatsBlock, RebuildKeepsTheFieldingSidesIds) {
    Rebuild r;
    for (int32_t k = 0; k < 12; ++k) {
        r.block->side_ids.blocks[1][k] = 700 + k;
        r.block->side_ids.blocks[0][k] = 800 + k;
    }
    // Position 0 now names sheet index 5, which shows that the batting side's ids follow the
    // batting order and not the sheet.
    r.in().batting_order[0] = 5;
    const InningsStats& b = r.build();
    EXPECT_EQ(b.side_ids.blocks[1][3], 703);
    EXPECT_EQ(b.side_ids.blocks[0][0], player_id(1, 5));
    // The empty twelfth position becomes 0, so the old 811 does not survive.
    EXPECT_EQ(b.side_ids.blocks[0][11], 0);
}

TEST(InningsStatsBlock, OverRecordsStopAtFiveHundred) {
    Rebuild r;
    // With one ball per over each delivery is an over: 650 of them would need 650 records, but the
    // block has room for 500.
    r.state->config.rules.balls_per_over = 1;
    r.bowl(10).deliveries = 650;
    EXPECT_EQ(r.build().over_record_count, 500);
}

TEST(InningsStatsBlock, AssignedCopyOwnsItsMaps) {
    Rebuild r;
    r.bat(2).runs = 44;
    r.build();
    auto copy = std::make_unique<InningsStats>();
    copy->construct();
    copy->assign(*r.block);
    r.block->line_for(player_id(1, 2))->runs = 1;
    EXPECT_EQ(copy->find_line(player_id(1, 2))->runs, 44);
    // The copy's tallies are its own: adding to the source's leaves the copy's alone.
    r.block->line_for(player_id(1, 2))->add_to_tally(0, 5, 77);
    PlayerInningsStats* e = copy->player(player_id(1, 2));
    // Key 77 was added to the source after the copy was made, so the copy has no tally for it.
    EXPECT_EQ(e->tally(77), nullptr);
    e->add_to_tally(0, 2, 77);
    // The 2 added to the copy must not reach the source either, which keeps its 5.
    EXPECT_EQ(r.block->player(player_id(1, 2))->tally(77)->counters[0], 5);
    EXPECT_EQ(copy->over_record_count, r.block->over_record_count);
    EXPECT_EQ(copy->built, 1);
}

TEST(InningsStatsBlock, ClearAfterUnfinished) {
    Rebuild r;
    MatchState& s = *r.state;
    s.config.rules.innings_per_side = 2;
    Innings* in = r.record->innings;
    // Slot 0 closed (finished), slot 1 started and unfinished, slots 2 and 3 with stale figures.
    in[0].closed = 1;
    Innings::begin(in[1], 2, s);
    for (int32_t j = 2; j < 4; ++j) {
        // Both stale slots are begun for side 1, so side 2 in slot 3 afterwards can only come from
        // the clearing.
        Innings::begin(in[j], 1, s);
        in[j].extras.byes = 5;
        in[j].batting_line_at_index(0)->runs = 9;
    }
    Innings::clear_after_unfinished(in, *r.record, s);
    EXPECT_EQ(in[1].batting_side, 2);
    EXPECT_EQ(in[2].batting_side, 1);
    EXPECT_EQ(in[3].batting_side, 2);
    EXPECT_EQ(in[2].extras.byes, 0);
    EXPECT_EQ(in[3].batting_lines.count(), 0);
}

}  // namespace
