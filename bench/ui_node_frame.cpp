// Interface frames: a tree of 1,000 nodes under one root, each drawing one fitted text run and four quads
// through the cached-geometry rule (rebuild the draw list only while the cache is invalid, flush
// every frame) into a draw buffer on the headless device. A steady frame (every cache valid)
// against a frame after `invalidate` at the root, in the same run. The buffer is handed on (its
// segments reset) whenever its 128 segments are taken, as a renderer submitting full buffers
// would, in both runs alike.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/interface_bench_scene.h"
#include "host/testing/gpu_control.h"
#include "platform/ui/draw_buffer.h"
#include "render/material.h"
#include "render/render_context.h"
#include "render/shader_library_loader.h"
#include "render/upload_ring.h"
#include "script/binding/heap.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

namespace {

namespace gpu = host::gpu;

constexpr int32_t kNodes = 1000;

using Scene = bench_support::InterfaceScene;
using bench_support::OneMaterial;

Scene& scene() {
    static Scene s(32 << 20);
    return s;
}

void hand_on(DrawBuffer* buffer) {
    buffer->release_blocks();
    buffer->release_batches();
    buffer->scope->reset();
}

constexpr const char* kLabel = "Batting first: 2nd innings";
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A widget: a fitted label and four quads (background, frame, icon, bar) laid out from the node.
class LabelNode final : public UiNode {
public:
    LabelNode(UiEnvironment* env, OneMaterial* materials, RenderDevice* device)
        : UiNode(env, 8, 0) {
        draw_list->material_service = materials;
        draw_list->render_device = device;
    }
    void draw_content(UiContext*, ScissorStack* scissor, DrawBuffer* buffer) override {
        if (!is_cache_valid()) {
            ++rebuilds;
            draw_list->clear();
            const float x = absolute_x(), y = absolute_y(), w = width(), h = height(), a = world_alpha();
            const UvRect uv{0, 0, 1, 1};
            const Colour32 c{200, 100, 50, 255};
            draw_list->add_quad(nullptr, x, y, w, h, uv, kQuadRect, 0, c, a, 0, 0, 0.5f, 0.5f);
            draw_list->add_quad(nullptr, x, y, w, 2, uv, kQuadRect, 0, c, a, 0, 0, 0.5f, 0.5f);
            draw_list->add_quad(nullptr, x + 2, y + 2, h - 4, h - 4, uv, kQuadCutBottomCorners, 2, c, a, 0, 0, 0.5f, 0.5f);
            draw_list->add_quad(nullptr, x + h, y + h - 4, (w - h) * 0.6f, 3, uv, kQuadRect, 0, c, a, 0, 0, 0.5f, 0.5f);
            // The label is fitted to the room beside the icon and laid out through the context.
            const float fit = context->fit_text_scale(0, w - h, kLabel, 0.5f);
            context->draw_text(nullptr, draw_list, kLabel, 0, fit, c, x + h, y, a, scissor);
            cache_valid = 1;
        }
        if (buffer->layer_count == DrawBuffer::kLayerCapacity) hand_on(buffer);
        draw_list->flush(scissor, buffer);
    }
    static inline int64_t rebuilds = 0;
};

struct Tree {
    std::unique_ptr<TrueTypeFace> face = TrueTypeFace::from_file(kFont);
    LoadedSkin skin;
    UiContext context;
    UiEnvironment env;
    UiNode* root = nullptr;
    explicit Tree(Scene& s) {
        if (face) font_faces::add("Bench", face.get());
        std::vector<uint8_t> list(8 + 68, 0);
        list[4] = 1;
        std::memcpy(list.data() + 8, "Bench", 5);
        const int32_t size = 20;
        std::memcpy(list.data() + 8 + 64, &size, 4);
        context.load_fonts(list.data(), list.size());
        skin.install(context);
        env.set(kUiContextName, &context);
        root = new UiNode(&env, 1, 0);
        root->set_layout(0, 0, 0, 0, 0, 1920, 0, 1080);
        for (int32_t i = 0; i < kNodes; ++i) {
            auto* n = new LabelNode(&env, &s.materials, s.device);
            n->set_layout(0, static_cast<float>(i % 20) * 96.0f, 0, static_cast<float>(i / 20) * 21.0f, 0, 90, 0, 20);
            root->add_child(n);
            n->release();
        }
    }
    ~Tree() {
        root->dispose();
        root->release();
        context.release_resources();
        font_faces::remove("Bench");
    }
};

void end_frame(Scene& s, DrawBuffer& buffer) {
    hand_on(&buffer);
    s.end_frame();
}

void frame(Scene& s, Tree& t, ScissorStack& scissor, DrawBuffer& buffer, benchmark::State& state) {
    t.root->draw(&scissor, &buffer);
    state.PauseTiming();
    end_frame(s, buffer);
    state.ResumeTiming();
}

// The first frame builds every list once.
void warm_up(Scene& s, Tree& t, ScissorStack& scissor, DrawBuffer& buffer) {
    t.root->draw(&scissor, &buffer);
    end_frame(s, buffer);
}

void BM_SteadyFrame(benchmark::State& state) {
    Scene& s = scene();
    Tree t(s);
    if (!t.face) return state.SkipWithError("DejaVu Sans missing");
    ScissorStack scissor(s.device);
    scissor.push(0, 0, 1920, 1080);
    DrawBuffer buffer("bench", 16 << 20);
    warm_up(s, t, scissor, buffer);
    const int64_t before = LabelNode::rebuilds;
    for (auto _ : state) frame(s, t, scissor, buffer, state);
    if (LabelNode::rebuilds != before) state.SkipWithError("a steady frame rebuilt a list");
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMicrosecond);

void BM_FrameAfterInvalidate(benchmark::State& state) {
    Scene& s = scene();
    Tree t(s);
    if (!t.face) return state.SkipWithError("DejaVu Sans missing");
    ScissorStack scissor(s.device);
    scissor.push(0, 0, 1920, 1080);
    DrawBuffer buffer("bench", 16 << 20);
    warm_up(s, t, scissor, buffer);
    const int64_t before = LabelNode::rebuilds;
    for (auto _ : state) {
        t.root->invalidate();
        frame(s, t, scissor, buffer, state);
    }
    if (LabelNode::rebuilds - before != state.iterations() * kNodes) state.SkipWithError("not every list was rebuilt");
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_FrameAfterInvalidate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
