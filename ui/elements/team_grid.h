#pragma once
// The team grid: a list view that shows teams as a grid of badge cells. Rows are ColumnRecord16
// records (at most 544), filled from the team database through a TeamFilter, from id lists,
// prepared team lists or as placeholders; a cursor moves cell by cell or row by row, marks build
// a set of chosen teams, an availability service greys out teams, and rows sort by team name.
#include <cstdint>
#include <vector>

#include "game/ai/team_player_database.h"
#include "game/records/team_handle.h"
#include "game/state/game_state.h"
#include "script/binding/named_resource_service.h"
#include "ui/elements/team_display.h"
#include "ui/elements/team_filter.h"
#include "ui/widgets/ui_list_view.h"

class VectorScene;

// Well-known environment names of the services the team lists use.
constexpr const char* kEnvTeamAvailability = kTeamAvailabilityName;
constexpr const char* kEnvGameState = kGameStateName;
// The named placeholder picture and the two badge objects.
constexpr const char* kTeamPlaceholderPicture = "team_placeholder";
constexpr const char* kBadgeObjectName = "badge";
constexpr const char* kBadgeObjectNameAlt = "badge_alt";

// The picture drawn in the trailing tile after the team tiles; a resource service that has no
// such picture leaves the grid without a trailing tile.
constexpr const char* kTeamGridTrailingPicture = "team_grid_trailing_picture";

// The field ids rows sort by (a column's `id` while field sorting is on): the row's value word
// or text of that field, or nothing of their own (the tie-break alone).
enum TeamGridField : int32_t {
    kTeamGridField0 = 0,
    kTeamGridGraphic = 1,
    kTeamGridField2 = 2,
    kTeamGridField3 = 3,
    kTeamGridStars = 4,
    kTeamGridText11 = 5,
    kTeamGridText12 = 6,
    kTeamGridText13 = 7,
    kTeamGridCheckB = 8,
    kTeamGridCheckA = 9,
    kTeamGridField10 = 10,
    kTeamGridField11 = 11,
    kTeamGridField12 = 12,
    kTeamGridField13 = 13,
    kTeamGridField14 = 14,
    kTeamGridField15 = 15,
};

constexpr int32_t kTeamGridCapacity = 544;
constexpr int32_t kCellTexts = 16;
constexpr int32_t kBadgeWidth = 164;
constexpr int32_t kBadgeHeight = 64;
constexpr int32_t kLockMarkSprite = 129;


// The environment name of the badge renderer the panels draw team badges with (the vector
// renderer itself lives under kEnvVectorRenderer; VectorBadgeRenderer adapts it).
constexpr const char* kEnvBadgeRenderer = "badge_renderer";

// Renders a team's badge description into a texture (a counted handle for the caller).
class BadgeRenderer {
public:
    virtual ~BadgeRenderer() = default;
    virtual void clear_targets() {}
    virtual NamedResourceHandle* render_badge(const TeamBadge& badge, VectorScene* scene, const char* object_name,
                                              int32_t width, int32_t height) = 0;
};

// Adds one use to a counted texture handle (null does nothing).
inline NamedResourceHandle* texture_add_ref(NamedResourceHandle* handle) {
    if (handle) ++handle->references;
    return handle;
}

// One row. Assignment copies everything but the `marked`, `placeholder` and `unavailable` bytes,
// which stay with the target.
struct ColumnRecord16 {
    NameHandle* cell_text[kCellTexts];
    NameHandle* alt_text[kCellTexts];
    uint32_t cell_colour[kCellTexts];
    NameHandle* caption;
    NameHandle* subcaption;
    TeamBadge badge;
    const TeamRecord* team;
    NamedResourceHandle* badge_texture_alt;
    NamedResourceHandle* badge_texture;
    float value, stat_b, stat_c, stat_d;
    float rating_a, rating_b;
    int32_t count_a, count_b;
    uint8_t marked, placeholder, unavailable, flag_a, flag_b;
    // The handle the row's team lives in (script-table rows): the row holds one use of it while
    // it shows the team; copies take their own use.
    LazyResource* team_use;

    ColumnRecord16();
    ColumnRecord16(const ColumnRecord16& other);
    ColumnRecord16& operator=(const ColumnRecord16& other);
    ~ColumnRecord16() { release(); }

    // Badge back to its defaults; both textures released.
    void reset_visuals();
    // reset_visuals, then every name released (the row stays usable: names become empty); a
    // row holding a use of its team's handle drops it and forgets the team.
    void release();
    int32_t team_id() const { return team ? ::team_id(*team) : 0; }
};

// What add_team and the id fills read a team from.
struct TeamGridSource {
    const TeamPlayerDatabase* database = nullptr;
    VectorScene* scene = nullptr;
    const TeamRecord* override_team = nullptr;
    TeamFilter* filter = nullptr;
    TeamStatsSource* stats = nullptr;
    const void* context = nullptr;
    int32_t stats_entry = 0;
    OptionalInt32 preferred = {0, 0};
};

// The rules the grid and its one-column sibling, the team list, share over a source and their
// rows (a Row has a `team` pointer, null for none).
// The team add_team takes: the source's override team, else its database's team with the id.
inline const TeamRecord* source_team(const TeamGridSource& source, int32_t id) {
    return source.override_team ? source.override_team : find_team_by_id(source.database, id);
}
// The ids of the source database's team group a to b; none without a database.
std::vector<int32_t> source_team_group(const TeamGridSource& source, int32_t a, int32_t b);
// The teams of the source's database that its filter matches, in the database's order, listed
// with the filter's two query flags. The source has a database and a filter.
std::vector<const TeamRecord*> source_matching_teams(const TeamGridSource& source);
// The first row whose team has the id (or, with alternate_too, that alternate id); -1 for none.
template <typename Row>
int32_t team_row_index(const std::vector<Row>& rows, int32_t id, bool alternate_too) {
    for (size_t i = 0; i < rows.size(); ++i) {
        const TeamRecord* t = rows[i].team;
        if (t && (team_id(*t) == id || (alternate_too && team_alternate_id(*t) == id))) return static_cast<int32_t>(i);
    }
    return -1;
}
// After a fill: the selection clamped into the rows and moved into view; an empty view keeps index
// 0 selected.
void clamp_team_selection(UiListView& view);
// Whether a row's team has one of the ids, or a non-zero alternate id among them.
template <typename Row>
bool team_rows_contain_any(const std::vector<Row>& rows, const TeamIdList& ids) {
    for (const Row& row : rows)
        if (row.team && team_listed(ids, *row.team)) return true;
    return false;
}

class UiTeamGrid : public UiListView {
public:
    UiTeamGrid() = default;
    explicit UiTeamGrid(UiEnvironment* environment);
    ~UiTeamGrid() override;

    // --- virtual operations of the list bases
    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    bool select(int32_t index) override;
    void sort_rows() override;
    NameHandle* cell_text(int32_t row, int32_t column_id) override;
    void update(float dt) override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // --- rows
    ColumnRecord16* row_at(int32_t index);
    ColumnRecord16* selected_row() { return row_at(selected); }
    const TeamRecord* selected_team() {
        ColumnRecord16* r = selected_row();
        return r ? r->team : nullptr;
    }
    int32_t team_id_at(int32_t index) {
        ColumnRecord16* r = row_at(index);
        return r ? r->team_id() : 0;
    }
    int64_t visible_cell_count() { return int64_t{cells_per_row} * visible_row_count(); }

    // --- fills (rows past the 544th are refused; a team that resolves to nothing adds no row)
    // False when no row was added.
    bool add_team(const TeamGridSource& source, int32_t id);
    void fill_from_ids(const TeamGridSource& source, int32_t a, int32_t b);
    int32_t fill_matching(const TeamGridSource& source);
    int32_t fill_from_database(VectorScene* scene, const void* context, const TeamPlayerDatabase& db,
                               const std::vector<TeamStoreRecord>& records, const std::map<int32_t, int32_t>* id_map,
                               TeamRuleCheck* rules, TeamStatsSource* stats, const TeamFilter& filter, bool has_preferred,
                               int32_t preferred);
    // The database fill with the squads object's team list as the records (entry numbers are
    // list positions), no id map and no rule object: `listed_only` and `rule_value` then fail.
    int32_t fill_from_database_b(VectorScene* scene, const void* context, const TeamPlayerDatabase& db,
                                 TeamStatsSource* stats, const TeamSquads& squads, const TeamFilter& filter,
                                 bool has_preferred, int32_t preferred);
    void fill_from_list(VectorScene* scene, const std::vector<const TeamRecord*>& teams);
    void fill_from_squads(VectorScene* scene, const TeamSquads& squads, const TeamFilter& filter, TeamStatsSource* stats,
                          int32_t entry);
    // Resolves each id (at most 50) as add_team does and keeps the teams the filter's main test
    // passes; sorted only while a sort column is chosen. The scene stays as it is.
    void fill_from_id_list(const TeamPlayerDatabase* db, const void* context, TeamStatsSource* stats,
                           const TeamIdList& ids, const TeamFilter& filter);
    // One row per entry of the script array at `table`: the entry's `team` (a TeamHandle, used
    // while the row is built) and `count`, and from the handle's own table `caption`,
    // `subcaption`, `rating`, `rating_b`, `count`, `rank`, `state_a` and `state_b`. Every field
    // is read and checked before the handle is used, so a wrong field raises a script error
    // without leaving a use behind. Preferred: the team's owner key.
    void fill_from_script_table(lua_State* L, int table, TeamStatsSource* stats, UiEnvironment* environment,
                                VectorScene* fill_scene, bool has_preferred, int32_t preferred);
    void fill_placeholders();
    void refresh_selected(TeamStatsSource* stats, int32_t entry);
    // Rows for the database's team group (a, b) in the group's order, each with both badge
    // textures rendered at once; ids that name no team add no row.
    void load_teams(const TeamPlayerDatabase& db, int32_t a, int32_t b);
    // The selected row's statistics for the 0-based entry, its badge copied from its team again
    // and both textures rendered again with `scene` as the grid's scene. Nothing happens while
    // the selection is not a team row.
    void update_selected_team(VectorScene* update_scene, TeamStatsSource* stats, int32_t entry);

    // --- cursor and marks
    // n columns and `grid_rows` rows of cells; with a total width (>= 0) the rows are also the
    // visible rows and every column is total width / n wide (otherwise the node's width less its
    // margins is shared out).
    void set_grid(int32_t n, int32_t grid_rows, float total_width = -1.0f);
    float column_width(int32_t column) override;
    bool move(int32_t delta, bool linear);
    // Moves over the team tiles and the trailing tile after them (index = row count): by columns
    // in one wrapping run, by rows keeping the column (past the last row to the top row, before
    // the first to the last row). No move without columns. True when the selection changed.
    bool move_columns(int32_t delta);
    bool move_rows(int32_t delta);
    bool select_next() { return selected < INT32_MAX && select(selected + 1); }
    bool select_team(int32_t id);
    int32_t mark_selected();
    int32_t clear_marks();
    bool is_selected_marked();
    bool has_several_marked() const;
    void mark_team(int32_t id);
    bool contains_any(const TeamIdList& ids) const;
    bool is_last_selected() const { return selected == static_cast<int32_t>(rows.size()) - 1; }

    // --- field sort
    // Sorts by the field id: value fields compare their word unsigned, text fields their text
    // with ASCII case folded; fields 4 and 6 put larger first unless `descending`. Ties go to the
    // field-2 text, then the field-3 text, then the smaller team id, always ascending.
    void sort_by_field(int32_t field, bool descending);
    // The index of the trailing tile (the row count) while the grid has its picture, else -1.
    int32_t trailing_index() const { return trailing_texture ? static_cast<int32_t>(rows.size()) : -1; }

    // Rows refused because the grid was full (reported once per refusal through the log).
    int32_t refused_rows = 0;

    std::vector<ColumnRecord16> rows;
    VectorScene* scene = nullptr;
    BadgeRenderer* renderer = nullptr;
    NamedResourceService* resources = nullptr;
    TeamAvailability* availability = nullptr;
    int32_t first_visible_row = 0;
    int32_t cells_per_row = 6;
    uint8_t user_flag = 1;
    uint8_t textures_dirty = 1;
    uint8_t placeholder_mode = 0;
    uint8_t highlight_selected = 1;
    uint8_t show_value = 1;
    GameState* game_state = nullptr;
    int32_t seen_change_count = -1;
    float cell_padding = 5.0f;
    float grid_top = 10.0f;
    float margin_left = 5.0f;
    float margin_right = 5.0f;
    float text_bottom = 5.0f;
    int32_t grid_rows = 0;  // the grid row count set_grid stores
    // While set, sort_rows sorts by the field id of the column at `sort_column` (a column outside
    // the columns leaves the order) in place of the name sort.
    uint8_t field_sort = 0;
    // Set by a draw that met a badge not ready yet; each draw starts it afresh.
    uint8_t texture_pending = 0;
    NamedResourceHandle* trailing_texture = nullptr;

private:
    // Appends a row for the team (availability, badge); false when the grid is full.
    bool append_team(const TeamRecord* team);
    void add_stats(ColumnRecord16& row, TeamStatsSource* stats, int32_t entry);
    void release_rows();
    void begin_fill();
    void select_preferred(int32_t id, bool alternate_too);
    bool availability_of(const TeamRecord& team);
    // Renders both badge textures of the row now, releasing the ones they replace.
    void render_textures(ColumnRecord16& row);
};

extern LuaBoundClass g_ui_team_grid_class;
extern LuaBoundClass g_column_record16_class;
extern LuaBoundClass g_column_record16_array_class;
extern LuaBoundClass g_cell_text_array16_class;
extern LuaBoundClass g_cell_column_enum;
extern LuaBoundClass g_team_grid_source_class;
extern LuaBoundClass g_team_grid_field_enum;
