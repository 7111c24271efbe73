// In-memory JPEG files to RGBA on one thread: the engine's decoder against stb_image and
// libjpeg-turbo as its users run it (its SIMD paths on, the accurate integer transform), per
// layout, at 1080p and 2160p and at two small square sizes.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/heap.h"
#include "tests/vector/jpeg/jpeg_fixtures.h"
#include "vector/jpeg/jpeg_decoder.h"

namespace {

using jpeg_test::Bytes;

struct Layout {
    const char* name;
    int components, h, v;
    bool progressive;
    int restart_mcus;
};

Bytes picture(int w, int h, int components) {
    Bytes px(static_cast<size_t>(w) * h * components);
    uint32_t s = 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                s = s * 1103515245u + 12345u;
                int v = ((x * 255) / w + (y * 255) / h * (c + 1)) / (c + 2) + static_cast<int>((s >> 16) % 9);
                if (((x / 64) + (y / 48)) & 1) v = 255 - v;
                px[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(v & 255);
            }
    return px;
}

// libjpeg's encoding of the picture at quality 85 in the layout.
Bytes encode(int w, int h, const Layout& l) {
    jpeg_test::EncodeOptions o;
    o.components = l.components;
    o.h = l.h;
    o.v = l.v;
    o.quality = 85;
    o.progressive = l.progressive;
    o.restart_mcus = l.restart_mcus;
    return jpeg_test::encode(picture(w, h, l.components), w, h, o);
}

void run_engine(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        JpegMemoryStream s(file->data(), static_cast<int32_t>(file->size()));
        int32_t w, h, n;
        uint8_t* p = jpeg_decode_rgba(&s, &w, &h, &n);
        benchmark::DoNotOptimize(p);
        engine_heap().free(p);
    }
}

void run_stb(benchmark::State& state, const Bytes* file) {
    for (auto _ : state) {
        int w, h, n;
        stbi_uc* p = stbi_load_from_memory(file->data(), static_cast<int>(file->size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

void run_libjpeg(benchmark::State& state, const Bytes* file) {
    Bytes rgba;
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file->data(), file->size());
        jpeg_read_header(&d, TRUE);
        d.out_color_space = JCS_EXT_RGBA;
        d.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&d);
        rgba.resize(static_cast<size_t>(d.output_width) * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            JSAMPROW row = rgba.data() + static_cast<size_t>(d.output_scanline) * d.output_width * 4;
            jpeg_read_scanlines(&d, &row, 1);
        }
        jpeg_finish_decompress(&d);
        jpeg_destroy_decompress(&d);
        benchmark::DoNotOptimize(rgba.data());
    }
}

std::vector<Bytes>& files() {
    static std::vector<Bytes> f;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    const Layout layouts[] = {{"grey", 1, 1, 1, false, 0},      {"444", 3, 1, 1, false, 0},
                              {"422", 3, 2, 1, false, 0},       {"420", 3, 2, 2, false, 0},
                              {"progressive420", 3, 2, 2, true, 0}, {"progressive444", 3, 1, 1, true, 0},
                              {"restart420", 3, 2, 2, false, 4}};
    struct Size {
        const char* name;
        int w, h;
    };
    const Size sizes[] = {{"256", 256, 256}, {"1024", 1024, 1024}, {"1080p", 1920, 1080}, {"2160p", 3840, 2160}};
    files().reserve(std::size(layouts) * std::size(sizes));
    for (const Layout& l : layouts)
        for (const Size& size : sizes) {
            files().push_back(encode(size.w, size.h, l));
            const Bytes* f = &files().back();
            std::string base = std::string(l.name) + "/" + size.name;
            benchmark::RegisterBenchmark(("engine/" + base).c_str(), run_engine, f)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("stb/" + base).c_str(), run_stb, f)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("libjpeg/" + base).c_str(), run_libjpeg, f)->Unit(benchmark::kMillisecond);
        }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
