#pragma once
// The text bar: a background over the node and two runs of text along its bottom edge, one laid
// out from the left edge, the other from the right edge leftwards (the first text rightmost).
#include <cstdint>
#include <vector>

#include "script/binding/name_handle.h"
#include "ui/core/ui_node.h"

struct BarText {
    NameHandle* text;  // one reference
    int32_t font_slot;
};

class UiTextBar : public UiNode {
public:
    static constexpr int32_t kBackgroundPiece = 26;
    static constexpr int32_t kBackgroundStyle = 485;
    static constexpr int32_t kTextStyle = 210;

    UiTextBar() = default;
    explicit UiTextBar(UiEnvironment* environment) : UiNode(environment, 32, 512) {}
    ~UiTextBar() override;

    // Neither invalidates: new texts show after the next invalidation.
    void add_left(const char* text, int32_t font);
    void add_right(const char* text, int32_t font);
    void clear();
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    std::vector<BarText> left_texts;
    std::vector<BarText> right_texts;
    uint8_t alternate_background = 0;
    uint8_t style_text_colour = 0;
};

extern LuaBoundClass g_ui_text_bar_class;
