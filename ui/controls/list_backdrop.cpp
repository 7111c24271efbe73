// The list backdrop: its width rule, its clipped skin piece and its script class.
#include "ui/controls/list_backdrop.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "ui/core/ui_constants.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_view.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_list_backdrop_class;

namespace {
// Replaces a counted reference in a slot. The new node gains its reference before the old one
// loses its own, so attaching the node that is already held cannot drop its last reference in
// between. A null node just empties the slot.
template <typename T>
void hold(T*& slot, T* node) {
    if (node) node->add_ref();
    if (slot) slot->release();
    slot = node;
}
}  // namespace

// After dispose both slots are already null and these calls do nothing; they matter for a backdrop
// destroyed without having been disposed.
UiListBackdrop::~UiListBackdrop() {
    hold<UiListView>(list_view, nullptr);
    hold<UiItemList>(item_list, nullptr);
}

void UiListBackdrop::dispose() {
    hold<UiListView>(list_view, nullptr);
    hold<UiItemList>(item_list, nullptr);
    UiNode::dispose();
}

void UiListBackdrop::attach_list_view(UiListView* view) { hold(list_view, view); }
void UiListBackdrop::attach_item_list(UiItemList* list) { hold(item_list, list); }

// A positive fixed width wins, then the list view, then the item list. Zero or a negative
// fixed_width counts as unset, and with no list attached the width is 0.
float UiListBackdrop::width() {
    if (fixed_width > 0.0f) return fixed_width;
    if (list_view) return list_view->width();
    if (item_list) return item_list->width();
    return 0.0f;
}

// The draw list is rebuilt only when the cache is invalid or the atlas has changed; otherwise the
// commands recorded earlier are flushed again. A change of width or attachment therefore shows
// only after an invalidation.
void UiListBackdrop::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (!is_cache_valid() || ctx->atlas_changed) {
        const float x = absolute_x(), y = std::floor(absolute_y()), h = height();
        const float alpha = world_alpha();
        float w = 0.0f;
        // Under a list view with a fixed width, the painted width is capped at the view's own:
        // width() 500 with view_width 400 paints 400. With neither list attached w stays 0 and
        // nothing is painted, even if the backdrop has a fixed_width.
        if (list_view && list_view->fixed_width) w = std::min(width(), list_view->view_width);
        else if (list_view || item_list) w = width();
        draw_list->clear();
        draw_list->clip[0] = ui_trunc_int(x);
        draw_list->clip[1] = 0;
        draw_list->clip[2] = ui_trunc_int(w);
        draw_list->clip[3] = 1080;
        draw_list->clip_enabled = 1;
        if (w > 0.0f)
            ui_draw_skin_piece(kBackdropPiece, draw_list, *ctx, ui_colour_of(ui_style_colour(ctx, kBackdropStyle)), x, y,
                               w, h, alpha, 0.0f, 3);
        // Marked valid even when w was 0, so an empty result is cached too and is not worked out
        // again on each draw.
        cache_valid = 1;
        cache_valid_b = 1;
    }
    draw_list->flush(scissor, buffer);
}

namespace {

UiListBackdrop* self(lua_State* L) { return lua_self<UiListBackdrop>(L, g_ui_list_backdrop_class); }

int attach_view(lua_State* L) {
    UiListBackdrop* b = self(L);
    b->attach_list_view(static_cast<UiListView*>(LuaBinding::to_native(L, &g_ui_list_view_class.descriptor, 2, nullptr)));
    return 0;
}
int attach_items(lua_State* L) {
    UiListBackdrop* b = self(L);
    b->attach_item_list(static_cast<UiItemList*>(LuaBinding::to_native(L, &g_ui_item_list_class.descriptor, 2, nullptr)));
    return 0;
}
constexpr LuaMethod kMethods[] = {{"attach_list_view", attach_view}, {"attach_item_list", attach_items}};
void members(LuaClassBuilder& b) { b.field("fixed_width", &UiListBackdrop::fixed_width); }

// The attach functions convert their argument through the descriptors of these two classes, so
// both are listed as prerequisites of this one.
LuaBoundClass* const kPrerequisites[] = {&g_ui_list_view_class, &g_ui_item_list_class};
const LuaClassSpec kSpec{.name = "UiListBackdrop",
                         .bound = &g_ui_list_backdrop_class,
                         .base = &g_ui_node_class,
                         .storage = kLuaStorageFrameworkRef,
                         .alignment = 16,
                         .size_of = lua_size_of<UiListBackdrop>,
                         .bound_part_offset = lua_bound_part_offset<UiListBackdrop>(),
                         .push = ui_node_push_callback,
                         .construct = ui_construct_from_environment<UiListBackdrop>,
                         .ctor_arg_count = 1,
                         .identity = LuaTypeIdentity::kFromInstance,
                         .read_identity = ui_class_identity<UiListBackdrop>,
                         .methods = kMethods,
                         .members = members,
                         .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kSpec);

}  // namespace
