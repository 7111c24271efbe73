// The fixture world's six planning kernels (path slots, plan lists, move plans, member plans,
// member slots and option choices for 23 entities) on 1 and 4 workers against the same kernels
// over the same records in a plain loop on the calling thread; and writing a frame of 23
// distinct entities against a memcpy of the frame's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/state/jobs/job_system.h"
#include "tests/game/sim/world_fixture.h"

using namespace world_fixture;

namespace {

void BM_KernelsPlainLoop(benchmark::State& state) {
    FixtureWorld w;
    JobSystem* system = JobSystem::create(1);
    for (auto _ : state) w.plan->step_inline(system, w.list, 1.0f / 60);
    w.plan->release();
    JobSystem::destroy(system);
}
BENCHMARK(BM_KernelsPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_KernelsOnWorkers(benchmark::State& state) {
    FixtureWorld w;
    JobSystem* system = JobSystem::create(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) w.plan->step(system, w.list, 1.0f / 60);
    w.plan->release();
    JobSystem::destroy(system);
}
BENCHMARK(BM_KernelsOnWorkers)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FrameWrite(benchmark::State& state) {
    FixtureWorld w;
    ByteBuffer buffer;
    buffer.init();
    const EntityList* cell = &w.list;
    for (auto _ : state) {
        buffer.size = 0;
        benchmark::DoNotOptimize(w.frames.writer.write_frame(&buffer, nullptr, &cell));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * buffer.size);
    buffer.release();
}
BENCHMARK(BM_FrameWrite)->Unit(benchmark::kMicrosecond);

void BM_FrameMemcpy(benchmark::State& state) {
    FixtureWorld w;
    const std::vector<uint8_t> frame = w.frames.write(w.list);
    std::vector<uint8_t> copy(frame.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), frame.data(), frame.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(frame.size()));
}
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
