// The grid list base: selection with the first row, moves, the entry under the pointer.
#include "ui/elements/grid_list.h"

#include <algorithm>
#include <cmath>

#include "script/binding/kept_values.h"
#include "ui/widgets/ui_scroll_bar.h"

// Keeps one selected entry and a scrolled first row for a grid in row-major order. Each kind of
// move computes a target index and hands it to select, which notifies the list, recomputes
// first_row and updates the scroll bar, even when the index stays the same. The pointer lookup and
// the visible range both start from first_row, so what is hit and what is drawn follow the last
// select. Below 0 an index means no selection; select puts no upper bound on it, so the callers
// keep it under the entry count.
bool UiGridList::select(int32_t index) {
    const bool changed = index != selected;
    if (changed) {
        on_item_deselected(selected);
        selected = index;
        on_item_selected(index);
        invalidate();
    }
    const int32_t n = item_count(), c = grid_columns(), v = visible_rows;
    // Without an entry, columns or visible rows there is nothing to page through.
    if (index < 0 || n <= 0 || c <= 0 || v <= 0) {
        first_row = 0;
        return changed;
    }
    const int32_t rows = (n - 1) / c + 1;
    const int32_t r = index / c;
    if (rules.first_row == UiGridListRules::kPageStart) {
        first_row = r - r % v;
    } else if (r == 0) {
        first_row = 0;
    } else if (r >= int64_t{first_row} + v) {
        first_row = r - v + 1;
    } else if (r < first_row) {
        first_row = r;
    }
    if (scroll_bar) {
        switch (rules.bar) {
        case UiGridListRules::kBarRows: scroll_bar->set_range(first_row, rows - v + 1, 1, false); break;
        case UiGridListRules::kBarPageRow: scroll_bar->set_range(r, rows, 1, true); break;
        case UiGridListRules::kBarEntries: scroll_bar->set_range(first_row, n, v, false); break;
        }
    }
    if (rules.first_row == UiGridListRules::kPageStart) invalidate();
    return changed;
}

// first_row is left as it was and only the next select fits it to the new shape. A negative column
// count becomes 0, as the cast to size_t would turn it huge; visible_rows is stored unchecked, so
// its readers test for 0 and below.
void UiGridList::set_grid(int32_t columns_wanted, int32_t rows) {
    columns.resize(static_cast<size_t>(std::max(columns_wanted, 0)));
    visible_rows = rows;
}

bool UiGridList::move_rows(int32_t delta) {
    const int32_t n = item_count(), c = grid_columns();
    if (n <= 0 || c <= 0) return false;
    // Without a selection (-1) the move starts from entry 0.
    const int32_t s = std::clamp(selected, 0, n - 1);
    const int32_t last_index = n - 1;
    const int32_t col = s % c;
    const int32_t last_row_start = last_index - last_index % c;
    int64_t target = static_cast<int64_t>(s) + static_cast<int64_t>(delta) * c;
    // Moving above the top lands in the last row in the same column, or on the last entry if that
    // row is too short. With 10 entries in 4 columns, entry 2 moved by -1 gives -2; the last row
    // starts at 8, so 8 + 2 is cut to 9.
    if (target < 0) target = std::min(last_row_start + col, last_index);
    if (target > last_index) {
        // Past the end, only a start in the last row wraps to the top: of 10 entries in 4 columns,
        // 9 moves down to 1. From a higher row the move stops in the last row first, so 6 goes to
        // 9.
        if (s - col >= last_row_start) target = col;
        else target = delta > 1 ? std::min(last_row_start + col, last_index) : last_index;
    }
    const bool changed = select(static_cast<int32_t>(target));
    if (changed) invalidate();
    return changed;
}

bool UiGridList::move_columns(int32_t delta) {
    const int32_t n = item_count();
    if (n <= 0) return false;
    // Wraps in both directions (a step of several lengths back stays inside the entries).
    int64_t t = (static_cast<int64_t>(n) + delta + selected) % n;
    // The remainder keeps the sign of the sum, so a long step back needs one more length. With 5
    // entries, entry 1 moved by -12 gives -6, remainder -1, and lands on 4.
    if (t < 0) t += n;
    const bool changed = select(static_cast<int32_t>(t));
    if (changed) invalidate();
    return changed;
}

bool UiGridList::move_slots(int32_t delta, bool within_row) {
    const int32_t n = item_count(), c = grid_columns();
    if (n <= 0 || c <= 0) return false;
    const int32_t s = selected;
    int32_t target = 0;
    if (!within_row) {
        const int64_t t = static_cast<int64_t>(s) + static_cast<int64_t>(delta) * c;
        target = t >= n ? 0 : (t < 0 ? n - 1 : static_cast<int32_t>(t));
    } else {
        // In 64 bits: the selection and the delta are any int32 a script gives.
        const int64_t moved = int64_t{s} + delta;
        // The row comes from the moved index, so a step off a row's end enters the next row: with
        // 4 columns, 3 moved by 1 gives row start 4 and column 0.
        const int64_t start = moved - moved % c;
        int64_t previous = s;
        bool found = false;
        // Gaps in a short last row are stepped over: with 10 entries in 4 columns, 9 moved by 1
        // tries 10, then 11, then finds 8. The count of tries ends the loop when the row holds no
        // entry at all.
        for (int32_t step = 0; step < 9 && !found; ++step) {
            const int64_t t = start + (delta + c + previous) % c;
            if (t >= 0 && t < n) {
                target = static_cast<int32_t>(t);
                found = true;
            }
            previous = t;
        }
        if (!found) {
            selected = 0;
            target = 0;
        }
    }
    return select(target);
}

int32_t UiGridList::entry_at_point(float x, float y) {
    const int32_t n = item_count(), c = grid_columns();
    const float w = secondary_size, h = row_height;
    if (c <= 0 || w <= 0.0f || h <= 0.0f || !hit_test(x, y)) return -1;
    const float col = std::floor((x - absolute_x()) / w);
    const float row = std::floor((y - absolute_y()) / h);
    // The column test keeps a point right of the last column from counting as the next row's
    // entry. The row test bounds the float before it is cast.
    if (col < 0.0f || col >= static_cast<float>(c) || row < 0.0f || row > static_cast<float>(n)) return -1;
    const int64_t index = (static_cast<int64_t>(row) + first_row) * c + static_cast<int64_t>(col);
    return index >= 0 && index < n ? static_cast<int32_t>(index) : -1;
}

UiGridRange UiGridList::visible_range() {
    const int32_t c = grid_columns(), v = visible_rows, n = item_count();
    if (selected < 0 || c <= 0 || v <= 0) return {};
    // With 10 entries, 4 columns, 3 visible rows and first_row 1, the range is [4, 10): the end at
    // 16 is cut to the entry count.
    const int64_t first = static_cast<int64_t>(c) * first_row;
    const int64_t end = std::min<int64_t>(n, first + static_cast<int64_t>(c) * v);
    if (first >= end) return {};
    return {static_cast<int32_t>(first), static_cast<int32_t>(end)};
}

int32_t UiGridList::on_pointer(lua_State* L, const PointerEventState* event) {
    const int32_t index = entry_at_point(event->x, event->y);
    if (custom_pointer) return handle_pointer(L, event, &custom_pointer, index);
    const int32_t n = item_count();
    if (hit_test(event->x, event->y)) {
        if (event->value != 0) {
            set_centre_selection(false);
            // One unit of the event's value moves a full page of visible rows. The product is
            // formed in 64 bits and clamped, as move_rows takes an int32.
            move_rows(static_cast<int32_t>(std::clamp<int64_t>(int64_t{visible_rows} * event->value, INT32_MIN, INT32_MAX)));
            return 0;
        }
        // The index is checked before the list is asked whether it may be selected.
        const bool valid = index >= 0 && index < n;
        if (valid && index != selected && is_selectable(index)) {
            // The script gets the index 1-based; nothing is selected here.
            ui_push_pointer_report(L, true, index + 1, event->flag2);
            return 1;
        }
        if (wants_pointer_events() && valid) return handle_pointer(L, event, &custom_pointer, index);
        if (event->flag2) {
            ui_push_pointer_report(L, false, 0, true);
            return 1;
        }
        return 0;
    }
    if (scroll_bar && event->flag2 && scroll_bar->hit_test(event->x, event->y)) {
        set_centre_selection(false);
        move_rows(scroll_bar->page_direction(event->y));
    }
    return 0;
}

int32_t ui_grid_script_index(lua_State* L, int arg, int32_t count) {
    const lua_Integer i = luaL_checkinteger(L, arg);
    // The range is tested on the full Lua integer, so a huge value cannot wrap into a valid index
    // when narrowed.
    return i >= 1 && i <= count ? static_cast<int32_t>(i - 1) : -1;
}

int32_t ui_check_grid_columns(lua_State* L, int arg) {
    const int32_t n = lua_check_int32(L, arg);
    // A negative count asks for 0 bytes but is returned unchanged; set_grid raises it to 0.
    LuaBinding::check_native_request(L, arg, static_cast<uint64_t>(std::max(n, 0)) * sizeof(ColumnSpec));
    return n;
}
