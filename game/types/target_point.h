#pragma once
// A target point (32 bytes): a ground point, the direction toward which it is approached and a
// distance; the rest is zero.
#include <cstddef>
#include <cstdint>

#include "game/types/orders/motion_plan.h"

struct alignas(16) TargetPoint {
    PlanVec2 point;
    PlanVec2 direction;
    float distance;
    uint8_t reserved[12];
};
static_assert(sizeof(TargetPoint) == 32 && offsetof(TargetPoint, distance) == 16);
