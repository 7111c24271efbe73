// FlagGrid: completeness by row length, and its script cells and bounds.
#include <gtest/gtest.h>

#include "game/ai/teams/flag_grid.h"
#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class FlagGridScript : public ScriptFixture {};

TEST(FlagGridTest, AllSetCountsOnlyTheRowLengths) {
    FlagGrid g{};
    bool any_length = false;
    for (int32_t len : kFlagGridRowLengths) {
        EXPECT_LE(len, kFlagGridPositions);
        any_length |= len > 0;
    }
    EXPECT_EQ(g.all_set(), !any_length);
    for (int32_t r = 0; r < kFlagGridRows; ++r)
        for (int32_t p = 0; p < kFlagGridRowLengths[r]; ++p) FlagGrid::set(g, r, p, true);
    EXPECT_TRUE(g.all_set());
    // Clearing one counted flag breaks it; positions past a row's length do not count.
    for (int32_t r = 0; r < kFlagGridRows; ++r) {
        if (kFlagGridRowLengths[r] == 0) continue;
        FlagGrid h = g;
        FlagGrid::set(h, r, kFlagGridRowLengths[r] - 1, false);
        EXPECT_FALSE(h.all_set()) << r;
        if (kFlagGridRowLengths[r] < kFlagGridPositions) {
            FlagGrid k = g;
            FlagGrid::set(k, r, kFlagGridPositions - 1, false);
            EXPECT_TRUE(k.all_set()) << r;
        }
    }
}

TEST_F(FlagGridScript, FlagGridGetSetAndBounds) {
    run("g = FlagGrid()");
    lua_getglobal(L, "g");
    auto* g = static_cast<FlagGrid*>(LuaBinding::test_native(L, &g_flag_grid_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(g, nullptr);
    reinterpret_cast<uint8_t*>(g)[20] = 1;  // row 2, first position
    EXPECT_TRUE(truth("g:get(FlagGridRow.MiddleOrder, 1)"));
    EXPECT_FALSE(truth("g:get(FlagGridRow.MiddleOrder, 2)"));
    run("g:set(FlagGridRow.Captaincy, 10, true)");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[139], 1);
    run("g:set(FlagGridRow.Captaincy, 10, false)");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[139], 0);
    for (const char* bad : {"g:get(FlagGridRow.Openers, 0)", "g:get(FlagGridRow.Openers, 11)", "g:set(FlagGridRow.Tail, 11, true)",
                            "g:get(14, 1)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[140], 0);
    run("g.small_number = 7");
    EXPECT_EQ(g->small_number, 7);
    EXPECT_FALSE(truth("g:all_set()"));
}

}  // namespace
