/*
 * Lets scripts use the entry value enumeration and turns a script argument into its byte. The
 * registered value table and the argument check share one class object, whose descriptor lets the
 * check take value objects as well as plain numbers.
 */
#include "game/bindings/entry_value_enum.h"

#include <cstring>

LuaBoundClass g_entry_value_enum;

uint8_t check_entry_value_arg(lua_State* L, int arg) {
    constexpr const char* kWhat = "entry value from 0 to 255 expected";
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<uint8_t>(lua_check_enum_number(L, arg, 0, 255, kWhat));
    int32_t v;
    // The object's value is read as 32 bits and range-checked before narrowing, since a cast alone
    // would turn 256 into 0.
    std::memcpy(&v, LuaBinding::to_native(L, &g_entry_value_enum.descriptor, arg, nullptr), 4);
    if (v < 0 || v > 255) luaL_argerror(L, arg, kWhat);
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
