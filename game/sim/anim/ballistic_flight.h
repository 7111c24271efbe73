#pragma once
// A plain ballistic flight that records its path into a ring of timed samples, and the ring's
// searches: the end of the recorded flight, the crossing of a plane, and the interpolation
// between the two samples around a key.
#include <cstdint>

#include "script/binding/name_handle.h"

inline constexpr char kLaunchSlotName[] = "launch";
inline constexpr float kLaunchVectorRange = 50.0f;  // metres per second

// The launch a simulation starts from: when, where, and twelve named slots of three packed 16-bit
// values each (a magnitude of 15 bits and a sign bit, over a range), found by the lower-case hash
// of their names. The launch slot holds the launch vector.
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

struct TimeRing {
    static constexpr int32_t kSlots = 512;
    int32_t mask = kSlots - 1;
    int32_t first = 0;
    int32_t last = -1;  // below first: empty
    int64_t keys[kSlots];
    float pairs[kSlots][2];  // ground position (x, z)
    float scalars[kSlots];   // height
    float points[kSlots][3];

    void reset(int64_t start_key);
    bool empty() const { return last < first; }
    int64_t key_at(int32_t index) const { return keys[index & mask]; }
    // Keeps the newest kSlots samples.
    void push(int64_t key, const float point[3]);
    // The key of the last recorded sample below `bound` (at or after k0), or false.
    bool event_search(int64_t k0, int32_t bound, int64_t& key) const;
    // The key at which the path between slots lo and hi first crosses the plane through `point`
    // with normal `normal`, interpolated between ticks (rounded down), or false.
    bool crossing_search(int32_t lo, int32_t hi, const float point[3], const float normal[3], int64_t& key) const;
    // The two slots around the key and the fraction between them, or false outside the samples.
    bool lookup(int64_t key, int32_t& i0, int32_t& i1, float& f) const;
};

inline constexpr float kFlightGravity = -9.81f;

// The interface of simulations that run a trajectory from a launch state into a sample ring.
class TrajectorySim {
public:
    virtual ~TrajectorySim() = default;
    // True while the run goes on.
    virtual bool step() = 0;
    // The current position and velocity of the simulated object; false when there is none.
    virtual bool current_position(float out[4]) const = 0;
    virtual bool current_velocity(float out[4]) const = 0;
    // The tick the run has reached.
    virtual int64_t current_tick() const = 0;
    // A new run from the state (its tick, position and launch slot), recorded into the ring.
    virtual void restart(LaunchState& state, int64_t value, TimeRing* ring, int32_t mode) = 0;
    // The tick at which a run ends.
    virtual void set_end_tick(int64_t tick) = 0;
    virtual int64_t run_end_tick() const = 0;
};

// A point mass under gravity from a launch position and velocity, stepped at a fixed tick step
// until it falls below the ground or its end tick passes.
struct BallisticFlight final : TrajectorySim {
    BallisticFlight() = default;
    BallisticFlight(int64_t step, bool keep_below_ground) : step_ticks(step), below_ground(keep_below_ground) {}

    bool step() override;
    bool current_position(float out[4]) const override;
    bool current_velocity(float out[4]) const override;
    int64_t current_tick() const override { return tick; }
    void restart(LaunchState& state, int64_t value, TimeRing* ring, int32_t mode) override;
    void set_end_tick(int64_t t) override { end_tick = t; }
    int64_t run_end_tick() const override { return end_tick; }

    int64_t step_ticks = 10;
    int64_t end_tick = 0;
    int64_t tick = 0;
    float position[3] = {};
    float velocity[3] = {};
    TimeRing* ring = nullptr;
    bool running = false;
    bool below_ground = false;  // set: the flight goes on below the ground until its end tick

    void restart(int64_t start_tick, const float launch_position[3], const float launch_velocity[3], TimeRing* ring);
};
