#pragma once
// The node at the top of an interface tree: it covers the 1920 x 1080 reference screen, draws
// nothing of its own and can clip its subtree to its own rectangle grown by four adjustments.
#include "ui/core/ui_node.h"

constexpr float kScreenWidth = 1920.0f;
constexpr float kScreenHeight = 1080.0f;

class UiScreenRoot : public UiNode {
public:
    UiScreenRoot() = default;
    explicit UiScreenRoot(UiEnvironment* environment);

    void draw(ScissorStack* scissor, DrawBuffer* buffer) override;
    // New size = size x (sx, sy); the position becomes the absolute position plus the new size
    // times (fx, fy), as fixed offsets.
    void resize_relative(float fx, float fy, float sx, float sy);
    void fit_to_node(UiNode* other, float rx, float ry, float sw, float sh);
    void set_clip_insets(float x, float y, float w, float h) {
        clip_insets[0] = x;
        clip_insets[1] = y;
        clip_insets[2] = w;
        clip_insets[3] = h;
    }

    alignas(16) float clip_insets[4] = {0, 0, 0, 0};
    uint8_t clip_enable = 0;
};

extern LuaBoundClass g_ui_screen_root_class;
