#pragma once
// A handle on one value of a script stack.
#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

constexpr float kVec4FieldScale = 0.125f;
constexpr float kVec4FieldDefault[4] = {0.0f, 0.0f, 1.0f, 1.0f};

struct LuaStackRef {
    lua_State* state;
    int32_t index;

    // The value's length: a userdata's length metamethod when it has one (so bound containers
    // report their element count), else the raw length.
    int32_t length() const;
    // Reads a number field of the referenced table into out; a missing field leaves out unchanged.
    void get_float_field(const char* name, float* out) const;
    // The rectangle of a four-number table field {e1, e2, e3, e4} (e3 and e4 default to 1):
    // (s e2, s e1, s (e2 + e3), s (e1 + e4)) with s = kVec4FieldScale; the default rectangle
    // when the field is nil.
    void get_vec4_field(const char* key, float out[4]) const;
    // Reads field `key` of the referenced table: when present it is stored as an integer (a value
    // that is not a number raises the script type error) and the result is true; else false with
    // out unchanged.
    bool get_int_field(const char* key, int32_t* out) const;
    // Reads field `key`: when present the registry reference held in *ref (if any, LUA_NOREF and
    // LUA_REFNIL meaning none) is released and *ref becomes a new registry reference to the
    // value; true when present.
    bool get_ref_field(const char* key, int32_t* ref) const;
};

// Looks `key` up in the table at `table`: nil gives false with out unchanged; any other value is
// read as a number (a non-number raises the script type error) into out, giving true. The stack
// is left as it was.
bool script_read_float_field(const LuaStackRef& table, const char* key, float* out);

// A table on a script stack: {state, absolute index}.
struct LuaTableRef : LuaStackRef {
    // Element i of the table at `table_index`: pushed and the state returned when it is not nil;
    // otherwise nothing stays pushed and the result is null.
    static lua_State* get_index(lua_State* L, int table_index, lua_Integer i) {
        const int t = (table_index > 0 || table_index <= LUA_REGISTRYINDEX) ? table_index : lua_gettop(L) + table_index + 1;
        lua_pushinteger(L, i);
        lua_gettable(L, t);
        if (!lua_isnil(L, -1)) return L;
        lua_pop(L, 1);
        return nullptr;
    }
};

namespace LuaBinding {
// Number of entries (array and hash parts) of the table at the reference; 0 for any other value.
int32_t count_table_entries(LuaStackRef table);
}  // namespace LuaBinding

// Calls visit(key index, value index) for every entry of the value at `index`: through its
// metatable's __pairs when it has one (bound containers, packed tables), else through next over a
// table (any other value is a script error naming the expected table). Whatever a visit leaves on
// the stack is dropped; the stack is as it was at the end.
template <typename Visit>
void lua_for_each_pair(lua_State* L, int index, Visit visit) {
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    if (luaL_getmetafield(L, index, "__pairs")) {
        lua_pushvalue(L, index);
        lua_call(L, 1, 3);  // iterator, state, control
        const int iterator = lua_gettop(L) - 2;
        for (;;) {
            lua_pushvalue(L, iterator);
            lua_pushvalue(L, iterator + 1);
            lua_pushvalue(L, iterator + 2);
            lua_call(L, 2, 2);
            if (lua_isnil(L, -2)) {
                lua_pop(L, 2);
                break;
            }
            const int top = lua_gettop(L);
            visit(top - 1, top);
            lua_settop(L, top - 1);
            lua_replace(L, iterator + 2);  // the key is the next control value
        }
        lua_pop(L, 3);
        return;
    }
    luaL_checktype(L, index, LUA_TTABLE);
    lua_pushnil(L);
    while (lua_next(L, index)) {
        const int top = lua_gettop(L);
        visit(top - 1, top);
        lua_settop(L, top - 1);
    }
}
