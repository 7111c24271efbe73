#pragma once
// The pose-anchor component: two groups of eight anchor points whose world positions the pose
// anchor system fills, each point a 4-float position and a flag byte in 32 bytes; the second
// group starts 272 bytes after the first and the node indices follow.
#include <cstddef>
#include <cstdint>

struct AnchorPoint {
    float position[4];
    uint8_t flag;
    uint8_t reserved[15];
};
static_assert(sizeof(AnchorPoint) == 32);

struct Component560 {
    AnchorPoint first[8];
    uint8_t gap[16];
    AnchorPoint second[8];
    uint8_t node_indices[32];

    const AnchorPoint& point(int32_t i) const { return i < 8 ? first[i] : second[i - 8]; }
};
static_assert(sizeof(Component560) == 560 && offsetof(Component560, second) == 272);
