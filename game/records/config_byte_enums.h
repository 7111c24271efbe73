#pragma once
// The enumeration classes of the match record's one-byte settings: the configuration's setting04
// and setting05 and the five setting bytes of the scene header. The module that registers those
// enumerations builds on this one, so it installs them here at start-up; a byte without its class
// reads and takes a plain integer.
#include <cstdint>

#include "script/binding/lua_class.h"

struct ConfigByteEnums {
    static constexpr int32_t kSceneBytes = 5;
    LuaBoundClass* setting04 = nullptr;
    LuaBoundClass* setting05 = nullptr;
    LuaBoundClass* scene[kSceneBytes] = {};
};
extern ConfigByteEnums g_config_byte_enums;

namespace config_byte {
// The byte as a value of its class (an integer without one).
int push(lua_State* L, LuaBoundClass* cls, uint8_t byte);
// An integer from 0 to 255, or a value of the byte's class; anything else is a script error.
uint8_t check(lua_State* L, int arg, LuaBoundClass* cls);
}  // namespace config_byte
