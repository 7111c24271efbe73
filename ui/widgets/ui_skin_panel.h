#pragma once
// The skin panel: one of the skin's framed pieces over the node's rectangle, in the skin's colour
// or its own, optionally clipped, with an optional fill rectangle child that covers it.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiFillRect;

class UiSkinPanel : public UiNode {
public:
    UiSkinPanel() = default;
    explicit UiSkinPanel(UiEnvironment* environment) : UiNode(environment, 11, 0), environment(environment) {}
    ~UiSkinPanel() override;

    // Stores the colour and uses it; does not redraw a cached panel.
    void set_custom_colour(Colour32 c) {
        custom_colour = c;
        use_custom_colour = 1;
    }
    // A new fill child covering the panel (a previous fill stays a child, no longer held).
    UiFillRect* add_fill();
    // Layout and every field; the fill is shared (held by both, a child of its maker only).
    void copy_from(const UiSkinPanel& other);
    void set_clip(float x, float y, float w, float h);
    // Holds one reference to the fill (null: none).
    void set_fill(UiFillRect* value);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t flip = 0;
    UiEnvironment* environment = nullptr;
    UiFillRect* fill = nullptr;
    int32_t clip_x = 0, clip_y = 0, clip_width = 0, clip_height = 0;
    uint8_t clip_enabled = 0;
    Colour32 custom_colour{255, 255, 255, 255};
    uint8_t piece = 18;
    uint8_t piece_mode = 3;
    uint8_t use_custom_colour = 0;
    uint8_t separate_batch = 0;
};

extern LuaBoundClass g_ui_skin_panel_class;
extern LuaBoundClass g_ui_skin_piece_enum;
extern LuaBoundClass g_ui_skin_piece_mode_enum;
