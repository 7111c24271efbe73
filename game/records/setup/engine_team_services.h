#pragma once
// The engine's team and player services: the team service over a team database (its built-in
// teams and their players) and the custom players, and the engine's team data with the save
// context scripts hand the record code (`engine.save_context`): the database's team and player
// tables with the custom teams, players and team companion records of the saved career, the team
// service, the engine's vector scene and graph library.
#include <cstdint>
#include <vector>

#include "game/ai/team_player_database.h"
#include "game/ai/career_database.h"
#include "game/records/graphs/graph_library.h"
#include "game/records/setup/team_services.h"
#include "vector/scene/vector_scene.h"

// Loads teams and their players from a team database. The player table a load is handed is the
// database the players are read from (null: the service's own).
class EngineTeamService final : public TeamService {
public:
    explicit EngineTeamService(const TeamPlayerDatabase& database) : database_(&database) {}

    // The team's information, squad and companion id; `team_id` as the side's team id, the
    // team's second id as its second id.
    void load_team(SideTeamState& out, const TeamRecord& team, int32_t zero, uint8_t entry_choice,
                   int32_t team_id) override;
    // A player record (names, local id) and a compact record (role as its first attribute) for
    // each squad player the player table knows; a custom player's record is a copy of its own; a
    // squad id neither knows gets records with the id alone. The player maps are emptied first.
    void load_players(SideTeamState& out, const TeamRecord& team, const void* player_table, const void* further_table,
                      const PlayerLoadOptions& options, uint8_t a, uint8_t b) override;
    // The ids (id0) of the custom teams, then the built-in teams, whose squad holds the player.
    void teams_of_player(const TeamSource& tables, std::vector<int32_t>& out, int32_t player_id, int32_t zero) override;
    // Every role slot the holder has goes to the new player.
    void give_role(TeamSheet& sheet, int32_t holder, int32_t new_player, int32_t mode) override;
    // Makes the sheet whole: its count within 0 to 12, player ids 0 and -1 and repeats removed,
    // role slots naming a player no longer on the sheet set to 0.
    void check_sheet(TeamSheet& sheet) override;
    // The team of the id as the tables find it (custom teams first).
    const TeamRecord* find_team_for_link(const TeamSource& tables, int32_t id, uint8_t option) override;

    // The custom players load_players copies (null: none).
    void use_custom_players(const PlayerTables* players) { custom_ = players; }

private:
    const TeamPlayerDatabase* database_;
    const PlayerTables* custom_ = nullptr;
};

// The engine's team data and the save context over it. The tables point into `database`: after
// changing it, `bind` again.
struct EngineTeamData {
    TeamPlayerDatabase database;  // built-in teams and players, the custom teams after them
    std::vector<TeamCompanionRecord> companions;
    std::vector<PlayerCardRecord> custom_players;
    std::vector<int16_t> player_index = std::vector<int16_t>(PlayerTables::kIndexedIds, -1);
    EngineTeamService service{database};
    VectorScene graphics;
    GraphLibrary graph_library;
    SaveContext context;

    // Fills the context's tables from the database (the player index from its players), the
    // companion records and the custom players.
    void bind();
    // Takes the career's teams as custom teams, its companion records and its players (what was
    // taken before is replaced), then binds again.
    void take_career(const CareerDatabase& career);
};

// The engine's team data while the engine runs (null before boot and after shutdown).
EngineTeamData* engine_team_data();
