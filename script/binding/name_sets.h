#pragma once
// Script name sets: a fixed-capacity set of interned names held in a userdata. Adding more
// distinct names than the set's limit ends the process, as every fixed-size table does.
#include <cstdint>

#include "script/binding/lua_class.h"
#include "script/binding/name_hash_map.h"

// Entries of a name set: {name, flag byte 1}.
constexpr int32_t kNameSetEntrySize = 16;
// The largest limit a script may ask for.
constexpr int32_t kNameSetMaxLimit = 1 << 20;

// The largest count any name set has reached after an addition.
extern int32_t g_name_set_high_water;

extern LuaBoundClass g_name_set_class;
