#pragma once
// Text entries: one measured and drawn run of interface text and the face its style names. The
// entry's measurement is the widest line's advance sum and the line count times the line height.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "objects/ui/fw_text_faces.h"

class FwTextElement;
class FwCanvas;
class FwUiService;
class Heap;

// One text run and its measuring element. Changes of text and size are made under the entry's
// lock and only when the value differs, and are counted (each makes the element lay out again).
struct TextBatchEntry {
    std::string text;
    std::string style;
    float font_size = 25.0f;
    float scale_x = 1.0f, scale_y = 1.0f;
    // The element's position (after the mirror rule) and the last pixel position it was given.
    float x = 0.0f, y = 0.0f;
    int32_t pixel_x = 0, pixel_y = 0;
    // Four 8-bit components, the first in the low byte.
    uint32_t colour = 0;
    // 2 shown, 1 hidden: the visibility last given to the element.
    int32_t state = 2;
    void* parent = nullptr;
    // Frozen: text, position, font size and colour changes are ignored.
    uint8_t disabled = 0;
    // Positions are given as the distance from the canvas's right edge (x = 1920).
    uint8_t mirror_x = 0;
    uint8_t hidden = 0;
    uint8_t has_element = 0;
    uint32_t text_changes = 0;
    uint32_t size_changes = 0;
    uint32_t position_changes = 0;
    uint32_t colour_changes = 0;
    uint32_t style_changes = 0;
    std::mutex lock;
    // The style's face, found on first measurement after the style is set.
    mutable const FontFace* face = nullptr;
    // The element's layout, made again whenever the text, the size or the style changes: each
    // glyph's x and the extent of the lines, for the face it was made with.
    mutable std::vector<float> glyph_x;
    mutable float layout_width = 0.0f, layout_height = 0.0f;
    mutable const FontFace* layout_face = nullptr;
    mutable uint8_t laid_out = 0;
    mutable uint32_t layouts = 0;

    // The framework text element that shows the entry, under a canvas panel, when the batch has
    // one (one reference; null otherwise). Every change the entry takes reaches the element.
    FwTextElement* element = nullptr;
    FwCanvas* panel = nullptr;
    // The framework scope the element's changes are made in, chosen when the element is made:
    // the interface service and this thread's innermost heap override (else its default handle).
    FwUiService* scope = nullptr;
    Heap* scope_handle = nullptr;

    TextBatchEntry() = default;
    ~TextBatchEntry();
    TextBatchEntry(const TextBatchEntry&) = delete;
    TextBatchEntry& operator=(const TextBatchEntry&) = delete;

    void create(const char* initial_text, void* parent_panel);
    // Makes the entry's text element under the canvas (the one before, if any, is removed).
    void attach_element(FwCanvas* canvas);
    // Removes the element from its panel and drops it.
    void detach_element();
    // Gives the element the entry's visibility (hidden or shown).
    void show_element(bool shown);
    void destroy();
    void set_text(const char* value);
    void set_font_size(float size);
    // An equal name changes nothing (the face stays cached); else the element takes the theme's
    // text style of that name (none when the theme has no such style) and the name.
    void set_style(const char* name);
    // Pixel position; unless frozen and when it differs from the last one.
    void set_position(int32_t px, int32_t py);
    // Components clamped to [0, 255]; unless frozen and when the packed colour differs.
    void set_colour(int32_t c0, int32_t c1, int32_t c2, int32_t c3);
    // One run's text, pixel position, font size, colour and style under one lock, each by the
    // rule of its setter; the element lays out again once when text, size or style changed.
    void update_run(const char* value, int32_t px, int32_t py, float size, const uint8_t rgba[4], const char* style_name);
    // The element's measured size against an available width and height: the widest line's
    // advance sum and the line count times the line height of the style's face (0 x 0 without a
    // face, or for text that is not well-formed UTF-8).
    void measure(float available_width, float available_height, float* width, float* height) const;
};
