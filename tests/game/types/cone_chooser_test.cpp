// The cone chooser: rejection by side, cone and distance limits; scores by angle and distance.
#include <gtest/gtest.h>

#include <cmath>

#include "game/types/cone_chooser.h"
#include "game/types/reach/reach_search.h"
#include "game/types/what_if.h"
#include "script/hosting/component_table_script.h"
#include "tests/support/script_fixture.h"

namespace {

struct ConeFixture : testing::Test {
    ComponentTable* positions = ComponentTable::create(4, 8, 16);
    ComponentTable* velocities = ComponentTable::create(4, 8, 16);
    ComponentTable* sides = ComponentTable::create(4, 4, 16);
    EntityList list = EntityList::make();
    TravelProfile profile;
    ConeChooser chooser{&list, positions, velocities, sides, &profile, &profile};

    ConeFixture() {
        profile.init();
        const float limits[4] = {2, 4, 8, 20};
        std::memcpy(profile.thresholds, limits, sizeof limits);
        profile.outer_angle = 90;  // half angle 45
        profile.inner_angle = 0;
        profile.angle_weight = 1;
        profile.distance_weight = 1;
        profile.lead_time = 0;
        add(0, {0, 0}, 1);
    }
    ~ConeFixture() override {
        ComponentTable::destroy(positions);
        ComponentTable::destroy(velocities);
        ComponentTable::destroy(sides);
    }
    void add(uint8_t e, PlanVec2 p, uint8_t side, PlanVec2 v = {0, 0}) {
        *static_cast<PlanVec2*>(positions->insert(e)) = p;
        *static_cast<PlanVec2*>(velocities->insert(e)) = v;
        *static_cast<uint8_t*>(sides->insert(e)) = side;
        list.push(e);
    }
    uint8_t choose(float x) { return chooser.choose(0, x, {0, 1}, profile); }
};

TEST_F(ConeFixture, LowestScoreWinsStraightAheadAtThePreferredDistance) {
    add(1, {1.0f, 6.0f}, 1);
    add(2, {0, 5}, 1);  // straight ahead at the preferred distance: score 0
    add(3, {0, 4}, 1);
    EXPECT_EQ(choose(5), 2);
    EXPECT_EQ(chooser.choose(kNoEntity, 5, {0, 1}, profile), kNoEntity);
    ConeCandidate out[128];
    ASSERT_EQ(chooser.evaluate(0, 5, {0, 1}, profile, out), 4);
    EXPECT_EQ(out[0].score, 0.0f);
    EXPECT_FLOAT_EQ(out[1].score, 1.0f / 18.0f);  // entity 3: one unit off over the 18-unit span
    EXPECT_EQ(out[3].valid, 0);                   // the subject itself
}

TEST_F(ConeFixture, ConeEdgeAndDistanceLimitsStayValidAndBeyondAreRejected) {
    struct Case {
        PlanVec2 p;
        bool valid;
    } cases[] = {
        {{5, 5}, true},          // exactly at the half angle
        {{0, 2}, true},          // at the near limit
        {{0, 20}, true},         // at the far limit
        {{6, 5}, false},         // outside the cone
        {{0, 1.9f}, false},      // too near
        {{0, 20.5f}, false},     // too far
    };
    for (const Case& c : cases) {
        list.count = 1;
        add(5, c.p, 1);
        EXPECT_EQ(choose(5) == 5, c.valid) << c.p.x << " " << c.p.z;
    }
}

TEST_F(ConeFixture, OtherSidesLeadTimeEqualLimitsAndNanScores) {
    add(1, {0, 5}, 2);
    EXPECT_EQ(choose(5), kNoEntity);  // no other entity of the subject's side
    add(2, {0, -5}, 1, {0, 6.5f});    // two seconds ahead it stands at (0, 8)
    profile.lead_time = 0;
    EXPECT_EQ(choose(5), kNoEntity);
    profile.lead_time = 2;
    EXPECT_EQ(choose(5), 2);
    profile.thresholds[0] = profile.thresholds[3] = 1;  // equal limits: deviation 0, not NaN
    profile.lead_time = 0;
    list.count = 1;
    add(3, {0, 1}, 1);
    ConeCandidate out[128];
    chooser.evaluate(0, 5, {0, 1}, profile, out);
    EXPECT_EQ(out[0].entity, 3);
    EXPECT_EQ(out[0].score, 0.0f);
    profile.thresholds[0] = 2, profile.thresholds[3] = 20;
    list.count = 1;
    add(4, {0, 5}, 1);  // straight ahead: angle score 0 x infinity is NaN, sorted after
    add(6, {1, 6}, 1);
    profile.angle_weight = INFINITY;
    ASSERT_EQ(chooser.evaluate(0, 5, {0, 1}, profile, out), 3);
    EXPECT_EQ(out[0].entity, 6);
    EXPECT_TRUE(std::isnan(out[1].score));
}

using ConeScript = ScriptFixture;
TEST_F(ConeScript, UnsetReferencesAreScriptErrors) {
    run("c = ConeChooser()");
    EXPECT_TRUE(truth("c.entities == nil and c.profile == nil"));
    EXPECT_NE(run_error("c:choose(1, Float2ValueA(0, 1))").find("entities"), std::string::npos);
    EntityList list = EntityList::make();
    LuaBinding::push_object(L, &g_entity_list_class.descriptor, &list);
    lua_setglobal(L, "list");
    run("c.entities = list");
    EXPECT_NE(run_error("c:choose(1, Float2ValueA(0, 1))").find("positions"), std::string::npos);
}

}  // namespace
