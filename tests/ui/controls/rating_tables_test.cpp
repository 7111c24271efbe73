// Rating tables read from a file a test writer makes, and their script module.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/support/script_fixture.h"
#include "tests/vector/support/memory_files.h"
#include "ui/controls/rating_tables.h"
#include "ui/core/ui_node.h"

namespace {

// The file layout written out by offsets: weights at 1, factors at 157, steps at 781, tier A at
// 3,121 and tier B at 3,141 of 3,161 bytes.
std::vector<uint8_t> tables_file(uint8_t leading) {
    // The size adds up as 1 leading byte, 39 weights (156 bytes), 4 x 39 factors (624), 15 x 39
    // steps (2,340) and two tiers of 5 floats (20 each), which makes 3,161.
    std::vector<uint8_t> bytes(3161, 0);
    bytes[0] = leading;
    // The tables start at odd offsets, so the floats are copied in bytewise instead of being
    // stored through a float pointer.
    auto put = [&bytes](size_t offset, float v) { std::memcpy(bytes.data() + offset, &v, 4); };
    for (int r = 0; r < 39; ++r) {
        put(1 + 4 * r, static_cast<float>(r + 1));
        // The level is the outer index and the rating the inner one. Level 3 of rating 38 lands at
        // 157 + 4 * (39 * 3 + 38) = 777, the last float before the steps.
        for (int l = 0; l < 4; ++l) put(157 + 4 * (39 * l + r), l + 0.5f);
        // Steps run 1 to 15 and add up to 120. Rating 2 gets them doubled, adding up to 240, so a
        // lookup that mixes up ratings shows in the results.
        for (int s = 0; s < 15; ++s) put(781 + 4 * (39 * s + r), static_cast<float>((s + 1) * (r == 2 ? 2 : 1)));
    }
    for (int t = 0; t < 5; ++t) {
        // Tier A holds 1 to 5, adding up to 15, and tier B holds 10 to 50, adding up to 150.
        put(3121 + 4 * t, static_cast<float>(t + 1));
        put(3141 + 4 * t, 10.0f * (t + 1));
    }
    return bytes;
}

class RatingTablesTest : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The tables are global and outlive a test, so they are cleared here; otherwise values
        // left by an earlier test could hide a failed load.
        g_rating_tables = {};
        FileHandle* out = files.open(kRatingTablesPath, 1, 0, -1);
        const std::vector<uint8_t> bytes = tables_file(0xEE);
        files.write(out, bytes.data(), static_cast<int64_t>(bytes.size()));
        files.close(out);
        env.set(kEnvFileSystem, static_cast<FileSystem*>(&files));
    }
    // The call consumes the function and its argument, which leaves the RatingTables table for the
    // final pop. A failed assertion returns from this helper only, and the calling test goes on.
    void load_from_script() {
        lua_getglobal(L, "RatingTables");
        lua_getfield(L, -1, "load_tables");
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &env);
        ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    MemoryFiles files;
    UiEnvironment env;
};

TEST_F(RatingTablesTest, TheFileFillsEveryTable) {
    load_from_script();
    EXPECT_EQ(g_rating_tables.rating_weights[0], 1.0f);
    EXPECT_EQ(g_rating_tables.rating_weights[38], 39.0f);
    EXPECT_EQ(g_rating_tables.level_factors[3][38], 3.5f);
    EXPECT_EQ(g_rating_tables.progress_steps[14][38], 15.0f);
    EXPECT_EQ(g_rating_tables.tier_a_steps[4], 5.0f);
    EXPECT_EQ(g_rating_tables.tier_b_steps[4], 50.0f);
    // The leading byte has no effect.
    files.files[kRatingTablesPath] = tables_file(0x00);
    // The snapshot is taken before the second load, so the comparison covers every table and not
    // just the entries checked above.
    const RatingTables before = g_rating_tables;
    load_from_script();
    EXPECT_EQ(std::memcmp(&before, &g_rating_tables, sizeof before), 0);
}

TEST_F(RatingTablesTest, ShortOrMissingFilesKeepWhatTheyDoNotHold) {
    ASSERT_TRUE(rating_tables_load(&files));
    // Nine bytes hold the leading byte and weights 0 and 1. Weight 2 must keep the 3 from the full
    // load before it, so that first load is needed.
    std::vector<uint8_t> short_file(1 + 8, 0);  // two weights of zero
    files.files[kRatingTablesPath] = short_file;
    ASSERT_TRUE(rating_tables_load(&files));
    EXPECT_EQ(g_rating_tables.rating_weights[1], 0.0f);
    EXPECT_EQ(g_rating_tables.rating_weights[2], 3.0f);
    files.files.clear();
    EXPECT_FALSE(rating_tables_load(&files));
    EXPECT_FALSE(rating_tables_load(nullptr));
    EXPECT_EQ(g_rating_tables.tier_b_steps[0], 10.0f);
}

TEST_F(RatingTablesTest, StepsAndTotalsFromScripts) {
    load_from_script();
    // scaled: amount x weight x factor; rating 2 has weight 3, level 1 factor 1.5.
    EXPECT_EQ(number("RatingTables.scaled_rating(2, 10, 1)"), 45.0);
    // A step lookup counts the steps whose running total has been reached. For rating 0 the total
    // is 105 after 14 steps and 120 after 15, so 119.5 gives 14 and 120 gives 15. The tiers differ
    // at the top: 14.5 in tier A gives 4, but the full total of 15 gives 0, not 5.
    struct Case {
        const char* expression;
        double expected;
    } cases[] = {
        {"RatingTables.progress_step(0, 0)", 0},      {"RatingTables.progress_step(1, 0)", 1},
        {"RatingTables.progress_step(119.5, 0)", 14}, {"RatingTables.progress_step(120, 0)", 15},
        {"RatingTables.progress_step(239, 2)", 14},   {"RatingTables.progress_total(15, 0)", 120},
        {"RatingTables.progress_total(0, 0)", 0},     {"RatingTables.progress_total(3, 2)", 12},
        {"RatingTables.tier_a_step(0)", 0},           {"RatingTables.tier_a_step(1)", 1},
        {"RatingTables.tier_a_step(14.5)", 4},        {"RatingTables.tier_a_step(15)", 0},
        {"RatingTables.tier_a_total(5)", 15},         {"RatingTables.tier_a_total(0)", 0},
        {"RatingTables.tier_b_step(149)", 4},         {"RatingTables.tier_b_step(150)", 0},
        {"RatingTables.tier_b_total(2)", 30},         {"RatingTables.PROGRESS_STEPS", 15},
        {"RatingTables.TIER_A_STEPS + RatingTables.TIER_B_STEPS", 10},
    };
    for (const Case& c : cases) EXPECT_EQ(number(c.expression), c.expected) << c.expression;
    EXPECT_EQ(number("RatingTables.progress_total(15, 0)"), number("120"));
    // Levels end at 3 and ratings at 38. Totals take a count of steps, so 15 and 5 are still
    // accepted above while 16 and 6 are refused.
    for (const char* bad : {"RatingTables.scaled_rating(0, 1, 4)", "RatingTables.scaled_rating(0, 1, -1)",
                            "RatingTables.progress_total(16, 0)", "RatingTables.tier_a_total(6)",
                            "RatingTables.tier_b_total(-1)", "RatingTables.progress_step(1, 39)"}) {
        EXPECT_NE(run_error(bad).find("out"), std::string::npos) << bad;
    }
}

}  // namespace

namespace {

TEST_F(RatingTablesTest, PlainValuesReachScriptsFromEngineCodeOnly) {
    Float5 f;
    f.values[4] = 2.5f;
    g_float5_class.descriptor.push(L, &g_float5_class.descriptor, &f);
    lua_setglobal(L, "f");
    Short8 s;
    EXPECT_EQ(s.values[0], kShort8Default);
    s.values[7] = -300;
    g_short8_class.descriptor.push(L, &g_short8_class.descriptor, &s);
    lua_setglobal(L, "s");
    EXPECT_DOUBLE_EQ(number("f.e"), 2.5);
    EXPECT_DOUBLE_EQ(number("f.a"), 0.0);
    run("f.b = 0.75");
    EXPECT_DOUBLE_EQ(number("f.b"), 0.75);
    EXPECT_EQ(number("s.h"), -300);           // sign-extended
    EXPECT_EQ(number("s.a"), kShort8Default);
    // 65535 + 7 is 65542, or 0x10006, and its low 16 bits are 6.
    run("s.c = 65535 + 7");                   // the low 16 bits
    EXPECT_EQ(number("s.c"), 6);
    // 40000 fits in 16 bits but has the top bit set, so it reads back as -25536.
    run("s.d = 40000");
    EXPECT_EQ(number("s.d"), 40000 - 65536);
    EXPECT_FALSE(run_error("s.e = 'x'").empty());
    // Scripts cannot construct either type; the values above reached them through the descriptors'
    // push.
    EXPECT_FALSE(run_error("Float5()").empty());
    EXPECT_FALSE(run_error("Short8()").empty());
}

}  // namespace
