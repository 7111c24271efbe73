#pragma once
// The rules period the next unit of the current innings falls in: each of the match rules' period
// entries that has started spans its length scaled by the share of the innings' units still to
// be played.
#include <cstdint>

struct MatchConfig;
struct MatchStats;
struct MatchRulesEntry;
struct InningsState;

// The units (overs) an innings may last: the rules' limit for it, 0 when it has none or the
// index names no innings.
uint16_t innings_unit_total(const MatchStats& stats, const MatchConfig& config, int32_t innings);

// The entry whose span holds the next unit, and the units left in it; null when none does, the
// innings index names no statistics block, or the innings has no unit total.
const MatchRulesEntry* find_active_period(const MatchConfig& config, const InningsState& batting,
                                          const MatchStats& stats, int32_t* units_left);
