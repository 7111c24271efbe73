#pragma once
// The image icon: a node that draws one texture as a square icon of fixed size at its position.
// It redraws every frame. Its image is a counted reference of its own, released on replacement,
// dispose and destruction.
#include <cstdint>

#include "ui/core/ui_node.h"

class NamedResourceHandle;

constexpr float kIconSize = 64.0f;
constexpr float kIconOffsetY = 8.0f;  // the image panel's caption offset

class UiImageIcon : public UiNode {
public:
    UiImageIcon() = default;
    UiImageIcon(UiEnvironment* environment, int32_t capacity, int32_t layer) : UiNode(environment, capacity, layer) {}
    explicit UiImageIcon(UiEnvironment* environment) : UiNode(environment, 32, 0) {}
    ~UiImageIcon() override;

    // Takes a reference on the new image (null for none) and releases the old one.
    void set_image(NamedResourceHandle* handle);
    void dispose() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NamedResourceHandle* image = nullptr;
};

extern LuaBoundClass g_ui_image_icon_class;
