/*
 * Turns the glyph-mode text and swap setting into three globals; missing or unknown text gives
 * mode 0.
 */
#include "objects/core/fw_settings.h"

#include <cstring>

int32_t g_ui_glyph_mode = 0;
uint8_t g_ui_swap_confirm = 0;
uint8_t g_ui_swap_or_mode4 = 0;

int32_t fw_glyph_mode_of(const NameArg& name) {
    const char* text = name.c_str();
    if (!text) return 0;
    for (int32_t i = 0; i < 5; ++i) {
        if (std::strcmp(text, kFwGlyphModeTexts[i]) == 0) return i;
    }
    return 0;
}

void fw_apply_interface_settings(const NameArg* glyph_text, bool swap_present) {
    g_ui_glyph_mode = fw_glyph_mode_of(glyph_text ? *glyph_text : NameArg(kFwGlyphModeTexts[0]));
    g_ui_swap_confirm = swap_present ? 1 : 0;
    // "touch" has index 4, so it sets this flag even without the swap setting.
    g_ui_swap_or_mode4 = (swap_present || g_ui_glyph_mode == 4) ? 1 : 0;
}
