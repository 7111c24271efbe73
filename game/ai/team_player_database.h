#pragma once
// The team and player database as the interface's team lists see it: custom teams (found by
// either id) and built-in teams (found through an id table), team groups, the two team queries,
// the availability service that greys out teams, the fixed id list and the squads object.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/records/documents/team_record.h"

constexpr int32_t kBuiltinTeamIds = 1000;  // built-in teams are found through ids 0 to 999
constexpr int32_t kIdListCapacity = 50;

// A fixed list of at most 50 team ids.
struct TeamIdList {
    int32_t count = 0;
    int32_t ids[kIdListCapacity] = {};

    int32_t used() const { return count < 0 ? 0 : (count > kIdListCapacity ? kIdListCapacity : count); }
    bool contains(int32_t id) const {
        for (int32_t i = 0; i < used(); ++i)
            if (ids[i] == id) return true;
        return false;
    }
    bool add(int32_t id) {
        if (used() >= kIdListCapacity) return false;
        ids[count++] = id;
        return true;
    }
};

// Answers whether a team, by its availability key, may be chosen.
class TeamAvailability {
public:
    virtual ~TeamAvailability() = default;
    virtual bool is_available(int32_t key) = 0;
};

// A player as the interface panels read it: id, name, linked id (-1 none), role byte (the row of
// the rating weights), the seven category values the overall rating weighs, and the 38 skill and
// 17 extra skill bytes.
struct PlayerEntry {
    static constexpr int32_t kNameSize = 32;
    int32_t id = 0;
    char name[kNameSize] = {};
    int32_t link_id = -1;
    uint8_t role = 0;
    float category_values[7] = {};
    uint8_t skills[38] = {};
    uint8_t extra_skills[17] = {};
};

// The user's profile: the user's player, a tag flag and a tag text.
struct DatabaseProfile {
    static constexpr int32_t kTagSize = 64;
    int32_t user_team_id = 0;
    int32_t user_player_id = 0;
    uint8_t tag_flag = 0;
    char tag_text[kTagSize] = {};
};

class TeamPlayerDatabase {
public:
    TeamPlayerDatabase() { builtin_index.fill(-1); }

    // The team of an id: the first custom team whose id or alternate id equals it (custom teams
    // are skipped for id 0), else for ids 0 to 999 the built-in team the id table names; null
    // when none. Every list of the interface resolves ids through this one lookup.
    const TeamRecord* find_team(int32_t id) const;

    // The team list query: every custom team, then every built-in team. `include_custom` false
    // leaves the custom teams out; `builtin_only_listed` keeps only built-in teams the id table
    // names.
    void team_list(std::vector<const TeamRecord*>& out, bool include_custom, bool builtin_only_listed) const;
    // The ids of the team group (a, b); empty when there is none.
    void team_group(std::vector<int32_t>& out, int32_t a, int32_t b) const;

    // Builders used by loaders and test writers. A built-in team gets its id table entry when its
    // id lies in 0 to 999.
    void add_custom(const TeamRecord& team) { custom_teams.push_back(team); }
    void add_builtin(const TeamRecord& team);
    void set_group(int32_t a, int32_t b, std::vector<int32_t> ids) { groups[{a, b}] = std::move(ids); }

    // The player of an id, or null.
    const PlayerEntry* find_player(int32_t id) const {
        for (const PlayerEntry& p : players)
            if (p.id == id) return &p;
        return nullptr;
    }

    std::vector<PlayerEntry> players;
    DatabaseProfile profile;
    std::vector<TeamRecord> custom_teams;
    std::vector<TeamRecord> builtin_teams;
    std::array<int16_t, kBuiltinTeamIds> builtin_index;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> groups;
};

// A fixture of a competition: its date, sequence number and the two team ids (0 and 0xFFFF
// mean none).
struct CompetitionFixture {
    uint16_t year = 0;
    uint8_t month = 1;
    uint8_t day = 1;
    uint16_t sequence = 0;
    uint16_t team_a = 0;
    uint16_t team_b = 0;
    int32_t rules_id = 0;
    const char* status = "";  // what the fixture summary reports
};

// A competition: name, logo, type byte, fixtures in sequence order, an optional current fixture
// and the teams of players.
struct Competition {
    const CompetitionFixture* first_fixture(bool) const { return fixtures.empty() ? nullptr : &fixtures.front(); }
    const CompetitionFixture* last_fixture() const { return fixtures.empty() ? nullptr : &fixtures.back(); }
    const CompetitionFixture* current_fixture() const {
        return current >= 0 && current < static_cast<int32_t>(fixtures.size()) ? &fixtures[static_cast<size_t>(current)]
                                                                                : nullptr;
    }
    const CompetitionFixture* fixture_by_sequence(uint16_t sequence) const {
        for (const CompetitionFixture& f : fixtures)
            if (f.sequence == sequence) return &f;
        return nullptr;
    }
    // The team id of a player, 0 when none.
    int32_t team_of_player(int32_t player_id) const {
        auto it = player_teams.find(player_id);
        return it == player_teams.end() ? 0 : it->second;
    }

    std::string name;
    int32_t logo_shape = 0;
    uint8_t type = 0;
    std::vector<CompetitionFixture> fixtures;
    int32_t current = -1;
    std::map<int32_t, int32_t> player_teams;
};

// The squads object: a team list, id lists by category and the members of groups.
struct TeamSquads {
    struct Entry {
        const TeamRecord* team;
        int32_t team_key;
    };
    std::vector<Entry> teams;
    std::map<uint8_t, std::vector<int32_t>> category_ids;
    std::map<int32_t, std::vector<int32_t>> group_members;  // team ids of each group's members

    bool category_contains(uint8_t category, int32_t id) const {
        auto it = category_ids.find(category);
        if (it == category_ids.end()) return false;
        for (int32_t v : it->second)
            if (v == id) return true;
        return false;
    }
};

// One record of a record store that the database test looks teams up in.
struct TeamStoreRecord {
    int32_t entry_number;
    int32_t team_key;
};

// The rule check of the database test: whether entry `entry_number` satisfies rule `value`.
class TeamRuleCheck {
public:
    virtual ~TeamRuleCheck() = default;
    virtual bool check(int32_t value, int32_t entry_number) = 0;
};

// Writes a team's four statistics for an entry of a source.
class TeamStatsSource {
public:
    virtual ~TeamStatsSource() = default;
    virtual void team_stats(const TeamRecord& team, int32_t entry, float out[4]) = 0;
};
