#pragma once
// The name banner: a notice banner that can also show the name of one tracked game object. While
// it tracks and its queue is empty it slides in with the name, and after show_time seconds on
// show it slides out and stops tracking; a notice that arrives meanwhile makes it leave first.
#include "ui/widgets/ui_notice_banner.h"

constexpr float kNameBannerShowSeconds = 10.0f;
constexpr int32_t kTrackedNameFont = 13;
constexpr int32_t kTrackedMeasureFont = 3;
constexpr int32_t kTrackedNameStyle = 138;
// The measured text of a tracked name; adds nothing, so measurement and drawing agree.
constexpr const char* kTrackedTextFormat = "%s";

class UiNameBanner : public UiNoticeBanner {
public:
    UiNameBanner() = default;
    explicit UiNameBanner(UiEnvironment* environment);
    ~UiNameBanner() override;

    // Starts tracking the object whose name source answered `name` (a reference of its own is
    // taken; null counts as the empty name). No tween starts here: the idle handler slides in.
    void track(NameHandle* name);
    void stop_tracking();
    bool tracking() const { return tracked != nullptr; }

    void dismiss_all() override;
    void on_idle(float dt) override;
    void on_showing(float dt) override;
    void draw_text_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h, float alpha,
                          float scale) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NameHandle* spare_name = nullptr;
    // The tracked object's name, a counted reference (null: nothing tracked).
    NameHandle* tracked = nullptr;
    float show_time = kNameBannerShowSeconds;
    float shown_time = 0.0f;
    uint8_t active = 0;
};

extern LuaBoundClass g_ui_name_banner_class;
