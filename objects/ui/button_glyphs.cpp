/*
 * Turns a button code into the path of the picture to show for it. A lookup first settles the
 * image set from g_ui_glyph_mode, the input state and the device list, then has choose() pick an
 * image within that set, and last joins both into the caller's path. The chosen prefix stays in
 * file-level state, so ui_glyph_last_prefix() answers for the latest lookup, whichever code that
 * was for.
 */
#include "objects/ui/button_glyphs.h"

#include <cstdio>

#include "objects/core/fw_settings.h"
#include "objects/ui/ui_input.h"

UiGlyphServices g_ui_glyph_services{nullptr, nullptr};
const char* const kUiGlyphPrefixes[5] = {"pad", "keyboard", "pad_alt", "pad_third", "touch"};

namespace {

const char* s_automatic_prefix = kUiGlyphPrefixes[0];
const char* s_chosen_prefix = kUiGlyphPrefixes[0];

enum class Image : uint8_t { kNone, kOwn, kOther, kK1, kK2, kVariant };
struct GlyphChoice {
    Image image;
    uint8_t code;  // kOther: the code whose own image is shown
};

GlyphChoice own(uint8_t c) { return {Image::kOwn, c}; }
GlyphChoice other(uint8_t c) { return {Image::kOther, c}; }

// kb is true only in automatic mode, so the forced sets arrive with kb false and s 0 and take the
// non-keyboard branch of each case.
GlyphChoice choose(uint8_t c, bool kb, uint8_t s, bool swapped) {
    const bool kb1 = kb && s == 1, kb2 = kb && s == 2;
    switch (c) {
        case 8: case 9: case 10: case 11: return other(static_cast<uint8_t>(c - 4));
        case 1: return kb1 ? GlyphChoice{Image::kK1, 0} : kb2 ? GlyphChoice{Image::kK2, 0} : own(1);
        case 14: return kb1 ? other(15) : own(14);
        case 15: return kb1 ? other(14) : (kb && s > 2) ? GlyphChoice{Image::kNone, 0} : own(15);
        case 21: case 27: case 35: case 36: case 72: return kb1 ? GlyphChoice{Image::kVariant, c} : own(c);
        // Codes 1 and 22 trade images under keyboard sub-kind 1: 1 shows key_first and 22 shows
        // button_01. Code 29 does the same with key_second under sub-kind 2.
        case 22: return kb1 ? other(1) : GlyphChoice{Image::kK1, 0};
        case 29: return kb2 ? other(1) : GlyphChoice{Image::kK2, 0};
        case 56: return swapped ? other(3) : other(0);
        case 57: return swapped ? other(0) : other(3);
        case 78: return kb ? GlyphChoice{Image::kVariant, c} : other(0);
        case 79: return kb1 ? other(15) : kb ? GlyphChoice{Image::kVariant, c} : other(1);
        case 80: return kb1 ? other(1) : kb ? GlyphChoice{Image::kVariant, c} : other(2);
        case 81: return kb ? GlyphChoice{Image::kVariant, c} : other(3);
        case 82: return kb ? GlyphChoice{Image::kVariant, c} : other(12);
        case 83: return kb ? GlyphChoice{Image::kVariant, c} : other(14);
        default: break;
    }
    // Codes with neither a case above nor a range here (45 to 55, 62 to 69, 73, and 84 upwards)
    // have no image. 8 to 11 lie in a range but have already returned.
    const bool plain = c == 0 || (c >= 2 && c <= 13) || (c >= 16 && c <= 20) || (c >= 23 && c <= 26) || c == 28 ||
                       (c >= 30 && c <= 34) || (c >= 37 && c <= 44) || (c >= 58 && c <= 61) || c == 70 || c == 71 ||
                       (c >= 74 && c <= 77);
    return plain ? own(c) : GlyphChoice{Image::kNone, 0};
}

}  // namespace

const char* ui_glyph_last_prefix() { return s_chosen_prefix; }

const char* button_glyph_path(uint8_t code, PathString* path, uint8_t* out_flag) {
    // Emptied first, because a code without an image returns this text as it is.
    path->init();
    *out_flag = (code == 35 || code == 36) ? 1 : 0;
    const UiGlyphServices& sv = g_ui_glyph_services;
    bool pad_listed = false;
    if (sv.devices && sv.devices->count() > 0) pad_listed = sv.devices->entry(sv.devices->count() - 1).id.kind == 2;
    const UiInputService::State* state = sv.input && sv.input->has_state ? &sv.input->state : nullptr;
    // kb implies a non-null state, which the keyboard_kind read below depends on.
    const bool kb = g_ui_glyph_mode == 0 && state && state->last_device != 2 && state->last_device != 3;
    s_automatic_prefix = kb ? kUiGlyphPrefixes[1] : (state || pad_listed) ? kUiGlyphPrefixes[0] : kUiGlyphPrefixes[1];
    switch (g_ui_glyph_mode) {
        case 0: s_chosen_prefix = s_automatic_prefix; break;
        case 1: s_chosen_prefix = kUiGlyphPrefixes[0]; break;
        case 2: s_chosen_prefix = kUiGlyphPrefixes[2]; break;
        case 3: s_chosen_prefix = kUiGlyphPrefixes[3]; break;
        case 4: s_chosen_prefix = kUiGlyphPrefixes[4]; break;
        // An unknown mode keeps the prefix of the previous lookup.
        default: break;
    }
    const uint8_t sub_kind = kb ? state->keyboard_kind : 0;
    const GlyphChoice c = choose(code, kb, sub_kind, g_ui_swap_or_mode4 != 0);
    char image[32];
    switch (c.image) {
        case Image::kNone: return path->data;
        case Image::kOwn:
        case Image::kOther: std::snprintf(image, sizeof(image), "button_%02u", static_cast<unsigned>(c.code)); break;
        case Image::kK1: std::snprintf(image, sizeof(image), "key_first"); break;
        case Image::kK2: std::snprintf(image, sizeof(image), "key_second"); break;
        case Image::kVariant: std::snprintf(image, sizeof(image), "button_%02u_alt", static_cast<unsigned>(c.code)); break;
    }
    // Code 35 with keyboard sub-kind 1 in automatic mode gives ui/glyphs/keyboard/button_35_alt;
    // in mode 2 it gives ui/glyphs/pad_alt/button_35.
    path->format("ui/glyphs/%s/%s", s_chosen_prefix, image);
    return path->data;
}
