#pragma once
// The banner list: a column of at most twelve banners, each a slowly panning or zooming picture
// with one or two lines of text, an optional icon, arrows beside the selected banner and an
// optional expansion area below it. Selection and its highlight come from the scrolling list; the
// banners stack from the top edge without scrolling.
#include <cstdint>

#include "script/binding/name_handle.h"
#include "ui/controls/ui_tweens.h"
#include "ui/widgets/ui_pan_zoom.h"
#include "ui/widgets/ui_scroll_list.h"

class NamedResourceHandle;
class FloatTween;

constexpr int32_t kBannerCapacity = 12;
constexpr float kBannerRowHeight = 48.0f;
constexpr const char* kBannerListNodeName = "BNRS";
constexpr Colour32 kBannerFrameColour{255, 255, 255, 255};
constexpr Colour32 kBannerOverlayColour{255, 255, 255, 160};
// The filled column drawn over a picture banner reaches this share of its height.
constexpr float kBannerColumnFraction = 0.5f;
constexpr float kBannerNudgeLeftPeak = -8.0f;
constexpr float kBannerNudgeRightPeak = 8.0f;
constexpr float kBannerNudgeSeconds = 0.1f;
constexpr float kBannerPulseRamp = 0.5f;
constexpr float kBannerFadeTime = 0.25f;

struct UiBanner {
    NameHandle* title = nullptr;
    NameHandle* subtitle = nullptr;
    NamedResourceHandle* image = nullptr;
    FloatTween* extra_tween = nullptr;  // owned
    PanZoomMotion motion;
    float extra_height = 0.0f;
    int32_t lines = 1;
    uint8_t show_icon = 0, show_arrows = 0, show_overlay = 0, flag_a = 0, flag_b = 0;

    // Back to the state of a new entry: names emptied, picture released, tweens gone.
    void reset();
    void tween_extra(float duration, float target);
    // Runs the motion (picture of its own size in a w x h frame) and the expansion tween.
    void advance(float dt, float w, float h);
};

class UiBannerList : public UiScrollList {
public:
    UiBannerList();
    explicit UiBannerList(UiEnvironment* environment);
    ~UiBannerList() override;

    // A banner with the defaults of a new entry, or null when twelve exist.
    UiBanner* add();
    void clear();
    UiBanner* banner(int32_t index) { return index >= 0 && index < count ? &banners[index] : nullptr; }
    // The y of banner i's expansion area from the list's top (i 0-based): whole banners before it
    // without their expansion areas, plus banner i's own height and gap when it exists.
    float extra_top(int32_t index) const;
    float banner_height(const UiBanner& b) const;
    void nudge(float* field, float peak);

    int32_t item_count() override { return count; }
    float height() override;
    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void on_item_selected(int32_t index) override;
    void dispose() override;

    float spare = 0.0f;
    float entry_gap = 14.0f;
    float icon_x = 10.0f;
    float text_x = 10.0f, text_y = 10.0f;
    float arrow_gap = 6.0f;
    float arrow_scale = 2.0f;
    float extra_gap = 6.0f;
    float arrow_level = 0.0f;
    float left_nudge = 0.0f, right_nudge = 0.0f;
    float banner_pulse_level = 0.0f;
    RampHoldTween banner_pulse;
    int32_t count = 0;
    int32_t capacity = kBannerCapacity;
    UiBanner banners[kBannerCapacity];

private:
    // Draws one banner; false while its picture is still loading.
    bool draw_banner(UiContext* ctx, const UiBanner& b, float x, float y, float w, float a, float s, bool selected,
                     float* advance);
};

extern LuaBoundClass g_ui_banner_list_class;
extern LuaBoundClass g_ui_banner_class;
