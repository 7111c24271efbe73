// Launch aim solver against a simulated flight: limits, strict tolerance, bracket moves,
// convergence, the plane-crossing sample and the script configuration.
#include "game/sim/anim/aim_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <memory>

#include "tests/support/script_fixture.h"

namespace {

// Sets up a flight from height 1 with launch vector (0, 5, 10). The solver keeps a pointer to the
// state member, so a Bench must not be copied or moved after construction.
struct Bench {
    LaunchState state;
    std::unique_ptr<TimeRing> ring = std::make_unique<TimeRing>();
    AimSolver solver;
    Bench() {
        state.position[1] = 1.0f;
        const float launch[4] = {0.0f, 5.0f, 10.0f, 0.0f};
        AimSolver::store_launch_vector(state, launch);
        solver.start(&state, 7, 10.0f, 0, ring.get());
    }
    // Steps until the solver ends; the number of steps taken (at most `cap`).
    int run(int cap = 100000) {
        // The cap keeps a solver that never finishes from hanging the test.
        int n = 0;
        while (n < cap && solver.step()) ++n;
        return n;
    }
    // Aims at the landing distance alone, through end_length and target[1], with the first angle
    // searched between -20 and 20. Tests that need another bracket overwrite it after this call.
    void length_only(float target, float tolerance, int32_t limit) {
        AimSolverConfig c;
        c.iteration_limit = limit;
        c.tolerance = tolerance;
        c.end_length = true;
        solver.configure(c);
        solver.first_bracket[0] = -20.0f;
        solver.first_bracket[1] = 20.0f;
        solver.target[1] = target;
    }
};

TEST(AimSolver, LimitZeroEndsAfterTheFirstRun) {
    Bench b;
    // A target of 1000 is out of reach, so the first run cannot be taken as solved. The limit
    // alone ends the search.
    b.length_only(1000.0f, 0.01f, 0);
    b.run();
    EXPECT_EQ(b.solver.iterations, 0);
    EXPECT_EQ(b.solver.angles[0], 0.0f);  // midpoint of (-20, 20)
}

TEST(AimSolver, WithoutSamplingEveryRunOnlyCounts) {
    Bench b;
    AimSolverConfig c;
    c.iteration_limit = 3;
    c.tolerance = 100.0f;
    // No end or cross option is set, so no outcome is measured. Even a tolerance of 100 solves
    // nothing, and the bracket start of 5 set below must come through untouched.
    b.solver.configure(c);
    b.solver.first_bracket[0] = 5.0f;
    b.run();
    EXPECT_EQ(b.solver.iterations, 3);
    EXPECT_EQ(b.solver.first_bracket[0], 5.0f);
    EXPECT_EQ(b.solver.angles[0], 0.0f);  // never adjusted
}

TEST(AimSolver, ShortLowersTheHighEndAndLongRaisesTheLowEnd) {
    for (const bool short_of_target : {true, false}) {
        Bench b;
        // A limit of 1 allows exactly one bracket move. The first angle is the midpoint of -10 and
        // 30, which is 10. A flight that falls short of 1000 makes 10 the new high end; one that
        // passes 0.5 makes it the new low end.
        b.length_only(short_of_target ? 1000.0f : 0.5f, 0.01f, 1);
        b.solver.first_bracket[0] = -10.0f;
        b.solver.first_bracket[1] = 30.0f;
        b.run();
        EXPECT_EQ(b.solver.iterations, 1);
        if (short_of_target) {
            EXPECT_EQ(b.solver.first_bracket[1], 10.0f);  // the first angle was the midpoint
            EXPECT_EQ(b.solver.first_bracket[0], -10.0f);
        } else {
            EXPECT_EQ(b.solver.first_bracket[0], 10.0f);
            EXPECT_EQ(b.solver.first_bracket[1], 30.0f);
        }
    }
}

TEST(AimSolver, ToleranceIsStrict) {
    Bench probe;
    // Measures where the unadjusted flight lands, so that the targets below can be placed at a
    // known distance from it.
    probe.length_only(0.0f, 1e9f, 5);  // any outcome is within: ends at the first run
    probe.run();
    const float u1 = probe.solver.last_outcome[1];
    ASSERT_GE(u1, 8.0f);
    ASSERT_LT(u1, 16.0f);  // so u1 + 0.5 is exact
    Bench b;
    // The miss is exactly 0.5, equal to the tolerance. Since this counts as unsolved, the bracket
    // moves once and the limit of 1 then ends the search.
    b.length_only(u1 + 0.5f, 0.5f, 1);
    b.run();
    EXPECT_EQ(b.solver.iterations, 1);  // exactly a tolerance away: not solved
    Bench c;
    // A miss of 0.25 is inside the tolerance of 0.5, so the first run already solves it and no
    // iteration is counted.
    c.length_only(u1 + 0.25f, 0.5f, 1);
    c.run();
    EXPECT_EQ(c.solver.iterations, 0);
}

TEST(AimSolver, ConvergesOnALandingDistance) {
    Bench b;
    b.length_only(13.0f, 0.05f, 60);
    b.run();
    // Staying below the limit shows that the search ended because it was solved, not because it
    // ran out of iterations.
    EXPECT_LT(b.solver.iterations, 60);
    EXPECT_NEAR(b.solver.last_outcome[1], 13.0f, 0.05f);
    float launch[4];
    AimSolver::launch_vector(b.state, launch);
    // Aiming turns the launch vector without changing its speed, so the squares still add up to 5
    // * 5 + 10 * 10 = 125.
    EXPECT_NEAR(launch[1] * launch[1] + launch[2] * launch[2], 125.0f, 0.1f);
}

TEST(AimSolver, CrossingSampleAimsTheHeightAtAPlane) {
    Bench b;
    AimSolverConfig c;
    c.iteration_limit = 60;
    c.tolerance = 0.02f;
    c.sample_parameter = 6.0f;  // the plane z = 6
    c.cross_length = true;
    b.solver.configure(c);
    b.solver.first_bracket[0] = -20.0f;
    b.solver.first_bracket[1] = 20.0f;
    // The crossing height is aimed at through target[2], whereas the landing distance uses
    // target[1]. The measured value is read from last_outcome[1] in both cases.
    b.solver.target[2] = 2.5f;
    b.run();
    EXPECT_LT(b.solver.iterations, 60);
    EXPECT_NEAR(b.solver.last_outcome[1], 2.5f, 0.02f);
}

// Slots hold three 16-bit words: 15 bits of |c| / range (truncated), bit 15 for c >= 0.
TEST(LaunchState, SlotsArePackedAndFoundByFoldedName) {
    LaunchState s;
    const float v[4] = {25.0f, -12.5f, 0.0f, 7.0f};
    ASSERT_TRUE(s.store_slot("Launch", v));
    // The range is 50, as 25 gives 0.5. Truncated, 16383 is 0x3FFF, and bit 15 for a value that is
    // not negative makes it 0xBFFF.
    EXPECT_EQ(s.slots[0][0], 0xBFFF);  // 0.5 * 32767 = 16383.5
    EXPECT_EQ(s.slots[0][1], 0x1FFF);  // 0.25 * 32767 = 8191.75, negative
    // Zero counts as not negative, so its word is 0x8000 and not 0.
    EXPECT_EQ(s.slots[0][2], 0x8000);
    EXPECT_EQ(s.find_launch_slot(), s.slots[0]);
    float back[4];
    ASSERT_TRUE(s.read_slot("LAUNCH", back));
    // One step of the packed form is 50 / 32767, about 0.0015, and truncation loses less than one
    // step. That is why 2e-3 is enough.
    EXPECT_NEAR(back[0], 25.0f, 2e-3f);
    EXPECT_NEAR(back[1], -12.5f, 2e-3f);
    // A slot has no fourth word: the 7 passed in is lost and reads back as 0.
    EXPECT_EQ(back[3], 0.0f);
    // Past the range the magnitude saturates.
    const float far[4] = {-80.0f, 0.0f, 0.0f, 0.0f};
    s.store_slot("launch", far);
    // 80 is beyond the range of 50, so the magnitude stops at 32767, with bit 15 clear for the
    // negative sign.
    EXPECT_EQ(s.slots[0][0], 0x7FFF);
    EXPECT_EQ(s.find_slot("spin"), nullptr);
    EXPECT_FALSE(s.store_slot("spin", v));
    EXPECT_FALSE(s.read_slot("spin", back));
    // A failed read still writes the output: the 25 from the earlier read is replaced by 0.
    EXPECT_EQ(back[0], 0.0f);
    ASSERT_TRUE(s.name_slot(11, "spin"));
    EXPECT_EQ(s.find_slot("Spin"), s.slots[11]);
    // There are twelve slots, 0 to 11, so 12 is refused.
    EXPECT_FALSE(s.name_slot(12, "x"));
}

class AimSolverScript : public ScriptFixture {};

// Called from Lua with a table. The solver is static and outlives each call, so the bracket start
// is set to 3 every time: getting 3 back means that the table did not set a bracket.
int configure_global(lua_State* L) {
    static AimSolver solver;
    solver.first_bracket[0] = 3.0f;
    solver.configure_from_table(L, 1);
    lua_pushnumber(L, solver.first_bracket[0]);
    lua_pushboolean(L, solver.adjust_first);
    lua_pushboolean(L, solver.sample_at_parameter);
    return 3;
}

TEST_F(AimSolverScript, ConfigurationNamesAMissingField) {
    lua_register(L, "configure", configure_global);
    run("full = {iterations = 5, tolerance = 0.1, reference = Float2ValueA(1, 0), sample_parameter = 2, "
        "end_side = false, end_length = false, cross_side = false, cross_length = true}");
    // cross_length alone turns on both the adjustment of the first angle and the sampling at the
    // parameter. The table has no first_bracket, so the 3 is kept.
    run("lo, first, cross = configure(full) assert(lo == 3 and first and cross)");
    run("full.first_bracket = Float2ValueA(-4, 4) lo = configure(full) assert(lo == -4)");
    // Setting a field to nil removes it from the table. Unlike first_bracket, end_side is
    // required, and the error names it.
    run("full.end_side = nil");
    EXPECT_NE(run_error("configure(full)").find("'end_side'"), std::string::npos);
    EXPECT_NE(run_error("configure({tolerance = 1})").find("'iterations'"), std::string::npos);
}

}  // namespace

namespace {

class AimSolverClassScript : public ScriptFixture {};

TEST_F(AimSolverClassScript, ScriptsSolveAgainstAFlight) {
    run("state = LaunchState() state.position = Float4ValueA(0, 1, 0, 0) assert(state:set_slot('launch', Float4ValueA(0, 5, 10, 0))) "
        "ring = TimeRing() s = AimSolver(10, false, 'aim') s:start(state, 0, 10, 0, ring) assert(s:name() == 'aim')");
    // The same landing case as in the C++ test, with b as the target distance of 13.
    run("s:configure({iterations = 60, tolerance = 0.05, reference = Float2ValueA(1, 0), sample_parameter = 0, "
        "end_side = false, end_length = true, cross_side = false, cross_length = false, "
        "first_bracket = Float2ValueA(-20, 20), b = 13}) n = 0 while s:step() do n = n + 1 end");
    EXPECT_LT(number("s.iterations"), 60);
    // The script drops its own references and collects twice before it asks for the outcome. The
    // solver must therefore keep the state and the ring alive itself.
    run("state, ring = nil, nil collectgarbage() collectgarbage() u0, u1 = s:outcome() assert(s:step() == false)");
    EXPECT_NEAR(number("u1"), 13.0, 0.05);
    EXPECT_NEAR(number("(function(v) return v.y * v.y + v.z * v.z end)(s:rotated_launch())"), 125.0, 0.1);
    EXPECT_NE(run_error("AimSolver(0, false, 'x')").find("step ticks"), std::string::npos);
    EXPECT_NE(run_error("AimSolver(10, 1, 'x')").find("boolean"), std::string::npos);
    EXPECT_NE(run_error("LaunchState():name_slot(12, 'x')").find("slot 0 to 11"), std::string::npos);
    // An unknown name gives nil or false rather than an error. After naming slot 3, the stored 1
    // reads back as about 0.9995 because of the packing, hence the check against 0.99.
    run("t = LaunchState() assert(t:slot('spin') == nil and not t:set_slot('spin', Float4ValueA(1, 0, 0, 0))) "
        "t:name_slot(3, 'spin') assert(t:set_slot('spin', Float4ValueA(1, 0, 0, 0)) and t:slot('SPIN').x > 0.99)");
}

// The solver reaches scripts through the simulation interface's class too: stepping through the
// base's method solves, and the position query answers only while no re-application is pending.
TEST_F(AimSolverClassScript, SolverIsATrajectorySimulation) {
    // With no sampling option set, the solver repeats the flight until three iterations are
    // counted. The position is nil until the first step has applied the launch, so p is read
    // straight after that step.
    run(R"(
        state, ring = LaunchState(), TimeRing()
        state.position = Float4ValueA(0, 1, 0, 0)
        state:set_slot('launch', Float4ValueA(0, 5, 10, 0))
        s = AimSolver(10, false, 'aim')
        s:start(state, 0, 10, 0, ring)
        s:configure({iterations = 3, tolerance = 0.01, reference = Float2ValueA(1, 0), sample_parameter = 0,
                     end_side = false, end_length = false, cross_side = false, cross_length = false})
        assert(s:position() == nil)  -- the first application is pending
        step = TrajectorySim.step
        assert(step(s) == true)
        p = s:position()
        steps = 1 while step(s) do steps = steps + 1 end
    )");
    EXPECT_GT(number("p.z"), 0.0);
    EXPECT_EQ(number("s.iterations"), 3);
    EXPECT_GT(number("steps"), 3);
    // The base method checks its first argument, so an object of an unrelated class gives an
    // error.
    EXPECT_NE(run_error("TrajectorySim.step(LaunchState())").find("TrajectorySim"), std::string::npos);
}

TEST(AimSolver, LayoutAndInnerSimulation) {
    // Pins the size, the alignment and some field offsets, so a change to the members that moves
    // them is noticed here.
    static_assert(sizeof(AimSolver) == 208 && alignof(AimSolver) == 16);
    EXPECT_EQ(offsetof(AimSolver, base), 64u);
    EXPECT_EQ(offsetof(AimSolver, rotated), 96u);
    EXPECT_EQ(offsetof(AimSolver, iteration_limit), 144u);
    EXPECT_EQ(offsetof(AimSolver, second_bracket), 188u);
    AimSolver solver(7, true, "inner");
    auto* flight = dynamic_cast<BallisticFlight*>(solver.simulation());
    ASSERT_NE(flight, nullptr);
    EXPECT_EQ(flight->step_ticks, 7);
    EXPECT_TRUE(flight->below_ground);
    EXPECT_STREQ(solver.name_handle()->c_str(), "inner");
    // A restart from another state keeps the horizon of the last start.
    LaunchState a, b;
    a.current_tick = 1000;
    b.current_tick = 5000;
    TimeRing* ring = new TimeRing();
    solver.start(&a, 0, 0.5f, 0, ring);
    // The horizon is the run's end tick minus the state's current tick of 1000. It is measured
    // instead of computed, so the test does not depend on the tick rate.
    const int64_t horizon = solver.run_end_tick() - 1000;
    EXPECT_GT(horizon, 0);
    solver.iterations = 4;
    // The new run starts from tick 5000 and keeps the measured horizon, while the iteration count
    // of 4 starts again from 0.
    solver.restart(b, 0, ring, 0);
    EXPECT_EQ(solver.run_end_tick(), 5000 + horizon);
    EXPECT_EQ(solver.iterations, 0);
    EXPECT_EQ(solver.state, &b);
    delete ring;
}

// The boolean keeps the flight going below the ground until its end tick.
TEST_F(AimSolverClassScript, BelowGroundFlightRunsToItsEndTick) {
    // With a limit of 0 each solver flies once, so the ring's count reflects the length of a
    // single flight. Both flights start alike and differ only in the boolean, so the larger count
    // comes from going on below the ground.
    run(R"(
        function fly(deep)
            local state, ring = LaunchState(), TimeRing()
            state.position = Float4ValueA(0, 1, 0, 0)
            state:set_slot('launch', Float4ValueA(0, 2, 5, 0))
            local s = AimSolver(10, deep, 'fly')
            s:start(state, 0, 4, 0, ring)
            s:configure({iterations = 0, tolerance = 0.1, reference = Float2ValueA(1, 0), sample_parameter = 0,
                         end_side = false, end_length = false, cross_side = false, cross_length = false})
            while s:step() do end
            return ring:count()
        end
        shallow, deep = fly(false), fly(true)
    )");
    EXPECT_LT(number("shallow"), number("deep"));
    EXPECT_GT(number("deep"), 100);
    // Stepping a solver that was never started is a script error that mentions start.
    EXPECT_NE(run_error("AimSolver(10, false, 'x'):step()").find("start"), std::string::npos);
}

}  // namespace
