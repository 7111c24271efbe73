#pragma once
// Launch aim solver: two launch angles narrowed by bisection until a simulated flight meets its
// target, sampled either where the path crosses a plane or at the end of the flight.
#include <cstdint>

#include "game/sim/anim/ballistic_flight.h"

struct lua_State;

#include "script/binding/name_handle.h"

inline constexpr char kLaunchSlotName[] = "launch";
inline constexpr float kLaunchVectorRange = 50.0f;  // metres per second

// The launch the solver works on: when the flight starts, where, and twelve named slots of
// three packed 16-bit values each (a magnitude of 15 bits and a sign bit, over a range), found
// by the lower-case hash of their names. The launch slot holds the launch vector.
struct LaunchState {
    static constexpr int32_t kSlots = 12;
    int64_t current_tick = 0;
    float time = 0.0f;
    float position[4] = {};
    uint16_t slots[kSlots][4] = {};  // three packed words and a spare one
    uint32_t slot_hashes[kSlots] = {};

    // Slot 0 is the launch slot; the others are unnamed (hash 0) until named.
    LaunchState();
    // Names slot i (0-11); false outside.
    bool name_slot(int32_t i, const char* name);
    // The slot of the name (case folded), or null.
    uint16_t* find_slot(const char* name);
    uint16_t* find_launch_slot() { return find_slot(kLaunchSlotName); }
    // A slot's vector over the range (w 0); zero for a missing slot. Storing into a missing
    // slot does nothing and gives false.
    bool read_slot(const char* name, float out[4]);
    bool store_slot(const char* name, const float v[4]);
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
    AimSolver() = default;
    ~AimSolver() { name_release(name); }
    AimSolver(const AimSolver&) = delete;
    AimSolver& operator=(const AimSolver&) = delete;

    // The decoded launch slot of a state (zero without one) / the vector packed into it.
    static void launch_vector(LaunchState& s, float out[4]);
    static void store_launch_vector(LaunchState& s, const float v[4]);

    NameHandle* name = nullptr;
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
