#pragma once
// A fresh script state per test, brought up with every class registration of the test binary.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "script/binding/lua_class.h"
#include "script/binding/heap.h"
#include "script/binding/script_state.h"

// Closes a state made by ScriptState::create that was never brought up, with the memory budget
// the state was made with (ScriptState::close would also forget the brought-up state's tables).
inline void close_bare_state(lua_State* L) {
    void* budget = nullptr;
    lua_getallocf(L, &budget);
    lua_close(L);
    delete static_cast<ScriptMemoryBudget*>(budget);
}

class ScriptFixture : public testing::Test {
protected:
    lua_State* L = nullptr;

    void SetUp() override {
        ScriptState::reset_for_tests();
        L = ScriptState::create();
        ASSERT_NE(L, nullptr);
        ScriptState::bring_up(L);
        g_script_error_reporter = nullptr;
    }
    void TearDown() override {
        ScriptState::close(L);
        L = nullptr;
    }

    // Runs a chunk that must succeed; its results stay on the stack.
    void run(const std::string& code, int results = 0) {
        bool ok = script_run_string(L, code.c_str(), "=test", results);
        ASSERT_TRUE(ok) << last_script_error();
    }
    // Runs a chunk that must fail and returns the error text.
    std::string run_error(const std::string& code) {
        bool ok = script_run_string(L, code.c_str(), "=test", 0);
        EXPECT_FALSE(ok) << "expected a script error";
        return last_script_error();
    }
    double number(const std::string& expression) {
        run("return " + expression, 1);
        double v = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return v;
    }
    std::string text(const std::string& expression) {
        run("return tostring(" + expression + ")", 1);
        std::string v = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        lua_pop(L, 1);
        return v;
    }
    bool truth(const std::string& expression) {
        run("return " + expression, 1);
        bool v = lua_toboolean(L, -1);
        lua_pop(L, 1);
        return v;
    }
    void collect() { lua_gc(L, LUA_GCCOLLECT, 0); }
    // Calls f under a protected call with the value on top of the stack as its argument (stack
    // index 2 inside f); the error text, or "" when it succeeded. The value stays on the stack.
    std::string protect(const std::function<void(lua_State*)>& f) {
        const int value = lua_gettop(L);
        lua_pushcfunction(L, [](lua_State* s) -> int {
            (*static_cast<const std::function<void(lua_State*)>*>(lua_touserdata(s, 1)))(s);
            return 0;
        });
        lua_pushlightuserdata(L, const_cast<std::function<void(lua_State*)>*>(&f));
        lua_pushvalue(L, value);
        if (lua_pcall(L, 2, 0, 0) == 0) return "";
        std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return e;
    }
    // The native object of the global `name` when it is an instance of `bound`, else null.
    template <typename T>
    T* global(const char* name, LuaBoundClass& bound) {
        lua_getglobal(L, name);
        T* p = static_cast<T*>(LuaBinding::test_native(L, &bound.descriptor, -1));
        lua_pop(L, 1);
        return p;
    }
};
