// The abstract panel-element script class: a class table on the node class's descriptor with the
// node's members copied, no functions and no constructor of its own; scripts subclass it. It has
// no native type of its own, so its identity word is the placeholder 1.
#include "ui/core/ui_panel_element.h"

#include "ui/core/ui_skin_pieces.h"

LuaBoundClass g_ui_panel_element_class;

void ui_panel_base_paint(int32_t piece, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                         float alpha) {
    if (list && ctx) ui_draw_skin_piece(piece, list, *ctx, kUiSkinColour, x, y, w, h, alpha, 0.0f, 3);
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
