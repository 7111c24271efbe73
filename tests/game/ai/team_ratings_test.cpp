// Team ratings: trait modifiers of a rating block, condition entries by match length and the
// match-time skills of both squads with their trait effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/ai/teams/season.h"
#include "game/ai/teams/team_ratings.h"
#include "game/data/defs/match_progress.h"
#include "game/data/defs/match_stats.h"
#include "game/data/defs/skill_table.h"
#include "game/records/match_state.h"
#include "geometry/random.h"
#include "host/testing/thread_control.h"
#include "script/binding/keyed_curve_table.h"

using namespace team_rating_constants;

namespace {

// The trait table: entry `attr` carries the effect code and kind, and a row of modifiers.
void trait(int attr, int code, int kind) {
    // A player gets the trait when `attr` is listed among his rating block's skills. The entry's
    // level rows stay as they are, so a trait set this way changes no rating through modifiers.
    SkillDefinition& d = g_skill_table.entries[attr];
    d.class_c = static_cast<uint8_t>(code);
    d.class_a = static_cast<uint8_t>(kind);
}

TEST(ComputeRatings, SumsTheTraitRowsAndSaturates) {
    g_skill_table = SkillTable();
    g_skill_table.entries[3].levels[2][0] = 5;
    // Two of the skills below, 74 and 250, both land on this row at level 1, which makes -14 in
    // column 1.
    g_skill_table.entries[0].levels[1][1] = -7;  // reached by attribute 74 and above
    // All five levels get 100, so the level a skill carries does not matter for this entry.
    for (int l = 0; l < 5; ++l) g_skill_table.entries[9].levels[l][2] = 100;
    g_skill_table.entries[10].levels[4][3] = -100;
    PlayerRatingBlock in{};
    in.base[5] = 77;
    in.modifiers[0] = 90;  // recomputed, never added to
    in.key_ratings[0] = 7;
    in.skills[0] = {3, 2};
    in.skills[1] = {3, 2};
    in.skills[2] = {74, 1};
    in.skills[3] = {250, 1};
    for (int k = 4; k < 7; ++k) in.skills[k] = {9, 0};
    PlayerRatingBlock out;
    // The output starts as 0xAB bytes, so a field that was never written cannot pass for a zero or
    // a copied value.
    std::memset(&out, 0xAB, sizeof out);
    PlayerSkills::compute_ratings(&out, in);
    // Skill 3 at level 2 is listed twice and gives 5 + 5. The 90 in the input takes no part.
    EXPECT_EQ(out.modifiers[0], 10);
    EXPECT_EQ(out.modifiers[1], -14);
    EXPECT_EQ(out.modifiers[2], 127) << "three 100s saturate, never wrap to a negative byte";
    EXPECT_EQ(out.base[5], 77);
    EXPECT_EQ(out.key_ratings[0], 7);
    // The id is copied as given, even though its modifiers were read from row 0.
    EXPECT_EQ(out.skills[3].skill, 250);

    PlayerRatingBlock low{};
    for (SkillLevel& s : low.skills) s = {10, 9};  // a level past 4 reads row 4
    // Input and output are the same block here. Seven times -100 is -700, which stops at -128.
    PlayerSkills::compute_ratings(&low, low);  // in place
    EXPECT_EQ(low.modifiers[3], -128);
    for (SkillLevel& s : low.skills) s = {9, 0};
    PlayerSkills::compute_ratings(&low, low);
    EXPECT_EQ(low.modifiers[2], 127) << "seven 100s give 127, not the wrapped 188";
    // The table is global, and this test has no fixture to reset it.
    g_skill_table = SkillTable();
}

// Tests fill the squads with add(), run the calculation with rate() and read the results through
// skills() and cond(). Unless a test changes the rules, the match is one innings of 50 overs,
// which is format 1 and falls in the short band.
class TeamRatingsTest : public testing::Test {
protected:
    std::unique_ptr<MatchState> state = std::make_unique<MatchState>();
    MatchStats* stats = nullptr;
    MatchProgress* progress = nullptr;
    KeyedCurveTable curves;
    TeamRatingTables tables{};

    void SetUp() override {
        g_skill_table = SkillTable();
        // A fixed clock makes the clock-based generator seed repeatable, so a test can take the
        // same seed itself and replay the draws.
        host::testing::use_virtual_clock(123456789);
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to the next 16: 100 would become 112.
        stats = static_cast<MatchStats*>(std::aligned_alloc(16, (sizeof(MatchStats) + 15) / 16 * 16));
        std::memset(static_cast<void*>(stats), 0, sizeof(MatchStats));
        stats->construct();
        // Zeroed memory leaves setup_flag at 0, the state in which unforced calls still do their
        // work.
        progress = static_cast<MatchProgress*>(std::calloc(1, sizeof(MatchProgress)));
        MatchRules& r = state->config.rules;
        r.wickets = 10;
        r.innings_per_side = 1;
        r.days = 1;
        r.overs_per_day = 50;
        r.over_limits[0] = {50, 50};
        r.over_limits[1] = {0, 0};
        // Levels are found by going down these limits: a form of 210 reaches 200 and is level 0,
        // and 60 reaches just 50 and is level 3.
        tables.form_thresholds[0] = 200;
        tables.form_thresholds[1] = 150;
        tables.form_thresholds[2] = 100;
        tables.form_thresholds[3] = 50;
        tables.form_thresholds[4] = 0;
        // Indexed by the form level, so level 0 adds 4 and level 3 takes 2 away.
        const int32_t bonus[5] = {4, 2, 0, -2, -4};
        std::memcpy(tables.form_bonus, bonus, sizeof bonus);
        // Allows all 31 indices that a draw modulo 31 can give.
        for (int i = 0; i <= 30; ++i) tables.swap_mask[i] = 1;
        // The pointer is kept, not the content. Tests can therefore change `tables` later and see
        // the effect, and TearDown must clear the pointer before the fixture goes away.
        set_team_rating_tables(&tables);
    }
    void TearDown() override {
        set_team_rating_tables(nullptr);
        host::testing::use_real_clock();
        g_skill_table = SkillTable();
        // The object lives in raw memory, so no destructor runs and reset() has to come before the
        // free.
        stats->reset();
        std::free(progress);
        std::free(stats);
    }
    // Adds a player with equal base ratings and condition bytes of 50, so a change in a result can
    // be traced to what the test sets on top. The returned pointer leads into the squad, and
    // changes through it count for the next rate().
    MatchSquadPlayer* add(int side, int32_t id, uint8_t base = 50) {
        MatchSquadPlayer* p = state->squads[side].add(id);
        if (!p) std::abort();
        std::memset(p->record.rating_block.base, base, 39);
        p->record.rating_block.key_ratings[0] = 32;
        p->record.rating_block.key_ratings[1] = 35;
        p->record.rating_block.key_ratings[2] = 36;
        for (SkillLevel& s : p->record.rating_block.skills) s = {1, 0};  // trait 1: no effect, no rows
        std::memset(p->record.secondary, 50, 6);
        return p;
    }
    // The player's condition: his rating in his side's rating map.
    PlayerRating* cond(int side, int32_t id) const { return player_ratings::find(stats->sides[side].player_ratings, id); }
    // Usable after rate() has built the skills. Before that find_skills gives null, which this
    // would dereference.
    const PlayerSkills& skills(int side, int32_t id) const { return *state->squads[side].find_skills(id); }
    // Conditions come first, because the second step passes over players without a condition
    // entry. They are always forced, so the rates start again from the match length on each call
    // and trait effects do not pile up between calls.
    void rate(const SeasonState* season = nullptr, bool force = true) {
        TeamRatings::apply_conditions(*state, *stats, *progress, true);
        TeamRatings::update_player_ratings(*state, *stats, *progress, curves, {season, season != nullptr}, force);
    }
};

TEST_F(TeamRatingsTest, ConditionBandsFollowTheMatchLength) {
    struct Case {
        uint8_t days, per_day, innings;
        int32_t ratio;
        float a, b;
    } cases[] = {
        {1, 131, 1, 66, kFormatStep, kLongBandSecond},
        {1, 130, 1, 65, kMidBandFirst, kMidBandSecond},
        {1, 71, 1, 36, kMidBandFirst, kMidBandSecond},
        {1, 70, 1, 35, kLongBandSecond, kShortBandSecond},
        {5, 90, 2, 113, kFormatStep, kLongBandSecond},
        {1, 20, 0, 10, kLongBandSecond, kShortBandSecond},  // no innings count: one innings
    };
    // One player against two, so the map counts at the end differ between the sides.
    add(0, 11);
    add(1, 21);
    add(1, 22);
    for (const Case& c : cases) {
        state->config.rules.days = c.days;
        state->config.rules.overs_per_day = c.per_day;
        state->config.rules.innings_per_side = c.innings;
        // The ratio is the match's overs divided by twice the innings, with halves rounded up: 131
        // / 2 = 65.5 gives 66, and 5 x 90 / 4 = 112.5 gives 113. The bands change above 35 and
        // above 65, and the cases sit on both sides of those limits.
        EXPECT_EQ(TeamRatings::length_ratio(*state), c.ratio);
        // Not forced, yet it takes effect for each case, because the setup flag is still 0.
        TeamRatings::apply_conditions(*state, *stats, *progress, false);
        for (auto [side, id] : {std::pair{0, 11}, {1, 21}, {1, 22}}) {
            const PlayerRating* e = cond(side, id);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->rc, c.a) << int(c.per_day);
            EXPECT_EQ(e->rd, c.b) << int(c.per_day);
            EXPECT_EQ(e->ra, kRatingScale);
        }
    }
    EXPECT_EQ(stats->sides[0].player_ratings.count, 1);
    EXPECT_EQ(stats->sides[1].player_ratings.count, 2);
    EXPECT_EQ(cond(0, 21), nullptr) << "each side has its own map";
}

TEST_F(TeamRatingsTest, UnforcedCallsAfterSetUpChangeNothing) {
    add(0, 11);
    TeamRatings::apply_conditions(*state, *stats, *progress, false);
    PlayerRating* e = cond(0, 11);
    // 0.77 and 3.0 are marks put in by hand, so any recalculation would show.
    e->rc = 0.77f;
    e->rb = 3.0f;
    progress->setup_flag = 1;
    TeamRatings::apply_conditions(*state, *stats, *progress, false);
    TeamRatings::update_player_ratings(*state, *stats, *progress, curves, {nullptr, false}, false);
    EXPECT_EQ(e->rc, 0.77f);
    EXPECT_EQ(e->rb, 3.0f);
    // The player has a condition entry by now, so it is the setup flag alone that kept his skills
    // from being built.
    EXPECT_EQ(state->squads[0].find_skills(11), nullptr);
    EXPECT_EQ(state->squads[0].find(11)->record.secondary[0], 50);
    TeamRatings::apply_conditions(*state, *stats, *progress, true);
    // Forcing overrides the flag and starts the entry afresh.
    EXPECT_EQ(e->rb, 0.0f);
}

TEST_F(TeamRatingsTest, SkillsFromBaseCurvesTraitsAndClamps) {
    // Level 3 of trait 2 moves two ratings, one up within range (60 + 30) and one below zero.
    g_skill_table.entries[2].levels[3][0] = 30;
    g_skill_table.entries[2].levels[3][1] = -80;
    // The extras go to the condition bytes: 50 + 70 stops at 100, and 50 - 90 stops at 0.
    g_skill_table.entries[2].extras[0] = 70;
    g_skill_table.entries[2].extras[1] = -90;
    MatchSquadPlayer* p = add(0, 11, 60);
    // This calculation does use the stored modifier: 60 + 5 = 65.
    p->record.rating_block.modifiers[2] = 5;
    p->record.rating_block.skills[0] = {2, 3};
    p->record.curve_input[0] = 9;  // column 4 of key 14
    p->record.curve_input[1] = 1;
    bool found = false;
    // A curve value is a fraction of 100, so 0.42 becomes a rating of 42.
    curves.slots[curves.find_or_insert(15, &found)].values[1] = 0.42f;
    curves.slots[curves.find_or_insert(14, &found)].values[4] = 0.5f;
    rate();
    const PlayerSkills& s = skills(0, 11);
    EXPECT_EQ(s.ratings[0], 90);
    EXPECT_EQ(s.ratings[1], 0) << "60 - 80 clamps to 0";
    EXPECT_EQ(s.ratings[2], 65);
    EXPECT_EQ(s.ratings[32], 42) << "key 15 at input 1";
    EXPECT_EQ(s.ratings[35], 100) << "an absent key reads the unit factor";
    EXPECT_EQ(s.ratings[30], 50) << "key 14, column min(9, 4)";
    EXPECT_EQ(p->record.secondary[0], 100);
    EXPECT_EQ(p->record.secondary[1], 0);
    EXPECT_EQ(p->record.secondary[2], 50);
    EXPECT_EQ(s.skills[0].skill, 2);
}

TEST_F(TeamRatingsTest, ConditionBytesTakeTheModifiersOncePerMatchState) {
    // The condition bytes are changed in the player's record itself, so adding the 7 on each call
    // would give 64 after two.
    g_skill_table.entries[2].extras[3] = 7;
    MatchSquadPlayer* p = add(1, 21);
    p->record.rating_block.skills[0] = {2, 0};
    rate();
    rate();
    EXPECT_EQ(p->record.secondary[3], 57);
    // The table changes between calls. The rating follows it to 50 + 3, so nothing from the
    // earlier calls is reused.
    g_skill_table.entries[2].levels[0][4] = 3;
    rate();
    EXPECT_EQ(skills(1, 21).ratings[4], 53) << "the skills themselves are rebuilt on every call";
}

TEST_F(TeamRatingsTest, FormatTraitsMoveBothRates) {
    trait(40, 52, 2);
    trait(41, 48, 2);
    trait(42, 38, 2);
    trait(43, 38, 1);  // a kind that does not carry the effect
    // `delta` is the shift expected in both rates. Traits 40 and 42 each have a match type that
    // raises the rates, one that lowers them and one that leaves them alone.
    struct Case {
        int attr;
        uint8_t innings, limit, wickets;
        float delta;
    } cases[] = {
        {40, 2, 0, 10, kFormatStep},  {40, 1, 50, 10, -kFormatStep}, {40, 1, 10, 10, 0.0f},
        {41, 1, 50, 10, kFormatStep}, {41, 1, 20, 10, -kFormatStep}, {42, 1, 20, 10, kFormatStep},
        {42, 2, 0, 10, -kFormatStep}, {42, 1, 50, 9, 0.0f},          {43, 1, 20, 10, 0.0f},
    };
    for (const Case& c : cases) {
        // Removes the player of the case before, together with his trait.
        state->squads[0] = {};
        state->squads[0].clear();
        MatchSquadPlayer* p = add(0, 11);
        p->record.rating_block.skills[2] = {static_cast<uint8_t>(c.attr), 0};
        MatchRules& r = state->config.rules;
        r.innings_per_side = c.innings;
        r.wickets = c.wickets;
        r.over_limits[0] = {c.limit, c.limit};
        // 450 overs give a ratio of 225 with one innings and 113 with two. Both are in the long
        // band, so the starting rates are the same in every case.
        r.days = 5;
        r.overs_per_day = 90;  // long band: kFormatStep, kLongBandSecond
        rate();
        EXPECT_FLOAT_EQ(cond(0, 11)->rc, kFormatStep + c.delta) << c.attr << " " << int(c.limit);
        EXPECT_FLOAT_EQ(cond(0, 11)->rd, kLongBandSecond + c.delta) << c.attr << " " << int(c.limit);
    }
}

TEST_F(TeamRatingsTest, OnlyTheFirstPairOfACodeCountsAndAWrongKindBlocksIt) {
    // Both traits carry code 45, but only kind 2 has the effect.
    trait(40, 45, 2);
    trait(41, 45, 0);
    MatchSquadPlayer* a = add(0, 11, 50);
    a->record.rating_block.skills[1] = {40, 0};
    a->record.rating_block.skills[4] = {40, 0};
    MatchSquadPlayer* b = add(0, 12, 50);
    b->record.rating_block.skills[0] = {41, 0};
    b->record.rating_block.skills[3] = {40, 0};
    rate();  // format 1: code 45 uses its outside fraction, 50 x 0.95
    // 50 x 0.95 = 47.5 is cut to 47. Applied twice it would be 45.
    EXPECT_EQ(skills(0, 11).ratings[0], 47) << "once, not 50 x 0.95 x 0.95";
    // Index 38 is the last of the 39 ratings, so the scaling reaches the end of the block.
    EXPECT_EQ(skills(0, 11).ratings[38], 47);
    // The search stops at the first skill with the code. That is trait 41 with the wrong kind, so
    // trait 40 further down is not considered.
    EXPECT_EQ(skills(0, 12).ratings[0], 50);
}

TEST_F(TeamRatingsTest, EffectsApplyInTheirFixedOrder) {
    // 52 (add a format step) before 65 (scale by form), and 70 (set 100) before 54 (cut all): the
    // pairs are listed the other way round.
    trait(40, 65, 0);
    trait(41, 52, 2);
    trait(42, 54, 2);
    trait(43, 70, 2);
    auto season = std::make_unique<SeasonState>();
    *season = {};
    season->player_count = 1;
    season->players[0].player_id = 11;
    // Form bytes are stored as 12 positions per format, which puts this one at index 12. The
    // player's position in the season's list must match it.
    season->players[0].form[1 * 12 + 0] = 255;  // format 1, position 0: level 0
    MatchSquadPlayer* p = add(0, 11, 50);
    p->record.rating_block.skills[0] = {42, 0};
    p->record.rating_block.skills[1] = {40, 0};
    p->record.rating_block.skills[2] = {43, 0};
    p->record.rating_block.skills[3] = {41, 0};
    // Taken before the call. The clock stands still, so the calculation starts from the same seed.
    int32_t rng = lcg31_clock_seed();
    rate(season.get());
    const int32_t i = lcg31_advance(rng) % 31;
    // Format 1: code 52 subtracts its step from the short band's first rate, then form scales it.
    EXPECT_FLOAT_EQ(cond(0, 11)->rc, (kLongBandSecond - kFormatStep) * kFormGoodFactor);
    // The other order would leave this rating at 100, since code 70 sets it whatever it was
    // before.
    EXPECT_EQ(skills(0, 11).ratings[i], 90) << "set to 100, then cut by code 54 outside its format";
}

TEST_F(TeamRatingsTest, ConditionTraitScalesTheFifthByteAndRatingEight) {
    trait(40, 39, 2);
    state->config.rules.over_limits[0] = {20, 20};  // format 2: kFractionA
    MatchSquadPlayer* p = add(0, 11, 95);
    p->record.rating_block.skills[6] = {40, 0};
    // Index 4 is the fifth condition byte, the one this trait scales.
    p->record.secondary[4] = 95;
    rate();
    EXPECT_EQ(p->record.secondary[4], 100) << "95 x 1.1 capped";
    EXPECT_EQ(skills(0, 11).ratings[8], 100);
    // The neighbour keeps its 95, so the trait reaches rating 8 without touching the one before
    // it.
    EXPECT_EQ(skills(0, 11).ratings[7], 95);
}

TEST_F(TeamRatingsTest, SwapsDrawFromTheMatchsOwnGenerator) {
    trait(40, 70, 2);
    MatchSquadPlayer* p = add(0, 11, 50);
    p->record.rating_block.skills[0] = {40, 0};
    int32_t rng = lcg31_clock_seed();
    rate();
    const int32_t i = lcg31_advance(rng) % 31;
    // The second index is drawn again while it equals the first, so the boost and the cut never
    // meet on one rating. The replay has to repeat those extra draws to stay in step.
    int32_t j = lcg31_advance(rng) % 31;
    while (j == i) j = lcg31_advance(rng) % 31;
    const PlayerSkills& s = skills(0, 11);
    EXPECT_EQ(s.ratings[i], 100) << "code 70 of kind 2 sets exactly 100";
    EXPECT_EQ(s.ratings[j], 35) << "and cuts another by kWideCut2";
    // Counting the ratings that moved shows that nothing outside the two drawn indices was
    // touched.
    int changed = 0;
    for (int k = 0; k < 31; ++k) changed += s.ratings[k] != 50;
    EXPECT_EQ(changed, 2);
}

TEST_F(TeamRatingsTest, SwapRangeWithFewerThanTwoIndicesIsSkipped) {
    trait(40, 14, 1);
    std::memset(tables.swap_mask, 0, sizeof tables.swap_mask);
    // Leaves a single index that code 14 may use, one short of the pair a swap needs.
    tables.swap_mask[15] = 1;
    tables.swap_mask[3] = 1;  // outside the range of code 14
    MatchSquadPlayer* p = add(0, 11, 50);
    p->record.rating_block.skills[0] = {40, 0};
    rate();  // would draw for ever for a second index
    for (int k = 0; k < 31; ++k) EXPECT_EQ(skills(0, 11).ratings[k], 50) << k;
    // With 15 and 20 both allowed the swap goes ahead.
    tables.swap_mask[20] = 1;
    rate();
    // Which of the two gains depends on the draw, so the sum is checked: 50 x 1.2 + 50 x 0.8 =
    // 100.
    EXPECT_EQ(skills(0, 11).ratings[15] + skills(0, 11).ratings[20], 60 + 40) << "one boosted by 1.2, one cut by 0.2";
}

TEST_F(TeamRatingsTest, FormFromTheSeasonGivesBonusAndFormTrait) {
    trait(40, 65, 0);
    auto season = std::make_unique<SeasonState>();
    *season = {};
    season->player_count = 2;
    // Player 12 is at position 1 of the season's list, so his form for format 1 is at index 13.
    // His place in the squad plays no part.
    season->players[0].player_id = 12;
    season->players[0].form[1 * 12 + 1] = 210;  // format 1, position 1: level 0
    season->players[1].player_id = 13;
    season->players[1].form[1 * 12 + 2] = 60;  // level 3
    add(0, 11);
    MatchSquadPlayer* good = add(0, 12);
    MatchSquadPlayer* poor = add(0, 13);
    good->record.rating_block.skills[0] = {40, 0};
    poor->record.rating_block.skills[0] = {40, 0};
    rate(season.get());
    // 50 + 4 for level 0. The player at level 3 gets 50 - 2.
    EXPECT_EQ(skills(0, 12).ratings[0], 54);
    // The bonus goes to the condition bytes as well as to the ratings.
    EXPECT_EQ(good->record.secondary[0], 54);
    EXPECT_EQ(skills(0, 13).ratings[0], 48);
    EXPECT_EQ(skills(0, 11).ratings[0], 50) << "a player the season does not hold has no form";
    // Short band (50 overs): kLongBandSecond, kShortBandSecond.
    EXPECT_FLOAT_EQ(cond(0, 12)->rc, kLongBandSecond * kFormGoodFactor);
    EXPECT_FLOAT_EQ(cond(0, 13)->rd, kShortBandSecond * kFormPoorFactor);

    // Format 3 at position 2 reads index 38; position 5 would be 41; a format past the bytes is
    // no form.
    state->config.rules.wickets = 9;
    // With 9 wickets the match is format 3, so the byte at index 38 is read instead of the 60 at
    // index 14, and the player moves from level 3 to level 0.
    season->players[1].form[3 * 12 + 2] = 255;
    rate(season.get());
    EXPECT_EQ(skills(0, 13).ratings[0], 54);
    TeamRatings::update_player_ratings(*state, *stats, *progress, curves, {nullptr, true}, true);
    EXPECT_EQ(skills(0, 13).ratings[0], 50) << "a present season without a pointer is none";
}

TEST_F(TeamRatingsTest, PlayersWithoutConditionEntryAreSkipped) {
    add(0, 11);
    // apply_conditions was not called, so the rating maps are empty. Forcing the update does not
    // create the entries.
    TeamRatings::update_player_ratings(*state, *stats, *progress, curves, {nullptr, false}, true);
    EXPECT_EQ(state->squads[0].find_skills(11), nullptr);
}

TEST(RandomEligibleIndex, DrawsUntilTheMaskAllows) {
    TeamRatingTables t{};
    // One allowed index out of 31 makes the function redraw until it hits 7.
    t.swap_mask[7] = 1;
    set_team_rating_tables(&t);
    int32_t state = 99;
    EXPECT_EQ(TeamRatings::random_eligible_index(state, 0, 30), 7);
    EXPECT_NE(state, 99);
    // Replays the draws from the same seed. Equal states at the end show that each attempt took
    // one step and none was added after the hit.
    int32_t replay = 99;
    int draws = 0;
    do ++draws;
    while (lcg31_advance(replay) % 31 != 7);
    EXPECT_EQ(state, replay) << draws << " draws, one step each";
    int32_t none = 5;
    EXPECT_EQ(TeamRatings::random_eligible_index(none, 8, 30), 8) << "no allowed index: lo, without drawing";
    EXPECT_EQ(none, 5);
    // `t` is a local, so the global pointer must let go of it before the test returns.
    set_team_rating_tables(nullptr);
}

}  // namespace
