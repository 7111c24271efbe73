#pragma once
// The competition panel: a competition's logo, name, date range and the user's team, and up to
// three consecutive fixtures with both teams' logos, the date, the pairing and a status line.
#include <cstdint>
#include <string>

#include "ui/elements/team_grid.h"

constexpr int32_t kCompetitionRows = 3;
constexpr float kCompetitionTextMargin = 45.0f;
extern const char* const kSubstituteTeamShortName;

struct GameState;

struct CompetitionFixtureRow {
    NamedResourceHandle* logo_a = nullptr;
    NamedResourceHandle* logo_b = nullptr;
    std::string date;
    std::string pairing;
    std::string status;
};

// The short name a fixture row shows (the team's own name: the records keep no shorter one).
const char* team_short_display_name(const TeamRecord& t);

class UiCompetitionPanel : public UiNode {
public:
    UiCompetitionPanel() = default;
    explicit UiCompetitionPanel(UiEnvironment* environment);
    ~UiCompetitionPanel() override;

    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Fills from the competition; a null database or competition leaves the panel empty.
    void populate(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene,
                  const GameState* game_state = nullptr);
    // The same from the competition the database holds under its competition entry; the
    // featured-team text of an earlier fill stays. A null database leaves the panel empty.
    void populate_from_database(const CompetitionDatabase* db, VectorScene* scene, const GameState* game_state = nullptr);

    int32_t fixture_count = 0;
    CompetitionFixtureRow fixtures[kCompetitionRows];
    NamedResourceHandle* logo = nullptr;
    std::string competition_name;
    std::string date_range;
    std::string featured_team;
    BadgeRenderer* renderer = nullptr;
    NamedResourceService* resources = nullptr;
    float text_margin = kCompetitionTextMargin;

private:
    void release_images();
    void fill(const TeamPlayerDatabase* db, const Competition* competition, VectorScene* scene, bool from_database,
              const GameState* game_state);
    NamedResourceHandle* render(int32_t shape, VectorScene* scene);
};

extern LuaBoundClass g_ui_competition_panel_class;
extern LuaBoundClass g_competition_class;

// The arguments of the competition panels' `populate`(database, competition, game_state, scene)
// at stack positions 2 to 5: the game state must be a GameState (handed on to the fixture
// summaries); the scene may be nil.
struct CompetitionPopulateArgs {
    const TeamPlayerDatabase* database;
    const Competition* competition;
    const GameState* game_state;
    VectorScene* scene;
};
CompetitionPopulateArgs competition_populate_args(lua_State* L);
// The arguments of `populate_from_database`(database, game_state, scene) at stack positions 2 to
// 4: the game state must be a GameState; the scene may be nil.
struct CompetitionDatabaseArgs {
    const CompetitionDatabase* database;
    const GameState* game_state;
    VectorScene* scene;
};
CompetitionDatabaseArgs competition_database_args(lua_State* L);
