#pragma once
// The fixed entry names of the interface skin. The position of a name in its table is the index
// of its entry in the interface context (sprite index, style id, icon code) and the value that
// the script enumerations give it.
#include <cstdint>

#include "script/binding/lua_class.h"

constexpr int32_t kUiAtlasCount = 834;  // sprite indices 0-833; 834 means no sprite
constexpr int32_t kUiStyleCount = 497;  // style ids 0-496 (0 is set by code, 1-496 from the skin); 497 none
constexpr int32_t kUiExtraStyleCount = 15;
constexpr int32_t kUiIconCount = 58;  // icon codes 0-57; 58 means not found

extern const LuaEnumValue kUiAtlasNames[kUiAtlasCount];
extern const LuaEnumValue kUiStyleNames[kUiStyleCount];  // [0] names the code-set colour; never read
extern const LuaEnumValue kUiExtraStyleNames[kUiExtraStyleCount];
extern const LuaEnumValue kUiIconNames[kUiIconCount];

// The style table's sub-table of the 15 extra colours, and the key of each one's colour array.
constexpr const char* kUiExtraStyleTable = "Extra";
constexpr const char* kUiExtraStyleKey = "colour";
