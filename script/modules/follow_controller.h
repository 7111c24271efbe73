#pragma once
// The follow controller: a point that other modules pull their targets toward while its blend
// flag is set (a camera rig blends its target toward it, for one).
#include <cstddef>
#include <cstdint>

struct LuaBoundClass;

struct alignas(16) FollowController {
    uint8_t blend = 0;
    uint8_t pad[15] = {};
    float point[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
static_assert(sizeof(FollowController) == 32 && offsetof(FollowController, point) == 16);

// Script class `FollowController` (no constructor arguments): members `blend` (bool) and
// `point` (Float4).
extern LuaBoundClass g_follow_controller_class;
