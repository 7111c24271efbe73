#pragma once
// Effects for runtime tests: written by the test writer with plain nodes (no motion, no force,
// no fades) unless a test turns something on, played on a real manager.
#include <gtest/gtest.h>

#include <vector>

#include "effects/data/effect_data.h"
#include "effects/runtime/effect_manager.h"
#include "tests/effects/data/effect_file_writer.h"

namespace effect_test {

// A node that sits still: fixed zero translation and rotation, unit scale, a point location at
// the origin, one generation, a life of `life` frames, removed at life end.
inline NodeDesc plain_node(int32_t type, int32_t life = 10) {
    NodeDesc n;
    n.type = type;
    n.common = {1, 0, 0, 0, 1, 0, 0, {life, life}, {0, 0}, {0, 0}};
    n.translation_kind = 0;
    n.translation_fixed = {0, 0, 0};
    n.force_kind = 0;
    n.rotation_kind = 0;
    n.rotation_fixed = {0, 0, 0};
    n.scale_kind = 0;
    n.scale_fixed = {1, 1, 1};
    n.generation_rotates = 0;
    n.location_kind = 0;
    n.location_point = {{0, 0, 0}, {0, 0, 0}};
    n.view_offset = 0;
    n.sort_mode = 0;
    n.texture_index = -1;
    n.blend = 1;
    n.filter = 0;
    n.wrap = 0;
    n.depth_test = 1;
    n.depth_write = 0;
    n.fade_in_kind = 0;
    n.fade_out_kind = 0;
    n.uv_kind = 0;
    n.colour_binding = 0;
    n.distortion = 0;
    n.draw_order = 0;
    n.billboard = 2;
    n.colour.kind = 0;
    n.colour.fixed = 0xFFFFFFFFu;
    n.vertex_colour_kind = 0;
    n.vertex_position_kind = 1;
    n.vertex_positions[0] = {-0.5f, -0.5f};
    n.vertex_positions[1] = {0.5f, -0.5f};
    n.vertex_positions[2] = {-0.5f, 0.5f};
    n.vertex_positions[3] = {0.5f, 0.5f};
    n.sound_kind = 0;
    return n;
}

inline FileDesc plain_file(std::vector<NodeDesc> children, int32_t seed = 1234) {
    FileDesc f;
    f.magnification = 1.0f;
    f.random_seed = seed;
    f.culling_shape = 0;
    f.root = plain_node(kEffectNodeRoot);
    f.root.children = std::move(children);
    // Draw indices in tree order.
    int32_t next = 0;
    auto number = [&](auto& self, NodeDesc& n) -> void {
        for (NodeDesc& c : n.children) {
            c.draw_index = next++;
            self(self, c);
        }
    };
    number(number, f.root);
    f.node_count = next;
    f.back_node_count = 0;
    return f;
}

inline EffectData* make_effect(const FileDesc& f, EffectManager* owner = nullptr) {
    const std::vector<uint8_t> bytes = write_effect_file(f);
    EffectData* e = EffectData::create(owner, bytes.data(), static_cast<int32_t>(bytes.size()));
    EXPECT_NE(e, nullptr);
    return e;
}

// Owns a manager and the effects of a test.
struct RuntimeFixture : ::testing::Test {
    EffectManager* manager = new EffectManager;
    std::vector<EffectData*> effects;

    EffectData* effect(const FileDesc& f) {
        EffectData* e = make_effect(f);
        effects.push_back(e);
        return e;
    }
    void TearDown() override {
        manager->destroy();
        for (EffectData* e : effects) e->release();
    }
};

}  // namespace effect_test
