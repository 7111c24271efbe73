// The icon column: entries, selection with locked entries skipped, drawing, pointer, script class.
#include "ui/widgets/ui_icon_column.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ui/controls/ui_tweens.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_scroll_list.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Keeps a list of icon entries, moves one selection among the unlocked ones, and draws them as
// rows at a pitch of cell height plus row spacing. Scripts drive it through the Lua class at the
// bottom; pointer events are reported back to the script and do not change the selection here. A
// change of selection starts tweens that write into the entries' emphasis, and update runs them
// and invalidates the cached draw list, which draw_content then rebuilds. Tweens hold pointers
// into the entries, so entries are dropped through clear_items.
LuaBoundClass g_ui_icon_column_class;

namespace {

constexpr float kEntryPopSeconds = kEntryIconMargin;
constexpr uint8_t kQuadInOut = 3;
constexpr int32_t kLockSprite = 130;
constexpr int32_t kInputIcon = 4;
constexpr int32_t kInputIconAlt = 38;
constexpr int32_t kEntryBox = 1;
constexpr Colour32 kEntryBoxColour{255, 255, 255, 255};

}  // namespace

UiIconEntry::~UiIconEntry() {
    named_resource_release(icon);
    named_resource_release(overlay_icon);
    name_release(label);
}

UiIconColumn::UiIconColumn(UiEnvironment* environment) : UiNode(environment, 256, 256) {
    if (environment) {
        resource_service = static_cast<NamedResourceService*>(environment->find(kEnvTextureService));
        variant_source = static_cast<PlayerService*>(environment->find(kVariantSourceName));
    }
}

UiIconColumn::~UiIconColumn() { clear_items(); }

// The recorded quads were built from the entries' icon textures, so the list is emptied together
// with the entries before the base class disposes the node.
void UiIconColumn::dispose() {
    clear_items();
    if (draw_list) draw_list->clear();
    UiNode::dispose();
}

void UiIconColumn::update(float dt) {
    if (tweens.count() > 0) {
        tweens.update(dt);
        invalidate();
    }
    update_children(dt);
}

// Each row counts its spacing, the last one included: 3 rows of 40 with a spacing of 5 give 135.
// draw_content and on_pointer compute the same pitch, so the three have to change together.
float UiIconColumn::height() { return (row_spacing + cell_height) * static_cast<float>(count()); }

bool UiIconColumn::hit_test(float x, float y) {
    const float left = absolute_x();
    return x >= left && x <= left + cell_width && contains_y(y);
}

void UiIconColumn::add_item(bool locked, NameHandle* label, const char* icon, const char* overlay) {
    auto e = std::make_unique<UiIconEntry>();
    e->icon = resource_service && icon ? resource_service->acquire(icon) : nullptr;
    e->overlay_icon = resource_service && overlay ? resource_service->acquire(overlay) : nullptr;
    // A null label leaves the empty name set by the entry's constructor.
    if (label) name_assign(e->label, label);
    e->emphasis = normal_scale;
    e->locked = locked ? 1 : 0;
    entries.push_back(std::move(e));
}

void UiIconColumn::clear_items() {
    clear_tweens();  // they point at the entries' emphasis
    entries.clear();
    selected = -1;
}

void UiIconColumn::select(int32_t index) {
    if (index < -1 || index >= count()) index = -1;
    if (index == selected) return;
    if (selected >= 0) {
        UiIconEntry& old = *entries[static_cast<size_t>(selected)];
        // Starts from the present emphasis, so an entry left in the middle of its pop shrinks
        // without a jump.
        add_tween(new FloatTween(&old.emphasis, old.emphasis, normal_scale, 0.0f, kEntryPopSeconds, kQuadInOut));
    }
    selected = index;
    if (index >= 0) {
        UiIconEntry& e = *entries[static_cast<size_t>(index)];
        // Two legs on the same float: up to 1.2 at once, then from 1.2 to 1 after a delay as long
        // as the first leg. If the two times differ, the legs overlap or leave a pause.
        add_tween(new FloatTween(&e.emphasis, e.emphasis, kEntryEmphasisPeak, 0.0f, kEntryPopSeconds, kQuadInOut));
        add_tween(new FloatTween(&e.emphasis, kEntryEmphasisPeak, 1.0f, kEntryPopSeconds, kEntryPopSeconds, kQuadInOut));
    }
}

// Aims at selected + delta, or at the opposite end when that is out of range; the excess is not
// carried over, so +3 from index 2 of 4 gives 0, not 1. From there it steps in the direction of
// delta to the first unlocked entry. If none is found the selection becomes -1. The result is
// always true.
bool UiIconColumn::move_selection(int32_t delta) {
    const int32_t n = count();
    const int32_t step = delta < 0 ? -1 : 1;
    // 64-bit, so a large delta from a script cannot overflow the sum.
    int64_t t = static_cast<int64_t>(selected) + delta;
    bool wrapped = false;
    if (t >= n) {
        t = 0;
        wrapped = true;
    } else if (t < 0) {
        t = n - 1;
        wrapped = true;
    }
    // Wraps once at most, which ends the search when every entry is locked. With 4 entries, 2 and
    // 3 locked and 1 selected, a move by 1 tries 2 and 3, wraps to 0 and stops there if 0 is free.
    while (t >= 0 && t < n && entries[static_cast<size_t>(t)]->locked) {
        t += step;
        if (t < 0 || t >= n) {
            if (wrapped) break;
            t = t < 0 ? n - 1 : 0;
            wrapped = true;
        }
    }
    if (t >= 0 && t < n && !entries[static_cast<size_t>(t)]->locked) select(static_cast<int32_t>(t));
    else selected = -1;
    invalidate();
    return true;
}

void UiIconColumn::refresh_selection() {
    if (entries.empty()) {
        selected = -1;
        return;
    }
    // Turns -1 into 0 and an index past the end into the last entry; the move by 0 then steps
    // forward only if that entry is locked. The empty case has to be gone first, as clamp needs an
    // upper bound not below the lower one.
    select(std::clamp(selected, 0, count() - 1));
    move_selection(0);
}

void UiIconColumn::draw_entry(UiContext* ctx, const UiIconEntry& e, float x, float y, float alpha, bool is_selected) {
    const UiStyleVariant& v = style_variant;
    // Colour slots of the variant: 1 for a plain row, 0 for a selected row with the input icon, 2
    // for a selected row without it.
    const int32_t background = !is_selected ? 1 : (show_leading_icon ? 0 : 2);
    const Colour32 tint = ui_colour_of(v.colour(*ctx, 3));
    if (is_selected) ctx->draw_list_item_piece_g(draw_list, x, y, cell_width, cell_height, alpha);
    ctx->fill_rect(draw_list, x, y, cell_width, cell_height, ui_colour_of(v.colour(*ctx, background)), alpha, 0, 0.0f,
                   0.5f, 0.5f);
    if (e.icon) {
        // The icon is a square inset by a tenth of the cell height: a height of 50 leaves a margin
        // of 5 and a side of 40.
        const float m = cell_height * kEntryIconMargin, side = cell_height - 2.0f * m;
        // Tinted, turned with the node about the icon's centre.
        if (DrawElement2D* q = draw_list->append_element(e.icon->texture_resource())) {
            q->set_rotated_quad(x + m, y + m, side, side, world_rotation(), 0.0f, 0.0f, 1.0f, 1.0f, tint.r, tint.g, tint.b,
                                ui_trunc_byte(static_cast<float>(tint.a) * alpha), 0.5f, 0.5f);
            q->alpha = 255;
            q->blend = 0;
            q->draw_flags = 0;
        }
    }
    if (e.locked) {
        // The anchor places the sprite's centre as a share of the cell: with 0.75, a cell 100 wide
        // and a sprite 20 wide, the left edge is at x + 65 before rounding down.
        const float w = ctx->piece_width(kLockSprite), h = ctx->piece_height(kLockSprite);
        ctx->draw_sprite(draw_list, kLockSprite, 0, std::floor(x + cell_width * icon_anchor - w * 0.5f),
                         std::floor(y + cell_height * icon_anchor - h * 0.5f), w, h, 0.0f, tint, alpha, 0);
    }
    if (is_selected && show_leading_icon)
        ctx->draw_icon_anchored(x, icon_anchor, cell_width, y, icon_anchor, cell_height, draw_list, alpha,
                                alt_input_icon ? kInputIconAlt : kInputIcon, 1.0f);
    ui_draw_skin_piece(kEntryBox, draw_list, *ctx, kEntryBoxColour, x, y, cell_width, cell_height, alpha, 0.0f, 3);
}

void UiIconColumn::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    const int32_t v = ui_current_variant(variant_source, -1);
    // Checked on each draw, before the cache test, so a changed variant recolours the rows in the
    // same call.
    if (v != cached_variant) {
        cached_variant = v;
        ui_select_style_variant(style_variant, v);
        invalidate();
    }
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y0 = absolute_y(), alpha = world_alpha();
        const int32_t n = count();
        ctx->draw_list_item_piece_g(draw_list, x, y0, cell_width, static_cast<float>(n) * cell_height, alpha * 0.5f);
        const float pitch = row_spacing + cell_height;
        for (int32_t i = 0; i < n; ++i)
            if (i != selected) draw_entry(ctx, *entries[static_cast<size_t>(i)], x, y0 + pitch * static_cast<float>(i), alpha, false);
        if (selected >= 0 && selected < n)
            draw_entry(ctx, *entries[static_cast<size_t>(selected)], x, y0 + pitch * static_cast<float>(selected), alpha, true);
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

int32_t UiIconColumn::on_pointer(lua_State* L, const PointerEventState* event) {
    if (!hit_test(event->x, event->y) || entries.empty()) return 0;
    const float pitch = row_spacing + cell_height;
    if (pitch <= 0.0f) return 0;
    const float d = event->y - absolute_y();
    // The edge between two rows belongs to the upper one: with a pitch of 60, d = 60 gives row 0,
    // 61 gives row 1 and 120 still gives row 1.
    const int32_t g = !(d > pitch) ? 0 : ui_trunc_int(std::ceil(d / pitch)) - 1;
    if (g >= count()) return 0;
    const bool locked = entries[static_cast<size_t>(g)]->locked != 0;
    bool hover, action;
    // A locked row reports nothing. The selected row reports a press but no hover, and other rows
    // report hover on every event inside them, with flag1 passed on as the action.
    if (locked || g == selected) {
        hover = false;
        action = !locked && event->flag1;
    } else {
        hover = true;
        action = event->flag1;
    }
    if (!hover && !action) return 0;
    // Rows go to the script 1-based; the report is left on top of the stack, where hover is added
    // to it.
    ui_push_pointer_report(L, true, g + 1, action);
    lua_pushboolean(L, hover);
    lua_setfield(L, -2, "hover");
    return 1;
}

// --- script class

namespace {

UiIconColumn* column(lua_State* L) { return lua_self<UiIconColumn>(L, g_ui_icon_column_class); }

int ic_clear_items(lua_State* L) {
    column(L)->clear_items();
    return 0;
}
int ic_add_item(lua_State* L) {
    UiIconColumn* c = column(L);
    const bool locked = lua_toboolean(L, 2) != 0;
    luaL_checkstring(L, 3);
    const char* icon = luaL_checkstring(L, 4);
    const char* overlay = lua_isnoneornil(L, 5) ? nullptr : luaL_checkstring(L, 5);
    NameHandle* label = nullptr;  // made once every argument is known good
    LuaBinding::read_name_arg(L, 3, &label);
    c->add_item(locked, label, icon, overlay);
    // The entry keeps its own reference through name_assign, so this one is given back.
    name_release(label);
    return 0;
}
int ic_refresh_selection(lua_State* L) {
    column(L)->refresh_selection();
    return 0;
}
int ic_move_selection(lua_State* L) {
    UiIconColumn* c = column(L);
    lua_pushboolean(L, c->move_selection(lua_check_int32(L, 2)));
    return 1;
}
int ic_get_selected(lua_State* L) {
    lua_pushinteger(L, column(L)->selected + 1);
    return 1;
}
int ic_set_selected(lua_State* L) {
    UiIconColumn* c = column(L);
    c->select(lua_check_position(L, 2));
    return 0;
}
int ic_emphasis_at(lua_State* L) {
    UiIconColumn* c = column(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // Compared as lua_Integer before the cast, so a huge index gives nil and does not wrap.
    if (i < 1 || i > c->count()) return lua_pushnil(L), 1;
    lua_pushnumber(L, c->entries[static_cast<size_t>(i - 1)]->emphasis);
    return 1;
}
constexpr LuaMethod kMethods[] = {{"clear_items", ic_clear_items},
                                  {"add_item", ic_add_item},
                                  {"refresh_selection", ic_refresh_selection},
                                  {"move_selection", ic_move_selection},
                                  {"emphasis_at", ic_emphasis_at}};
// A property with a setter, so a write from a script goes through select and starts the tweens.
constexpr LuaProperty kProperties[] = {{"selected", ic_get_selected, ic_set_selected}};
void members(LuaClassBuilder& b) {
    b.field("cell_width", &UiIconColumn::cell_width)
        .field("cell_height", &UiIconColumn::cell_height)
        .field("normal_scale", &UiIconColumn::normal_scale)
        .field("icon_anchor", &UiIconColumn::icon_anchor)
        .field("row_spacing", &UiIconColumn::row_spacing)
        .add_bool_field("show_leading_icon", offsetof(UiIconColumn, show_leading_icon))
        .field("selected_scale", &UiIconColumn::selected_scale)
        .add_bool_field("alt_input_icon", offsetof(UiIconColumn, alt_input_icon));
}
const LuaClassSpec kIconColumnSpec{.name = "UiIconColumn",
                                   .bound = &g_ui_icon_column_class,
                                   .base = &g_ui_node_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiIconColumn>,
                                   .bound_part_offset = lua_bound_part_offset<UiIconColumn>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiIconColumn>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiIconColumn>,
                                   .methods = kMethods,
                                   .properties = kProperties,
                                   .members = members};
LUA_REGISTER_CLASS(kIconColumnSpec);

}  // namespace
