// The replicated name table as scripts see it: handed out by the objects that hold one. Scripts
// give names ids, look ids and names up and count the names.
#include <cstring>

#include "online/net/net_string_table.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_net_string_table_class;

namespace {

NetStringTable* table(lua_State* L) { return lua_self<NetStringTable>(L, g_net_string_table_class); }

// The text of argument 1 (stack slot 2, after the table): a string, or a number as its text.
const char* text_arg(lua_State* L, const char* method, size_t* length) {
    if (!lua_isstring(L, 2))
        luaL_error(L, "NetStringTable: %s expects a text as argument 1, got %s", method, luaL_typename(L, 2));
    return lua_tolstring(L, 2, length);
}

// add(text) -> the name's id (nil when the table's own range is used up); an empty text, one
// holding a zero byte (a name ends at its first) and one longer than a session carries are
// script errors.
int nst_add(lua_State* L) {
    NetStringTable* t = table(L);
    size_t length = 0;
    const char* text = text_arg(L, "add", &length);
    if (length == 0) return luaL_error(L, "NetStringTable: add expects a non-empty text as argument 1");
    if (const void* zero = std::memchr(text, 0, length))
        return luaL_error(L, "NetStringTable: the text of argument 1 holds a zero byte at byte %d of %d",
                          static_cast<int>(static_cast<const char*>(zero) - text) + 1, static_cast<int>(length));
    if (length > kNetStringMaxLength)
        return luaL_error(L, "NetStringTable: a name of %d bytes is longer than the %d a session carries",
                          static_cast<int>(length), static_cast<int>(kNetStringMaxLength));
    NameHandle* name = LuaBinding::intern_script_name(L, text, length);
    const int32_t id = t->id_for(name);
    name_release(name);
    if (id < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, id);
    return 1;
}
// id_of(text) -> the id, or nil.
int nst_id_of(lua_State* L) {
    NetStringTable* t = table(L);
    size_t length = 0;
    const char* text = text_arg(L, "id_of", &length);
    // No name holds a zero byte: such a text names nothing (rather than the text before it).
    if (std::memchr(text, 0, length)) {
        lua_pushnil(L);
        return 1;
    }
    NameHandle* name = LuaBinding::intern_script_name(L, text, length);
    const int32_t id = t->id_of(name);
    name_release(name);
    if (id < 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, id);
    return 1;
}
// name(id) -> the text, or nil for a free id, one outside the table or one that is no whole
// number (0.5 names no id, not id 0).
int nst_name(lua_State* L) {
    NetStringTable* t = table(L);
    if (!lua_isnumber(L, 2))
        return luaL_error(L, "NetStringTable: name expects an id as argument 1, got %s", luaL_typename(L, 2));
    const lua_Number n = lua_tonumber(L, 2);
    NameHandle* name = n >= 0 && n < kNetStringIds && n == static_cast<lua_Number>(static_cast<int32_t>(n))
                           ? t->name_of(static_cast<uint16_t>(n))
                           : nullptr;
    if (!name || name->length() == 0) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushlstring(L, name->c_str(), name->length());
    return 1;
}
int nst_count(lua_State* L) {
    lua_pushinteger(L, table(L)->size());
    return 1;
}

const LuaMethod kMethods[] = {{"add", nst_add}, {"id_of", nst_id_of}, {"name", nst_name}, {"count", nst_count}};
const LuaClassSpec kNetStringTableClass{.name = "NetStringTable", .bound = &g_net_string_table_class,
                                        .methods = kMethods};
LUA_REGISTER_CLASS(kNetStringTableClass);

}  // namespace
