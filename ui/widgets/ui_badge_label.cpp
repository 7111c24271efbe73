// The badge label's marker, background and fitted text, and its script class.
#include "ui/widgets/ui_badge_label.h"

#include <algorithm>

#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Builds a badge from an optional marker, a background piece and a line or more of text shrunk to
// fit, and exposes it to Lua. The setters store a value and invalidate; draw_content then lays
// everything out again into the inherited draw list, and later draws only flush that list until
// something invalidates it or the atlas changes. The text is a counted name handle that the label
// owns from construction to destruction. Script functions check their arguments first and then go
// through the same setters.
LuaBoundClass g_ui_badge_label_class;
extern LuaBoundClass g_colour32_class;

UiBadgeLabel::UiBadgeLabel(UiEnvironment* environment) : UiNode(environment, 128, 128) {
    // The label takes its own reference to the empty name, so draw_content can read text without a
    // null check and the destructor has a reference to give back.
    text = name_add_ref(StringPool::instance().empty());
}

UiBadgeLabel::~UiBadgeLabel() { name_release(text); }

void UiBadgeLabel::set_max_width(float value) {
    if (value == max_text_width) return;
    max_text_width = value;
    invalidate();
}
void UiBadgeLabel::set_marker_variant(bool value) {
    if ((marker_variant != 0) == value) return;
    marker_variant = value ? 1 : 0;
    invalidate();
}
void UiBadgeLabel::set_show_marker(bool value) {
    if ((show_marker != 0) == value) return;
    show_marker = value ? 1 : 0;
    invalidate();
}
void UiBadgeLabel::set_label(const char* value) {
    // intern hands back a counted reference, which must either be kept in text or released. Equal
    // strings share one handle, so comparing pointers is enough to see that the text is unchanged.
    // A null value counts as an empty string.
    NameHandle* n = StringPool::instance().intern(value ? value : "");
    if (n == text) {
        name_release(n);
        return;
    }
    // The new handle is already held at this point, so the old one can go before the pointer is
    // replaced.
    name_release(text);
    text = n;
    invalidate();
}
void UiBadgeLabel::set_marker_colour(Colour32 value) {
    marker_colour = value;
    invalidate();
}
void UiBadgeLabel::set_badge_flag_a(bool value) {
    badge_flag_a = value ? 1 : 0;
    invalidate();
}
void UiBadgeLabel::set_marker_left(bool value) {
    marker_left = value ? 1 : 0;
    invalidate();
}

void UiBadgeLabel::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float A = world_alpha(), S = world_scale(), c = kUiCentring;
        const float yc = Y + H * c;
        // The size comes from the main ring sprite even when the alternative one is drawn, so
        // switching variants does not move the layout.
        const UiAtlasRect& ring = ctx->atlas[kBadgeRingSprite];
        const float mw = (ring.right - ring.left) * kAtlasPixelScale, mh = (ring.bottom - ring.top) * kAtlasPixelScale;
        // The marker's anchor lies edge_margin inside the chosen end. With X = 100, W = 300 and a
        // margin of 10 it is 110 on the left or 390 on the right, before mw * c is taken off.
        const float mx = (marker_left ? X + edge_margin : X + W - edge_margin) - mw * c;
        const float my = yc - H * marker_size * c + (H * marker_size - mh) * c;
        if (show_marker) {
            // The coloured fill has to be added before the ring, which is drawn over it.
            ctx->fill_rect(draw_list, mx, my, mw, mh, marker_colour, A, 0, 0.0f, c, c);
            ctx->draw_sprite_ex(draw_list, marker_variant ? kBadgeRingSpriteAlt : kBadgeRingSprite,
                                marker_left ? kFlipMirrorX : kFlipNone, mx, my, mw, mh, 0.0f, kUiDefaultColour, A,
                                false, 0, 0.0f, 3);
        }
        // The background takes the width left beside the marker's box: it starts at mx + mw for a
        // left marker and ends at mx for a right one. The same space is kept when the marker is
        // hidden.
        ui_draw_skin_piece(kBadgeBackgroundPiece, draw_list, *ctx, kBadgeBackgroundColour,
                           marker_left ? mx + mw : mx - (W - mw), my, W - mw, mh, A, 0.0f, 3);

        const char* t = text->c_str();
        // One line more than there are newlines, so an empty text still counts as one line and
        // "a\nb" as two.
        const int32_t lines = 1 + static_cast<int32_t>(std::count(t, t + std::strlen(t), '\n'));
        // A scale of zero gives a text height of zero without asking for a font size.
        const float th = S != 0.0f ? lines * ctx->set_font_size(kBadgeFont, S) : 0.0f;
        const float tw = ctx->measure_text(t, kBadgeFont, S);
        // The place comes from the unfitted width; only the size shrinks to fit.
        const float tx = marker_left ? X + edge_margin + text_margin : X + W - tw - 2 * edge_margin - text_margin;
        const float ty = yc - th * c;
        // size goes in as the full scale and may come back smaller. The limit is the lesser of
        // max_text_width and the label's own width, and the returned string is what gets drawn,
        // not t.
        float size = S;
        const std::string shown =
            ctx->fit_font_size(&size, kBadgeFont, std::min(max_text_width, W), t, "", S, kBadgeMinTextSize, 1.0f);
        ctx->draw_text(nullptr, draw_list, shown.c_str(), kBadgeFont, size, kBadgeTextColour, tx, ty, A, scissor);
        drawn_text_size = size;
        drawn_text_x = tx;
        cache_valid = 1;
    }
    // Runs on each draw, rebuilt or not, because the list only records what to draw.
    draw_list->flush(scissor, buffer);
}

namespace {

UiBadgeLabel* badge_self(lua_State* L) {
    auto* b = static_cast<UiBadgeLabel*>(LuaBinding::to_native(L, &g_ui_badge_label_class.descriptor, 1, nullptr));
    // luaL_argerror does not return, so callers can use the result without a null check.
    if (!b) luaL_argerror(L, 1, "UiBadgeLabel expected");
    return b;
}

Colour32 colour_arg(lua_State* L, int arg) {
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, arg, nullptr));
    if (!c) luaL_argerror(L, arg, "Colour32 expected");
    // Returned as a copy, so the caller keeps no pointer into a value that Lua owns.
    return *c;
}

int badge_set_max_width(lua_State* L) {
    UiBadgeLabel* b = badge_self(L);
    b->set_max_width(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int badge_set_label(lua_State* L) {
    UiBadgeLabel* b = badge_self(L);
    // luaL_checkstring also accepts a number and converts it, so a script may pass a count
    // directly.
    b->set_label(luaL_checkstring(L, 2));
    return 0;
}
int badge_set_marker_colour(lua_State* L) {
    UiBadgeLabel* b = badge_self(L);
    b->set_marker_colour(colour_arg(L, 2));
    return 0;
}
int badge_set_marker_variant(lua_State* L) {
    // As in the other flag setters, Lua truth applies: a missing argument or nil reads as false,
    // while the number 0 reads as true.
    badge_self(L)->set_marker_variant(lua_toboolean(L, 2) != 0);
    return 0;
}
int badge_set_show_marker(lua_State* L) {
    badge_self(L)->set_show_marker(lua_toboolean(L, 2) != 0);
    return 0;
}
int badge_set_badge_flag_a(lua_State* L) {
    badge_self(L)->set_badge_flag_a(lua_toboolean(L, 2) != 0);
    return 0;
}
int badge_set_marker_left(lua_State* L) {
    badge_self(L)->set_marker_left(lua_toboolean(L, 2) != 0);
    return 0;
}

// extra_colour: a Colour32 property whose write invalidates.
int badge_set_extra(lua_State* L, int arg, void* field) {
    *static_cast<Colour32*>(field) = colour_arg(L, arg);
    // The binding passes only the field's address, so the label is found by stepping back by the
    // field's offset. This holds for extra_colour alone; another member needs its own setter with
    // its own offset.
    auto* b = reinterpret_cast<UiBadgeLabel*>(static_cast<char*>(field) - offsetof(UiBadgeLabel, extra_colour));
    b->invalidate();
    return 0;
}

constexpr LuaMethod kBadgeMethods[] = {{"set_max_width", badge_set_max_width},
                                       {"set_label", badge_set_label},
                                       {"set_marker_colour", badge_set_marker_colour},
                                       {"set_marker_variant", badge_set_marker_variant},
                                       {"set_show_marker", badge_set_show_marker},
                                       {"set_badge_flag_a", badge_set_badge_flag_a},
                                       {"set_marker_left", badge_set_marker_left}};

void badge_members(LuaClassBuilder& b) {
    b.field("text_margin", &UiBadgeLabel::text_margin)
        .field("marker_size", &UiBadgeLabel::marker_size)
        .field("badge_ratio", &UiBadgeLabel::badge_ratio)
        .field("edge_margin", &UiBadgeLabel::edge_margin)
        .add_bool_field("badge_flag_b", offsetof(UiBadgeLabel, badge_flag_b))
        .add_member("extra_colour", &UiBadgeLabel::extra_colour, badge_set_extra,
                    push_value_member<g_colour32_class>);
}

// The extra_colour property and colour_arg both work through the Colour32 class, so this class
// depends on it.
LuaBoundClass* const kBadgePrerequisites[] = {&g_colour32_class};

const LuaClassSpec kBadgeSpec{.name = "UiBadgeLabel",
                              .bound = &g_ui_badge_label_class,
                              .base = &g_ui_node_class,
                              .storage = kLuaStorageFrameworkRef,
                              .alignment = 8,
                              .size_of = lua_size_of<UiBadgeLabel>,
                              .bound_part_offset = lua_bound_part_offset<UiBadgeLabel>(),
                              .push = ui_node_push_callback,
                              .construct = ui_construct_from_environment<UiBadgeLabel>,
                              .ctor_arg_count = 1,
                              .identity = LuaTypeIdentity::kFromInstance,
                              .read_identity = ui_class_identity<UiBadgeLabel>,
                              .methods = kBadgeMethods,
                              .members = badge_members,
                              .prerequisites = kBadgePrerequisites};
LUA_REGISTER_CLASS(kBadgeSpec);

}  // namespace
