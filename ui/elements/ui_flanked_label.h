#pragma once
// The flanked label: a centred text child between two copies of one atlas sprite, the sprite at
// the left edge and its mirror image at the right, scaled down to a share of the node's height
// (never up) and centred vertically. The node paints only the two end sprites.
#include <cstdint>

#include "ui/core/ui_node.h"
#include "ui/widgets/ui_text.h"

constexpr int32_t kFlankedCapSprite = 6;
constexpr float kFlankedTextScale = 0.5f;

class UiFlankedLabel : public UiNode {
public:
    UiFlankedLabel() = default;
    explicit UiFlankedLabel(UiEnvironment* environment);
    // The label is also held through a reference of its own, so it outlives a dispose.
    ~UiFlankedLabel() override;

    void set_text(const char* text);
    // A changed value invalidates the label; the caps are redrawn in any case (the node's own
    // cache only, so that an unchanged value leaves the label's layout alone).
    void set_text_colour(Colour32 colour);
    void set_item_scale(float value);
    void redraw_caps();
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    UiText* label = nullptr;
    Colour32 cap_colour{0, 0, 0, 255};
    int32_t cap_sprite = kFlankedCapSprite;
    float cap_height_ratio = 0.8f;
    float cap_margin = 10.0f;
    uint8_t show_caps = 1;
};

extern LuaBoundClass g_ui_flanked_label_class;
