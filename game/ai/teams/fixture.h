#pragma once
// A planned match: which two teams meet, chosen from the user's own and default team ids, a
// requested team, a season's scheduled match and fixed fallback ids.
#include <cstddef>
#include <cstdint>

#include "game/ai/career_database.h"
#include "game/ai/teams/season.h"
#include "game/ai/teams/user_profile.h"
#include "game/records/setup/team_services.h"

struct ServiceRegistry;


struct Fixture {
    const TeamRecord* first_team;
    const TeamRecord* second_team;
    const SeasonState* season;
    uint8_t season_present;
    uint8_t pad0[7];
    const SeasonMatch* scheduled_match;
    uint8_t scheduled_match_present;
    uint8_t pad1[7];
    int32_t requested_team_id;
    uint8_t requested_team_id_present;
    uint8_t pad2[3];
    uint8_t requested_side;
    uint8_t requested_side_present;
    uint8_t team_set;
    bool use_own_team;
    bool own_team_first;
    uint8_t pad3[3];

    // Fills both teams and, when a team was requested, the side it plays on.
    static void pick_default_teams(const ProfileRecord& ids, const TeamSource& source, Fixture& fixture);
    // The same with the team ids of the user's profile registered with the named services; a
    // registry without a profile gives the ids of a new profile.
    static void pick_default_teams(const ServiceRegistry& services, const TeamSource& source, Fixture& fixture);
};
static_assert(sizeof(Fixture) == 64 && alignof(Fixture) == 8);
static_assert(offsetof(Fixture, requested_team_id) == 48 && offsetof(Fixture, requested_side) == 56 &&
              offsetof(Fixture, own_team_first) == 60);

// The fallback team id of a side: team set 1 gives 178 and 180, any other 71 and 70.
int32_t default_team_id(uint8_t team_set, uint8_t side);
