// SurfaceLibrary::build: 8 scales of 30 groups of 12 points, fitted and meshed as one job per scale each, on 1 and
// on 4 workers in the same run (the 4-worker build should take under 1/2.5 of the 1-worker time).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/state/jobs/job_system.h"
#include "game/types/surfaces/surface_library.h"

namespace {

void fill(SurfaceLibrary& lib) {
    for (int g = 0; g < 30; ++g) {
        NameHandle* name = StringPool::instance().intern(("group_" + std::to_string(g)).c_str());
        for (int p = 0; p < 12; ++p) {
            SurfaceSample* s = lib.add_sample(nullptr);
            s->group = name;
            s->position[0] = static_cast<float>(p % 4) + static_cast<float>(g);
            s->position[1] = static_cast<float>((p * 5 + g) % 7) * 0.05f;
            s->position[2] = static_cast<float>(p / 4);
            s->normal_hint[1] = 1.0f;
        }
    }
}

void BM_SurfaceLibraryBuild(benchmark::State& state) {
    JobSystem* jobs = JobSystem::create(static_cast<int32_t>(state.range(0)));
    {
        auto lib = std::make_unique<SurfaceLibrary>(jobs);
        fill(*lib);
        const float scales[8] = {0.5f, 0.75f, 1.0f, 1.25f, 1.5f, 2.0f, 2.5f, 3.0f};
        int32_t seed = 1;
        for (auto _ : state) {
            lib->build(scales, 8, seed++);
            benchmark::DoNotOptimize(lib->group_set(1.0f)->groups.count);
        }
    }
    JobSystem::destroy(jobs);
}
BENCHMARK(BM_SurfaceLibraryBuild)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
