#pragma once
// The tile grid: a node holding up to sixteen cells by value, placed on a lattice of rows and
// columns where a cell may span several of each. The grid measures itself from its cells, paints
// them through the cell's own painting (the cursor cell last, on top), advances their tweens and
// panels, pans one shared image across them and can play a keyframed opening of its unit size.
// One cell at a time carries the cursor; the moves below step it across spans, past blocked cells
// and over to a neighbouring grid.
#include <cstdint>

#include "ui/controls/ui_tweens.h"
#include "ui/controls/vec2_array.h"
#include "ui/core/ui_node.h"
#include "ui/widgets/ui_grid_item.h"

class NamedResourceHandle;
class NamedResourceService;
class PlayerService;

// The grid's timing constants: the cycle value every cell paints with rises to its peak, holds and
// falls again; the opening fade starts from this opacity.
constexpr float kGridCyclePeak = 1.0f;
constexpr float kGridCycleRamp = 0.5f;
constexpr float kGridCycleHold = 0.5f;
constexpr float kGridFadeStartAlpha = 0.0f;
// The node name every new grid carries.
constexpr const char* kGridDefaultName = "grid_view";
// A cell placed past this many units on either axis counts as unplaced: no move ever walks more
// lattice positions than this.
constexpr int32_t kGridMaxUnits = 1024;
// The value of the animate mode under which `animate` runs.
constexpr uint8_t kGridAnimateEnabled = 0;

// Keys of the opening animation: (time step in seconds, value) pairs for the unit width and height.
struct UiGridKeyframes {
    Vec2Array width_keys;
    Vec2Array height_keys;
};

class UiGridView : public UiNode {
public:
    static constexpr int32_t kMaxCells = 16;

    UiGridView();
    explicit UiGridView(UiEnvironment* environment);
    ~UiGridView() override;

    // --- cells
    // A new cell in the next slot, handed to on_item_added; null on a full grid. With a script
    // state the handler's errors reach the caller (a handler that is not a function is a type
    // error); without one the process-wide state runs it protected.
    UiGridItem* add_item(lua_State* L = nullptr);
    // The cell of a zero-based slot; null outside 0..count-1.
    UiGridItem* item_at(int32_t index);
    void refresh_items(lua_State* L = nullptr);
    // A cell takes part in the lattice when its row and column are at least 0, its spans at least
    // 1 and it ends within kGridMaxUnits on both axes.
    static bool is_placed(const UiGridItem& cell);
    // The largest row + row span (column + column span) of the placed cells; 0 without any.
    int32_t row_count() const;
    int32_t column_count() const;
    float width() override;
    float height() override;
    // The first placed cell in slot order whose ranges hold the position, or null.
    UiGridItem* cell_at(int32_t row, int32_t column);
    UiGridItem* cursor_cell() { return cell_at(cursor_row, cursor_column); }

    // --- cursor
    bool select(int32_t row, int32_t column, bool force);
    void clear_cursor();
    void reselect() { select(cursor_row, cursor_column, true); }
    void ensure_cursor();
    bool move_cursor(bool left, bool right, bool up, bool down, bool wrap_columns, bool wrap_rows);
    void enter_from(UiGridView* other, bool at_last_column, bool do_select);
    // Steps the cursor cell's option with wrap-around; false without a cursor cell, without
    // options, without a direction or when the index stays.
    bool cycle_option(bool previous, bool next);
    // 0 without a cursor cell.
    int32_t current_option();
    int32_t on_pointer(lua_State* L, const PointerEventState* state) override;

    // --- panning, opening, flags
    // Takes one reference to the handle (null clears) and drops the one held before.
    void set_pan_image(NamedResourceHandle* handle, float width, float height, float draw_value, float speed);
    void start_pan();
    void animate(const UiGridKeyframes& keys);
    bool is_ready();
    void on_broadcast(bool flag) override { set_broadcast_flag(flag); }
    void set_broadcast_flag(bool flag);
    void set_items_text_wrapped(bool flag);

    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;
    // What every cell's painting is handed.
    UiGridPaintInputs paint_inputs(UiContext* context, bool selected, int32_t variant = 0);

    UiGridItem cells[kMaxCells];
    int32_t cell_count = 0;
    NameHandle* tag = nullptr;
    NamedResourceHandle* pan_image = nullptr;  // one reference
    float cycle_value = 0.0f;
    RampHoldTween cycle_tween;
    // 1 while the grid's script value keeps an item-added callback in its own table, else -1.
    int32_t on_item_added = -1;
    PlayerService* state_service = nullptr;
    NamedResourceService* resources = nullptr;
    float pan_width = 0, pan_height = 0, pan_draw_value = 0, pan_speed = 0;
    float text_param_1 = 12.0f, text_param_2 = 4.0f, text_param_3 = 0.68f, frame_margin = 10.0f;
    float title_offset_y = 0.0f;
    float extra_1 = 0.9f;
    float pulse_time = 0.1f;
    float extra_2 = 1.1f;
    float pulse_duration = 0.1f;
    float leave_duration = 0.1f;
    float fade_in_duration = 5.0f, fade_in_delay = 0.0f;
    float extra_4 = 0.0f;
    float cell_width = 570.0f, cell_height = 150.0f;
    float spacing = 10.0f;
    int32_t cursor_row = -1, cursor_column = -1;
    // {value, has-value}: copied into every new cell's text flag, the second after the first.
    uint8_t new_item_text_flag[2] = {0, 0};
    uint8_t new_item_text_flag_b[2] = {0, 0};
    uint8_t item_flag_1 = 0, item_flag_2 = 0, item_flag_3 = 0, item_flag_4 = 1;
    uint8_t extra_flag_1 = 0, extra_flag_2 = 1;
    uint8_t item_flag_5 = 0;
    uint8_t all_selected = 0;
    uint8_t animate_mode = 1;
    uint8_t fade_in_easing = 12;

private:
    void init_defaults();
    void call_item_added(lua_State* L, UiGridItem* cell);
    // Selects the cell at the position when there is one that is not blocked.
    bool try_select(int32_t row, int32_t column);
    void destroy_cells();
};

// A cell that navigation never lands on.
inline bool ui_grid_cell_blocked(const UiGridItem& cell) { return cell.locked || cell.unselectable; }

extern LuaBoundClass g_ui_grid_view_class;
extern LuaBoundClass g_ui_grid_keyframes_class;
extern LuaBoundClass g_ui_grid_animate_mode_enum;
