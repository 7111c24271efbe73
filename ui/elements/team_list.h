#pragma once
// The team list: the one-column sibling of the team grid. One text row per team with a
// script-owned label and a `locked` byte that follows the availability service for the rows in
// view; the same team sources, filter and method names as the grid, no badges or statistics.
#include <cstdint>
#include <vector>

#include "ui/elements/team_grid.h"

struct TeamListRow {
    TeamListRow();
    TeamListRow(const TeamListRow& other);
    TeamListRow& operator=(const TeamListRow& other);  // label and team; `locked` stays
    ~TeamListRow();

    NameHandle* label;
    uint8_t locked;
    const TeamRecord* team;

    int32_t team_id() const { return team ? ::team_id(*team) : 0; }
};

constexpr int32_t kTeamListReserve = 544;
constexpr float kCentreRatio = 0.5f;
constexpr int32_t kTeamListFont = 5;

class UiTeamList : public UiListView {
public:
    UiTeamList() = default;
    explicit UiTeamList(UiEnvironment* environment);

    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    bool select(int32_t index) override;
    void update(float dt) override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    TeamListRow* row_at(int32_t index) {
        return index < 0 || index >= item_count() ? nullptr : &rows[static_cast<size_t>(index)];
    }
    TeamListRow* selected_row() { return row_at(selected); }
    int32_t team_id_at(int32_t index) {
        TeamListRow* r = row_at(index);
        return r ? r->team_id() : 0;
    }
    const TeamRecord* selected_team() {
        TeamListRow* r = selected_row();
        return r ? r->team : nullptr;
    }

    // A team that resolves to nothing adds no row (false).
    bool add_team(const TeamGridSource& source, int32_t id);
    void fill_from_ids(const TeamGridSource& source, int32_t a, int32_t b);
    int32_t fill_matching(const TeamGridSource& source);
    int32_t fill_from_database(const void* context, const TeamPlayerDatabase& db,
                               const std::vector<TeamStoreRecord>& records, const std::map<int32_t, int32_t>* id_map,
                               TeamRuleCheck* rules, const TeamFilter& filter, bool has_preferred, int32_t preferred);
    // The same over a squads object's records, with no id map and no rule object.
    int32_t fill_from_database_b(const void* context, const TeamPlayerDatabase& db, const TeamSquads& squads,
                                 const TeamFilter& filter, bool has_preferred, int32_t preferred) {
        return fill_from_database(context, db, squad_store_records(squads), nullptr, nullptr, filter, has_preferred,
                                  preferred);
    }
    void fill_from_list(const std::vector<const TeamRecord*>& teams);
    bool select_team(int32_t id);
    bool move(int32_t delta);
    bool contains_any(const TeamIdList& ids) const;
    bool is_last_selected() const { return selected == static_cast<int32_t>(rows.size()) - 1; }

    std::vector<TeamListRow> rows;
    TeamAvailability* availability = nullptr;
    GameState* game_state = nullptr;
    int32_t first_visible_row = 0;
    uint8_t user_flag = 1;
    int32_t highlight_state = -1;

private:
    void append(const TeamRecord* team, bool test_availability);
    void clear_rows() { rows.clear(); }
    void common_ending();
};

extern LuaBoundClass g_ui_team_list_class;
extern LuaBoundClass g_team_list_row_class;
extern LuaBoundClass g_team_list_row_array_class;
