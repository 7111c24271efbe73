// Interface drawing: clearing a draw list, adding 2,000 mixed quads (plain, rotated, cut-corner,
// shaped and radial wipes, the blend changing every 200 as between a panel's parts) and flushing
// it into a draw buffer on the headless device, against the same vertices pushed into the upload
// ring in a plain loop in the same run.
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
#include "vector/draw_list_2d.h"

namespace {

namespace gpu = host::gpu;

constexpr int32_t kQuads = 2000;

using Scene = bench_support::InterfaceScene;
using bench_support::OneMaterial;

Scene& scene() {
    static Scene s(8 << 20);
    return s;
}

// run: quads between blend changes.
void fill(DrawList2D& list, int32_t run) {
    const UvRect uv{0, 0, 1, 1};
    const Colour32 c{200, 100, 50, 255};
    for (int32_t i = 0; i < kQuads; ++i) {
        const float x = static_cast<float>(i % 40) * 40.0f, y = static_cast<float>(i / 40) * 20.0f;
        const int32_t blend = (i / run) % 3;
        switch (i % 5) {
        case 0: list.add_quad(nullptr, x, y, 30, 15, uv, kQuadRect, 0, c, 1, blend, 0, 0.5f, 0.5f); break;
        case 1: list.add_quad(nullptr, x, y, 30, 15, uv, kQuadRect, 12.5f, c, 0.75f, blend, 0, 0.5f, 0.5f); break;
        case 2: list.add_quad(nullptr, x, y, 30, 15, uv, kQuadCutBottomCorners, 4, c, 1, blend, 0, 0.5f, 0.5f); break;
        case 3: list.add_shaped_quad(nullptr, x, y, 30, 15, uv, kQuadTab, 3, 5, c, 1, blend); break;
        default: list.add_arc(nullptr, x, y, 30, 30, 10, 250, uv, c, 1, blend); break;
        }
    }
}

void BM_DrawListClearAddFlush(benchmark::State& state) {
    Scene& s = scene();
    ServiceRegistry* env = nullptr;
    DrawList2D list(env, kQuads, 0);
    list.material_service = &s.materials;
    list.render_device = s.device;
    ScissorStack scissor(s.device);
    scissor.push(0, 0, 1920, 1080);
    DrawBuffer buffer("bench", 4 << 20);
    for (auto _ : state) {
        list.clear();
        fill(list, static_cast<int32_t>(state.range(0)));
        list.flush("bench", &scissor, &buffer);
        benchmark::DoNotOptimize(buffer.layers[0].count);
        state.PauseTiming();
        if (buffer.layers[0].count != kQuads) state.SkipWithError("not every quad became a draw command");
        buffer.release_blocks();
        buffer.release_batches();
        buffer.scope->reset();
        s.end_frame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
// 200: a panel's parts; 1: the blend changes with every quad (each draw combines its own state).
BENCHMARK(BM_DrawListClearAddFlush)->Arg(200)->Arg(1)->Unit(benchmark::kMicrosecond);

// The baseline: the same vertices, made once, pushed element by element into the ring.
void BM_UploadRingPlainLoop(benchmark::State& state) {
    Scene& s = scene();
    DrawList2D list(kQuads, 0);
    fill(list, 200);
    std::vector<std::vector<Vertex2D>> vertices;
    for (int32_t i = 0; i < list.element_count(); ++i)
        vertices.emplace_back(list.element(i).vertices, list.element(i).vertices + list.element(i).vertex_count);
    RenderContext& ctx = *s.device->immediate;
    for (auto _ : state) {
        for (const std::vector<Vertex2D>& v : vertices)
            benchmark::DoNotOptimize(s.ring.push(ctx, v.data(), static_cast<uint32_t>(v.size() * sizeof(Vertex2D))).word);
        state.PauseTiming();
        s.end_frame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kQuads);
}
BENCHMARK(BM_UploadRingPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
