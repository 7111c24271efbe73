#pragma once
// The match AI's estimates: the batting side's target scoring rate (the batting intent), the
// chase rate, the over budget that picks the rule set, the scoring-rate and level estimates of
// the side and of the striker, and the declaration rule of multi-innings matches. All are
// read-only functions of the live match objects; their random terms come from Lcg31 states
// derived from the match itself, so the same ball of the same match gives the same result.
#include <cstdint>

struct MatchState;
struct MatchStats;
struct MatchProgress;
struct MatchRules;
struct InningsState;

// The shared factors of the match AI.
constexpr float kUnitFactor = 1.0f;
constexpr float kLengthRatioScale = 0.5f;
// Scale of the leg vector in run planning, and the lower race threshold (seconds).
constexpr float kLegScale = 0.5f;
// The full scale of a rating (ratings run from 0 to 100; the match measures from 0 to 1).
constexpr float kRatingScale = 100.0f;

// The constant tables of the estimates, read through match_ai_tables(); tests may install a
// fixture in their place.
struct MatchAiTables {
    float wicket[11][11];  // wicket tables 1 to 11 (index 0 to 10), each by wickets fallen
    float chase[25 * 10];  // overs left 0 to 24 by wickets left 1 to 10
    int32_t overs_per_innings[4];
    int32_t ramp_overs[4];
    float ramp_range[4][2];
    float format_factor[4];
    float format_style_factor[4 * 5];
    float style_weight[5];
};
const MatchAiTables& match_ai_tables();
// Installs a table set (null restores the built-in one).
void set_match_ai_tables(const MatchAiTables* tables);

// DeliveryLog::sum_recent and DeliveryLog::player_recent_runs: game/data/defs/match_progress.h.

namespace MatchAi {
int32_t side_over_budget(const MatchRules& rules);
float chase_estimate(const MatchState& state, const uint8_t* mode, const MatchStats& stats,
                     const MatchProgress& progress, const InningsState& innings);
float batting_intent(const MatchState& state, const uint8_t* mode, const MatchState& measure_state,
                     const MatchStats& stats, const MatchProgress& progress, const InningsState& innings);

bool in_rule_period(const MatchState& state, const InningsState& innings);
void estimate_base(float runs_so_far, float projected, int32_t balls_total, int32_t balls_done, const MatchState& state,
                   const MatchStats& stats, const MatchProgress& progress, const InningsState& innings,
                   bool history_off, float* rate_out, float* level_out);
void estimate_adjusted(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                       const InningsState& innings, int32_t style, float* rate_out, float* level_out);
void estimate_pair(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                   const InningsState& innings, float* rate_out, float* level_out);
bool should_declare(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                    const InningsState& innings);
}  // namespace MatchAi
