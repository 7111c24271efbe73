/*
 * Passes script values through lua_to_entity and lua_push_entity and compares the text that comes
 * back. Each test has its own Lua state, in which entity_of joins the two conversions.
 */
#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lualib.h>
}

#include "script/hosting/entity_script.h"

namespace {

int entity_of(lua_State* L) {
    lua_push_entity(L, lua_to_entity(L, 1));
    return 1;
}

struct EntityScript : ::testing::Test {
    lua_State* L = luaL_newstate();
    void SetUp() override {
        luaL_openlibs(L);
        lua_register(L, "entity_of", entity_of);
    }
    void TearDown() override { lua_close(L); }
    // The tostring call makes a nil result readable as "nil", and script errors come back as text
    // with the prefix "error: ". Both paths pop their value, leaving the stack balanced.
    std::string eval(const char* expression) {
        const std::string code = std::string("return tostring(") + expression + ")";
        if (luaL_dostring(L, code.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        std::string v = lua_tostring(L, -1);
        lua_pop(L, 1);
        return v;
    }
};

// 127 is the last valid index; numbers outside 0 to 127 become nil without an error. Fractions are
// cut, so 5.9 gives 5, but a text that is no number raises an error.
TEST_F(EntityScript, ArgumentsAndResults) {
    EXPECT_EQ(eval("entity_of()"), "nil");
    EXPECT_EQ(eval("entity_of(nil)"), "nil");
    EXPECT_EQ(eval("entity_of(0)"), "0");
    EXPECT_EQ(eval("entity_of(127)"), "127");
    EXPECT_EQ(eval("entity_of(128)"), "nil");
    EXPECT_EQ(eval("entity_of(300)"), "nil");
    EXPECT_EQ(eval("entity_of(-1)"), "nil");
    EXPECT_EQ(eval("entity_of(5.9)"), "5");
    EXPECT_NE(eval("entity_of('x')").find("entity index"), std::string::npos);
}

}  // namespace
