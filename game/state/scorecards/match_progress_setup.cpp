// The set-up of a live match progress from a saved match record, so that the match resumes: the
// innings are replayed into the statistics blocks, the current innings, the batters at the crease
// and the bowlers are found, and the line-up counters and the day clock are restored.
#include <algorithm>
#include <cstring>

#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "game/state/scorecards/innings.h"

namespace {

constexpr uint8_t kResumeMarker = 255;
// Day-clock units per ball, and the time of day (hours) one day-clock unit advances.
constexpr int32_t kClockUnitsPerBall = 40;
constexpr float kHoursPerClockUnit = 1.0f / 960.0f;

void lineup_setup(Lineup11& lineup, int32_t k, int32_t innings_per_side) {
    lineup.k_value = k;
    lineup.innings_per_side = innings_per_side;
    lineup.wickets = 0;
    lineup.ball_in_over = 0;
}

void restart_deliveries(MatchProgress* p) {
    p->deliveries.count = 0;
    p->tracks.construct();
}

// The batter set-up of a side code (1 or 2): the side's slot of the progress holds the side's
// batters at the crease, with the progress word beside them, when it is the batting side, and no
// batters (no entity either) otherwise.
void setup_side_batters(MatchProgress* p, int32_t side_code, int32_t first, int32_t second, uint32_t word) {
    EntitySlot40& slot = p->entity_slots[side_code - 1];
    slot.init();
    if (side_code != p->batting_side) return;
    slot.flags[0] = 1;
    slot.values[0] = first;
    slot.values[1] = second;
    slot.values[2] = static_cast<int32_t>(word);
}

// The first and second not-out batters in batting order (0 when there is none).
void batters_at_crease(const Innings& in, const MatchState& state, int32_t out[2]) {
    int32_t ids[12];
    Innings::batting_ids(in, ids, state);
    out[0] = out[1] = 0;
    int32_t found = 0;
    for (int32_t k = 0; k < Innings::kBattingPositions && found < 2; ++k) {
        if (ids[k] == 0) continue;
        const BattingLine* line = in.batting_line_at(in.batting_order[k]);
        if (!line || line->dismissal_kind <= kNotOutBatted) out[found++] = ids[k];
    }
}

// The current bowler (the last listed with deliveries, else the first listed) and the other
// bowler (the first after the first listed without deliveries).
void bowlers_of(const Innings& in, const MatchState& state, int32_t* current, int32_t* other) {
    const SideTeamState* field = state.side_team(3 - in.batting_side);
    *current = *other = 0;
    if (!field) return;
    int32_t first = 0;
    bool any = false;
    for (int32_t k = 0; k < Innings::kBowlingPositions; ++k) {
        const int32_t index = in.bowling_order[k];
        const int32_t id = field->id_at(index);
        if (id == 0 || id == field->keeper_id()) continue;
        const BowlingLine* line = in.bowling_line_at(index);
        const bool bowled = line && line->deliveries > 0;
        if (first == 0) {
            first = id;
        } else if (!bowled && *other == 0) {
            *other = id;
        }
        if (bowled) {
            *current = id;
            any = true;
        }
    }
    if (!any) *current = first;
}

}  // namespace

void MatchProgress::setup(const Innings* innings, const MatchRecord& record, const MatchState& state,
                          MatchProgress* p, MatchStats* stats) {
    const MatchRules& rules = state.config.rules;
    const int32_t bpo = rules.balls_per_over;
    // 1.
    const int32_t k = static_cast<int32_t>(rules.word1) * (rules.flag1 != 0 ? 2 : 1);
    const int32_t ips = rules.innings_per_side;
    const int32_t n = std::min(2 * ips, 4);

    // 2.
    MatchProgress::clear(p);
    std::memset(static_cast<void*>(p), 0, sizeof(MatchProgress));
    MatchProgress::construct(p);
    p->prepared = 1;
    p->setup_flag = 1;
    p->spare_b = kResumeMarker;
    p->direction = -1;
    const TeamSheet& one = state.side_blocks[0].team.sheet;
    const TeamSheet& two = state.side_blocks[1].team.sheet;
    p->side_one_pair[0] = static_cast<uint32_t>(one.role_players[2]);
    p->side_one_pair[1] = static_cast<uint32_t>(one.role_players[3]);
    p->side_two_pair[0] = static_cast<uint32_t>(two.role_players[2]);
    p->side_two_pair[1] = static_cast<uint32_t>(two.role_players[3]);

    // 3.
    Lineup11 lineup;
    lineup.init();

    // 4.
    for (int32_t j = 0; j < n; ++j) {
        const Innings& in = innings[j];
        if (in.batting_side == 0) continue;
        p->batting_side = in.batting_side;
        restart_deliveries(p);
        lineup_setup(lineup, k, ips);
        InningsStats& block = stats->innings[j];
        InningsStats::build_from_innings(in, block, j, record, state);
        p->ints[0] += block.run_sum();
        const SideTeamState* field = state.side_team(3 - in.batting_side);
        const int32_t keeper = field ? field->keeper_id() : 0;
        int32_t batters[2];
        batters_at_crease(in, state, batters);
        int32_t current = 0, other = 0;
        bowlers_of(in, state, &current, &other);
        p->fielder_id = keeper;
        p->bowler_id = current;
        p->spare_id = other;
        p->striker_id = p->lead_player_id = batters[0];
        p->non_striker_id = p->partner_player_id = p->focus_player_id = batters[1];
        if (j == 2) lineup.follow_on = innings[1].batting_side == innings[2].batting_side ? 1 : 0;
        if (!block.built || block.in_progress) {
            lineup.wickets = static_cast<int16_t>(lineup.wickets + block.wickets);
            lineup.ball_in_over = static_cast<int16_t>(bpo == 0 ? 0 : block.deliveries % bpo);
            lineup.total_overs = static_cast<int16_t>(lineup.total_overs + block.overs);
            const int32_t intervals = std::min<int32_t>(rules.period_count, MatchRules::kPeriodCount);
            for (int32_t q = 0; q < intervals; ++q)
                if (lineup.total_overs >= rules.periods[q].first_over) lineup.intervals |= static_cast<int16_t>(1 << q);
            break;
        }
        lineup.total_overs = static_cast<int16_t>(lineup.total_overs + block.overs);
        lineup.over_limit = rules.overs_limit(j + 1, 0);
        restart_deliveries(p);
    }

    // 5.
    std::memcpy(static_cast<void*>(&p->lineup), &lineup, sizeof lineup);

    // 6. The day clock: the overs of the day in play, in clock units.
    const int32_t daily = rules.overs_per_day;
    const int64_t s = daily == 0 ? 0 : static_cast<int64_t>(lineup.total_overs % daily) * bpo * kClockUnitsPerBall;
    p->setup_clock = s;
    p->setup_value = static_cast<float>(s) * kHoursPerClockUnit + state.config.factor;

    // 7. The players' counters of a sitting start again; both sides' batters are set up.
    stats->figures_a.clear_counters();
    stats->figures_b.clear_counters();
    for (int32_t side = 1; side <= 2; ++side)
        setup_side_batters(p, side, p->striker_id, p->non_striker_id, p->setup_word);
}
