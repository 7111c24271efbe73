// The shared row drawing of text-row lists, and the column list: rows of four texts, grid moves by
// lines and items, the day/month/year sort and the kind icons of the column with id 2.
#include "ui/elements/column_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/binding/arena.h"
#include "script/binding/named_resource_service.h"
#include "ui/elements/tile_grid.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "vector/draw_list_2d.h"

// Takes a column id, not a position: find_column translates it, and an id without a column falls
// back to the default width. Otherwise the padding, times the margin factor, comes off the
// column's width.
float list_cell_fit_width(UiListView& view, int32_t id) {
    const int32_t j = view.find_column(id);
    if (j < 0) return kCellFitDefaultWidth;
    return view.column_width(j) - view.cell_padding * kCellFitMarginFactor;
}

// Counts whole rows only: height 100 with rows of 30 gives 3. The negated comparisons also turn
// NaN into 0, and the cap is tested while the value is still a float because converting one too
// large for int32_t is undefined.
int32_t UiRowListView::visible_row_count() {
    if (!(row_height > 0.0f)) return 0;
    const float v = height() / row_height;
    if (!(v >= 0.0f)) return 0;
    return v < static_cast<float>(kMostVisibleRows) ? static_cast<int32_t>(v) : kMostVisibleRows;
}

// The caller receives a name reference it must release. Without a context nothing can be measured,
// so the source is interned unwrapped.
NameHandle* UiRowListView::fitted_text(UiContext* ctx, int32_t id, const char* source) {
    if (!ctx) return StringPool::instance().intern(source);
    const std::string s = ctx->wrap_text(source, kCellFont, kCellWrapSize, kCellWrapMode, list_cell_fit_width(*this, id));
    return StringPool::instance().intern(s.c_str());
}

// The same fraction is taken of the row height and of the line height, which lines the text up
// with the row; floor then puts it on a whole coordinate.
void UiRowListView::draw_row_text(UiContext* ctx, const char* text, float x, float row_top, float row_h,
                                  Colour32 colour, float alpha, float scale) {
    const float line = ctx->set_font_size(kCellFont, scale);
    const float y = std::floor(row_top + row_h * kRowCentre - line * kRowCentre);
    ctx->draw_text(nullptr, draw_list, text, kCellFont, scale, colour, x, y, alpha, nullptr);
}

namespace {
uint32_t colour_word(Colour32 c) {
    uint32_t w;
    std::memcpy(&w, &c, sizeof w);
    return w;
}
}  // namespace

void UiRowListView::draw_rows(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer, const RowDrawOptions& options) {
    if (!draw_list || !ctx) return;
    if (begin_cached_draw(ctx, scissor, buffer)) return;
    const float x = absolute_x(), top = std::floor(absolute_y());
    const float w = width(), h = height();
    const float alpha = world_alpha(), scale = world_scale();
    draw_list->clear();
    highlight_element = -1;
    draw_list->clip[0] = 0;
    draw_list->clip[1] = ui_trunc_int(top);
    draw_list->clip[2] = 1920;
    draw_list->clip[3] = ui_trunc_int(h);
    draw_list->clip_enabled = 1;

    const float r = row_height;
    // With cell layouts present the selected row grows by two row heights, so rows of 30 make it
    // 60 taller than its neighbours.
    const int32_t extra = cell_layouts.empty() ? 0 : 2;
    const float bottom = top + h;
    const float lead = show_leading_icon ? options.cell_offset : 0.0f;
    const auto background = [&](int32_t i, float y, float rh) {
        const Colour32 stripe = i % 2 == 0 ? stripe_colour_even : stripe_colour_odd;
        if (i % 2 == 0) ctx->fill_rect(draw_list, x, y, w, rh, stripe, alpha * stripe_alpha, 0, 0.0f, 0.5f, 0.5f);
        else fill_rect_centred(ctx, x, y, w, rh, alpha * stripe_alpha, colour_word(stripe));
    };
    bool ready = true, synced = false;
    // The first row may start above the top edge when the list is scrolled. A row height of 0 or
    // less skips both scrolling and the row loops.
    float y = r > 0.0f ? update_scroll(top, h, r) : top;
    const int32_t n = item_count();
    int32_t i = 0;
    for (; i < n && r > 0.0f && y < bottom; ++i) {
        const bool sel = i == selected;
        const float rh = static_cast<float>(sel ? extra + kRowHeightFactor : kRowHeightFactor) * r;
        const float row_top = y;
        y += rh;
        // y has already moved past this row, so rows hidden above the edge still push the later
        // ones down, including an enlarged selected row.
        if (row_top + rh <= top) continue;
        // The scroll bar follows the first row that starts at or below the top edge. With top 100
        // and rows of 30 starting at 90, row 0 is cut by the edge and row 1, at 120, is the one
        // reported.
        if (!synced && row_top >= top) {
            sync_scrollbar(i);
            synced = true;
        }
        // Without selection_by_mode the selected row is always highlighted; with it, only in the
        // pulse and steady modes. A selected row left without highlight keeps its enlarged height
        // but gets the plain background, if backgrounds are on.
        const bool highlight = sel && (!options.selection_by_mode || highlight_mode == kHighlightPulse ||
                                       highlight_mode == kHighlightSteady);
        if (highlight) {
            draw_highlight(ctx, x, row_top, w, rh, alpha, 0.0f, 0);
            if (extra) draw_item_cells(nullptr, ctx, x, row_top + r, w, alpha, scale, i);
        } else if (options.row_backgrounds) {
            background(i, row_top, rh);
        }
        if (sel && options.input_icon && show_leading_icon && highlight_mode == kHighlightPulse)
            ctx->draw_input56_icon(draw_list, x + w - kLeadingColumnWidth, row_top, kLeadingColumnWidth, r, alpha);
        const Colour32 colour = ui_colour_of(ui_style_colour(ctx, row_text_style(i, sel)));
        for (const ColumnSpec& c : columns) {
            const float cell_x = extent_sum(c.id) + x + cell_padding + lead;
            // draw_cell stands left of the && so that it still runs after an earlier cell was not
            // ready; swapping the operands would leave the remaining cells undrawn.
            ready = draw_cell(ctx, i, c, cell_x, row_top, r, colour, alpha, scale) && ready;
        }
    }
    if (options.row_backgrounds && r > 0.0f) {
        const FillerRows fill = filler_rows(ctx, y, top, bottom, r);
        y = fill.y;
        // Filler rows that were passed over still count, which keeps the even and odd stripes in
        // step with the rows above.
        i += fill.passed;
        // Besides the cap, y + r != y ends the loop when float precision swallows the step: at y =
        // 1000000000 adding 30 gives the same value, and the loop would not advance.
        for (int32_t k = 0; y < fill.bottom && k < fill.most && y + r != y; y += r, ++i, ++k) background(i, y, r);
    }
    end_cached_draw(ready, scissor, buffer);
}

// --- the column list

UiColumnList::UiColumnList() { init_cursor(); }

UiColumnList::UiColumnList(UiEnvironment* environment) : UiRowListView(environment, 2048, 1024) { init_cursor(); }

UiColumnList::~UiColumnList() {
    clear_rows();
    release_kind_icons();
}

void UiColumnList::init_cursor() {
    cursor_column = 0;
    sort_column = 0;
    sort_descending = 0;
    cursor_column_selectable = columns.empty() ? 0 : columns[0].selectable;
}

// Nulling each entry matters because dispose and the destructor both come through here; otherwise
// a disposed list would give its icons back twice.
void UiColumnList::release_kind_icons() {
    for (NamedResourceHandle*& icon : kind_icons) {
        named_resource_release(icon);
        icon = nullptr;
    }
}

// Row texts are kept here; they are released by clear_rows, which the destructor also calls.
void UiColumnList::dispose() {
    release_draw_refs();
    release_kind_icons();
}

// Each row owns one reference for each of its four texts. They must be dropped before the vector
// is cleared, since the rows hold plain pointers.
void UiColumnList::clear_rows() {
    for (size_t i = rows.size(); i-- > 0;)
        for (int32_t t = 3; t >= 0; --t) name_release_and_clear(rows[i].texts[t]);
    rows.clear();
}

void UiColumnList::set_kind_icons(NameHandle* a, NameHandle* b, NameHandle* c) {
    // Icons set before are given back first, so a second call holds no extra references.
    release_kind_icons();
    NameHandle* names[3] = {a, b, c};
    // A missing name or service leaves the entry null, which draw_cell shows as text without an
    // icon.
    for (int32_t k = 0; k < 3; ++k)
        kind_icons[k] = resource_service && names[k] ? resource_service->acquire(names[k]->c_str()) : nullptr;
    // Leaves only the column with id 0 selectable, the one whose text the sort reads. The cached
    // flag for the cursor column has to be refreshed afterwards, as its column may just have
    // changed.
    for (ColumnSpec& col : columns) col.selectable = 0;
    const int32_t first = find_column(0);
    if (first >= 0) columns[static_cast<size_t>(first)].selectable = 1;
    cursor_column_selectable = is_column_selectable(cursor_column) ? 1 : 0;
    invalidate();
}

namespace {
NameHandle* optional_number_text(const OptionalInt32& v) {
    // An absent value shows as a dash, so it stays distinct from a real 0.
    if (!v.present) return StringPool::instance().intern("-");
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v.value);
    return StringPool::instance().intern(buffer);
}
}  // namespace

// Makes texts only for the columns that exist now, and texts 0 and 1 are wrapped to the present
// column widths. Columns therefore have to be set up before rows are added; existing rows are not
// refitted here.
void UiColumnList::add_row(NameHandle* text_1, NameHandle* text_2, int32_t kind, OptionalInt32 value_a,
                           OptionalInt32 value_b) {
    std::vector<int32_t> ids;
    ids.reserve(4);
    collect_ids(ids);
    ColumnListRow row{kind, value_a, value_b, {}};
    // Each text starts as a counted reference to the empty name, so no text is null when rows are
    // compared or drawn, and clear_rows can release all four alike.
    for (NameHandle*& t : row.texts) t = name_add_ref(g_empty_name);
    for (int32_t id : ids) {
        NameHandle* made = nullptr;
        switch (id) {
        case 0: made = fitted_text(context, 0, text_1 ? text_1->c_str() : ""); break;
        case 1: made = fitted_text(context, 1, text_2 ? text_2->c_str() : ""); break;
        case 2: made = optional_number_text(value_a); break;
        case 3: made = optional_number_text(value_b); break;
        default: break;
        }
        // Ids outside 0-3 made nothing and stop here, which also keeps the index into texts in
        // range.
        if (!made) continue;
        // The placeholder's reference is given back before it is overwritten; the new name arrives
        // with its own reference, so none is added.
        name_release(row.texts[id]);
        row.texts[id] = made;
    }
    rows.push_back(row);
    invalidate();
}

void UiColumnList::move_selection_rows(int32_t delta, bool horizontal) {
    const GridMove m = grid_move(item_count(), selected, columns_per_line, delta, horizontal);
    if (!m.valid) return;
    // A reset moves the selection to 0 without the item callbacks, so select compares the target
    // with 0 rather than with the old index.
    if (m.reset) selected = 0;
    select(m.target);
}

// Returns whether the selection changed, but adjusts the scroll position even when it did not. The
// deselect callback runs while selected still holds the old index, the select callback once it
// holds the new one.
bool UiColumnList::select(int32_t index) {
    bool changed = false;
    if (index != selected) {
        on_item_deselected(selected);
        selected = index;
        on_item_selected(index);
        invalidate();
        changed = true;
    }
    const int32_t n = item_count(), w = column_count();
    if (index >= 0 && n > 0 && w > 0) {
        const int32_t v = visible_row_count();
        const int32_t line = index / w;
        if (line == 0) first_visible_line = 0;
        else if (line >= first_visible_line + v) first_visible_line = line - v + 1;
        else if (line < first_visible_line) first_visible_line = line;
        if (scroll_bar) scroll_bar->set_range(first_visible_line, ((n - 1) / w + 1) - v + 1, 1, false);
    } else {
        first_visible_line = 0;
    }
    invalidate();
    return changed;
}

namespace {
// The three parts of a day/month/year text, each read as its leading decimal digits.
void date_parts(const char* text, int32_t out[3]) {
    char buffer[262];
    // Works on a copy because the slashes are overwritten with terminators and the name's own text
    // must stay intact. Text beyond 261 characters is cut.
    std::snprintf(buffer, sizeof buffer, "%s", text);
    char* second = std::strchr(buffer, '/');
    char* third = nullptr;
    if (second) {
        *second++ = 0;
        third = std::strchr(second, '/');
        if (third) *third++ = 0;
    }
    // "7/3/2024" gives 7, 3 and 2024. A missing part, or one without leading digits such as "-",
    // counts as 0.
    out[0] = std::atoi(buffer);
    out[1] = second ? std::atoi(second) : 0;
    out[2] = third ? std::atoi(third) : 0;
}

int compare_column_rows(const void* a, const void* b, void* user) {
    return static_cast<const UiColumnList*>(user)->compare_rows(*static_cast<const ColumnListRow*>(a),
                                                                *static_cast<const ColumnListRow*>(b));
}

// Whole rows change places along with their name pointers, so the reference counts need no
// adjustment.
void swap_column_rows(void* a, void* b, size_t, void*) {
    std::swap(*static_cast<ColumnListRow*>(a), *static_cast<ColumnListRow*>(b));
}
}  // namespace

// Compares year, then month, then day, and the first difference decides. 5/4/2023 against 1/2/2024
// gives 0 ascending and 1 descending. The result is only 1 or 0, and equal dates give 1 in either
// order, so it is neither a three-way result nor a strict less-than for std::sort.
int UiColumnList::compare_rows(const ColumnListRow& a, const ColumnListRow& b) const {
    int32_t pa[3], pb[3];
    date_parts(a.texts[0]->c_str(), pa);
    date_parts(b.texts[0]->c_str(), pb);
    for (int32_t k = 2; k >= 0; --k) {
        if (pa[k] == pb[k]) continue;
        return (pa[k] > pb[k] && !sort_descending) || (pa[k] < pb[k] && sort_descending) ? 1 : 0;
    }
    return 1;
}

void UiColumnList::sort_rows() {
    if (!is_column_selectable(cursor_column)) return;
    // sort_column is only checked for range; the order itself always comes from the dates in text
    // 0. The selection stays at its index, so it may rest on another row after the sort.
    if (sort_column < 0 || sort_column >= column_count() || rows.size() < 2) return;
    const SortSwap swapper{swap_column_rows};
    quicksort_with_swap(rows.data(), sizeof(ColumnListRow), compare_column_rows, &swapper, 0,
                        static_cast<int32_t>(rows.size()) - 1, this);
    invalidate();
}

bool UiColumnList::draw_cell(UiContext* ctx, int32_t index, const ColumnSpec& column, float cell_x, float row_top,
                             float row_h, Colour32 colour, float alpha, float scale) {
    const int32_t id = column.id;
    if (id < 0 || id > 3) return true;
    const ColumnListRow& row = rows[static_cast<size_t>(index)];
    bool ready = true;
    float text_x = cell_x;
    // Kinds 1 to 3 pick icons 0 to 2; any other kind draws the text alone.
    if (id == 2 && row.kind >= 1 && row.kind <= 3) {
        NamedResourceHandle* first = kind_icons[0];
        NamedResourceHandle* icon = kind_icons[row.kind - 1];
        if (!first || !icon) {
            // No icon of that kind: the text alone.
        } else if (!first->is_loaded() || !icon->is_loaded()) {
            // The text is still drawn in its usual place, and the false result tells draw_rows
            // that this drawing is incomplete.
            ready = false;
        } else {
            // The first icon's size is used for all kinds, so the texts after them line up; this
            // is why it must be loaded even when another icon is drawn.
            float iw = static_cast<float>(first->width()) * icon_scale;
            float ih = static_cast<float>(first->height()) * icon_scale;
            // Fits the icon height to the row: a row of 30 and a scaled height of 60 give 0.5,
            // unless the limit is lower. A height of 0 takes the limit and avoids the division.
            const float fit = ih > 0.0f ? std::min(row_h / ih, kKindIconScaleLimit) : kKindIconScaleLimit;
            iw *= fit;
            ih *= fit;
            const float line = ctx->set_font_size(kCellFont, scale);
            const float cx = cell_x - iw * kKindIconOffset, cy = row_top + line * icon_scale;
            draw_list->add_quad(icon->texture_resource(), cx - iw * 0.5f, cy - ih * 0.5f, iw, ih, UvRect{0, 0, 1, 1}, 0,
                                0.0f, Colour32{255, 255, 255, 255}, alpha, 0, 0, 0.5f, 0.5f);
            // Moves the text right by the fitted icon width.
            text_x = cell_x + iw;
        }
    }
    draw_row_text(ctx, row.texts[id]->c_str(), text_x, row_top, row_h, colour, alpha, scale);
    return ready;
}

void UiColumnList::draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) {
    draw_rows(context, scissor, buffer, RowDrawOptions{});
}
