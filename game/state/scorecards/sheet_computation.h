#pragma once
// The match sheet computed from a running match: its configuration, the batting side's innings
// state and the match statistics. Per innings slot the sheet's three over counters hold the
// overs bowled (a), the overs lost (b) and the overs the rules allow (c), so c - b - a is what
// is left of the innings. The sheet is valid (flag bit 4) when the rules give each side at
// least one innings.
#include "game/state/scorecards/match_sheet.h"

struct MatchConfig;
struct InningsState;
struct MatchStats;

void compute_match_sheet(MatchSheet& sheet, const MatchConfig& config, const InningsState& batting,
                         const MatchStats& stats);
// The sheet copy: every part, list and flag of the source.
void copy_match_sheet(MatchSheet& destination, const MatchSheet& source);
