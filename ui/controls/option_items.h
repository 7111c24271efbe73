#pragma once
// Rows of option menus: the choice item (a title fitted to the row with optional arrows and an
// input icon, answering presses on its arrows) and the value item (a title line over a value
// line). Both keep the same fields; the slider row of option menus is the widget kinds' slider.
#include <cstdint>
#include <string>

#include "ui/widgets/ui_list_item.h"

namespace option_items {
constexpr float kCentre = 0.5f;
constexpr float kTextY = 4.0f;
constexpr float kLabelY = 0.3f;
constexpr float kValueLine = 0.7f;
constexpr float kWrapInset = 1.0f;
constexpr float kMinSize = 0.6f;
constexpr float kSpan = 6.0f;
constexpr float kArrowGap = 8.0f;
constexpr float kHit = 10.0f;
constexpr float kBarYOff = 10.0f;
constexpr Colour32 kArrowColour{255, 255, 255, 255};
constexpr int32_t kArrowSprite = 5;
constexpr int32_t kMeasureFont = 5;
constexpr const char* kValueFormat = "< %s >";
// Keys of the pointer answers.
constexpr const char* kLeftKey = "left";
constexpr const char* kRightKey = "right";
constexpr const char* kIconKey = "icon";
}  // namespace option_items

// The title fitted to a width: sizes from `start` down by the context's step while not below the
// minimum; when none fits, the title wrapped to two lines at the minimum size.
std::string option_fit_title(UiContext* ctx, const char* title, int32_t slot, float width, float start, float* size);

class UiOptionTextItem : public UiListItem {
public:
    UiOptionTextItem();
    ~UiOptionTextItem() override;

    bool value_mode() const { return value_wide || value_text->length() != 0; }
    // The row indent after `half_indent`, and the title indent after `half_text_indent` as well.
    float indent(const UiItemRow& row) const { return half_indent ? row.inset * option_items::kCentre : row.inset; }
    float text_indent(const UiItemRow& row) const {
        return half_text_indent ? indent(row) * option_items::kCentre : indent(row);
    }
    // The arrow sprite's size at the row's scale.
    static void arrow_size(const UiItemRow& row, float* aw, float* ah);

    NameHandle* value_text;
    uint8_t icon;
    uint8_t flag_f = 0;  // `format_value` of the value item
    uint8_t value_wide = 0;
    uint8_t centre_title = 0;
    uint8_t half_indent = 0;
    uint8_t half_text_indent = 0;
    uint8_t right_title = 0;
};

class UiChoiceItem : public UiOptionTextItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) override;
    int32_t handle_input(lua_State* L, const PointerEventState* event, uint8_t* custom_pointer, bool over_this,
                         const UiItemRow& row) override;
    // The anchor X and the arrow base B of the decoration.
    void anchors(const UiItemRow& row, float* x_anchor, float* base) const;
};

class UiValueItem : public UiOptionTextItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override;
    void draw_overlay(const UiItemRow& row, float offset_a, float offset_b, bool highlighted) override;
    // Sets the value text, through the value format when `format_value` is set.
    void set_value(const char* text);

    uint8_t icon_right = 0;
};

extern LuaBoundClass g_ui_choice_item_class;
extern LuaBoundClass g_ui_value_item_class;
