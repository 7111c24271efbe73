#pragma once
// The scroll bar that lists feed: a node whose thumb shows which rows of a list are in view. Only
// what the lists use is here: the range, the paging direction of a press and the node hit test.
#include <cstdint>

#include "ui/core/ui_node.h"

class UiScrollBar : public UiNode {
public:
    UiScrollBar() = default;
    explicit UiScrollBar(UiEnvironment* environment) : UiNode(environment, 16, 2048) {}

    // total <= visible: no steps (and no tweens); else steps = total - visible, the thumb length
    // follows from the track (never below the minimum), position = min(position, steps).
    void set_range(int32_t position, int32_t total, int32_t visible, bool flag);
    // -1 before the thumb centre, else 1; 0 when there is nothing to scroll.
    int32_t page_direction(float y);

    int32_t steps = 0;
    int32_t position = 0;
    float thumb_length = 0;
    float minimum_thumb = 16.0f;
    uint8_t range_flag = 0;
};

extern LuaBoundClass g_ui_scroll_bar_class;
