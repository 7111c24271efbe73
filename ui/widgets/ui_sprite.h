#pragma once
// The sprite widget: a node that shows one sprite of the interface atlas, tinted by a style colour
// or its own, optionally mirrored and clipped. Without a size it takes the sprite's natural size.
#include <cstdint>

#include "ui/core/ui_node.h"
#include "ui/widgets/ui_widget_constants.h"

class UiSprite : public UiNode {
public:
    UiSprite() = default;
    explicit UiSprite(UiEnvironment* environment) : UiNode(environment, 1, 0) {}

    // Each of these changes what is drawn and invalidates the node.
    void clear_sprite();
    void set_image(int32_t id);
    // Components 0-3 (0-1 each) become the bytes of the own colour, component 0 the lowest; the
    // style colour is dropped so that the own colour shows.
    void set_custom_colour(const float c[4]);
    void set_colour(int32_t id);
    // Truncated toward zero; once set the clip stays on.
    void set_clip(float x, float y, float w, float h);

    // The node's size when above 0, else the sprite's natural size (0 without a sprite).
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t clip_x = 0, clip_y = 0, clip_width = 0, clip_height = 0;
    uint8_t clip_enabled = 0;
    int32_t sprite = kUiNoSprite;
    int32_t colour = kUiNoStyle;
    Colour32 custom_colour{255, 255, 255, 255};
    int32_t flip = 0;
    uint8_t separate_batch = 0;
};

extern LuaBoundClass g_ui_sprite_class;
