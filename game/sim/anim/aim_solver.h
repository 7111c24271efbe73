#pragma once
// Launch aim solver: two launch angles narrowed by bisection until a simulated flight meets its
// target, sampled either where the path crosses a plane or at the end of the flight.
#include <cstdint>

#include "game/sim/anim/ballistic_flight.h"

struct lua_State;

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

// The solver follows the interface of the simulation it wraps: stepping it solves, and the
// position and velocity queries reach the inner simulation while no re-application is pending.
// Its fields lie in a fixed 208-byte layout.
class alignas(16) AimSolver final : public TrajectorySim {
public:
    // The inner simulation (from the engine heap) steps by `step_ticks` and, with the flag, keeps
    // flying below the ground; the name is interned.
    explicit AimSolver(int64_t step_ticks = 10, bool below_ground = false, const char* name = "");
    ~AimSolver() override;
    AimSolver(const AimSolver&) = delete;
    AimSolver& operator=(const AimSolver&) = delete;

    // The decoded launch slot of a state (zero without one) / the vector packed into it.
    static void launch_vector(LaunchState& s, float out[4]);
    static void store_launch_vector(LaunchState& s, const float v[4]);

    void start(LaunchState* s, int64_t v, float seconds, int32_t m, TimeRing* r);
    void configure(const AimSolverConfig& c);
    // Reads the configuration from the script table at `index`: the required fields raise a
    // script error naming the first one missing; brackets and target keep their values when absent.
    void configure_from_table(lua_State* L, int index);
    void apply();
    // True while work remains.
    bool step() override;
    bool current_position(float out[4]) const override { return !reapply && inner->current_position(out); }
    bool current_velocity(float out[4]) const override { return !reapply && inner->current_velocity(out); }
    int64_t current_tick() const override { return inner->current_tick(); }
    // Starts solving again from the state over the same horizon as the last start.
    void restart(LaunchState& state, int64_t v, TimeRing* r, int32_t m) override;
    void set_end_tick(int64_t tick) override { inner->set_end_tick(tick); }
    int64_t run_end_tick() const override { return inner->run_end_tick(); }
    TrajectorySim* simulation() const { return inner; }
    const NameHandle* name_handle() const { return name; }

    NameHandle* name;
    uint64_t zero_word = 0;
    LaunchState* state = nullptr;
    int64_t value = 0;
    TrajectorySim* inner;
    TimeRing* ring = nullptr;
    int32_t mode = 0;
    alignas(16) float base[4] = {};
    int32_t iterations = 0;
    uint8_t reapply = 0, adjust_second = 0, adjust_first = 0;
    alignas(16) float rotated[4] = {};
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

private:
    bool sample_crossing(float& u0, float& u1) const;
    bool sample_end(float& u0, float& u1) const;
};
static_assert(sizeof(AimSolver) == 208);

struct LuaBoundClass;
extern LuaBoundClass g_aim_solver_class;
extern LuaBoundClass g_launch_state_class;
extern LuaBoundClass g_time_ring_class;
extern LuaBoundClass g_trajectory_sim_class;
