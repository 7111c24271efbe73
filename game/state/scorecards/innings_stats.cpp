// The rebuild of an innings statistics block from a scorecard, and the two innings operations
// that rest on it: whether an innings is finished and the clearing of the innings after the first
// unfinished one.
#include "game/bindings/innings_stats.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "game/records/match_state.h"
#include "game/state/scorecards/innings.h"

// Derives an innings statistics block from a scorecard and uses it to decide whether an innings is
// over and which later innings to reset. The build empties the block, enters both team sheets,
// then fills in totals, batting, bowling and order, and only then sets the progress flag, which
// depends on the wickets counted earlier. is_finished runs that build on a scratch block, and
// clear_after_unfinished calls is_finished for one innings after another. Line keys and order
// entries are sheet indexes that are turned into player ids through the side's team state.
void InningsStats::build_from_innings(const Innings& innings, InningsStats& block, int32_t i,
                                      const MatchRecord& record, const MatchState& state) {
    const MatchRules& rules = state.config.rules;
    const int32_t bpo = rules.balls_per_over;
    const int32_t bat_code = innings.batting_side;
    // Swaps sides 1 and 2. A batting side of 0 gives 3, which is why the codes are tested before
    // they index side_ids.
    const int32_t field_code = 3 - bat_code;
    const SideTeamState* bat = state.side_team(bat_code);
    const SideTeamState* field = state.side_team(field_code);

    // 1. The fielding side's ids are kept; the block is emptied.
    int32_t kept[12] = {};
    // Must come before clear(), as the ids are taken from the block's earlier contents and put
    // back in step 8.
    if (field_code == 1 || field_code == 2) std::memcpy(kept, block.side_ids.blocks[field_code - 1], sizeof kept);
    block.clear();
    block.construct();

    // 2. An entry for every id of both sheets, empty positions included.
    for (int32_t code = 1; code <= 2; ++code) {
        const TeamSheet& sheet = state.side_team(code)->sheet;
        for (int32_t k = 0; k < TeamSheet::kCapacity; ++k) block.line_for(sheet.players[k]);
    }

    // 3. Totals.
    const uint32_t t = Innings::bowling_total(&innings, 0);
    const int32_t d = static_cast<int32_t>(Innings::deliveries_total(&innings, 0));
    // Kept as a fraction because it is rounded both ways later: 45 deliveries at 6 per over give
    // 7.5, so 7 overs are recorded and 8 count as begun.
    const float o = bpo == 0 ? 0.0f : static_cast<float>(d) / static_cast<float>(bpo);
    const int32_t limit = rules.overs_limit(i, static_cast<int32_t>(o));
    auto bat_id = [&](int32_t index) { return bat ? bat->id_at(index) : 0; };
    auto field_id = [&](int32_t index) { return field ? field->id_at(index) : 0; };

    // 4. Batting.
    int32_t w = 0, r = 0;
    for (int32_t s = 0; s < innings.batting_lines.capacity(); ++s) {
        if (!innings.batting_lines.is_live(s)) continue;
        const BattingLineEntry& e = *innings.batting_entry(s);
        // A player id the block cannot hold (the map's empty key, or a 27th player) has no line.
        PlayerInningsStats* p = block.line_for(bat_id(e.key));
        if (!p) continue;
        p->runs = static_cast<int16_t>(e.value.runs);
        p->balls = static_cast<int16_t>(e.value.balls_faced);
        if (e.value.dismissal_kind >= 2) {
            // The wicket count and the dismissed flag change only when the list had room, so they
            // agree with the records stored.
            if (DismissalRecord* dr = block.dismissals.push_back()) {
                *dr = {};
                dr->batter_id = bat_id(e.key);
                dr->bowler_id = field_id(e.value.bowler_index);
                dr->fielder_id = field_id(e.value.fielder_index);
                dr->score_mark = e.value.score_mark;
                dr->kind = e.value.dismissal_kind;
                ++w;
                p->dismissed = 1;
            }
        }
        if (e.value.dismissal_kind == kDismissalNoBowler) ++r;
    }

    // 5. Bowling.
    for (int32_t s = 0; s < innings.bowling_lines.capacity(); ++s) {
        if (!innings.bowling_lines.is_live(s)) continue;
        const BowlingLineEntry& e = *innings.bowling_entry(s);
        // A bowler without a delivery keeps the empty entry made in step 2.
        if (e.value.deliveries == 0) continue;
        PlayerInningsStats* p = block.line_for(field_id(e.key));
        if (!p) continue;
        p->deliveries = static_cast<int16_t>(e.value.deliveries);
        p->overs_bowled = static_cast<int16_t>(bpo == 0 ? 0 : e.value.deliveries / bpo);
        p->runs_conceded = static_cast<int16_t>(e.value.runs_conceded);
        p->wickets = e.value.wickets;
        p->wides = e.value.wides;
        p->no_balls = e.value.no_balls;
        p->carried_a = e.value.carried[0];
        p->carried_b = e.value.carried[1];
    }

    // 6. Innings figures.
    block.wickets = block.wickets_copy = static_cast<uint8_t>(w - r);
    block.batting_side = innings.batting_side;
    // What is left of the bowling total once the extras are taken off: a total of 250 with 12
    // extras gives 238.
    block.bat_runs = static_cast<int16_t>(t - innings.extras.sum());
    block.byes = static_cast<int16_t>(innings.extras.byes);
    block.leg_byes = static_cast<int16_t>(innings.extras.leg_byes);
    block.no_balls = static_cast<int16_t>(innings.extras.no_balls);
    block.wides = static_cast<int16_t>(innings.extras.wides);

    // 7. The bowlers in bowling order, the keeper left out.
    const int32_t keeper = field ? field->keeper_id() : 0;
    for (int32_t k = 0; k < Innings::kBowlingPositions; ++k) {
        const int32_t id = field_id(innings.bowling_order[k]);
        // Without a fielding side both the id and the keeper are 0, so no bowler is listed.
        if (id == keeper) continue;
        if (int32_t* slot = block.bowling_ids.push_back()) *slot = id;
    }

    // 8. Both sides' ids.
    if (bat_code == 1 || bat_code == 2) Innings::batting_ids(innings, block.side_ids.blocks[bat_code - 1], state);
    if (field_code == 1 || field_code == 2) std::memcpy(block.side_ids.blocks[field_code - 1], kept, sizeof kept);

    // 9. Built.
    block.built = 1;
    block.closed = innings.closed;
    block.overs = static_cast<uint16_t>(static_cast<int32_t>(o));
    block.deliveries = static_cast<int16_t>(d);
    block.t_value = 1;

    // 10. Whether the innings goes on.
    const bool all_out = w >= rules.wickets || w + r >= 10;
    // Counts completed overs only: at 6 balls and a limit of 20, 119 deliveries give 19 and play
    // goes on, while 120 give 20 and end it. The figure comes from record.innings, so entry i
    // there must be the same innings.
    const int32_t max_overs = bpo == 0 ? 0 : Innings::max_deliveries(record.innings, i, state.config) / bpo;
    block.in_progress = !all_out && !innings.closed && max_overs < limit;

    // 11. The not-out batters of a finished innings.
    if (block.built && !block.in_progress) {
        for (int32_t s = 0; s < innings.batting_lines.capacity(); ++s) {
            if (!innings.batting_lines.is_live(s)) continue;
            const BattingLineEntry& e = *innings.batting_entry(s);
            if (e.value.dismissal_kind != kNotOutBatted) continue;
            // These records follow the dismissals and are not counted as wickets. Once the list is
            // full no further record can fit, so the loop stops.
            DismissalRecord* dr = block.dismissals.push_back();
            if (!dr) break;
            *dr = {};
            dr->batter_id = bat_id(e.key);
            dr->kind = e.value.dismissal_kind;
            dr->score_mark = e.value.score_mark;
        }
    }

    // 12. One zeroed record per over begun, as far as the list holds them.
    const int32_t begun = static_cast<int32_t>(std::ceil(o));
    for (int32_t k = 0; k < begun; ++k)
        if (BallRecord* b = block.ball_records.push_back()) *b = {};
}

bool Innings::is_finished(const Innings* innings, int32_t i, const MatchRecord& record, const MatchState& state) {
    // An innings without a batting side has not begun, so it is unfinished and needs no build.
    if (innings[i].batting_side == 0) return false;
    auto scratch = std::make_unique<InningsStats>();
    // Comes before the build, which copies side ids out of the block before clearing it.
    scratch->construct();
    InningsStats::build_from_innings(innings[i], *scratch, i, record, state);
    const bool finished = scratch->built && !scratch->in_progress;
    scratch->clear();
    return finished;
}

// Leaves the first unfinished innings itself alone and resets those after it. If the first three
// are finished there is nothing to reset.
void Innings::clear_after_unfinished(Innings* innings, const MatchRecord& record, const MatchState& state) {
    int32_t first = 0;
    while (first < 4 && is_finished(innings, first, record, state)) ++first;
    for (int32_t j = first + 1; j < 4; ++j) {
        // The previous innings has already been reset when it is read, so the sides alternate: if
        // innings 2 is unfinished with side 2 batting, innings 3 gets side 1 and innings 4 side 2.
        // A side of 0 is passed on as 0.
        const uint8_t before = innings[j - 1].batting_side;
        innings[j].extras = {};
        clear_scores(innings[j]);
        begin(innings[j], before == 0 ? 0 : static_cast<uint8_t>(3 - before), state);
    }
}
