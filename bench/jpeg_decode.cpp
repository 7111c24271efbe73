// In-memory JPEG files to RGBA on one thread: the engine's decoder against stb_image and
// libjpeg-turbo as its users run it (its SIMD paths on, the accurate integer transform), per
// layout, at 1080p and 2160p and at two small square sizes; and a photo-like 4:2:0 picture at
// quality 88 (textured noise, hard-edged shapes, gradients) at 1080p and 2160p.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "script/binding/heap.h"
#include "tests/vector/jpeg/jpeg_fixtures.h"
#include "vector/jpeg/jpeg_decoder.h"

namespace {

using jpeg_test::Bytes;

// h and v are the sampling factors handed to the encoder: 2 and 2 for 4:2:0, 2 and 1 for 4:2:2, 1
// and 1 for 4:4:4.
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
                // A weighted mean of a horizontal and a vertical ramp, with the vertical one
                // weighing c + 1, so each channel slopes differently. Noise of 0 to 8 is added to
                // every sample.
                int v = ((x * 255) / w + (y * 255) / h * (c + 1)) / (c + 2) + static_cast<int>((s >> 16) % 9);
                // Inverts every other tile of a 64 x 48 checkerboard for hard edges: pixel (64, 0)
                // is inverted, (64, 48) is not.
                if (((x / 64) + (y / 48)) & 1) v = 255 - v;
                // Noise can lift a ramp of 254 to 262, which inversion turns into -7; the mask
                // wraps these to 6 and 249 rather than clamping them.
                px[(static_cast<size_t>(y) * w + x) * components + c] = static_cast<uint8_t>(v & 255);
            }
    return px;
}

// Value noise: a lattice of random levels `cell` pixels apart, bilinearly interpolated.
struct ValueNoise {
    int cell, across;
    std::vector<int32_t> lattice;
    // The two extra points cover the right and lower neighbours that at() reads. With a height of
    // 1080 and a cell of 96, row 1079 lies in cell 11 and reads lattice row 12, so 13 rows are
    // needed: 1080 / 96 + 2.
    ValueNoise(int w, int h, int cell, uint32_t seed) : cell(cell), across(w / cell + 2) {
        lattice.resize(static_cast<size_t>(across) * (h / cell + 2));
        for (int32_t& v : lattice) {
            seed = seed * 1664525u + 1013904223u;
            // Takes the top eight bits, the least regular ones of such a generator, and shifts
            // them to -128..127.
            v = static_cast<int32_t>(seed >> 24) - 128;
        }
    }
    // Expects x and y inside the picture the lattice was sized for. The weights of the four
    // corners add up to cell * cell, so the result stays within -128..127. With a cell of 6, x = 8
    // falls in cell 1 at offset 2 and weighs its left and right points 4 to 2.
    int32_t at(int x, int y) const {
        const int cx = x / cell, cy = y / cell, fx = x % cell, fy = y % cell;
        const int32_t* row = lattice.data() + static_cast<size_t>(cy) * across + cx;
        const int32_t top = row[0] * (cell - fx) + row[1] * fx;
        const int32_t bottom = row[across] * (cell - fx) + row[across + 1] * fx;
        return (top * (cell - fy) + bottom * fy) / (cell * cell);
    }
};

// A photo-like RGB picture: a sky-to-ground gradient, textured noise over three scales, grain,
// and discs and bars of their own colours with hard edges, some of them striped.
Bytes photo_picture(int w, int h) {
    const ValueNoise coarse(w, h, 96, 3), middle(w, h, 24, 5), fine(w, h, 6, 7), tint(w, h, 48, 11);
    struct Shape {
        int x, y, size;
        bool disc;
        int r, g, b, stripes;
    };
    std::vector<Shape> shapes;
    uint32_t s = 17;
    // Returns 0 to n - 1, so n must be positive; the h / 6 below therefore needs a height of at
    // least 6. The pixel loop carries on with the same state for its grain.
    auto next = [&s](int n) {
        s = s * 1103515245u + 12345u;
        return static_cast<int>((s >> 8) % static_cast<uint32_t>(n));
    };
    // A braced list is evaluated from left to right, so the draws keep a fixed order and the
    // picture is the same on every run. About one shape in three gets stripes 3 to 14 wide; 0
    // means solid.
    for (int i = 0; i < 60; ++i)
        shapes.push_back({next(w), next(h), h / 40 + next(h / 6), next(2) == 0, next(256), next(256), next(256),
                          next(3) == 0 ? 3 + next(12) : 0});
    Bytes px(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const int grain = static_cast<int>((s >> 16) % 13) - 6;
            // Ranges from -138 to 136 and is shared by the three channels, so it mostly changes
            // brightness; tint, added to blue alone, varies the colour.
            const int texture = coarse.at(x, y) / 2 + middle.at(x, y) / 3 + fine.at(x, y) / 4;
            int r = 60 + (y * 120) / h + texture + grain, g = 90 + (x * 60) / w + texture + grain,
                b = 200 - (y * 140) / h + texture / 2 + tint.at(x, y) / 3 + grain;
            // Every shape is tried and a hit overwrites the colour, so later shapes cover earlier
            // ones.
            for (const Shape& sh : shapes) {
                const int dx = x - sh.x, dy = y - sh.y;
                // A disc has its centre at x, y and size as its radius; a bar has its top left
                // corner there and is 2 * size wide and size / 2 high.
                const bool inside = sh.disc ? dx * dx + dy * dy < sh.size * sh.size
                                            : (dx >= 0 && dx < 2 * sh.size && dy >= 0 && dy < sh.size / 2);
                // Stripes run diagonally: at width 3, x + y of 0 to 2 lets the picture below show
                // through and 3 to 5 is painted. Testing stripes first keeps a solid shape from
                // dividing by zero.
                if (!inside || (sh.stripes && ((x + y) / sh.stripes) % 2 == 0)) continue;
                r = sh.r + texture / 2 + grain;
                g = sh.g + texture / 2 + grain;
                b = sh.b + texture / 3 + grain;
            }
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 3;
            // Needed because texture and grain can push a channel out of range, for example 60 -
            // 138 - 6 = -84 at the top of the picture.
            p[0] = static_cast<uint8_t>(std::clamp(r, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp(b, 0, 255));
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
        // A new stream for each iteration makes every decode start at the first byte.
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
        // The last argument asks for four channels whatever the file holds; n receives the file's
        // own count.
        stbi_uc* p = stbi_load_from_memory(file->data(), static_cast<int>(file->size()), &w, &h, &n, 4);
        benchmark::DoNotOptimize(p);
        stbi_image_free(p);
    }
}

void run_libjpeg(benchmark::State& state, const Bytes* file) {
    // Kept across iterations, so only the first one allocates it, while the other two decoders'
    // runs obtain and free their pixels each time.
    Bytes rgba;
    for (auto _ : state) {
        jpeg_decompress_struct d;
        jpeg_error_mgr err;
        // Has to be set before the decompressor is created. The standard handler ends the process
        // on a fatal error, so a broken file would stop the whole run.
        d.err = jpeg_std_error(&err);
        jpeg_create_decompress(&d);
        jpeg_mem_src(&d, file->data(), file->size());
        jpeg_read_header(&d, TRUE);
        // Set between reading the header, which fills in defaults, and starting, which fixes the
        // output format.
        d.out_color_space = JCS_EXT_RGBA;
        d.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&d);
        rgba.resize(static_cast<size_t>(d.output_width) * d.output_height * 4);
        while (d.output_scanline < d.output_height) {
            // jpeg_read_scanlines advances output_scanline, so the row pointer is worked out anew
            // for each call.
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
    // The registered benchmarks keep pointers to elements of this vector, so it must not
    // reallocate while files are added. Seven layouts in four sizes plus the two photos make 30.
    files().reserve(std::size(layouts) * std::size(sizes) + 2);
    for (const Layout& l : layouts)
        for (const Size& size : sizes) {
            files().push_back(encode(size.w, size.h, l));
            const Bytes* f = &files().back();
            std::string base = std::string(l.name) + "/" + size.name;
            benchmark::RegisterBenchmark(("engine/" + base).c_str(), run_engine, f)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("stb/" + base).c_str(), run_stb, f)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("libjpeg/" + base).c_str(), run_libjpeg, f)->Unit(benchmark::kMillisecond);
        }
    // The photo-like picture, baseline 4:2:0 at quality 88.
    const Size photo_sizes[] = {{"1080p", 1920, 1080}, {"2160p", 3840, 2160}};
    for (const Size& size : photo_sizes) {
        // components keeps its default, which has to fit the three channels that photo_picture
        // returns.
        jpeg_test::EncodeOptions o;
        o.h = o.v = 2;
        o.quality = 88;
        files().push_back(jpeg_test::encode(photo_picture(size.w, size.h), size.w, size.h, o));
        const Bytes* f = &files().back();
        const std::string base = std::string("photo420/") + size.name;
        benchmark::RegisterBenchmark(("engine/" + base).c_str(), run_engine, f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("stb/" + base).c_str(), run_stb, f)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("libjpeg/" + base).c_str(), run_libjpeg, f)->Unit(benchmark::kMillisecond);
    }
    // Every file is encoded by now, so no timing includes encoding; a run filtered to one
    // benchmark still waits for all of them.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
