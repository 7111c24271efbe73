#pragma once
// KindNames: a kind and a mode, with the text of each.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct alignas(16) KindNames {
    int32_t kind;
    int32_t mode;
    // The text of the kind (7 characters for 0, 5 for 2, else 4) and of the mode (16 characters
    // for 1, else 10).
    static const char* kind_name(int32_t kind);
    static const char* mode_name(int32_t mode);
};
static_assert(sizeof(KindNames) == 16);

extern LuaBoundClass g_kind_names_class;
// Registered in the gameplay values' order (value_class_registration.cpp).
extern const LuaClassSpec kKindNamesSpec;
