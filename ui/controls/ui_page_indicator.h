#pragma once
// The page indicator: a label, a frame holding a row of boxes of which one is highlighted, and an
// input icon at the frame's end. Its width is the sum of the parts, so layouts can align it.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

// The most boxes a script may give an indicator (as many as a step indicator takes).
constexpr int32_t kUiPageIndicatorMaxBoxes = 4096;

class UiPageIndicator : public UiNode {
public:
    static constexpr int32_t kBoxSprite = 633;
    static constexpr int32_t kSelectedBoxSprite = 634;
    static constexpr int32_t kFrameLeft = 675;
    static constexpr int32_t kFrameMiddle = 676;
    static constexpr int32_t kFrameRight = 677;

    UiPageIndicator() = default;
    UiPageIndicator(UiEnvironment* environment, int32_t count);
    ~UiPageIndicator() override;

    // 0-2 take the highlight colour from styles 469-471; any type invalidates.
    void set_type(int32_t type);
    void set_selected(int32_t index) {
        selected = index;
        invalidate();
    }
    // Looks the key up and keeps the text; invalidates.
    void set_text(const char* key);
    // Stored without a redraw. Scripts give 0 to kUiPageIndicatorMaxBoxes: each box is a quad of
    // every draw.
    void set_count(int32_t count) { box_count = count; }
    void measure();
    float height_basis() { return fixed_height > 0.0f ? fixed_height : height(); }
    float frame_length();

    float width() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t font_slot = 20;
    int32_t selected_colour = -1;
    int32_t box_count = 0;
    int32_t selected = 0;
    NameHandle* label = nullptr;
    float label_width = 0;
    float margin = 10.0f;
    uint8_t icon = 22;
    float fixed_height = 0;
    float gap = 10.0f;
    float box_spacing = 7.0f;
    float box_scale = 1.1f;
};

extern LuaBoundClass g_ui_page_indicator_class;
