#pragma once
// The countdown bar: a horizontal bar whose filled part is the remaining fraction of a total,
// with the remaining value written centred above it as a plain number or as minutes and seconds.
// Scripts start it, feed it elapsed time and ask whether it has run out; it never advances itself.
#include <cstdint>
#include <string>

#include "ui/core/ui_node.h"

constexpr float kClockTextScale = 0.85f;
constexpr int32_t kCountdownFont = 14;
constexpr int32_t kCountdownFillStyle = 464;
constexpr int32_t kClockMaxMinutes = 99;

// The text the bar shows for a remaining value: "mm:ss" (minutes capped at 99) or the plain number
// remaining + 1 without decimals.
std::string countdown_text(float remaining, bool clock);
// The filled share of the bar: 0 for a total of 0 or less, never outside 0-1.
float countdown_fraction(float remaining, float total);

class UiCountdownBar : public UiNode {
public:
    UiCountdownBar() = default;
    explicit UiCountdownBar(UiEnvironment* environment) : UiNode(environment, 32, 32) {}

    // A remaining value of 0 or less (or NaN) stores 0.
    void set_time(float new_remaining, float new_total);
    void start(float new_total);
    bool is_expired() const { return !(remaining > 0.0f); }
    // While time is left: remaining drops by elapsed, stopping at 0, and the node redraws.
    void tick(float elapsed);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    int32_t fill_style = kCountdownFillStyle;
    float remaining = 50.43f;
    float total = 50.43f;
    uint8_t clock_format = 0;
    uint8_t show_text = 1;
    uint8_t has_value = 0;
    uint8_t extra_flag = 0;
    float bar_width = 300.0f;
    float bar_height = 25.0f;
};

extern LuaBoundClass g_ui_countdown_bar_class;
