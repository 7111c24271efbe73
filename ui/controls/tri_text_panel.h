#pragma once
// The tri-text panel: a framed banner of atlas pieces with three interned texts (main, value,
// detail) and a short fixed-size tag text. Its geometry is built once and kept until the node is
// invalidated or the atlas changes. The player rating panel derives from it.
#include <cstdint>

#include "ui/core/ui_node.h"

constexpr int32_t kTriTextTagSize = 64;
constexpr int32_t kTriTextBodySprite = 695;
constexpr int32_t kTriTextCapSprite = 694;
constexpr float kTriTextWidthFactor = 0.5f;
constexpr float kTriTextPixelFactor = 1.0f;

// Copies text into a zero-filled field of `size` bytes, cut at a whole UTF-8 character so that
// the terminator always fits.
void copy_utf8_field(char* field, int32_t size, const char* text);

class UiTriTextPanel : public UiNode {
public:
    UiTriTextPanel();
    explicit UiTriTextPanel(UiEnvironment* environment);
    ~UiTriTextPanel() override;

    void draw_content(UiContext* ctx, ScissorStack* scissor, DrawBuffer* buffer) override;

    // Width of the body piece and of the cap piece of the last build.
    float body_length = 0.0f;
    float cap_width = 0.0f;

    NameHandle* main_text;
    NameHandle* value_text;
    NameHandle* detail_text;
    char tag_text[kTriTextTagSize];
};

extern LuaBoundClass g_ui_tri_text_panel_class;
