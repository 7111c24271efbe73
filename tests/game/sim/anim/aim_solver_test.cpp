// Launch aim solver against a simulated flight: limits, strict tolerance, bracket moves,
// convergence, the plane-crossing sample and the script configuration.
#include "game/sim/anim/aim_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/support/script_fixture.h"

namespace {

struct Bench {
    LaunchState state;
    std::unique_ptr<TimeRing> ring = std::make_unique<TimeRing>();
    AimSolver solver;
    Bench() {
        state.position[1] = 1.0f;
        state.launch[1] = 5.0f;
        state.launch[2] = 10.0f;
        solver.start(&state, 7, 10.0f, 0, ring.get());
    }
    // Steps until the solver ends; the number of steps taken (at most `cap`).
    int run(int cap = 100000) {
        int n = 0;
        while (n < cap && solver.step()) ++n;
        return n;
    }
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
    probe.length_only(0.0f, 1e9f, 5);  // any outcome is within: ends at the first run
    probe.run();
    const float u1 = probe.solver.last_outcome[1];
    ASSERT_GE(u1, 8.0f);
    ASSERT_LT(u1, 16.0f);  // so u1 + 0.5 is exact
    Bench b;
    b.length_only(u1 + 0.5f, 0.5f, 1);
    b.run();
    EXPECT_EQ(b.solver.iterations, 1);  // exactly a tolerance away: not solved
    Bench c;
    c.length_only(u1 + 0.25f, 0.5f, 1);
    c.run();
    EXPECT_EQ(c.solver.iterations, 0);
}

TEST(AimSolver, ConvergesOnALandingDistance) {
    Bench b;
    b.length_only(13.0f, 0.05f, 60);
    b.run();
    EXPECT_LT(b.solver.iterations, 60);
    EXPECT_NEAR(b.solver.last_outcome[1], 13.0f, 0.05f);
    EXPECT_NEAR(b.state.launch[1] * b.state.launch[1] + b.state.launch[2] * b.state.launch[2], 125.0f, 1e-2f);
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
    b.solver.target[2] = 2.5f;
    b.run();
    EXPECT_LT(b.solver.iterations, 60);
    EXPECT_NEAR(b.solver.last_outcome[1], 2.5f, 0.02f);
}

class AimSolverScript : public ScriptFixture {};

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
    run("lo, first, cross = configure(full) assert(lo == 3 and first and cross)");
    run("full.first_bracket = Float2ValueA(-4, 4) lo = configure(full) assert(lo == -4)");
    run("full.end_side = nil");
    EXPECT_NE(run_error("configure(full)").find("'end_side'"), std::string::npos);
    EXPECT_NE(run_error("configure({tolerance = 1})").find("'iterations'"), std::string::npos);
}

}  // namespace

namespace {

class AimSolverClassScript : public ScriptFixture {};

TEST_F(AimSolverClassScript, ScriptsSolveAgainstAFlight) {
    run("state = LaunchState() state.position = Float4ValueA(0, 1, 0, 0) state.launch = Float4ValueA(0, 5, 10, 0) "
        "ring = TimeRing() s = AimSolver(10, false, 'aim') s:start(state, 0, 10, 0, ring)");
    run("s:configure({iterations = 60, tolerance = 0.05, reference = Float2ValueA(1, 0), sample_parameter = 0, "
        "end_side = false, end_length = true, cross_side = false, cross_length = false, "
        "first_bracket = Float2ValueA(-20, 20), b = 13}) n = 0 while s:step() do n = n + 1 end");
    EXPECT_LT(number("s.iterations"), 60);
    run("state, ring = nil, nil collectgarbage() collectgarbage() u0, u1 = s:outcome() assert(s:step() == false)");
    EXPECT_NEAR(number("u1"), 13.0, 0.05);
    EXPECT_NEAR(number("(function(v) return v.y * v.y + v.z * v.z end)(s:rotated_launch())"), 125.0, 0.05);
    EXPECT_NE(run_error("AimSolver(0, false, 'x')").find("step ticks"), std::string::npos);
    EXPECT_NE(run_error("AimSolver(10, false, 'x'):step()").find("start"), std::string::npos);
}

}  // namespace
