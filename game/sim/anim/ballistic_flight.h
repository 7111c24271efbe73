#pragma once
// A plain ballistic flight that records its path into a ring of timed samples, and the ring's
// searches: the end of the recorded flight, the crossing of a plane, and the interpolation
// between the two samples around a key.
#include <cstdint>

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

// A point mass under gravity from a launch position and velocity, stepped at a fixed tick step
// until it falls below the ground or its end tick passes.
struct BallisticFlight {
    int64_t step_ticks = 10;
    int64_t end_tick = 0;
    int64_t tick = 0;
    float position[3] = {};
    float velocity[3] = {};
    TimeRing* ring = nullptr;
    bool running = false;
    bool below_ground = false;  // set: the flight goes on below the ground until its end tick

    void restart(int64_t start_tick, const float launch_position[3], const float launch_velocity[3], TimeRing* ring);
    // True while the flight goes on.
    bool step();
};
