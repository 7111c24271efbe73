#pragma once
// The input icon: a node that shows the inline icon of an input action scaled into its box, or at
// the icon's natural size without one.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiInputIcon : public UiNode {
public:
    UiInputIcon() = default;
    explicit UiInputIcon(UiEnvironment* environment) : UiNode(environment, 2, 0) {}

    void set_input(uint8_t action);
    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    uint8_t icon = 0;
};

// The context's inline-icon texture (null while it is not loaded).
TextureResource* ui_inline_icon_texture(const UiContext& context);

extern LuaBoundClass g_ui_input_icon_class;
