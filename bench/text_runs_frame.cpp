// A frame of 500 interface text runs through the text batch: the same texts as the frame before
// (entries reused, only visibility changes) against new texts every frame (each entry retexted
// and laid out again); then the same pair with the framework running, where every entry also
// drives its framework text element.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "objects/core/fw_core.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"

namespace {
constexpr int kRuns = 500;

// The runs' style has a face, so that an entry whose text changes lays it out again.
struct BodyFace {
    FixedMetricFace face;
    BodyFace() { font_faces::add("Body", &face); }
} s_body_face;

std::vector<std::string> texts(int salt) {
    std::vector<std::string> out;
    for (int i = 0; i < kRuns; ++i) out.push_back("Player " + std::to_string(i * 7 + salt) + " 104 (87) 4x6 2x4");
    return out;
}

void frame(TextRenderBatch& b, const std::vector<std::string>& t) {
    static const uint8_t kColour[4] = {230, 230, 230, 255};
    b.hide_all();
    for (int i = 0; i < kRuns; ++i)
        b.add_text_run(t[i].c_str(), 0.05f + 0.0001f * i, 0.001f * i, 1.0f, 22, kColour, "Body");
}

void BM_TextRunsUnchanged(benchmark::State& state) {
    TextRenderBatch b;
    const auto t = texts(0);
    frame(b, t);
    for (auto _ : state) {
        frame(b, t);
        benchmark::ClobberMemory();
    }
}

void BM_TextRunsNewTexts(benchmark::State& state) {
    TextRenderBatch b;
    const auto a = texts(0), c = texts(1);
    frame(b, a);
    bool flip = false;
    for (auto _ : state) {
        frame(b, flip ? a : c);
        flip = !flip;
        benchmark::ClobberMemory();
    }
}

void BM_TextRunsUnchangedOnElements(benchmark::State& state) {
    fw_framework_start(nullptr);
    BM_TextRunsUnchanged(state);
}

void BM_TextRunsNewTextsOnElements(benchmark::State& state) {
    fw_framework_start(nullptr);
    BM_TextRunsNewTexts(state);
}

BENCHMARK(BM_TextRunsUnchanged);
BENCHMARK(BM_TextRunsNewTexts);
BENCHMARK(BM_TextRunsUnchangedOnElements);
BENCHMARK(BM_TextRunsNewTextsOnElements);
}  // namespace

BENCHMARK_MAIN();
