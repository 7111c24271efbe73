// Array and script-table routines shared with other modules.
#include "anim/models/array_ops.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/script_fixture.h"

namespace {

TEST(ModelArrayOps, ResizeFillAppendsFillHalvesAndOnlyShortensBelowTheCount) {
    DynArray32 a;
    a.init();
    ASSERT_TRUE(resize_fill(a, 3));
    ASSERT_EQ(a.count, 3);
    EXPECT_GE(a.capacity, 3);
    // An element is 32 bytes, filled as two 16-byte halves of (0, 0, 0, 1). The checks compare raw
    // bytes, so the floats must match bit for bit.
    const float half[4] = {0, 0, 0, 1};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(a.at(i), half, 16), 0);
        EXPECT_EQ(std::memcmp(a.at(i) + 16, half, 16), 0);
    }
    // Marks all 32 bytes of element 0 with a value the fill never writes, so its last byte, 31,
    // shows whether shortening left the element alone.
    std::memset(a.at(0), 0x11, 32);
    const int32_t capacity = a.capacity;
    ASSERT_TRUE(resize_fill(a, 1));
    EXPECT_EQ(a.count, 1);
    EXPECT_EQ(a.capacity, capacity);
    EXPECT_EQ(a.at(0)[31], 0x11);  // kept
    ASSERT_TRUE(resize_fill(a, 2));
    EXPECT_EQ(std::memcmp(a.at(1), half, 16), 0);  // refilled, not the old bytes
    a.release();

    DynArray24 z;
    z.init();
    ASSERT_TRUE(resize_zeroed(z, 4));
    EXPECT_EQ(z.count, 4);
    // Walks all 96 bytes from element 0, which relies on the elements lying back to back.
    for (int b = 0; b < 24 * 4; ++b) ASSERT_EQ(z.at(0)[b], 0);
    z.release();
}

TEST(ModelArrayOps, FillWritesEveryElementOfTheRange) {
    for (int n : {0, 1, 3, 4, 5, 9}) {
        SCOPED_TRACE(n);
        // One extra element at each end stays -1, so a write outside the range shows up. With n =
        // 0 only these two guards exist and the range is empty.
        std::vector<int32_t> v(static_cast<size_t>(n) + 2, -1);
        const int32_t value = 7;
        fill_i32_b(v.data() + 1, v.data() + 1 + n, &value);
        EXPECT_EQ(v.front(), -1);
        EXPECT_EQ(v.back(), -1);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(v[static_cast<size_t>(i)], 7);
    }
    // The value inside the range itself.
    std::vector<int32_t> w = {1, 2, 3, 4, 5, 6};
    fill_i32_b(w.data(), w.data() + 6, &w[2]);
    EXPECT_EQ(w, (std::vector<int32_t>{3, 3, 3, 3, 3, 3}));
}

class ModelTableOpsTest : public ScriptFixture {};

// Runs the field read inside a function called by the script, so an error it raises reaches the
// script's caller. It returns no values to Lua.
int read_n(lua_State* S) {
    int32_t out = 0;
    LuaStackRef{S, 1}.get_int_field("n", &out);
    return 0;
}

TEST_F(ModelTableOpsTest, IntAndRefFieldsAndNameCopies) {
    run("t = { n = 12.0, s = 'x', sub = { 1 } }");
    lua_getglobal(L, "t");
    const LuaStackRef t{L, -1};
    int32_t n = -1;
    EXPECT_TRUE(t.get_int_field("n", &n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(t.get_int_field("missing", &n));
    EXPECT_EQ(n, 12);
    int32_t ref = LUA_NOREF;
    EXPECT_FALSE(t.get_ref_field("missing", &ref));
    EXPECT_EQ(ref, LUA_NOREF);
    ASSERT_TRUE(t.get_ref_field("sub", &ref));
    // Pushes the referenced value for the check. It is popped again before t is next used, so
    // index -1 is once more the table.
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_TRUE(lua_istable(L, -1));
    lua_pop(L, 1);
    ASSERT_TRUE(t.get_ref_field("s", &ref));  // the earlier reference is given back first
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    EXPECT_STREQ(lua_tostring(L, -1), "x");
    lua_pop(L, 1);
    // The last reference is still held here and must be released by the test. After that only t is
    // left on the stack.
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
    EXPECT_EQ(lua_gettop(L), 1);

    NameHandle* names[2] = {StringPool::instance().intern("walk"), StringPool::instance().intern("run")};
    lua_newtable(L);
    const LuaStackRef out{L, -1};
    // The zero-based index becomes a one-based script key: i = 0 lands in copied[1], and copied[0]
    // stays nil.
    for (int32_t i = 0; i < 2; ++i) script_table_set_name(out, &i, &names[i]);
    lua_setglobal(L, "copied");
    // The handles are released before the script reads the table, so the names must be readable
    // without these references.
    for (NameHandle* h : names) name_release(h);
    run("return copied[1] .. ',' .. copied[2] .. ',' .. tostring(copied[0])", 1);
    EXPECT_STREQ(lua_tostring(L, -1), "walk,run,nil");
    lua_settop(L, 0);
}

TEST_F(ModelTableOpsTest, ANonNumberIntFieldIsAScriptError) {
    lua_pushcfunction(L, read_n);
    lua_setglobal(L, "read_n");
    EXPECT_NE(run_error("read_n({ n = 'text' })").find("number expected"), std::string::npos);
    // The same call with a number succeeds, which ties the error above to the field's type.
    run("read_n({ n = 3 })");
}

}  // namespace
