#pragma once
// The text node: a name laid out in lines for the node's width and drawn aligned in its box. Only
// what the list widgets rely on is here: the fields they touch, setting a text and fitting one.
#include <cstdint>

#include "ui/core/text_line_list.h"
#include "ui/core/ui_node.h"

class UiText : public UiNode {
public:
    UiText() : text(name_add_ref(g_empty_name)) {}
    explicit UiText(UiEnvironment* environment);
    ~UiText() override;

    // A text equal to the current one (the same name or the same characters) changes nothing;
    // otherwise the lines are laid out again at `scale` and the node is invalidated.
    void set_text(NameHandle* name, float scale);
    // Picks the text and size that fit the node's width (stepping down from `start`, then the
    // alternative, else the text wrapped at the minimum), sets it, and makes the node's own scale
    // the chosen size.
    void set_text_fit(NameHandle* name, NameHandle* alternative, float start, float minimum, float alt_minimum);
    void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer) override;

    NameHandle* text;
    TextLineList lines;
    int32_t align_x = 0;
    int32_t align_y = 0;
    int32_t font = 0;
    int32_t style_id = 208;
    Colour32 colour{255, 255, 255, 255};
    float size_factor = 1.0f;
    uint32_t layouts = 0;  // how often the lines were laid out
};

extern LuaBoundClass g_ui_text_class;
