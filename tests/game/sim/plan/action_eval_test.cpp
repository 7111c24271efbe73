/*
 * Evaluates one action definition against a ball's track and checks the candidate that results.
 * The evaluation builds one timed sample for each playback rate, chooses among the samples, then
 * fits weights over the definition's tetrahedra at the target position. The tests run the whole
 * path first, then the sampling, choosing and weighting steps alone, and last the same scene
 * through the script function. All steps write into one candidate, so a step run alone needs the
 * fields that earlier steps would have filled.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>

#include "game/sim/anim/shape_volume.h"
#include "game/sim/plan/action_eval.h"
#include "tests/game/sim/plan/plan_fixture.h"

namespace {

using plan_test::parabola_height;

// Packs three signed steps into the anchor word layout: sign bits 31 to 29, set for non-negative,
// then 9 bits for x and 10 each for y and z. The magnitudes must fit, at most 511 for x and 1023
// for y and z, or they spill into the next field.
uint32_t word(int ix, int iy, int iz) {
    uint32_t w = 0;
    if (ix >= 0) w |= 1u << 31;
    if (iy >= 0) w |= 1u << 30;
    if (iz >= 0) w |= 1u << 29;
    return w | (static_cast<uint32_t>(std::abs(ix)) << 20) | (static_cast<uint32_t>(std::abs(iy)) << 10) |
           static_cast<uint32_t>(std::abs(iz));
}

// An actor at (0, -1) facing +z, standing still, and a catching volume carried 1 ahead of it at
// the height where the ball of the fixture passes x = 0 (4.75 at 0.5 s): a box of half-size
// about 2 across and 1 in height and depth around the anchor.
struct Eval : testing::Test {
    plan_test::PlanInputs world;
    std::unique_ptr<ActionDef> def = std::make_unique<ActionDef>();
    std::unique_ptr<PlanMember> member = std::make_unique<PlanMember>();
    std::unique_ptr<Component2896> cand = std::make_unique<Component2896>();
    MotionSample motion{{0.0f, -1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, 0};
    ActionEvalContext context{0, {}, 0.0f, 0.0f};
    NameHandle* const key = reinterpret_cast<NameHandle*>(&world);  // compared, never read
    // In y and z a step is 8/1023, so 608 is 4.75 and 128 is 1.0. In x a step is 8/511, which
    // makes the same 128 steps 2.0. With the actor at z = -1, an anchor 1 ahead lies at z = 0, in
    // the plane of the ball.
    static constexpr int kAy = 608, kAz = 128, kH = 128;

    Eval() {
        TunablesRecord& t = *world.tunables();
        world.set_tunable(64, 0.4f), world.set_tunable(68, 0.4f);
        world.set_tunable(148, 0.1f), world.set_tunable(152, 10.0f);
        // Each offset is added to 1 to give a playback rate, so these five stand for 0.5, 0.75, 1,
        // 1.25 and 2.
        const float offsets[5] = {-0.5f, -0.25f, 0.0f, 0.25f, 1.0f};
        for (int k = 0; k < 5; ++k) world.set_tunable(156 + 4 * k, offsets[k]);
        world.set_tunable(256, 5.0f);
        world.set_tunable(92, 1.0f), world.set_tunable(96, -1.0f), world.set_tunable(100, 1.0f);
        // Mask C alone classifies the definition as a box and leaves the rate scale alone.
        t.mask_c = Mask128::bit(1), t.mask_a = t.mask_b = Mask128{{0, 0}};

        // The definition has to be constructed before its fields are set, and its parts, anchor
        // and the masks above must all be in place before the shape is built from them.
        ActionDef::construct(def.get());
        def->key = key;
        def->duration = 0.5f;
        def->weight = 0.0f;
        def->preferred = Mask128::bit(1) | Mask128::bit(2);
        def->penalised = Mask128::bit(3);
        def->own_tags = Mask128::bit(40);
        def->anchor_word = word(0, kAy, kAz);
        // The centre comes first, then the eight corners. These nine points fill the bucket of
        // kind 4 exactly; a tenth add_part would return null.
        const int box[9][3] = {{0, 0, 0},    {-kH, -kH, -kH}, {kH, -kH, -kH}, {kH, -kH, kH}, {-kH, -kH, kH},
                               {-kH, kH, -kH}, {kH, kH, -kH},   {kH, kH, kH},   {-kH, kH, kH}};
        for (const auto& b : box) set_part_position_word(ActionDef::add_part(def.get(), 4), word(b[0], kAy + b[1], kAz + b[2]));
        ShapeBuilder::build(t, def.get());

        PlanMember::init(member.get());
        // The member carries both preferred tags and the penalised one, which gives the scoring
        // test something to add and something to subtract.
        member->tags = Mask128::bit(1) | Mask128::bit(2) | Mask128::bit(3);
        Component2896::init(cand.get());
    }
    // The candidate's map has storage of its own, which deleting the struct through the unique_ptr
    // would not release.
    ~Eval() override { Component2896::release(cand.get()); }
    // The input points into the fixture, so a test can change motion, context or tunables up to
    // the moment it evaluates. The last argument is the tick that serves as now when samples are
    // chosen.
    ActionEvalInput input(float elapsed = 0.0f, int64_t entry = 0) {
        return {world.tunables(), def.get(), world.path(), &motion, member.get(), &context, 1.0f, elapsed, entry};
    }
    float weight_sum() const {
        float sum = 0.0f;
        // Live entries are scattered over the slots, so the walk goes to capacity() and not to
        // count(). Slots are raw bytes, hence the memcpy into a TetWeight.
        for (int32_t i = 0; i < cand->counts.capacity(); ++i) {
            if (!cand->counts.is_live(i)) continue;
            TetWeight e;
            std::memcpy(&e, cand->counts.slot(i), sizeof e);
            sum += e.weight;
        }
        return sum;
    }
};

TEST_F(Eval, BoxDefinitionAgainstTheParabolaGivesAScoredCandidate) {
    ASSERT_EQ(SetupMesh::tetrahedron_count(def->setup), 12);
    EXPECT_TRUE(evaluate_action_def(input(), cand.get()));
    // One sample per rate 0.5, 0.75, 1, 1.25, 2 of the duration 0.5 s.
    ASSERT_EQ(cand->part_count, 5);
    // A sample lasts duration / rate, cut to whole milliseconds: 0.5 / 0.75 = 0.6667 s becomes 666
    // ticks, while value_a keeps the uncut seconds.
    const int64_t ticks[5] = {1000, 666, 500, 400, 250};
    const float seconds[5] = {1.0f, 0.5f / 0.75f, 0.5f, 0.4f, 0.25f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cand->parts[i].time_a, 0);
        EXPECT_EQ(cand->parts[i].time_b, ticks[i]);
        EXPECT_FLOAT_EQ(cand->parts[i].value_a, seconds[i]);
        EXPECT_FLOAT_EQ(cand->parts[i].value_b, 0.5f / seconds[i]);
    }
    // At 1 s the ball is at x = 10: its window misses the volume and cannot be chosen.
    EXPECT_EQ(cand->parts[0].optional_values[0].present, 0);
    // FLT_MAX as the distance means no other distance can lose to this sample.
    EXPECT_EQ(cand->parts[0].value_f, FLT_MAX);
    // At 0.5 s it flies through: entry before exit, both inside the window.
    const OptionalVecRecord& through = cand->parts[2];
    ASSERT_TRUE(through.optional_values[0].present && through.optional_values[1].present);
    EXPECT_LT(through.optional_values[0].value, through.optional_values[1].value);
    EXPECT_LT(through.value_d, through.value_e);
    EXPECT_LT(through.value_f, 0.1f);
    EXPECT_EQ(through.optional_vectors[4].present, 1);

    // name_a is set once a definition is at hand, while name_b is set only when a target was
    // found. The gate test below gets the first without the second.
    EXPECT_EQ(cand->name_a, key);
    EXPECT_EQ(cand->name_b, key);
    EXPECT_EQ(cand->valid, 1);
    EXPECT_EQ(cand->score, 9);  // 8 + 2 preferred - 1 penalised
    EXPECT_TRUE(cand->tags == Mask128::bit(40));
    EXPECT_GT(cand->counts.count(), 0);
    EXPECT_NEAR(weight_sum(), 1.0f, 1e-5f);
    // The tracked position is the ball at the candidate's end tick, and the target lies on it.
    const float s = 0.001f * static_cast<float>(cand->end_time);
    EXPECT_NEAR(cand->to[0], -10.0f + 20.0f * s, 0.02f);
    EXPECT_NEAR(cand->to[1], parabola_height(s), 0.02f);
    EXPECT_LT(cand->distance, 0.1f);
}

TEST_F(Eval, GatesAndMissingInputsLeaveNoTarget) {
    // Each row changes one input and states how many samples survive and whether a target remains;
    // the two are independent. Offsets of -1 and -2 give rates 0 and -1, which are dropped, so
    // three of five samples are left. In the last row all five samples exist but the target is
    // refused.
    const struct {
        const char* name;
        void (*setup)(Eval&);
        int parts;
        bool target;
    } cases[] = {
        {"a target beyond a reference point", [](Eval& e) { e.motion.position[1] = 9.5f; }, 0, false},
        {"rates of 0 and below", [](Eval& e) { e.world.set_tunable(156, -1.0f), e.world.set_tunable(160, -2.0f); }, 3, true},
        // No sample, but the ball at the end tick still lies in the volume.
        {"lead flag with the ball on the wrong side",
         [](Eval& e) { e.context = ActionEvalContext{1, {}, -1.0f, -1.0f}; }, 0, true},
        {"the actor beyond the greatest reach of the intercept", [](Eval& e) { e.world.set_tunable(256, -1.0f); }, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Eval& e = *this;
        // All rows share one fixture, so motion, context and the changed tunables are put back
        // after each, or a later row would run with an earlier row's change.
        const MotionSample motion_before = motion;
        const ActionEvalContext context_before = context;
        c.setup(e);
        Component2896::reset(cand.get());
        evaluate_action_def(input(), cand.get());
        EXPECT_EQ(cand->part_count, c.parts);
        EXPECT_EQ(cand->name_b != nullptr, c.target);
        EXPECT_EQ(cand->valid != 0, c.target);
        motion = motion_before, context = context_before;
        world.set_tunable(156, -0.5f), world.set_tunable(160, -0.25f), world.set_tunable(256, 5.0f);
    }
    // Beyond a reference point the candidate keeps its reset state but for its name.
    motion.position[1] = 9.5f;
    EXPECT_FALSE(evaluate_action_def(input(), cand.get()));
    EXPECT_EQ(cand->name_a, key);
    EXPECT_EQ(cand->end_time, -1);
    EXPECT_EQ(cand->score, -1);
    EXPECT_EQ(cand->distance, FLT_MAX);

    ActionEvalInput none = input();
    none.def = nullptr;
    // The candidate still holds the name from the call before. Finding it null shows that
    // evaluation clears the candidate even when there is no definition.
    EXPECT_FALSE(evaluate_action_def(none, cand.get()));
    EXPECT_EQ(cand->name_a, nullptr);
    EXPECT_EQ(cand->score, -1);
    EXPECT_EQ(cand->part_count, 0);
}

TEST_F(Eval, AnEndTickOffTheTrackStoresTheNoTrackPosition) {
    def->duration = 3.0f;  // the track ends at 2.55 s
    ActionEval::build_samples(input(), cand.get());
    // This step alone takes the end tick from the duration at rate 1: 3.0 s gives 3000, which is
    // past the last tick of the track, 2550.
    EXPECT_EQ(cand->end_time, 3000);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(cand->to[k], action_eval::kNoTrackPosition[k]);
    EXPECT_EQ(cand->vector[0], 0.0f);
}

TEST_F(Eval, SamplesAreTakenByDistanceOrByOrderWhenCloseEnough) {
    // Header: start tick 100, closest distance 1. Each sample's intercept on the reference clock
    // is 300, so a taken sample moves the start tick there.
    auto setup = [&](float d0, int64_t r0, float d1, int64_t r1) {
        // The loop below reuses one candidate, so it is reset before the header and both samples
        // are written.
        Component2896::reset(cand.get());
        cand->start_time = 100;
        cand->limit = 1.0f;
        cand->part_count = 2;
        const float d[2] = {d0, d1};
        const int64_t r[2] = {r0, r1};
        for (int i = 0; i < 2; ++i) {
            OptionalVecRecord::init(&cand->parts[i]);
            cand->parts[i].value_f = d[i];
            cand->parts[i].time_a = r[i];
            cand->parts[i].time_c = 300;
            cand->parts[i].time_d = 1000 + i;
            // The chosen sample's value_b ends up as the candidate's weight, so 2 or 3 tells which
            // sample was taken.
            cand->parts[i].value_b = 2.0f + i;
        }
    };
    const struct {
        const char* name;
        float d0;
        int64_t r0;
        float d1;
        int64_t r1;
        int64_t now;
        int64_t want_end;  // 1000 first taken last, 1001 second, -1 none
    } cases[] = {
        {"nearer wins", 0.5f, 200, 0.4f, 200, 0, 1001},
        {"equal distances keep the first", 0.5f, 200, 0.5f, 200, 0, 1000},
        {"close enough and before the taken start", 0.01f, 200, 0.01f, 250, 0, 1001},
        {"close enough but after the taken start", 0.01f, 200, 0.01f, 350, 0, 1000},
        {"samples before now are skipped", 0.5f, 50, 0.4f, 60, 100, -1},
        {"no sample nearer than the header", 2.0f, 200, 3.0f, 200, 0, -1},
    };
    // Taking a sample moves the start tick from 100 to 300. That decides the close-enough rows:
    // the second sample is no nearer, but with time_a 250 it comes before 300 and replaces the
    // first, while with 350 it doesn't. Otherwise a sample must be strictly nearer than what is
    // held, so a tie keeps the first and distances 2 and 3 lose to the header's 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setup(c.d0, c.r0, c.d1, c.r1);
        cand->end_time = -1;
        ActionEval::choose_sample(input(0.0f, c.now), cand.get());
        EXPECT_EQ(cand->end_time, c.want_end);
        EXPECT_EQ(cand->valid, c.want_end == -1 ? 0 : 1);
        EXPECT_EQ(cand->weight, c.want_end == -1 ? 1.0f : c.want_end == 1000 ? 2.0f : 3.0f);
        if (c.want_end != -1) {
            EXPECT_EQ(cand->start_time, 300);
        }
    }
}

TEST_F(Eval, WeightsOfBothExtrudedCopiesFallOnOneItem) {
    std::unique_ptr<ActionDef> ext = std::make_unique<ActionDef>();
    ActionDef::construct(ext.get());
    ext->key = key;
    ext->required = Mask128::bit(7);
    ext->anchor_word = word(0, 0, 200);
    ext->reference_word = word(0, 0, 0);
    // Three corners and a point inside them, all in the plane z = 200. Extrusion doubles them, so
    // mesh points 0 to 3 and 4 to 7 are two copies of the same four items.
    const int samples[4][3] = {{-60, -60, 200}, {60, -60, 200}, {0, 80, 200}, {0, 0, 200}};
    for (const auto& p : samples) set_part_position_word(ActionDef::add_part(ext.get(), 4), word(p[0], p[1], p[2]));
    TunablesRecord& t = *world.tunables();
    t.mask_a = Mask128::bit(7), t.mask_b = Mask128{{0, 0}};  // extruded
    ShapeBuilder::build(t, ext.get());
    ASSERT_GT(SetupMesh::tetrahedron_count(ext->setup), 0);

    int32_t c[4];
    SetupMesh::corners(ext->setup, 0, c);
    Float4 centroid{0, 0, 0, 0};
    // The mean of the four corners lies strictly inside tetrahedron 0, with an equal share of 1/4
    // from each corner.
    for (int k = 0; k < 4; ++k) centroid = centroid + SetupMesh::point(ext->setup, c[k]) * 0.25f;
    float a[4];
    decode_anchor_word(ext->anchor_word, a);
    // The candidate's frame at the origin facing +z: world = volume point + anchor.
    cand->point_a[0] = cand->point_a[1] = 0.0f;
    cand->point_b[0] = 0.0f, cand->point_b[1] = 1.0f;
    // Mesh points are relative to the anchor, so the anchor is added back to get the position the
    // candidate tracks.
    cand->to[0] = centroid.x + a[0], cand->to[1] = centroid.y + a[1], cand->to[2] = centroid.z + a[2];
    cand->name_b = key;
    ActionEvalInput in = input();
    in.def = ext.get();
    EXPECT_TRUE(ActionEval::fit_weights(in, cand.get()));
    std::set<int32_t> want;
    // Corners of the second copy are folded onto the first, so 6 counts as item 2. Two corners may
    // meet on one item, and the set then holds fewer than four keys; with three keys the test
    // expects 1/3 for each.
    for (int k = 0; k < 4; ++k) want.insert(c[k] >= 4 ? c[k] - 4 : c[k]);
    std::set<int32_t> got;
    for (int32_t i = 0; i < cand->counts.capacity(); ++i) {
        if (!cand->counts.is_live(i)) continue;
        TetWeight e;
        std::memcpy(&e, cand->counts.slot(i), sizeof e);
        got.insert(e.key);
        EXPECT_NEAR(e.weight, 1.0f / static_cast<float>(want.size()), 1e-4f);
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(cand->valid, 1);
    EXPECT_NEAR(cand->from[0], cand->to[0], 1e-4f);  // inside: the target is the point itself
    EXPECT_NEAR(cand->from[2], cand->to[2], 1e-4f);

    // fit_weights takes a null name_b as the sign that no target was found, which is why it was
    // set by hand above.
    cand->name_b = nullptr;
    EXPECT_FALSE(ActionEval::fit_weights(in, cand.get()));  // no target, no weights
}

TEST(ActionEvalMath, ClosestApproachAndHeightBands) {
    float t = -1.0f;
    const float p[4] = {0, 0, 0, 0}, u[4] = {1, 0, 0, 0}, q[4] = {10, 1, 0, 0}, v[4] = {-1, 0, 0, 0};
    // The points start 10 apart in x and 1 in y and close at a speed of 2, so they are level after
    // 10 / 2 = 5 with the 1 in y left over.
    EXPECT_NEAR(closest_approach(p, u, q, v, &t), 1.0f, 1e-6f);
    EXPECT_NEAR(t, 5.0f, 1e-6f);
    // With equal velocities the gap doesn't change and the relative speed is zero, so there is no
    // time to solve for: the time is 0 and the distance is today's sqrt(100 + 1).
    EXPECT_NEAR(closest_approach(p, u, q, u, &t), std::sqrt(101.0f), 1e-5f);  // moving alike: now
    EXPECT_EQ(t, 0.0f);

    MovementProfile bands{};
    // Pairs of byte offset and limit. The band ends are inclusive, and heights between bands give
    // 7. Offset 36 is set to 100 as a trap: taken as the upper end of the band from 6, it would
    // put 7.5 in band 5 instead of 7.
    const float limits[][2] = {{12, 1.0f}, {16, 2.0f}, {20, 3.0f}, {24, 4.0f}, {28, 5.0f},
                               {32, 6.0f}, {36, 100.0f}, {40, 7.0f}, {44, 8.0f}, {48, 9.0f}};
    for (const auto& l : limits) bands.set(static_cast<int32_t>(l[0]), l[1]);
    const struct {
        float y;
        int want;
    } cases[] = {{1.0f, 2}, {1.5f, 7}, {2.0f, 3}, {3.0f, 3}, {4.0f, 4}, {5.0f, 4}, {6.0f, 5},
                 {7.0f, 5}, {7.5f, 7}, {8.0f, 6}, {9.0f, 6}, {9.5f, 7}};
    for (const auto& c : cases) {
        const float pos[4] = {0, c.y, 0, 0};
        EXPECT_EQ(height_band(pos, &bands), c.want) << c.y;
    }
}

}  // namespace

#include "game/sim/plan/action_def_script.h"
#include "game/sim/plan/plan_member_script.h"
#include "game/sim/plan/sim_values.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_tunables_class;

namespace {

// The scene of the Eval fixture, run through the script function: the ball's track filled by the
// script, the definition, motion, member and tuning handed over as values.
struct EvalScript : ScriptFixture {
    std::unique_ptr<Eval> scene;
    NameHandle* name = nullptr;
    void SetUp() override {
        ScriptFixture::SetUp();
        // Eval is abstract because TestBody is pure virtual. This empty override lets the scene be
        // created as a plain object outside its own tests.
        struct Scene : Eval {
            void TestBody() override {}
        };
        scene = std::make_unique<Scene>();
        name = StringPool::instance().intern("catch");
        scene->def->key = name;
        g_tunables_class.descriptor.push(L, &g_tunables_class.descriptor, scene->world.tunables());
        lua_setglobal(L, "tuning");
        g_motion_sample_class.descriptor.push(L, &g_motion_sample_class.descriptor, &scene->motion);
        lua_setglobal(L, "motion");
        g_plan_member_class.descriptor.push(L, &g_plan_member_class.descriptor, scene->member.get());
        lua_setglobal(L, "member");
        lua_createtable(L, 1, 0);
        g_action_def_class.descriptor.push(L, &g_action_def_class.descriptor, scene->def.get());
        // The pushed definition is on top of the stack, which puts the table at -2. It becomes
        // entry 1 of the list.
        lua_rawseti(L, -2, 1);
        lua_setglobal(L, "defs");
        // Fills 256 points 10 ms apart, so the track ends at tick 2550. The position follows the
        // same formula as the fixture's ball, which is why the results match those of the C++
        // test.
        run("track = PathTrack(256) "
            "for i = 0, 255 do local t = 0.01 * i "
            "  track:append(10 * i, 1000 + i, -10 + 20 * t, 0, 1 + 10 * t - 5 * t * t) end");
    }
    void TearDown() override {
        // Script objects are collected and the Lua state is shut down before the name is released,
        // so nothing in script can still use the handle.
        collect();
        ScriptFixture::TearDown();
        name_release(name);
    }
};

TEST_F(EvalScript, ScriptsEvaluateDefinitionsByNameAndReadTheCandidates) {
    EXPECT_EQ(number("track:count()"), 256);
    EXPECT_NEAR(number("track:position_at(500).y"), 4.75, 1e-4);
    EXPECT_TRUE(truth("track:position_at(2600) == nil"));
    // The result has one candidate for each requested name, in the order of the names, even for a
    // name that no definition has.
    run("result = ActionEval.evaluate(tuning, motion, nil, 1.0, 0.0, 0, defs, {'catch', 'none'}, member, track)");
    EXPECT_EQ(number("#result"), 2);
    EXPECT_EQ(text("result[1].name_b"), "catch");
    EXPECT_TRUE(truth("result[1].valid"));
    EXPECT_EQ(number("result[1].score"), 9);
    EXPECT_EQ(number("#result[1].parts"), 5);
    // Lua counts from 1, so parts[3] is the sample at rate 1, the one that lasts the full 500
    // ticks.
    EXPECT_EQ(number("result[1].parts[3].time_b:to_number()"), 500);
    EXPECT_TRUE(truth("result[1].tags:has(40)"));
    run("sum = 0 for k, w in pairs(result[1]:weights()) do sum = sum + w end");
    EXPECT_NEAR(number("sum"), 1.0, 1e-5);
    // A name without a definition: the reset candidate.
    EXPECT_TRUE(truth("result[2].name_a == nil and result[2].score == -1"));
    // The lead flag with the ball on the wrong side keeps every sample out.
    run("lead = ActionEval.evaluate(tuning, motion, {lead = true, sign = -1, threshold = -1}, 1.0, 0.0, 0, defs, "
        "{'catch'}, member, track)");
    EXPECT_EQ(number("#lead[1].parts"), 0);
    // An empty table in place of the track is an error, not an empty track.
    EXPECT_FALSE(run_error("ActionEval.evaluate(tuning, motion, nil, 1, 0, 0, defs, {}, member, {})").empty());
    EXPECT_FALSE(run_error("PathTrack(3)").empty());
    EXPECT_FALSE(run_error("PathTrack(8192)").empty());
}

}  // namespace
