// The nested name table: first stored record wins, keys are pairs, nil outer names stand alone.
#include <gtest/gtest.h>

#include "game/bindings/nested_name_table.h"
#include "tests/support/script_fixture.h"

namespace {

class NestedNames : public ScriptFixture {};

TEST_F(NestedNames, FirstRecordWinsAndKeysArePairs) {
    run("t = NestedNameTable() f = Float3x4Value(1, 2, 3) "
        "t:set('bat', 'swing', f, f, 0.5) t:set('bat', 'swing', f, f, 0.9) t:set(nil, 'swing', f, f, 0.25) "
        "for i = 1, 40 do t:set('o' .. i, 'i' .. i, f, f, i) end");
    EXPECT_EQ(number("t:get('bat', 'swing').weight"), 0.5);
    EXPECT_EQ(number("t:get('bat', 'swing').first.m02"), 3);
    EXPECT_EQ(number("t:get(nil, 'swing').weight"), 0.25);  // a key of its own
    EXPECT_EQ(text("t:get('', 'swing')"), "nil");
    EXPECT_EQ(text("t:get('ball', 'swing')"), "nil");
    EXPECT_EQ(text("t:get('o3', 'i4')"), "nil");       // the inner name under another outer name
    EXPECT_EQ(number("t:get('o37', 'i37').weight"), 37);  // after the maps grew
    run("t:set_alias('a', 'b') t:set_alias('a', 'c')");
    EXPECT_EQ(text("t:get_alias('a')"), "b");
    EXPECT_EQ(text("t:get_alias('z')"), "nil");
    run("t:clear()");
    EXPECT_EQ(text("tostring(t:get('bat', 'swing')) .. tostring(t:get(nil, 'swing')) .. tostring(t:get_alias('a'))"),
              "nilnilnil");
    run("t:set('bat', 'swing', f, f, 2)");
    EXPECT_EQ(number("t:get('bat', 'swing').weight"), 2);
    EXPECT_FALSE(run_error("t:set('bat', 'x', 3, f, 1)").empty());
}

}  // namespace
