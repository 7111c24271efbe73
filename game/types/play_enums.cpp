// Enumerations of the play records: six 1-byte enumerations. PlayEnumG reads its stored byte as
// a signed value (255 is -1); the others read it unsigned. Value names other than "none" are game
// content; these stand in for them.
#include "game/types/play_enums.h"

// The bound classes have external linkage so that other sources can refer to them by address; the
// play record's code member, for instance, uses PlayEnumK's.
LuaBoundClass g_play_enum_g_class;
LuaBoundClass g_play_enum_h_class;
LuaBoundClass g_play_enum_i_class;
LuaBoundClass g_play_enum_k_class;
LuaBoundClass g_play_enum_j_class;
LuaBoundClass g_play_enum_l_class;

// Reading through int8_t is what turns a stored 255 into -1. A null object gives nil, and either
// way one value is left on the Lua stack.
int push_signed_enum1(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, d, *static_cast<const int8_t*>(object));
}

namespace {

// The first entry of each table is also the enumeration's default, because enum1 points
// enum_default at values.data(). Reordering a table therefore changes the default.
const LuaEnumValue kG[] = {{"g_0", 0}, {"g_1", 1}};
const LuaEnumValue kH[] = {{"none", 0}, {"h_1", 1}, {"h_2", 2}, {"h_3", 3}, {"h_4", 4}};
const LuaEnumValue kI[] = {{"i_0", 0}, {"i_1", 1}, {"i_2", 2}, {"i_3", 3}, {"i_4", 4},
                           {"i_5", 5}, {"i_6", 6}, {"i_7", 7}, {"i_8", 8}, {"i_9", 9}};
const LuaEnumValue kK[] = {{"none", 0}, {"k_1", 1}, {"k_2", 2}};
const LuaEnumValue kJ[] = {{"j_0", 0}, {"j_1", 1}, {"j_2", 2}, {"j_3", 3},
                           {"j_4", 4}, {"j_5", 5}, {"j_6", 6}, {"j_7", 7}};
const LuaEnumValue kL[] = {{"l_0", 0}, {"l_1", 1}, {"l_2", 2}, {"l_3", 3}};

// The spec keeps a span and a pointer into the table instead of a copy, so the tables must have
// static lifetime. Alignment 1 matches the one-byte values.
constexpr LuaClassSpec enum1(const char* name, LuaBoundClass* bound, std::span<const LuaEnumValue> values,
                             LuaPush push = nullptr) {
    return LuaClassSpec{.name = name, .bound = bound, .storage = kLuaStorageEnum, .alignment = 1, .push = push,
                        .enum_values = values, .enum_default = values.data()};
}

// The only spec here with its own push function, since its stored byte is signed.
const LuaClassSpec kPlayEnumG = enum1("PlayEnumG", &g_play_enum_g_class, kG, push_signed_enum1);
const LuaClassSpec kPlayEnumH = enum1("PlayEnumH", &g_play_enum_h_class, kH);
const LuaClassSpec kPlayEnumI = enum1("PlayEnumI", &g_play_enum_i_class, kI);
const LuaClassSpec kPlayEnumK = enum1("PlayEnumK", &g_play_enum_k_class, kK);
const LuaClassSpec kPlayEnumJ = enum1("PlayEnumJ", &g_play_enum_j_class, kJ);
const LuaClassSpec kPlayEnumL = enum1("PlayEnumL", &g_play_enum_l_class, kL);
LUA_REGISTER_CLASS(kPlayEnumG);
LUA_REGISTER_CLASS(kPlayEnumH);
LUA_REGISTER_CLASS(kPlayEnumI);
LUA_REGISTER_CLASS(kPlayEnumK);
LUA_REGISTER_CLASS(kPlayEnumJ);
LUA_REGISTER_CLASS(kPlayEnumL);

}  // namespace
