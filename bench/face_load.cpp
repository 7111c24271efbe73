// Loading a face: the engine's loader (the checked reading of the face's tables, then the
// reader's own set-up) over DejaVu Sans, against the reader's set-up and line metrics alone, in
// the same run. Both start from the file's bytes in memory. Drawing glyphs: the face's images of
// the printable ASCII letters at 20 pixels (each glyph's outline checked at its first use)
// against the reader's images of the same glyphs.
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

constexpr float kGlyphSize = 20.0f;

void BM_EngineGlyphImages(benchmark::State& state) {
    auto face = TrueTypeFace::from_bytes(font_bytes());
    if (!face) return state.SkipWithError("DejaVu Sans missing or refused");
    for (auto _ : state) {
        size_t ink = 0;
        for (uint32_t cp = 0x21; cp < 0x7F; ++cp) {
            GlyphImage image;
            if (face->rasterize(cp, kGlyphSize, &image)) ink += image.coverage.size();
        }
        benchmark::DoNotOptimize(ink);
    }
}
BENCHMARK(BM_EngineGlyphImages);

void BM_ReaderGlyphImages(benchmark::State& state) {
    const std::vector<uint8_t> bytes = font_bytes();
    stbtt_fontinfo info{};
    if (bytes.empty() || !stbtt_InitFont(&info, bytes.data(), stbtt_GetFontOffsetForIndex(bytes.data(), 0)))
        return state.SkipWithError("DejaVu Sans missing or refused");
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = kGlyphSize / static_cast<float>(ascent - descent);
    std::vector<uint8_t> coverage;
    for (auto _ : state) {
        size_t ink = 0;
        for (int cp = 0x21; cp < 0x7F; ++cp) {
            const int glyph = stbtt_FindGlyphIndex(&info, cp);
            int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
            stbtt_GetGlyphBitmapBox(&info, glyph, scale, scale, &x0, &y0, &x1, &y1);
            if (x1 <= x0 || y1 <= y0) continue;
            coverage.assign(static_cast<size_t>(x1 - x0) * static_cast<size_t>(y1 - y0), 0);
            stbtt_MakeGlyphBitmap(&info, coverage.data(), x1 - x0, y1 - y0, x1 - x0, scale, scale, glyph);
            ink += coverage.size();
        }
        benchmark::DoNotOptimize(ink);
    }
}
BENCHMARK(BM_ReaderGlyphImages);
}  // namespace

BENCHMARK_MAIN();
