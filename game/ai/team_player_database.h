#pragma once
// The team and player database as the interface's team lists see it: custom teams (found by
// either id) and built-in teams (found through an id table), team groups, the two team queries,
// the availability service that greys out teams, the fixed id list and the squads object.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/records/documents/team_record.h"
#include "game/records/match_rules.h"
#include "script/binding/int_hash_map.h"

struct GameState;
class VectorScene;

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

// Answers whether a team, by its availability key, may be chosen. The engine's is registered under
// kTeamAvailabilityName, where the team lists find it.
constexpr const char* kTeamAvailabilityName = "team_availability";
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
    // What the detail panels read: the kind and flag bytes, two bytes the database composes into a
    // text, one further byte, the birth date, seven (attribute, level) pairs (attribute 0: none),
    // 12 rating bytes per match format code and seven blocks of 21 statistics (0: absent).
    static constexpr int32_t kFormats = 4;
    static constexpr int32_t kFormatRatings = 12;
    static constexpr int32_t kStatBlocks = 7;
    static constexpr int32_t kStatsPerBlock = 21;
    uint8_t kind = 0;
    uint8_t flag = 0;
    uint8_t detail_pair[2] = {};
    uint8_t detail_byte = 0;
    uint8_t birth_day = 1;
    uint8_t birth_month = 1;
    uint16_t birth_year = 0;
    uint8_t attributes[7][2] = {};
    uint8_t format_ratings[kFormats][kFormatRatings] = {};
    uint16_t statistics[kStatBlocks][kStatsPerBlock] = {};
};

// A player's display name in its table form (`no_link`: the player has no linked id). The name
// field need not end in a zero.
std::string player_table_name(const PlayerEntry& p, bool no_link);

// One player's statistics in a competition, the entry of the per-player map (player id first;
// -1 is the map's empty key). Statistics read by the interface: 0 runs, 3 and 9 single records,
// 5 dismissals, 7 runs conceded, 8 wickets, 11 best innings (bits 0-14 runs, bit 15 not out),
// 14 best bowling (bits 10-15 wickets, bits 0-9 runs conceded).
struct PlayerStatRecord {
    static constexpr int32_t kStats = 22;
    int32_t player_id;
    int32_t team_id;  // 0 none
    uint16_t stats[kStats];
};
static_assert(sizeof(PlayerStatRecord) == 52);
static_assert(offsetof(PlayerStatRecord, stats) == 8);

// A player's rating for a match format (0 to 3) from the player's competition statistics.
float player_format_rating(const PlayerStatRecord& record, uint8_t format);

// A player status entry of the database: the player, a number and its kind (1 and 2 are shown).
struct PlayerStatusEntry {
    int32_t player_id = 0;
    int16_t number = 0;
    uint8_t kind = 0;
};

// An event of the database's event list: a value, a grade and the index byte of its match record.
struct DatabaseEvent {
    float value = 0.0f;
    uint8_t grade = 0;
    uint8_t record_index = 0;
};

// A match record as the panels read it: its index byte, the stored match format byte (the
// format code unless it is 4), a quantity byte, its two team ids (0 and 0xFFFF: none) and the
// teams it lists.
struct DatabaseMatch {
    uint8_t index = 0;
    uint8_t format = 0;
    uint8_t quantity = 0;
    uint16_t team_ids[2] = {};
    std::vector<int32_t> teams;

    // The match format code 0 to 3, the stored byte unless that byte is 4 (then "other", 3).
    uint8_t format_code() const { return format == 4 ? 3 : format; }
    bool lists_team(int32_t id) const {
        for (int32_t t : teams)
            if (t == id) return true;
        return false;
    }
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

    // The match record of an index byte, or null.
    const DatabaseMatch* match_by_index(uint8_t index) const {
        for (const DatabaseMatch& m : matches)
            if (m.index == index) return &m;
        return nullptr;
    }
    // The membership test: whether the team's player list holds the player.
    bool team_has_player(int32_t team_id, int32_t player_id) const {
        auto it = team_players.find(team_id);
        if (it == team_players.end()) return false;
        for (int32_t p : it->second)
            if (p == player_id) return true;
        return false;
    }
    // The player's position in the team's player list for a match format, -1 when absent.
    int32_t player_position(int32_t team_id, int32_t player_id) const {
        auto it = team_players.find(team_id);
        if (it == team_players.end()) return -1;
        for (size_t i = 0; i < it->second.size(); ++i)
            if (it->second[i] == player_id) return static_cast<int32_t>(i);
        return -1;
    }
    // The text the database composes from a player's two detail bytes ("a/b").
    std::string detail_pair_text(const PlayerEntry& p) const {
        return std::to_string(p.detail_pair[0]) + "/" + std::to_string(p.detail_pair[1]);
    }
    // The name the database gives a player's detail byte: the text key "player_detail_<n>".
    std::string detail_byte_key(uint8_t value) const { return "player_detail_" + std::to_string(value); }
    uint8_t status_of_team(int32_t team_id) const {
        auto it = team_status.find(team_id);
        return it == team_status.end() ? 0 : it->second;
    }
    // The filtered query's match record (filter record 28, 0x101081d, 12), or null.
    const DatabaseMatch* filtered_match() const {
        return filtered_index >= 0 ? match_by_index(static_cast<uint8_t>(filtered_index)) : nullptr;
    }
    // The pairing query: the id paired with a team id (0 when none).
    int32_t paired_team(int32_t team_id) const {
        auto it = pairings.find(team_id);
        return it == pairings.end() ? 0 : it->second;
    }

    // The match rules of a rules id, or null.
    const MatchRules* rules_for(int32_t id) const {
        auto it = rules.find(id);
        return it == rules.end() ? nullptr : &it->second;
    }

    std::vector<PlayerEntry> players;
    std::map<int32_t, MatchRules> rules;  // by rules id
    DatabaseProfile profile;
    int32_t selected_player_id = 0;
    uint16_t current_year = 2000;
    uint8_t current_month = 1;
    uint8_t current_day = 1;
    std::vector<PlayerStatusEntry> statuses;
    std::vector<DatabaseEvent> events;  // the event list of query kind 4
    std::vector<DatabaseMatch> matches;
    int32_t filtered_index = -1;  // the index byte the filtered query answers, -1 none
    std::map<int32_t, int32_t> pairings;
    std::map<int32_t, std::vector<int32_t>> team_players;  // player lists by team id, in position order
    std::map<int32_t, uint8_t> team_status;                // status bytes by team id (0 when absent)
    std::map<int32_t, std::vector<uint8_t>> team_match_indices;  // match-record index bytes by team id
    std::vector<TeamRecord> custom_teams;
    std::vector<TeamRecord> builtin_teams;
    std::array<int16_t, kBuiltinTeamIds> builtin_index;
    std::map<std::pair<int32_t, int32_t>, std::vector<int32_t>> groups;
    VectorScene* graphics_scene = nullptr;  // the scene of the teams' graphics, not owned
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
    std::vector<PlayerStatRecord> player_stats;  // what each player did in the fixture
};

// A competition: name, logo, type byte, fixtures in sequence order, an optional current fixture
// and the teams of players.
struct Competition {
    // The first fixture; with `from_current` the first one still to be played: the current
    // fixture when there is one (a competition under way), else the first.
    const CompetitionFixture* first_fixture(bool from_current) const {
        if (from_current)
            if (const CompetitionFixture* c = current_fixture()) return c;
        return fixtures.empty() ? nullptr : &fixtures.front();
    }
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
    int32_t fixture_count() const { return static_cast<int32_t>(fixtures.size()); }
    const CompetitionFixture* fixture_at(int32_t i) const {
        return i >= 0 && i < fixture_count() ? &fixtures[static_cast<size_t>(i)] : nullptr;
    }
    // The fixture the competition's format is read from, null when none is designated.
    const CompetitionFixture* designated_fixture() const { return fixture_at(designated); }
    // Adds the player statistics of fixture i into a map of PlayerStatRecord keyed by player id
    // (empty key -1): counts add up (held at 0xFFFF), the best innings and best bowling keep the
    // better figure. Records of player id -1 are skipped; an index outside the fixtures adds nothing.
    void add_fixture_stats(int32_t i, HeapIntHashMap& map) const;
    // The status text of a fixture for a summary of that kind (the fixture's own status; the
    // teams and the game state are what a summary that reads the live match state needs).
    std::string fixture_summary(const TeamPlayerDatabase* teams, const GameState* state, const CompetitionFixture& f,
                                int32_t kind, bool flag) const {
        (void)teams, (void)state, (void)kind, (void)flag;
        return f.status ? f.status : "";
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
    int32_t designated = -1;
    std::map<int32_t, int32_t> player_teams;
};

// The competition database: the team and player entries of the team database, and competitions
// held under entry numbers; the one its screens show is held under `kCompetitionEntry`.
class CompetitionDatabase : public TeamPlayerDatabase {
public:
    static constexpr int32_t kCompetitionEntry = 69;
    // The competition held under an entry number, or null.
    const Competition* competition_at(int32_t entry) const {
        auto it = competitions.find(entry);
        return it == competitions.end() ? nullptr : &it->second;
    }
    const Competition* competition() const { return competition_at(kCompetitionEntry); }

    std::map<int32_t, Competition> competitions;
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

// The record store the database fills of the team lists read: the records teams are looked up in
// (by team key), the id map of listed teams, and each team's four statistics by team id.
class TeamRecordStore : public TeamStatsSource {
public:
    // The team's four statistics; zeros for a team the store holds none of.
    void team_stats(const TeamRecord& team, int32_t entry, float out[4]) override;

    std::vector<TeamStoreRecord> records;
    std::map<int32_t, int32_t> id_map;
    std::map<int32_t, std::array<float, 4>> stats;
};

// The records of a squads object as a record store would hold them: entry number i for the i-th
// team, under that team's key.
std::vector<TeamStoreRecord> squad_store_records(const TeamSquads& squads);
