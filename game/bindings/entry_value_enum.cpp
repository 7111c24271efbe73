#include "game/bindings/entry_value_enum.h"

#include <cstring>

LuaBoundClass g_entry_value_enum;

uint8_t check_entry_value_arg(lua_State* L, int arg) {
    int64_t v;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = static_cast<int64_t>(lua_tointeger(L, arg));
    } else {
        int32_t w;
        std::memcpy(&w, LuaBinding::to_native(L, &g_entry_value_enum.descriptor, arg, nullptr), 4);
        v = w;
    }
    if (v < 0 || v > 255) luaL_argerror(L, arg, "entry value from 0 to 255 expected");
    return static_cast<uint8_t>(v);
}

namespace {

#define ENTRY_VALUE_VALUE(name, value) {#name, value},
const LuaEnumValue kEntryValues[] = {ENTRY_VALUE_LIST(ENTRY_VALUE_VALUE)};
#undef ENTRY_VALUE_VALUE
const LuaClassSpec kEntryValueSpec{.name = "EntryValue",
                                   .bound = &g_entry_value_enum,
                                   .storage = kLuaStorageEnum,
                                   .alignment = 4,
                                   .to_native = value4_to_native,
                                   .enum_values = kEntryValues,
                                   .enum_default = &kEntryValues[0]};
LUA_REGISTER_CLASS(kEntryValueSpec);

}  // namespace
