#pragma once
// ChoiceWindow: until when the entry choice holds, and its two flags.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct ChoiceWindow {
    int64_t until;  // TickTime; -1 when new
    uint8_t force_marked;
    uint8_t extra_flag;  // true when new
    static ChoiceWindow make_default() { return ChoiceWindow{-1, 0, 1}; }
};
static_assert(sizeof(ChoiceWindow) == 16 && alignof(ChoiceWindow) == 8);

extern LuaBoundClass g_choice_window_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kChoiceWindowSpec;
