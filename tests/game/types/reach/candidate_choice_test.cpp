// The candidate choice kernel: window, distance band, list order and the chosen direction.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/types/reach/candidate_choice.h"
#include "game/types/target_point_map.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"

namespace {

// Feeds the choice kernel one subject and a list of candidates, then reads back the ordered list
// and the chosen entity. The subject is entity 0 at (20, 0), and candidate places an entity on the
// same x, so its second coordinate is its distance from the subject. Tests adjust the parameters
// or tables and then call run, which wires the inputs by slot and passes the target maps only if a
// test has created them. The side list keeps its entries between runs, so a test that wants new
// candidates empties it first.
struct ChoiceFixture : testing::Test {
    ComponentTable* positions = ComponentTable::create(4, 8, 32);
    ComponentTable* presence = ComponentTable::create(4, 4, 32);
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    // Sides are numbered from 1, so 2 selects sides.elements[1], the list that candidate fills.
    uint8_t selector = 2;
    std::unique_ptr<Component448> subject = std::make_unique<Component448>();
    ChoiceParams params{};
    uint8_t level[56] = {};
    RatedCandidateList list{};
    EntityContext ctx{};

    ChoiceFixture() {
        Component448::init_default(0, subject.get());
        params.weights_c.w_distance = 1;
        params.min_distance = 2;
        params.preferred_distance = 10;
        params.preferred_width = 4;  // band [8, 12]
        params.far_falloff = 10;
        params.near_falloff = 5;
        params.max_distance_full = 30;
        params.max_distance_empty = 20;
        // The byte at its highest value puts the far edge at max_distance_full, 30, instead of the
        // 20 of max_distance_empty.
        level[25] = 255;  // far edge 30
        ctx.argument = 0;
        place(0, {20, 0});  // the subject, outside the side limit
        presence->insert(0);
    }
    ~ChoiceFixture() override {
        ComponentTable::destroy(positions);
        ComponentTable::destroy(presence);
        if (target_maps) ComponentTable::destroy(target_maps);
    }
    void place(uint8_t e, PlanVec2 p) { *static_cast<PlanVec2*>(positions->insert(e)) = p; }
    void candidate(uint8_t e, float distance) {
        place(e, {20, distance});
        sides.elements[1].push(e);
    }
    // Stays null unless a test creates the table; run then leaves slot 8 empty and the destructor
    // has nothing to free.
    ComponentTable* target_maps = nullptr;
    void run() {
        ComponentRef in[14] = {};
        if (target_maps) in[8] = {static_cast<int64_t>(target_maps->byte_size()), target_maps};
        in[0] = {static_cast<int64_t>(positions->byte_size()), positions};
        in[3] = {1, &selector};
        in[4] = {sizeof sides, &sides};
        in[5] = {sizeof(ComponentTable), presence};
        in[6] = {sizeof(Component448), subject.get()};
        in[11] = {sizeof params, &params};
        in[13] = {56, level};
        ComponentRef out[1] = {{sizeof list, &list}};
        candidate_choice_kernel(0.0f, &ctx, in, nullptr, out);
    }
};

TEST_F(ChoiceFixture, BestInRangeCandidateIsChosenAndTheListIsOrdered) {
    candidate(1, 40);  // out of range
    candidate(2, 5);   // below the band: 1 - 3 / 5 = 0.4
    candidate(3, 10);  // inside the band: 1
    candidate(4, 15);  // above it: 1 - 3 / 10 = 0.7
    run();
    EXPECT_EQ(list.chosen, 3);
    EXPECT_EQ(list.chosen_copy, 3);
    ASSERT_EQ(list.count, 4);
    // Entity 1 was added first but is out of range, so it comes last; the others follow by falling
    // distance term: 1, 0.7, 0.4.
    const uint8_t order[4] = {3, 4, 2, 1};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.entries[i].entity, order[i]) << i;
    EXPECT_FLOAT_EQ(list.entries[1].distance_term, 0.7f);
    EXPECT_FLOAT_EQ(list.entries[2].distance_term, 0.4f);
    EXPECT_EQ(list.entries[3].in_range, 0);
    EXPECT_FLOAT_EQ(list.distance, 10.0f);
    // The chosen entity is at (20, 10) and the subject at (20, 0), so the unit direction lies
    // wholly along the second axis.
    EXPECT_EQ(list.direction.z, 1.0f);
    EXPECT_EQ(list.weights[0], 1.0f);
}

TEST_F(ChoiceFixture, SpecialSubjectPlacesCandidatesAtTheirTargetPoints) {
    target_maps = ComponentTable::create(16, sizeof(TargetPointMap), 8);
    candidate(1, 40);  // out of range where it stands
    candidate(2, 10);  // in the band where it stands; its map has no entry for the subject
    auto* m1 = static_cast<TargetPointMap*>(target_maps->insert(1));
    auto* m2 = static_cast<TargetPointMap*>(target_maps->insert(2));
    TargetPointMap::init_default(m1);
    TargetPointMap::init_default(m2);
    m1->find_or_insert(0)->point = {20, 11};  // 11 from the subject: in the band
    // This entry must not be used for entity 0: its point is 40 away, which would put entity 2 out
    // of range in the second run.
    m2->find_or_insert(5)->point = {20, 40};  // another subject's entry
    run();
    // Not the special entity: both at their positions.
    EXPECT_EQ(list.chosen, 2);
    EXPECT_EQ(list.entries[1].in_range, 0);
    // This makes entity 0 the special subject. Entity 1 is then measured at its target point, 11
    // away, and entity 2 without an entry for the subject stays at its own position, 10 away; both
    // fall in the band [8, 12].
    subject->lead_entities[0] = 0;
    run();
    EXPECT_EQ(list.entries[0].in_range, 1);
    EXPECT_EQ(list.entries[1].in_range, 1);
    EXPECT_FLOAT_EQ(list.entries[0].distance_term, 1.0f);
    EXPECT_FLOAT_EQ(list.entries[1].distance_term, 1.0f);
}

TEST_F(ChoiceFixture, WindowEdgesAreInRangeAndAllOutKeepsTheFirstNine) {
    // The distances are exactly min_distance, 2, and the far edge, 30, so both limits must be
    // inclusive.
    candidate(1, 2);
    candidate(2, 30);
    run();
    EXPECT_EQ(list.entries[0].in_range, 1);
    EXPECT_EQ(list.entries[1].in_range, 1);
    sides.elements[1].count = 0;
    // Eleven candidates compete for nine places. They are all equally out of range, so they keep
    // the order they were added in, and entities 10 and 11 are left out.
    for (uint8_t e = 1; e <= 11; ++e) candidate(e, 50);
    run();
    EXPECT_EQ(list.count, 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(list.entries[i].entity, i + 1);
    EXPECT_EQ(list.chosen, kNoEntity);
}

TEST_F(ChoiceFixture, ChosenAtTheSubjectsPositionGivesNegativeZeros) {
    // With the fixture's minimum of 2, a candidate at distance 0 would be out of range and nothing
    // would be chosen.
    params.min_distance = 0;
    candidate(1, 0);
    run();
    EXPECT_EQ(list.chosen, 1);
    EXPECT_EQ(list.distance, 0.0f);
    // Negative zero compares equal to zero, so only the sign bit can tell the two apart.
    EXPECT_TRUE(std::signbit(list.direction.x));
    EXPECT_TRUE(std::signbit(list.direction.z));
}

TEST_F(ChoiceFixture, AbsentSubjectLeavesTheConstructedListAndSideTermLowersInsertion) {
    candidate(1, 10);
    presence->remove(0);
    run();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.weights[3], -1.0f);
    presence->insert(0);
    place(0, {0, 0});  // inside the side limit: every candidate gets minus the side weight
    params.weights_c.w_side = 0.5f;
    sides.elements[1].count = 0;
    candidate(1, 10);  // stored total 1, with the side term 0.5
    // candidate puts entities at x 20, but the subject now stands at x 0, so each one is moved
    // over to be 10 and 15 away again.
    place(1, {0, 10});
    candidate(2, 15);  // 0.7 - 0.5 = 0.2: placed after entity 1
    place(2, {0, 15});
    run();
    EXPECT_EQ(list.entries[0].side_term, -0.5f);
    EXPECT_EQ(list.entries[1].entity, 2);
    // (1 - distance term 1) + 1 (1 - base_term_c is above rating_high 0) + (1 - base_term_a 0)
    EXPECT_FLOAT_EQ(list.entries[0].rating(params), 2.0f);
}

}  // namespace

#include "tests/support/script_fixture.h"

namespace {

using ChoiceScript = ScriptFixture;
TEST_F(ChoiceScript, RatingAndListFunctionsFromScripts) {
    run("p = ChoiceParams() p.rating_low = 0.2 p.rating_high = 0.8 c = RatedCandidate() w = ChoiceWeights() "
        "w.w_side = 2 p.weights_c = w");
    EXPECT_EQ(number("p.weights_c.w_side"), 2);
    EXPECT_EQ(number("p:instance_size()"), 232);
    // x = 1 - base_term_c = 1 is above rating_high: (1 - 0) + 1 + (1 - 0)
    EXPECT_EQ(number("c:rating(p)"), 3);
    // An unset entity reads as nil in scripts, not as a number, and a new candidate counts as in
    // range.
    EXPECT_TRUE(truth("c.entity == nil and c.in_range and c:total() == 0"));
    run("l = RatedCandidateList()");
    // On an empty list chosen gives nil, and so does entry_for called without an entity; neither
    // raises an error.
    EXPECT_TRUE(truth("l:chosen() == nil and l:entry_for() == nil and #l:entries() == 0 and l:instance_size() == 512"));
    EXPECT_NE(run_error("c:rating(c)").find("ChoiceParams"), std::string::npos);
}

}  // namespace
