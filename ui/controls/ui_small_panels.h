#pragma once
// Three small draw-only panels: the countdown panel (a coloured header band, an image, a caption
// and up to four rows: the time left until a date and three numbers), the card panel (one card
// with a main image, texts and a badge or a countdown) and the comparison panel (two headings,
// three images with names and the share bar of two counts).
#include <cstdint>

#include "ui/controls/ui_data_panel.h"


// ---- countdown panel
constexpr int32_t kCountdownCaptionSize = 38;
constexpr const char* kCountdownStyleEntry = "countdown_skin";  // 14 characters
constexpr int32_t kCountdownBandSprite = 738;
constexpr int32_t kCountdownRowSprite = 718;
constexpr Colour32 kCountdownRowBand{0x1E, 0x22, 0x2A, 0xC0};
constexpr float kCountdownBandShare = 0.3f;  // header band height / panel height
constexpr float kCountdownRowOffset = 4.0f;  // first row below the band
constexpr float kCountdownRowShare = 0.2f;   // row height / the height under the band

class UiCountdownPanel : public UiDataPanel {
public:
    UiCountdownPanel();
    explicit UiCountdownPanel(UiEnvironment* environment);
    ~UiCountdownPanel() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // Holds one more reference to the resource; the previous image is released.
    void set_image_resource(NamedResourceHandle* resource);
    void set_colour(uint8_t r, uint8_t g, uint8_t b);
    // Composes the time left until the date (a local calendar time) from the platform clock.
    void set_end_time(const host::SystemTime& date);

    int32_t value_a = -1, value_b = -1, value_c = -1, value_d = -1, value_e = -1;
    char caption[kCountdownCaptionSize] = {};
    void* style_source = nullptr;
    NameHandle* label_e_spacing = nullptr;
    NameHandle* label_a = nullptr;
    NameHandle* label_b = nullptr;
    NameHandle* label_spare = nullptr;
    NameHandle* label_d = nullptr;
    uint8_t colour[3] = {};
    bool has_colour = false;
    NameHandle* countdown_label = nullptr;
    NameHandle* countdown_text = nullptr;
    int32_t days_left = -1;
};

// ---- card panel
class UiCardPanel : public UiDataPanel {
public:
    UiCardPanel();
    explicit UiCardPanel(UiEnvironment* environment);
    ~UiCardPanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    void layout_panel_text(float width) override;

    struct Fill {
        const char* subtitle;
        int32_t reserved_width;
        const char* main_image;
        const char* title;
        const char* line1;
        const char* tag_name;
        int32_t tag_number;
        int32_t count;
        int32_t points;
    };
    // The shared steps of both fills; `countdown` picks the second points format.
    void fill(const Fill& f, bool countdown);
    void populate(const Fill& f, bool badge, const char* badge_name);
    void populate_countdown(const Fill& f, const host::SystemTime& date);

    NameHandle* title = nullptr;
    NameHandle* subtitle = nullptr;
    NameHandle* line1 = nullptr;
    NameHandle* tagged_text = nullptr;
    NameHandle* count_text = nullptr;
    NameHandle* points_text = nullptr;
    int32_t points = 0;
    NameHandle* countdown_text = nullptr;
    NamedResourceHandle* main_image = nullptr;
    bool badge_visible = false;
    NamedResourceHandle* badge_image = nullptr;
    int32_t reserved_width = 0;
    bool subtitle_wrapped = true;
    bool is_filled = false;
    bool has_count = false;
};
constexpr const char* kCardTagFormat = "%s +%d";
constexpr const char* kCardTagNegativeFormat = "%s %d";
constexpr const char* kCardCountFormat = "x%d";
constexpr const char* kCardPointsFormat = "%d pts";
constexpr const char* kCardCountdownPointsFormat = "%d pts left";

// ---- comparison panel
class UiComparisonPanel : public UiDataPanel {
public:
    UiComparisonPanel();
    explicit UiComparisonPanel(UiEnvironment* environment);
    ~UiComparisonPanel() override;
    void dispose() override;
    bool draw_panel(const UiTargetSize* target, DrawList2D* list, UiContext* ctx, float x, float y, float w, float h,
                    float scale, float extra_a, float extra_b, float alpha, bool state) override;
    // Counts 0 and 0 give the share 0.
    void populate(const char* const headings[4], const char* const image_names[3], const char* const names[3],
                  float scale, int32_t first, int32_t second);

    NameHandle* heading1 = nullptr;
    NameHandle* subline1 = nullptr;
    NameHandle* heading2 = nullptr;
    NameHandle* subline2 = nullptr;
    NamedResourceHandle* images[3] = {};
    NameHandle* names[3] = {};
    float share = 0.0f;
    float image_scale = 1.0f;
};
constexpr int32_t kComparisonFillStyle = 461;
constexpr Colour32 kComparisonBarColour{0x40, 0x44, 0x4C, 0xFF};

extern LuaBoundClass g_ui_countdown_panel_class;
extern LuaBoundClass g_ui_card_panel_class;
extern LuaBoundClass g_ui_comparison_panel_class;
