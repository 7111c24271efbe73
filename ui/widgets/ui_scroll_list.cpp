// The scrolling list's selection, scrolling, highlight and pointer rules, and its script class.
#include "ui/widgets/ui_scroll_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Scrolling and selecting set fields and invalidate; the geometry follows at the next draw. There
// begin_cached_draw either reuses the old geometry or sends the subclass on to update_scroll,
// which yields the y of item 0 for the rows and the highlight. update_scroll compares the
// selection or first row with scroll_key to decide when to start a tween, and update advances it.
// Pointer hits are measured from the position that the last layout left behind. The selected and
// marked indices count from 0 here and from 1 in scripts.
LuaBoundClass g_ui_scroll_list_class;
LuaBoundClass g_ui_highlight_mode_enum;
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_ui_easing_class;

Colour32 ui_colour_of(uint32_t word) {
    Colour32 c;
    std::memcpy(&c, &word, sizeof c);
    return c;
}

uint32_t ui_style_colour(const UiContext* context, int32_t id) {
    if (!context || id < 0 || id >= kUiStyleCount) return kUiNoStyleColour;
    return context->style[id];
}

// Leaves one table on the stack, so the caller returns 1 to Lua. The index goes in as given:
// on_pointer adds the 1 that makes it a script index.
void ui_push_pointer_report(lua_State* L, bool with_hover, int32_t index, bool action) {
    lua_createtable(L, 0, 10);
    if (with_hover) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "hover");
        lua_pushinteger(L, index);
        lua_setfield(L, -2, "index");
    }
    lua_pushboolean(L, action ? 1 : 0);
    lua_setfield(L, -2, "action");
}

UiScrollList::UiScrollList() : UiNode(), pulse(&pulse_level, kHighlightPulseRise, 0.0f) {}

UiScrollList::UiScrollList(UiEnvironment* environment, int32_t capacity, int32_t layer)
    : UiNode(environment, capacity, layer), pulse(&pulse_level, kHighlightPulseRise, 0.0f) {}

// Takes any index, -1 included, without a range check. The deselect hook runs while `selected`
// still holds the old index, the select hook once it holds the new one, and both may be given -1.
bool UiScrollList::select(int32_t index) {
    if (index == selected) return false;
    on_item_deselected(selected);
    selected = index;
    on_item_selected(index);
    invalidate();
    return true;
}

// Walks down the items' bottom edges and takes the first one below y. With position 100 and
// one-row items at a pitch of 24, y 130 passes the edge at 124 and stops at 148, giving item 1. A
// y past the end gives the last item, and an empty list -1.
int32_t UiScrollList::item_at(float y) {
    const int32_t count = item_count();
    const float pitch = row_height + row_spacing;
    float edge = position;
    for (int32_t i = 0; i < count; ++i) {
        edge += static_cast<float>(item_rows(i, i == selected)) * pitch;
        if (edge > y) return i;
    }
    return count - 1;
}

int32_t UiScrollList::handle_pointer(lua_State*, const PointerEventState*, uint8_t*, int32_t) { return 0; }

int32_t UiScrollList::selected_rows() { return selected >= 0 ? item_rows(selected, true) : 1; }

// Pages and row moves are counted in 64 bits: a script sets the visible rows and the steps.
int32_t UiScrollList::max_first() {
    // A page is the visible rows less the extra rows of the selected item; the other items count
    // one row each. For 20 items, 10 visible rows and a selected item of 3 rows, the page is 8 and
    // the result 12: 22 rows in all, less the 10 in view.
    const int64_t page = int64_t{visible_row_count()} + 1 - selected_rows();
    return static_cast<int32_t>(std::clamp<int64_t>(item_count() - page, 0, INT32_MAX));
}

// Moves by delta, then looks onward in the same direction for a selectable item; true means the
// selection changed. A delta of 0 keeps a selectable item and otherwise searches forward, which
// refresh_selection relies on.
bool UiScrollList::move_selection(int32_t delta) {
    if (selected < 0) return false;
    const int32_t count = item_count();
    const int32_t last = count - 1;
    // Summed in 64 bits: select keeps any index a script gave, and the delta is one too.
    const int64_t moved = int64_t{selected} + delta;
    int32_t target = moved >= 0 && moved <= last ? static_cast<int32_t>(moved) : -1;
    if (target < 0) {
        // Only a move from an end item wraps: with 10 items, +1 from 9 goes to 0, while +5 from 7
        // overshoots and the search starts at 7 itself.
        if (wrap) target = selected == last ? 0 : (selected == 0 ? last : selected);
        else target = selected;
    }
    bool found = false;
    const int32_t step = delta < 0 ? -1 : 1;
    // One try per item at most, so a wrapping list without a selectable item ends the search and
    // loses its selection.
    for (int32_t round = 0; round < count; ++round) {
        if (is_selectable(target)) {
            found = true;
            break;
        }
        const int64_t next = int64_t{target} + step;
        if (next >= 0 && next <= last) {
            target = static_cast<int32_t>(next);
        } else if (wrap) {
            target = target == last ? 0 : (target == 0 ? last : target);
        } else {
            // Stuck on an unselectable end: the selection stays where it was.
            return false;
        }
    }
    if (!found) target = -1;
    if (target == selected) return false;
    select(target);
    invalidate();
    return true;
}

void UiScrollList::refresh_selection() {
    // Turns no selection into item 0 and an index past the end into the last item. An empty list
    // gets 0 here, and the move by 0 below then finds nothing and sets -1.
    select(std::max(std::min(selected, item_count() - 1), 0));
    move_selection(0);
}

bool UiScrollList::scroll_pages(int32_t n) {
    const int64_t page = int64_t{visible_row_count()} + 1 - selected_rows();
    first_visible = static_cast<int32_t>(std::clamp<int64_t>(first_visible + n * page, 0, max_first()));
    invalidate();
    return true;
}

bool UiScrollList::scroll_rows(int32_t n) {
    const auto next = static_cast<int32_t>(std::clamp<int64_t>(int64_t{first_visible} + n, 0, max_first()));
    if (next == first_visible) return false;
    first_visible = next;
    invalidate();
    return true;
}

void UiScrollList::scroll_to_row(int32_t row) {
    // The row counts from 1, so row 5 makes first_visible 4 and puts that row at the top, unless
    // the list ends sooner.
    first_visible = static_cast<int32_t>(std::clamp<int64_t>(int64_t{row} - 1, 0, max_first()));
    invalidate();
}

void UiScrollList::set_centre_selection(bool on) {
    if ((centre_selection != 0) == on) return;
    centre_selection = on ? 1 : 0;
    if (!on) {
        // Takes the first row from the selection, so the view stays near where it was: selection
        // 20 of 50 with 10 rows in view gives 20 - 5 = 15.
        const int64_t vis = visible_row_count();  // any int32 a script gives, as the selection
        first_visible = static_cast<int32_t>(std::clamp<int64_t>(selected - vis / 2, 0, std::max<int64_t>(item_count() - vis, 0)));
    }
    // Where -1 would make the next update_scroll place the list at once, -2 differs from the key
    // there and so starts a glide, unless instant_scroll applies.
    scroll_key = -2;
    invalidate();
}

void UiScrollList::stop_scrolling() {
    scroll_key = -1;
    tweens.clear();
}

void UiScrollList::set_highlight_mode(int32_t mode) {
    highlight_mode = mode;
    invalidate();
}

void UiScrollList::set_marked(int32_t value) {
    marked = value;
    invalidate();
}

void UiScrollList::start_fade() { add_tween(new FloatTween(&fade_level, 0.0f, 1.0f, 0.0f, fade_duration, fade_easing)); }

float UiScrollList::update_scroll(float top, float view_height, float pitch) {
    const int32_t count = item_count();
    const int32_t vis = visible_row_count();
    const int32_t sel_rows = selected_rows();
    float result;
    int32_t key;
    // Everything fits: each item takes one row except the selected one, which takes sel_rows. The
    // list stays at the top, and a new selection only restarts the fade.
    if (count - 1 + sel_rows <= vis) {
        key = selected;
        if (scroll_key == -1) {
            scroll_key = selected;
            start_fade();
        } else if (selected != scroll_key) {
            start_fade();
        }
        result = top;
    } else if (!(pitch > 0.0f)) {
        // Without a positive pitch the list cannot be laid out: item 0 stays at the top.
        key = centre_selection ? selected : first_visible;
        result = top;
    } else {
        float r;
        // Running sums of the pitch end where another pitch no longer moves them.
        const auto pitches = [pitch](float from, int32_t n) {
            for (int32_t i = 0; i < n && from + pitch != from; ++i) from += pitch;
            return from;
        };
        if (centre_selection) {
            const float bottom = top + view_height;
            // o is the y where the selected item is to start, s its distance from item 0. With top
            // 0, a height of 240, 10 rows and a pitch of 24, o is 120. In a long list item 20 has
            // s 480, so item 0 goes to -360; item 3 has s 72, less than 120, so the list stays at
            // the top.
            float o = top + static_cast<float>(vis / 2 - sel_rows / 2) * pitch;
            // A selection past the items counts as the end of the list.
            const float s = pitches(0.0f, std::min(selected, count));
            // The running sum from the selection to the list's end stops as soon as it reaches
            // the bottom edge; while it does not, the list is pushed down a pitch, its end with
            // it. Once item 0 would sit at or below the top (s no longer above o - top) the
            // answer is the top however far the pushes go on, so they end there: at most about
            // `selected` pushes, each one addition.
            float edge = o + static_cast<float>(sel_rows) * pitch;
            // With only 22 items in that view, item 20 ends at 144 and item 21 at 168. Three
            // pushes bring the end to 240 and o to 192, so item 0 goes to -288 and no gap is left
            // below.
            for (int64_t i = int64_t{selected} + 1; i < count && edge < bottom; ++i) edge += pitch;
            while (edge < bottom && s > o - top && o + pitch != o) {
                o += pitch;
                edge += pitch;
            }
            r = s > o - top ? o - s : top;
            key = selected;
        } else {
            const float s = pitches(0.0f, first_visible);
            r = top - s;
            key = first_visible;
        }
        if (!centre_selection && instant_scroll) {
            result = r;
        } else {
            if (scroll_key == -1) {
                // Has to be set here: start_fade adds to the same tweens as the scroll, so the
                // count is no longer zero and the lines below read animated_position instead of r.
                animated_position = r;
                scroll_key = key;
                start_fade();
            }
            if (key != scroll_key) {
                // Starts from the y of the last layout, so a new target during a glide picks up
                // where the list stands.
                add_tween(new FloatTween(&animated_position, position, r, 0.0f, scroll_duration, scroll_easing));
                start_fade();
            }
            // While no tween runs the list follows r directly, so a change of top or pitch shows
            // at once; during a tween it waits until the tweens have ended.
            if (tweens.count() == 0) animated_position = r;
            result = tweens.count() == 0 ? r : animated_position;
        }
    }
    position = result;
    scroll_key = key;
    return result;
}

UiScrollList::FillerRows UiScrollList::filler_rows(const UiContext* ctx, float y, float top, float bottom, float pitch) {
    const float canvas = ctx->canvas_height;
    const float shown_top = std::max(top, 0.0f);
    FillerRows fill{y, 0, std::min(bottom, shown_top + canvas), 0};
    if (!(pitch > 0.0f)) return fill;
    // Rows above the shown top are skipped by division, not by a loop. With y -130, a shown top of
    // 0 and a pitch of 24, 5 rows are passed, y becomes -10 and the parity is 1.
    if (y + pitch <= shown_top) {
        const double passed = std::floor((static_cast<double>(shown_top) - y) / pitch);
        if (!std::isfinite(passed)) return fill;  // from an infinite position: no row to draw
        fill.y = static_cast<float>(y + passed * pitch);
        fill.passed = static_cast<int32_t>(std::fmod(passed, 2.0));
    }
    // Two rows beyond the full ones cover a row cut at each edge: a canvas of 1080 and a pitch of
    // 24 give 45 + 2 = 47.
    fill.most = static_cast<int32_t>(std::min(canvas / pitch, canvas)) + 2;
    return fill;
}

void UiScrollList::sync_scrollbar(int32_t first_drawn) {
    // The total includes the selected item's extra rows, so the bar's last step agrees with
    // max_first: 20 items, one of them 3 rows tall, make 22, and 10 in view leave 12 steps.
    if (scroll_bar) scroll_bar->set_range(first_drawn, item_count() + selected_rows() - 1, visible_row_count(), false);
}

float UiScrollList::highlight_factor() const {
    if (highlight_mode == kHighlightPulse) return 1.0f;
    if (highlight_mode == kHighlightSteady) return 0.5f;
    return 0.0f;
}

void UiScrollList::draw_highlight(UiContext* ctx, float x, float y, float w, float h, float alpha, float rotation,
                                  int32_t state) {
    const float a = highlight_factor() * alpha;
    if (state < 0) state = 0;
    // States 0 to 2 take styles 469 to 471; a higher one gets an id just outside the table and so
    // the no-colour value.
    const int32_t id = state <= 2 ? 469 + state : kUiStyleCount;
    ctx->fill_rect(draw_list, x, y, w, h, ui_colour_of(ui_style_colour(ctx, id)), a, 0, rotation, 0.5f, 0.5f);
    // Lies over the first rectangle with its alpha scaled by the pulse. The index is kept so that
    // later frames can change that alpha without a rebuild.
    highlight_element =
        ctx->fill_rect(draw_list, x, y, w, h, ui_colour_of(ui_style_colour(ctx, 108)), a * pulse_level, 0, rotation, 0.5f, 0.5f);
}

void UiScrollList::apply_highlight_alpha() {
    if (highlight_element < 0 || !draw_list || highlight_element >= draw_list->element_count()) return;
    DrawElement2D& e = draw_list->element(highlight_element);
    const float f = world_alpha() * pulse_level;
    // Worked out from the element's own alpha, not from the last vertex value, so repeated calls
    // do not build up: 200 at world alpha 1 and pulse 0.25 gives 50.
    for (int32_t i = 0; i < e.vertex_count; ++i) e.vertices[i].a = ui_trunc_byte(f * static_cast<float>(e.alpha));
}

bool UiScrollList::begin_cached_draw(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!is_cache_valid() || ctx->atlas_changed) return false;
    apply_highlight_alpha();
    draw_list->flush(scissor, buffer);
    return true;
}

void UiScrollList::end_cached_draw(bool final_drawing, ScissorStack* scissor, DrawBuffer* buffer) {
    // Otherwise the flags stay as they are, so an invalid cache leads to another rebuild next
    // time.
    if (final_drawing) {
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

int32_t UiScrollList::fill_rect_centred(UiContext* ctx, float x, float y, float w, float h, float alpha, uint32_t colour) {
    return ctx->fill_rect(draw_list, x, y, w, h, ui_colour_of(colour), alpha, 0, 0.0f, 0.5f, 0.5f);
}

int32_t UiScrollList::fill_white(UiContext* ctx, float x, float y, float w, float h, float alpha) {
    return fill_rect_centred(ctx, x, y, w, h, alpha, 0xFFFFFFFFu);
}

int32_t UiScrollList::fill_row_colour(UiContext* ctx, float x, float y, float w, float h, float alpha) {
    uint32_t c = variant_colour_a;
    if (use_custom_row_colour) std::memcpy(&c, &custom_row_colour, sizeof c);
    return fill_rect_centred(ctx, x, y, w, h, alpha, c);
}

int32_t UiScrollList::fill_focus_rect(UiContext* ctx, float x, float y, float w, float h, float alpha) {
    return fill_rect_centred(ctx, x, y, w, h, alpha * highlight_factor(), ui_style_colour(ctx, 109));
}

void UiScrollList::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
    // In the other modes pulse_level keeps its last value. The pulse does not invalidate here,
    // since begin_cached_draw patches the accent's alpha into the kept geometry before it flushes.
    if (highlight_mode == kHighlightPulse) pulse.update(dt);
}

int32_t UiScrollList::on_pointer(lua_State* L, const PointerEventState* event) {
    int32_t index = -1;
    const bool over = hit_test(event->x, event->y);
    if (over) index = item_at(event->y);
    // A custom mode takes every event, those outside the list too, with index -1 there. The
    // handler gets the flag's address and so can change the mode.
    if (custom_pointer) return handle_pointer(L, event, &custom_pointer, index);
    if (over) {
        if (event->value != 0) {
            // Centring has to go first: in that mode the layout ignores first_visible, and
            // switching it off sets first_visible anew, which would undo a scroll made before.
            set_centre_selection(false);
            scroll_rows(event->value);
            return 0;
        }
        // Reports the item without selecting it. This test comes before wants_pointer_events, so
        // outside the custom mode handle_pointer gets only events over the selected item or an
        // unselectable one.
        if (is_selectable(index) && index != selected) {
            ui_push_pointer_report(L, true, index + 1, event->flag2);
            return 1;
        }
        if (wants_pointer_events()) return handle_pointer(L, event, &custom_pointer, index);
        if (event->flag2) {
            ui_push_pointer_report(L, false, 0, true);
            return 1;
        }
        return 0;
    }
    if (scroll_bar && event->flag2 && scroll_bar->hit_test(event->x, event->y)) {
        set_centre_selection(false);
        // A press above the thumb's centre scrolls back by one view of rows, one at or below it
        // forward by as many, and a bar without steps gives 0.
        const int64_t rows = int64_t{scroll_bar->page_direction(event->y)} * visible_row_count();
        scroll_rows(static_cast<int32_t>(std::clamp<int64_t>(rows, INT32_MIN, INT32_MAX)));
    }
    return 0;
}

void UiScrollList::attach_scroll_bar(UiScrollBar* bar) {
    // The new reference is taken before the old one is given back, so attaching the same bar again
    // cannot free it in between. Null just detaches.
    if (bar) bar->add_ref();
    if (scroll_bar) scroll_bar->release();
    scroll_bar = bar;
}

UiScrollList::~UiScrollList() {
    if (scroll_bar) scroll_bar->release();
}

// --- script class

namespace {

UiScrollList* list_self(lua_State* L) {
    auto* list = static_cast<UiScrollList*>(LuaBinding::to_native(L, &g_ui_scroll_list_class.descriptor, 1, nullptr));
    if (!list) luaL_argerror(L, 1, "UiScrollList expected");
    return list;
}


int list_attach_scroll_bar(lua_State* L) {
    UiScrollList* list = list_self(L);
    auto* bar = static_cast<UiScrollBar*>(LuaBinding::to_native(L, &g_ui_scroll_bar_class.descriptor, 2, nullptr));
    // A null result raises an error, so scripts can replace a bar but not detach it through this
    // call.
    if (!bar) return luaL_argerror(L, 2, "UiScrollBar expected");
    list->attach_scroll_bar(bar);
    return 0;
}

int list_refresh_selection(lua_State* L) {
    list_self(L)->refresh_selection();
    return 0;
}

int list_move_selection(lua_State* L) {
    UiScrollList* list = list_self(L);
    lua_pushboolean(L, list->move_selection(lua_check_int32(L, 2)));
    return 1;
}

int list_scroll_pages(lua_State* L) {
    UiScrollList* list = list_self(L);
    lua_pushboolean(L, list->scroll_pages(lua_check_int32(L, 2)));
    return 1;
}

int list_scroll_rows(lua_State* L) {
    UiScrollList* list = list_self(L);
    lua_pushboolean(L, list->scroll_rows(lua_check_int32(L, 2)));
    return 1;
}

int list_scroll_to_row(lua_State* L) {
    UiScrollList* list = list_self(L);
    list->scroll_to_row(lua_check_int32(L, 2));
    return 0;
}

int list_set_centre_selection(lua_State* L) {
    UiScrollList* list = list_self(L);
    list->set_centre_selection(lua_toboolean(L, 2) != 0);
    return 0;
}

int list_set_instant_scroll(lua_State* L) {
    UiScrollList* list = list_self(L);
    list->set_instant_scroll(lua_toboolean(L, 2) != 0);
    return 0;
}

int list_stop_scrolling(lua_State* L) {
    list_self(L)->stop_scrolling();
    return 0;
}

int list_item_count(lua_State* L) {
    lua_pushinteger(L, list_self(L)->item_count());
    return 1;
}

int get_selected(lua_State* L) {
    // Widened before the addition, as the largest int32 plus 1 would overflow. No selection reads
    // as 0.
    lua_pushinteger(L, int64_t{list_self(L)->selected} + 1);
    return 1;
}

int set_selected(lua_State* L) {
    UiScrollList* list = list_self(L);
    list->select(lua_check_position(L, 2));
    return 0;
}

int get_marked(lua_State* L) {
    lua_pushinteger(L, list_self(L)->marked + 1);
    return 1;
}

int set_marked(lua_State* L) {
    UiScrollList* list = list_self(L);
    // nil or a missing value clears the mark, which then reads back as 0.
    list->set_marked(lua_isnoneornil(L, 2) ? -1 : lua_check_position(L, 2));
    return 0;
}

int get_highlight_mode(lua_State* L) {
    return LuaBinding::push_enum_value(L, &g_ui_highlight_mode_enum.descriptor, list_self(L)->highlight_mode);
}

int set_highlight_mode(lua_State* L) {
    UiScrollList* list = list_self(L);
    list->set_highlight_mode(ui_enum_value(L, 2, g_ui_highlight_mode_enum));
    return 0;
}

constexpr LuaMethod kListMethods[] = {{"attach_scroll_bar", list_attach_scroll_bar},
                                      {"refresh_selection", list_refresh_selection},
                                      {"move_selection", list_move_selection},
                                      {"scroll_pages", list_scroll_pages},
                                      {"scroll_rows", list_scroll_rows},
                                      {"scroll_to_row", list_scroll_to_row},
                                      {"set_centre_selection", list_set_centre_selection},
                                      {"set_instant_scroll", list_set_instant_scroll},
                                      {"stop_scrolling", list_stop_scrolling},
                                      {"item_count", list_item_count}};

constexpr LuaProperty kListProperties[] = {{"selected", get_selected, set_selected},
                                           {"marked", get_marked, set_marked},
                                           {"highlight_mode", get_highlight_mode, set_highlight_mode}};

void list_members(LuaClassBuilder& b) {
    add_style_id_field(b, "accent_style", offsetof(UiScrollList, accent_style));
    b.field("visible_rows", &UiScrollList::visible_rows)
        .field("row_height", &UiScrollList::row_height)
        .field("row_spacing", &UiScrollList::row_spacing)
        .field("secondary_size", &UiScrollList::secondary_size)
        .add_bool_field("wrap", offsetof(UiScrollList, wrap))
        .field("scroll_duration", &UiScrollList::scroll_duration)
        .add_member("scroll_easing", &UiScrollList::scroll_easing, ui_set_enum_byte_member<g_ui_easing_class, kUiEasingCount>,
                    ui_push_enum_byte_member<g_ui_easing_class>)
        .add_bool_field("option_a", offsetof(UiScrollList, option_a));
    add_style_id_field(b, "alternate_style", offsetof(UiScrollList, alternate_style));
    b.add_bool_field("option_b", offsetof(UiScrollList, option_b))
        .add_value_field<g_colour32_class>("tint_colour", offsetof(UiScrollList, tint_colour))
        .add_bool_field("use_custom_row_colour", offsetof(UiScrollList, use_custom_row_colour))
        .add_value_field<g_colour32_class>("custom_row_colour", offsetof(UiScrollList, custom_row_colour))
        .add_value_field<g_colour32_class>("custom_row_colour_b", offsetof(UiScrollList, custom_row_colour_b));
}

// The numbers have to match UiHighlightMode, as highlight_factor and update compare the stored
// mode with those constants.
constexpr LuaEnumValue kHighlightModes[] = {{"pulse", 0}, {"steady", 1}, {"hidden", 2}};
const LuaClassSpec kHighlightModeSpec{.name = "UiHighlightMode", .bound = &g_ui_highlight_mode_enum,
                                      .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kHighlightModes,
                                      .enum_default = &kHighlightModes[0]};
LUA_REGISTER_CLASS(kHighlightModeSpec);

LuaBoundClass* const kListPrerequisites[] = {&g_ui_highlight_mode_enum, &g_ui_scroll_bar_class, &g_colour32_class,
                                             &g_ui_constants_class, &g_ui_easing_class};

// Has no construct entry, unlike the scroll bar's spec: it registers the methods, properties and
// fields that the lists share.
const LuaClassSpec kScrollListSpec{.name = "UiScrollList",
                                   .bound = &g_ui_scroll_list_class,
                                   .base = &g_ui_node_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 16,
                                   .bound_part_offset = lua_bound_part_offset<UiScrollList>(),
                                   .push = ui_node_push_callback,
                                   .methods = kListMethods,
                                   .properties = kListProperties,
                                   .members = list_members,
                                   .prerequisites = kListPrerequisites};
LUA_REGISTER_CLASS(kScrollListSpec);

}  // namespace
