#include <gtest/gtest.h>

#include <string>

#include "script/binding/stack_ref.h"
#include "tests/support/script_fixture.h"

namespace {

class TableWalkTest : public ScriptFixture {
protected:
    // Visits the global `name`; returns "key=value " for every pair, checking the stack.
    std::string walk(const char* name) {
        lua_getglobal(L, name);
        lua_pushinteger(L, 99);  // something above the table: absolute and relative indices both work
        const int top = lua_gettop(L);
        std::string seen;
        lua_for_each_pair(L, -2, [&](int key, int value) {
            EXPECT_EQ(key, lua_gettop(L) - 1);
            lua_pushvalue(L, key);  // a visit may push; the walk drops what it leaves
            seen += std::string(lua_tostring(L, -1)) + "=" + std::to_string(lua_tointeger(L, value)) + " ";
        });
        EXPECT_EQ(lua_gettop(L), top);
        lua_pop(L, 2);
        return seen;
    }
};

TEST_F(TableWalkTest, PlainAndCustomIterationLeaveTheStackAsFound) {
    run("empty = {}");
    EXPECT_EQ(walk("empty"), "");
    run("one = {a = 1}");
    EXPECT_EQ(walk("one"), "a=1 ");
    // The iterator's order, with keys the table does not hold.
    run("custom = setmetatable({stored = 5}, {__pairs = function(t) local keys = {'x', 'y', 'z'} local i = 0 "
        "return function(_, k) i = i + 1 if keys[i] then return keys[i], i * 10 end end, t, nil end})");
    EXPECT_EQ(walk("custom"), "x=10 y=20 z=30 ");
    // A metatable without __pairs gives the plain walk.
    run("indexed = setmetatable({b = 2}, {__index = function() return 7 end})");
    EXPECT_EQ(walk("indexed"), "b=2 ");
}

TEST_F(TableWalkTest, ErrorsOfTheIteratorReachTheCaller) {
    run("bad = setmetatable({}, {__pairs = function() error('no walking') end})");
    lua_pushcfunction(L, [](lua_State* S) -> int {
        lua_getglobal(S, "bad");
        lua_for_each_pair(S, -1, [](int, int) {});
        return 0;
    });
    EXPECT_FALSE(script_pcall(L, 0, 0));
    EXPECT_NE(last_script_error().find("no walking"), std::string::npos);
}

TEST_F(TableWalkTest, EntryCountOfATable) {
    run("t = {1, 2, 3, x = 1, y = 2}");
    lua_getglobal(L, "t");
    EXPECT_EQ(LuaBinding::count_table_entries(LuaStackRef{L, -1}), 5);
    lua_pushinteger(L, 3);
    EXPECT_EQ(LuaBinding::count_table_entries(LuaStackRef{L, -1}), 0);
    lua_pop(L, 2);
}

}  // namespace
