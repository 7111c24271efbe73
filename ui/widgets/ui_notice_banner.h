#pragma once
// The notice banner: a queue of notices shown one at a time. The banner slides itself sideways by
// its own width to bring the front notice into view, keeps it for its duration, then slides back
// out or cross-fades to the next one. Notices come in four kinds: a title and body, a row of
// markers with short labels, a line of words and inline icons, and a six-part summary line.
#include <cstdint>
#include <vector>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

class FloatTween;
class NamedResourceHandle;
class NamedResourceService;

constexpr float kNoticeTransitionSeconds = 0.2f;
constexpr uint8_t kNoticeEaseIn = 2;   // slide-in: quadratic out
constexpr uint8_t kNoticeEaseOut = 1;  // slide-out and fades: quadratic in
// A duration of exactly this marks a persistent notice.
constexpr float kNoticePersistent = -1.0f;
constexpr int32_t kNoticeMaxMarkers = 10;
constexpr int32_t kNoticeSummaryParts = 6;
constexpr int32_t kNoticePartLength = 261;  // longest part kept by split_name, and format buffers
constexpr int32_t kNoticeBackgroundSprite = 590;
constexpr int32_t kNoticeMarkerSprite = 591;
constexpr int32_t kNoticeInnerMarkSprite = 592;
constexpr int32_t kNoticeTextStyle = 466;
constexpr int32_t kNoticeTitleFont = 16;
constexpr int32_t kNoticeBodyFont = 3;
constexpr int32_t kNoticeSmallFont = 36;
// Layout lengths in pixels.
constexpr float kMarkerRowStart = 10.0f;
constexpr float kInnerMarkSize = 15.0f;
constexpr float kWordGap = 10.0f;
constexpr float kSummaryPairGap = 15.0f;
constexpr float kSummaryValueRaise = 2.0f;
constexpr float kSummaryHeadingGap = 16.0f;
constexpr float kMarkerHalfHeight = 20.0f;
constexpr float kIconHalfHeight = 24.0f;
constexpr float kMarkerTextWidth = 30.0f;
constexpr float kMarkerSize = 40.0f;
constexpr float kMarkerPitch = 46.0f;
constexpr float kIconHeight = 48.0f;
constexpr float kInnerMarkInset = (kMarkerSize - kInnerMarkSize) * 0.5f;
constexpr float kSummaryValueGap = 8.0f;
constexpr float kMarkerTextNudgeX = 5.0f;
constexpr Colour32 kNoticeIconColour{255, 255, 255, 255};
constexpr Colour32 kNoticeWordColour{255, 255, 255, 255};
// A marker part of exactly this text shows the inner mark instead of a label.
constexpr const char* kMarkerSpecialText = "*";
// The image of the inline icons of word notices (37 characters).
constexpr const char* kNoticeIconTextureName = "textures/interface/notice_icons_a.tex";
// Inline icon tags of word notices; a word containing the opener is an icon. Tried in this order.
constexpr const char* kNoticeIconOpener = "<";
constexpr const char* kNoticeIconTags[4] = {"<band4", "<band3>", "<band2>", "<band1"};
// Keys of the summary notice's heading and labels, and the two label formats (part, label).
constexpr const char* kSummaryHeadingKey = "notice_summary_heading";
constexpr const char* kSummaryFirstLabelKey = "notice_summary_first";
constexpr const char* kSummaryLabelKey = "notice_summary_label";

enum UiNoticeSide : uint8_t { kNoticeSlideLeft = 0, kNoticeSlideRight = 1 };
enum UiNoticeTransition : uint8_t { kNoticeSlide = 0, kNoticeFade = 1 };
enum UiNoticeKind : uint8_t { kNoticeText = 0, kNoticeMarkers = 1, kNoticeWords = 2, kNoticeSummary = 3 };
enum UiNoticeBannerState : uint8_t {
    kNoticeIdle = 0,
    kNoticeSlidingIn = 1,
    kNoticeShowing = 2,
    kNoticeSlidingOut = 3,
    kNoticeFadingOut = 4,
    kNoticeFadingIn = 5,
};

struct UiNotice {
    NameHandle* title;  // one reference each
    NameHandle* body;
    int32_t tag;
    float duration;
    float elapsed;
    uint8_t started;
    uint8_t kind;
};

// Cuts text at each delimiter into interned parts (each at most kNoticePartLength - 1 characters,
// one reference each) appended to out: nothing for an empty text, an empty part between two
// delimiters in a row, no empty part after a last delimiter.
void split_name(const char* text, char delimiter, std::vector<NameHandle*>& out);
void release_names(std::vector<NameHandle*>& names);

class UiNoticeBanner : public UiNode {
public:
    UiNoticeBanner() = default;
    explicit UiNoticeBanner(UiEnvironment* environment);
    ~UiNoticeBanner() override;

    void push_notice(int32_t tag, const char* title, const char* body, float duration, uint8_t kind);
    void remove_persistent();
    void replace_current(int32_t tag, const char* title, const char* body, float duration);
    void pop_front();

    virtual void dismiss_all();
    virtual void dismiss_current();
    virtual void draw_text_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h, float alpha,
                                  float scale);
    virtual void draw_marker_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h, float alpha,
                                    float scale, const UiNotice& notice);
    virtual void draw_word_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h, float alpha,
                                  float scale, const UiNotice& notice);
    virtual void draw_background(UiContext* ctx, float x, float y, float w, float h, float alpha, float scale);
    virtual void draw_summary_notice(UiContext* ctx, DrawList2D* list, float x, float y, float w, float h,
                                     float alpha, float scale, const UiNotice& notice);
    virtual void on_idle(float dt);
    virtual void on_sliding_in(float dt);
    virtual void on_showing(float dt);
    virtual void on_sliding_out(float dt);
    virtual void on_fading_out(float dt);
    virtual void on_fading_in(float dt);

    void update(float dt) override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;
    void dispose() override;

    // Restarts the slide toward target (slide_tween on x_offset) or the fade toward target.
    void restart_slide(float target, uint8_t easing);
    void restart_fade(float target, uint8_t easing);
    bool slide_done() const;
    bool fade_done() const;
    void clear_queue();
    // Which of the five icon rectangles a word-notice part uses (4: the default one).
    static int32_t icon_rect_index(const char* part);

    std::vector<UiNotice> notices;
    FloatTween* slide_tween = nullptr;
    FloatTween* fade_tween = nullptr;
    uint8_t state = kNoticeIdle;
    float layout_value_a = 50.0f;
    float text_inset = 115.0f;
    float text_offset_y = 10.0f;
    float layout_value_b = 40.0f;
    float fade_level = 1.0f;
    uint8_t side = kNoticeSlideLeft;
    uint8_t transition = kNoticeSlide;
    NamedResourceHandle* icon_texture = nullptr;
    NamedResourceService* resource_service = nullptr;

protected:
    void remove_front();
    void run_state(float dt);
};

extern LuaBoundClass g_ui_notice_banner_class;
extern LuaBoundClass g_ui_notice_side_enum;
extern LuaBoundClass g_ui_notice_transition_enum;
extern LuaBoundClass g_ui_notice_kind_enum;
