#pragma once
// Laid-out text lines: a text wrapped, split at line feeds and measured once at size factor 1,
// drawn line by line aligned in a box.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/ui_context.h"

struct TextLine {
    std::string text;
    float width = 0.0f;   // at size factor 1
    float height = -1.0f; // negative: the font's line height at drawing time
};

struct TextLineList {
    std::vector<TextLine> lines;

    void clear() { lines.clear(); }
    // Replaces one line's text; an index outside the list does nothing.
    void set_line_text(int32_t index, const char* text);
    float max_width(float size_factor) const;
    float total_height(UiContext& context, int32_t slot, float size_factor) const;
    void draw(const UiTargetSize* target, UiContext& context, DrawList2D* list, float x, float y, float box_width,
              float box_height, int32_t slot, float size_factor, Colour32 colour, float alpha, int32_t vertical_mode,
              int32_t horizontal_mode, const ScissorStack* scissor) const;
};

// Wraps the text, splits it at line feeds (a final one adds no line, two in a row an empty one)
// and measures each line once.
void ui_layout_text_lines(UiContext& context, TextLineList& list, const char* text, int32_t slot, float size_factor,
                          int32_t mode, float width, float line_height);
