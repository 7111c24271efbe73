// Position assessment: the kernel's defaults, radius flags and closeness, and the two cone tests
// on hand-placed other-side entities; presence comes from a recording stand-in.
#include "game/types/position_assessment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/types/services/world_inputs.h"
#include "tests/game/types/recording_world_queries.h"
#include "tests/support/script_fixture.h"

namespace {

// Runs the assessment kernel over a small world placed by hand and checks the record it writes.
// AssessWorld holds the inputs; put and other place entities, and run hands everything to the
// kernel and refills the result, so a test can change the world and run it again. The subject is
// entity 0 on side 1, at (10, 0) unless moved, and the entities it is measured against go in the
// second side list. The last test reaches the same types through their script classes.
constexpr float kPi = 3.14159265f;

struct AssessWorld {
    RecordingWorldQueries queries;
    ComponentTable presence_header{};
    ComponentTable* positions = ComponentTable::create(4, 8, 32);
    uint8_t side = 1;
    SidePair<EntityList> sides = SidePair<EntityList>::make(EntityList::make(), EntityList::make());
    AssessmentParams params{};
    PositionAssessment result{};
    EntityContext context{};

    AssessWorld() {
        queries.present[0] = true;
        params.radius_a = 5, params.radius_b = 10, params.radius_c = 20;
        params.closeness_range = 40;
        params.clearance_min_angle = 10;  // degrees
        params.goal_half_width = 1;
        put(0, 10, 0);
    }
    ~AssessWorld() { ComponentTable::destroy(positions); }
    void put(uint8_t e, float x, float y) {
        float* p = static_cast<float*>(positions->insert(e));
        p[0] = x, p[1] = y;
    }
    // An other-side entity r from the subject (10, 0), `degrees` off the line to the origin.
    void other(uint8_t e, float r, float degrees) {
        // With r 5 and 5 degrees the entity lands near (5.02, 0.44). A negative r puts it on the
        // far side of the subject: -5 at 0 degrees gives (15, 0).
        const float a = degrees * kPi / 180.0f;
        put(e, 10.0f - r * std::cos(a), r * std::sin(a));
        sides.elements[1].push(e);
    }
    void run() {
        context.argument = 0;
        // The result is filled with a non-zero pattern before each run, so neither an earlier run
        // nor zeroed memory can pass for something the kernel wrote.
        std::memset(static_cast<void*>(&result), 0x55, sizeof result);
        // The kernel finds its inputs by position, so the order matters and the two unused slots
        // must stay in place as empty entries.
        ComponentRef in[7] = {{sizeof presence_header, &presence_header},
                              {static_cast<int64_t>(positions->byte_size()), positions},
                              {1, &side},
                              {},
                              {sizeof sides, &sides},
                              {sizeof params, &params},
                              {}};
        ComponentRef out[1] = {{sizeof result, &result}};
        position_assessment_kernel(0.0f, &context, in, nullptr, out);
    }
};

void expect_defaults(const PositionAssessment& a) {
    EXPECT_EQ(a.code_a, 8);
    EXPECT_EQ(a.code_b, 6);
    EXPECT_EQ(a.weight, 0.0f);
    EXPECT_EQ(a.clearance, 0.0f);
    // The flags are joined with OR, so the sum is 0 only when all four are 0.
    EXPECT_EQ(a.within_radius_a | a.within_radius_b | a.within_radius_c | a.goal_line_clear, 0);
}

TEST(PositionAssessment, AbsentSubjectOrUnknownSideKeepsTheDefaults) {
    AssessWorld w;
    w.queries.present[0] = false;
    w.run();
    expect_defaults(w.result);
    // The call list grows with each run, so it is checked here, before the second run below asks
    // about presence again.
    ASSERT_EQ(w.queries.presence_calls.size(), 1u);
    EXPECT_EQ(w.queries.presence_calls[0].record, &w.presence_header);
    EXPECT_EQ(w.queries.presence_calls[0].entity, 0);
    w.queries.present[0] = true;
    // Sides 1 and 2 name the two lists; 3 names neither, so the defaults stay although the subject
    // is now present.
    w.side = 3;
    w.run();
    expect_defaults(w.result);
}

TEST(PositionAssessment, EmptyOtherSideIsClearAndRadiiAreStrict) {
    struct Case {
        float x;
        bool a, b, c;
        float closeness;
    };
    const Case cases[] = {
        {0, true, true, true, 1.0f},      // at the origin
        {5, false, true, true, 0.875f},   // exactly radius a: not within
        {10, false, false, true, 0.75f},
        {50, false, false, false, 0.0f},  // beyond the closeness range
    };
    for (const Case& c : cases) {
        AssessWorld w;
        // The case's distance goes on the second axis with the first at 0, which makes it exactly
        // the distance from the origin.
        w.put(0, 0.0f, c.x);
        w.run();
        SCOPED_TRACE(c.x);
        EXPECT_EQ(w.result.code_a, 9);
        EXPECT_EQ(w.result.code_b, 7);
        EXPECT_EQ(w.result.weight, 1.0f);
        EXPECT_EQ(w.result.clearance, 1.0f);
        EXPECT_EQ(w.result.goal_line_clear, 1);
        EXPECT_EQ(w.result.within_radius_a != 0, c.a);
        EXPECT_EQ(w.result.within_radius_b != 0, c.b);
        EXPECT_EQ(w.result.within_radius_c != 0, c.c);
        // The expected closeness is 1 - distance / 40: 5 gives 0.875 and 10 gives 0.75, while 50
        // would give -0.25 and is held at 0.
        EXPECT_FLOAT_EQ(w.result.closeness, c.closeness);
    }
}

TEST(PositionAssessment, ClearanceConeOfOtherSideEntities) {
    struct Case {
        const char* what;
        float r, degrees;
        float clearance;
    };
    // An entity between the subject and the origin takes 1 - deviation / 10 degrees off a
    // clearance of 1. At 5 degrees that is 0.5, leaving 0.5; at 15 degrees it takes nothing.
    const Case cases[] = {
        {"on the line", 5, 0, 0.0f},                  // deviation 0 in a 10-degree cone: adds 1
        {"half way to the cone edge", 5, 5, 0.5f},
        {"outside the cone", 5, 15, 1.0f},
        {"behind the subject", -5, 0, 1.0f},          // D . u < 0
        {"beyond the origin", 15, 0, 1.0f},           // past O as seen from S
        {"on the subject", 0.0005f, 90, 1.0f},        // within the repel distance
    };
    for (const Case& c : cases) {
        AssessWorld w;
        w.other(1, c.r, c.degrees);
        w.run();
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(w.result.clearance, c.clearance, 1e-4f);
    }
    // The sum over two entities, and the repel rule dropping it.
    AssessWorld w;
    // Entity 1 adds 0.5 and entity 2, on the line, adds 1, so clearance is 1 - 1.5 = -0.5: the
    // result is not held at 0.
    w.other(1, 5, 5);
    w.other(2, 4, 0);
    w.run();
    EXPECT_NEAR(w.result.clearance, -0.5f, 1e-4f);
    // One entity this close to the subject drops the whole sum, including what entities 1 and 2
    // added, and clearance returns to 1.
    w.other(3, 0.0001f, 0);
    w.run();
    EXPECT_EQ(w.result.clearance, 1.0f);
    // The repel rule does not reach the goal line test: entity 2 is still on the line to the goal,
    // so that flag stays 0.
    EXPECT_EQ(w.result.goal_line_clear, 0);
}

TEST(PositionAssessment, GoalLineConeAndItsEdge) {
    // Goal at the origin (its x is mirrored: O.x is 0): cone half-angle atan(1 / 10) = 5.71 degrees.
    struct Case {
        float half_width, degrees;
        bool clear;
    };
    const Case cases[] = {{1, 3, false}, {1, 8, true}, {0, 0, false} /* deviation equals the angle 0 */, {0, 2, true}};
    for (const Case& c : cases) {
        AssessWorld w;
        // A half-width of 0 narrows the cone to the line itself, and an entity on that line still
        // blocks it, so the cone's edge counts as inside.
        w.params.goal_half_width = c.half_width;
        w.other(1, 5, c.degrees);
        w.run();
        EXPECT_EQ(w.result.goal_line_clear != 0, c.clear) << c.half_width << " " << c.degrees;
    }
    // A goal point off the line: its x is negated (O.x is not above 0), so (-4, 3) is used as (4, 3).
    AssessWorld w;
    w.params.goal_point = {-4, 3};
    w.params.goal_half_width = 0.5f;
    const float gx = 4, gy = 3;
    // The entity lands at (7, 1.5). Were the goal used unmirrored at (-4, 3), the entity would be
    // about 14 degrees off the line, far outside a cone of about 2 degrees, and the flag would be
    // 1.
    w.put(1, 10 + (gx - 10) * 0.5f, gy * 0.5f);  // half way to the goal
    w.sides.elements[1].push(1);
    w.run();
    EXPECT_EQ(w.result.goal_line_clear, 0);
}

using AssessmentScript = ScriptFixture;
TEST_F(AssessmentScript, ClassesFromScripts) {
    run("a = PositionAssessment() p = AssessmentParams()");
    EXPECT_TRUE(truth("a.code_a == AssessmentCodeA.code_a_8 and a.code_b == AssessmentCodeB.code_b_6"));
    EXPECT_EQ(number("a.weight"), 0);
    EXPECT_EQ(number("a:instance_size()"), 32);
    EXPECT_EQ(number("p:instance_size()"), 192);
    EXPECT_EQ(number("p.radius_a + p.clearance_half_width + p.goal_point.x"), 0);
    run("p.goal_point = Float2ValueA(3, 4) p.radius_b = 2.5");
    EXPECT_EQ(number("p.goal_point.y"), 4);

    PositionAssessment assessed;
    PositionAssessment::init_default(&assessed);
    assessed.code_a = 9;
    assessed.clearance = 0.5f;
    assessed.closeness = 0.25f;
    LuaBinding::push_object(L, &g_position_assessment_class.descriptor, &assessed);
    lua_setglobal(L, "b");
    // 0.375 is the mean of the clearance 0.5 and the closeness 0.25.
    EXPECT_EQ(number("b:combined_score()"), 0.375);
    // Calling with a dot passes p as the object itself, so the error has to name the class that
    // was expected.
    EXPECT_NE(run_error("b.combined_score(p)").find("PositionAssessment"), std::string::npos);
}

}  // namespace
