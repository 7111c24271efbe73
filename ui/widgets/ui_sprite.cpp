// The sprite widget's drawing, natural size and script class.
#include "ui/widgets/ui_sprite.h"

#include "ui/core/ui_constants.h"
#include "vector/draw_list_2d.h"

// Draws one atlas sprite from a cached draw list. The setters store what is to be shown and
// invalidate the node; the next draw_content then rebuilds the list from those fields, while other
// draws just flush the list that is there. The size falls back to the sprite's own when the node
// has none, axis by axis. Scripts reach the same setters through thin wrappers, which first
// resolve argument 1 to the native node, and the spec at the end ties wrappers, members and base
// class together for registration.
LuaBoundClass g_ui_sprite_class;
extern LuaBoundClass g_colour32_class;
extern LuaBoundClass g_vec4_class;

void UiSprite::clear_sprite() {
    sprite = kUiNoSprite;
    invalidate();
}

void UiSprite::set_image(int32_t id) {
    sprite = id;
    invalidate();
}

// The loop writes through a pointer to r, so it relies on Colour32 being four adjacent bytes that
// start with r. A later set_colour leaves these bytes in place.
void UiSprite::set_custom_colour(const float c[4]) {
    uint8_t* bytes = &custom_colour.r;
    for (int32_t k = 0; k < 4; ++k) bytes[k] = ui_trunc_byte(c[k] * kUiColourScale);
    colour = kUiNoStyle;
    invalidate();
}

void UiSprite::set_colour(int32_t id) {
    colour = id;
    invalidate();
}

void UiSprite::set_clip(float x, float y, float w, float h) { ui_set_own_clip(*this, x, y, w, h); }

float UiSprite::width() {
    const float w = UiNode::width();
    if (w > 0.0f) return w;
    // The context test comes first because the atlas table is reached through it; the range test
    // keeps an id without a table entry from being used as an index.
    if (!context || sprite < 0 || sprite >= kUiAtlasCount) return 0.0f;
    return (context->atlas[sprite].right - context->atlas[sprite].left) * kAtlasPixelScale;
}

float UiSprite::height() {
    const float h = UiNode::height();
    if (h > 0.0f) return h;
    if (!context || sprite < 0 || sprite >= kUiAtlasCount) return 0.0f;
    return (context->atlas[sprite].bottom - context->atlas[sprite].top) * kAtlasPixelScale;
}

// Without a draw list nothing happens. The list holds finished quads with the atlas coordinates in
// them, so a changed atlas forces a rebuild even if the node itself is unchanged.
void UiSprite::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        Colour32 tint{};
        // The range tests on sprite and flip run before the tint lookup, and if one of them or the
        // lookup fails, the list just cleared stays without a sprite.
        if (sprite >= 0 && sprite < kUiAtlasCount && flip >= 0 && flip < 4 && ui_widget_tint(*ctx, colour, custom_colour, &tint)) {
            const UiScaledBox box = ui_scaled_natural_box(*this);
            // Turned by the world rotation about the node's anchor ratios.
            ctx->draw_sprite_flipped(draw_list, sprite, flip, box.x, box.y, box.w, box.h, tint, world_alpha(),
                                     world_rotation(), anchor_x, anchor_y);
        }
        // The clip goes into the list during a rebuild, so a new clip needs an invalidated node
        // before it shows.
        ui_apply_own_clip(*this, *draw_list);
        // Set even when no sprite was added, since an empty list is a valid result too.
        cache_valid = 1;
        cache_valid_b = 1;
    }
    // Copied on every draw, outside the rebuild, so a change of separate_batch takes effect
    // without invalidating the node.
    draw_list->begins_segment = separate_batch;
    draw_list->flush(scissor, buffer);
}

namespace {

// luaL_argerror does not return, so callers get a non-null node and need no check of their own.
UiSprite* sprite_self(lua_State* L) {
    auto* s = static_cast<UiSprite*>(LuaBinding::to_native(L, &g_ui_sprite_class.descriptor, 1, nullptr));
    if (!s) luaL_argerror(L, 1, "UiSprite expected");
    return s;
}

int sprite_clear_sprite(lua_State* L) {
    sprite_self(L)->clear_sprite();
    return 0;
}

int sprite_set_image(lua_State* L) {
    UiSprite* s = sprite_self(L);
    s->set_image(ui_enum_value(L, 2, g_ui_sprite_id_enum));
    return 0;
}

int sprite_set_custom_colour(lua_State* L) {
    UiSprite* s = sprite_self(L);
    const auto* v = static_cast<const Vec4*>(LuaBinding::to_native(L, &g_vec4_class.descriptor, 2, nullptr));
    if (!v) return luaL_argerror(L, 2, "Vec4 expected");
    s->set_custom_colour(v->lanes);
    return 0;
}

int sprite_set_colour(lua_State* L) {
    UiSprite* s = sprite_self(L);
    s->set_colour(ui_enum_value(L, 2, g_ui_style_id_enum));
    return 0;
}

int sprite_set_clip(lua_State* L) {
    UiSprite* s = sprite_self(L);
    // Each luaL_checknumber raises a script error on a bad argument before set_clip is entered, so
    // a failed call leaves the old clip whole.
    s->set_clip(static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3)),
                static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 5)));
    return 0;
}

constexpr LuaMethod kSpriteMethods[] = {{"clear_sprite", sprite_clear_sprite},
                                        {"set_image", sprite_set_image},
                                        {"set_custom_colour", sprite_set_custom_colour},
                                        {"set_colour", sprite_set_colour},
                                        {"set_clip", sprite_set_clip}};

// custom_colour is bound by its offset alone. Access this way does not run set_custom_colour,
// which also drops the style colour.
void sprite_members(LuaClassBuilder& b) {
    b.add_member("sprite", &UiSprite::sprite, ui_set_enum_int_member<g_ui_sprite_id_enum, 0>,
                 ui_push_enum_int_member<g_ui_sprite_id_enum>)
        .add_member("colour", &UiSprite::colour, ui_set_enum_int_member<g_ui_style_id_enum, 0>,
                    ui_push_enum_int_member<g_ui_style_id_enum>)
        .add_value_field<g_colour32_class>("custom_colour", offsetof(UiSprite, custom_colour))
        .add_member("flip", &UiSprite::flip, ui_set_enum_int_member<g_sprite_flip_mode_enum, 0>,
                    ui_push_enum_int_member<g_sprite_flip_mode_enum>)
        .add_bool_field("separate_batch", offsetof(UiSprite, separate_batch));
}

// Colour32 is the type of the custom_colour member and Vec4 that of set_custom_colour's argument.
LuaBoundClass* const kSpritePrerequisites[] = {&g_ui_constants_class, &g_colour32_class, &g_vec4_class};

const LuaClassSpec kSpriteSpec{.name = "UiSprite",
                               .bound = &g_ui_sprite_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiSprite>,
                               .bound_part_offset = lua_bound_part_offset<UiSprite>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiSprite>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiSprite>,
                               .methods = kSpriteMethods,
                               .members = sprite_members,
                               .prerequisites = kSpritePrerequisites};
LUA_REGISTER_CLASS(kSpriteSpec);

}  // namespace
