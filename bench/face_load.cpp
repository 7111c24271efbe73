// Loading a face: the engine's loader (the checked reading of every table and glyph, then the
// reader's own set-up) over DejaVu Sans, against the reader's set-up and line metrics alone, in
// the same run. Both start from the file's bytes in memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#include <stb/stb_truetype.h>

#include "objects/ui/fw_text_faces.h"

namespace {
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> font_bytes() {
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(kFont, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

void BM_EngineFaceLoad(benchmark::State& state) {
    const std::vector<uint8_t> bytes = font_bytes();
    if (bytes.empty()) return state.SkipWithError("DejaVu Sans missing");
    for (auto _ : state) {
        auto face = TrueTypeFace::from_bytes(bytes);
        if (!face) return state.SkipWithError("the face was refused");
        benchmark::DoNotOptimize(face->ascent(20.0f));
    }
}
BENCHMARK(BM_EngineFaceLoad);

void BM_ReaderSetUpOnly(benchmark::State& state) {
    const std::vector<uint8_t> source = font_bytes();
    if (source.empty()) return state.SkipWithError("DejaVu Sans missing");
    for (auto _ : state) {
        std::vector<uint8_t> bytes = source;  // the loader takes its own copy too
        stbtt_fontinfo info{};
        if (!stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
            return state.SkipWithError("the reader refused the face");
        int ascent = 0, descent = 0, gap = 0;
        stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
        benchmark::DoNotOptimize(ascent);
    }
}
BENCHMARK(BM_ReaderSetUpOnly);
}  // namespace

BENCHMARK_MAIN();
