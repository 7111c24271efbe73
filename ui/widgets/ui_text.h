#pragma once
// The text node: one UTF-8 text laid out in lines with the context's text services and drawn with
// a font slot, a colour (style or own), an alignment and a scale. Without an explicit size the
// node takes the size of its lines.
#include <cstdint>

#include "ui/core/text_line_list.h"
#include "ui/core/ui_node.h"

// The line height every laid-out line records (negative: the font's own line height), and the
// character joined lines are separated by.
constexpr float kTextLineHeight = -1.0f;
constexpr char kTextLineSeparator = '\n';

class UiText : public UiNode {
public:
    UiText() : text(name_add_ref(g_empty_name)) {}
    explicit UiText(UiEnvironment* environment);
    ~UiText() override;

    // A text equal to the current one (the same name, or the same characters) changes nothing;
    // otherwise the lines are laid out again at `scale` and the node is invalidated.
    void set_text(NameHandle* name, float scale);
    void set_text(const char* characters, float scale);
    // Picks the text and size that fit `max_width` (stepping down from `start`, then the
    // alternative, else the text cut at the minimum), sets it at the world scale of before, and
    // makes the node's own scale the chosen size.
    void set_text_fit_width(NameHandle* name, NameHandle* alternative, float start, float minimum, float alt_minimum,
                            float max_width);
    // The same, fitted to the node's width.
    void set_text_fit(NameHandle* name, NameHandle* alternative, float start, float minimum, float alt_minimum);
    // Wraps the text to the node width in the mode (2 keeps the tail, 3 truncates) first.
    void set_text_wrapped(const char* characters, int32_t mode);
    // The lines joined by the separator, at most 261 characters.
    NameHandle* joined_text() const;
    void copy_from(const UiText& other);
    void set_colour(int32_t style_id);
    void set_alignment(int32_t h, int32_t v);
    void set_text_scale(float value);

    float width() override;
    float height() override;
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    TextLineList lines;
    NameHandle* text;
    int32_t wrap_mode = 0;
    int32_t valign = 0;
    int32_t halign = 0;
    int32_t font = 0;
    int32_t colour = 208;
    Colour32 custom_colour{255, 255, 255, 255};
    float alpha_override = 0;
    uint8_t has_alpha_override = 0;
    float text_scale = 1.0f;
    float user_value = 0;
    uint8_t use_custom_colour = 0;
    uint8_t user_flag_a = 0;
    uint8_t fit_to_box = 0;
    uint8_t user_flag_b = 0;
    uint32_t layouts = 0;  // how often the lines were laid out
};

extern LuaBoundClass g_ui_text_class;
