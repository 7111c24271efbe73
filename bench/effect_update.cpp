// The effect runtime's per-frame cost: the manager updating 1,999 live sprite instances (motion,
// rotation, eased colour, fade) against a plain loop computing the same matrices and colours over
// a flat array, and the sprite builder writing 1,999 quads into the mapped vertex region against
// a plain loop writing the same 96 bytes each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "effects/data/effect_data.h"
#include "effects/render/effect_renderer.h"
#include "effects/render/effect_sprite_builder.h"
#include "effects/runtime/effect_manager.h"
#include "host/testing/gpu_control.h"
#include "render/render_device.h"
#include "tests/effects/data/effect_file_writer.h"

namespace {

// Shared by both sides of each comparison and by the sprite's generation count, so changing it
// keeps them in step.
constexpr int32_t kInstances = 1999;

class BenchWindow : public RenderWindow {
public:
    // The handle is just the address of a private int: non-null, and stable as long as the window
    // object is neither moved nor destroyed.
    void* native_handle() override { return &handle_; }
    const RenderDisplay* display() override { return &display_; }

private:
    int handle_ = 0;
    RenderDisplay display_{1};
};

// Describes a root with a single sprite child and serialises it, so that the manager benchmark
// goes through the ordinary loading of effect data from bytes.
std::vector<uint8_t> sprite_file() {
    using namespace effect_test;
    FileDesc f;
    f.magnification = 1.0f;
    f.random_seed = 5;
    f.culling_shape = 0;
    f.node_count = 1;
    f.back_node_count = 0;
    f.root.type = kEffectNodeRoot;
    f.root.common = {1, 0, 0, 0, 0, 0, 0, {1, 1}, {0, 0}, {0, 0}};
    f.root.force_kind = 0;
    f.root.uv_kind = 0;
    f.root.sound_kind = 0;
    f.root.fade_in_kind = f.root.fade_out_kind = 0;
    NodeDesc s;
    s.type = kEffectNodeSprite;
    s.draw_index = 0;
    // Never removed: every instance stays live, all generated at once.
    s.common = {kInstances, 0, 0, 0, 0, 0, 0, {100000, 100000}, {0, 0}, {0, 0}};
    s.translation_kind = 1;
    s.rotation_kind = 1;
    s.scale_kind = 0;
    s.scale_fixed = {1, 1, 1};
    s.force_kind = 0;
    s.generation_rotates = 0;
    s.location_kind = 0;
    s.uv_kind = 0;
    s.sound_kind = 0;
    s.colour_binding = 0;
    s.colour.kind = 2;
    s.colour.start_mode = 0;
    s.colour.end_mode = 0;
    s.colour.easing = {0, 0, 1};
    s.fade_in_kind = 1;
    // The fade-in is far longer than the run, so it is still in progress on every measured frame
    // and its work stays in the timing. BM_FlatLoop divides by the same 1e9.
    s.fade_in_frames = 1e9f;
    s.fade_out_kind = 0;
    f.root.children.push_back(s);
    return write_effect_file(f);
}

void BM_ManagerUpdate(benchmark::State& state) {
    EffectManager* manager = new EffectManager;
    const std::vector<uint8_t> bytes = sprite_file();
    EffectData* e = EffectData::create(nullptr, bytes.data(), static_cast<int32_t>(bytes.size()));
    manager->play(e, {0, 0, 0});
    // The first update runs outside the timed loop, because it generates the instances; the loop
    // then measures only updates of live ones.
    manager->update(1.0f);
    for (auto _ : state) manager->update(1.0f);
    // Reported so that a run can be checked against kInstances; fewer live instances would make
    // the items-per-second figure too high.
    state.counters["instances"] = manager->instance_count(0);
    state.SetItemsProcessed(state.iterations() * kInstances);
    // The manager goes first, while the effect data it has been playing is still held by this
    // function's reference.
    manager->destroy();
    e->release();
}
BENCHMARK(BM_ManagerUpdate);

// The same work on a flat array: per instance S x Rz x Rx x Ry x T with the library's sine and
// cosine, an eased colour and a fade on its alpha.
struct Flat {
    float start[3], velocity[3], accel[3];
    float rot[3], rot_velocity[3], rot_accel[3];
    // Packed colours, eight bits per channel; channel 3, the top byte, is the alpha that the fade
    // scales.
    uint32_t from, to;
    float age, life;
    // Four rows of three: the rotation in elements 0 to 8 and the translation in 9 to 11.
    float matrix[12];
    uint32_t colour;
};

void BM_FlatLoop(benchmark::State& state) {
    std::vector<Flat> flat(kInstances);
    for (int32_t i = 0; i < kInstances; ++i) {
        Flat& f = flat[static_cast<size_t>(i)];
        for (int k = 0; k < 3; ++k) {
            f.start[k] = static_cast<float>(i % 7) + k;
            f.velocity[k] = 0.01f * k;
            f.accel[k] = 0.001f;
            f.rot[k] = 0.1f * k;
            f.rot_velocity[k] = 0.02f;
            f.rot_accel[k] = 0.0f;
        }
        f.from = 0xFF000000u;
        f.to = 0xFFFFFFFFu;
        f.age = 0;
        f.life = 100000;
    }
    for (auto _ : state) {
        for (Flat& f : flat) {
            // Motion is evaluated in closed form from the age rather than accumulated, with t2
            // holding half the square. For i = 0, k = 1 at age 10: 1 + 0.01 * 10 + 0.001 * 50 =
            // 1.15.
            const float t = f.age, t2 = 0.5f * t * t;
            float T[3], R[3];
            for (int k = 0; k < 3; ++k) {
                T[k] = f.start[k] + f.velocity[k] * t + f.accel[k] * t2;
                R[k] = f.rot[k] + f.rot_velocity[k] * t + f.rot_accel[k] * t2;
            }
            const float sz = std::sin(R[2]), cz = std::cos(R[2]);
            const float sx = std::sin(R[0]), cx = std::cos(R[0]);
            const float sy = std::sin(R[1]), cy = std::cos(R[1]);
            // Rz x Rx, then x Ry (row vectors).
            const float zx[9] = {cz, sz * cx, sz * sx, -sz, cz * cx, cz * sx, 0, -sx, cx};
            // With all angles zero both factors are the identity, and so is their product. The
            // scale is one, so no factor for it appears.
            const float ry[9] = {cy, 0, -sy, 0, 1, 0, sy, 0, cy};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    f.matrix[r * 3 + c] = zx[r * 3] * ry[c] + zx[r * 3 + 1] * ry[3 + c] + zx[r * 3 + 2] * ry[6 + c];
            // With row vectors the translation is applied after the rotation, so it is stored as
            // it is, not rotated.
            f.matrix[9] = T[0], f.matrix[10] = T[1], f.matrix[11] = T[2];
            // Halfway, at t = 50000, u is 0.5 and a channel going from 0 to 255 gives 127.5,
            // stored as 127 because the cast truncates.
            const float u = t / f.life;
            uint32_t out = 0;
            for (int ch = 0; ch < 4; ++ch) {
                const float a = static_cast<float>((f.from >> (8 * ch)) & 0xFF);
                const float b = static_cast<float>((f.to >> (8 * ch)) & 0xFF);
                float v = a + (b - a) * u;
                // The age is tiny beside 1e9, so the stored alpha rounds down to 0 for millions of
                // frames; the multiplication is still carried out, which is what the comparison
                // needs.
                if (ch == 3) v *= std::min(1.0f, t / 1e9f);
                // Clamping comes before the cast and shift: a value above 255 would spill into the
                // next channel, and a negative float has no defined conversion to unsigned.
                out |= static_cast<uint32_t>(std::fmax(0.0f, std::fmin(v, 255.0f))) << (8 * ch);
            }
            f.colour = out;
            // Advanced after use, so the first pass evaluates age 0; ages carry over from one
            // iteration to the next.
            f.age += 1.0f;
        }
        benchmark::DoNotOptimize(flat.data());
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_FlatLoop);

struct Device {
    // The device is created with this window's address. Members are destroyed after the destructor
    // body, so the window still exists while the device is being destroyed.
    BenchWindow window;
    RenderDevice* device = nullptr;
    Device() {
        host::gpu::GpuControl::reset();
        RenderSettings s{};
        RenderSettings::set_defaults(&s);
        device = RenderDevice::create(&window, RenderWindowDesc{640, 360, 0}, s);
        // Publishes the device globally, so only one Device should be alive at a time: a second
        // would replace the pointer, and the destructor of either clears it.
        g_render_system.device = device;
    }
    ~Device() {
        // Cleared before the device is destroyed, so the global does not point at a dead object.
        g_render_system.device = nullptr;
        RenderDevice::destroy(device);
    }
};

std::vector<EffectSpriteInstance> sprite_instances() {
    std::vector<EffectSpriteInstance> v(kInstances, EffectSpriteInstance::empty());
    for (int32_t i = 0; i < kInstances; ++i) {
        EffectSpriteInstance& s = v[static_cast<size_t>(i)];
        // Three unit axis rows and a translation row: instance i sits at x = i, so corner 0 of
        // instance 5 lands at (4.5, -0.5, 0).
        const float t[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {static_cast<float>(i), 0, 0}};
        std::memcpy(s.transform, t, sizeof t);
        const EffectVec2 corners[4] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
        for (int c = 0; c < 4; ++c) s.corner_positions[c] = corners[c], s.corner_colours[c] = 0xFFFFFFFFu;
    }
    return v;
}

void BM_SpriteBuilder(benchmark::State& state) {
    Device d;
    EffectRenderer* renderer = new EffectRenderer(d.device);
    EffectSpriteBuilder builder(renderer);
    EffectSpriteParams params;
    params.billboard = 2;
    const std::vector<EffectSpriteInstance> instances = sprite_instances();
    for (auto _ : state) {
        // The calls nest: the renderer's begin and end enclose the builder's, and the builder is
        // told the number of quads before the first is rendered.
        renderer->begin(nullptr, kNoTexture, kNoTexture, nullptr, nullptr);
        builder.begin(params, kInstances, nullptr);
        for (const EffectSpriteInstance& i : instances) builder.render(params, i, nullptr);
        builder.end(params, nullptr);
        renderer->end();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    // Called before d leaves scope, so the renderer goes while its device still exists.
    renderer->destroy();
}
BENCHMARK(BM_SpriteBuilder);

// The same 96 bytes per quad (corners through the axis rows, colours, texture coordinates)
// written into the same mapped region.
void BM_PlainQuadWrites(benchmark::State& state) {
    Device d;
    EffectRenderer* renderer = new EffectRenderer(d.device);
    const std::vector<EffectSpriteInstance> instances = sprite_instances();
    for (auto _ : state) {
        renderer->begin(nullptr, kNoTexture, kNoTexture, nullptr, nullptr);
        // region() gives a pointer to const, and the cast lets this loop write there directly,
        // bypassing the builder.
        auto* out = const_cast<uint8_t*>(renderer->region());
        for (const EffectSpriteInstance& s : instances) {
            // Four corners of six 4-byte values (position, colour, u, v) make the 96 bytes.
            float v[24];
            const float tu[4] = {s.uv[0], s.uv[0] + s.uv[2], s.uv[0], s.uv[0] + s.uv[2]};
            // The v coordinate runs against y: the two lower corners take the far edge. For a uv
            // of {0, 0, 1, 1}, corner 0 gets (0, 1) and corner 3 gets (1, 0).
            const float tv[4] = {s.uv[1] + s.uv[3], s.uv[1] + s.uv[3], s.uv[1], s.uv[1]};
            for (int c = 0; c < 4; ++c) {
                const float x = s.corner_positions[c].x, y = s.corner_positions[c].y;
                // Corners have no z, so the third axis row is left out of the sum.
                for (int k = 0; k < 3; ++k) v[c * 6 + k] = x * s.transform[0][k] + y * s.transform[1][k] + s.transform[3][k];
                // Copies the colour's bits into the float slot; an assignment would convert the
                // number and change them.
                std::memcpy(&v[c * 6 + 3], &s.corner_colours[c], 4);
                v[c * 6 + 4] = tu[c];
                v[c * 6 + 5] = tv[c];
            }
            std::memcpy(out, v, 96);
            out += 96;
        }
        benchmark::DoNotOptimize(renderer->region());
        renderer->end();
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
    renderer->destroy();
}
BENCHMARK(BM_PlainQuadWrites);

}  // namespace

BENCHMARK_MAIN();
