// Ranking each side's entities by score and choosing one per side with the keep bonus.
#include <gtest/gtest.h>

#include "game/ai/field/field_kernels.h"
#include "tests/game/ai/field/pair_fixture.h"

namespace {

using field_test::ListPair;
using field_test::PairBlock;

// Holds the inputs of entity_ranking_kernel: two entity lists, a table of scores by entity and the
// current rankings, which start as defaults. Index k in lists.add and ranked stands for the same
// side.
struct RankingFixture {
    ListPair lists;
    ComponentTable* scores = ComponentTable::create(4, 8, 64);
    PairBlock current{4, sizeof(EntityRanking)}, result{4, sizeof(EntityRanking)};
    RankingFixture() {
        for (int k = 0; k < 2; ++k) *current.at<EntityRanking>(k) = EntityRanking::make_default();
    }
    ~RankingFixture() { ComponentTable::destroy(scores); }
    // Stores an element under e that may name another entity. A named of 0 means e itself, so
    // entity 0 cannot be given as a different name.
    void score(uint8_t e, float s, uint8_t named = 0) {
        *static_cast<EntityScore*>(scores->insert(e)) = EntityScore{named ? named : e, s};
    }
    void run() {
        ComponentRef in[3] = {lists.ref(), field_test::table_ref(scores), current.ref()};
        ComponentRef out[1] = {result.ref()};
        entity_ranking_kernel(0.0f, nullptr, in, nullptr, out);
    }
    // Returns entity and score together in ranked order, so one comparison checks the selection,
    // the order and the values.
    std::vector<std::pair<int, float>> ranked(int k) {
        const ScoreList& l = result.at<EntityRanking>(k)->lists[0];
        std::vector<std::pair<int, float>> v;
        for (int32_t i = 0; i < l.count; ++i) v.emplace_back(l.entries[i].entity, l.entries[i].score);
        return v;
    }
};

TEST(EntityRanking, BestFirstEqualScoresInListOrderNamelessLeftOut) {
    RankingFixture f;
    f.score(3, 0.5f);
    f.score(4, 0.9f);
    f.score(5, 2.0f, kNoEntity);  // names no entity
    f.score(6, 0.5f);
    f.score(7, -1.0f);
    f.lists.add(0, {6, 3, 5, 4, 9}).add(1, {7});  // 9 has no score element
    f.run();
    using V = std::vector<std::pair<int, float>>;
    // Entity 4 leads with 0.9. Entities 6 and 3 tie at 0.5 and stay in list order, although 3 has
    // the lower id. Entity 5 has the highest score but names no entity.
    EXPECT_EQ(f.ranked(0), (V{{4, 0.9f}, {6, 0.5f}, {3, 0.5f}}));
    // A negative score still ranks: this kernel applies no floor.
    EXPECT_EQ(f.ranked(1), (V{{7, -1.0f}}));
    const EntityRanking& r = *f.result.at<EntityRanking>(0);
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.lists[0].capacity, 11);
}

TEST(EntityRanking, AtMostElevenAndTheBestAreKept) {
    RankingFixture f;
    for (uint8_t e = 0; e < 14; ++e) {
        // Scores run 0 to 6 twice, so entities 6 and 13 share the top score and entities 0 and 7
        // the lowest. Of the fourteen, 0, 7 and 8 have to go to leave eleven.
        f.score(e, static_cast<float>(e % 7));  // 0..6, 0..6
        f.lists.add(1, {e});
    }
    f.run();
    const auto r = f.ranked(1);
    ASSERT_EQ(r.size(), 11u);
    EXPECT_EQ(r.front(), (std::pair<int, float>{6, 6.0f}));
    EXPECT_EQ(r[1], (std::pair<int, float>{13, 6.0f}));
    // The three lowest (both 0s and the later-listed 1) are dropped.
    EXPECT_EQ(r.back(), (std::pair<int, float>{1, 1.0f}));
    EXPECT_TRUE(f.ranked(0).empty());
}

// Holds the inputs of entity_choice_kernel. Each side starts with an empty ranking and a default
// previous choice, so a test adds scores with rank and, where the bonus matters, the earlier
// entity with previously.
struct ChoiceFixture {
    ChoiceSettings settings = ChoiceSettings::make_default();
    PairBlock checked{8, 8};
    MatchContext context{};
    alignas(16) uint8_t phase[448] = {};
    PairBlock rankings{4, sizeof(EntityRanking)};
    PairBlock previous{8, sizeof(EntityChoice)}, result{8, sizeof(EntityChoice)};
    ChoiceFixture() {
        context.clear();
        for (int k = 0; k < 2; ++k) {
            EntityRanking& r = *rankings.at<EntityRanking>(k);
            r = EntityRanking::make_default();
            r.count = 1;
            r.lists[0].capacity = 11;
            *previous.at<EntityChoice>(k) = EntityChoice::make_default();
        }
        set_key(77);
        // The previous choices carry the same key as the phase block, so the key condition for
        // keeping an entity holds unless a test changes it with set_key.
        for (int k = 0; k < 2; ++k) previous.at<EntityChoice>(k)->key = 77;
    }
    // The kernel's key is the 64-bit value at byte 16 of the phase block.
    void set_key(int64_t key) { std::memcpy(phase + 16, &key, 8); }
    // Appends the scores as given and does not sort, so the tests list them best first, as a
    // ranking would hold them.
    void rank(int k, std::initializer_list<EntityScore> s) {
        ScoreList& l = rankings.at<EntityRanking>(k)->lists[0];
        for (const EntityScore& e : s) l.entries[l.count++] = e;
    }
    void previously(int k, uint8_t e) { previous.at<EntityChoice>(k)->entities[0] = e; }
    int chosen(int k) { return result.at<EntityChoice>(k)->entities[0]; }
    void run() {
        ComponentRef in[6] = {{80, &settings}, checked.ref(), {1540, &context}, {448, phase}, rankings.ref(), previous.ref()};
        ComponentRef out[1] = {result.ref()};
        entity_choice_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST(EntityChoice, BestAboveTheFloorFirstOfEqualValuesNoneBelow) {
    ChoiceFixture f;
    f.rank(0, {{3, 0.4f}, {4, 0.4f}, {5, 0.1f}});
    f.rank(1, {{6, kChoiceFloor}, {7, kChoiceFloor - 1.0f}});
    f.result.pair()->alignment = 0;  // the kernel writes the header itself
    f.run();
    EXPECT_EQ(f.chosen(0), 3);
    // The floor is exclusive: entity 6 scores exactly kChoiceFloor and is still not chosen.
    EXPECT_EQ(f.chosen(1), kNoEntity);
    EXPECT_EQ(f.result.pair()->alignment, 8);
    EXPECT_EQ(f.result.pair()->element_size, 40);
    EXPECT_EQ(f.result.at<EntityChoice>(0)->key, 77);
    EXPECT_EQ(f.result.at<EntityChoice>(1)->count, 1);
}

TEST(EntityChoice, KeepBonusNeedsTheSameKeyAndTheSwitch) {
    struct Case {
        bool flag;
        int64_t key;
        int want;
    } cases[] = {{true, 77, 4}, {false, 77, 3}, {true, 78, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flag << " " << c.key);
        ChoiceFixture f;
        f.context.set_flag(field_keys::kSwitch3, c.flag);
        f.set_key(c.key);
        // With equal scores the first in the list, 3, wins by default. Only a bonus for the
        // previous entity can give 4, and that takes both the switch and an unchanged key; the
        // last case has 78 against 77.
        f.rank(0, {{3, 0.5f}, {4, 0.5f}});
        f.previously(0, 4);
        f.run();
        EXPECT_EQ(f.chosen(0), c.want);
    }
    // The switch bonus applies otherwise.
    ChoiceFixture f;
    // This flag is not set here, so the other bonus counts: entity 4 trails by 0.1 and a bonus of
    // 0.2 is enough to keep it.
    f.settings.switch_bonus.value = 0.2f;
    f.rank(1, {{3, 0.5f}, {4, 0.4f}});
    f.previously(1, 4);
    f.run();
    EXPECT_EQ(f.chosen(1), 4);
}

TEST(EntityChoice, SlotOtherThanZeroChoosesNothingAndSharedBufferReadsThePrevious) {
    ChoiceFixture f;
    f.settings.slot.value = 1;
    f.rank(0, {{3, 0.5f}});
    f.run();
    EXPECT_EQ(f.chosen(0), kNoEntity);

    ChoiceFixture g;
    g.context.set_flag(field_keys::kSwitch3, true);
    g.rank(0, {{3, 0.5f}, {4, 0.45f}});
    g.previously(0, 4);
    ComponentRef in[6] = {{80, &g.settings}, g.checked.ref(), {1540, &g.context}, {448, g.phase}, g.rankings.ref(), g.previous.ref()};
    // The output is the buffer of previous choices. Entity 4 trails 3 and wins only as the
    // previous choice, so the kernel has to read that entity before it overwrites the block.
    ComponentRef out[1] = {g.previous.ref()};
    entity_choice_kernel(0.0f, nullptr, in, nullptr, out);
    EXPECT_EQ(g.previous.at<EntityChoice>(0)->entities[0], 4);
}

void run_ranking_with_bad_list() {
    RankingFixture f;
    // The argument to ref is the only difference from RankingFixture::run, so the death can be put
    // down to the list input.
    ComponentRef in[3] = {f.lists.ref(1), field_test::table_ref(f.scores), f.current.ref()};
    ComponentRef out[1] = {f.result.ref()};
    entity_ranking_kernel(0.0f, nullptr, in, nullptr, out);
}
void run_choice_with_bad_settings() {
    ChoiceFixture f;
    // The settings are passed as 79 bytes where the working run passes 80.
    ComponentRef in[6] = {{79, &f.settings}, f.checked.ref(), {1540, &f.context}, {448, f.phase}, f.rankings.ref(), f.previous.ref()};
    ComponentRef out[1] = {f.result.ref()};
    entity_choice_kernel(0.0f, nullptr, in, nullptr, out);
}

TEST(FieldKernelsDeath, RankingAndChoiceSizesAreChecked) {
    EXPECT_DEATH(run_ranking_with_bad_list(), "");
    EXPECT_DEATH(run_choice_with_bad_settings(), "");
}

}  // namespace
