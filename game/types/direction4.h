#pragma once
// The four-way direction of the gameplay enumerations (one byte): up, down, left, right.
#include <cstdint>

#include "script/binding/lua_class.h"

enum Direction4 : uint8_t { kDirectionUp = 0, kDirectionDown = 1, kDirectionLeft = 2, kDirectionRight = 3 };

extern LuaBoundClass g_direction4_enum;
