#pragma once
// Finding a side's team (by id, by a second id, by the players on its sheet, or by the fallback
// ids) and loading it into the side's live state; fitting a line-up to the squad the team has.
#include <cstdint>
#include <vector>

#include "game/records/match_record_book.h"
#include "game/records/match_state.h"
#include "game/records/setup/team_services.h"

// Fallback team ids by side when no team is found: setting_s2 1 selects the first pair.
constexpr int32_t kFallbackTeams[2][2] = {{178, 180}, {71, 70}};

// Replaces sheet players missing from the squad by squad players not on the sheet; false on
// sheets of 10 or fewer players and when a replacement runs out (replacements made stay).
bool fit_to_squad(TeamSheet& sheet, const SideTeamState& state);
// The teams every player of the sheet belongs to, in the order found. Empties the sheet's count
// (callers pass a copy).
std::vector<int32_t> find_candidate_teams(const TeamSource& tables, TeamService& service, TeamSheet& sheet);
// The one team all the side's players belong to, or null (no candidates or several).
const TeamRecord* find_team_by_players(const MatchSide& side, const TeamSource& tables, TeamService& service);
// The line-up a team plays in a format: its format index clamped to the line-ups held; null
// when it has none.
const TeamSheet* lineup_for_format(const TeamRecord& team, uint8_t format);

// Finds and loads the team of side 1 (side 1) or side 2 (any other value) into `out`; false
// when no team is found even by the fallback id (`out` is then left empty).
bool resolve_side_team(const MatchRecord& record, uint8_t side, const MatchState& state, SideTeamState& out,
                       const SaveContext& context);
// Sides without a team take the first team their players belong to.
void resolve_unset_sides(MatchRecord& record, const TeamSource& tables, TeamService& service);
// Removes every working record with a side whose team cannot be found (or has no line-ups);
// true when one was removed.
bool remove_unresolved(MatchRecordList& list, const SaveContext& context);
// The side's sheet becomes the line-up of the state's matching side (side 1 for 1, else side 2).
void take_side_sheet(MatchRecord& record, const MatchState& state, uint8_t side, uint8_t choice);
