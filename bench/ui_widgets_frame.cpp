// Widget frames: 200 widgets under one root (sprites, fill rectangles, scroll bars and progress
// bars, 50 each; and a mixed screen of sprites, fills, texts, text blocks and grid views of four
// cells, 40 each), drawn into a draw buffer on the headless device through the cached-geometry rule
// (rebuild only while uncached or when the atlas changed, flush every frame). Steady frames (every
// cache valid) against frames after invalidating the whole tree, in the same run. The buffer is
// handed on whenever its segments are taken, as a renderer submitting full buffers would.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/interface_bench_scene.h"
#include "tests/ui/support/loaded_skin.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/widgets/ui_grid_view.h"
#include "ui/widgets/ui_text.h"
#include "ui/widgets/ui_text_block.h"
#include "ui/widgets/ui_fill_rect.h"
#include "ui/widgets/ui_progress_bar.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "ui/widgets/ui_sprite.h"

namespace {

constexpr int32_t kWidgets = 200;

using Scene = bench_support::InterfaceScene;

Scene& scene() {
    static Scene s(32 << 20);
    return s;
}

void hand_on(DrawBuffer* buffer) {
    buffer->release_blocks();
    buffer->release_batches();
    buffer->scope->reset();
}

// The root hands the buffer on before a child would find it full.
class BenchRoot final : public UiNode {
public:
    using UiNode::UiNode;
    void draw(ScissorStack* scissor, DrawBuffer* buffer) override {
        for (int32_t i = 0; i < child_count(); ++i) {
            if (buffer->layer_count >= DrawBuffer::kLayerCapacity - 1) hand_on(buffer);
            child(i)->draw(scissor, buffer);
        }
    }
};

// A ready context with distinct style colours and small atlas rectangles, entered in the
// environment, and the full-screen root the widgets hang from.
UiNode* make_bench_root(UiContext& context, UiEnvironment& env) {
    static LoadedSkin skin;  // outlives every context of the process
    skin.install(context);
    for (int32_t i = 0; i < kUiStyleCount; ++i) context.style[i] = 0xFF000000u | static_cast<uint32_t>(i * 977);
    for (int32_t i = 0; i < kUiAtlasCount; ++i) context.atlas[i] = {0.0f, 0.0f, 0.01f, 0.008f};
    env.set(kUiContextName, &context);
    UiNode* root = new BenchRoot(&env, 1, 0);
    root->set_layout(0, 0, 0, 0, 0, 1920, 0, 1080);
    return root;
}

struct Tree {
    UiContext context;
    UiEnvironment env;
    UiNode* root = nullptr;
    explicit Tree(Scene& s) {
        root = make_bench_root(context, env);
        for (int32_t i = 0; i < kWidgets; ++i) {
            UiNode* n = nullptr;
            switch (i % 4) {
                case 0: {
                    auto* w = new UiSprite(&env);
                    w->set_image(i % kUiAtlasCount);
                    w->set_colour(i % kUiStyleCount);
                    n = w;
                    break;
                }
                case 1: {
                    auto* w = new UiFillRect(&env);
                    w->shape = i % 3;
                    w->corner_cut = 3;
                    n = w;
                    break;
                }
                case 2: {
                    auto* w = new UiScrollBar(&env);
                    w->set_layout(0, 0, 0, 0, 0, 8, 0, 90);
                    w->set_range(i % 7, 20, 5, true);
                    n = w;
                    break;
                }
                default: {
                    auto* w = new UiProgressBar(&env);
                    w->length = 80;
                    w->set_progress(static_cast<float>(i % 10) / 10.0f);
                    n = w;
                    break;
                }
            }
            if (i % 4 != 2) n->set_layout(0, 0, 0, 0, 0, 90, 0, 20);
            n->x_offset = static_cast<float>(i % 20) * 96.0f;
            n->y_offset = static_cast<float>(i / 20) * 100.0f;
            n->draw_list->material_service = &s.materials;
            n->draw_list->render_device = s.device;
            root->add_child(n);
            n->release();
        }
    }
    ~Tree() {
        root->dispose();
        root->release();
    }
};

// The mixed screen: fixed-metric fonts in every slot the widgets use.
struct MixedTree {
    FixedMetricFace face;
    UiContext context;
    UiEnvironment env;
    UiNode* root = nullptr;
    explicit MixedTree(Scene& s) {
        font_faces::add("BenchFixed", &face);
        constexpr int32_t kSlots = 32;
        std::vector<uint8_t> list(8 + 68 * kSlots, 0);
        list[4] = kSlots;
        for (int32_t k = 0; k < kSlots; ++k) {
            std::memcpy(list.data() + 8 + 68 * k, "BenchFixed", 10);
            const int32_t size = 20;
            std::memcpy(list.data() + 8 + 68 * k + 64, &size, 4);
        }
        context.load_fonts(list.data(), list.size());
        root = make_bench_root(context, env);
        for (int32_t i = 0; i < kWidgets; ++i) {
            UiNode* n = nullptr;
            const float x = static_cast<float>(i % 20) * 96.0f, y = static_cast<float>(i / 20) * 100.0f;
            switch (i % 5) {
                case 0: {
                    auto* w = new UiSprite(&env);
                    w->set_image(i % kUiAtlasCount);
                    n = w;
                    break;
                }
                case 1: {
                    auto* w = new UiFillRect(&env);
                    w->shape = i % 3;
                    n = w;
                    break;
                }
                case 2: {
                    auto* w = new UiText(&env);
                    w->set_layout(0, x, 0, y, 0, 90, 0, 40);
                    w->set_text("Runs 123 for 4", 1.0f);
                    n = w;
                    break;
                }
                case 3: {
                    auto* w = new UiTextBlock(&env);
                    w->set_layout(0, x, 0, y, 0, 90, 0, 0);
                    w->set_title("Scorecard", true);
                    w->set_text("Close of play: 212 for 6");
                    n = w;
                    break;
                }
                default: {
                    auto* g = new UiGridView(&env);
                    g->cell_width = 40;
                    g->cell_height = 20;
                    for (uint32_t c = 0; c < 4; ++c) {
                        UiGridItem* cell = g->add_item();
                        cell->row = c / 2;
                        cell->column = c % 2;
                        cell->row_span = cell->column_span = 1;
                        cell->scale = 1.0f;
                        name_release(cell->title);
                        cell->title = StringPool::instance().intern("Over");
                    }
                    g->select(0, 0, false);
                    n = g;
                    break;
                }
            }
            if (i % 5 < 2) n->set_layout(0, x, 0, y, 0, 90, 0, 20);
            n->draw_list->material_service = &s.materials;
            n->draw_list->render_device = s.device;
            root->add_child(n);
            n->release();
        }
        root->update(10.0f);  // every cell tween done
    }
    ~MixedTree() {
        root->dispose();
        root->release();
        context.release_resources();
        font_faces::remove("BenchFixed");
    }
};

void end_frame(Scene& s, DrawBuffer& buffer) {
    hand_on(&buffer);
    s.end_frame();
}

template <typename T>
void run_frames(benchmark::State& state, bool invalidate_all) {
    Scene& s = scene();
    T t(s);
    ScissorStack scissor(s.device);
    scissor.push(0, 0, 1920, 1080);
    DrawBuffer buffer("bench", 16 << 20);
    t.root->draw(&scissor, &buffer);  // the first frame builds every list
    end_frame(s, buffer);
    for (auto _ : state) {
        if (invalidate_all) t.root->invalidate();
        t.root->draw(&scissor, &buffer);
        state.PauseTiming();
        end_frame(s, buffer);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWidgets);
}

void BM_CachedWidgetFrame(benchmark::State& state) { run_frames<Tree>(state, false); }
BENCHMARK(BM_CachedWidgetFrame)->Unit(benchmark::kMicrosecond);

void BM_WidgetFrameAfterInvalidate(benchmark::State& state) { run_frames<Tree>(state, true); }
BENCHMARK(BM_WidgetFrameAfterInvalidate)->Unit(benchmark::kMicrosecond);

void BM_CachedMixedFrame(benchmark::State& state) { run_frames<MixedTree>(state, false); }
BENCHMARK(BM_CachedMixedFrame)->Unit(benchmark::kMicrosecond);

void BM_MixedFrameAfterInvalidate(benchmark::State& state) { run_frames<MixedTree>(state, true); }
BENCHMARK(BM_MixedFrameAfterInvalidate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
