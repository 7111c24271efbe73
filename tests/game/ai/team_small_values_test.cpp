// The six-flag value, name seeding, service text mode, optional settings and flag grid.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ai/teams/small_values.h"
#include "online/net/net_string_table.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks the small team values twice over: directly in C++, then through their Lua bindings. The
// service text mode writes two globals, the text pointer and the primary flag, which outlive a
// test, so the tests that read them set a mode first. The flag grid tests compare script and
// method access with the raw bytes, which pins the memory layout as well as the behaviour.
TEST(ServiceTextModeTest, ModesChooseTheText) {
    const struct {
        uint8_t mode;
        const char* text;
        bool primary;
    } cases[] = {{0, kServiceTextPrimary, true}, {1, kServiceTextSecondary, false},
                 {2, kServiceTextSecondary, false}, {7, nullptr, false}, {255, nullptr, false}};
    for (const auto& c : cases) {
        // Going back to mode 0 gives every case a non-null primary start. Without it, mode 2 would
        // pass on the text left by mode 1, and 255 on the null left by 7.
        set_service_text_mode(0);
        set_service_text_mode(c.mode);
        // Compares pointers, not characters: the global has to be the very constant, or null.
        EXPECT_EQ(g_service_text, c.text) << int(c.mode);
        EXPECT_EQ(g_service_text_is_primary, c.primary) << int(c.mode);
    }
    EXPECT_STRNE(kServiceTextPrimary, kServiceTextSecondary);
}

TEST(NameSeedingTest, EveryBuiltinNameGetsItsListPositionTwice) {
    NetStringTable table;
    seed_builtin_names(table);
    const int32_t n = builtin_name_count();
    ASSERT_GT(n, 1);
    EXPECT_EQ(table.size(), n);
    // Pass 0 checks the first seeding, pass 1 the state after the second, so an id moved by
    // reseeding would show.
    for (int pass = 0; pass < 2; ++pass) {
        for (int32_t j = 0; j < n; ++j) {
            NameHandle* name = StringPool::instance().intern(builtin_name(j));
            EXPECT_EQ(table.id_of(name), j) << builtin_name(j);
            EXPECT_EQ(table.name_of(static_cast<uint16_t>(j)), name);
            EXPECT_TRUE(table.is_published(static_cast<uint16_t>(j)));
            name_release(name);
        }
        seed_builtin_names(table);  // a second run finds every name mapped and keeps the ids
        EXPECT_EQ(table.size(), n);
    }
}

TEST(FlagGridTest, AllSetCountsOnlyTheRowLengths) {
    FlagGrid g{};
    bool any_length = false;
    for (int32_t len : kFlagGridRowLengths) {
        EXPECT_LE(len, kFlagGridPositions);
        any_length |= len > 0;
    }
    // With no counted position at all, an empty grid is already "all set", so the expected result
    // depends on the lengths.
    EXPECT_EQ(g.all_set(), !any_length);
    for (int32_t r = 0; r < kFlagGridRows; ++r)
        for (int32_t p = 0; p < kFlagGridRowLengths[r]; ++p) FlagGrid::set(g, r, p, true);
    EXPECT_TRUE(g.all_set());
    // Clearing one counted flag breaks it; positions past a row's length do not count.
    for (int32_t r = 0; r < kFlagGridRows; ++r) {
        // A row of length 0 has no last counted flag; the index below would be -1.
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

class TeamSmallValuesScript : public ScriptFixture {};

TEST_F(TeamSmallValuesScript, SixFlagValueDefaults) {
    run("v = SixFlagValue()");
    EXPECT_EQ(number("v.number"), -1);
    // Lua treats 0 as true, so this passes only if clear flags read as false or nil, not as the
    // number 0.
    EXPECT_FALSE(truth("v.flag_1 or v.flag_2 or v.flag_3 or v.flag_4 or v.flag_5 or v.flag_6"));
    run("v.flag_4 = 1 v.number = 12");
    EXPECT_TRUE(truth("v.flag_4 and not v.flag_3 and v.number == 12"));
    // The comma expression pushes v and then yields -1, its stack index; the pop below balances
    // it.
    auto* v = static_cast<SixFlagValue*>(LuaBinding::test_native(L, &g_six_flag_value_class.descriptor, (lua_getglobal(L, "v"), -1)));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags[3], 1);
    lua_pop(L, 1);
}

TEST_F(TeamSmallValuesScript, ServiceTextLibrary) {
    run("ServiceText.set_mode(ServiceTextMode.Primary)");
    EXPECT_TRUE(truth("ServiceText.is_primary()"));
    EXPECT_EQ(g_service_text, kServiceTextPrimary);
    run("ServiceText.set_mode(ServiceTextMode.SecondaryAlt)");
    EXPECT_FALSE(truth("ServiceText.is_primary()"));
    EXPECT_EQ(g_service_text, kServiceTextSecondary);

    NetStringTable table;
    LuaBinding::push_object(L, &g_net_string_table_class.descriptor, &table);
    lua_setglobal(L, "names");
    run("BuiltinNames.seed_names(names, 'ignored')");
    EXPECT_EQ(table.size(), builtin_name_count());
    EXPECT_NE(run_error("BuiltinNames.seed_names(5)").find("NetStringTable"), std::string::npos);
}

TEST_F(TeamSmallValuesScript, OptionalSettingsReadNilUntilSet) {
    run("s = OptionalSettings()");
    EXPECT_TRUE(truth("s.enabled == nil and s.first == nil and s.second == nil and s.third == nil and s.fourth == nil"));
    // False is a set value, distinct from nil, so storing it must not read back as unset.
    run("s.enabled = false s.third = -9");
    EXPECT_TRUE(truth("s.enabled == false and s.third == -9 and s.first == nil"));
    run("s.enabled = nil s.third = nil");
    EXPECT_TRUE(truth("s.enabled == nil and s.third == nil"));
    EXPECT_EQ(number("s:instance_size()"), 36);
}

TEST_F(TeamSmallValuesScript, FlagGridGetSetAndBounds) {
    run("g = FlagGrid()");
    lua_getglobal(L, "g");
    auto* g = static_cast<FlagGrid*>(LuaBinding::test_native(L, &g_flag_grid_class.descriptor, -1));
    lua_pop(L, 1);
    ASSERT_NE(g, nullptr);
    // Rows take 10 bytes, so row 2 starts at 2 * 10 = 20. Writing the byte directly tests get
    // without relying on set.
    reinterpret_cast<uint8_t*>(g)[20] = 1;  // row 2, first position
    EXPECT_TRUE(truth("g:get(FlagGridRow.MiddleOrder, 1)"));
    EXPECT_FALSE(truth("g:get(FlagGridRow.MiddleOrder, 2)"));
    run("g:set(FlagGridRow.Captaincy, 10, true)");
    // Script positions count from 1: row 13, position 10 is byte 13 * 10 + 9 = 139, the last flag.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[139], 1);
    run("g:set(FlagGridRow.Captaincy, 10, false)");
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[139], 0);
    // Positions run from 1 to 10 and rows from 0 to 13, so these calls fall just outside the
    // ranges.
    for (const char* bad : {"g:get(FlagGridRow.Openers, 0)", "g:get(FlagGridRow.Openers, 11)", "g:set(FlagGridRow.Tail, 11, true)",
                            "g:get(14, 1)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(g)[140], 0);
    run("g.small_number = 7");
    EXPECT_EQ(g->small_number, 7);
    EXPECT_FALSE(truth("g:all_set()"));
}

}  // namespace
