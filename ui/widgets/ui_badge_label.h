#pragma once
// The badge label: a short text on a skin background piece, its size reduced until it fits a
// bounded width, with an optional round marker (a filled square under a ring sprite) at the left
// or right end.
#include <cstdint>

#include "platform/text/ui_values.h"
#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

constexpr int32_t kBadgeRingSprite = 288;
constexpr int32_t kBadgeRingSpriteAlt = 287;
constexpr int32_t kBadgeBackgroundPiece = 18;
constexpr int32_t kBadgeFont = 16;
constexpr float kBadgeMinTextSize = 0.5f;
constexpr Colour32 kBadgeBackgroundColour{40, 40, 40, 255};
constexpr Colour32 kBadgeTextColour{255, 255, 255, 255};

class UiBadgeLabel : public UiNode {
public:
    UiBadgeLabel() = default;
    explicit UiBadgeLabel(UiEnvironment* environment);
    ~UiBadgeLabel() override;

    // These three invalidate only on a change.
    void set_max_width(float value);
    void set_marker_variant(bool value);
    void set_show_marker(bool value);
    // Invalidates when the text is a different name.
    void set_label(const char* value);
    // These three always invalidate.
    void set_marker_colour(Colour32 value);
    void set_badge_flag_a(bool value);
    void set_marker_left(bool value);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    Colour32 marker_colour{255, 255, 255, 255};
    Colour32 extra_colour{255, 255, 255, 255};
    NameHandle* text = nullptr;
    float max_text_width = 1920.0f;
    float text_margin = 10.0f;
    float marker_size = 0.9f;
    float badge_ratio = 1.0f / 6.0f;
    float edge_margin = 10.0f;
    uint8_t show_marker = 0;
    uint8_t marker_variant = 0;
    uint8_t badge_flag_a = 0;
    uint8_t marker_left = 0;
    uint8_t badge_flag_b = 0;
    // What the last rebuild drew the text with (its fitted size and place), for callers and tests.
    float drawn_text_size = 0.0f;
    float drawn_text_x = 0.0f;
};

extern LuaBoundClass g_ui_badge_label_class;
