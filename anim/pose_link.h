#pragma once
// The pose-link component: an entity's element refers, through a reference, to its posed
// character object, which keeps two vectors for each of its two pose targets, in memory order:
// target 1 second vector, target 1 first vector, target 2 second vector, target 2 first vector.
#include <cstdint>

struct PosedTargetVectors {
    float vectors[4][4];

    const float* first_of(int32_t target) const { return vectors[target * 2 + 1]; }
    const float* second_of(int32_t target) const { return vectors[target * 2]; }
};
static_assert(sizeof(PosedTargetVectors) == 64);

struct PoseLinkElement {
    PosedTargetVectors** object;  // null, or a reference that may itself be null
};
static_assert(sizeof(PoseLinkElement) == 8);
