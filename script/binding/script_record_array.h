#pragma once
// The script array classes of record arrays (tweens here, row records later): one template gives
// every such class the same vocabulary, 1-based and checked: read-only `length` and `to_table`,
// `get` (also `at`), `iterate`, `append`, `set`, `insert` and `clear`. A class supplies only its
// traits: the array view, its count, how an element is pushed and how one is taken from a script
// argument (raising a script error when it cannot be), and how elements are stored and dropped.
#include <cstdint>
#include <type_traits>

#include "script/binding/lua_class.h"

template <typename Traits>
struct ScriptRecordArray {
    using View = typename Traits::View;
    using Element = typename Traits::Element;

    static View* self(lua_State* L) {
        auto* v = static_cast<View*>(LuaBinding::to_native(L, &Traits::bound().descriptor, 1, nullptr));
        if (!v || !Traits::valid(*v)) luaL_argerror(L, 1, Traits::kName);
        return v;
    }
    // A 1-based index checked against [1, count + extra].
    static int32_t index_arg(lua_State* L, int arg, const View& v, int32_t extra, const char* what) {
        const lua_Integer i = luaL_checkinteger(L, arg);
        const int32_t n = Traits::count(v);
        if (i < 1 || i > n + extra) luaL_error(L, "%s: index %d outside 1-%d", what, static_cast<int>(i), n + extra);
        return static_cast<int32_t>(i - 1);
    }
    // Traits whose insert answers a bool may refuse an element (a full fixed list): append then
    // answers false and insert raises a script error.
    static bool stored(View& v, int32_t i, Element e) {
        if constexpr (std::is_same_v<decltype(Traits::insert(v, i, e)), bool>) {
            return Traits::insert(v, i, e);
        } else {
            Traits::insert(v, i, e);
            return true;
        }
    }
    static int get(lua_State* L) {
        View* v = self(L);
        Traits::push(L, *v, index_arg(L, 2, *v, 0, "get"));
        return 1;
    }
    static int iterate_next(lua_State* L) {
        View* v = self(L);
        const lua_Integer i = luaL_checkinteger(L, 2);
        if (i < 0 || i >= Traits::count(*v)) return 0;
        lua_pushinteger(L, i + 1);
        Traits::push(L, *v, static_cast<int32_t>(i));
        return 2;
    }
    static int iterate(lua_State* L) {
        self(L);
        lua_pushcfunction(L, iterate_next);
        lua_pushvalue(L, 1);
        lua_pushinteger(L, 0);
        return 3;
    }
    // Traits may read the array an element joins when taking it.
    static Element take(lua_State* L, const View& v, int arg) {
        if constexpr (requires { Traits::take(L, v, arg); }) return Traits::take(L, v, arg);
        else return Traits::take(L, arg);
    }
    static int append(lua_State* L) {
        View* v = self(L);
        Element e = take(L, *v, 2);
        lua_pushboolean(L, stored(*v, Traits::count(*v), e) ? 1 : 0);
        return 1;
    }
    static int set(lua_State* L) {
        View* v = self(L);
        const int32_t i = index_arg(L, 2, *v, 0, "set");
        Traits::set(*v, i, take(L, *v, 3));
        return 0;
    }
    // insert(element, index): index 1 to count + 1; the tail moves up.
    static int insert(lua_State* L) {
        View* v = self(L);
        const int32_t i = index_arg(L, 3, *v, 1, "insert");
        if (!stored(*v, i, take(L, *v, 2))) return luaL_error(L, "insert: the list is full");
        return 0;
    }
    static int clear(lua_State* L) {
        Traits::clear(*self(L));
        return 0;
    }
    static int length(lua_State* L) {
        lua_pushinteger(L, Traits::count(*self(L)));
        return 1;
    }
    static int to_table(lua_State* L) {
        View* v = self(L);
        const int32_t n = Traits::count(*v);
        lua_createtable(L, n, 0);
        for (int32_t i = 0; i < n; ++i) {
            Traits::push(L, *v, i);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }

    static constexpr LuaMethod kMethods[] = {{"get", get},       {"at", get},         {"iterate", iterate},
                                             {"append", append}, {"set", set},        {"insert", insert},
                                             {"clear", clear}};
    static constexpr LuaProperty kProperties[] = {{"length", length, nullptr}, {"to_table", to_table, nullptr}};
};
