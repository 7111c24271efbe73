#pragma once
// The match-state part of a match session: the match configuration (its rules first), when it
// was created, the two sides' blocks with their squads and captains, and the two match measures
// the match AI compares. This is the least the session, the match setup and the match AI rely
// on (construction with its creation time, clear, member-wise assignment and the player lookups).
#include <cstdint>

#include "game/records/match_config.h"
#include "host/os/time.h"

struct MatchStateSide {
    int32_t team_id;
    int32_t words[5];  // words[0] and words[1] are the pair the match setup copies
};
static_assert(sizeof(MatchStateSide) == 24);

// A squad player's entry: his batting style (0 to 4).
struct MatchPlayerEntry {
    uint8_t batting_style;
};
// A squad player's record: it begins with his batting and bowling skills.
struct MatchPlayerRecord {
    uint8_t batting_skills[13];
    uint8_t bowling_skills[9];
};
struct MatchSquadPlayer {
    int32_t id;
    MatchPlayerEntry entry;
    MatchPlayerRecord record;
    uint8_t pad;
};
static_assert(sizeof(MatchSquadPlayer) == 28);

struct MatchSquad {
    static constexpr int32_t kCapacity = 16;
    int32_t count;
    int32_t captain_id;
    MatchSquadPlayer players[kCapacity];

    const MatchSquadPlayer* find(int32_t id) const {
        for (int32_t i = 0; i < count && i < kCapacity; ++i)
            if (players[i].id == id) return &players[i];
        return nullptr;
    }
    // Appends a player; null when the squad is full.
    MatchSquadPlayer* add(int32_t id) {
        if (count >= kCapacity) return nullptr;
        MatchSquadPlayer* p = &players[count++];
        *p = {};
        p->id = id;
        return p;
    }
};

struct MatchState {
    MatchConfig config;
    int64_t created;  // Unix seconds
    MatchStateSide sides[2];
    MatchSquad squads[2];
    float measures[2];  // the two match measures; both low marks the match as uncertain

    MatchState() {
        clear();
        created = host::file_time_to_unix_seconds(host::file_time_now());
    }
    // Resets the runtime parts (before reconstruction and at destruction).
    void clear() {
        for (MatchStateSide& s : sides) s = {};
        for (MatchSquad& q : squads) q = {};
        measures[0] = measures[1] = 50.0f;
    }
    void assign(const MatchState& src) {
        if (&src == this) return;
        config.assign(src.config);
        created = src.created;
        for (int i = 0; i < 2; ++i) {
            sides[i] = src.sides[i];
            squads[i] = src.squads[i];
            measures[i] = src.measures[i];
        }
    }

    // 1 when the id is in side 1's squad, 2 when in side 2's, else 0.
    int32_t find_in_sides(int32_t id) const {
        if (squads[0].find(id)) return 1;
        if (squads[1].find(id)) return 2;
        return 0;
    }
    const MatchSquadPlayer* find_player(int32_t id) const {
        const MatchSquadPlayer* p = squads[0].find(id);
        return p ? p : squads[1].find(id);
    }
    const MatchPlayerEntry* find_player_entry(int32_t id) const {
        const MatchSquadPlayer* p = find_player(id);
        return p ? &p->entry : nullptr;
    }
    const MatchPlayerRecord* find_player_record(int32_t id) const {
        const MatchSquadPlayer* p = find_player(id);
        return p ? &p->record : nullptr;
    }
    // The two match measures; the first also receives a byte it may write.
    float measure_first(uint8_t* flag) const {
        if (flag) *flag = 0;
        return measures[0];
    }
    float measure_second() const { return measures[1]; }
};
