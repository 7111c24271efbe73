// Text line lists: layout, queries and aligned drawing.
#include "ui/core/text_line_list.h"

// wrap_text works at size_factor, while the widths stored below are for factor 1, so a list has to
// be laid out again when the factor changes the wrapping.
void ui_layout_text_lines(UiContext& context, TextLineList& list, const char* text, int32_t slot, float size_factor,
                          int32_t mode, float width, float line_height) {
    const std::string wrapped = context.wrap_text(text, slot, size_factor, mode, width);
    // wrapped is already a string of its own here, so text may point into one of the lines being
    // cleared.
    list.clear();
    size_t start = 0;
    while (start < wrapped.size()) {
        const size_t feed = wrapped.find('\n', start);
        const size_t end = feed == std::string::npos ? wrapped.size() : feed;
        TextLine line;
        line.text = wrapped.substr(start, end - start);
        // max_width and draw multiply this width by their own factor: a line measured 80 wide here
        // takes 120 at factor 1.5.
        line.width = context.measure_text(line.text.c_str(), slot, 1.0f);
        line.height = line_height;
        list.lines.push_back(std::move(line));
        // With "a\n\nb\n" start goes 0, 2, 3, 5 and then equals the size, which gives the lines
        // "a", "" and "b".
        start = feed == std::string::npos ? wrapped.size() : feed + 1;
    }
}

void TextLineList::set_line_text(int32_t index, const char* text) {
    if (index < 0 || static_cast<size_t>(index) >= lines.size()) return;
    // Null gives an empty line, which draw skips but still leaves room for.
    lines[index].text = text ? text : "";
}

float TextLineList::max_width(float size_factor) const {
    float widest = 0.0f;
    for (const TextLine& l : lines) widest = l.width > widest ? l.width : widest;
    return widest * size_factor;
}

float TextLineList::total_height(UiContext& context, int32_t slot, float size_factor) const {
    const float h = context.set_font_size(slot, size_factor);
    float total = 0.0f;
    // A fixed height is added unscaled: heights -1 and 20 with h at 16 give 36.
    for (const TextLine& l : lines) total += l.height < 0.0f ? h : l.height;
    return total;
}

void TextLineList::draw(const UiTargetSize* target, UiContext& context, DrawList2D* list, float x, float y,
                        float box_width, float box_height, int32_t slot, float size_factor, Colour32 colour,
                        float alpha, int32_t vertical_mode, int32_t horizontal_mode,
                        const ScissorStack* scissor) const {
    if (lines.empty()) return;
    const float h = context.set_font_size(slot, size_factor);
    float running = y;
    for (const TextLine& l : lines) {
        const float a = l.height < 0.0f ? h : l.height;
        if (!l.text.empty()) {
            const float c = l.width * size_factor;
            float left = x;
            switch (horizontal_mode) {
                case 1: case 2: left = x + (box_width - c) * 0.5f; break;
                case 3: left = x + (box_width - c); break;
                case 4: left = x + box_width * 0.5f + (box_width * 0.5f - c) * 0.5f; break;
                default: break;
            }
            float top = running;
            // Mode 1 shifts all lines equally, centring the block; mode 2 centres the font height
            // in the line's own height; mode 3 puts a single line at the bottom edge of the box.
            switch (vertical_mode) {
                case 1: top = running + (box_height - total_height(context, slot, size_factor)) * 0.5f; break;
                case 2: top = running + (a - h) * 0.5f; break;
                case 3: top = running + (box_height - h); break;
                default: break;
            }
            context.draw_text(target, list, l.text.c_str(), slot, size_factor, colour, left, top, alpha, scissor);
        }
        running += a;
    }
}
