#include "ui/controls/text_batch_entry.h"

#include "objects/ui/fw_canvas.h"
#include "objects/ui/fw_ui_service.h"
#include "objects/ui/icon_text.h"
#include "ui/controls/ui_components.h"

namespace {

// The face of a style name: the theme's style of that name first, else the face of the name.
const FontFace* style_face(const std::string& style) {
    return fw_text_face(fw_find_text_style(style.c_str()), style.c_str());
}

// Lays the entry's text out with its face: glyph positions and the extent of the lines (0 x 0
// without a face or for text that is not well-formed UTF-8).
void lay_out(const TextBatchEntry& e) {
    e.laid_out = 1;
    ++e.layouts;
    e.glyph_x.clear();
    e.layout_width = e.layout_height = 0.0f;
    if (!e.face) e.face = style_face(e.style);
    e.layout_face = e.face;
    if (!e.face || !utf8_is_valid(e.text.data(), e.text.size())) return;
    float line = 0.0f, widest = 0.0f;
    int32_t lines = 1;
    size_t i = 0;
    uint32_t cp;
    while (i < e.text.size() && utf8_next(e.text.data(), e.text.size(), i, cp)) {
        if (cp == '\n') {
            widest = line > widest ? line : widest;
            line = 0.0f;
            ++lines;
            continue;
        }
        e.glyph_x.push_back(line);
        line += e.face->advance(cp, e.font_size);
    }
    e.layout_width = line > widest ? line : widest;
    e.layout_height = static_cast<float>(lines) * e.face->line_height(e.font_size);
}

}  // namespace

void TextBatchEntry::create(const char* initial_text, void* parent_panel) {
    std::lock_guard<std::mutex> hold(lock);
    text = initial_text ? initial_text : "";
    parent = parent_panel;
    has_element = 1;
}

void TextBatchEntry::destroy() {
    std::lock_guard<std::mutex> hold(lock);
    has_element = 0;
    parent = nullptr;
    detach_element();
}

TextBatchEntry::~TextBatchEntry() { detach_element(); }

namespace {
// The element's text, position and size from the entry (cheap stores; the brush is made only
// when the colour changes, the style looked up only when the style changes).
void mirror(TextBatchEntry& e) {
    if (!e.element) return;
    FwUiScope in_scope(e.scope, e.scope_handle);
    e.element->text = e.text;
    e.element->left = e.x;
    e.element->top = e.y;
    e.element->font_size = e.font_size;
}
// The theme's style of the entry's style name, cast to the framework's text style type (null when
// the dictionary holds no such style), and the name. Made without the scope: nothing is allocated.
void apply_style(TextBatchEntry& e) {
    if (!e.element) return;
    e.element->style.assign(fw_find_text_style(e.style.c_str()));
    // The name is held while the element holds it, so a font list reloaded with new style names
    // leaves none of the old ones behind; a name whose room cannot be had leaves the element none.
    if (e.style.empty() || !e.element->style_name.assign(e.style.c_str())) e.element->style_name = kFwNoSymbol;
}
void mirror_colour(TextBatchEntry& e) {
    if (!e.element) return;
    FwUiScope in_scope(e.scope, e.scope_handle);
    const FwColourValue c{static_cast<float>(e.colour & 0xFF) / 255.0f, static_cast<float>(e.colour >> 8 & 0xFF) / 255.0f,
                          static_cast<float>(e.colour >> 16 & 0xFF) / 255.0f,
                          static_cast<float>(e.colour >> 24 & 0xFF) / 255.0f};
    FwObject* brush = nullptr;
    make_solid_brush(&brush, c);
    e.element->foreground = FwPtr<FwObject>::adopt(brush);
}
}  // namespace

void TextBatchEntry::attach_element(FwCanvas* canvas) {
    detach_element();
    if (!canvas) return;
    scope = g_fw_ui_service;
    scope_handle = fw_ui_scope_handle(scope);
    FwUiScope in_scope(scope, scope_handle);
    FwTextElement* made = fw_new<FwTextElement>();
    if (!made) return;
    if (!canvas->add_child(made)) {
        made->release();
        return;
    }
    element = made;  // the creation reference; the panel holds its own
    // The entry keeps its panel while its element is on it, so that the panel's owner may let
    // it go first.
    canvas->add_ref();
    panel = canvas;
    mirror(*this);
    mirror_colour(*this);
    apply_style(*this);
    element->hidden = hidden;
}

void TextBatchEntry::detach_element() {
    if (!element) return;
    FwUiScope in_scope(scope, scope_handle);
    if (panel) panel->remove_child(element);
    element->release();
    element = nullptr;
    if (panel) panel->release();
    panel = nullptr;
}

void TextBatchEntry::show_element(bool shown) {
    if (element) element->hidden = shown ? 0 : 1;
}

void TextBatchEntry::set_text(const char* value) {
    const char* v = value ? value : "";
    std::lock_guard<std::mutex> hold(lock);
    if (disabled || text == v) return;
    text = v;
    ++text_changes;
    lay_out(*this);
    mirror(*this);
}

void TextBatchEntry::set_font_size(float size) {
    std::lock_guard<std::mutex> hold(lock);
    if (disabled || size == font_size) return;
    font_size = size;
    ++size_changes;
    lay_out(*this);
    mirror(*this);
}

void TextBatchEntry::set_style(const char* name) {
    const char* v = name ? name : "";
    std::lock_guard<std::mutex> hold(lock);
    if (style == v) return;
    style = v;
    face = nullptr;
    ++style_changes;
    lay_out(*this);
    apply_style(*this);
}

namespace {
constexpr int32_t kMirrorEdge = 1920;
int32_t clamp_byte(int32_t c) { return c < 0 ? 0 : c > 255 ? 255 : c; }
}  // namespace

void TextBatchEntry::set_position(int32_t px, int32_t py) {
    std::lock_guard<std::mutex> hold(lock);
    if (disabled || (px == pixel_x && py == pixel_y)) return;
    pixel_x = px;
    pixel_y = py;
    const int64_t mx = static_cast<int64_t>(px) - kMirrorEdge;
    x = mirror_x ? static_cast<float>(mx < 0 ? -mx : mx) : static_cast<float>(px);
    y = static_cast<float>(py);
    ++position_changes;
    mirror(*this);
}

void TextBatchEntry::set_colour(int32_t c0, int32_t c1, int32_t c2, int32_t c3) {
    std::lock_guard<std::mutex> hold(lock);
    if (disabled) return;
    const uint32_t packed = static_cast<uint32_t>(clamp_byte(c0)) | static_cast<uint32_t>(clamp_byte(c1)) << 8 |
                            static_cast<uint32_t>(clamp_byte(c2)) << 16 | static_cast<uint32_t>(clamp_byte(c3)) << 24;
    if (packed == colour) return;
    colour = packed;
    ++colour_changes;
    mirror_colour(*this);
}

void TextBatchEntry::measure(float, float, float* width, float* height) const {
    // A face registered after the last layout takes effect now.
    if (!laid_out || (!face && style_face(style) != layout_face)) lay_out(*this);
    *width = layout_width;
    *height = layout_height;
}

void TextBatchEntry::update_run(const char* value, int32_t px, int32_t py, float size, const uint8_t rgba[4],
                                const char* style_name) {
    const char* v = value ? value : "";
    const char* st = style_name ? style_name : "";
    std::lock_guard<std::mutex> hold(lock);
    bool layout = false;
    bool moved = false, recoloured = false;
    if (!disabled) {
        if (text != v) {
            text = v;
            ++text_changes;
            layout = true;
        }
        if (px != pixel_x || py != pixel_y) {
            pixel_x = px;
            pixel_y = py;
            const int64_t mx = static_cast<int64_t>(px) - kMirrorEdge;
            x = mirror_x ? static_cast<float>(mx < 0 ? -mx : mx) : static_cast<float>(px);
            y = static_cast<float>(py);
            ++position_changes;
            moved = true;
        }
        if (size != font_size) {
            font_size = size;
            ++size_changes;
            layout = true;
        }
        const uint32_t packed = static_cast<uint32_t>(rgba[0]) | static_cast<uint32_t>(rgba[1]) << 8 |
                                static_cast<uint32_t>(rgba[2]) << 16 | static_cast<uint32_t>(rgba[3]) << 24;
        if (packed != colour) {
            colour = packed;
            ++colour_changes;
            recoloured = true;
        }
    }
    bool restyled = false;
    if (style != st) {
        style = st;
        face = nullptr;
        ++style_changes;
        layout = restyled = true;
    }
    if (layout) lay_out(*this);
    if (restyled) apply_style(*this);
    if (layout || moved) mirror(*this);
    if (recoloured) mirror_colour(*this);
}
