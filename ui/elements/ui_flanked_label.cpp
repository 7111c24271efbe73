// The flanked label's end sprites, label forwarding and script class.
#include "ui/elements/ui_flanked_label.h"

#include <cstring>

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Paints one atlas sprite at the left edge and its mirror image at the right, while a child text
// node shows the label between them. The node's cache flags cover only the two sprites; the child
// is invalidated separately. The colour and scale setters write into the child, invalidate it on a
// real change and then drop the node's own flags through redraw_caps. draw_content limits the
// sprite height to a share of the node's height, keeps the proportions and reuses the recorded
// pair until a flag is cleared or the atlas changes.
LuaBoundClass g_ui_flanked_label_class;
extern LuaBoundClass g_colour32_class;

UiFlankedLabel::UiFlankedLabel(UiEnvironment* environment) : UiNode(environment, 16, 16) {
    // This pointer counts as a reference besides the one in the child list, and the destructor
    // gives it back.
    label = new UiText(environment);
    add_child(label);
    label->set_x(0.0f, 0.0f);
    label->set_y(0.0f, 0.0f);
    label->set_width(1.0f, 0.0f);
    label->set_height(1.0f, 0.0f);
    // The alignment fields are plain data, so the label has to be invalidated by hand when they
    // change.
    if (label->halign != 1 || label->valign != 1) {
        label->halign = 1;
        label->valign = 1;
        label->invalidate();
    }
    // Has to follow the creation of the label, because the scale is stored in the label and would
    // be dropped without one.
    set_item_scale(kFlankedTextScale);
}

UiFlankedLabel::~UiFlankedLabel() {
    // The default constructor leaves the label null.
    if (label) label->release();
}

void UiFlankedLabel::set_text(const char* text) {
    if (!label) return;
    // A null text is shown as an empty one. The local Name holds the handle until the label's
    // set_text has returned.
    const Name name(text ? text : "");
    label->set_text(name.get(), label->world_scale());
}

void UiFlankedLabel::set_text_colour(Colour32 colour) {
    if (label && std::memcmp(&colour, &label->custom_colour, sizeof colour) != 0) {
        label->custom_colour = colour;
        label->use_custom_colour = 1;
        label->invalidate();
    }
    redraw_caps();
}

void UiFlankedLabel::set_item_scale(float value) {
    // An exact comparison is enough here, since it only has to notice that the same value is set
    // again.
    if (label && label->text_scale != value) {
        label->text_scale = value;
        label->invalidate();
    }
    redraw_caps();
}

void UiFlankedLabel::redraw_caps() {
    cache_valid = 0;
    cache_valid_b = 0;
}

void UiFlankedLabel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        // The range test guards the atlas lookup below. With an index outside it, or with the caps
        // hidden, the list stays empty and still counts as up to date.
        if (show_caps && cap_sprite >= 0 && cap_sprite < kUiAtlasCount) {
            const float x = absolute_x(), y = absolute_y(), W = width(), H = height();
            const UiAtlasRect& r = ctx->atlas[cap_sprite];
            float sw = (r.right - r.left) * kAtlasPixelScale, sh = (r.bottom - r.top) * kAtlasPixelScale;
            // Floored to a whole number: a height of 50 with a ratio of 0.8 allows 40.
            const float limit = ui_floor(H * cap_height_ratio);
            if (sh > limit) {
                // The width is worked out first because it needs the height before the cut. With a
                // limit of 40, a 30 by 60 sprite becomes 20 by 40, while a 30 by 20 one does not
                // come here. The zero test matters for a sprite without height when the limit is
                // negative.
                sw = sh > 0.0f ? sw * limit / sh : 0.0f;
                sh = limit;
            }
            // The right sprite ends at the node's right edge: x 100, width 200 and sprite width 20
            // give 280. For the top, y 10, height 50 and sprite height 40 give 15.
            const float right_x = ui_floor(x + W - sw), top = ui_floor(y + (H - sh) * 0.5f);
            const float rot = world_rotation(), a = world_alpha();
            // The two calls differ only in the x position and in the third argument, which selects
            // the mirrored form for the right side.
            ctx->draw_sprite(draw_list, cap_sprite, 0, x, top, sw, sh, rot, cap_colour, a, 0);
            ctx->draw_sprite(draw_list, cap_sprite, 1, right_x, top, sw, sh, rot, cap_colour, a, 0);
        }
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush("UiFlankedLabel", scissor, buffer);
}

namespace {

UiFlankedLabel& flanked_self(lua_State* L) {
    auto* f = lua_self<UiFlankedLabel>(L, g_ui_flanked_label_class);
    if (!f) luaL_argerror(L, 1, "UiFlankedLabel expected");
    return *f;
}

int flanked_set_text(lua_State* L) {
    UiFlankedLabel& f = flanked_self(L);
    // luaL_checkstring raises an error for a missing argument, so no null arrives from here.
    f.set_text(luaL_checkstring(L, 2));
    return 0;
}

// Stores the font slot; the label shows it at its next redraw.
int flanked_set_font(lua_State* L) {
    UiFlankedLabel& f = flanked_self(L);
    const int32_t slot = ui_enum_value(L, 2, g_ui_font_id_enum);
    if (f.label) f.label->font = slot;
    return 0;
}

// Accepted for the shared widget vocabulary; it has no effect on a flanked label.
int flanked_set_text_fit(lua_State* L) {
    // The receiver, two strings and three numbers are still checked, so a call with wrong types
    // raises the usual Lua error although nothing is stored.
    flanked_self(L);
    luaL_checkstring(L, 2);
    luaL_checkstring(L, 3);
    for (int arg = 4; arg <= 6; ++arg) luaL_checknumber(L, arg);
    return 0;
}

int flanked_get_show_caps(lua_State* L) {
    lua_pushboolean(L, flanked_self(L).show_caps);
    return 1;
}
int flanked_set_show_caps(lua_State* L) {
    UiFlankedLabel& f = flanked_self(L);
    f.show_caps = lua_toboolean(L, 2) ? 1 : 0;
    // draw_content reads the flag only while rebuilding, so the cached sprites have to be dropped
    // for the change to show.
    f.invalidate();
    return 0;
}

int flanked_get_text_colour(lua_State* L) {
    const UiFlankedLabel& f = flanked_self(L);
    const Colour32 c = f.label ? f.label->custom_colour : Colour32{255, 255, 255, 255};
    // The script receives a copy. Editing it leaves the label as it is until the value is assigned
    // back to the property.
    void* out = LuaBinding::new_value(L, &g_colour32_class.descriptor, sizeof(Colour32), 0);
    std::memcpy(out, &c, sizeof c);
    return 1;
}
int flanked_set_text_colour(lua_State* L) {
    UiFlankedLabel& f = flanked_self(L);
    Colour32 c{255, 255, 255, 255};  // a missing value reads as all bytes set
    // nil is settled first, so only a value that is present but is no Colour32 reaches the error.
    if (!lua_isnoneornil(L, 2)) {
        auto* given = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
        if (!given) return luaL_argerror(L, 2, "Colour32 expected");
        c = *given;
    }
    f.set_text_colour(c);
    return 0;
}

int flanked_get_item_scale(lua_State* L) {
    const UiFlankedLabel& f = flanked_self(L);
    lua_pushnumber(L, f.label ? f.label->text_scale : 0.0);
    return 1;
}
int flanked_set_item_scale(lua_State* L) {
    UiFlankedLabel& f = flanked_self(L);
    f.set_item_scale(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}

constexpr LuaMethod kFlankedMethods[] = {
    {"set_text", flanked_set_text}, {"set_font", flanked_set_font}, {"set_text_fit", flanked_set_text_fit}};
// These are properties with setters because a write has to invalidate cached geometry as well as
// store the value.
constexpr LuaProperty kFlankedProperties[] = {{"show_caps", flanked_get_show_caps, flanked_set_show_caps},
                                              {"text_colour", flanked_get_text_colour, flanked_set_text_colour},
                                              {"item_scale", flanked_get_item_scale, flanked_set_item_scale}};

void flanked_members(LuaClassBuilder& b) {
    b.add_value_field<g_colour32_class>("cap_colour", offsetof(UiFlankedLabel, cap_colour))
        .field("cap_height_ratio", &UiFlankedLabel::cap_height_ratio)
        .field("cap_margin", &UiFlankedLabel::cap_margin);
}

// The Colour32 class is listed because the cap_colour field and the text_colour property both use
// it.
LuaBoundClass* const kFlankedPrerequisites[] = {&g_ui_constants_class, &g_colour32_class};

const LuaClassSpec kFlankedSpec{.name = "UiFlankedLabel",
                                .bound = &g_ui_flanked_label_class,
                                .base = &g_ui_node_class,
                                .storage = kLuaStorageFrameworkRef,
                                .alignment = 8,
                                .size_of = lua_size_of<UiFlankedLabel>,
                                .bound_part_offset = lua_bound_part_offset<UiFlankedLabel>(),
                                .push = ui_node_push_callback,
                                .construct = ui_construct_from_environment<UiFlankedLabel>,
                                .ctor_arg_count = 1,
                                .identity = LuaTypeIdentity::kFromInstance,
                                .read_identity = ui_class_identity<UiFlankedLabel>,
                                .methods = kFlankedMethods,
                                .properties = kFlankedProperties,
                                .members = flanked_members,
                                .prerequisites = kFlankedPrerequisites};
LUA_REGISTER_CLASS(kFlankedSpec);

}  // namespace
