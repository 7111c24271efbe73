// Ranked table entries, their script reading rules and order, and the ordered table panel.
#include "ui/controls/ui_rank_table.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "script/binding/stack_ref.h"
#include "ui/core/ui_context.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_ordered_table_panel_class;

// Each key decides only when the ones before it tie, and a full tie gives false both ways, as the
// strict ordering of std::sort requires. With equal `order`, a value_b of 50 goes before 40
// whatever value_a holds.
bool rank_entry_before(const RankEntry& p, const RankEntry& q) {
    if (p.order != q.order) return p.order < q.order;
    if (p.value_b != q.value_b) return p.value_b > q.value_b;
    if (p.value_a != q.value_a) return p.value_a > q.value_a;
    return std::strcmp(ui_name_text(p.name), ui_name_text(q.name)) < 0;  // strcmp compares unsigned bytes
}

// RankEntry declares no destructor, so freeing the vector alone would keep the references to the
// names; they are dropped here row by row.
RankEntryList::~RankEntryList() {
    for (RankEntry& e : rows) {
        NameQuad::release(&e.extras);
        name_release_and_clear(e.name);
    }
}

namespace {

// An integer field of the entry table at `index`; a script error naming the field otherwise.
int32_t integer_field(lua_State* L, int index, const char* field) {
    lua_getfield(L, index, field);
    // The type test is strict: a string such as "12" is refused although Lua could convert it.
    if (lua_type(L, -1) != LUA_TNUMBER) luaL_error(L, "entry field '%s': number expected, got %s", field, luaL_typename(L, -1));
    const int32_t v = lua_to_int32(L, -1, field);
    lua_pop(L, 1);
    return v;
}

bool is_integer_key(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TNUMBER) return false;
    const lua_Number n = lua_tonumber(L, index);
    // Infinity equals its own floor and passes, as 3.0 does, while 2.5 fails; a caller that uses
    // the key as a position must still test its range.
    return n == std::floor(n);
}

}  // namespace

void RankEntryList::append_from(lua_State* L, int index, bool with_extras) {
    // The pushes below move the top of the stack, so a relative index is made absolute first: with
    // five values on the stack, -1 becomes 5.
    if (index < 0) index = lua_gettop(L) + index + 1;
    luaL_checktype(L, index, LUA_TTABLE);
    // Every field is checked before anything is kept, so that an error leaves nothing half-made.
    const int32_t order = integer_field(L, index, "order");
    const int32_t value_a = integer_field(L, index, "value_a");
    const int32_t value_b = integer_field(L, index, "value_b");
    lua_getfield(L, index, "name");
    if (lua_type(L, -1) != LUA_TSTRING) luaL_error(L, "entry field 'name': string expected, got %s", luaL_typename(L, -1));
    // `extras` is only checked for being a table and popped again, which leaves the name on top
    // for lua_tolstring.
    if (with_extras) {
        lua_getfield(L, index, "extras");
        if (!lua_istable(L, -1)) luaL_error(L, "entry field 'extras': table expected, got %s", luaL_typename(L, -1));
        lua_pop(L, 1);
    }
    size_t length = 0;
    const char* name = lua_tolstring(L, -1, &length);
    RankEntry entry{};
    entry.order = order;
    entry.value_a = value_a;
    entry.value_b = value_b;
    entry.name = StringPool::instance().intern(name, static_cast<uint32_t>(length));
    NameQuad::init(&entry.extras);
    // The pop follows the interning, since the pointer from lua_tolstring is only sure to hold
    // while the string is on the stack.
    lua_pop(L, 1);
    // The vector's copy takes over the name references; `entry` itself is not released, or the row
    // would point at dropped names.
    rows.push_back(entry);
    if (!with_extras) return;
    // The entry is owned by the list from here on; extras go into it by position, so that an error
    // of a traversal leaves the entry whole.
    const size_t at = rows.size() - 1;
    lua_getfield(L, index, "extras");
    lua_for_each_pair(L, lua_gettop(L), [&](int key, int value) {
        if (!is_integer_key(L, key) || lua_type(L, value) != LUA_TSTRING) return;  // outside the entry
        // Compared as the number it is: an infinite or huge key is none of the four.
        const lua_Number position = lua_tonumber(L, key);
        // The range is tested before the cast because converting an out-of-range double to int32_t
        // is undefined. Key 4 fills names[3]; key 5 is passed over without an error.
        if (!(position >= 1 && position <= 4)) return;
        const auto k = static_cast<int32_t>(position);
        size_t n = 0;
        const char* text = lua_tolstring(L, value, &n);
        ui_name_take(rows[at].extras.names[k - 1], StringPool::instance().intern(text, static_cast<uint32_t>(n)));
    });
    lua_pop(L, 1);
}

void RankEntryList::set_data(lua_State* L, int index) {
    if (index < 0) index = lua_gettop(L) + index + 1;
    lua_for_each_pair(L, index, [&](int key, int value) {
        if (!is_integer_key(L, key)) luaL_error(L, "entry list key: integer expected, got %s", luaL_typename(L, key));
        // Rows stay in traversal order here; they are put in rank order by the next add_entry or
        // sort.
        append_from(L, value, true);
    });
}

void RankEntryList::add_entry(lua_State* L, int index) {
    append_from(L, index, false);
    sort();
}

// std::sort is not stable, so entries that tie on all four keys may land in either order.
void RankEntryList::sort() { std::sort(rows.begin(), rows.end(), rank_entry_before); }

// ---- the ordered table panel

namespace {
// kMid is at once the share of the name column, the height of the text line within a row and an
// argument of the band's fill_rect; changing it moves all three.
constexpr float kC1 = 0.02f, kMid = 0.5f, kC3 = 0.62f, kC4 = 0.88f, kFit = 1.0f;
constexpr int32_t kTextSlot = 5;
}  // namespace

UiOrderedTablePanel::UiOrderedTablePanel(UiEnvironment* environment)
    : UiDataPanel(environment, UiPanelPainter::kImageOrBase), entries(std::make_unique<RankEntryList>()) {}

UiOrderedTablePanel::~UiOrderedTablePanel() { ui_handle_release(row_image); }

void UiOrderedTablePanel::dispose() {
    UiDataPanel::dispose();
    ui_handle_release(row_image);
    // A null `entries` marks the panel as disposed: populate, draw_panel and the script methods
    // test it and then do nothing.
    entries.reset();
}

void UiOrderedTablePanel::populate(const char* row_image_name) {
    if (entries) ui_handle_take(row_image, services.acquire(row_image_name));
}

bool UiOrderedTablePanel::draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y,
                                     float w, float h, float s, float, float, float a, bool) {
    (void)h;
    if (!entries || !list || !ctx) return true;
    const int32_t count = entries->count();
    // Loading holds the panel back only when there are rows to draw; an empty table does not wait
    // for its image.
    if (count > 0 && row_image && !row_image->is_loaded()) return false;
    float iw = 0.0f, ih = 0.0f;
    if (count > 0 && row_image) {
        const float ph = ui_handle_height(row_image) * s;
        // The image shrinks to the row height and is not enlarged: 60 high in a row of 30 gives
        // 0.5, which halves the width too, while 20 high gives 1.5, capped at 1. A height of 0
        // gives 0 instead of a division by zero.
        const float f = ph > 0.0f ? std::min(row_height / ph, kFit) : 0.0f;
        iw = ui_handle_width(row_image) * s * f;
        ih = ph * f;
    }
    const float c1 = x + w * kC1, c2 = x + w * kMid, c3 = x + w * kC3, c4 = x + w * kC4;
    const Colour32 text = ui_panel_style(ctx, kRankTextStyle);
    for (int32_t i = 0; i < std::min(count, kRankPanelRows); ++i) {
        const RankEntry& e = entries->rows[static_cast<size_t>(i)];
        // At the default pitch of 35 and height of 30, row 2 starts 70 below y with its text line
        // at 85, and 5 stay free between rows.
        const float top = std::floor(y + static_cast<float>(i) * row_pitch);
        const float line = std::floor(y + static_cast<float>(i) * row_pitch + row_height * kMid);
        if (row_image) ui_draw_picture(list, row_image, c3, top, iw, ih, Colour32{255, 255, 255, 255}, a);
        Name order = Name::adopt(ui_int_text(e.order));
        Name va = Name::adopt(ui_int_text(e.value_a));
        Name vb = Name::adopt(ui_int_text(e.value_b));
        ctx->draw_text(target, list, order.get()->c_str(), kTextSlot, s, text, c1, line, a, nullptr);
        ctx->draw_text(target, list, ui_name_text(e.name), kTextSlot, s, text, c2, line, a, nullptr);
        ctx->draw_text(target, list, va.get()->c_str(), kTextSlot, s, text, c3 + iw, line, a, nullptr);
        ctx->draw_text(target, list, vb.get()->c_str(), kTextSlot, s, text, c4, line, a, nullptr);
        ctx->fill_rect(list, x, top, w, row_height, i % 2 ? kRankBandOdd : kRankBandEven, kMid, 0, 0.0f, 0.5f, 0.5f);
    }
    cache_valid_b = 1;
    return true;
}

namespace {

UiOrderedTablePanel* panel(lua_State* L) { return lua_self<UiOrderedTablePanel>(L, g_ui_ordered_table_panel_class); }
// populate(number, row image name): the number is accepted and not used.
int panel_populate(lua_State* L) {
    UiOrderedTablePanel* p = panel(L);
    lua_check_int32(L, 2);
    p->populate(luaL_checkstring(L, 3));
    return 0;
}
int panel_set_data(lua_State* L) {
    UiOrderedTablePanel* p = panel(L);
    if (p->entries) p->entries->set_data(L, 2);
    return 0;
}
int panel_add_entry(lua_State* L) {
    UiOrderedTablePanel* p = panel(L);
    if (p->entries) p->entries->add_entry(L, 2);
    return 0;
}
constexpr LuaMethod kMethods[] = {{"populate", panel_populate},
                                  {"set_data", panel_set_data},
                                  {"add_entry", panel_add_entry},
                                  {"set_image", ui_panel_set_image<UiOrderedTablePanel, g_ui_ordered_table_panel_class>}};
const LuaClassSpec kSpec = ui_panel_class<UiOrderedTablePanel>("UiOrderedTablePanel", &g_ui_ordered_table_panel_class, kMethods);
LUA_REGISTER_CLASS(kSpec);

}  // namespace
