#pragma once
// The optional-period decisions of the match AI: whether the batting side (periods of kind 0) or
// the fielding side (kind 1) should start one of the match rules' optional periods now. A period
// starts at once when waiting longer would leave no room for its length; earlier only by chance
// and when the state of the innings calls for it.
#include <cstdint>

struct MatchState;
struct MatchStats;
struct MatchProgress;
struct InningsState;

namespace period_decisions {
inline constexpr float kTakeChance = 0.3f;
inline constexpr float kDeadlineFactor = 0.5f;
// Overs of recent scoring weighed, by match format (0 to 3).
inline constexpr int32_t kFormatWindowOvers[4] = {10, 5, 3, 6};
inline constexpr int32_t kMaxPeriods = 4;
}  // namespace period_decisions

// The index of the period to start, or -1. `innings` is the batting record of the innings in
// play; the seed draws the chance (it is not written back).
int32_t decide_batting_period(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                              const InningsState& innings, int32_t seed, bool no_chance);
int32_t decide_fielding_period(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
                               const InningsState& innings, int32_t seed, bool no_chance);
