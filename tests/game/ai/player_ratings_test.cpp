// Player ratings from stored skills and the rating order.
#include <gtest/gtest.h>

#include <cstring>

#include "game/ai/player_ratings.h"
#include "game/data/defs/skill_table.h"

namespace {

// Rates made-up players from a skill table and checks the modifiers, the overall number and the
// sorting order. Records built here have all base skills equal, so the overall rating follows from
// `base`, and `id` decides between equals. The skill table is a global that the fixture resets
// around each test, so a test sets just the rows it needs.
PlayerRecord player(uint32_t id, uint8_t base, uint8_t kind = 0) {
    PlayerRecord p{};
    p.kind = kind;
    std::memset(p.skill_base.base, base, sizeof p.skill_base.base);
    p.skill_base.key_ratings[0] = 0;
    p.skill_base.key_ratings[1] = 1;
    p.skill_base.key_ratings[2] = 2;
    p.id = id;
    return p;
}

class PlayerRatings : public testing::Test {
protected:
    void SetUp() override { g_skill_table = SkillTable(); }
    void TearDown() override { g_skill_table = SkillTable(); }
};

TEST_F(PlayerRatings, ModifiersAreTheSkillRowsAtTheirLevels) {
    g_skill_table.entries[3].levels[2][0] = 5;
    g_skill_table.entries[0].levels[4][1] = -7;  // the row of skill ids past the table, level past 4
    PlayerSkillsSource src{};
    src.base[0] = 50;
    src.base[1] = 50;
    src.base[2] = 99;
    src.modifiers[2] = 90;  // recomputed, not taken from the stored block
    // The same row listed twice counts twice: 50 + 5 + 5 = 60. The third entry takes rating 1 to
    // 50 - 7 = 43.
    src.skills[0] = {3, 2};
    src.skills[1] = {3, 2};
    src.skills[2] = {200, 9};
    PlayerSkills s;
    PlayerSkills::init(&s);
    compute_player_ratings(&s, src);
    EXPECT_EQ(s.ratings[0], 60);
    EXPECT_EQ(s.ratings[1], 43);
    EXPECT_EQ(s.ratings[2], 99);
}

TEST_F(PlayerRatings, OverallRatingTruncatesAndClamps) {
    struct Case {
        float first;  // aggregate 0; the others 0; kind 0 weighs it 0.40, the offset is -5
        int32_t expected;
    };
    // 17.99 - 5 = 12.99 gives 12 and 25.5 - 5 = 20.5 gives 20, so fractions are dropped. 5 x 0.40
    // - 5 is negative and gives 0, and 400 - 5 stops at 99.
    const Case cases[] = {{17.99f / 0.40f, 12}, {0.0f, 0}, {5.0f, 0}, {1000.0f, 99}, {(20.5f + 5.0f) / 0.40f, 20}};
    for (const Case& c : cases) {
        const float aggregates[7] = {c.first, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(rating_model::overall_from_aggregates(aggregates, 0), c.expected) << c.first;
    }
}

TEST_F(PlayerRatings, OrderIsDescendingRatingThenAscendingId) {
    const PlayerRecord a = player(250, 60), b = player(17, 60), strong = player(900, 90), zero_a = player(5, 0),
                       zero_b = player(3, 0), capped_a = player(44, 255), capped_b = player(43, 255);
    EXPECT_GT(player_overall_rating(strong), player_overall_rating(a));
    EXPECT_EQ(player_overall_rating(zero_a), 0);
    EXPECT_EQ(player_overall_rating(capped_a), 95);  // ratings stop at 100; 100 - 5
    EXPECT_TRUE(rates_higher(b, a));
    EXPECT_FALSE(rates_higher(a, b));
    EXPECT_FALSE(rates_higher(a, a));
    const PlayerRecord* list[] = {&zero_a, &a, &capped_a, &strong, &zero_b, &b, &capped_b};
    rank_by_overall_rating(list, 7);
    // Three pairs tie, at 95, at the rating of base 60 and at 0. In each the lower id comes first,
    // though the list started with the higher one ahead.
    const uint32_t expected[] = {43, 44, 900, 17, 250, 3, 5};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(list[i]->id, expected[i]) << i;
}

}  // namespace
