#pragma once
// Team sheets and match sides: the line-up a side plays with, and one side of a match (its team,
// a second team reference, a choice byte and the line-up).
#include <cstddef>
#include <cstdint>

// A line-up: up to twelve player ids and four role players.
struct TeamSheet {
    static constexpr int32_t kCapacity = 12;
    static constexpr int32_t kRoles = 4;
    char label[16];
    int32_t count;
    int32_t capacity;
    int32_t players[kCapacity];
    int32_t role_players[kRoles];
    uint8_t flag_a;  // copied, not saved
    uint8_t flag_b;  // saved
    uint8_t pad[2];

    TeamSheet() { init(); }
    void init();
    void assign(const TeamSheet& src);
};
static_assert(sizeof(TeamSheet) == 92 && offsetof(TeamSheet, players) == 24 && offsetof(TeamSheet, flag_a) == 88);

// One side: its team, a second team reference (cleared whenever the team is resolved), a choice
// byte and the line-up. The second names are the ones the set-up code uses.
struct MatchSide {
    int32_t team_id;
    union {
        int32_t team_ref;
        int32_t second_team_id;
    };
    union {
        uint8_t side_byte;
        uint8_t entry_choice;
    };
    uint8_t pad[3];
    TeamSheet sheet;

    void init();
    void assign(const MatchSide& src);
};
static_assert(offsetof(MatchSide, sheet) == 12);
