// Player skills: conversion, derived values, star classification, saved form and script class.
#include <gtest/gtest.h>

#include <cstring>

#include "game/data/defs/player_skills.h"
#include "tests/game/records/blob_reshape.h"
#include "tests/support/script_fixture.h"

namespace {

// The 0xEE fill comes before init so that a field init fails to set shows up as 0xEE instead of
// passing as a lucky zero.
PlayerSkills fresh() {
    PlayerSkills s;
    std::memset(&s, 0xEE, sizeof s);
    PlayerSkills::init(&s);
    return s;
}

TEST(PlayerSkills, FreshBlock) {
    const PlayerSkills s = fresh();
    for (uint8_t r : s.ratings) EXPECT_EQ(r, 0);
    EXPECT_EQ(s.key_ratings[0], 32);
    EXPECT_EQ(s.key_ratings[1], 35);
    EXPECT_EQ(s.key_ratings[2], 36);
    for (const SkillLevel& k : s.skills) EXPECT_EQ(k.skill + k.level, 0);
    EXPECT_EQ(s.overall_total(), 0);
}

// The sum has to be formed in a type wider than a byte and clamped before it is stored: 10 - 20
// gives 0, 95 + 20 gives 100 and 50 - 7 gives 43.
TEST(PlayerSkills, EffectiveRatingsClampTheSumToZeroToHundred) {
    struct Case {
        uint8_t base;
        int8_t modifier;
        uint8_t expected;
    };
    // 200 + 100 = 300, whose low byte would be 44.
    const Case cases[] = {{10, -20, 0}, {0, -1, 0}, {95, 20, 100}, {200, 100, 100}, {50, -7, 43}, {100, 0, 100}, {0, 0, 0}};
    PlayerSkillsSource src{};
    for (size_t i = 0; i < std::size(cases); ++i) {
        src.base[i] = cases[i].base;
        src.modifiers[i] = cases[i].modifier;
    }
    // Key ratings and skill pairs are taken over from the source as they are; only the ratings are
    // computed.
    src.key_ratings[0] = 1;
    src.key_ratings[1] = 2;
    src.key_ratings[2] = 38;
    src.skills[6] = {73, 4};
    PlayerSkills s = fresh();
    PlayerSkills::effective_ratings(&s, src);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(s.ratings[i], cases[i].expected) << i;
    EXPECT_EQ(s.key_ratings[2], 38);
    EXPECT_EQ(s.skills[6].skill, 73);
    EXPECT_EQ(s.skills[6].level, 4);
}

TEST(PlayerSkills, TotalsAndPicks) {
    PlayerSkills s = fresh();
    // Each rating is its index plus one, so a wrong index in a total changes the sum.
    for (int i = 0; i < 39; ++i) s.ratings[i] = uint8_t(i + 1);
    s.key_ratings[0] = 0;
    s.key_ratings[1] = 13;
    s.key_ratings[2] = 38;
    // Ratings 22..30 are 23..31 (sum 243), plus ratings 0, 13 and 38: 1 + 14 + 39.
    EXPECT_EQ(s.overall_total(), 243 + 54);
    // Levels the first 13 ratings to test ties: the lowest index in the range wins, 0 from the
    // start and 3 when the range begins there. The two ratings of 20 do the same for the worst,
    // where 4 beats 9.
    std::memset(s.ratings, 60, 13);
    s.ratings[4] = 20;
    s.ratings[9] = 20;
    EXPECT_EQ(PlayerSkills::best_in_range(s.ratings, 0, 12), 0);
    EXPECT_EQ(PlayerSkills::best_in_range(s.ratings, 3, 12), 3);
    EXPECT_EQ(PlayerSkills::worst_in_range(s.ratings, 0, 12), 4);
    EXPECT_TRUE(s.has_key_rating(13));
    EXPECT_FALSE(s.has_key_rating(14));
    // 0.457 scales to 45.7 and the fraction is cut off, not rounded.
    s.set_rating_scaled(7, 0.457f);
    EXPECT_EQ(s.ratings[7], 45);
}

TEST(PlayerSkills, StarClassification) {
    struct Case {
        const char* what;
        uint8_t top2, rest;  // first-group ratings: two at top2, eleven at rest
        int32_t expected;
    };
    // Both the top two and the rest have to reach a level's mark. All 79 gives only 2 because
    // level 3 wants two ratings at 80, and two 80s with the rest at 69 fall to 2 because it wants
    // the rest at 70.
    const Case cases[] = {{"all 80", 80, 80, 4}, {"two 80, rest 70", 80, 70, 3}, {"two 70, rest 60", 70, 60, 2},
                          {"two 50, rest 40", 50, 40, 1}, {"all 30", 30, 30, 0}, {"all 79", 79, 79, 2},
                          {"two 80, rest 69", 80, 69, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerSkills s = fresh();
        std::memset(s.ratings, c.rest, 13);
        // The two high ratings sit at 3 and 11, so the result cannot depend on their being first
        // or side by side.
        s.ratings[3] = s.ratings[11] = c.top2;
        EXPECT_EQ(PlayerSkills::classify(s.ratings, 0), c.expected);
        EXPECT_EQ(PlayerSkills::classify(s.ratings, 4), 0);  // the second group is empty
    }
    PlayerSkills s = fresh();
    // Fills only the second group, ratings 13 to 21. Kind 4 is judged on that group alone, while
    // kind 2 also needs the first and so stays at 0.
    std::memset(s.ratings + 13, 80, 9);
    EXPECT_EQ(PlayerSkills::classify(s.ratings, 4), 4);
    EXPECT_EQ(PlayerSkills::classify(s.ratings, 2), 0);
    std::memset(s.ratings, 75, 22);
    // Kind 2 reaches 4 with all 22 ratings at 75, though kind 0 gets only 2 with all 79, so its
    // top mark is lower.
    EXPECT_EQ(PlayerSkills::classify(s.ratings, 2), 4);
    std::memset(s.ratings, 100, 39);
    // These kinds have no star level: even full ratings give 0.
    for (int32_t kind : {1, 3, 5, 6}) EXPECT_EQ(PlayerSkills::classify(s.ratings, kind), 0) << kind;
}

// The root structure's name in the saved form, by which the blob helpers find and reshape its
// fields.
const std::string kRoot = "PlayerSkills";

// The ratings run from 3 to 79 in steps of two and the skills from 10 to 16, so a value loaded
// into the wrong place shows.
PlayerSkills sample() {
    PlayerSkills s = fresh();
    for (int i = 0; i < 39; ++i) s.ratings[i] = uint8_t(2 * i + 3);
    s.key_ratings[0] = 5;
    s.key_ratings[1] = 6;
    s.key_ratings[2] = 7;
    for (int j = 0; j < 7; ++j) s.skills[j] = {uint8_t(10 + j), uint8_t(j % 5)};
    return s;
}

TEST(PlayerSkillsSchema, RoundTripsInBothByteOrders) {
    const PlayerSkills src = sample();
    const auto native = blob_test::save(PlayerSkills::kSchema, &src);
    for (const auto& bytes : {native, blob_test::other_order(native, kRoot)}) {
        PlayerSkills back = fresh();
        EXPECT_EQ(blob_test::load(PlayerSkills::kSchema, &back, bytes).status, SchemaLoadStatus::Loaded);
        // The whole record can be compared as bytes because it has no padding: 39 ratings, 3 key
        // ratings and 7 pairs of two bytes make its 56 bytes.
        EXPECT_EQ(std::memcmp(&back, &src, sizeof src), 0);
    }
    const long count = blob_test::root_field_pos(native, kRoot, "ratings_used");
    ASSERT_GE(count, 0);
    EXPECT_EQ(blob_test::get(native, size_t(count), 2, false), 39u);
}

TEST(PlayerSkillsSchema, LongerRatingsFillOnlyTheRecordAndMissingSkillsAreKept) {
    const PlayerSkills src = sample();
    const auto native = blob_test::save(PlayerSkills::kSchema, &src);
    // Stretches the stored ratings to 50 items and drops the skills from the saved form.
    auto bytes = blob_test::reshape(native, kRoot, {{kRoot, "ratings_items", false, 0, 50}, {kRoot, "skills_items", true}});
    const long items = blob_test::root_field_pos(bytes, kRoot, "ratings_items");
    for (int i = 0; i < 50; ++i) bytes[size_t(items + i)] = uint8_t(90 - i);
    // The stored count has to say 50 as well, or the blob would still announce 39 ratings. The
    // load must then stop at the record's 39, the last being 90 - 38 = 52, and not run on into the
    // key ratings behind them.
    blob_test::put(bytes, size_t(blob_test::root_field_pos(bytes, kRoot, "ratings_used")), 50, 2, false);
    PlayerSkills back = fresh();
    // Set before the load, so that finding it afterwards shows that a member absent from the blob
    // is left untouched.
    back.skills[2] = {44, 3};
    blob_test::load(PlayerSkills::kSchema, &back, bytes);
    for (int i = 0; i < 39; ++i) ASSERT_EQ(back.ratings[i], 90 - i) << i;
    EXPECT_EQ(back.key_ratings[0], 5);  // read from its own member, not from the long ratings
    EXPECT_EQ(back.skills[2].skill, 44);
    EXPECT_EQ(back.skills[2].level, 3);
}

TEST(PlayerSkillsSchema, WiderStoredKeyRatingsAndPairs) {
    const PlayerSkills src = sample();
    const auto native = blob_test::save(PlayerSkills::kSchema, &src);
    for (bool big : {false, true}) {
        // Stores the key ratings as 32-bit and each level as 16-bit values. The load has to narrow
        // them back to bytes in either byte order, which the byte comparison below checks.
        auto bytes = blob_test::reshape(native, kRoot,
                                        {{kRoot, "key_ratings_items", false, records_test::kU32},
                                         {"SkillLevel", "level", false, records_test::kU16}},
                                        big);
        PlayerSkills back = fresh();
        blob_test::load(PlayerSkills::kSchema, &back, bytes);
        EXPECT_EQ(std::memcmp(&back, &src, sizeof src), 0) << big;
    }
}

class PlayerSkillsScript : public ScriptFixture {};

// Every setter keeps a rating within 0 to 100: a value below gives 0 and one above 100, before the
// byte is written (a cut-off fraction of a scaled value included).
TEST_F(PlayerSkillsScript, SettersClampRatingsToZeroToHundred) {
    // Several values would look plausible if only their low byte were kept: 257 would become 1 and
    // 300 would become 44. 0.509 gives 50 because the fraction is cut off, and 0/0, which is not a
    // number, gives 0.
    const struct {
        const char* call;
        int expected;
    } cases[] = {
        {"s:set_rating(0, -1)", 0},        {"s:set_rating(0, -0.001)", 0}, {"s:set_rating(0, 0.509)", 50},
        {"s:set_rating(0, 1.5)", 100},     {"s:set_rating(0, 3)", 100},    {"s:set_rating(0, 0/0)", 0},
        {"s:set_rating_value(0, 300)", 100}, {"s:set_rating_value(0, -5)", 0}, {"s:set_rating_value(0, 42)", 42},
        {"s:fill(2.56)", 100},             {"s:fill(-3)", 0},              {"s:fill_value(257)", 100},
        {"s:fill_value(-1)", 0},
    };
    for (const auto& c : cases) {
        // Starts from 60, a value that no case expects, so a setter that did nothing would fail.
        run(std::string("s = PlayerSkills() s:fill_value(60) ") + c.call);
        EXPECT_EQ(number("s:get_rating_value(0)"), c.expected) << c.call;
    }
}

TEST_F(PlayerSkillsScript, MethodsPropertiesAndArgumentChecks) {
    run("s = PlayerSkills()");
    EXPECT_EQ(number("s:byte_size()"), 56);
    EXPECT_EQ(number("#s.ratings"), 39);
    // Script tables count from one while RatingIndex counts from zero, so key_ratings[1] is the
    // record's key rating 0.
    EXPECT_TRUE(truth("s.key_ratings[1] == RatingIndex.Rating32 and s.key_ratings[3] == RatingIndex.Rating36"));
    run("s:set_rating_value(RatingIndex.Rating05, 77) s:set_rating(6, 0.5)");
    EXPECT_EQ(number("s:get_rating_value(5)"), 77);
    // Entry 7 of the table is rating 6, the one just set to 0.5.
    EXPECT_EQ(number("s.ratings[7]"), 50);
    EXPECT_NEAR(number("s:get_rating(RatingIndex.Rating05)"), 0.77, 1e-6);
    // 77 + 50. Ratings 5 and 6 both lie in the first group, so the group's total is the same.
    EXPECT_EQ(number("s:total()"), 127);
    EXPECT_EQ(number("s:first_group_total()"), 127);
    EXPECT_TRUE(truth("s:best_in_first_group() == RatingIndex.Rating05"));
    // Ratings 0 to 4 are all zero here, and the tie goes to the lowest index.
    EXPECT_TRUE(truth("s:best_in_range(0, 4) == RatingIndex.Rating00"));
    // Changing the clone must not reach the original, which keeps its 77 while the clone totals 39
    // * 10.
    run("c = s:clone() c:fill_value(10)");
    EXPECT_EQ(number("s:get_rating_value(5)"), 77);
    EXPECT_EQ(number("c:total()"), 390);
    run("k = SkillLevel() k.skill = 12 k.level = 3 s:set_skill(7, k)");
    EXPECT_EQ(number("s:get_skill(7).skill"), 12);
    EXPECT_EQ(number("s.skills[7].level"), 3);
    run("s:set_key_rating(2, RatingIndex.Rating05)");
    EXPECT_TRUE(truth("s:has_key_rating(5)"));
    run("src = PlayerSkillsSource() src:set_base(0, 200) src:set_modifier(0, 100) s:set_from_source(src)");
    EXPECT_EQ(number("s:get_rating_value(0)"), 100);
    run("s:fill_value(80)");
    EXPECT_EQ(number("s:star_rating_for(PlayerKind.Batter)"), 4);
    EXPECT_EQ(number("s:star_rating_for(PlayerKind.Keeper)"), 0);
    EXPECT_EQ(number("s:star_rating()"), 4);

    // Each call lies just past a limit: ratings take 0 to 38, key ratings 1 to 3 and skills 1 to
    // 7, and a modifier must fit a signed byte. Kind 6 is refused here, although the C++ classify
    // accepts it and gives 0.
    for (const char* bad : {"s:get_rating_value(39)", "s:get_rating_value(-1)", "s:get_key_rating(4)",
                            "s:get_skill(0)", "s:set_skill(8, k)", "s:star_rating_for(6)", "s:best_in_range(5, 4)",
                            "src:set_modifier(1, 200)"}) {
        EXPECT_NE(run_error(bad).find("out of range"), std::string::npos) << bad;
    }
    EXPECT_NE(run_error("s:copy_from(k)").find("PlayerSkills"), std::string::npos);
}

}  // namespace
