// The culling world's frustum query over 10,000 objects of mixed shapes, against a plain loop that
// tests every object's bounding sphere against the six clip planes, in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "geometry/random.h"
#include "render/culling_world.h"

namespace {

constexpr int32_t kLayers = 6;
constexpr float kFar = 650.0f;  // about a tenth of the objects in view

struct Scene {
    CullingWorld* world = new CullingWorld(2000, 50, 2000, kLayers);
    std::vector<CullingObject*> objects;
    float matrix[16] = {};

    Scene() {
        int32_t s = 2024;
        for (int i = 0; i < 10000; ++i) {
            auto* o = new CullingObject();
            const float p[3] = {lcg31_next_range(s, -1000, 1000), lcg31_next_range(s, -25, 25),
                                lcg31_next_range(s, -1000, 1000)};
            o->set_position(p);
            const int kind = lcg31_next_below(s, 3);
            const float r = lcg31_next_range(s, 0.5f, 8.0f);
            const float size[3] = {r, r, r};
            if (kind == 1) o->set_shape_sphere(r);
            if (kind == 2) o->set_shape_cuboid(size);
            world->add_object(o);
            o->release();  // the world keeps the one reference
            objects.push_back(o);
        }
        // A camera at the origin looking along -z, about 57 degrees high and kFar deep.
        const float f = 1.0f / std::tan(0.5f), aspect = 1.6f, n = 1.0f, far_z = kFar;
        matrix[0] = f / aspect;
        matrix[5] = f;
        matrix[10] = far_z / (n - far_z);
        matrix[11] = n * far_z / (n - far_z);
        matrix[14] = -1.0f;
    }
    ~Scene() { world->release(); }
};

Scene& scene() {
    static Scene s;
    return s;
}

void BM_CullFrustumGrid(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        s.world->cull_frustum(s.matrix, false);
        benchmark::DoNotOptimize(s.world->result_count());
    }
    state.counters["visible"] = s.world->result_count();
}
BENCHMARK(BM_CullFrustumGrid);

// Clip planes as row combinations (row 3 plus or minus rows 0 and 1, row 2, row 3 minus row 2),
// each normalised; a sphere is out when its centre lies further than its radius outside one.
void BM_CullFrustumPlainLoop(benchmark::State& state) {
    Scene& s = scene();
    const float* m = s.matrix;
    float planes[6][4];
    const int rows[6][2] = {{0, 1}, {0, -1}, {1, 1}, {1, -1}, {2, 0}, {2, -1}};
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 4; ++j) {
            const float r = m[4 * rows[i][0] + j];
            planes[i][j] = rows[i][1] == 0 ? r : m[12 + j] + rows[i][1] * r;
        }
        const float len = std::sqrt(planes[i][0] * planes[i][0] + planes[i][1] * planes[i][1] + planes[i][2] * planes[i][2]);
        for (float& v : planes[i]) v /= len;
    }
    std::vector<int32_t> visible;
    visible.reserve(s.objects.size());
    for (auto _ : state) {
        visible.clear();
        for (size_t i = 0; i < s.objects.size(); ++i) {
            const CullingShape& shape = s.objects[i]->current_shape();
            const float* f = shape.position;
            bool in = true;
            for (int p = 0; p < 6 && in; ++p)
                in = planes[p][0] * f[0] + planes[p][1] * f[1] + planes[p][2] * f[2] + planes[p][3] >= -shape.radius;
            if (in) visible.push_back(static_cast<int32_t>(i));
        }
        benchmark::DoNotOptimize(visible.data());
    }
    state.counters["visible"] = static_cast<double>(visible.size());
}
BENCHMARK(BM_CullFrustumPlainLoop);

}  // namespace

BENCHMARK_MAIN();
