#pragma once
// The step indicator: a row of steps as atlas pieces side by side, the last one an end piece,
// with the selected step's highlight faded in and the previous one's faded out.
#include <cstdint>
#include <vector>

#include "ui/core/ui_node.h"

constexpr int32_t kStepPiece = 135;
constexpr int32_t kStepHighlight = 136;
constexpr int32_t kStepEndPiece = 133;
constexpr int32_t kStepEndHighlight = 134;
constexpr float kStepOverlap = -5.0f;
constexpr float kStepFadeSeconds = 0.25f;
constexpr uint8_t kStepFadeEasing = 3;  // quad in-out

class UiStepIndicator : public UiNode {
public:
    UiStepIndicator() = default;
    explicit UiStepIndicator(UiEnvironment* environment) : UiNode(environment, 128, 0) {}

    // n steps, none selected, no highlight; running highlight fades are dropped with the old levels.
    void set_count(int32_t n);
    // Fades the selected step out and the new one in (-1: none). Selecting the selected step
    // starts nothing; false, and nothing changes, for an index outside -1 .. count - 1.
    bool select(int32_t index);
    int32_t count() const { return static_cast<int32_t>(levels.size()); }

    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    std::vector<float> levels;
    int32_t selected = -1;
    float overlap = kStepOverlap;

private:
    void fade(int32_t step, float to);
    float piece_w(int32_t piece) const;
    float piece_h(int32_t piece) const;
};

extern LuaBoundClass g_ui_step_indicator_class;
