// The optional-period decisions.
#include "game/types/period_decisions.h"

#include <algorithm>

#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "game/types/match_decision_services.h"
#include "geometry/random.h"

namespace {

using namespace period_decisions;

// What both decisions share: the candidate period and the state of the innings.
struct PeriodView {
    // When no period qualifies or the decision is switched off this stays -1, and both callers
    // then return -1.
    int32_t index = -1;   // the candidate, -1 none
    bool start_now = false;  // its room equals its length
    // Stays false on the start_now return too, although index, room and length are set by then.
    bool valid = false;   // the remaining fields are set
    bool chance = false;
    float recent = 0.0f;
    float scaled = 0.0f;
    int32_t wickets_left = 0;
    int32_t room = 0;    // deadline - progress
    int32_t length = 0;
    // Points into the caller's MatchStats and stays null when the innings index is negative.
    const InningsStats* stats = nullptr;
};

// Gathers the inputs of both decisions. Callers test start_now first, then valid, because each
// early return leaves the later fields at their defaults.
PeriodView view_period(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                       const InningsState& innings, int32_t seed, bool no_chance, uint8_t kind) {
    PeriodView v;
    const MatchRules& rules = state.config.rules;
    const MatchDecisionServices& services = match_decision_services();
    if (state.config.period_decisions_off || rules.period_count == 0 || services.period_blocked(innings, state) ||
        innings.period_block)
        return v;
    // At most four periods are listed.
    const int32_t periods = std::min<int32_t>(rules.period_count, kMaxPeriods);
    // The first listed period that has not started, has the right kind and has opened is taken.
    // Later ones are not considered, even if the caller then declines this one. A period whose
    // first over is 16 opens once over_count reaches 15.
    for (int32_t i = 0; i < periods; ++i) {
        const MatchRulesEntry& p = rules.periods[i];
        if (innings.period_start[i] == 0 && p.kind == kind && innings.over_count >= static_cast<int32_t>(p.first) - 1) {
            v.index = i;
            break;
        }
    }
    if (v.index < 0) return v;
    const MatchRulesEntry& p = rules.periods[v.index];
    v.room = static_cast<int32_t>(p.last) - innings.over_count;
    v.length = p.length;
    // Last moment to fit the whole period: with last 40, length 5 and 35 overs done, room is 5 and
    // it starts without any draw.
    if (v.length == v.room) {
        v.start_now = true;
        return v;
    }
    // A format outside the window table or an innings outside the statistics: no decision.
    const uint8_t format = rules.format_of(false);
    if (format >= 4 || innings.innings_index >= 4) {
        v.index = -1;
        return v;
    }
    // One window length serves both sums below, so recent and scaled cover the same number of
    // overs. Format 0 uses 10 overs, which is 60 balls at 6 balls per over.
    const int32_t f = kFormatWindowOvers[format];
    if (innings.innings_index >= 0) {
        v.stats = &stats.innings[innings.innings_index];
        if (v.stats->t_value != 0) v.recent = services.sum_recent(rules.balls_per_over * f, progress, 5, 3);
    }
    const uint8_t mode = state.config.intent_mode;
    v.scaled = services.batting_intent(state, &mode, state, stats, progress, innings) * static_cast<float>(f);
    v.wickets_left = rules.wickets - (v.stats ? v.stats->wickets_fallen : 0);
    if (!no_chance) {
        // The generator advances a local copy, so the same seed gives the same draw on a repeated
        // call. With no_chance set, chance stays false and only start_now can lead to a period.
        int32_t s = seed;
        v.chance = lcg31_next_unit(s) < kTakeChance;
    }
    v.valid = true;
    return v;
}

// The stored count is clamped to the array's capacity before the scan. Without statistics nobody
// counts as dismissed.
bool dismissed(const InningsStats* stats, int32_t id) {
    if (!stats) return false;
    const int32_t n = std::clamp(stats->dismissals.count, 0, InningsStats::kEventCapacity);
    for (int32_t i = 0; i < n; ++i)
        if (stats->dismissals.entries[i].batter_id == id) return true;
    return false;
}

int32_t player_count(const InningsStats* stats, int32_t id) {
    if (!stats) return 0;
    const PlayerInningsStats* p = stats->players.find_value(&id);
    return p ? p->stat_02 : 0;
}

}  // namespace

int32_t decide_batting_period(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                              const InningsState& innings, int32_t seed, bool no_chance) {
    const PeriodView v = view_period(state, stats, progress, innings, seed, no_chance, 0);
    if (v.start_now) return v.index;
    if (!v.valid) return -1;
    const bool ahead = v.recent >= v.scaled;
    // Counts the players among the first seven of the batting sheet who are not dismissed. With no
    // batting side it stays 0, so the second half of call_for_it cannot hold.
    int32_t missing = 0;
    const int32_t side = progress.batting_side;
    if (side == 1 || side == 2) {
        const TeamSheet& sheet = state.side_blocks[side - 1].team.sheet;
        const int32_t n = std::clamp(sheet.count, 0, std::min<int32_t>(7, TeamSheet::kCapacity));
        for (int32_t i = 0; i < n; ++i)
            if (!dismissed(v.stats, sheet.players[i])) ++missing;
    }
    // Two cases qualify: scoring below the target with at least five wickets left, or at or above
    // it with six of those seven out and fewer than five left.
    const bool call_for_it = (!ahead && v.wickets_left >= 5) || (ahead && missing == 1 && v.wickets_left < 5);
    // The period must also fit in half of the remaining room: a length of 5 needs a room of at
    // least 10.
    if (v.chance && call_for_it &&
        static_cast<float>(v.length) <= static_cast<float>(v.room) * kDeadlineFactor)
        return v.index;
    return -1;
}

int32_t decide_fielding_period(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                               const InningsState& innings, int32_t seed, bool no_chance) {
    const PeriodView v = view_period(state, stats, progress, innings, seed, no_chance, 1);
    if (v.start_now) return v.index;
    if (!v.valid || !v.chance) return -1;
    const bool behind = v.recent < v.scaled;
    const int32_t pair = player_count(v.stats, progress.striker_id) + player_count(v.stats, progress.non_striker_id);
    // This test comes before the pair's count, so a low pair cannot start a period while the
    // batting side is behind with five or more wickets left.
    if (behind && v.wickets_left >= 5) return -1;
    // A pair total below 30 decides at once, ahead of the room test. Players without statistics
    // add 0.
    if (pair < 30) return v.index;
    if (static_cast<float>(v.length) > static_cast<float>(v.room) * kDeadlineFactor) return -1;
    // Reached with a pair total of 30 or more. For example, a total of 45, four wickets left,
    // length 5 and room 12 pass if scoring is behind, since 5 is not above 6.
    if (behind && v.wickets_left < 5) return v.index;
    return -1;
}
