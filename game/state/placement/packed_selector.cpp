// Script class of the packed selector: a 64-bit value made from a number, text (decimal or 0x
// hexadecimal, all 64 bits), an Int64Value or another selector; compared by all its bits, shown in hexadecimal.
#include "game/state/placement/packed_selector.h"

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <cstdio>

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_packed_selector_class;

// Tries the exact class first, then text, then numbers and Int64Value. Text has its own branch so
// that values above the signed 64-bit maximum, such as 0xFFFFFFFFFFFFFFFF, keep all their bits.
uint64_t lua_check_packed_selector(lua_State* L, int arg) {
    if (auto* p = static_cast<PackedSelector*>(LuaBinding::test_native(L, &g_packed_selector_class.descriptor, arg)))
        return p->bits;
    const int t = lua_type(L, arg);
    if (t == LUA_TSTRING) {
        // All 64 bits: decimal, or hexadecimal after 0x.
        const char* text = lua_tostring(L, arg);
        char* end = nullptr;
        // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
        // reject good text.
        errno = 0;
        const unsigned long long v = std::strtoull(text, &end, 0);
        // Refuses text without digits, with anything after the number, or too large for 64 bits. A
        // leading minus is refused because strtoull would accept it and wrap: "-1" would become
        // all ones.
        if (end == text || *end != 0 || errno == ERANGE || text[0] == '-') luaL_argerror(L, arg, "selector text expected");
        return v;
    }
    // Checked ahead of lua_check_int64 so that the error for a wrong type names PackedSelector.
    if (t != LUA_TNUMBER && t != LUA_TSTRING && !LuaBinding::test_native(L, &g_int64_value_class.descriptor, arg))
        luaL_argerror(L, arg, "PackedSelector expected");
    return static_cast<uint64_t>(lua_check_int64(L, arg));
}

int lua_push_packed_selector(lua_State* L, uint64_t bits) {
    const PackedSelector v{bits};
    return g_packed_selector_class.descriptor.push(L, &g_packed_selector_class.descriptor, &v);
}

namespace {

void construct_selector(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // A selector made without an argument, or from nil, has all bits zero.
    static_cast<PackedSelector*>(object)->bits = lua_isnoneornil(L, first) ? 0 : lua_check_packed_selector(L, first);
}

int selector_eq(lua_State* L) {
    lua_pushboolean(L, lua_check_packed_selector(L, 1) == lua_check_packed_selector(L, 2));
    return 1;
}
int selector_to_string(lua_State* L) {
    // The text takes 19 bytes: "0x", 16 digits padded with zeros, and the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "0x%016" PRIx64, lua_self<PackedSelector>(L, g_packed_selector_class)->bits);
    lua_pushstring(L, text);
    return 1;
}
// entity(): the entity stamped into bits 13 to 19.
int selector_entity(lua_State* L) {
    lua_pushinteger(L, lua_self<PackedSelector>(L, g_packed_selector_class)->entity());
    return 1;
}
// stamped(entity): a copy stamped with the entity (0 to 127).
int selector_stamped(lua_State* L) {
    const uint64_t bits = lua_self<PackedSelector>(L, g_packed_selector_class)->bits;
    const lua_Integer e = luaL_checkinteger(L, 2);
    // stamp keeps only the low 7 bits, so without this check 128 would be stamped as entity 0. In
    // range, stamping entity 5 on a zero selector gives 0xFC0 | 0xA000 = 0xAFC0.
    if (e < 0 || e > 127) luaL_argerror(L, 2, "entity out of range (0 to 127)");
    return lua_push_packed_selector(L, PackedSelector::stamp(bits, static_cast<uint8_t>(e)));
}

const LuaMethod kSelectorMethods[] = {{"to_string", selector_to_string},
                                      {"__tostring", selector_to_string},
                                      {"__eq", selector_eq},
                                      {"entity", selector_entity},
                                      {"stamped", selector_stamped}};

const LuaClassSpec kSelectorSpec = lua_value_class<PackedSelector>(
    {.name = "PackedSelector",
     .bound = &g_packed_selector_class,
     .alignment = 8,
     .construct = construct_selector,
     .ctor_arg_count = 1,
     .methods = kSelectorMethods});
LUA_REGISTER_CLASS(kSelectorSpec);

}  // namespace
