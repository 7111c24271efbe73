#pragma once
// The value a scripted interface node's value query answers with: a code and an amount, made by
// scripts as UiEventValue(code, amount) and copied out of the handler's result.
#include <cstdint>

#include "script/binding/lua_class.h"

struct UiEventValue {
    int32_t code = 0;
    float amount = 0.0f;
};
static_assert(sizeof(UiEventValue) == 8);

extern LuaBoundClass g_ui_event_value_class;
