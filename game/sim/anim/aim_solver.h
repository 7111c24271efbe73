#pragma once
// Launch aim solver: two launch angles narrowed by bisection until a simulated flight meets its
// target, sampled either where the path crosses a plane or at the end of the flight.
#include <cstdint>

#include "game/sim/anim/ballistic_flight.h"

struct lua_State;

// The launch the solver works on: where and when the flight starts and its launch vector.
struct LaunchState {
    int64_t current_tick = 0;
    float position[4] = {};
    float launch[4] = {};
};

inline constexpr float kAimAngleUnit = 0.017453292519943295f;  // degrees to radians
inline constexpr float kAimSideAngle = 90.0f;                  // in the bearing unit
inline constexpr float kCrossingNormal[3] = {0.0f, 0.0f, 1.0f};

struct AimSolverConfig {
    int32_t iteration_limit = 0;
    float tolerance = 0.0f;
    float reference[2] = {};
    float sample_parameter = 0.0f;
    bool end_side = false, end_length = false, cross_side = false, cross_length = false;  // B1 to B4
};

struct AimSolver {
    BallisticFlight flight;
    LaunchState* state = nullptr;
    TimeRing* ring = nullptr;
    int64_t value = 0;
    int32_t mode = 0;
    float base[4] = {};
    int32_t iterations = 0;
    uint8_t reapply = 0, adjust_second = 0, adjust_first = 0;
    float rotated[4] = {};
    float angles[4] = {};  // first, second, third, in degrees
    float rotation[4] = {0, 0, 0, 1};
    int32_t iteration_limit = 0;
    float tolerance = 0.0f;
    float reference[2] = {};
    float target[3] = {};  // a, b, c
    uint8_t sample_at_parameter = 0, sample_at_end = 0;
    float sample_parameter = 0.0f;
    float first_bracket[2] = {};
    float second_bracket[2] = {};
    float last_outcome[2] = {};  // (u0, u1) of the last sampled run

    void start(LaunchState* s, int64_t v, float seconds, int32_t m, TimeRing* r);
    void configure(const AimSolverConfig& c);
    // Reads the configuration from the script table at `index`: the required fields raise a
    // script error naming the first one missing; brackets and target keep their values when absent.
    void configure_from_table(lua_State* L, int index);
    void apply();
    // True while work remains.
    bool step();

private:
    bool sample_crossing(float& u0, float& u1) const;
    bool sample_end(float& u0, float& u1) const;
};

struct LuaBoundClass;
extern LuaBoundClass g_aim_solver_class;
extern LuaBoundClass g_launch_state_class;
extern LuaBoundClass g_time_ring_class;
