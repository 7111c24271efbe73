#pragma once
// The sprite builder: one textured quad per sprite instance, oriented by one of four billboard
// modes, optionally pulled toward the camera and optionally emitted in depth order; one draw per
// batch.
#include <cstdint>
#include <vector>

#include "effects/runtime/effect_manager.h"

class EffectData;
class EffectRenderer;

struct EffectSpriteParams {
    const EffectData* texture_source = nullptr;
    int32_t texture_index = -1;
    int32_t blend = 0;
    int32_t filter = 0;
    int32_t wrap = 0;
    uint8_t depth_test = 0;
    uint8_t depth_write = 0;
    int32_t billboard = 0;
    uint8_t handedness = 1;
    uint8_t distortion = 0;
    float distortion_intensity = 0.0f;
    float view_offset = 0.0f;
    uint8_t view_flag_a = 0;
    uint8_t view_flag_b = 0;
    int32_t sort_mode = 0;
};

struct EffectSpriteInstance {
    float transform[4][3];  // X, Y, Z axis rows (scaled), translation
    uint32_t draw_colour;
    uint32_t corner_colours[4];
    EffectVec2 corner_positions[4];
    float uv[4];  // u, v, width, height

    // An empty record: corners at zero, the whole texture.
    static EffectSpriteInstance empty();
};

class EffectSpriteBuilder final : public EffectKindRenderer {
public:
    explicit EffectSpriteBuilder(EffectRenderer* renderer) : renderer_(renderer) {}

    int32_t begin(const EffectSpriteParams& params, int32_t count, void* user_data);
    void render(const EffectSpriteParams& params, const EffectSpriteInstance& instance, void* user_data);
    void end(const EffectSpriteParams& params, void* user_data);

    int32_t quads() const { return quads_; }

private:
    struct SortRecord {
        float key;
        EffectSpriteInstance instance;
    };
    void build_quad(const EffectSpriteParams& params, const EffectSpriteInstance& instance);

    EffectRenderer* renderer_;
    int32_t quads_ = 0;
    int32_t vertex_offset_ = -1;
    int32_t vertex_count_ = 0;
    std::vector<SortRecord> sorted_;
};
