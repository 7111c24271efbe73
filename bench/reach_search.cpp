// Twenty-two reach searches started together on the job system and then finished, on 1 and on 4
// workers in the same run (the speed-up of 4 workers is the figure that counts), against the
// same searches run one after another on the calling thread.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/state/jobs/job_system.h"
#include "game/types/reach/reach_search.h"

namespace {

constexpr int kSearches = 22;

// Holds everything the searches read and write, and has to stay where it was built: profile and
// speeds lie inside it and the searches keep raw pointers to them, so a copied or moved set would
// still point into the old one.
struct SearchSet {
    std::vector<uint8_t> selector = std::vector<uint8_t>(1920), request = std::vector<uint8_t>(1120);
    alignas(16) float speeds[48] = {};
    TravelProfile profile;
    std::unique_ptr<Component12528> reference = std::make_unique<Component12528>();
    std::vector<std::unique_ptr<Component12528>> movers;
    // Sized up front, so the address &guides[i] handed to a search stays good. movers may grow in
    // the loop because the pointers taken from it are to heap objects.
    std::vector<TargetPoint> guides = std::vector<TargetPoint>(kSearches);
    std::vector<ReachSearch> searches = std::vector<ReachSearch>(kSearches);
    std::vector<std::unique_ptr<ReachResult>> results;
    std::vector<std::unique_ptr<MoverSnapshot>> snapshots;

    SearchSet() {
        profile.init();
        profile.speed_index = {1, 1, {}};
        // The only non-zero speed is entry 1, the number put into speed_index just above.
        speeds[1] = 20.0f;
        straight_line::plan_hold(reference.get(), {0, 0});
        for (int i = 0; i < kSearches; ++i) {
            movers.push_back(std::make_unique<Component12528>());
            straight_line::plan_hold(movers.back().get(), {static_cast<float>(i), 0});
            // Guide i has the x of mover i and lies farther out each time: y is 15 for i = 0 and
            // 25.5 for i = 21, so the searches differ in their input.
            guides[i] = TargetPoint{{static_cast<float>(i), 15.0f + i * 0.5f}, {0, 1}, 0, {}};
            results.push_back(std::make_unique<ReachResult>());
            snapshots.push_back(std::make_unique<MoverSnapshot>());
            ReachSearch& s = searches[i];
            s.init();
            s.params.search_tick = 1000;
            s.params.second_tick = 1200;
            s.profile = &profile;
            s.inputs[ReachSearch::kSelectorSource] = selector.data();
            s.inputs[ReachSearch::kSpeedTable] = speeds;
            s.inputs[ReachSearch::kReferenceMotion] = reference.get();
            s.inputs[ReachSearch::kMoverMotion] = movers.back().get();
            s.inputs[ReachSearch::kRequestSource] = request.data();
            s.inputs[ReachSearch::kGuide] = &guides[i];
        }
    }
};

void BM_ReachSearchesOnWorkers(benchmark::State& state) {
    SearchSet set;
    JobSystem* js = JobSystem::create(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        // Every search is started before one is finished, which lets the jobs overlap; waiting
        // inside this loop would run them in turn. Each has its own result and snapshot, so jobs
        // in flight share inputs but no output.
        for (int i = 0; i < kSearches; ++i) set.searches[i].start(js, set.results[i].get(), set.snapshots[i].get());
        for (int i = 0; i < kSearches; ++i) benchmark::DoNotOptimize(set.searches[i].finish());
    }
    JobSystem::destroy(js);
    state.SetItemsProcessed(state.iterations() * kSearches);
}
// Real time, because work done on worker threads is left out of the default CPU time, which covers
// the calling thread.
BENCHMARK(BM_ReachSearchesOnWorkers)->Arg(1)->Arg(4)->UseRealTime();

// The same kernel runs one after another on this thread, without the job system.
void BM_ReachSearchesInline(benchmark::State& state) {
    SearchSet set;
    for (auto _ : state) {
        for (int i = 0; i < kSearches; ++i) {
            ReachSearch& s = set.searches[i];
            ComponentRef in[kReachInputCount] = {};
            in[kReachParams] = {sizeof s.params, &s.params};
            in[kReachProfile] = {sizeof(TravelProfile), s.profile};
            // kRefInput turns the reference number r into its slot among the kernel inputs. A null
            // reference leaves its slot at the null pointer and zero size set above.
            for (int32_t r = 0; r < ReachSearch::kRefCount; ++r)
                if (s.inputs[r]) in[ReachSearch::kRefInput[r]] = {kReachInputSizes[ReachSearch::kRefInput[r]], const_cast<void*>(s.inputs[r])};
            ComponentRef out[2] = {{sizeof(ReachResult), set.results[i].get()}, {sizeof(MoverSnapshot), set.snapshots[i].get()}};
            reach_search_kernel(0.0f, nullptr, in, nullptr, out);
        }
        benchmark::DoNotOptimize(set.results[0]->found);
    }
    state.SetItemsProcessed(state.iterations() * kSearches);
}
BENCHMARK(BM_ReachSearchesInline)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
