#pragma once
// A reference to one vector graphic placed by a small 2-D transform. Ids: 0 no graphic, 1 to
// 1,023 built-in graphics of the graphic table, 1,024 to 0x3FFFFF user graphics of the scene.
#include <cstddef>
#include <cstdint>

struct GraphicRef {
    static constexpr uint32_t kFirstUserId = 1024;
    static constexpr uint32_t kLastUserId = 0x3FFFFF;

    uint32_t id = 0;
    float offset[2] = {0.0f, 0.0f};
    float angle = 0.0f;
    float scale[2] = {1.0f, 1.0f};

    void reset(uint32_t new_id = 0) { *this = GraphicRef{}, id = new_id; }
};
static_assert(sizeof(GraphicRef) == 24 && offsetof(GraphicRef, offset) == 4 && offsetof(GraphicRef, angle) == 12 &&
              offsetof(GraphicRef, scale) == 16);
