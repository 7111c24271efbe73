// Measuring interface text: the context's measure_text over DejaVu Sans against summing
// stb_truetype advances of the same texts directly, in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "ui/controls/text_batch_entry.h"
#include "ui/core/ui_context.h"

namespace {
// Both benchmarks read this file and are skipped with an error if it cannot be opened.
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The fixed seed gives both benchmarks the same 1,000 texts of 30 lower-case letters.
std::vector<std::string> texts() {
    std::vector<std::string> out;
    uint32_t seed = 12345;
    for (int i = 0; i < 1000; ++i) {
        std::string t;
        for (int c = 0; c < 30; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The letter comes from the top eight bits, the best mixed ones of such a generator.
            // The first step wraps to 87628868, whose top byte is 5, so the first text starts with
            // 'f'.
            t += static_cast<char>('a' + (seed >> 24) % 26);
        }
        out.push_back(t);
    }
    return out;
}

void BM_ContextMeasureText(benchmark::State& state) {
    auto face = TrueTypeFace::from_file(kFont);
    if (!face) return state.SkipWithError("DejaVu Sans missing");
    font_faces::add("Bench", face.get());
    UiContext ctx;
    // A font list with one entry: 8 bytes of head, then a 64-byte zero-padded name and a 32-bit
    // size at offset 72. The name must match the one the face was added under.
    std::vector<uint8_t> list(8 + 68, 0);
    list[4] = 1;
    std::memcpy(list.data() + 8, "Bench", 5);
    const int32_t size = 20;
    std::memcpy(list.data() + 8 + 64, &size, 4);
    ctx.load_fonts(list.data(), list.size());
    const auto all = texts();
    for (auto _ : state) {
        float sum = 0;
        for (const auto& t : all) sum += ctx.measure_text(t.c_str(), 0, 1.0f);
        benchmark::DoNotOptimize(sum);
    }
    // The registry was given a plain pointer, so the entry is removed before `face` is destroyed
    // on return.
    font_faces::remove("Bench");
}
BENCHMARK(BM_ContextMeasureText);

void BM_StbAdvanceSum(benchmark::State& state) {
    FILE* f = std::fopen(kFont, "rb");
    if (!f) return state.SkipWithError("DejaVu Sans missing");
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
    // stb_truetype keeps a pointer to the font data instead of a copy, so `bytes` must stay alive
    // and unchanged as long as `info` is used.
    stbtt_fontinfo info{};
    if (!stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
        return state.SkipWithError("font not read");
    // The pixel height equals the size 20 in the font list of the other benchmark.
    const float scale = stbtt_ScaleForPixelHeight(&info, 20.0f);
    const auto all = texts();
    for (auto _ : state) {
        float sum = 0;
        for (const auto& t : all) {
            int width = 0;
            for (char c : t) {
                int adv, lsb;
                stbtt_GetCodepointHMetrics(&info, static_cast<unsigned char>(c), &adv, &lsb);
                width += adv;
            }
            // Advances are summed as whole font units and scaled once per text. No kerning is
            // added.
            sum += static_cast<float>(width) * scale;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_StbAdvanceSum);
}  // namespace

BENCHMARK_MAIN();
