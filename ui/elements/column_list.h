#pragma once
// Row lists on the list view: the shared row drawing of the text-row lists (one routine whose
// options say what a list leaves out), the cell fitting width, and the column list, whose rows are
// four display texts navigated as a grid of `column_count` items per line and sorted by a
// day/month/year date in the column with id 0.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "script/binding/optional_value.h"
#include "ui/widgets/ui_list_view.h"

class NamedResourceHandle;

// Cell texts are fitted to their column's extent less this many column margins; ids without a
// column fit the default width. Texts are wrapped in font slot 5 at the wrap size, mode 2.
constexpr float kCellFitMarginFactor = 2.0f;
constexpr float kCellFitDefaultWidth = 200.0f;
constexpr float kCellWrapSize = 1.0f;
constexpr int32_t kCellFont = 5;
constexpr int32_t kCellWrapMode = 2;
// Rows are one row height tall (the selected row gains two for detail fields); texts are centred
// on the row with this factor.
constexpr int32_t kRowHeightFactor = 1;
// The most rows a view answers it shows: a taller view counts as this many (row positions are
// float sums of the row height, which stop telling rows apart long before).
constexpr int32_t kMostVisibleRows = 1 << 24;
constexpr float kRowCentre = 0.5f;
constexpr int32_t kRowTextStyle = 110;
constexpr int32_t kRowSelectedTextStyle = 111;
// The kind icon sits left of its cell by this share of its width and never grows past its size.
constexpr float kKindIconOffset = 0.5f;
constexpr float kKindIconScaleLimit = 1.0f;

// The width a cell text of column id `id` is fitted to.
float list_cell_fit_width(UiListView& view, int32_t id);

// What a list's rows show beyond texts; each list states its differences from the full form.
struct RowDrawOptions {
    bool row_backgrounds = true;   // stripe rows and fill the empty rows below the last
    bool selection_by_mode = false;  // the selected row is highlighted only in highlight modes 0 and 1
    bool input_icon = false;       // with the leading offset and mode 0, the input icon at the row's end
    float cell_offset = 0.0f;      // cells start this far right when the leading offset is set
};

// A list view whose rows are drawn as text rows with cells; derived lists draw their cells.
class UiRowListView : public UiListView {
public:
    UiRowListView() = default;
    UiRowListView(UiEnvironment* environment, int32_t capacity, int32_t layer)
        : UiListView(environment, capacity, layer) {}

    // The list height over the row height, rounded toward zero.
    int32_t visible_row_count() override;

protected:
    // Draws cell `column` of row `row`; false when a picture it needs is not ready yet.
    virtual bool draw_cell(UiContext* ctx, int32_t row, const ColumnSpec& column, float cell_x, float row_top,
                           float row_h, Colour32 colour, float alpha, float scale) = 0;
    virtual int32_t row_text_style(int32_t row, bool selected) {
        (void)row;
        return selected ? kRowSelectedTextStyle : kRowTextStyle;
    }
    // The whole rebuild-or-flush drawing of the rows.
    void draw_rows(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer, const RowDrawOptions& options);
    // A text centred on the row at the cell's x.
    void draw_row_text(UiContext* ctx, const char* text, float x, float row_top, float row_h, Colour32 colour,
                       float alpha, float scale);
    // The text of `source` fitted to the column of `id` by the cell wrapping.
    NameHandle* fitted_text(UiContext* ctx, int32_t id, const char* source);
};

struct ColumnListRow {
    int32_t kind;
    OptionalInt32 value_a;
    OptionalInt32 value_b;
    NameHandle* texts[4];  // owned references
};

class UiColumnList : public UiRowListView {
public:
    UiColumnList();
    explicit UiColumnList(UiEnvironment* environment);
    ~UiColumnList() override;

    int32_t item_count() override { return static_cast<int32_t>(rows.size()); }
    bool select(int32_t index) override;
    // The list view walks its columns by this count (a cursor's search, a scroll): a script's count
    // past kMaxLineItems is taken as that many.
    static constexpr int32_t kMaxLineItems = 4096;
    int32_t column_count() override { return std::min(columns_per_line, kMaxLineItems); }
    void sort_rows() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    void set_kind_icons(NameHandle* a, NameHandle* b, NameHandle* c);
    // Nothing is added when the row array cannot grow.
    void add_row(NameHandle* text_1, NameHandle* text_2, int32_t kind, OptionalInt32 value_a, OptionalInt32 value_b);
    void move_selection_rows(int32_t delta, bool horizontal);
    void clear_rows();
    // The row comparison of the date sort: 1 when a goes after b.
    int compare_rows(const ColumnListRow& a, const ColumnListRow& b) const;

    std::vector<ColumnListRow> rows;
    int32_t columns_per_line = 4;  // script member `column_count`
    int32_t first_visible_line = 0;
    float icon_scale = 1.0f;
    NamedResourceHandle* kind_icons[3] = {};  // owned references

protected:
    bool draw_cell(UiContext* ctx, int32_t row, const ColumnSpec& column, float cell_x, float row_top, float row_h,
                   Colour32 colour, float alpha, float scale) override;

private:
    void init_cursor();
    void release_kind_icons();
};

extern LuaBoundClass g_ui_column_list_class;
