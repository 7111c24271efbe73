// The action icon's drawing, click handling and script class.
#include "ui/controls/ui_action_icon.h"

#include "script/binding/heap.h"
#include "script/binding/named_resource_service.h"
#include "ui/controls/ui_layout_constants.h"
#include "vector/draw_list_2d.h"

using namespace ui_factors;

// Draws an icon over a background sprite and turns a pointer event on it into an action number for
// Lua. Drawing and input share shown_rect: draw_content stores the node's rectangle there on a
// rebuild, and on_pointer tests against it, so a click is judged by what was last built and not by
// the current layout.
LuaBoundClass g_ui_action_icon_class;

namespace {
// The icon's x is the node's x scaled, its y a fraction of the height down.
constexpr float kIconX = 1.0f;
constexpr float kIconY = 0.25f;
constexpr Colour32 kTint{255, 255, 255, 255};
}  // namespace

UiActionIcon::~UiActionIcon() {
    // The block belongs to the engine heap and must go back to that same heap.
    if (buffer) engine_heap().free(buffer);
    buffer = nullptr;
}

void UiActionIcon::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer_out) {
    if (!draw_list) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height();
        // Until the first rebuild the rectangle is all zeros, so no point except exactly (0, 0)
        // counts as inside.
        shown_rect[0] = x;
        shown_rect[1] = y;
        shown_rect[2] = w;
        shown_rect[3] = h;
        // A node without a parent uses its own alpha alone; under a parent at 0.5, an own alpha of
        // 0.5 gives 0.25.
        const float a = (parent ? parent->world_alpha() : 1.0f) * alpha;
        const UiAtlasRect& r = ctx->atlas[kBackgroundSprite];
        // Without an atlas texture the quad is still added, with a null texture.
        draw_list->add_quad(ctx->atlas_texture ? ctx->atlas_texture->texture_resource() : nullptr, x, y, w, h,
                            UvRect{r.left, r.top, r.right, r.bottom}, 3, 0.0f, kTint, a, 0, 0, kCentreRatio,
                            kCentreRatio);
        ctx->draw_icon(draw_list, nullptr, icon_code, x * kIconX, y + h * kIconY, w * kCentreRatio, h * kCentreRatio,
                       a);
    }
    draw_list->flush(scissor, buffer_out);
}

int32_t UiActionIcon::on_pointer(lua_State* L, const PointerEventState* event) {
    if (!hit_test(event->x, event->y)) return 0;
    // Both edges count as inside: x 100 with width 40 accepts 100 to 140.
    const bool inside = event->x >= shown_rect[0] && event->x <= shown_rect[0] + shown_rect[2] &&
                        event->y >= shown_rect[1] && event->y <= shown_rect[1] + shown_rect[3];
    // input_mode picks which event flag means a click; a mode other than 0, 1 or 2 never clicks.
    const bool clicked =
        input_mode == 0 ? event->flag0 : input_mode == 1 ? event->flag1 : input_mode == 2 && event->flag2;
    if (!inside || !clicked) return 0;
    // The return value is the number of results left on the Lua stack, so the paths that return 0
    // push nothing.
    lua_pushinteger(L, kClickAction);
    return 1;
}

namespace {

const LuaClassSpec kActionIconSpec{.name = "UiActionIcon",
                                   .bound = &g_ui_action_icon_class,
                                   .base = &g_ui_node_class,
                                   .storage = kLuaStorageFrameworkRef,
                                   .alignment = 8,
                                   .size_of = lua_size_of<UiActionIcon>,
                                   .bound_part_offset = lua_bound_part_offset<UiActionIcon>(),
                                   .push = ui_node_push_callback,
                                   .construct = ui_construct_from_environment<UiActionIcon>,
                                   .ctor_arg_count = 1,
                                   .identity = LuaTypeIdentity::kFromInstance,
                                   .read_identity = ui_class_identity<UiActionIcon>};
LUA_REGISTER_CLASS(kActionIconSpec);

}  // namespace
