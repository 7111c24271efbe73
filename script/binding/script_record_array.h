#pragma once
// The script vocabulary of every bound array, written once: positions are 1-based and checked,
// `get` (also `at`), `iterate` (a generic-for triple whose step gives nil past the end), `append`,
// `set`, `insert` and `clear`, with the count and a fresh table of the elements as read-only
// properties (`count` and `items` unless the traits name other keys). Fixed-size arrays register
// kFixedMethods only.
//
// A class supplies only its traits: the array view, its count, how an element is pushed and how
// one is taken from a script argument (raising a script error when it cannot be), and how
// elements are stored and dropped. Optional traits: `valid` (a view that is not usable is an
// argument error; without it only a missing view is), `kCountKey` and `kTableKey` (the two
// property keys), `position` (the class's own check of a 1-based position against its last
// allowed value), `kInsertAnswers` (insert answers whether the element was stored, as append
// does, instead of raising an error when it was refused), `kRefusedMessage` (the text of that
// error) and `kGetOutsideGivesNil` (`get` of a position outside the array gives nil instead of
// an error).
#include <cstdint>
#include <type_traits>

#include "script/binding/lua_class.h"

template <typename Traits>
struct ScriptRecordArray {
    using View = typename Traits::View;
    using Element = typename Traits::Element;

    static View* self(lua_State* L) {
        auto* v = static_cast<View*>(LuaBinding::to_native(L, &Traits::bound().descriptor, 1, nullptr));
        if constexpr (requires(const View& view) { Traits::valid(view); }) {
            if (!v || !Traits::valid(*v)) luaL_argerror(L, 1, Traits::kName);
        } else {
            if (!v) luaL_argerror(L, 1, Traits::kName);
        }
        return v;
    }
    // A 1-based index checked against [1, count + extra], as 0-based.
    static int32_t index_arg(lua_State* L, int arg, const View& v, int32_t extra, const char* what) {
        const int32_t n = Traits::count(v);
        if constexpr (requires { Traits::position(L, arg, n); }) {
            return Traits::position(L, arg, n + extra);
        } else {
            const lua_Integer i = luaL_checkinteger(L, arg);
            if (i < 1 || i > n + extra) luaL_error(L, "%s: index %d outside 1-%d", what, static_cast<int>(i), n + extra);
            return static_cast<int32_t>(i - 1);
        }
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
        if constexpr (requires { Traits::kGetOutsideGivesNil; }) {
            const lua_Integer i = luaL_checkinteger(L, 2);
            if (i < 1 || i > Traits::count(*v)) {
                lua_pushnil(L);
                return 1;
            }
            Traits::push(L, *v, static_cast<int32_t>(i - 1));
            return 1;
        }
        Traits::push(L, *v, index_arg(L, 2, *v, 0, "get"));
        return 1;
    }
    static int iterate_next(lua_State* L) {
        View* v = self(L);
        const lua_Integer i = luaL_checkinteger(L, 2);
        if (i < 0 || i >= Traits::count(*v)) {
            lua_pushnil(L);
            return 1;
        }
        lua_pushinteger(L, i + 1);
        Traits::push(L, *v, static_cast<int32_t>(i));
        return 2;
    }
    static int iterate(lua_State* L) {
        self(L);
        return lua_index_iteration(L, iterate_next);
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
        const bool done = stored(*v, i, take(L, *v, 2));
        if constexpr (requires { Traits::kInsertAnswers; }) {
            lua_pushboolean(L, done ? 1 : 0);
            return 1;
        } else {
            if (!done) {
                if constexpr (requires { Traits::kRefusedMessage; }) return luaL_error(L, "%s", Traits::kRefusedMessage);
                else return luaL_error(L, "insert: the list is full");
            }
            return 0;
        }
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
    static constexpr LuaMethod kFixedMethods[] = {{"get", get}, {"at", get}, {"iterate", iterate}, {"set", set}};

    // The two property keys: `count` and `items` unless the traits name others (kCountKey,
    // kTableKey).
    static constexpr const char* count_key() {
        if constexpr (requires { Traits::kCountKey; }) return Traits::kCountKey;
        else return "count";
    }
    static constexpr const char* table_key() {
        if constexpr (requires { Traits::kTableKey; }) return Traits::kTableKey;
        else return "items";
    }
    static constexpr LuaProperty kProperties[] = {{count_key(), length, nullptr}, {table_key(), to_table, nullptr}};
};
