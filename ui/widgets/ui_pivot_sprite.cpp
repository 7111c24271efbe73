// The pivot sprite and the sprite strip: their sizes, drawing and script classes.
#include "ui/widgets/ui_pivot_sprite.h"

#include <algorithm>
#include <cstring>

#include "script/binding/named_resource_service.h"
#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

// Draws single atlas sprites and strips of them as nodes, and exposes both to Lua. Each node keeps
// its draw list as a cache: draw_content rebuilds it when the cache is invalid or the atlas has
// changed, and otherwise just flushes it. A size set on the node wins when above 0; failing that,
// the pivot sprite measures its atlas rectangle and the strip measures its entries. The pivot
// sprite looks up its tint at each rebuild, while a strip entry keeps the colour and size worked
// out when it was added.
LuaBoundClass g_ui_pivot_sprite_class;
LuaBoundClass g_ui_sprite_strip_class;
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_vec4_class;

float ui_sprite_natural_w(const UiContext* ctx, int32_t sprite) {
    if (!ctx || sprite < 0 || sprite >= kUiAtlasCount) return 0.0f;
    // Atlas rectangles hold texture coordinates (draw_content passes them on as a UvRect), so the
    // difference needs the scale to become a size. A null context gives 0, like an id out of
    // range.
    return (ctx->atlas[sprite].right - ctx->atlas[sprite].left) * kAtlasPixelScale;
}
float ui_sprite_natural_h(const UiContext* ctx, int32_t sprite) {
    if (!ctx || sprite < 0 || sprite >= kUiAtlasCount) return 0.0f;
    return (ctx->atlas[sprite].bottom - ctx->atlas[sprite].top) * kAtlasPixelScale;
}

void UiPivotSprite::clear_sprite() {
    sprite = kUiNoSprite;
    invalidate();
}

// The id is stored unchecked. One outside the atlas measures 0 and draws nothing, because the size
// helpers and draw_content test the range before they index the atlas.
void UiPivotSprite::set_sprite(int32_t id) {
    sprite = id;
    invalidate();
}

float UiPivotSprite::width() {
    const float w = UiNode::width();
    return w > 0.0f ? w : ui_sprite_natural_w(context, sprite);
}
float UiPivotSprite::height() {
    const float h = UiNode::height();
    return h > 0.0f ? h : ui_sprite_natural_h(context, sprite);
}

void UiPivotSprite::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    // The cached quad carries texture coordinates, so a changed atlas makes it stale even if the
    // node itself did not change.
    if (!is_cache_valid() || ctx->atlas_changed) {
        // Cleared before the sprite is tested, so that a node whose sprite was removed ends up
        // with an empty list and not its old quad.
        draw_list->clear();
        Colour32 tint{};
        if (sprite >= 0 && sprite < kUiAtlasCount && ui_widget_tint(*ctx, colour, custom_colour, &tint)) {
            const float w = width(), h = height(), s = world_scale();
            const float sw = ui_floor(s * w), sh = ui_floor(s * h);
            // sw - w is the growth caused by scaling, and a kUiCentring share of it is taken off
            // the position, which keeps that point of the sprite in place. At w 20 and scale 1.5,
            // sw is 30 and the left edge moves back by 10 * kUiCentring before flooring.
            const float x = ui_floor(absolute_x() - (sw - w) * kUiCentring);
            const float y = ui_floor(absolute_y() - (sh - h) * kUiCentring);
            const UiAtlasRect r = ui_flip_rect(ctx->atlas[sprite], flip);
            TextureResource* atlas = ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr;
            // Shape 0 turns the quad by its angle about the pivot.
            draw_list->add_quad(atlas, x, y, sw, sh, UvRect{r.left, r.top, r.right, r.bottom}, 0, world_rotation(), tint,
                                world_alpha(), 0, 0, pivot_x, pivot_y);
        }
        // Marked valid even when no quad was added; otherwise a node without a sprite or tint
        // would rebuild on every draw.
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

// A negative size is resolved here, against the atlas of this moment, and stored; a later atlas
// change re-reads the sprite but not the entry's size. A size of 0 is kept as 0.
void UiSpriteStrip::add(int32_t sprite, uint32_t colour, float w, float h, int32_t flip, bool bottom_align) {
    entries.push_back({sprite, colour, w < 0.0f ? ui_sprite_natural_w(context, sprite) : w,
                       h < 0.0f ? ui_sprite_natural_h(context, sprite) : h, flip, bottom_align});
}

float UiSpriteStrip::width() {
    const float w = UiNode::width();
    if (w > 0.0f) return w;
    float out = 0.0f;
    // Widths add up along a row, while a column is as wide as its widest entry: entries 10 and 30
    // wide give 40 in a row and 30 in a column. An empty strip gives 0.
    for (const StripEntry& e : entries) out = horizontal ? out + e.width : std::max(out, e.width);
    return out;
}

float UiSpriteStrip::height() {
    const float h = UiNode::height();
    if (h > 0.0f) return h;
    float out = 0.0f;
    // The mirror of width(): the tallest entry in a row, the sum in a column.
    for (const StripEntry& e : entries) out = horizontal ? std::max(out, e.height) : out + e.height;
    return out;
}

void UiSpriteStrip::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        float x = absolute_x(), y = absolute_y();
        // Read once before the loop, because height() walks all the entries when the node has no
        // height of its own.
        const float H = height(), opacity = world_alpha(), turn = world_rotation();
        for (const StripEntry& e : entries) {
            Colour32 c;
            // The packed value has its first component in the lowest byte; copying the bytes turns
            // it into a Colour32 without a pointer cast.
            std::memcpy(&c, &e.colour, sizeof c);
            // Bottom alignment is measured against the height of the whole strip: in a row 40
            // high, an entry 16 high is drawn 24 below the top.
            ctx->draw_sprite_ex(draw_list, e.sprite, e.flip, x, e.bottom_align ? y + H - e.height : y, e.width, e.height,
                                turn, c, opacity, false, 0, 0.0f, 3);
            // Entries are laid out in the order they were added, each starting where the one
            // before it ends, with no gap.
            if (horizontal)
                x += e.width;
            else
                y += e.height;
        }
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

template <typename T>
T* widget_self(lua_State* L, LuaBoundClass& bound, const char* expected) {
    // luaL_argerror does not return, so callers can use the result without a null test.
    auto* p = static_cast<T*>(LuaBinding::to_native(L, &bound.descriptor, 1, nullptr));
    if (!p) luaL_argerror(L, 1, expected);
    return p;
}

UiPivotSprite* pivot_self(lua_State* L) { return widget_self<UiPivotSprite>(L, g_ui_pivot_sprite_class, "UiPivotSprite expected"); }
UiSpriteStrip* strip_self(lua_State* L) { return widget_self<UiSpriteStrip>(L, g_ui_sprite_strip_class, "UiSpriteStrip expected"); }

int pivot_clear_sprite(lua_State* L) {
    pivot_self(L)->clear_sprite();
    return 0;
}
int pivot_set_image(lua_State* L) {
    // The object is resolved before the other arguments are read, so a wrong self is reported
    // first.
    UiPivotSprite* p = pivot_self(L);
    p->set_sprite(ui_enum_value(L, 2, g_ui_sprite_id_enum));
    return 0;
}
int pivot_set_pivot(lua_State* L) {
    UiPivotSprite* p = pivot_self(L);
    p->set_pivot(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

constexpr LuaMethod kPivotMethods[] = {
    {"clear_sprite", pivot_clear_sprite}, {"set_image", pivot_set_image}, {"set_pivot", pivot_set_pivot}};

void pivot_members(LuaClassBuilder& b) {
    b.add_member("sprite", &UiPivotSprite::sprite, ui_set_enum_int_member<g_ui_sprite_id_enum, 0>,
                 ui_push_enum_int_member<g_ui_sprite_id_enum>)
        .add_member("colour", &UiPivotSprite::colour, ui_set_enum_int_member<g_ui_style_id_enum, 0>,
                    ui_push_enum_int_member<g_ui_style_id_enum>)
        .add_value_field<g_colour32_class>("custom_colour", offsetof(UiPivotSprite, custom_colour))
        .add_member("flip", &UiPivotSprite::flip, ui_set_enum_int_member<g_sprite_flip_mode_enum, 0>,
                    ui_push_enum_int_member<g_sprite_flip_mode_enum>);
}

// The optional tail of both add methods: width, height, flip, bottom alignment (nil: absent).
void add_entry(lua_State* L, UiSpriteStrip* s, int32_t sprite, uint32_t colour) {
    // -1 stands for an absent size, which add() turns into the natural one. Nil counts as absent
    // too, so s:add_sprite(id, nil, nil, 12) sets a height of 12 and keeps the natural width.
    const float w = lua_isnoneornil(L, 4) ? -1.0f : static_cast<float>(luaL_checknumber(L, 4));
    const float h = lua_isnoneornil(L, 5) ? -1.0f : static_cast<float>(luaL_checknumber(L, 5));
    const int32_t flip = lua_isnoneornil(L, 6) ? 0 : ui_enum_value(L, 6, g_sprite_flip_mode_enum);
    // Lua truth applies: 0 and the empty string count as true, and just nil, false or a missing
    // argument leave the entry aligned to the top.
    const bool bottom = !lua_isnoneornil(L, 7) && lua_toboolean(L, 7);
    s->add(sprite, colour, w, h, flip, bottom);
}

int strip_add_sprite(lua_State* L) {
    UiSpriteStrip* s = strip_self(L);
    const int32_t sprite = ui_enum_value(L, 2, g_ui_sprite_id_enum);
    uint32_t colour = kStripDefaultColour;
    if (!lua_isnoneornil(L, 3)) {
        const int32_t style = ui_enum_value(L, 3, g_ui_style_id_enum);
        // The id indexes the style table directly below, so one out of range raises a Lua error
        // before anything is added.
        if (style < 0 || style >= kUiStyleCount) return luaL_argerror(L, 3, "style id outside the style table");
        // The style's colour is copied into the entry, so later edits to the style table do not
        // reach it. Without a context the default colour stays.
        if (s->context) colour = s->context->style[style];
    }
    add_entry(L, s, sprite, colour);
    return 0;
}

int strip_add_sprite_coloured(lua_State* L) {
    UiSpriteStrip* s = strip_self(L);
    const int32_t sprite = ui_enum_value(L, 2, g_ui_sprite_id_enum);
    const auto* v = static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 3, nullptr));
    if (!v) return luaL_argerror(L, 3, "Vec4 expected");
    uint32_t colour = 0;
    // Lane 0 goes to the lowest byte, the layout StripEntry expects: scaled lanes of 1, 2, 3 and 4
    // pack to 0x04030201. The mask keeps a lane from spilling into its neighbours' bytes.
    for (int32_t k = 0; k < 4; ++k)
        colour |= (static_cast<uint32_t>(ui_trunc_int(v->lanes[k] * kUiColourScale)) & 0xFFu) << (8 * k);
    add_entry(L, s, sprite, colour);
    return 0;
}

constexpr LuaMethod kStripMethods[] = {{"add_sprite", strip_add_sprite},
                                       {"add_sprite_coloured", strip_add_sprite_coloured}};

void strip_members(LuaClassBuilder& b) { b.add_bool_field("horizontal", offsetof(UiSpriteStrip, horizontal)); }

// The classes the members lean on: custom_colour is exposed through the Colour32 class. The strip
// lists Vec4 instead, since add_sprite_coloured reads its colour from one.
LuaBoundClass* const kPivotPrerequisites[] = {&g_ui_constants_class, &g_colour32_class};
LuaBoundClass* const kStripPrerequisites[] = {&g_ui_constants_class, &g_vec4_class};

const LuaClassSpec kPivotSpec{.name = "UiPivotSprite",
                              .bound = &g_ui_pivot_sprite_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiPivotSprite>,
                              .bound_part_offset = lua_bound_part_offset<UiPivotSprite>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiPivotSprite>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiPivotSprite>,
                              .methods = kPivotMethods,
                              .members = pivot_members,
                              .prerequisites = kPivotPrerequisites};
LUA_REGISTER_CLASS(kPivotSpec);

const LuaClassSpec kStripSpec{.name = "UiSpriteStrip",
                              .bound = &g_ui_sprite_strip_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiSpriteStrip>,
                              .bound_part_offset = lua_bound_part_offset<UiSpriteStrip>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiSpriteStrip>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiSpriteStrip>,
                              .methods = kStripMethods,
                              .members = strip_members,
                              .prerequisites = kStripPrerequisites};
LUA_REGISTER_CLASS(kStripSpec);

}  // namespace
