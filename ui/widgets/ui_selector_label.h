#pragma once
// The selector label: one line of text placed by an alignment inside the box, with an arrow just
// left of it and a mirrored one just right of it; either arrow can be nudged out and back when
// the value changes.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

constexpr int32_t kSelectorArrowSprite = 5;
constexpr int32_t kSelectorTextStyle = 208;
constexpr float kSelectorLeftFraction = 0.0f;   // A0: where left-aligned text starts
constexpr float kSelectorRightFraction = 1.0f;  // A1: where right-aligned text ends
constexpr float kSelectorArrowGap = 8.0f;       // G

class UiSelectorLabel : public UiNode {
public:
    UiSelectorLabel() = default;
    explicit UiSelectorLabel(UiEnvironment* environment);
    ~UiSelectorLabel() override;

    // Invalidates even when the text is the one shown.
    void set_text(const char* value);
    void pulse_left() { pulse(&left_offset, -6.0f); }
    void pulse_right() { pulse(&right_offset, 6.0f); }
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NameHandle* text = nullptr;
    int32_t font = 0;
    int32_t colour = kSelectorTextStyle;
    int32_t halign = 1;
    float v_position = 0.5f;
    float left_offset = 0.0f;
    float right_offset = 0.0f;
    uint8_t show_ends = 1;

private:
    void pulse(float* target, float to);
};

extern LuaBoundClass g_ui_selector_label_class;
