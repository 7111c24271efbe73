#pragma once
// What the match set-up needs of the engine's team and player code: the team tables through which
// teams are found, the team service that loads a found team into a side's live state, and the
// bundle of tables scripts hand to the record code. The team service is an interface the program
// (and tests) implement.
#include <cstdint>
#include <vector>

#include "game/records/documents/doc_records.h"
#include "game/records/documents/team_record.h"

struct SideTeamState;
class GraphLibrary;
struct GraphSlot;
class VectorScene;

// The store of teams: the built-in team table (its records and the index of team ids 0 to 999,
// -1 none) and the optional list of custom teams. The save context holds the engine's store;
// scripts get it as its `teams`.
struct TeamSource {
    static constexpr int32_t kBuiltinCapacity = 256;
    static constexpr int32_t kIndexedIds = 1000;
    const TeamRecord* builtin = nullptr;
    int32_t builtin_count = 0;
    const int16_t* index = nullptr;  // kIndexedIds entries
    const TeamRecord* custom = nullptr;  // null: no custom list
    int32_t custom_count = 0;

    // The built-in team of an id below 1,000 with an index entry inside the table, or null.
    const TeamRecord* find_builtin(int32_t id) const;
    // The custom team whose id0 or id1 equals the id (never searched for id 0), or null.
    const TeamRecord* find_custom(int32_t id) const;
    // Custom teams first, then the built-in index.
    const TeamRecord* find(int32_t id) const;
    // The id of the first team whose name is the text (built-in teams in table order, then the
    // custom teams), or 0.
    int32_t find_team_by_text(const char* text) const;
};

// The team companion records a team names by its companion id.
struct CompanionTable {
    const TeamCompanionRecord* records = nullptr;
    int32_t count = 0;
    // The record of an id (never id 0), or null.
    const TeamCompanionRecord* find(int32_t id) const {
        if (id == 0 || !records) return nullptr;
        for (int32_t i = 0; i < count; ++i)
            if (records[i].id == id) return &records[i];
        return nullptr;
    }
};

// The players a sheet names: the built-in player index (entries for ids 0 to 9,999, -1 not a
// built-in player; id 0 never is one) and, when custom players exist, their records.
struct PlayerTables {
    static constexpr int32_t kIndexedIds = 10000;
    const int16_t* index = nullptr;  // kIndexedIds entries
    bool has_custom = false;
    const PlayerCardRecord* custom = nullptr;
    int32_t custom_count = 0;

    bool is_builtin(int32_t id) const { return index && id >= 1 && id < kIndexedIds && index[id] != -1; }
    // The custom player of a local id, or null.
    const PlayerCardRecord* find_custom(int32_t id) const {
        if (!has_custom || !custom) return nullptr;
        for (int32_t i = 0; i < custom_count; ++i)
            if (custom[i].local_player_id == id) return &custom[i];
        return nullptr;
    }
    // The custom player whose link carries the document id (in force or not), or null; -1 is
    // the id of an unpublished player and matches none.
    const PlayerCardRecord* find_by_document(int32_t document_id) const {
        if (!has_custom || !custom || document_id == -1) return nullptr;
        for (int32_t i = 0; i < custom_count; ++i)
            if (custom[i].link.document_id == document_id) return &custom[i];
        return nullptr;
    }
};

// The options of a player load: a cleared block of an int64, an int32 and a byte.
struct PlayerLoadOptions {
    int64_t value64 = 0;
    int32_t value32 = 0;
    uint8_t flag = 0;
};

class TeamService {
public:
    virtual ~TeamService() = default;
    // Afterwards the side state holds the team's information, squad and ids.
    virtual void load_team(SideTeamState& out, const TeamRecord& team, int32_t zero, uint8_t entry_choice,
                           int32_t team_id) = 0;
    // Afterwards the side state holds the team's player records.
    virtual void load_players(SideTeamState& out, const TeamRecord& team, const void* player_table,
                              const void* further_table, const PlayerLoadOptions& options, uint8_t a, uint8_t b) = 0;
    // Appends the ids of the teams the player belongs to.
    virtual void teams_of_player(const TeamSource& tables, std::vector<int32_t>& out, int32_t player_id,
                                 int32_t zero) = 0;
    // Gives the role that `holder` has on the sheet to `new_player`.
    virtual void give_role(TeamSheet& sheet, int32_t holder, int32_t new_player, int32_t mode) = 0;
    virtual void check_sheet(TeamSheet& sheet) = 0;
    virtual const TeamRecord* find_team_for_link(const TeamSource& tables, int32_t id, uint8_t option) = 0;
};

// The graph table: built-in graph slots addressed by id (ids below 1,024 and below the count),
// then the graph library's slots searched by id.
struct GraphTable {
    static constexpr int32_t kFirstLibraryId = 1024;
    GraphSlot* builtin = nullptr;
    int32_t builtin_count = 0;
    GraphLibrary* library = nullptr;

    // -1 and ids without a slot find nothing.
    GraphSlot* find(int32_t id) const;
};

// The tables the record code is handed.
struct SaveContext {
    TeamSource teams;
    TeamService* team_service = nullptr;
    const void* player_table = nullptr;
    const void* further_table = nullptr;
    VectorScene* graphics = nullptr;  // the vector scene: the user graphics that graphic ids name
    GraphTable graphs;
    CompanionTable companions;
    PlayerTables players;
};
