// The instance and part kernels of an instanced model set: 20,000 instances over 12 parts (one
// per group and kind), run by the job system on 1 and 4 workers and, as the baseline, the same
// kernels over the same records in a plain loop on the calling thread.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "anim/models/baked_clips.h"
#include "anim/models/instance_blob.h"
#include "anim/models/model_set.h"
#include "game/state/jobs/job_system.h"
#include "render/pose.h"

namespace {

class BenchResources : public ModelSetResources {
public:
    BenchResources() {
        const char* names[2] = {"root", "head"};
        const int16_t parents[2] = {kInvalidJoint, 0};
        skeleton = Pose::create(NameArg(), 2, names, parents, nullptr, true);
        model.skeleton = skeleton;
        model.sub_meshes.push_back(ModelSubMesh{0, {-1, 0, -1, 0}, {1, 2, 1, 0}, {1, 2}, 0, {36, 1, 0, 0}, 1});
        model.sub_meshes.push_back(ModelSubMesh{1, {-1, 0, -1, 0}, {1, 2, 1, 0}, {3, 4}, 0, {12, 1, 0, 0}, 1});
    }
    ~BenchResources() override { Pose::free(skeleton); }
    ModelData* acquire_model(const char*) override { return &model; }
    void release_model(ModelData*) override {}
    int32_t acquire_texture(const char* name) override { return ids.try_emplace(name, static_cast<int32_t>(ids.size()) + 1).first->second; }
    void release_texture(int32_t) override {}
    bool texture_loaded(int32_t) override { return true; }

    Pose* skeleton;
    ModelData model;
    std::map<std::string, int32_t> ids;
};

struct Fixture {
    BenchResources res;
    std::vector<unsigned char> animation, blob;
    ModelFrameBlock frame{{0, 1, 0, 0}, {8, 16, 24, 32}};
    std::unique_ptr<InstancedModelSet> set;

    explicit Fixture(JobSystem* jobs) {
        ModelSetDesc d;
        for (int k = 0; k < 6; ++k) {
            ModelEntryDesc e;
            e.name = k == 0 ? "base" : "part";
            e.model_name = "m";
            e.variant_names = {"v"};
            e.texture_names[0] = {"t" + std::to_string(k) + "a", "t" + std::to_string(k) + "b"};
            e.texture_names[2] = {"n" + std::to_string(k)};
            e.choices = {0};
            e.variant_count_a = 1;
            e.variant_count_b = 1;
            d.kinds[k] = {e};
        }
        AnimationFile f;
        f.joints = {"root", "head"};
        f.clips = {{"walk", 0, 30, 1}, {"run", 30, 60, 1}};
        f.poses.assign(60 * 2, BakedElement{{0, 0, 0, 1}, {0, 0, 0, 0}});
        animation = write_animation_file(f);
        std::vector<InstanceRecord> recs;
        for (int i = 0; i < 20000; ++i)
            recs.push_back(make_instance_record(static_cast<float>(i % 200) * 0.3f - 30, static_cast<float>(i % 3),
                                                static_cast<float>(i / 200) * 0.3f - 15, "base", "v", (i % 2) << 1, 0.5f));
        blob = write_instance_blob(recs);
        InstancedModelSetConfig c;
        c.resources = &res;
        c.jobs = jobs;
        c.random_seed = 77;
        c.variants_enabled = true;
        c.no_instance_file = true;
        set = std::make_unique<InstancedModelSet>(c, d);
        set->set_frame_block(&frame);
        set->set_animation_file(animation.data(), static_cast<int64_t>(animation.size()), true);
        set->finish_loading();
        set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
        set->assign_clips({"walk", "run"}, {"run"}, true);
        for (ModelSetInstance& m : set->instances) m.delay_remaining = 0;
    }
};

constexpr float kStep = 1.0f / 30.0f;

void BM_ModelKernelsPlainLoop(benchmark::State& state) {
    Fixture f(nullptr);
    for (auto _ : state) {
        f.set->run_frame_jobs_inline(kStep);
        benchmark::DoNotOptimize(f.set->instance_buffer.used.load());
    }
    state.SetItemsProcessed(state.iterations() * 20000);
}
// Each case reports the median of five repetitions: a neighbour's burst on a shared processor or
// cache in one repetition moves the median little, so the ratio of one run stays comparable.
BENCHMARK(BM_ModelKernelsPlainLoop)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ModelKernelsJobSystem(benchmark::State& state) {
    JobSystem* jobs = JobSystem::create(static_cast<int32_t>(state.range(0)));
    {
        Fixture f(jobs);
        for (auto _ : state) {
            f.set->run_frame_jobs(kStep);
            f.set->wait_frame_jobs();
            benchmark::DoNotOptimize(f.set->instance_buffer.used.load());
        }
    }
    JobSystem::destroy(jobs);
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ModelKernelsJobSystem)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

// The engine's frame since the script step ends with every job handed over run: the set's own
// (sleeping) wait, the job system's wait for whatever is left, then the scene frame's draw, whose
// wait finds nothing. Against BM_ModelKernelsJobSystem, what the added wait costs a frame with a
// model set.
void BM_ModelKernelsWaitedByTheStep(benchmark::State& state) {
    JobSystem* jobs = JobSystem::create(static_cast<int32_t>(state.range(0)));
    {
        Fixture f(jobs);
        for (auto _ : state) {
            f.set->run_frame_jobs(kStep);
            f.set->wait_frame_jobs();
            jobs->wait_idle();
            f.set->wait_frame_jobs();
            benchmark::DoNotOptimize(f.set->instance_buffer.used.load());
        }
    }
    JobSystem::destroy(jobs);
    state.SetItemsProcessed(state.iterations() * 20000);
}
BENCHMARK(BM_ModelKernelsWaitedByTheStep)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(0.2)->Repetitions(5)->ReportAggregatesOnly(true);

// The same wait in a frame where nothing runs (no set, no script jobs), on 14 workers.
void BM_WaitIdleWithNothingRunning(benchmark::State& state) {
    JobSystem* jobs = JobSystem::create(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) jobs->wait_idle();
    JobSystem::destroy(jobs);
}
BENCHMARK(BM_WaitIdleWithNothingRunning)->Arg(14)->Unit(benchmark::kNanosecond);

}  // namespace


namespace {
void BM_ModelInstanceKernelOnly(benchmark::State& state) {
    Fixture f(nullptr);
    const int32_t parts = f.set->part_job_count;
    f.set->part_job_count = 0;
    for (auto _ : state) f.set->run_frame_jobs_inline(kStep);
    f.set->part_job_count = parts;
}
BENCHMARK(BM_ModelInstanceKernelOnly)->Unit(benchmark::kMicrosecond);
}  // namespace
BENCHMARK_MAIN();
