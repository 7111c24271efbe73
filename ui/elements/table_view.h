#pragma once
// The table view: a list view whose rows are table rows, one cell per column, filled from script
// tables. Rows sort by the list view's sort column in one of five orders (ties always by row id),
// the selected row's value and id read back, and squad statistics count the players given to it.
// An optional title row stands before the data rows as item 0.
#include <array>
#include <cstdint>
#include <vector>

#include <optional>

#include "game/ai/career_records.h"
#include "game/ai/player_ratings.h"
#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/controls/ui_tweens.h"
#include "ui/widgets/ui_list_view.h"

struct lua_State;
class BadgeRenderer;
class NamedResourceHandle;
class TeamPlayerDatabase;
class VectorScene;
struct TeamIdList;
struct TeamRecord;
class CareerDatabase;

// Team graphics rendered for the table: one per row id, 164 x 64, into targets of this name.
constexpr int32_t kTeamImageWidth = 164;
constexpr int32_t kTeamImageHeight = 64;
constexpr const char* kTeamImageTargetName = "table_team";

struct UiTableImage {
    NamedResourceHandle* image;  // owned reference (null when nothing was rendered)
    int32_t id;
};

constexpr int32_t kTableCells = 100;
constexpr int32_t kTableNoSprite = 834;
constexpr int32_t kTableMarkerCapacity = 5;
constexpr float kCyclePeriod = 3.0f;
constexpr float kFramePulseRise = 0.2f;
constexpr float kFramePulseHold = 2.0f;
// Table drawing: star, tick, graphic and marker sizes, the text cycle's fades, the plain icon
// colour and the marker texts.
constexpr float kStarRowWidth = 120.0f;  // five stars of kStarSize
constexpr float kTickHalf = 12.0f;
constexpr float kTickSize = 24.0f;
constexpr float kImageMaxHeight = 48.0f;
constexpr float kMarkerOffset = 60.0f;
constexpr float kImageMaxWidth = 96.0f;
constexpr float kMarkerScale = 1.2f;
constexpr float kMarkerRise = 0.6f;
constexpr float kMarkerGap = 0.3f;
constexpr float kCycleFade = 0.2f;
constexpr float kCycleFadeOut = 2.8f;
constexpr float kCycleFadeSlope = 5.0f;
constexpr uint32_t kPlainIconColour = 0xFFFFFFFFu;
constexpr const char* kMarkerTexts[4] = {"W", "L", "D", "T"};
constexpr int32_t kTableTextFont = 5;
constexpr int32_t kTableMarkerFont = 3;
// A sort-column text holding this moves its row behind the others after a sort.
constexpr const char* kRowMarker = "N/A";

// The column ids the table decorates; one list for the enumeration and the code.
#define UI_TABLE_COLUMN_KINDS(X)                                                                              \
    X(badge, 0) X(icon_frames, 1) X(number, 2) X(icon, 3) X(icon_alt, 4) X(stars, 5) X(tick, 6) X(flag, 7)    \
    X(cell_icon, 8) X(cycle_a, 9) X(cycle_b, 10) X(text_11, 11) X(text_12, 12) X(text_13, 13) X(check_b, 14) \
    X(check_a, 15) X(team_graphic, 16) X(markers, 17) X(text_18, 18) X(badge_frames, 19)
#define UI_TABLE_SORT_KINDS(X) X(by_text, 0) X(by_text_b, 1) X(by_icon_value, 2) X(by_value, 3) X(by_value_descending, 4)

// One data row. Names are owning wrappers: a copy takes its own references, a move hands them over.
struct UiTableRow {
    float stars_a = 0.0f;
    float stars_b = 0.0f;
    Name name_a;
    Name name_b;
    int32_t number_a = 0;
    int32_t number_b = 0;
    bool flag_a = false;
    bool flag_b = false;
    const CareerRecordA* career_record_a = nullptr;  // not owned: records of the career data
    const CareerRecordB* career_record_b = nullptr;
    // The subject of a player row: a copy of the record, so no script collection can free it.
    std::optional<PlayerRecord> player;
    int32_t id = 0;
    int32_t kind_word = 2;
    int32_t show_flag_icon = 0;
    std::array<Name, kTableCells> cell_text;
    std::array<int32_t, kTableCells> cell_icon{};
    std::array<int32_t, kTableCells> cell_value{};
    std::array<Name, kTableCells> cell_text_b;
    std::vector<Name> texts_a;
    std::vector<Name> texts_b;
    std::vector<int32_t> frames;
    int32_t icon = kTableNoSprite;
    int32_t row_value = -1;
    bool show_tick = false;
    int32_t marker_count = 0;
    std::array<int32_t, kTableMarkerCapacity> markers{};
};

class UiTableView : public UiListView {
public:
    UiTableView();
    explicit UiTableView(UiEnvironment* environment);

    int32_t item_count() override { return static_cast<int32_t>(rows.size()) + (has_title() ? 1 : 0); }
    NameHandle* cell_text(int32_t row, int32_t column_id) override;
    bool cell_icon_a(int32_t row, int32_t column_id) override;
    bool cell_icon_b(int32_t row, int32_t column_id) override;
    void sort_rows() override { sort(); }
    void update(float dt) override;
    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    void clear_rows();
    // clear_rows, then every rendered team graphic released.
    void clear_all();
    void dispose() override;
    // Renders the graphic of each listed team that has none yet (ids without a team, and id 0,
    // are passed over) through the environment's renderer.
    void request_team_images(const TeamPlayerDatabase* teams, const TeamIdList& ids, VectorScene* scene);
    // The rendered graphic of a row id, or null.
    NamedResourceHandle* team_image(int32_t id) const;
    void set_title(NameHandle* name) { name_assign(title_, name); }
    bool has_title() const { return title_ && title_->length() > 0; }
    NameHandle* title() const { return title_; }

    // Appends a row (defaults), fills its cells from the script table at `arg` and sets its id.
    // A wrongly typed cell key raises a script error (the row stays, filled up to that key).
    void add_row(lua_State* L, int arg, int32_t id);
    // The keys of the script table at `arg` present set the row's values; a row outside does nothing.
    // Rows of a career record: the record's id and its number as cell text 7 (A) or 6 (B).
    void add_career_record_a_row(lua_State* L, int arg, const CareerRecordA* record);
    void add_career_record_b_row(lua_State* L, int arg, const CareerRecordB* record);
    // A row of the cells at `arg` tied to a player (none: a plain row with id 0): the player counts
    // unless a given reserve flag is set at squad position 12 or more; the row's id is the
    // player's unique id and cell text 30 its number.
    void add_player_row(lua_State* L, int arg, const PlayerRecord* player, int32_t squad_position,
                        bool reserve_given, bool reserve);
    // Recounts the statistics from a team's squad (ids the career data lacks are passed over).
    void count_team(const TeamRecord& team, const CareerDatabase& career);
    // Selects the first row whose player has that unique id (the title row counted).
    void select_player(int32_t unique_id);
    const PlayerRecord* selected_player() const;
    // The colour of a player's badge by rating band.
    Colour32 band_colour(int32_t rating) const;
    void set_row_values(lua_State* L, int arg, int32_t row);
    void set_row_value(int32_t value, int32_t row);
    // The first five integers of the script array at `arg`.
    void set_markers(lua_State* L, int arg, int32_t row);
    void set_width_limit(bool on, float limit);
    float visible_width();
    void reset_column_scroll();

    // The selected row's record number (the selected index taken as the row index); -1 for none.
    int32_t selected_subject_id() const;
    // The records of row `selected` (no title row taken off); null when it names no row.
    const CareerRecordA* selected_career_record_a() const;
    const CareerRecordB* selected_career_record_b() const;
    int32_t selected_row_value() const;
    int32_t selected_row_id() const;
    bool is_last_selected() const { return selected == static_cast<int32_t>(rows.size()) - 1; }
    void select_item(int32_t item);

    // Squad statistics: whether a player at that squad position counts (a given reserve flag set
    // at position 12 or more does not), and the count of one player by category, group and rating.
    static bool counts_player(int32_t squad_position, bool reserve_given, bool reserve);
    void count_player(int32_t category, int32_t group, int32_t rating);
    void count_player(const PlayerRecord& player);
    void clear_statistics();

    void sort();

    std::vector<UiTableRow> rows;
    std::vector<UiTableImage> image_cache;
    BadgeRenderer* renderer = nullptr;  // not owned
    float frame_level = 0.0f;
    PulseTween frame_pulse;
    float cycle_timer = 0.0f;
    int32_t cycle_counter = 0;
    bool run_frame_pulse = false;
    float arrow_scale = 0.5f;
    float arrow_inset = 5.0f;
    float wrap_margin = 20.0f;
    bool selection_colours = true;
    int32_t count_category_0 = 0;
    int32_t count_category_4 = 0;
    int32_t count_category_1_3 = 0;
    int32_t count_category_5 = 0;
    int32_t count_category_5_b = 0;
    int32_t max_group_count = 0;
    int32_t count_band_81 = 0;
    int32_t count_band_75 = 0;
    int32_t count_band_65 = 0;
    int32_t count_band_low = 0;
    int32_t count_group[5] = {};
    bool top_category_0 = false;
    bool top_category_4 = false;
    bool top_category_5 = false;
    int32_t group_counts[5] = {};
    Colour32 band_colour_75{46, 100, 90, 255};
    Colour32 band_colour_81{48, 79, 140, 255};
    Colour32 band_colour_low{181, 106, 58, 255};
    Colour32 band_colour_51{131, 135, 142, 255};
    Colour32 band_colour_65{199, 167, 45, 255};
    bool band_colours = false;

    ~UiTableView() override;

private:
    UiTableRow* row_at(int32_t index);
    const UiTableRow* row_at(int32_t index) const;
    // The data row the selection names: `selected` less the title row.
    const UiTableRow* selected_data_row() const;
    void fill_cells(lua_State* L, int arg, UiTableRow& row);
    void release_images();
    // The drawing of one data row's cells from the left edge cx; the row's texts may be
    // shortened or cycled in place.
    void draw_row_cells(UiContext* ctx, UiTableRow& row, int32_t item, float cx, float m, float view_right, bool lit,
                        bool highlighted, Colour32 text_colour, Colour32 icon_colour, float alpha, float scale);

    NameHandle* title_ = nullptr;  // owned reference
    bool images_pending_ = false;  // a team graphic was not ready at the last drawing
};

extern LuaBoundClass g_ui_table_view_class;
extern LuaBoundClass g_ui_table_column_kind_enum;
extern LuaBoundClass g_ui_table_sort_kind_enum;
