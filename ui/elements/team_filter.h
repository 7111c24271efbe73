#pragma once
// The team filter: optional criteria that scripts fill before asking a team list for teams. Each
// optional field is a value followed by a present byte; absent criteria are not applied. The
// database test and the squad test are the checks the lists' fills apply on top of the main test.
#include <cstddef>
#include <cstdint>

#include "game/ai/team_player_database.h"
#include "script/binding/lua_class.h"
#include "script/binding/optional_value.h"


struct TeamFilter {
    TeamIdList* id_list;
    uint8_t id_list_present;
    OptionalInt32 hidden_value;
    OptionalUint16 small_value;
    OptionalInt32 rule_value;
    OptionalInt32 int_value;
    OptionalInt32 group;
    OptionalInt32 region;  // compared with the team's region byte
    OptionalByte category;
    OptionalByte kind;
    OptionalBool query_flag_a;
    OptionalBool listed_only;
    OptionalBool complete_lineups_only;
    OptionalBool option_a, option_b, option_c, option_d;
    OptionalBool query_flag_b;
    OptionalBool option_e, option_f;
    uint8_t enabled;

    TeamFilter();
    // Copies every optional field with its present byte, except `id_list` and `enabled`.
    void set(const TeamFilter& other);
};

// The main test: a disabled filter passes nothing; a present id list must hold the team's id or
// alternate id; a present region must equal the team's region byte.
bool team_filter_matches(const TeamRecord& team, const TeamFilter& filter, const void* context);
// The main squad test (the main test's criteria).
bool team_filter_matches_squads(const TeamRecord& team, const TeamFilter& filter, const TeamSquads& squads);

// The database test: the team's store key must name a record, the main test must pass, then
// `listed_only` (by presence) asks the id map, `region` the region byte, and `rule_value` the rule
// check with the record's entry number. A null rule check answers false.
bool team_filter_matches_in_database(const TeamRecord& team, const TeamFilter& filter, const void* context,
                                     const std::vector<TeamStoreRecord>& records,
                                     const std::map<int32_t, int32_t>* id_map, TeamRuleCheck* rules);
// The squad test: main squad test, category list, region, complete line-ups (by presence: at
// least one, each of 12 players), kind, and group membership.
bool team_filter_matches_in_squads(const TeamRecord& team, const TeamFilter& filter, const TeamSquads& squads);

extern LuaBoundClass g_team_filter_class;
extern LuaBoundClass g_team_id_list_class;
