// Target points: the kernel's lead, push and alternative rules on a hand-built world, the map's
// limits, and target_for from scripts.
#include "game/types/target_point_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/types/services/world_inputs.h"
#include "tests/support/script_fixture.h"

namespace {

// Holds the position first and the stored heading after it. A subject that doesn't move is aimed
// by the heading, so the order of the fields has to match what the kernel reads.
struct Pos {
    float x, y, hx, hy;
};
struct Vel {
    float x, y;
};

// Subject 0 at (0, 0) moving (1, 0); look-ahead 1, so P = (1, 0).
struct TargetWorld {
    ComponentTable* positions = ComponentTable::create(4, sizeof(Pos), 32);
    ComponentTable* velocities = ComponentTable::create(4, sizeof(Vel), 32);
    // Each 32-byte element holds two points of four floats. Only the first two floats of each
    // point are filled in here.
    ComponentTable* alternatives = ComponentTable::create(4, 32, 32);
    TargetPointParams params{};
    uint8_t side = 1;
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    alignas(16) unsigned char c224[224] = {};
    alignas(16) uint8_t names[32] = {};
    TargetPointMap map;
    EntityContext context{};

    TargetWorld() {
        put(0, {0, 0}, {1, 0});
        params.look_ahead = 1.0f;
        params.lead_factor = 2.0f;
        params.push_radius = 2.0f;
        params.min_distance = 0.5f;
        // These two bytes pair with the two alternative points. They are set to an entity that no
        // test uses because a zero byte would name subject 0 and bring the alternatives into play.
        names[3] = names[4] = 99;
        // The map starts as a repeated byte pattern, so a count or entry that a test reads must
        // come from the kernel's own writes. The kernel has to build the map from nothing and may
        // not rely on its former contents.
        std::memset(static_cast<void*>(&map), 0x77, sizeof map);
    }
    ~TargetWorld() {
        ComponentTable::destroy(positions);
        ComponentTable::destroy(velocities);
        ComponentTable::destroy(alternatives);
    }
    // Gives an entity both a position and a velocity. Calling it again for the same entity
    // replaces the values, which is how a test changes the subject that the constructor placed.
    void put(uint8_t e, Vel p, Vel v, Vel heading = {0, 0}) {
        *static_cast<Pos*>(positions->insert(e)) = {p.x, p.y, heading.x, heading.y};
        *static_cast<Vel*>(velocities->insert(e)) = v;
    }
    // Floats 0 and 1 are the first point and floats 4 and 5 the second. The rest are cleared so
    // that the element holds no leftover bytes.
    void alternatives_of(uint8_t e, Vel first, Vel second) {
        float* a = static_cast<float*>(alternatives->insert(e));
        std::memset(a, 0, 32);
        a[0] = first.x, a[1] = first.y, a[4] = second.x, a[5] = second.y;
    }
    // Runs the kernel once for the subject, which travels in the context and not among the inputs.
    // The eight inputs are matched by position, so their order here is part of the contract with
    // the kernel.
    void run(uint8_t subject = 0) {
        context.argument = subject;
        auto ref = [](ComponentTable* t) { return ComponentRef{static_cast<int64_t>(t->byte_size()), t}; };
        ComponentRef in[8] = {{sizeof params, &params}, {224, c224},     ref(positions),     ref(velocities),
                              {1, &side},               {sizeof sides, &sides}, ref(alternatives), {32, names}};
        ComponentRef out[1] = {{sizeof map, &map}};
        target_points_kernel(0.0f, &context, in, nullptr, out);
    }
    const TargetPoint* at(int32_t e) const { return map.find(e); }
};

// Checks a result for a subject at the default P = (1, 0). The direction must be the unit vector
// from P to the point, hence the x - 1. The plane's second axis is stored in z. A zero distance
// has no direction to check. The ASSERT leaves only this helper, not the calling test.
void expect_point(const TargetPoint* tp, float x, float y, float distance) {
    ASSERT_NE(tp, nullptr);
    EXPECT_NEAR(tp->point.x, x, 1e-5f);
    EXPECT_NEAR(tp->point.z, y, 1e-5f);
    EXPECT_NEAR(tp->distance, distance, 1e-5f);
    if (distance > 0) {
        EXPECT_NEAR(tp->direction.x, (x - 1.0f) / distance, 1e-5f);
        EXPECT_NEAR(tp->direction.z, y / distance, 1e-5f);
    }
}

// Candidate 1 at (10, 0) standing: C - P = 9, t = 1.9 s, D = (0.9, 0), n = (1, 0).
TEST(TargetPoints, LeadAndPushRules) {
    struct Case {
        const char* what;
        float push_weight;
        bool other_near;
        float x, y;
    };
    const Case cases[] = {
        {"no push: P + n d lead", 0.0f, true, 2.8f, 0.0f},
        {"negative push weight: no push", -1.0f, true, 2.8f, 0.0f},
        // Other at P + (0, 1): q = 1, w = 2 / max(min(1, 2), 0.5) = 2, R = (0, -1) after scaling.
        {"push away from the other side", 3.0f, true, 2.8f, -3.0f},
        // No other within reach: R = n, T = P + n (d lead + push_weight).
        {"push sum too short: along n", 3.0f, false, 5.8f, 0.0f},
    };
    for (const Case& c : cases) {
        TargetWorld w;
        w.put(1, {10, 0}, {0, 0});
        // With push_radius 2, an other at (1, 1) is 1 from P and pushes, while one at (1, 30) is
        // 30 away and doesn't count.
        w.put(5, c.other_near ? Vel{1, 1} : Vel{1, 30}, {0, 0});
        // With side = 1 the first list supplies the candidates that get entries, and the second
        // list supplies the others that push.
        w.sides.elements[0].push(1);
        w.sides.elements[1].push(5);
        w.params.push_weight = c.push_weight;
        w.run();
        SCOPED_TRACE(c.what);
        EXPECT_EQ(w.map.map.count(), 1);
        expect_point(w.at(1), c.x, c.y, std::hypot(c.x - 1.0f, c.y));
    }
}

TEST(TargetPoints, StandingSubjectUsesItsStoredHeading) {
    TargetWorld w;
    w.put(0, {0, 0}, {0, 0}, {0, -1});  // no movement: D = 0, d = 0
    w.put(1, {4, 0}, {0, 0});
    w.sides.elements[0].push(1);
    w.params.push_weight = 0.5f;  // no others: R = n = the heading
    w.run();
    // P = (0, 0): T = (0, -0.5), direction (0, -1).
    ASSERT_NE(w.at(1), nullptr);
    // Exact comparison works here because 0, 0.5 and 1 have exact float forms and no rounding
    // enters.
    EXPECT_EQ(w.at(1)->point.x, 0.0f);
    EXPECT_EQ(w.at(1)->point.z, -0.5f);
    EXPECT_EQ(w.at(1)->distance, 0.5f);
    EXPECT_EQ(w.at(1)->direction.x, 0.0f);
    EXPECT_EQ(w.at(1)->direction.z, -1.0f);
}

TEST(TargetPoints, ListLimitsAndSides) {
    {
        TargetWorld w;
        for (uint8_t e = 1; e <= 12; ++e) {
            w.put(e, {float(e), 0}, {0, 0});
            w.sides.elements[0].push(e);
        }
        w.run();
        EXPECT_EQ(w.map.map.count(), 0);  // twelve: nothing, not a partial map
        EXPECT_EQ(w.map.map.capacity(), 14);
        EXPECT_EQ(w.at(1), nullptr);
        // Only the count is lowered; the twelfth entity stays stored beyond the end of the list.
        // Eleven candidates are therefore the most that still give a map.
        w.sides.elements[0].count = 11;
        w.run();
        EXPECT_EQ(w.map.map.count(), 11);
    }
    {
        TargetWorld w;
        w.put(3, {5, 5}, {0, 0});
        w.sides.elements[0].push(3);
        // The same entity listed twice gives one entry, since the map is keyed by entity.
        w.sides.elements[0].push(3);
        w.run();
        EXPECT_EQ(w.map.map.count(), 1);
        ASSERT_NE(w.at(3), nullptr);
        w.side = 3;  // no such side: empty map
        w.run();
        EXPECT_EQ(w.map.map.count(), 0);
        w.side = 2;  // side 2's list is empty
        w.run();
        EXPECT_EQ(w.map.map.count(), 0);
    }
}

TEST(TargetPoints, AlternativeTakenOnlyWhenStrictlyNearer) {
    TargetWorld w;
    w.put(1, {10, 0}, {0, 0});
    w.sides.elements[0].push(1);
    w.run();
    // Taken from the kernel's own result and not written as 1.8, so that the tie below is equal to
    // the last bit.
    const float d = w.at(1)->distance;  // 1.8
    for (const bool first : {true, false}) {
        for (const bool tie : {true, false}) {
            // The nearer case is the next float below d, the smallest step that still counts as
            // nearer.
            const float y = tie ? d : std::nextafter(d, 0.0f);
            const Vel a{1.0f, y};  // P + (0, y): |A - P| is exactly y
            // The unused point at (50, 50) lies about 70 from P, so it could not beat 1.8 even if
            // its name byte matched.
            w.alternatives_of(0, first ? a : Vel{50, 50}, first ? Vel{50, 50} : a);
            // Byte 3 goes with the first point and byte 4 with the second. Only the one under test
            // names subject 0.
            w.names[3] = first ? 0 : 99;
            w.names[4] = first ? 99 : 0;
            w.run();
            SCOPED_TRACE(first ? "first point" : "second point");
            if (tie) {
                expect_point(w.at(1), 2.8f, 0.0f, d);
            } else {
                EXPECT_EQ(w.at(1)->point.z, y);
                EXPECT_EQ(w.at(1)->distance, y);
                EXPECT_EQ(w.at(1)->direction.x, 0.0f);
                EXPECT_EQ(w.at(1)->direction.z, 1.0f);
            }
        }
    }
}

// Kept outside the death test because commas between braces would be split as macro arguments.
void run_with_short_params(TargetWorld& w) {
    ComponentRef in[8] = {{40, &w.params}, {}, {}, {}, {}, {}, {}, {}};
    ComponentRef out[1] = {{sizeof w.map, &w.map}};
    target_points_kernel(0.0f, &w.context, in, nullptr, out);
}
TEST(TargetPointsDeath, WrongParameterSizeIsFatal) {
    TargetWorld w;
    EXPECT_DEATH(run_with_short_params(w), "");
}

using TargetPointMapScript = ScriptFixture;
TEST_F(TargetPointMapScript, TargetForReadsTheLowByte) {
    TargetPointMap map;
    TargetPointMap::init_default(&map);
    // 300 is 256 + 44, so its low byte finds this entry.
    map.find_or_insert(44)->distance = 7.5f;
    LuaBinding::push_object(L, &g_target_point_map_class.descriptor, &map);
    lua_setglobal(L, "m");
    EXPECT_EQ(number("m:target_for(300).distance"), 7.5);
    EXPECT_EQ(number("m:target_for(44).distance"), 7.5);
    EXPECT_TRUE(truth("m:target_for() == nil and m:target_for(nil) == nil and m:target_for(-3) == nil"));
    EXPECT_TRUE(truth("m:target_for(45) == nil"));
    EXPECT_EQ(number("m:instance_size()"), 704);
    run("n = TargetPointMap()");
    EXPECT_TRUE(truth("n:target_for(1) == nil"));
    // Called with a dot so that an object of another type stands in for self. The error has to
    // name the type it wanted.
    EXPECT_NE(run_error("m.target_for(Claim(), 1)").find("TargetPointMap"), std::string::npos);
}

}  // namespace
