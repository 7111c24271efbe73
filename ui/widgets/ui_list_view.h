#pragma once
// The list view: the base of table-like lists, a scrolling list whose rows are laid out in
// columns. It owns the column descriptions, the detail cells of an expanded selected row, a column
// cursor with horizontal column scrolling and pinned columns, and the choice of a sort column; the
// rows and their cell values come from the derived lists through virtual operations.
#include <cstdint>
#include <vector>

#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_widget_constants.h"

class NamedResourceHandle;
class NamedResourceService;

constexpr float kLeadingColumnWidth = 48.0f;
constexpr float kLabelGap = 8.0f;
constexpr float kCellFixedX = 16.0f;
constexpr float kCellValueMargin = 10.0f;
constexpr float kCellIconScale = 0.8f;
constexpr int32_t kListViewModeNone = 4;

// One column (also the script value class of the same name). Copies share the title's reference.
struct ColumnSpec {
    ColumnSpec();
    ColumnSpec(const ColumnSpec& other);
    ColumnSpec& operator=(const ColumnSpec& other);
    ~ColumnSpec();

    NameHandle* title;
    float width = 0.0f;
    int32_t id = 0;
    int32_t user_value = 0;
    int32_t user_value_b = 0;
    int32_t align = 0;
    uint8_t selectable = 0;
    uint8_t pinned = 0;
    uint8_t proportional = 0;
};

// One detail cell of an expanded row: a label fitted at an anchor and the cell's value.
struct CellLayout {
    CellLayout();
    CellLayout(const CellLayout& other);
    CellLayout& operator=(const CellLayout& other);
    ~CellLayout();

    NameHandle* label;
    float label_x = 0, label_y = 0, label_width = 0;
    float value_x = 0, value_y = 0;
    int32_t id = 0;
    int32_t label_align = 3;
    int32_t value_align = 0;
};

class UiListView : public UiScrollList {
public:
    UiListView() = default;
    UiListView(UiEnvironment* environment, int32_t capacity, int32_t layer);

    // --- column and row queries the derived lists supply
    virtual int32_t column_count() { return static_cast<int32_t>(columns.size()); }
    virtual float column_width(int32_t column);
    virtual std::vector<ColumnSpec>* alternative_columns() { return nullptr; }
    virtual void reserved_view_slot_b() {}
    virtual void sort_rows() {}
    // The empty name for an empty cell; a borrowed name.
    virtual NameHandle* cell_text(int32_t row, int32_t column_id);
    virtual int32_t cell_number(int32_t row, int32_t column_id);
    virtual void* cell_object(int32_t row, int32_t column_id);
    virtual void* cell_object_b(int32_t row, int32_t column_id);
    virtual void* cell_list(int32_t row, int32_t column_id);
    virtual int32_t row_number(int32_t row);
    virtual int32_t list_number() { return 0; }
    virtual int32_t list_number_b() { return 0; }
    virtual bool cell_icon_a(int32_t row, int32_t column_id);
    virtual bool cell_icon_b(int32_t row, int32_t column_id);

    // The selected row expands to three rows when detail cells exist.
    int32_t item_rows(int32_t index, bool selected) override;

    void add_column(int32_t id, int32_t align, float width, bool selectable, NameHandle* title, int8_t pinned,
                    int8_t proportional, int32_t user_value);
    void clear_columns();
    void add_cell_layout(int32_t id, int32_t value_align, float x, float y, NameHandle* label, float label_width);
    int32_t find_column(int32_t id) const;
    bool is_column_selectable(int32_t index) const;
    void collect_ids(std::vector<int32_t>& ids) const;
    float total_width();
    float extent_sum(int32_t n);
    float update_column_scale();
    bool move_column_cursor(int32_t delta);
    void scroll_columns_to(int32_t column);
    void sort_by_cursor_column();
    void set_cursor_column(int32_t column);
    void set_sort_column(int32_t column);
    void set_colour_variant(int32_t variant);
    void draw_item_cells(UiTargetSize* target, UiContext* ctx, float x, float y, float row_width, float alpha,
                         float min_scale, int32_t row);
    int32_t draw_marker(UiContext* ctx, float x, float y, float w, float h, float alpha);
    // Row painters of the table-like lists, called in this order for each row: the selected (or
    // marked) row's background over its full height, the selected row's background while another
    // row is marked, the start of a row (moves *cell_x past the leading column when it is shown),
    // and a pass over the finished rows.
    void paint_selected_row(UiContext* ctx, int32_t extra, UiTargetSize* target, int32_t extra_b, float x, float top,
                            float row_bottom, float w, float full_height, float alpha, float scale, int32_t item);
    void paint_selected_row_b(UiContext* ctx, int32_t extra, float x, float top, float w, float full_height, float alpha);
    void paint_row_lead(UiContext* ctx, bool lit, float* cell_x, float top, float full_height, float x, float alpha);
    void paint_overlay(UiContext* ctx, float x, float y, float content_height, float alpha);
    void release_draw_refs();
    // After a fill that replaced the rows: the cached drawing forgotten, the draw list cleared
    // (which hides the node's text runs) and every child redrawn.
    void forget_drawing();

    NamedResourceService* resource_service = nullptr;
    NamedResourceHandle* icon_texture_a = nullptr;  // owned references
    NamedResourceHandle* icon_texture_b = nullptr;
    std::vector<ColumnSpec> columns;
    std::vector<CellLayout> cell_layouts;
    uint8_t draw_flag_a = 0, draw_flag_b = 0;
    int32_t cursor_column = -1;
    int32_t sort_column = -1;
    float cell_padding = 20.0f;
    float column_padding = 0.0f;
    uint8_t sort_descending = 0;
    uint8_t cursor_column_selectable = 0;
    uint8_t wrap_columns = 0;
    uint8_t show_leading_icon = 1;
    uint8_t show_column_cursor = 1;
    uint8_t fixed_width = 0;
    float view_width = 0.0f;
    int32_t home_column = -1;
    int32_t first_scrolled_column = -1;
    int32_t last_visible_column = -1;
    float proportional_scale = 0.0f;
    uint8_t option_flag = 0;
    int32_t list_mode = kListViewModeNone;

private:
    float start() const { return show_leading_icon ? kLeadingColumnWidth : 0.0f; }
};

// The list view's script value pushed as its most-derived class, falling back to UiListView.
void ui_list_view_push(lua_State* L, UiListView* view);

extern LuaBoundClass g_ui_list_view_class;
extern LuaBoundClass g_column_spec_class;
extern LuaBoundClass g_ui_list_view_mode_enum;
