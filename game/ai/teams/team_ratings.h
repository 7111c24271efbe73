#pragma once
// The numbers a match reads of its players while it is played: every squad player's condition
// entry, whose rates follow the length of the match, and his match-time skills, built from his
// rating block, the curve table, his traits, the match format and, with a season, his recent
// form. The traits also shift his condition entry and his condition bytes.
#include <cstddef>
#include <cstdint>

#include "game/ai/match_ai/match_ai.h"

struct MatchState;
struct MatchStats;
struct MatchProgress;
struct KeyedCurveTable;
struct SeasonState;

// A squad player's condition is his PlayerRating in his side's rating map of the match
// statistics: `ra` his level (kRatingScale at first), `rb` an offset (0 at first), `rc` and `rd`
// the two rates of the match-length band, shifted by his traits; `rbyte` and `rword` stay 0.

// The float tunables of the team ratings.
namespace team_rating_constants {
constexpr float kFormatStep = 0.1f;  // also the first rate of the long band
constexpr float kLongBandSecond = 0.3f;  // also the first rate of the short band
constexpr float kMidBandFirst = 0.2f;
constexpr float kMidBandSecond = 0.4f;
constexpr float kShortBandSecond = 0.5f;
constexpr float kSwapBoost0 = 1.1f;
constexpr float kSwapBoost1 = 1.2f;
constexpr float kFractionA = 0.1f;
constexpr float kFractionB = 0.2f;
constexpr float kWideBoost0 = 1.15f;
constexpr float kWideBoost1 = 1.25f;
constexpr float kWideCut2 = 0.3f;
constexpr float kFormGoodFactor = 1.1f;
constexpr float kFormPoorFactor = 0.9f;
constexpr float kOtherFormatA = -0.05f;
constexpr float kOtherFormatB = -0.1f;
constexpr float kOtherFormat39 = -0.05f;
}  // namespace team_rating_constants

// The game-data tables of the team ratings besides the trait table (the loaded skill table),
// read through team_rating_tables(); tests may install a fixture in their place.
struct TeamRatingTables {
    uint8_t form_thresholds[5];
    int32_t form_bonus[5];  // by form level
    uint8_t swap_mask[39];  // nonzero: a swap trait may pick that rating (indices 0 to 30)
};
const TeamRatingTables& team_rating_tables();
// Installs a table set (null restores the built-in one).
void set_team_rating_tables(const TeamRatingTables* tables);

// An optional season: present with a null pointer counts as absent.
struct OptionalSeason {
    const SeasonState* season;
    bool present;
};

namespace TeamRatings {
// Gives every squad player of both sides a fresh condition entry whose rates follow the match
// length. Unless forced, only while the match progress is not yet set up. Entries of players no
// longer in a squad stay (a match start empties the maps first); a map that cannot take a squad
// player is fatal, so callers that take a script's state ask side_without_room first.
void apply_conditions(const MatchState& state, MatchStats& stats, const MatchProgress& progress, bool force);
// The first side (1 or 2) whose condition map cannot take every squad player it lacks; 0 when both
// can.
int32_t side_without_room(const MatchState& state, const MatchStats& stats);
// Rebuilds every squad player's match-time skills and applies his trait effects. Unless forced,
// only while the match progress is not yet set up. The condition bytes of a player receive his
// trait and form modifiers once per match state.
void update_player_ratings(MatchState& state, MatchStats& stats, const MatchProgress& progress,
                           const KeyedCurveTable& curves, OptionalSeason season, bool force);
// Draws lo + (state mod (hi - lo + 1)) until the swap mask allows it, advancing the state by one
// step per draw; lo when no index from lo to hi is allowed.
uint8_t random_eligible_index(int32_t& state, uint8_t lo, uint8_t hi);
// The band of a match length: 2 long (66 and up), 1 middle (36 to 65), 0 short.
int32_t length_band(int32_t ratio);
// The match-length ratio of the state's rules.
int32_t length_ratio(const MatchState& state);
}  // namespace TeamRatings
