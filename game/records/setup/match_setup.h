#pragma once
// Setting a match up from a record (configuration, id map, texts, both sides' teams and, for the
// graph scene, the chosen setup graph encoded into the state's scene record) and storing the
// results of a played match back into a record.
#include <cstdint>

#include "game/records/match_state.h"
#include "game/records/setup/team_services.h"
#include "script/binding/builtin_names.h"
#include "script/binding/int_hash_map.h"

struct MatchSheet;
struct MatchProgress;
struct MatchStats;
struct KeyedCurveTable;
struct PackedDate;

// The second texts of the built-in scenes the set-up writes (number 0 the default scene's); null
// for numbers the table does not hold. The scene names are the built-in names.
const char* builtin_second_text(int32_t number);
// True when the scene header names the graph scene.
bool is_graph_scene(const BufferSetHeader& scene);

// Builds the state of a record. False when a side has no team even by its fallback id: the
// state's side block is then left empty and nothing after the sides is set up.
bool setup_match_state(const MatchRecord& record, MatchState& state, const SaveContext& context);

// The match record book's refresh of one working record against the context's team data: a side
// whose sheet lists fewer than twelve players takes its team's default line-up for the record's
// match format (the team's per-format index clamped to its line-ups; a team without line-ups, or
// none found, leaves the sheet), with the sheet's flag byte cleared; the state is set up from the
// record (setup_match_state, the teams loaded); each innings whose first two batting-order entries
// equal its first two bowling-order entries takes its bowling order from the fielding side; and a
// record of the setup-graph scene gives the state the graphic ids of its setup graph.
void refresh_record(MatchRecord& record, MatchState& state, const SaveContext& context);

// Sets the state up from the record and starts the live match: the first start initialises the
// side statistics, the innings statistics take both line-ups, the live match record is rebuilt
// from the record's innings, the squads' conditions and match-time ratings are set, whole days
// already played advance the day counter, and the record's name and date are taken over. False
// (nothing started) when the set-up fails.
bool start_match(const MatchRecord& record, MatchState& state, MatchProgress& progress, MatchStats& stats,
                 const SaveContext& context, const KeyedCurveTable& curves);
// The whole days the innings statistics' overs make under the rules; none when a day has no overs.
int32_t days_already_played(const MatchStats& stats, const MatchRules& rules);

// Stores a played or interrupted match back into the record: date, both sides' teams and sheets,
// the set-up block, the innings from the sheet (when one is given) and the record flag.
void store_match_results(MatchRecord& record, const MatchState& state, const PackedDate& date, const MatchSheet* sheet);

// Makes the record a fresh copy: link reset, flags 2 (bit 1 only), the name formatted with the
// keyed copy text and cut to 31 characters.
constexpr const char* kCopyNameTextKey = "MATCH_COPY_NAME";
void unlink_as_copy(MatchRecord& record);
// Replaces a 32-character text by its first character, '-' and the keyed id text, cut to 31.
constexpr const char* kPrefixedIdTextKey = "MATCH_ID_SUFFIX";
void make_prefixed_id32(char (&text)[32]);

// Document id conversions of a working copy: teams to document ids and back.
void resolve_side_teams_in_array(MatchRecord& record, const TeamSource& tables);
void import_team_ids(MatchRecord& record, const TeamSource& tables);
// Player ids of both sheets to document ids (custom players' published ids; built-in ids stay)
// and back (published ids of known custom players to their local ids; ids that are neither a
// built-in player nor a known custom player's are removed, role slots naming a removed player
// cleared, and each sheet checked by the team service when there is one).
void remap_custom_player_ids(const PlayerTables& players, TeamSheet& sheet);
void remap_custom_player_ids(MatchRecord& record, const PlayerTables& players);
void import_player_ids(const PlayerTables& players, TeamSheet& sheet, TeamService* service);
void import_player_ids(MatchRecord& record, const PlayerTables& players, TeamService* service);
// The setup-graph id of a graph-scene record to the graph slot's document id (-1 when its link
// is not in force or there is no slot) and back to the library slot linked to that document.
void check_block_name(MatchRecord& record, const GraphTable& graphs);
// The references a shared match names: {team id -> document id or -1} for sides with a team
// (through the team service) and {setup-graph id -> document id or -1} for a graph scene, into
// maps of 8-byte entries (an existing key takes the new value).
void collect_team_refs(const MatchRecord& record, const TeamSource& tables, TeamService& service, HeapIntHashMap& map,
                       bool option);
void collect_block_refs(const MatchRecord& record, const GraphTable& graphs, HeapIntHashMap& map);
void import_scene_graph_id(MatchRecord& record, const GraphTable& graphs);
