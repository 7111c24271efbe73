// The list view's columns, column cursor and scrolling, sort column, colour variant and detail
// cells, and the script classes of the list view and of its column record.
#include "ui/widgets/ui_list_view.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Keeps a table's columns and detail cells, and turns them into widths, a horizontal scroll
// position, a column cursor and a sort order, all of which scripts can drive. Columns are added
// first, then update_column_scale fixes the factor that column_width applies to proportional ones;
// the width sums and scrolling build on column_width. Moving the cursor may shift
// first_scrolled_column, which extent_sum reads to leave out columns scrolled away. Column and
// cell records own a reference to their name. The script functions check their arguments, call the
// view's methods and hand back plain values.
LuaBoundClass g_ui_list_view_class;
LuaBoundClass g_column_spec_class;
LuaBoundClass g_ui_list_view_mode_enum;

ColumnSpec::ColumnSpec() : title(name_add_ref(g_empty_name)) {}
// Starting from the default constructor gives title a counted reference, which the assignment then
// releases as the old one. Without it the assignment would release an uninitialised pointer.
ColumnSpec::ColumnSpec(const ColumnSpec& o) : ColumnSpec() { *this = o; }
// Everything from width to the end of the object is copied as raw bytes, so a member placed there
// must be trivially copyable; one that owns something needs its own handling, as title has. The
// new name gains its reference before the old one is released, so the count can't drop to zero in
// between when both records share one name.
ColumnSpec& ColumnSpec::operator=(const ColumnSpec& o) {
    if (this == &o) return *this;
    NameHandle* old = title;
    std::memcpy(static_cast<void*>(&width), &o.width, sizeof(ColumnSpec) - offsetof(ColumnSpec, width));
    title = name_add_ref(o.title);
    name_release(old);
    return *this;
}
ColumnSpec::~ColumnSpec() { name_release(title); }

CellLayout::CellLayout() : label(name_add_ref(g_empty_name)) {}
CellLayout::CellLayout(const CellLayout& o) : CellLayout() { *this = o; }
// Same scheme as ColumnSpec: the bytes from label_x onward are copied raw and the label's
// reference is counted by hand, the new one taken before the old one is given up.
CellLayout& CellLayout::operator=(const CellLayout& o) {
    if (this == &o) return *this;
    NameHandle* old = label;
    std::memcpy(static_cast<void*>(&label_x), &o.label_x, sizeof(CellLayout) - offsetof(CellLayout, label_x));
    label = name_add_ref(o.label);
    name_release(old);
    return *this;
}
CellLayout::~CellLayout() { name_release(label); }

UiListView::UiListView(UiEnvironment* environment, int32_t capacity, int32_t layer)
    : UiScrollList(environment, capacity, layer) {
    // Without an environment no service is looked up, and release_draw_refs then only drops its
    // texture pointers. The cast is unchecked, so the entry under this key has to be a
    // NamedResourceService.
    if (environment) resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
}

// An index outside the columns has width 0, so callers need no range check of their own. Padding
// is added after scaling: a proportional width of 2 at scale 50 with padding 4 gives 104.
float UiListView::column_width(int32_t column) {
    if (column < 0 || column >= static_cast<int32_t>(columns.size())) return 0.0f;
    const ColumnSpec& c = columns[static_cast<size_t>(column)];
    return (c.proportional ? c.width * proportional_scale : c.width) + column_padding;
}

// The result is borrowed: g_empty_name is returned without a new reference, and the callers here
// never release what they get. An implementation that returns a name has to keep it alive itself.
NameHandle* UiListView::cell_text(int32_t, int32_t) { return g_empty_name; }
int32_t UiListView::cell_number(int32_t, int32_t) { return 0; }
void* UiListView::cell_object(int32_t, int32_t) { return nullptr; }
void* UiListView::cell_object_b(int32_t, int32_t) { return nullptr; }
void* UiListView::cell_list(int32_t, int32_t) { return nullptr; }
int32_t UiListView::row_number(int32_t) { return 0; }
bool UiListView::cell_icon_a(int32_t, int32_t) { return false; }
bool UiListView::cell_icon_b(int32_t, int32_t) { return false; }

// The detail cells are drawn inside the selected row, so it takes the room of three rows when
// there are cell layouts. Other rows, and the selected one without layouts, take one.
int32_t UiListView::item_rows(int32_t, bool sel) { return sel && !cell_layouts.empty() ? 3 : 1; }

// A negative pinned or proportional means "not given" and keeps the value the ColumnSpec
// constructor set. The caller keeps its own reference to title, because the column takes another.
// The scale isn't refreshed here, so update_column_scale has to run after the last proportional
// column is added.
void UiListView::add_column(int32_t id, int32_t align, float width, bool selectable, NameHandle* title, int8_t pinned,
                            int8_t proportional, int32_t user_value) {
    ColumnSpec c;
    c.id = id;
    c.align = align;
    c.width = width;
    c.selectable = selectable ? 1 : 0;
    if (title) {
        // The fresh record already holds a reference to the empty name, which must be given back
        // before the pointer is replaced.
        name_release(c.title);
        c.title = name_add_ref(title);
    }
    if (pinned >= 0) c.pinned = static_cast<uint8_t>(pinned);
    if (proportional >= 0) c.proportional = static_cast<uint8_t>(proportional);
    c.user_value = user_value;
    columns.push_back(c);
}

// The cursor, sort and scroll indexes keep their values. They may then point past the end, which
// column_width and is_column_selectable answer with 0 and false.
void UiListView::clear_columns() { columns.clear(); }

// One x places both parts: the value starts at x, while the label ends kLabelGap before it, since
// draw_item_cells takes alignment 3 as "subtract the text width". Both share the same y.
void UiListView::add_cell_layout(int32_t id, int32_t value_align, float x, float y, NameHandle* label, float label_width) {
    CellLayout l;
    l.id = id;
    l.value_align = value_align;
    l.label_x = x - kLabelGap;
    l.label_y = l.value_y = y;
    l.value_x = x;
    l.label_width = label_width;
    l.label_align = 3;
    if (label) {
        name_release(l.label);
        l.label = name_add_ref(label);
    }
    cell_layouts.push_back(l);
}

// With duplicate ids the leftmost column wins; -1 means that no column has the id.
int32_t UiListView::find_column(int32_t id) const {
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

bool UiListView::is_column_selectable(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(columns.size()) && columns[static_cast<size_t>(index)].selectable;
}

// Appends to whatever the caller's vector already holds. Column ids go in unchecked, but a layout
// id is added only if it is absent from the whole vector, so a field shown both as a column and as
// a detail cell isn't listed a second time.
void UiListView::collect_ids(std::vector<int32_t>& ids) const {
    for (const ColumnSpec& c : columns) ids.push_back(c.id);
    for (const CellLayout& l : cell_layouts)
        if (std::find(ids.begin(), ids.end(), l.id) == ids.end()) ids.push_back(l.id);
}

float UiListView::total_width() {
    float sum = start();
    for (int32_t j = 0; j < static_cast<int32_t>(columns.size()); ++j) sum += column_width(j);
    return sum;
}

// Gives the x at which column n begins under the present scrolling. Pinned columns count wherever
// they stand, others only from first_scrolled_column on. With column 0 pinned,
// first_scrolled_column 3 and n 5, the sum takes columns 0, 3 and 4. An n past the end is cut to
// the column count.
float UiListView::extent_sum(int32_t n) {
    float sum = start();
    const int32_t limit = std::min(n, static_cast<int32_t>(columns.size()));
    for (int32_t j = 0; j < limit; ++j)
        if (columns[static_cast<size_t>(j)].pinned || j >= first_scrolled_column) sum += column_width(j);
    return sum;
}

// Shares the width left by the fixed columns among the proportional ones by weight. With
// view_width 600, fixed widths of 200 in total and weights 1 and 3, the scale is 400 / 4 = 100,
// giving 100 and 300 before padding. The result is stored, so it has to be computed again after
// view_width or a column's width or proportional flag changes.
float UiListView::update_column_scale() {
    float fixed = 0.0f, scaled = 0.0f;
    for (const ColumnSpec& c : columns) (c.proportional ? scaled : fixed) += c.width;
    // Without proportional columns the scale is never read; keep it finite.
    proportional_scale = scaled != 0.0f ? (view_width - fixed) / scaled : 0.0f;
    return proportional_scale;
}

// Scrolls so that column c is the last one to fit. The leading pinned columns take their room
// first, then the loop walks left from c until a column no longer fits, and the one after it
// becomes the first scrolled column. With 300 left and columns of 100, c = 5 fits 5, 4 and 3, and
// column 2 brings the room to -100, so the result is 3. If the walk reaches column 1 with room to
// spare, the scroll position stays unchanged.
void UiListView::scroll_columns_to(int32_t c) {
    float avail = fixed_width ? view_width : width();
    const int32_t n = static_cast<int32_t>(columns.size());
    for (int32_t j = 0; j < n && columns[static_cast<size_t>(j)].pinned; ++j) {
        avail -= columns[static_cast<size_t>(j)].width;
        if (!(avail > 0.0f)) break;
    }
    for (int32_t j = std::min(c, n - 1); j >= 1; --j) {
        avail -= column_width(j);
        if (avail < 0.0f) {
            first_scrolled_column = j + 1;
            return;
        }
    }
}

// Steps by delta until it lands on a selectable column, and returns whether it found one. Columns
// that can't be selected are passed over by taking the same step again.
bool UiListView::move_column_cursor(int32_t delta) {
    const int32_t n = column_count();
    if (n <= 0) return false;
    const int32_t saved_cursor = cursor_column, saved_first = first_scrolled_column;
    const uint8_t saved_selectable = cursor_column_selectable;
    // Each round reaches one column; without a selectable one the search ends after n rounds.
    for (int32_t round = 0; round < n; ++round) {
        // The step is taken in 64 bits: the cursor and the delta are any int32 a script gives.
        const int64_t step = int64_t{cursor_column} + delta;
        // Earlier rounds may already have moved the cursor and scrolled past unselectable columns,
        // so running off the end without wrapping has to put back all three saved fields. The view
        // then looks untouched and needs no invalidate.
        if ((step < 0 || step >= n) && !wrap_columns) {
            cursor_column = saved_cursor;
            first_scrolled_column = saved_first;
            cursor_column_selectable = saved_selectable;
            return false;
        }
        // A wrap lands inside the columns however many lengths the step passes the end by.
        const int32_t c = static_cast<int32_t>((step % n + n) % n);
        // Wrapping off the left end brings the target column in at the right edge, while wrapping
        // off the right end returns the scroll to home_column. The two edge checks below then work
        // from this new position.
        if (step < 0) scroll_columns_to(c);
        else if (step >= n) first_scrolled_column = home_column;
        // On reaching the right edge the view scrolls one column further than the target, so that
        // the next neighbour comes into view too; the last column has none and is scrolled to
        // itself.
        if (c >= last_visible_column) scroll_columns_to(c == n - 1 ? c : c + 1);
        // The mirror case on the left: the column before the target becomes the first scrolled
        // one, except at home_column, where scrolling begins.
        if (c <= first_scrolled_column && c != home_column) first_scrolled_column = c - 1;
        cursor_column_selectable = is_column_selectable(c) ? 1 : 0;
        cursor_column = c;
        if (cursor_column_selectable) {
            invalidate();
            return true;
        }
    }
    invalidate();
    return false;
}

// Sorting again by the same column flips the direction, while a new column keeps the direction in
// force. Both fields must be settled before sort_rows runs. Afterwards row indexes stand for other
// rows, so the selection returns to the first row and the scroll key and running tweens are
// dropped.
void UiListView::sort_by_cursor_column() {
    if (sort_column == cursor_column) sort_descending = sort_descending ? 0 : 1;
    else sort_column = cursor_column;
    sort_rows();
    select(0);
    scroll_key = -1;
    tweens.clear();
    invalidate();
}

void UiListView::set_cursor_column(int32_t column) {
    cursor_column = column;
    invalidate();
}

// Moves the cursor along with the sort column, so that a following sort_by_cursor_column flips the
// direction instead of changing column. The rows aren't sorted here. An index outside the columns
// clears the selectable flag.
void UiListView::set_sort_column(int32_t column) {
    sort_column = column;
    cursor_column = column;
    cursor_column_selectable = is_column_selectable(column) ? 1 : 0;
}

// The number is recorded even when it is outside 0 to 2, but the four colours then keep their
// earlier values. Variant 1, for example, reads style colours 470 and 473.
void UiListView::set_colour_variant(int32_t v) {
    colour_variant = colour_variant_copy = v;
    if (v < 0 || v > 2) return;
    variant_colour_a = ui_style_colour(context, 469 + v);
    variant_colour_b = ui_style_colour(context, 472 + v);
    variant_colour_c = v == 2 ? kListTextColour : kListTextColourAlt;
    variant_colour_d = kListTextColour;
}

// Draws the detail cells of one row, with positions relative to the row's x and y. Values come
// from cell_text by layout id, so a layout needs no matching column. Each text is shrunk to its
// room, with min_scale passed as the limit to the fitting.
void UiListView::draw_item_cells(UiTargetSize* target, UiContext* ctx, float x, float y, float row_width, float alpha,
                                 float min_scale, int32_t row) {
    const float a = alpha * fade_level * highlight_factor();
    const Colour32 colour = ui_colour_of(kListTextColour);
    constexpr int32_t kSlot = 5;
    const float h1 = ctx->set_font_size(kSlot, 1.0f);
    for (const CellLayout& l : cell_layouts) {
        NameHandle* value = cell_text(row, l.id);
        // A cell with no value is skipped whole, so no label or icon stands alone.
        if (!value || value->length() == 0) continue;
        if (l.label->length() != 0) {
            const float s = ctx->fit_text_scale(kSlot, l.label_width, l.label->c_str(), min_scale);
            const float hs = ctx->set_font_size(kSlot, s);
            float lx = x + l.label_x;
            if (l.label_align == 3) lx -= ctx->measure_text(l.label->c_str(), kSlot, s);
            else if (l.label_align != 0) lx = kCellFixedX;
            // A shrunken label is centred on the height of full-size text: with heights of 20 and
            // 14 it moves down by 3. Rounding down keeps it on a whole pixel.
            const float ly = std::floor(y + l.label_y + 0.5f * h1 - 0.5f * hs);
            ctx->draw_text(target, draw_list, l.label->c_str(), kSlot, s, colour, lx, ly, a, nullptr);
        }
        const float value_width = ctx->measure_text(value->c_str(), kSlot, min_scale);
        float vx = x + l.value_x;
        if (l.value_align == 3) vx -= value_width;
        else if (l.value_align != 0) vx = kCellFixedX;
        const float v = ctx->fit_text_scale(kSlot, x + row_width - vx - kCellValueMargin, value->c_str(), min_scale);
        // The value is lowered by the whole height difference, not half of it, so its bottom stays
        // level with full-size text: heights of 20 and 14 move it down by 6.
        const float vy = y + l.value_y + (h1 - ctx->set_font_size(kSlot, v));
        ctx->draw_text(target, draw_list, value->c_str(), kSlot, v, colour, vx, vy, a, nullptr);
        NamedResourceHandle* icon = nullptr;
        // Icon a wins when both apply. A missing texture skips its cell query, so the second icon
        // can still be chosen.
        if (icon_texture_a && cell_icon_a(row, l.id)) icon = icon_texture_a;
        else if (icon_texture_b && cell_icon_b(row, l.id)) icon = icon_texture_b;
        if (icon) {
            const float side = h1 * kCellIconScale;
            DrawElement2D* e = draw_list->append_element(icon->texture_resource());
            if (!e) continue;
            // The icon follows the value text and keeps its own colours under a white tint. The
            // row's fade goes into the quad's alpha byte, for example 0.5 to 127, while the
            // element's own alpha stays at 255.
            e->set_rotated_quad(vx + value_width, vy, side, side, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 255, 255, 255,
                                ui_trunc_byte(a * 255.0f), 0.5f, 0.5f);
            e->alpha = 255;
            e->blend = 0;
            e->draw_flags = 0;
        }
    }
}

int32_t UiListView::draw_marker(UiContext* ctx, float x, float y, float w, float h, float alpha) {
    return ctx->draw_sprite(draw_list, 360, 0, x, y, w, h, 0.0f, ui_colour_of(kListTextColour), alpha, 0);
}

// The recorded elements have to go together with both cache flags, and the children are
// invalidated as well so that they draw themselves anew. The draw list may not exist yet.
void UiListView::forget_drawing() {
    cache_valid = 0;
    cache_valid_b = 0;
    if (draw_list) draw_list->clear();
    for (int32_t i = 0; i < child_count(); ++i) child(i)->invalidate();
}

// The textures go back to the service they came from before the node is disposed. Clearing the
// pointers keeps a second call from releasing them twice, and makes draw_item_cells skip the
// icons.
void UiListView::release_draw_refs() {
    if (resource_service) {
        if (icon_texture_a) resource_service->release(icon_texture_a);
        if (icon_texture_b) resource_service->release(icon_texture_b);
    }
    icon_texture_a = icon_texture_b = nullptr;
    UiNode::dispose();
}

// Leaves nil for a null view. The script side holds one counted reference however often the view
// is pushed: script_owned records that it was taken, and it is taken only once the view has a
// script handle.
void ui_list_view_push(lua_State* L, UiListView* view) {
    if (!view) {
        lua_pushnil(L);
        return;
    }
    if (!LuaBinding::push_bound(view, L, &g_ui_list_view_class.descriptor)) return;
    if (!view->script_owned && view->script_handle != kNoScriptHandle) {
        view->add_ref();
        view->script_owned = 1;
    }
}

// --- script classes

namespace {

// luaL_argerror doesn't return, so callers can use the result without a null test.
UiListView* view_self(lua_State* L) {
    auto* view = static_cast<UiListView*>(LuaBinding::to_native(L, &g_ui_list_view_class.descriptor, 1, nullptr));
    if (!view) luaL_argerror(L, 1, "UiListView expected");
    return view;
}

float float_arg(lua_State* L, int i) { return static_cast<float>(luaL_checknumber(L, i)); }
// An optional bool argument: -1 when absent.
int8_t optional_bool(lua_State* L, int i) { return lua_isnoneornil(L, i) ? -1 : static_cast<int8_t>(lua_toboolean(L, i) != 0); }

// An optional title argument's text (null when absent), read with the other arguments; it is
// interned only once every argument has been read, so that a refused call keeps no name.
const char* optional_title(lua_State* L, int i) { return lua_isnoneornil(L, i) ? nullptr : luaL_checkstring(L, i); }
// The handle returned for a text carries a reference that the calling function releases once the
// column has taken its own.
NameHandle* intern_title(const char* text) { return text ? StringPool::instance().intern(text) : nullptr; }

int view_move_column_cursor(lua_State* L) {
    UiListView* v = view_self(L);
    lua_pushboolean(L, v->move_column_cursor(lua_check_int32(L, 2)));
    return 1;
}

int view_sort_by_cursor_column(lua_State* L) {
    view_self(L)->sort_by_cursor_column();
    return 0;
}

// Every argument is read before the label is interned: a refused call keeps no name.
int view_add_cell_layout(lua_State* L) {
    UiListView* v = view_self(L);
    const int32_t id = lua_check_int32(L, 2);
    const int32_t align = ui_enum_value(L, 3, g_text_align_enum);
    const float x = float_arg(L, 4), y = float_arg(L, 5);
    const char* label_text = luaL_checkstring(L, 6);
    const float label_width = float_arg(L, 7);
    NameHandle* label = StringPool::instance().intern(label_text);
    v->add_cell_layout(id, align, x, y, label, label_width);
    // The layout now holds its own reference, so this gives back the one that interning took.
    name_release(label);
    return 0;
}

int view_is_column_selectable(lua_State* L) {
    UiListView* v = view_self(L);
    lua_pushboolean(L, v->is_column_selectable(lua_check_int32(L, 2)));
    return 1;
}

int view_clear_columns(lua_State* L) {
    view_self(L)->clear_columns();
    return 0;
}

// add_column(id, align, width, selectable, [title])
int view_add_column(lua_State* L) {
    UiListView* v = view_self(L);
    const int32_t id = lua_check_int32(L, 2);
    const int32_t align = ui_enum_value(L, 3, g_text_align_enum);
    const float width = float_arg(L, 4);
    const char* title_text = optional_title(L, 6);
    NameHandle* title = intern_title(title_text);
    // The short form passes 0 for pinned and proportional, which sets both off explicitly instead
    // of keeping the record's defaults.
    v->add_column(id, align, width, lua_toboolean(L, 5) != 0, title, 0, 0, 0);
    name_release(title);
    return 0;
}

// add_column_ex(id, align, width, proportional, selectable, [title], [pinned], [user value])
int view_add_column_ex(lua_State* L) {
    UiListView* v = view_self(L);
    const int32_t id = lua_check_int32(L, 2);
    const int32_t align = ui_enum_value(L, 3, g_text_align_enum);
    const float width = float_arg(L, 4);
    const char* title_text = optional_title(L, 7);
    const int32_t user = lua_isnoneornil(L, 9) ? 0 : lua_check_int32(L, 9);
    NameHandle* title = intern_title(title_text);
    // Only pinned can be left to the record's default, through -1. Proportional is a plain truth
    // test, so nil there counts as false.
    v->add_column(id, align, width, lua_toboolean(L, 6) != 0, title, optional_bool(L, 8),
                  static_cast<int8_t>(lua_toboolean(L, 5) != 0), user);
    name_release(title);
    return 0;
}

int view_update_column_scale(lua_State* L) {
    view_self(L)->update_column_scale();
    return 0;
}

int view_set_colour_variant(lua_State* L) {
    UiListView* v = view_self(L);
    v->set_colour_variant(lua_check_int32(L, 2));
    return 0;
}

int view_list_number_b(lua_State* L) {
    lua_pushinteger(L, view_self(L)->list_number_b());
    return 1;
}

int view_list_number(lua_State* L) {
    lua_pushinteger(L, view_self(L)->list_number());
    return 1;
}

int view_cell_text(lua_State* L) {
    UiListView* v = view_self(L);
    NameHandle* t = v->cell_text(lua_check_int32(L, 2), lua_check_int32(L, 3));
    // A null name reaches the script as an empty string, so scripts always get a string back.
    lua_pushstring(L, t ? t->c_str() : "");
    return 1;
}

int view_cell_number(lua_State* L) {
    UiListView* v = view_self(L);
    lua_pushinteger(L, v->cell_number(lua_check_int32(L, 2), lua_check_int32(L, 3)));
    return 1;
}

// The object queries of the base list answer nil; derived lists push their own classes.
template <void* (UiListView::*Query)(int32_t, int32_t)>
int view_cell_object(lua_State* L) {
    UiListView* v = view_self(L);
    void* object = (v->*Query)(lua_check_int32(L, 2), lua_check_int32(L, 3));
    if (object) lua_pushlightuserdata(L, object);
    else lua_pushnil(L);
    return 1;
}

int view_row_number(lua_State* L) {
    UiListView* v = view_self(L);
    lua_pushinteger(L, v->row_number(lua_check_int32(L, 2)));
    return 1;
}

int view_set_cursor_column(lua_State* L) {
    UiListView* v = view_self(L);
    v->set_cursor_column(lua_check_position(L, 2));
    return 0;
}

int view_set_sort_column(lua_State* L) {
    UiListView* v = view_self(L);
    v->set_sort_column(lua_check_position(L, 2));
    return 0;
}

int get_cursor_column(lua_State* L) {
    // Script positions count from 1 and the field from 0, so the first column reads as 1 and a
    // field of -1 reads as 0.
    lua_pushinteger(L, view_self(L)->cursor_column + 1);
    return 1;
}

int get_sort_column(lua_State* L) {
    lua_pushinteger(L, view_self(L)->sort_column + 1);
    return 1;
}

constexpr LuaMethod kViewMethods[] = {{"move_column_cursor", view_move_column_cursor},
                                      {"sort_by_cursor_column", view_sort_by_cursor_column},
                                      {"add_cell_layout", view_add_cell_layout},
                                      {"is_column_selectable", view_is_column_selectable},
                                      {"clear_columns", view_clear_columns},
                                      {"add_column", view_add_column},
                                      {"add_column_ex", view_add_column_ex},
                                      {"update_column_scale", view_update_column_scale},
                                      {"set_colour_variant", view_set_colour_variant},
                                      {"list_number_b", view_list_number_b},
                                      {"cell_text", view_cell_text},
                                      {"cell_number", view_cell_number},
                                      {"cell_object", view_cell_object<&UiListView::cell_object>},
                                      {"cell_object_b", view_cell_object<&UiListView::cell_object_b>},
                                      {"cell_list", view_cell_object<&UiListView::cell_list>},
                                      {"row_number", view_row_number},
                                      {"list_number", view_list_number},
                                      {"set_cursor_column", view_set_cursor_column},
                                      {"set_sort_column", view_set_sort_column}};

constexpr LuaProperty kViewProperties[] = {{"cursor_column", get_cursor_column, nullptr},
                                           {"sort_column", get_sort_column, nullptr}};

// Setting view_width from a script only stores the number; update_column_scale has to be called
// for proportional columns to follow. cursor_column_selectable is read-only because it is derived
// from the column under the cursor.
void view_members(LuaClassBuilder& b) {
    b.field("cell_padding", &UiListView::cell_padding)
        .add_bool_field("show_leading_icon", offsetof(UiListView, show_leading_icon))
        .add_bool_field("show_column_cursor", offsetof(UiListView, show_column_cursor))
        .field("column_padding", &UiListView::column_padding)
        .add_bool_field("wrap_columns", offsetof(UiListView, wrap_columns))
        .field("view_width", &UiListView::view_width)
        .add_member("list_mode", &UiListView::list_mode, ui_set_enum_int_member<g_ui_list_view_mode_enum, 0>,
                    ui_push_enum_int_member<g_ui_list_view_mode_enum>)
        .add_bool_field_readonly("cursor_column_selectable", offsetof(UiListView, cursor_column_selectable))
        .add_bool_field("option_flag", offsetof(UiListView, option_flag));
}

void column_members(LuaClassBuilder& b) {
    b.field("title", &ColumnSpec::title)
        .field("width", &ColumnSpec::width)
        .field("id", &ColumnSpec::id)
        .field("user_value", &ColumnSpec::user_value)
        .field("user_value_b", &ColumnSpec::user_value_b)
        .add_member("align", &ColumnSpec::align, ui_set_enum_int_member<g_text_align_enum, 5>,
                    ui_push_enum_int_member<g_text_align_enum>)
        .add_bool_field("selectable", offsetof(ColumnSpec, selectable))
        .add_bool_field("pinned", offsetof(ColumnSpec, pinned))
        .add_bool_field("proportional", offsetof(ColumnSpec, proportional));
}

constexpr LuaEnumValue kListViewModes[] = {{"mode_a", 0}, {"mode_b", 1}, {"mode_c", 2}, {"mode_d", 3}};
const LuaClassSpec kListViewModeSpec{.name = "UiListViewMode", .bound = &g_ui_list_view_mode_enum,
                                     .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kListViewModes,
                                     .enum_default = &kListViewModes[0]};
LUA_REGISTER_CLASS(kListViewModeSpec);

const LuaClassSpec kColumnSpecClass{.name = "ColumnSpec",
                                    .bound = &g_column_spec_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<ColumnSpec>,
                                    .construct = lua_construct_default<ColumnSpec>,
                                    .destruct = lua_destruct<ColumnSpec>,
                                    .members = column_members};
LUA_REGISTER_CLASS(kColumnSpecClass);

// These are the types that the view's members and methods refer to: the mode enum for list_mode,
// and the alignment enum for the column and cell calls.
LuaBoundClass* const kViewPrerequisites[] = {&g_ui_list_view_mode_enum, &g_column_spec_class, &g_text_align_enum};

const LuaClassSpec kListViewSpec{.name = "UiListView",
                                 .bound = &g_ui_list_view_class,
                                 .base = &g_ui_scroll_list_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 16,
                                 .bound_part_offset = lua_bound_part_offset<UiListView>(),
                                 .push = ui_node_push_callback,
                                 .methods = kViewMethods,
                                 .properties = kViewProperties,
                                 .members = view_members,
                                 .prerequisites = kViewPrerequisites};
LUA_REGISTER_CLASS(kListViewSpec);

}  // namespace

// Marks the selected row over its full height, which includes the extra room that item_rows gives
// to detail cells.
void UiListView::paint_selected_row(UiContext* ctx, int32_t, UiTargetSize*, int32_t, float x, float top, float,
                                    float w, float full_height, float alpha, float, int32_t) {
    fill_focus_rect(ctx, x, top, w, full_height, alpha);
}

void UiListView::paint_selected_row_b(UiContext* ctx, int32_t, float x, float top, float w, float full_height,
                                      float alpha) {
    // Another row is marked: the selection shows in a lighter focus colour.
    fill_focus_rect(ctx, x, top, w, full_height, alpha * 0.5f);
}

// cell_x is both input and output: moving it right by the icon column's width leaves room for the
// leading icon and shifts the cells that follow. A caller that has no cell position to move may
// pass null.
void UiListView::paint_row_lead(UiContext*, bool, float* cell_x, float, float, float, float) {
    if (cell_x && show_leading_icon) *cell_x += kLeadingColumnWidth;
}

void UiListView::paint_overlay(UiContext*, float, float, float, float) {}
