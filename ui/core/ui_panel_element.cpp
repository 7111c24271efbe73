// The abstract panel-element script class: a class table on the node class's descriptor with the
// node's members copied, no functions and no constructor of its own; scripts subclass it. It has
// no native type of its own, so its identity word is the placeholder 1.
#include "ui/core/ui_panel_element.h"

#include "ui/core/ui_skin_pieces.h"
#include "vector/draw_list_2d.h"

LuaBoundClass g_ui_panel_element_class;

void ui_panel_base_paint(int32_t piece, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                         float alpha) {
    if (list && ctx) ui_draw_skin_piece(piece, list, *ctx, kUiSkinColour, x, y, w, h, alpha, 0.0f, 3);
}

void UiPanelElement::draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) {
    if (!draw_list || !ctx) return;
    if (!is_cache_valid()) {
        draw_list->clear();
        const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), a = world_alpha();
        paint_panel(draw_list, ctx, x, y, w, h, 0.0f, 0.0f, a, false);
        cache_valid = draw_panel(nullptr, draw_list, ctx, x, y, w, h, world_scale(), 0.0f, 0.0f, a, false) ? 1 : 0;
    }
    draw_list->flush("UiPanelElement", scissor, buffer);
}

namespace {

const LuaClassSpec kPanelElementSpec{.name = "UiPanelElement",
                                     .bound = &g_ui_panel_element_class,
                                     .base = &g_ui_node_class,
                                     .storage = kLuaStorageFrameworkRef,
                                     .alignment = 8,
                                     .push = ui_node_push_callback,
                                     .collectable = false,
                                     .identity = LuaTypeIdentity::kOne};
LUA_REGISTER_CLASS(kPanelElementSpec);

}  // namespace
