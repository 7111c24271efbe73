#pragma once
// The career database as the pick board uses it: team records with their squads and line-ups,
// the competition's team entries and team ids, and the players. This is the least the board
// relies on (gathering players by a filter byte, records by id, the rating of a player for a
// role and the reset of a team's selection); the database's loaders fill it.
#include <cstdint>
#include <vector>

#include "game/ai/player_ratings.h"
#include "game/data/defs/fixed_area_map.h"

struct TeamLineup {
    int32_t player_count;
    uint32_t players[11];
};

struct TeamRecord {
    uint32_t id;
    uint32_t second_id;
    FixedList<uint32_t, 35> squad;
    TeamLineup lineups[4];
    int32_t lineup_count;
    uint8_t selection_state;
    char text[32];  // the team's text, by which the home team is found
};

// An element of the competition's team list: the team and its pick value.
struct TeamEntry {
    TeamRecord team;
    int32_t pick_value;
};

// The store of teams: the primary records and an optional custom array whose records are also
// found by their second id.
struct TeamSource {
    int32_t count;
    TeamEntry entries[50];
    const TeamRecord* custom;  // null: no custom array
    int32_t custom_count;

    // The primary record of a team id, or null.
    const TeamRecord* find_team(int32_t id) const {
        for (int32_t i = 0; i < count && i < 50; ++i)
            if (static_cast<int32_t>(entries[i].team.id) == id) return &entries[i].team;
        return nullptr;
    }
    // The id of the first team carrying the text, or 0.
    int32_t find_team_by_text(const char* t) const;
    // The first custom record carrying the id as its first or second id, else the primary one.
    const TeamRecord* find_team_fallback(int32_t id) const {
        for (int32_t i = 0; i < custom_count; ++i)
            if (static_cast<int32_t>(custom[i].id) == id || static_cast<int32_t>(custom[i].second_id) == id)
                return &custom[i];
        return id < 1000 ? find_team(id) : nullptr;
    }
};

struct CompetitionTeams {
    int32_t count;
    uint32_t team_ids[50];
};

struct CareerDatabase {
    std::vector<PlayerRecord> players;
    std::vector<TeamRecord> custom_teams;

    // Every player whose category equals the filter byte (0xFF: every player).
    void gather_players(std::vector<const PlayerRecord*>& out, uint8_t filter) const {
        for (const PlayerRecord& p : players)
            if (filter == 0xFF || p.category == filter) out.push_back(&p);
    }
    // The player of that id or alternative id; null when there is none.
    const PlayerRecord* player_by_id(uint32_t id) const {
        for (const PlayerRecord& p : players)
            if (p.id == id || (p.alt_id != 0 && p.alt_id == id)) return &p;
        return nullptr;
    }
    // The rating of a player for a role: the player's overall rating, doubled in his own role.
    uint32_t role_rating(const PlayerRecord& p, uint8_t role) const {
        const uint32_t r = static_cast<uint32_t>(player_overall_rating(p));
        return role == p.kind ? 2 * r : r;
    }
    static void reset_team(TeamRecord& team) { team.selection_state = 0; }
};
