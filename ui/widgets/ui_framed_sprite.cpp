// The framed sprite's drawing and its script class.
#include "ui/widgets/ui_framed_sprite.h"

#include "ui/core/ui_constants.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

// Draws one atlas sprite, with cut corners or with cut sides, and optionally a frame over it. A
// set of flag bytes picks the variant in draw_content, which rebuilds the draw list when the cache
// is invalid or the atlas changed and flushes it on every call. assign() copies layout and look
// from another instance and invalidates, so the next draw builds this node's own list. Scripts set
// the same fields through the bindings below and can call assign().
LuaBoundClass g_ui_framed_sprite_class;
extern LuaBoundClass g_colour32_class;

UiFramedSprite::UiFramedSprite(UiEnvironment* environment) : UiNode(environment, 7, 0) {}

// Fields are copied one by one, so a new field that affects the look has to be added here as well.
// The draw list is not copied, which is why the node is invalidated at the end. Assigning an
// object to itself returns early and leaves the cache as it was.
void UiFramedSprite::assign(const UiFramedSprite& other) {
    if (&other == this) return;
    copy_layout_from(other);
    custom_colour = other.custom_colour;
    cut_size = other.cut_size;
    flip = other.flip;
    sprite_id = other.sprite_id;
    item_flag_4 = other.item_flag_4;
    cut_a = other.cut_a;
    cut_b = other.cut_b;
    edge_frame = other.edge_frame;
    edge_frame_a = other.edge_frame_a;
    edge_frame_c = other.edge_frame_c;
    cut_corners = other.cut_corners;
    frame_value = other.frame_value;
    invalidate();
}

void UiFramedSprite::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float X = absolute_x(), Y = absolute_y(), W = width(), H = height();
        const float A = world_alpha(), R = world_rotation();
        // Turns a piece's width from texture coordinates into pixels, so the cuts below follow the
        // atlas art instead of fixed sizes.
        auto piece_w = [&](int32_t i) { return (ctx->atlas[i].right - ctx->atlas[i].left) * kAtlasPixelScale; };
        const float w51 = piece_w(kFramedSpriteEdgePiece), w52 = piece_w(kFramedSpriteSidePiece);
        // The two variants take different tints: cut corners use kFramedSpriteTint and ignore
        // `custom_colour`, which only the other call reads. Likewise `cut_size` matters only with
        // cut corners, and `cut_a` and `cut_b` shape the sprite only without them.
        if (cut_corners)
            ctx->draw_sprite_ex(draw_list, sprite_id, flip, X, Y, W, H, cut_size, kFramedSpriteTint, A, true, 0, cut_size, 6);
        else
            ctx->draw_sprite_va(draw_list, sprite_id, flip, X, Y, W, H, cut_b ? w52 : 0.0f, custom_colour, A, true, 0,
                                cut_a ? w52 : 0.0f);
        // Chooses at most one frame. With `edge_frame` set, `edge_frame_a` wins over
        // `edge_frame_c`, and with neither set nothing is added. Without `edge_frame`, a cut on b
        // alone gets frame b, and the other three combinations of the cuts get the list item
        // piece, which receives neither tint nor rotation.
        if (item_flag_4) {
            if (edge_frame) {
                if (edge_frame_a)
                    ctx->draw_edge_frame_a(draw_list, X, Y, W, H, cut_b ? w52 : 0.0f, R, kFramedSpriteTint, frame_value);
                else if (edge_frame_c)
                    ctx->draw_edge_frame_c(draw_list, X, Y, W, H, cut_a ? w51 : 0.0f, R, kFramedSpriteTint, frame_value);
            } else if (cut_b && !cut_a) {
                ctx->draw_edge_frame_b(draw_list, X, Y, W, H, w52, R, kFramedSpriteTint, frame_value);
            } else {
                ctx->draw_list_item_piece_c(draw_list, X, Y, W, H, frame_value);
            }
        }
        cache_valid = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

// Takes the argument index because assign() needs it twice, for the target at 1 and the source at
// 2. It does not return null, as luaL_argerror leaves by a Lua error.
UiFramedSprite* framed_self(lua_State* L, int arg) {
    auto* s = static_cast<UiFramedSprite*>(LuaBinding::to_native(L, &g_ui_framed_sprite_class.descriptor, arg, nullptr));
    if (!s) luaL_argerror(L, arg, "UiFramedSprite expected");
    return s;
}

int framed_assign(lua_State* L) {
    UiFramedSprite* self = framed_self(L, 1);
    self->assign(*framed_self(L, 2));
    return 0;
}
// The framed panel's source uses this name and several others here too. The unnamed namespaces
// keep them apart, but only while the two are separate translation units.
constexpr LuaMethod kFramedMethods[] = {{"assign", framed_assign}};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void framed_members(LuaClassBuilder& b) {
    b.add_member("custom_colour", &UiFramedSprite::custom_colour, set_value_member<g_colour32_class>,
                 push_value_member<g_colour32_class>)
        .field("cut_size", &UiFramedSprite::cut_size)
        .add_member("flip", &UiFramedSprite::flip, ui_set_enum_int_member<g_sprite_flip_mode_enum, 4>,
                    ui_push_enum_int_member<g_sprite_flip_mode_enum>)
        .add_member("sprite_id", &UiFramedSprite::sprite_id, ui_set_enum_int_member<g_ui_sprite_id_enum, kUiAtlasCount>,
                    ui_push_enum_int_member<g_ui_sprite_id_enum>)
        .add_bool_field("item_flag_4", offsetof(UiFramedSprite, item_flag_4))
        .add_bool_field("cut_a", offsetof(UiFramedSprite, cut_a))
        .add_bool_field("cut_b", offsetof(UiFramedSprite, cut_b))
        .add_bool_field("edge_frame", offsetof(UiFramedSprite, edge_frame))
        .add_bool_field("edge_frame_a", offsetof(UiFramedSprite, edge_frame_a))
        .add_bool_field("edge_frame_c", offsetof(UiFramedSprite, edge_frame_c))
        .add_bool_field("cut_corners", offsetof(UiFramedSprite, cut_corners))
        .field("frame_value", &UiFramedSprite::frame_value);
}
#pragma GCC diagnostic pop
LuaBoundClass* const kFramedPrerequisites[] = {&g_colour32_class, &g_ui_constants_class};
// The single constructor argument is the environment, which the construct helper passes to
// UiFramedSprite's constructor.
const LuaClassSpec kFramedSpec{.name = "UiFramedSprite",
                               .bound = &g_ui_framed_sprite_class,
                               .base = &g_ui_node_class,
                               .storage = kLuaStorageFrameworkRef,
                               .alignment = 8,
                               .size_of = lua_size_of<UiFramedSprite>,
                               .bound_part_offset = lua_bound_part_offset<UiFramedSprite>(),
                               .push = ui_node_push_callback,
                               .construct = ui_construct_from_environment<UiFramedSprite>,
                               .ctor_arg_count = 1,
                               .identity = LuaTypeIdentity::kFromInstance,
                               .read_identity = ui_class_identity<UiFramedSprite>,
                               .methods = kFramedMethods,
                               .members = framed_members,
                               .prerequisites = kFramedPrerequisites};
LUA_REGISTER_CLASS(kFramedSpec);

}  // namespace
