#pragma once
// The grid list: the list view base of the lists that lay their entries out in rows of a fixed
// number of columns (label grid, text tile grid, entry list, attribute slots and picker). It keeps
// the first visible row, selects with paging, moves by rows and columns, finds the entry under the
// pointer and walks the visible tiles. What differs between the lists is a small rules record.
#include <cstdint>

#include "ui/widgets/ui_list_view.h"

struct UiGridListRules {
    // How the first row follows the selection: keep the selected row in view (scrolling row by
    // row), or show the page (a run of visible rows) the selected row lies on.
    enum FirstRow : uint8_t { kKeepInView = 0, kPageStart = 1 };
    FirstRow first_row = kKeepInView;
    // What the attached scroll bar is told: rows (position the first row, one step per row
    // beyond the visible ones), the page row (position the selected row, jumping) or entries
    // (position the first entry of `item_count`, `visible_rows` visible).
    enum BarForm : uint8_t { kBarRows = 0, kBarPageRow = 1, kBarEntries = 2 };
    BarForm bar = kBarRows;
};

// The visible run of entries [first, end); empty without a selection, columns or visible rows.
struct UiGridRange {
    int32_t first = 0;
    int32_t end = 0;
};

class UiGridList : public UiListView {
public:
    UiGridList() = default;
    UiGridList(UiEnvironment* environment, int32_t capacity, int32_t layer, UiGridListRules grid_rules)
        : UiListView(environment, capacity, layer), rules(grid_rules) {}

    // Cells per row the grid lays out (the list view's column count unless a list keeps its own).
    virtual int32_t grid_columns() { return column_count(); }

    bool select(int32_t index) override;
    int32_t on_pointer(lua_State* L, const PointerEventState* event) override;

    // The list view's columns resized to `columns` (at least 0) and the visible rows set.
    void set_grid(int32_t columns, int32_t rows);
    // Row move with the label grid's wrap rules; false on an empty grid or without columns.
    virtual bool move_rows(int32_t delta);
    // Moves through the entries in order, wrapping; false on an empty grid.
    bool move_columns(int32_t delta);
    // The slot lists' move: by whole rows (wrapping to the other end), or within the row grid.
    bool move_slots(int32_t delta, bool within_row);
    // The entry under the point, or -1 (outside the node, between entries, or past the last).
    int32_t entry_at_point(float x, float y);
    UiGridRange visible_range();

    // Calls f(index, x, y) for each visible entry, the pen moving `step_x` across and back to x0
    // with a step of `step_y` down after each full row.
    template <typename F>
    void for_each_visible(float x0, float y0, float step_x, float step_y, F&& f) {
        const UiGridRange r = visible_range();
        const int32_t c = grid_columns();
        float x = x0, y = y0;
        for (int32_t i = r.first; i < r.end; ++i) {
            f(i, x, y);
            x += step_x;
            if ((i + 1) % c == 0) {
                y += step_y;
                x = x0;
            }
        }
    }

    UiGridListRules rules{};
    int32_t first_row = 0;
};

// Reads an entry index from a 1-based script argument; -1 when it names no entry.
int32_t ui_grid_script_index(lua_State* L, int arg, int32_t count);

// The column count argument of a grid's set_grid: an integer whose columns the script's memory
// budget could hold (else the argument's error).
int32_t ui_check_grid_columns(lua_State* L, int arg);
