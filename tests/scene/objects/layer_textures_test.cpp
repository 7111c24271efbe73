// The group root's layer textures on the headless device: the four targets, what each layer hands
// the vector renderer, the workspace's re-render, and nothing left on the device after clear.
#include <gtest/gtest.h>

#include <vector>

#include "game/records/graphs/graph_heap.h"
#include "game/records/graphs/setup_graph.h"
#include "scene/objects/object_types.h"
#include "scene/objects/setup_workspace.h"
#include "tests/render/render_test_support.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

namespace {

struct LayerCall {
    std::vector<const GraphicData*> graphics;
    std::vector<float> offsets, values, scales;  // pairs flattened
    float factor;
    float clear[4];
    uint16_t target;
    RenderDevice* device;
};
std::vector<LayerCall> g_calls;

bool record_call(VectorRenderer*, RenderDevice* device, const GraphicData* const* graphics, const VgPoint2* offsets,
                 const float* values, const VgPoint2* scales, int32_t count, float factor, const float clear[4],
                 uint16_t target) {
    LayerCall c{{}, {}, {}, {}, factor, {clear[0], clear[1], clear[2], clear[3]}, target, device};
    for (int32_t i = 0; i < count; ++i) {
        c.graphics.push_back(graphics[i]);
        c.offsets.insert(c.offsets.end(), {offsets[i].x, offsets[i].y});
        c.values.push_back(values[i]);
        c.scales.insert(c.scales.end(), {scales[i].x, scales[i].y});
    }
    g_calls.push_back(c);
    return true;
}

// Stand-ins for graphic data: the layers only pass the pointers on.
GraphicData* const kGraphicA = reinterpret_cast<GraphicData*>(uintptr_t{0x1000});
GraphicData* const kGraphicB = reinterpret_cast<GraphicData*>(uintptr_t{0x2000});

class LayerTextures : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
        g_render_system.device = device_;
        set_layer_scene_renderer(record_call);
        g_calls.clear();
        // Built-in graphics 1 and 5 present.
        for (uint32_t id : {1u, 5u}) scene_.table.present[id / 32] |= 1u << (id % 32);
        scene_.table.slots[1].data = kGraphicA;
        scene_.table.slots[5].data = kGraphicB;
        graph_ = graph_new<SetupGraph>();
        const uint32_t ids[7] = {1, 5, 0, 1024 + 77, 1, 0, 5};
        for (int32_t i = 0; i < 7; ++i) {
            GraphicRef& r = graph_->graphic_ref(i);
            r.id = ids[i];
            r.offset[0] = 0.1f * static_cast<float>(i);
            r.offset[1] = -0.2f;
            r.angle = static_cast<float>(i) + 0.5f;
            r.scale[0] = 2.0f + static_cast<float>(i);
            r.scale[1] = 3.0f;
        }
    }
    void TearDown() override {
        scene_.table.slots[1].data = nullptr;
        scene_.table.slots[5].data = nullptr;
        graph_delete(graph_);
        set_layer_scene_renderer(nullptr);
        g_render_system.device = nullptr;
        g_interactive_rebuild_stage = 0;
        RenderDeviceTest::TearDown();
    }
    GroupRoot* new_root() {
        return new GroupRoot(nullptr, nullptr, nullptr, nullptr, nullptr, graph_, -1, &scene_,
                             reinterpret_cast<VectorRenderer*>(&scene_));
    }

    VectorScene scene_;
    SetupGraph* graph_ = nullptr;
};

TEST_F(LayerTextures, ConstructionMakesFourTargetsAndRendersEachLayerOnce) {
    GroupRoot* root = new_root();
    for (int32_t k = 0; k < 4; ++k) {
        ASSERT_NE(root->layer_textures[k], 0) << k;
        const TextureInfo info = device_->texture_info(TextureHandle(root->layer_textures[k]));
        EXPECT_EQ(info.width, 512u);
        EXPECT_EQ(info.height, 512u);
    }
    EXPECT_EQ(GroupRoot::kLayerTextureFlags, 0x40007u);
    ASSERT_EQ(g_calls.size(), 4u);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(g_calls[k].target, root->layer_textures[k]) << "layer " << k << " renders into its own texture";
        EXPECT_EQ(g_calls[k].device, device_);
    }

    // Layer 0: refs 0 to 3, ids 0 and 1 are no graphic, an unknown user id resolves to nothing.
    const LayerCall& l0 = g_calls[0];
    EXPECT_EQ(l0.graphics, (std::vector<const GraphicData*>{nullptr, kGraphicB, nullptr, nullptr}));
    EXPECT_EQ(l0.offsets, (std::vector<float>{0.0f, -0.2f, 0.1f, -0.2f, 0.2f, -0.2f, 0.3f, -0.2f}));
    EXPECT_EQ(l0.values, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f}));
    EXPECT_EQ(l0.scales, (std::vector<float>{2, 3, 3, 3, 4, 3, 5, 3}));
    EXPECT_EQ(l0.factor, GroupRoot::kLayer0Factor);
    EXPECT_EQ(std::vector<float>(l0.clear, l0.clear + 4), (std::vector<float>{1, 1, 1, 1}));

    // Layers 1 and 2: one ref each, any non-zero id, the fixed strip scale, transparent clear.
    EXPECT_EQ(g_calls[1].graphics, (std::vector<const GraphicData*>{kGraphicA})) << "ref 4 with id 1 resolves";
    EXPECT_EQ(g_calls[2].graphics, (std::vector<const GraphicData*>{nullptr})) << "ref 5 has id 0";
    for (int32_t k : {1, 2}) {
        EXPECT_EQ(g_calls[k].scales, (std::vector<float>{1.0f, GroupRoot::kStripScaleY}));
        EXPECT_EQ(g_calls[k].factor, 1.0f);
        EXPECT_EQ(std::vector<float>(g_calls[k].clear, g_calls[k].clear + 4), (std::vector<float>{0, 0, 0, 0}));
        EXPECT_EQ(g_calls[k].values, (std::vector<float>{static_cast<float>(k + 3) + 0.5f}));
    }
    // Layer 3: ref 6 with its own scale, white clear.
    EXPECT_EQ(g_calls[3].graphics, (std::vector<const GraphicData*>{kGraphicB}));
    EXPECT_EQ(g_calls[3].scales, (std::vector<float>{8.0f, 3.0f}));
    EXPECT_EQ(std::vector<float>(g_calls[3].clear, g_calls[3].clear + 4), (std::vector<float>{1, 1, 1, 1}));

    // Clear destroys the textures; later renders do nothing; deleting the root is safe after.
    root->clear();
    for (uint16_t t : root->layer_textures) EXPECT_EQ(t, 0);
    g_calls.clear();
    root->render_layers(graph_);
    EXPECT_TRUE(g_calls.empty());
    // The tree's owner deletes the children (the root's parts and handles) before the root.
    for (int32_t i = root->children.count - 1; i >= 0; --i) delete root->child_at(i);
    root->children.count = 0;
    delete root;
}

TEST_F(LayerTextures, WorkspaceRerendersTheFirstRootOnceWhenAsked) {
    {
        SetupWorkspace::Services s;
        s.extra_a = &scene_;
        SetupWorkspace ws{s};
        SetupGroup* group = graph_new<SetupGroup>();
        ASSERT_TRUE(graph_->add_group(group));
        graph_->graphic_ref(4).id = 5;  // the working copy is what re-renders
        ws.load_graph(*graph_, nullptr);
        g_calls.clear();
        const float pointer[4] = {0, 0, 0, 0};
        ws.update(pointer, 0.0f);
        EXPECT_TRUE(g_calls.empty()) << "no re-render unless asked";
        ws.graph->graphic_ref(4).id = 1;
        ws.refresh_layers = 1;
        ws.update(pointer, 0.0f);
        EXPECT_EQ(ws.refresh_layers, 0);
        ASSERT_EQ(g_calls.size(), 4u);
        EXPECT_EQ(g_calls[1].graphics, (std::vector<const GraphicData*>{kGraphicA}));
        ws.update(pointer, 0.0f);
        EXPECT_EQ(g_calls.size(), 4u);
    }
    // The released workspace left no texture behind: TearDown checks the device's live objects.
}

}  // namespace
