#pragma once
// What the match setup reads to fill a match-progress record: per side its batting order and the
// fielder and setup value its fielding plan chose, and how many innings each side bats.
#include <cstdint>

struct MatchSetupSide {
    int32_t batting_order[11];
    int32_t batting_count;
    int32_t fielder_id;   // the player of this side that fields first
    uint32_t setup_word;  // the second value its fielding plan chose
    int32_t innings;      // innings this side bats, 0 to 2
    int32_t tracks;       // added to the running total of the progress record's tracks
};

struct MatchSetupSides {
    MatchSetupSide side[2];
};

// The teams of the fixture: their ids (the setup takes the rest from the sides).
struct MatchSetupTeams {
    uint32_t team_ids[2];
};
