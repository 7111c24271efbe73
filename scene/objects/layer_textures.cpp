// The group root's four layer textures: made once on the render system's device, filled from
// the graphic refs of a setup graph through the vector renderer, destroyed by the root's clear.
#include <cstring>

#include "game/records/graphs/setup_graph.h"
#include "render/render_device.h"
#include "scene/objects/object_types.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

namespace {

// The default way to draw a layer. Without a renderer it draws nothing and answers false.
bool render_through_renderer(VectorRenderer* renderer, RenderDevice* device, const GraphicData* const* graphics,
                             const VgPoint2* offsets, const float* values, const VgPoint2* scales, int32_t count,
                             float factor, const float clear_colour[4], uint16_t target) {
    if (!renderer) return false;
    return renderer->render_scene(device, graphics, offsets, values, scales, count, factor, clear_colour, TextureHandle(target));
}

// Every layer is drawn through this pointer, so set_layer_scene_renderer can swap the drawing;
// null brings the default back.
LayerSceneRenderer g_layer_scene_renderer = render_through_renderer;

// Which graphic refs of the setup feed a layer, and how they are drawn. ref_count may not exceed
// 4, the size of the arrays in render_layer.
struct LayerRule {
    int32_t first_ref;
    int32_t ref_count;
    uint32_t min_id;    // ids below it count as no graphic
    bool own_scale;     // each ref's own scale, else (1, kStripScaleY)
    float factor;
    float clear[4];
};

constexpr LayerRule kLayerRules[GroupRoot::kLayerCount] = {
    {0, 4, 2, true, GroupRoot::kLayer0Factor, {1, 1, 1, 1}},
    {4, 1, 1, false, 1.0f, {0, 0, 0, 0}},
    {5, 1, 1, false, 1.0f, {0, 0, 0, 0}},
    {6, 1, 1, true, 1.0f, {1, 1, 1, 1}},
};

}  // namespace

void set_layer_scene_renderer(LayerSceneRenderer fn) { g_layer_scene_renderer = fn ? fn : render_through_renderer; }

void GroupRoot::create_layer_textures(const SetupGraph* setup) {
    RenderDevice* device = g_render_system.device;
    // Remembered because destroy_layer_textures must give the textures back to the device that
    // made them.
    layer_device = device;
    if (device) {
        for (int32_t k = 0; k < kLayerCount; ++k) {
            FixedName128 name;
            std::memset(&name, 0, sizeof name);
            FixedName128::assign(&name, kLayerTextureNames[k]);
            layer_textures[k] = device->create_texture(name, kLayerTextureFlags, kLayerTextureSize, kLayerTextureSize, 1, 1,
                                                       0, nullptr, kNoTexture, nullptr).value;
        }
    }
    render_layers(setup);
}

void GroupRoot::render_layers(const SetupGraph* setup) {
    for (int32_t k = 0; k < kLayerCount; ++k) render_layer(k, setup);
}

void GroupRoot::render_layer(int32_t layer, const SetupGraph* setup) {
    // A handle of 0 means no texture, so layers that could not be created are skipped here.
    if (layer < 0 || layer >= kLayerCount || !setup || layer_textures[layer] == 0) return;
    const LayerRule& rule = kLayerRules[layer];
    const GraphicData* graphics[4] = {};
    VgPoint2 offsets[4] = {};
    float values[4] = {};
    VgPoint2 scales[4] = {};
    for (int32_t i = 0; i < rule.ref_count; ++i) {
        const GraphicRef& r = setup->graphic_ref(rule.first_ref + i);
        // A ref that fails this test keeps a null graphic but still takes its place in the arrays,
        // so the count stays the rule's. For example, id 1 gives no graphic in layer 0, where
        // min_id is 2, but is looked up in layer 1, where it is 1.
        if (r.id >= rule.min_id && vector_scene) {
            const GraphicItem* item = vector_scene->object_by_id(static_cast<int32_t>(r.id));
            graphics[i] = item ? item->data : nullptr;
        }
        offsets[i] = {r.offset[0], r.offset[1]};
        values[i] = r.angle;
        scales[i] = rule.own_scale ? VgPoint2{r.scale[0], r.scale[1]} : VgPoint2{1.0f, kStripScaleY};
    }
    g_layer_scene_renderer(vector_renderer, layer_device, graphics, offsets, values, scales, rule.ref_count,
                           rule.factor, rule.clear, layer_textures[layer]);
}

// Handles are zeroed even without a device, so a second call destroys nothing and render_layer
// skips the layers afterwards.
void GroupRoot::destroy_layer_textures() {
    for (uint16_t& t : layer_textures) {
        if (t && layer_device) layer_device->destroy_texture(TextureHandle(t));
        t = 0;
    }
}
