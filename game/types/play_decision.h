#pragma once
// The play decision: yes or no for the player the progress names as current, from the match
// records (stops, the count left, a seeded draw against thresholds, the innings' recent ball
// history and, in one configuration, two candidate players). It reads and changes nothing.
#include <cstdint>

struct MatchState;
struct MatchStats;
struct MatchProgress;
struct InningsState;

namespace play_decision {
inline constexpr float kDrawThresholds[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
inline constexpr float kG1 = 0.2f;
inline constexpr float kG2 = 0.8f;
inline constexpr float kArgScale = 0.5f;  // K1
inline constexpr float kArgLimit = 1.0f;  // K2
inline constexpr float kDrawA = 0.3f;     // Ka
inline constexpr float kDrawB = 0.6f;     // Kb
inline constexpr float kDrawC = 0.45f;    // Kc
inline constexpr float kRatioLimit = 0.5f;  // KN
inline constexpr float kUnitWeight = 1.0f;  // W
}  // namespace play_decision

namespace PlayDecision {
bool evaluate(const MatchState& state, const MatchStats& stats, const MatchProgress& progress,
              const InningsState& batting, float a);
}  // namespace PlayDecision
