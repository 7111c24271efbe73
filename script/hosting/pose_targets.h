#pragma once
// The pose-target component: per entity two targets, each with live fields (a state, a position
// and an active flag; active when the flag is set and the state is 1) and replayed fields that a
// world frame reader writes (a position, an active flag and two vectors).
#include <cstddef>
#include <cstdint>

struct PoseTarget {
    int32_t state;
    uint8_t reserved_a[12];
    float position[4];
    uint8_t active;
    uint8_t reserved_b[15];
    float replayed_position[4];
    uint8_t replayed_active;
    uint8_t reserved_c[15];
    float replayed_vectors[2][4];

    bool live() const { return active != 0 && state == 1; }
};
static_assert(offsetof(PoseTarget, position) == 16 && offsetof(PoseTarget, active) == 32 &&
              offsetof(PoseTarget, replayed_position) == 48 && offsetof(PoseTarget, replayed_vectors) == 80 &&
              sizeof(PoseTarget) == 112);

struct PoseTargets {
    PoseTarget targets[2];
};
static_assert(sizeof(PoseTargets) == 224);
