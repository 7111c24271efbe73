// The match AI's scoring-rate and level estimates of the batting side and of the striker, the
// delivery-log sums they are built on, the rule periods and the declaration rule.
#include <algorithm>

#include "game/ai/match_ai/match_ai.h"
#include "game/ai/match_ai/match_ai_constants.h"
#include "game/data/defs/innings_state.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/records/match_state.h"
#include "geometry/random.h"

using namespace match_ai_constants;

namespace {

// The mask keeps the index within 0 to 3, the rows of the per-format tables.
int32_t format_index(const MatchState& state) { return state.config.rules.format_of(true) & 3; }

// Ten overs of 6, with extras of 2 and 1 and 4 deliveries in the current over, give 60 - 3 + 4 =
// 61.
int32_t legal_balls(const InningsState& innings, int32_t bpo) {
    return innings.over_count * bpo - innings.over_extras_b - innings.over_extras_a + innings.over_deliveries;
}

int32_t wrap_add_seed(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Callers test this before they index stats.innings, which has four entries.
bool valid_innings(const InningsState& innings) { return innings.innings_index >= 0 && innings.innings_index < 4; }

// Reads exactly n bytes, so the array must hold at least that many: callers pass 9 for bowling and
// 13 for batting.
int32_t skill_sum(const uint8_t* skills, int32_t n) {
    int32_t s = 0;
    for (int32_t i = 0; i < n; ++i) s += skills[i];
    return s;
}
// The bowling skills of a player, 0 when he has no record.
int32_t bowling_sum(const MatchState& state, int32_t id) {
    const MatchPlayerRecord* r = state.find_player_record(id);
    return r ? skill_sum(r->bowling_skills, 9) : 0;
}

// The share of the user's own bowler: his skills temper the estimates in limited innings.
float user_bowler_factor(const MatchState& state, const MatchProgress& progress, int32_t inn) {
    const MatchConfig& config = state.config;
    // Any other bowler, or an innings without a limit, leaves the estimates unscaled by skill.
    // Otherwise the factor rises with x and reaches kUnitFactor when x does.
    if (progress.bowler_id != config.user_player_id || !config.rules.innings_limited(inn)) return kUnitFactor;
    const float x = static_cast<float>(bowling_sum(state, config.user_player_id)) * kSkillScale;
    return (kUnitFactor - x) * kUserBowlerShare + x;
}

// The newest records first, at most the window's capacity.
template <typename Fn>
void walk_newest(const MatchProgress& progress, int32_t n, Fn&& fn) {
    const DeliveryLog& log = progress.deliveries;
    // The stored count is clamped to the array before it is used as an index. A zero or negative n
    // runs no round at all, and a log shorter than n ends the walk early.
    const int32_t count = std::clamp<int32_t>(log.count, 0, static_cast<int32_t>(std::size(log.entries)));
    n = std::min(n, kWindowCapacity);
    for (int32_t k = 0; k < n; ++k) {
        const int32_t i = count - 1 - k;
        if (i < 0) break;
        // The callback ends the walk by returning false.
        if (!fn(log.entries[i])) break;
    }
}

}  // namespace

float DeliveryLog::sum_recent(int32_t n, const MatchProgress& progress, int32_t kind, int32_t cls) {
    float sum = 0.0f;
    walk_newest(progress, n, [&](const DeliveryRecord& r) {
        // Kind 5 and class 3 match everything, so a call with 5 and 3 sums the runs of all the
        // records walked.
        if ((kind == 5 || r.delivery_kind == kind) && (cls == 3 || r.delivery_class == cls))
            sum += static_cast<float>(r.delivery_runs);
        return true;
    });
    return sum;
}

// Walks back over as many records as the innings has legal balls, subject to the window's
// capacity, and adds only those this batter faced.
float DeliveryLog::player_recent_runs(int32_t player_id, int32_t n, const MatchState& state,
                                      const MatchProgress& progress, const InningsState& innings) {
    float sum = 0.0f;
    int32_t matches = 0;
    walk_newest(progress, legal_balls(innings, state.config.rules.balls_per_over), [&](const DeliveryRecord& r) {
        if (r.batter_id == player_id) {
            sum += static_cast<float>(r.delivery_runs);
            ++matches;
        }
        // Stops once the nth matching record has been added, so older balls of the same batter
        // stay out.
        return matches != n;
    });
    return sum;
}

bool MatchAi::in_rule_period(const MatchState& state, const InningsState& innings) {
    const MatchRules& rules = state.config.rules;
    if (innings.innings_index > 2 * static_cast<int32_t>(rules.innings_per_side)) return false;
    // Period starts count overs from 1 while over_count counts the completed ones. A period
    // starting at 1 with length 6 covers overs 1 to 6, that is over_count 0 to 5.
    const int32_t over = innings.over_count + 1;
    const int32_t periods = std::min<int32_t>(rules.period_count, MatchRules::kPeriodCount);
    for (int32_t i = 0; i < periods; ++i) {
        // A start of 0 marks a period that is not set.
        const int32_t start = innings.period_start[i];
        if (start != 0 && over >= start && over < start + rules.periods[i].length) return true;
    }
    return false;
}

// Turns a projected total into a rate per ball for what remains and a level derived from the
// projected runs per over. Both outputs are written on each path, so callers need not initialise
// them.
void MatchAi::estimate_base(float runs_so_far, float projected, int32_t balls_total, int32_t balls_done,
                            const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                            const InningsState& innings, bool history_off, float* rate_out, float* level_out) {
    const int32_t bpo = state.config.rules.balls_per_over;
    // Fewer balls than one over give 0 overs, which the next test catches before the division by
    // overs.
    const int32_t overs = bpo > 0 ? balls_total / bpo : 0;
    if (bpo == 0 || overs == 0 || !valid_innings(innings)) {
        *rate_out = 0.0f;
        *level_out = 0.0f;
        return;
    }
    float per_over = projected / static_cast<float>(overs);
    // With the history off, a random draw replaces the runs per over. It shapes the level and, in
    // format 0, the cap on the rate; the rate itself still starts from the projection.
    if (history_off) {
        int32_t seed = lcg31_clock_seed();
        const int32_t v = lcg31_advance(seed) % 100;
        per_over = 2.0f * (static_cast<float>(v) * kRandomLevelScale) + kShiftB;
    }
    // Zero below kLateDefault, kUnitFactor above kLevelTop and a straight line between the two.
    float level;
    if (per_over < kLateDefault)
        level = 0.0f;
    else if (per_over > kLevelTop)
        level = kUnitFactor;
    else
        level = (per_over - kLateDefault) * kLevelSlope;
    *level_out = level;
    // The runs still to come, never below 0, spread over the balls left. A projection of 160 with
    // 100 scored and 70 of 120 balls done gives 60 / 50 = 1.2.
    float rate = std::max(projected - runs_so_far, 0.0f);
    if (balls_total - balls_done != 0) rate /= static_cast<float>(balls_total - balls_done);
    const float s = DeliveryLog::sum_recent(innings.over_deliveries - innings.over_extras_b - innings.over_extras_a,
                                            progress, 5, 3);
    const int32_t fmt = format_index(state);
    // In format 0 the rate may not exceed what remains of this over's scaled target after the runs
    // in s. The floors that follow come later on purpose of order: they can lift the rate above
    // this cap.
    if (fmt == 0) rate = std::min(std::max(per_over * kRateFactor - s, 0.0f), rate);
    if (innings.floor_flag) rate = std::max(rate, kFloorRate);
    const MatchRules& rules = state.config.rules;
    if (rules.all_innings_limited()) {
        const InningsStats& block = stats.innings[innings.innings_index];
        const int32_t allowance = stats.innings_over_allowance(state, innings.innings_index);
        const float left =
            static_cast<float>(allowance - block.overs_bowled - block.lost_overs_a - block.lost_overs_b);
        const float avail = static_cast<float>(allowance - block.lost_overs_a - block.lost_overs_b);
        // With 50 overs allowed, 30 bowled and none lost, the share is 20 / 50 = 0.4. Innings of
        // 35 overs or more and shorter ones test it against different limits but use the same two
        // floors, which can only raise the rate.
        const float share = left / avail;
        if (allowance >= 35) {
            if (share <= kShareLow)
                rate = std::max(rate, kShiftB);
            else if (share <= kShareMid)
                rate = std::max(rate, kShareFloorRate);
        } else {
            if (share < kShortShareLow)
                rate = std::max(rate, kShiftB);
            else if (share <= kShortShareHigh)
                rate = std::max(rate, kShareFloorRate);
        }
    }
    *rate_out = rate * match_ai_tables().format_factor[fmt];
}

// The batting side's estimate: the intent becomes a projected total, estimate_base works out rate
// and level, and then rule period, bowler and style scale them.
void MatchAi::estimate_adjusted(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                                const InningsState& innings, int32_t style, float* rate_out, float* level_out) {
    const MatchConfig& config = state.config;
    const int32_t bpo = config.rules.balls_per_over;
    if (bpo == 0 || !valid_innings(innings)) {
        *rate_out = *level_out = 0.0f;
        return;
    }
    // The factor table has five styles per format, so a style outside 0 to 4 would read another
    // format's row.
    style = std::clamp(style, 0, 4);
    const MatchAiTables& tables = match_ai_tables();
    const int32_t fmt = format_index(state);
    uint8_t mode = config.intent_mode;
    const int32_t nb = tables.overs_per_innings[fmt] * bpo;
    // Capping at nb - 1 leaves at least one ball for estimate_base to divide by: with 20 overs of
    // 6, lb is at most 119.
    const int32_t lb = std::min(legal_balls(innings, bpo), nb - 1);
    const int32_t inn = innings.innings_index;
    const float s = (config.history_off || stats.innings[inn].over_record_count == 0)
                        ? 0.0f
                        : DeliveryLog::sum_recent(lb, progress, 5, 3);
    const float intent = batting_intent(state, &mode, state, stats, progress, innings);
    float rate, level;
    // The intent is runs per over, so it is multiplied by the overs of the format: 8 over 20 overs
    // projects 160.
    estimate_base(s, intent * static_cast<float>(nb / bpo), nb, lb, state, stats, progress, innings,
                  config.history_off != 0, &rate, &level);
    // A rule period changes the rate only; the level stays as it is.
    rate *= in_rule_period(state, innings) ? kShiftD : kUnitFactor;
    const float f = user_bowler_factor(state, progress, inn);
    const float g = tables.format_style_factor[fmt * 5 + style];
    *rate_out = std::min(std::max(rate * f * g, 0.0f), kRateCeiling);
    *level_out = std::min(std::max(f * level * g, 0.0f), kUnitFactor);
}

// Blends the side's estimate with one for the striker, then scales both by batting against bowling
// skill and by how long the striker has been in.
void MatchAi::estimate_pair(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                            const InningsState& innings, float* rate_out, float* level_out) {
    const MatchConfig& config = state.config;
    const int32_t bpo = config.rules.balls_per_over;
    if (bpo == 0 || !valid_innings(innings)) {
        *rate_out = *level_out = 0.0f;
        return;
    }
    const MatchAiTables& tables = match_ai_tables();
    const int32_t fmt = format_index(state);
    const int32_t inn = innings.innings_index;
    const int32_t nb = tables.overs_per_innings[fmt] * bpo;
    const int32_t p = progress.striker_id;
    const PlayerLine* line = stats.innings[inn].find_line(p);
    // A striker without a line yet counts as having faced 0 balls.
    const int32_t balls = line ? line->balls : 0;
    const int32_t n = std::min(balls, nb - 1);

    uint8_t mode = config.intent_mode;
    const float per_ball = batting_intent(state, &mode, state, stats, progress, innings) / static_cast<float>(bpo);
    // The projection covers nb balls of the striker's ramp. With nb 120 and 30 balls faced it runs
    // over 0 to 119; with 150 faced it moves to 30 to 149.
    const int32_t hi = std::max(nb, balls);
    const float ramp_balls = static_cast<float>(tables.ramp_overs[fmt] * bpo);
    const float inc = kUnitFactor / ramp_balls;
    const float start = tables.ramp_range[fmt][0];
    const float end = tables.ramp_range[fmt][1];
    float projected = 0.0f;
    // Each ball is weighted by a ramp that goes from start to end over ramp_balls and stays at end
    // afterwards.
    for (int32_t i = hi - nb; i < hi; ++i)
        projected += per_ball * (start + (end - start) * std::clamp(static_cast<float>(i) * inc, 0.0f, kUnitFactor));

    const float runs = DeliveryLog::player_recent_runs(p, n, state, progress, innings);
    float striker_rate, striker_level;
    estimate_base(runs, projected, nb, n, state, stats, progress, innings, config.history_off != 0, &striker_rate,
                  &striker_level);
    const MatchPlayerEntry* entry = state.find_player_entry(p);
    const int32_t style = entry ? std::min<int32_t>(entry->batting_style, 4) : 0;
    float side_rate, side_level;
    estimate_adjusted(state, stats, progress, innings, style, &side_rate, &side_level);

    float rate = side_rate * kShareMid + striker_rate * kStrikerWeight;
    float level = side_level * kShareMid + striker_level * kStrikerWeight;
    rate *= in_rule_period(state, innings) ? kShiftD : kUnitFactor;

    const MatchPlayerRecord* striker = state.find_player_record(p);
    const float bat = striker ? static_cast<float>(skill_sum(striker->batting_skills, 13)) : 0.0f;
    const float x = static_cast<float>(bowling_sum(state, progress.bowler_id)) * kSkillScale;
    // Without any bowling skill the ratio is set to 0 to avoid the division, and the clamp then
    // raises it to kSkillRatioMin.
    float q = x > 0.0f ? kSkillRatioScale / x * bat : 0.0f;
    q = std::max(std::min(q, kSkillRatioMax), kSkillRatioMin);
    rate *= q;
    level *= q;

    const float f = user_bowler_factor(state, progress, inn);
    const float g = tables.format_style_factor[fmt * 5 + style];
    // The same ramp at the striker's present ball. With a range of 0.6 to 1.0, 15 balls out of a
    // ramp of 60 give 0.7.
    const float ramp =
        start + (end - start) * std::clamp(static_cast<float>(balls) / ramp_balls, 0.0f, kUnitFactor);
    // A style weight of kUnitFactor leaves the ramp as it is; a smaller one closes part of the gap
    // between the ramp and kUnitFactor.
    const float adj = ramp + (kUnitFactor - tables.style_weight[style]) * (kUnitFactor - ramp);
    *rate_out = std::min(std::max(rate * f * g * adj, 0.0f), kRateCeiling);
    *level_out = std::min(std::max(level * f * g * adj, 0.0f), kUnitFactor);
}

bool MatchAi::should_declare(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                             const InningsState& innings) {
    const MatchConfig& config = state.config;
    const int32_t ips = config.rules.innings_per_side;
    const int32_t inn = innings.innings_index;
    if (!valid_innings(innings)) return false;
    const int32_t side = progress.batting_side;
    // Sides are numbered 1 and 2, so 3 - side is the opponent; 0 stays 0.
    const int32_t other = side == 0 ? 0 : 3 - side;
    const bool last = ips > 1 ? inn == 3 : inn == 1;

    // The user's own captain decides for his side.
    const int32_t user = config.user_player_id;
    if (user != 0) {
        const int32_t home = state.find_in_sides(user);
        const MatchSquad& squad = state.squads[home == 1 ? 0 : 1];
        if (squad.captain_id == user && home == side) return false;
    }

    if (innings.first_batting_side == side && inn < 2) {
        const InningsStats& block = stats.innings[inn];
        // The random part depends only on the wickets and the match seed, so the target holds
        // still from ball to ball until a wicket falls.
        const int32_t v = lcg31_step(wrap_add_seed(block.wickets_fallen, progress.random_seed)) % 50 + 585;
        const int32_t total = block.total();
        const PlayerLine* a = block.find_line(progress.striker_id);
        const PlayerLine* b = block.find_line(progress.non_striker_id);
        // True from 80 to 99 and from 180 to 199, so a batter on 95 holds the declaration back and
        // one on 100 does not. A batter without a line counts as 0.
        auto milestone = [](const PlayerLine* l) {
            const int32_t r = l ? l->runs : 0;
            return (r >= 80 && r <= 99) || (r >= 180 && r <= 199);
        };
        return (innings.declare_counter >= 3 || total >= v) && !milestone(a) && !milestone(b);
    }
    // With one innings a side, only the first-innings rule above can declare.
    if (ips <= 1) return false;
    int32_t runs_other = 0, runs_batting = 0, overs = 0;
    // Includes the innings in play, so the lead and the scoring rate are current.
    for (int32_t i = 0; i <= inn; ++i) {
        const InningsStats& block = stats.innings[i];
        if (block.innings_side == other)
            runs_other += block.total();
        else
            runs_batting += block.total();
        overs += block.overs_bowled;
    }
    const float rate = static_cast<float>(runs_other + runs_batting) / static_cast<float>(overs);
    const int32_t lead = runs_batting - runs_other;
    // Zero after the fourth innings, or when the next has no overs allowed; both paths below
    // refuse to declare on it, which also protects their divisions.
    const int32_t next = inn + 1 < 4 ? stats.innings_over_allowance(state, inn + 1) : 0;
    // Reached by the side batting second in its first innings. A lead of 270 is enough alone;
    // otherwise a lead of 120 with 40 overs next is 3 an over, measured against the match's
    // scoring rate times kNoiseD.
    if (inn < 2) {
        if (next == 0) return false;
        if (lead >= 270) return true;
        const float per_over = static_cast<float>(lead) / static_cast<float>(next);
        return per_over > 0.0f && per_over >= rate * kNoiseD;
    }
    if (last || next <= 0) return false;
    // From the third innings the lead per over of the next innings must reach the match rate times
    // kRateFactor: 300 ahead with 90 overs next gives about 3.33.
    return static_cast<float>(lead) / static_cast<float>(next) >= rate * kRateFactor;
}
