#pragma once
// The progress bar: a horizontal track with a fill for a progress of 0-1 and two end pieces that
// short pulses nudge out and back. A press on it reports where along the track it fell, so that
// scripts can use it as a slider.
#include <cstdint>

#include "ui/core/ui_node.h"

// The bar's geometry: the room the end pieces take beside the track (the width adds it, the track
// starts `kBarEndInset` in), the node's fixed height, the value `bar_metric` reports, and the
// pulses: how far each end piece moves out and how long each half of the pulse lasts.
constexpr float kBarEndInset = 4.0f;
constexpr float kBarEndMargin = 2.0f * kBarEndInset;
constexpr float kBarHeight = 16.0f;
constexpr float kBarMetric = 8.0f;
constexpr float kBarStartPulse = -6.0f;
constexpr float kBarEndPulse = 6.0f;
constexpr float kBarPulseSeconds = 0.1f;
// The atlas sprites of the track (its natural size) and of the start and end pieces, and the
// style colours the painter uses unless the bar names its own.
constexpr int32_t kBarTrackSprite = 114;
constexpr int32_t kBarStartSprite = 115;
constexpr int32_t kBarEndSprite = 116;
constexpr int32_t kBarTrackStyle = 60;
constexpr int32_t kBarFillStyle = 61;

// The capped-bar painter: track, fill (progress at least 1 fills it; nothing at 0 or below) and,
// with `show_ends`, the two end pieces moved by their offsets. Length and thickness of 0 or less
// take the track sprite's natural size; colours of 0 or less (or outside the style table) keep the
// painter's own. Returns the elements added.
int32_t ui_draw_capped_bar(DrawList2D* list, const UiContext& context, float x, float y, float length, float thickness,
                           float alpha, float progress, int32_t back_colour, int32_t fill_colour, bool show_ends,
                           float start_offset, float end_offset);

class UiProgressBar : public UiNode {
public:
    UiProgressBar() = default;
    explicit UiProgressBar(UiEnvironment* environment) : UiNode(environment, 128, 0) {}

    void set_progress(float value);
    // floor(track length x progress).
    float fill_width();
    // The track length: `length` when above 0, else the track sprite's natural width.
    float track_length();
    void pulse_start() { pulse(&start_offset, kBarStartPulse); }
    void pulse_end() { pulse(&end_offset, kBarEndPulse); }

    void update(float dt) override;
    float width() override { return track_length() + kBarEndMargin; }
    float height() override { return kBarHeight; }
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    // A press (flag 0 or 2) inside the bar: a table {value = fraction along the track (0 before its
    // start, 1 past its end), pressed = true}.
    int32_t on_pointer(lua_State* L, const PointerEventState* state) override;

    float progress = 0;
    float start_offset = 0;
    float end_offset = 0;
    float length = -1.0f;
    float thickness = -1.0f;
    int32_t back_colour = 0;
    int32_t fill_colour = 0;
    uint8_t show_ends = 1;

private:
    void pulse(float* target, float to);
};

extern LuaBoundClass g_ui_progress_bar_class;
