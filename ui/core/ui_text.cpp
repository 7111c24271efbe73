// The context's text and icon services: line heights and widths through each font's measuring
// entry, wrapping to a width, drawing runs with inline icons, and the icon table.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "script/binding/engine_services.h"
#include "script/binding/named_resource_service.h"
#include "script/binding/saturating_cast.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"

uint8_t g_input_icons_swapped = 0;

namespace {
constexpr const char* kSampleText = "M";
constexpr const char* kBreakCharacters = " \t-/";
constexpr const char* kCutMark = "...";
constexpr float kIconPadding = kUiIconPadding;
constexpr float kIconOffsetX = 2.0f;
constexpr float kIconOffsetY = 4.0f;
// Icons are drawn in white; the draw list multiplies the alpha byte by the caller's alpha.
constexpr Colour32 kIconColour{255, 255, 255, 255};

struct TwoPart {
    uint8_t code, left, right;
};
constexpr TwoPart kTwoPartIcons[] = {{46, 41, 42}, {52, 9, 6}, {53, 10, 7}, {54, 39, 40}, {57, 47, 48}};

// Input codes 0-57 to icon codes (56 and 57 consult the swap flag).
constexpr uint8_t kInputIcons[58] = {0,  1,  2,  3,  0,  0,  0,  0,  14, 15, 16, 17, 6,  7,  9,  10, 11, 8,  12, 13,
                                     0,  5,  18, 19, 20, 21, 22, 23, 4,  24, 25, 26, 27, 28, 29, 52, 53, 30, 31, 32,
                                     33, 34, 35, 36, 37, 0,  0,  0,  54, 54, 44, 45, 46, 57, 55, 56, 49, 50};

bool ascii_equal_fold(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return false;
        if (ca == 0) return true;
    }
}
}  // namespace

uint8_t ui_icon_index_by_name(const char* text) {
    if (!text || !*text) return kUiIconCount;
    for (int32_t i = 0; i < kUiIconCount; ++i)
        if (ascii_equal_fold(text, kUiIconNames[i].name)) return static_cast<uint8_t>(i);
    return kUiIconCount;
}

uint8_t ui_input_code_icon(uint8_t input_code) {
    if (input_code == 56) return g_input_icons_swapped ? 50 : 49;
    if (input_code == 57) return g_input_icons_swapped ? 49 : 50;
    return input_code < 58 ? kInputIcons[input_code] : 0;
}

int32_t ui_count_newlines(const char* text) {
    int32_t n = 0;
    for (const char* p = text; p && *p; ++p) n += *p == '\n';
    return n;
}

void UiContext::icon_metrics(float out[2], int32_t code) const {
    switch (code) {
        case 43: case 46: case 52: case 53: case 54: case 57: out[0] = 64.0f; break;
        case 45: out[0] = kUiIcon45Width; break;
        default: out[0] = 32.0f; break;
    }
    out[1] = 32.0f;
}

int32_t UiContext::draw_icon(DrawList2D* list, TextureResource* texture, int32_t code, float x, float y, float w,
                             float h, float alpha) const {
    if (code < 0 || code >= kUiIconCount) return -1;
    list->changed = 1;
    for (const TwoPart& part : kTwoPartIcons) {
        if (part.code != code) continue;
        const float left = std::floor(w * 0.5f);
        const UiAtlasRect& a = icon_rects[part.left];
        const UiAtlasRect& b = icon_rects[part.right];
        list->add_quad(texture, x, y, left, h, {a.left, a.top, a.right, a.bottom}, 0, 0.0f, kIconColour, alpha, 0, 0,
                       0.5f, 0.5f);
        return list->add_quad(texture, x + left, y, w - left, h, {b.left, b.top, b.right, b.bottom}, 0, 0.0f,
                              kIconColour, alpha, 0, 0, 0.5f, 0.5f);
    }
    const UiAtlasRect& r = icon_rects[code];
    return list->add_quad(texture, x, y, w, h, {r.left, r.top, r.right, r.bottom}, 0, 0.0f, kIconColour, alpha, 0, 0,
                          0.5f, 0.5f);
}

int32_t UiContext::draw_icon_anchored(float x0, float x_ratio, float ref_w, float y0, float y_ratio, float ref_h,
                                      DrawList2D* list, float alpha, int32_t code, float scale) const {
    const float s = scale * 32.0f;
    const float x = std::floor(x0 + x_ratio * ref_w - s * 0.5f);
    const float y = std::floor(y0 + y_ratio * ref_h - s * 0.5f);
    return draw_icon(list, icon_texture ? icon_texture->texture_resource() : nullptr, code, x, y, s, s, alpha);
}

int32_t UiContext::draw_input56_icon(DrawList2D* list, float x, float y, float w, float h, float alpha) const {
    return draw_icon_anchored(x, w, 0.5f, y, h, 0.5f, list, alpha, ui_input_code_icon(56), 1.0f);
}

// --- text ---------------------------------------------------------------------------------------

UiFontSlot* UiContext::font_slot(int32_t slot) {
    if (slot < 0 || static_cast<size_t>(slot) >= fonts.size() || !fonts[slot].font) {
        ++bad_font_slots;
        const UiNode* node = ui_node_being_drawn();
        std::string what = (node ? ui_node_description(node) : std::string("a text")) + " uses font slot " +
                           std::to_string(slot);
        if (std::find(reported_font_slots.begin(), reported_font_slots.end(), what) == reported_font_slots.end()) {
            engine_report_error("interface: %s, which the font table (%zu slots) does not fill; its texts in that slot are "
                                "not drawn",
                                what.c_str(), fonts.size());
            reported_font_slots.push_back(std::move(what));
        }
        return nullptr;
    }
    return &fonts[slot];
}

float UiContext::set_font_size(int32_t slot, float size_factor) {
    UiFontSlot* s = font_slot(slot);
    if (!s) return 0.0f;
    TextBatchEntry* font = s->font;
    if (!font->disabled) {
        font->set_text(kSampleText);
        font->set_font_size(static_cast<float>(s->base_size) * size_factor);
    }
    float w, h;
    font->measure(canvas_width, canvas_height, &w, &h);
    return h;
}

float UiContext::texel_width(const UiTargetSize* target) const {
    return target && target->width > 0 ? 1.0f / static_cast<float>(target->width) : default_texel_width;
}
float UiContext::texel_height(const UiTargetSize* target) const {
    return target && target->height > 0 ? 1.0f / static_cast<float>(target->height) : default_texel_height;
}

float UiContext::text_block_height(const char* text, int32_t slot, float size_factor) {
    if (size_factor == 0.0f || std::isnan(size_factor)) return 0.0f;
    const float h = set_font_size(slot, size_factor);
    return static_cast<float>(ui_count_newlines(text) + 1) * h;
}

float UiContext::measure_text(const char* text, int32_t slot, float size_factor) {
    const char* t = text ? text : "";
    if (!utf8_is_valid(t, std::strlen(t)) || size_factor == 0.0f) return 0.0f;
    UiFontSlot* s = font_slot(slot);
    if (!s) return 0.0f;
    s->font->set_text(t);
    s->font->set_font_size(static_cast<float>(s->base_size) * size_factor);
    float w, h;
    s->font->measure(canvas_width, canvas_height, &w, &h);
    return w;
}

std::string UiContext::wrap_text(const char* text, int32_t slot, float size_factor, int32_t mode, float width) {
    const std::string source = text ? text : "";
    if (!(width >= 0.0f) || mode < 1 || mode > 3) return source;
    const float whole = measure_text(source.c_str(), slot, size_factor);
    if (mode == 3) {
        if (whole < width || !(width > 0.0f)) return source;
        size_t n = source.size();
        // Cut at a code-point boundary so the result stays well-formed UTF-8.
        if (n > 3) {
            n = saturating_cast<size_t>(width / whole * static_cast<float>(n));  // NaN (a NaN size) cuts all
            while (n > 0 && n < source.size() && (static_cast<uint8_t>(source[n]) & 0xC0) == 0x80) --n;
        }
        return source.substr(0, n) + kCutMark;
    }
    if (whole < width) return source;
    // Each line is broken at the rightmost break character whose head fits. A head's width grows
    // with the head, so the fitting break is found by doubling the number of breaks tried from
    // the left and then halving between the last that fit and the first that did not: a line
    // costs measures of heads about as long as what it emits (the whole text's wrap is close to
    // linear in its length, however many breaks it has).
    std::string out;
    out.reserve(source.size() + 32);
    std::string head;
    std::vector<size_t> breaks;
    const auto fits = [&](const std::string& line, size_t from, size_t to) {
        head.assign(line, from, to - from);
        return measure_text(head.c_str(), slot, size_factor) <= width;
    };
    size_t start = 0;
    for (;;) {
        const size_t feed = source.find('\n', start);
        const std::string line = source.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        breaks.clear();
        for (size_t p = 0; p < line.size(); ++p)
            if (line[p] != 0 && std::strchr(kBreakCharacters, line[p])) breaks.push_back(p);
        size_t at = 0;          // the rest of the line starts here
        size_t first_break = 0;  // breaks[first_break] is the rest's first break
        for (;;) {
            const size_t count = breaks.size() - first_break;
            const size_t* rest_breaks = breaks.data() + first_break;
            if (count == 0 || !fits(line, at, rest_breaks[0])) {
                // No break's head fits (so neither does the rest), or there is no break: the whole
                // rest when it has no break or the tail is kept, else the head up to its leftmost
                // break.
                if (count == 0 || mode == 2) {
                    out.append(line, at, std::string::npos);
                    out += '\n';
                    break;
                }
                out.append(line, at, rest_breaks[0] - at);
                out += '\n';
                at = rest_breaks[0] + 1;
                first_break += 1;
                continue;
            }
            // rest_breaks[good] fits; rest_breaks[bad] does not (count: none tried does not).
            size_t good = 0, bad = count;
            for (size_t step = 1; good + 1 < bad;) {
                const size_t probe = std::min(good + step, count - 1);
                if (probe == good) break;
                if (fits(line, at, rest_breaks[probe])) {
                    good = probe;
                    step *= 2;
                } else {
                    bad = probe;
                    break;
                }
            }
            while (bad - good > 1 && bad != count) {
                const size_t mid = good + (bad - good) / 2;
                if (fits(line, at, rest_breaks[mid])) good = mid;
                else bad = mid;
            }
            if (good == count - 1 && fits(line, at, line.size())) {
                out.append(line, at, std::string::npos);
                out += '\n';
                break;
            }
            const size_t fit = rest_breaks[good];
            if (mode == 2) {
                out.append(line, fit + 1, std::string::npos);
                out += '\n';
                break;
            }
            out.append(line, at, fit - at);
            out += '\n';
            at = fit + 1;
            first_break += good + 1;
        }
        if (feed == std::string::npos) break;
        start = feed + 1;
    }
    return out;
}

void UiContext::draw_text(const UiTargetSize* target, DrawList2D* list, const char* text, int32_t slot,
                          float size_factor, Colour32 colour, float x, float y, float alpha,
                          const ScissorStack* scissor) {
    if (!text || !*text) return;
    UiFontSlot* s = font_slot(slot);
    if (!s) return;
    Colour32 run = colour;
    // A script sets the alpha (an opacity of 2, -1 or NaN): the byte saturates, NaN giving 0.
    run.a = saturating_cast<uint8_t>(static_cast<float>(colour.a) * alpha);
    const float tw = texel_width(target), th = texel_height(target);
    const bool has_bar = std::strchr(text, '|') != nullptr;
    const std::string whole = text;
    float pen = x;
    size_t start = 0;
    for (;;) {
        const size_t bar = whole.find('|', start);
        const std::string piece = whole.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        const uint8_t icon = has_bar ? ui_icon_index_by_name(piece.c_str()) : kUiIconCount;
        if (icon < kUiIconCount) {
            const float side = text_block_height(piece.c_str(), slot, size_factor) + kIconPadding;
            draw_icon(list, icon_texture ? icon_texture->texture_resource() : nullptr, icon,
                      pen * tw * canvas_width - kIconOffsetX, y * th * canvas_height - kIconOffsetY, side, side, alpha);
            pen += side;
        } else if (!piece.empty()) {
            list->add_text_glyphs(piece.c_str(), pen * tw, y * th, size_factor * static_cast<float>(s->base_size), slot,
                                  run, s->font, s->font ? s->font->style.c_str() : nullptr, scissor);
            if (piece.size() != whole.size()) pen += measure_text(piece.c_str(), slot, size_factor);
        }
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

float UiContext::fit_text_scale(int32_t slot, float width, const char* text, float min_scale) {
    const float w1 = measure_text(text, slot, 1.0f);
    set_font_size(slot, 1.0f);
    float scale = w1 > width ? width / w1 : 1.0f;
    return scale < min_scale ? min_scale : scale;
}

namespace {
constexpr float kFitStep = -0.05f;
}  // namespace

bool UiContext::first_fitting_size(const char* text, int32_t slot, float width, float start, float lower, float step,
                                   float* size) {
    std::array<float, kUiFitMaxSteps> sizes;
    int32_t n = 0;
    for (float s = start; s >= lower && n < kUiFitMaxSteps; s += step) sizes[static_cast<size_t>(n++)] = s;
    if (n == 0) return false;
    // A text's width never shrinks as its size grows (each advance is a product of the size, and
    // float sums and products keep their order), so along the descent the texts that fit follow
    // those that do not: the first that fits is found between a size that does not and one that
    // does. A width that falls as the size grows (a negative base size) fits at the start or
    // nowhere, which the two ends answer.
    const auto fits = [&](int32_t k) { return measure_text(text, slot, sizes[static_cast<size_t>(k)]) < width; };
    int32_t miss = 0, hit = n - 1;
    if (fits(0)) hit = 0;
    else if (!fits(hit)) return false;
    while (hit - miss > 1) {
        const int32_t mid = miss + (hit - miss) / 2;
        if (fits(mid)) hit = mid;
        else miss = mid;
    }
    *size = sizes[static_cast<size_t>(hit)];
    return true;
}

std::string UiContext::fit_font_size(float* size, int32_t slot, float width, const char* text,
                                     const char* alternative, float start, float lower, float alt_lower) {
    if (first_fitting_size(text, slot, width, start, lower, kFitStep, size)) return text ? text : "";
    if (!alternative || !*alternative) {
        *size = lower;
        return wrap_text(text, slot, lower, static_cast<int32_t>(TextWrapMode::KeepTail), width);
    }
    if (first_fitting_size(alternative, slot, width, start, alt_lower, kFitStep, size)) return alternative;
    *size = alt_lower;
    return wrap_text(alternative, slot, alt_lower, static_cast<int32_t>(TextWrapMode::KeepTail), width);
}
