#pragma once
// An option row of an item list: a label on the left and a value column on the right, sized to
// its text, with optional arrows the pointer presses to step the option and an optional input
// icon. Presses on the arrows are reported to the script as {left_pressed, right_pressed}, a press
// elsewhere on a row with an icon as {icon_pressed}.
#include <cstdint>

#include "ui/widgets/ui_list_item.h"

// The option rows' constant table.
constexpr const char* kOptionValueFormat = "%s";
constexpr int32_t kOptionValueBuffer = 261;
constexpr const char* kOptionKeyedText = "ui_option";
constexpr uint32_t kOptionArrowColour = 0xFFFFFFFFu;
constexpr uint32_t kOptionArrowColourDim = 0xFFA0A0A0u;
constexpr float kOptionMinShare = 0.1f;
constexpr float kOptionMaxShare = 0.6f;
constexpr float kOptionSelectorMaxShare = 0.5f;
constexpr float kOptionArrowTolerance = 20.0f;
constexpr float kOptionArrowOffset = -120.0f;
constexpr float kOptionLabelArrowOffset = 10.0f;
constexpr int32_t kOptionArrowSprite = 715;
constexpr int32_t kOptionIconArrowSprite = 6;
constexpr int32_t kOptionKeyedSprite = 716;
constexpr int32_t kOptionHitArrowSprite = 5;
constexpr int32_t kOptionMeasureFont = 3;

// Label alignments of an option row.
enum UiOptionAlignment : int32_t { kOptionAlignLeft = 0, kOptionAlignCentre = 1, kOptionAlignRight = 3 };

class UiOptionItem : public UiListItem {
public:
    UiOptionItem();
    ~UiOptionItem() override;

    // Main paint: the label and the value.
    bool draw(const UiItemRow& row, bool highlighted) override;
    // Selector paint: the arrows and the keyed or alternative text of the value column.
    void draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) override;
    // Icon paint of the highlighted row.
    void draw_selected_overlay(const UiItemRow& row, float offset_a, float offset_b) override;
    int32_t handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool over_this,
                         const UiItemRow& row) override;

    void set_value(const char* text);
    NameHandle* value() const { return value_; }
    bool value_shown() const;
    // The value column's share of the row width (max_share: the main or the selector paint's).
    float value_share(const UiItemRow& row, float size, float max_share) const;

    NameHandle* alt_text;
    float text_scale = 1.0f;
    float arrow_offset = 0.0f;
    int32_t value_align = 4;
    int32_t alignment = kOptionAlignLeft;
    uint8_t input_icon;
    uint8_t format_value = 0;
    uint8_t show_empty_value = 0;
    uint8_t hide_value = 0;
    uint8_t half_margin = 0;
    uint8_t half_left_margin = 0;
    uint8_t show_label = 1;
    uint8_t icon_arrows = 0;
    uint8_t option_flag_a = 0;
    uint8_t option_flag_b = 0;
    float min_value_width = 280.0f;
    float value_padding = 70.0f;
    float truncate_margin = 30.0f;

private:
    NameHandle* value_;
};

extern LuaBoundClass g_ui_option_item_class;
