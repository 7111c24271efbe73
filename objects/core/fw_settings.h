#pragma once
// Interface settings read at framework start-up: the button-glyph mode named by a setting and the
// swap-confirm setting.
#include <cstdint>

#include "script/binding/name_handle.h"

// Mode texts, in mode order; the first is also the default glyph text.
constexpr const char* kFwGlyphModeTexts[5] = {"auto", "keyboard", "pad", "pad_alt", "touch"};

extern int32_t g_ui_glyph_mode;     // 0 to 4
extern uint8_t g_ui_swap_confirm;   // 1 when the swap setting is present
extern uint8_t g_ui_swap_or_mode4;  // 1 when the swap setting is present or the glyph mode is 4

// The mode named by the text (exact, case-sensitive); 0 when it names none.
int32_t fw_glyph_mode_of(const NameArg& name);
// Stores the three settings: `glyph_text` is the glyph-mode setting's value or null when absent.
void fw_apply_interface_settings(const NameArg* glyph_text, bool swap_present);
