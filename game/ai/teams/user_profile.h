#pragma once
// The part of the user's profile record that the fixtures and the home team read and write: the
// own team id, the default team ids of both team sets and the home team with its nation bytes.
#include <cstdint>

struct ProfileRecord {
    int32_t own_team_id;
    int32_t first_defaults[2];   // first-side default for team set 0, then 1
    int32_t second_defaults[2];  // second-side default for team set 0, then 1
    int32_t home_team_id;
    uint8_t home_team_set;
    uint8_t nation_not_a;  // the nation's team text is not text A
    uint8_t nation_not_b;  // ... not text B
    uint8_t pad;
};
