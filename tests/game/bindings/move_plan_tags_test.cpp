/*
 * Checks how a move plan is timed and classified, then how tag rules and plan views behave in Lua.
 * The schedule tests call the native functions on small tracks and plans, and the table test looks
 * at raw bytes to fix the layout. The script tests set tag rows by name through a shared registry,
 * which their fixture fills before and restores after each test. Plans and anchors that scripts
 * may only read are filled natively and then pushed to Lua.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/bindings/move_schedule.h"
#include "game/data/tags/tag_registry.h"
#include "game/sim/plan/move_choice.h"
#include "tests/support/script_fixture.h"

// Scripts cannot write a plan's time or an anchor's goals, so the tests push filled native objects
// through these two classes.
extern LuaBoundClass g_move_plan_class;
extern LuaBoundClass g_plan_anchor_class;

namespace {

// A track whose one step lies at `step` ticks (none when step is -1).
struct Track {
    // Storage for the track, which is built in place inside it. It must be declared before the
    // pointer, because members are initialised in declaration order. A copied Track would still
    // point into the bytes of the first.
    std::vector<uint8_t> bytes;
    PathTrack* track;
    explicit Track(int64_t step) : bytes(PathTrack::size_for(8)), track(PathTrack::construct(bytes.data(), 8)) {
        if (step != -1) track->append(step, 0, 0, 0, 0, 0);
    }
};

MovePlan plan_at(int64_t time) {
    // The plan is initialised before its time is set, so the other fields hold their defaults.
    MovePlan p;
    MovePlan::init(&p);
    p.time = time;
    return p;
}

TEST(MoveScheduleTest, DueAndDueWithinCompareTheNextStepWithThePlan) {
    const int64_t ref = 0;
    // The window is turned into whole ticks so that the cases can sit exactly on its edge and one
    // tick inside it.
    const int64_t window_ticks = static_cast<int64_t>(std::lround(kDueWindow / kSecondsPerTick));
    struct Case {
        int64_t step, plan;
        bool due, within;
    } cases[] = {
        {-1, 100, false, false},                   // no step time
        {-1, -1, false, false},
        {101, 100, true, false},                   // one tick after the plan
        {100, 100, false, false},                  // equal: neither
        {99, 100, false, true},                    // one tick before
        {100, 100 + window_ticks, false, false},   // a gap equal to the window is not within
        {100, 99 + window_ticks, false, true},
    };
    // A step is due when it lies after the plan, and due within when 0 < plan - step <
    // window_ticks. Both ends are open: 99 against 100 is a gap of 1 and counts, while equal times
    // and a gap of exactly window_ticks do not. A track without a step gives false for both.
    for (const Case& c : cases) {
        const Track t(c.step);
        const MovePlan p = plan_at(c.plan);
        EXPECT_EQ(MoveSchedule::is_due(&ref, t.track, &p), c.due) << c.step << " vs " << c.plan;
        EXPECT_EQ(MoveSchedule::is_due_within(&ref, t.track, &p), c.within) << c.step << " vs " << c.plan;
    }
}

TEST(MoveScheduleTest, InRangeClassifiesLengthAndAngleFromTheVertical) {
    const float deg = static_cast<float>(M_PI / 180.0);
    struct Case {
        float x, y, z, radius, up, down;
        int32_t want;
    } cases[] = {
        {0, 2, 0, 2, 20, 170, 0},                                          // length equal to the radius
        {0, 0, 0, 0, 20, 170, 0},                                          // zero vector
        {0, 3, 0, 1, 20, 170, 24},                                         // straight up
        {3 * std::sin(10 * deg), 3 * std::cos(10 * deg), 0, 1, 20, 170, 23},  // 10 degrees off, limit 20
        {3 * std::sin(30 * deg), 3 * std::cos(30 * deg), 0, 1, 20, 170, 24},  // past the upward limit
        {0, -3, 0, 1, 20, 170, 25},                                        // straight down
        {0, -3, 0.1f, 1, 20, 179.9f, 24},                                  // down, not past the limit
        {3, 0, 0, 1, 20, 170, 24},                                         // level
        {0, 0, 3, 1, 90, 170, 24},
    };
    // A length up to the radius gives 0. Beyond it the angle from the upward vertical decides: 23
    // inside the up limit, 25 past the down limit, 24 otherwise. Exactly straight up also gives
    // 24, and so does an angle equal to the up limit (90 against 90). For (0, -3, 0.1) the angle
    // is about 178.1 degrees, short of 179.9, hence 24.
    for (const Case& c : cases) {
        MovePlan p = plan_at(0);
        p.velocity[0] = c.x, p.velocity[1] = c.y, p.velocity[2] = c.z;
        EXPECT_EQ(MoveSchedule::in_range(MoveSettings{c.radius, c.up, c.down}, &p), c.want)
            << c.x << "," << c.y << "," << c.z;
    }
    // The kernel's form reads the settings from tunables fields 30, 43 and 44.
    TunablesRecord t;
    *t.value(30) = 1.0f, *t.value(43) = 20.0f, *t.value(44) = 170.0f;
    EXPECT_EQ(MoveSettings::from(&t).radius, 1.0f);
    MovePlan p = plan_at(0);
    p.velocity[1] = -3;
    EXPECT_EQ(MoveSchedule::in_range(&t, 0, nullptr, &p), 25);
    *t.value(30) = 5.0f;
    // The same velocity of length 3 now lies inside a radius of 5, so its direction no longer
    // matters.
    EXPECT_EQ(MoveSchedule::in_range(&t, 0, nullptr, &p), 0);
}

TEST(TagRuleTableLayout, ChannelsStartAtTheirOffsetsAndBadRowsSelectNothing) {
    FourChannelCurve c;
    // The bytes are filled with junk first, so the counts and empty masks checked below must come
    // from construct.
    std::memset(&c, 0xAB, sizeof c);
    c.construct();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c);
    // A channel takes 208 bytes: 16 before the rows, then 12 masks of 16 bytes. Count and capacity
    // are its first two 32-bit values.
    for (int32_t k = 0; k < 4; ++k) {
        int32_t count, capacity;
        std::memcpy(&count, bytes + 208 * k, 4);
        std::memcpy(&capacity, bytes + 208 * k + 4, 4);
        EXPECT_EQ(count, 12);
        EXPECT_EQ(capacity, 12);
    }
    c.set_mask(2, 5, Mask128::bit(7));
    // 432 is 2 * 208 + 16, the first row of channel 2; row 5 lies 80 bytes further on, at byte
    // 512.
    EXPECT_EQ(bytes[432 + 5 * 16], 0x80);  // bit 7 of the secondary mask of row 5
    // Rows run from 0 to 11. A store to row 12 or -1 is dropped and a read there gives an empty
    // mask; the loop below shows that no neighbouring row or channel was hit.
    c.set_mask(1, 12, Mask128::bit(1));
    c.set_mask(1, -1, Mask128::bit(1));
    EXPECT_TRUE(c.mask(1, 12).empty() && c.mask(1, -1).empty());
    for (int32_t k = 0; k < 4; ++k)
        for (int32_t r = 0; r < 12; ++r) EXPECT_EQ(c.mask(k, r).empty(), !(k == 2 && r == 5));
    // Clearing the counts leaves the mask bits in place.
    c.clear_counts();
    EXPECT_TRUE(c.mask(2, 5).test_bit(7));
}

class TagRuleScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        // The registry is shared by the whole process. It is emptied first so that the names below
        // get exactly these numbers; 70 and 120 lie in the upper half of a 128-bit mask.
        TagRegistry::clear();
        ASSERT_TRUE(TagRegistry::add("fast", 3));
        ASSERT_TRUE(TagRegistry::add("wide", 70));
        ASSERT_TRUE(TagRegistry::add("late", 120));
    }
    void TearDown() override {
        TagRegistry::clear();
        // Puts the regular names back for tests that run later in the same process.
        TagRegistry::register_tag_names();
        ScriptFixture::TearDown();
    }
};

TEST_F(TagRuleScript, RowsSetFromNameListsAndReadAsCopies) {
    run("t = FourChannelCurve()");
    // 832 is four channels of 208 bytes.
    EXPECT_EQ(number("t:instance_size()"), 832);
    EXPECT_TRUE(truth("(function() for i = 0, 11 do local r = t['row_' .. i] "
                      "if not (r.required:empty() and r.preferred:empty() and r.secondary:empty() and "
                      "r.excluded:empty()) then return false end end return true end)()"));
    // A repeated name counts once and an unregistered one is skipped without an error, so four
    // names give a count of 2.
    run("t.row_3 = {required = {'fast', 'wide', 'fast', 'nobody'}, excluded = {'late'}}");
    EXPECT_TRUE(truth("t.row_3.required:count() == 2 and t.row_3.required:has(3) and t.row_3.required:has(70)"));
    EXPECT_TRUE(truth("t.row_3.excluded:has(120) and t.row_3.preferred:empty() and t.row_3.secondary:empty()"));
    EXPECT_TRUE(truth("t.row_2.required:empty() and t.row_4.excluded:empty()"));
    // A later set without a channel clears it.
    run("t.row_3 = {preferred = {'late'}}");
    EXPECT_TRUE(truth("t.row_3.required:empty() and t.row_3.excluded:empty() and t.row_3.preferred:has(120)"));
    // Rows come back as copies.
    run("local r = t.row_3 r.preferred:clear() r.required:set(5)");
    EXPECT_TRUE(truth("t.row_3.preferred:has(120) and t.row_3.required:empty()"));
    // Neither a row that is not a table nor a channel that is not a list is accepted.
    EXPECT_FALSE(run_error("t.row_1 = 5").empty());
    EXPECT_FALSE(run_error("t.row_1 = {required = 7}").empty());
}

class PlanViewScript : public ScriptFixture {};

TEST_F(PlanViewScript, DefaultsAndReadiness) {
    run("p = MovePlanView()");
    EXPECT_TRUE(truth("p.goal_a == nil and p.goal_b == nil and p.rate == nil"));
    EXPECT_EQ(number("p.point_b.x"), 1.0);
    EXPECT_TRUE(truth("p.course == PlanCourse.Course1"));
    EXPECT_EQ(number("p.token"), 0);
    EXPECT_TRUE(truth("p.categories:empty() and p.limit > 1e38"));
    // A default plan is not ready at any of the times tried, not even at a negative one.
    EXPECT_FALSE(truth("p:is_ready(-100) or p:is_ready(0)"));
    EXPECT_FALSE(run_error("p.token = 3").empty());
    EXPECT_FALSE(run_error("p.time = 3").empty());

    MovePlan plan = plan_at(100);
    // The optional values need their has_ flags set; a script sees them as goal_a and rate, which
    // are nil on the default plan.
    plan.approach_point[0] = 2.5f, plan.has_approach_point = 1;
    plan.extra = 0.25f, plan.has_extra = 1;
    g_move_plan_class.descriptor.push(L, &g_move_plan_class.descriptor, &plan);
    lua_setglobal(L, "q");
    // A plan is ready for times up to and including its own: 99 and 100 pass, 101 does not.
    EXPECT_TRUE(truth("q:is_ready(100) and q:is_ready(99) and not q:is_ready(101)"));
    EXPECT_EQ(number("q.goal_a.x"), 2.5);
    EXPECT_EQ(number("q.rate"), 0.25);
    // A negative score makes the plan not ready even at times that passed before.
    plan.score = -1;
    g_move_plan_class.descriptor.push(L, &g_move_plan_class.descriptor, &plan);
    lua_setglobal(L, "q");
    EXPECT_FALSE(truth("q:is_ready(0) or q:is_ready(100)"));

    run("g = GoalPair()");
    EXPECT_FALSE(truth("g:is_ready(0) or g:is_ready(-5)"));
    const PlanAnchor anchor{{1, 2}, {3, 4}, 50};
    g_plan_anchor_class.descriptor.push(L, &g_plan_anchor_class.descriptor, &anchor);
    lua_setglobal(L, "g");
    // The anchor follows the same rule as the plan: its time 50 is still ready and 51 is not.
    EXPECT_TRUE(truth("g:is_ready(50) and not g:is_ready(51) and g.goal_b.y == 4"));
    EXPECT_FALSE(run_error("g.goal_a = g.goal_b").empty());
}

}  // namespace
