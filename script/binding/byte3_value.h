#pragma once
// The three-byte value class of the binding layer (one byte per component), used for colour
// triples.
#include <cstdint>

#include "script/binding/lua_class.h"

struct Byte3 {
    uint8_t v[3];
};
static_assert(sizeof(Byte3) == 3 && alignof(Byte3) == 1);

extern LuaBoundClass g_byte3_class;
