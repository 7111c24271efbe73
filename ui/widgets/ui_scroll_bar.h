#pragma once
// The scroll bar that lists feed: a node that draws only a thumb, whose length shows the share of a
// list in view and whose offset shows the first visible row. A change of position glides the
// thumb to its new place with an eased tween.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiScrollBar : public UiNode {
public:
    UiScrollBar() = default;
    explicit UiScrollBar(UiEnvironment* environment) : UiNode(environment, 32, 0) {}

    // total > visible: steps = total - visible, the step length a share 1 / (steps + 1) of the
    // track (shortened so that a thumb held at the minimum length still fits), position at most
    // steps. Otherwise nothing to scroll: steps 0, no last position, tweens dropped.
    void set_range(int32_t position, int32_t total, int32_t visible, bool jump);
    // 0 without steps; else -1 for a coordinate above the thumb's centre, +1 at or below it.
    int32_t page_direction(float coordinate);
    // Advances the thumb's tweens and redraws while they run, then the children.
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    float min_thumb_length = 6.0f;
    float step_length = 0;
    float drawn_offset = 0;
    float thumb_offset = 0;
    float duration = 1.0f;
    int32_t steps = 0;
    int32_t position = 0;
    uint8_t jump = 0;
    int32_t last_position = -1;
    int32_t easing = 2;  // quadratic ease-out
};

extern LuaBoundClass g_ui_scroll_bar_class;
