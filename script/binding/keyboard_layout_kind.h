#pragma once
// The kinds of keyboard layout the platform's layout query tells apart, and their one-byte script
// enumeration `KeyboardLayoutKind` (Qwerty, also named Default; Azerty; Qwertz).
#include <cstdint>

#include "script/binding/lua_class.h"

enum KeyboardLayout : uint8_t {
    kKeyboardLayoutQwerty = 0,  // also every layout the query does not know
    kKeyboardLayoutAzerty = 1,
    kKeyboardLayoutQwertz = 2,
};

extern LuaBoundClass g_keyboard_layout_kind_class;

// Pushes a layout kind as a `KeyboardLayoutKind` value.
int push_keyboard_layout_kind(lua_State* L, uint8_t kind);
