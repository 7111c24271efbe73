// The ground-path kernel over 128 entities on 32-sample rings, dispatched to the job system on
// 1 and 4 workers in the same run (target: 4 workers at least 2.5x one), beside the same kernels
// run in a plain loop on the calling thread.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/types/ground_path.h"

namespace {

constexpr int kEntities = 128;

// The jobs hold plain pointers to these tables, and the records built from them refer to table
// contents, so the world has to outlive every dispatch.
struct World {
    std::unique_ptr<GroundPathJobs> jobs = std::make_unique<GroundPathJobs>();
    ComponentTable* subjects = ComponentTable::create(16, sizeof(Component448), kEntities);
    ComponentTable* rings = ComponentTable::create(8, sizeof(void*), kEntities);
    ComponentTable* positions = ComponentTable::create(4, 8, kEntities);
    ComponentTable* paths = ComponentTable::create(16, sizeof(GroundPath), kEntities);
    std::vector<TimeSampleRing*> owned;
    EntityList list = EntityList::make();

    World() {
        jobs->tuning = {};
        jobs->tuning.split_time = 0.05f;
        jobs->tuning.split_distance = 0.2f;
        jobs->tuning.speed_low = 1.0f;
        jobs->tuning.speed_lower = 0.5f;
        jobs->tuning.speed_high = 30.0f;
        jobs->boundary.distance = 10.0f;
        jobs->enable.time = 1;
        jobs->context.set_number(context_keys::kSideNumber, 1.0);
        jobs->subjects = subjects;
        jobs->rings = rings;
        jobs->positions = positions;
        jobs->paths = paths;
        for (int e = 0; e < kEntities; ++e) {
            auto* s = static_cast<Component448*>(subjects->insert(e));
            Component448::init_default(0, s);
            s->owner_key.bits = 1;
            // Counted from one, so each entity has a different, non-zero owner.
            s->owner.bits = e + 1;
            TimeSampleRing* r = TimeSampleRing::create(32);
            // A bouncing course: a launch, a bounce at sample 12 and a roll out.
            for (int i = 0; i < 32; ++i) {
                const float t = 0.1f * i;
                // The first arc peaks at 3.0 at sample 6 and is back near zero at sample 12. The
                // second peaks at 0.8 at sample 22 and ends at about 0.13 at sample 31, just above
                // the ground.
                const float h = i < 12 ? 3.0f * std::sin(3.14159f * i / 12.0f) : 0.8f * std::sin(3.14159f * (i - 12) / 20.0f);
                // The 32 pushes match the size the ring was created with. Stamps run from 0 to
                // 3100 while t runs from 0 to 3.1, and the heading turns by 0.05 radians per
                // entity, a little over a full circle across the 128.
                r->push(i * 100, 2.0f * t * std::cos(0.05f * e), h, 2.0f * t * std::sin(0.05f * e) + 0.1f * i * i);
            }
            owned.push_back(r);
            // The table element is just the pointer, copied in as bytes. The ring lives outside
            // the table and is destroyed through owned.
            std::memcpy(rings->insert(e), &r, sizeof r);
            auto* p = static_cast<float*>(positions->insert(e));
            p[0] = 40.0f + e;
            p[1] = -40.0f;
            paths->insert(e);
            list.push(static_cast<EntityIndex>(e));
            jobs->sides.elements[0].push(static_cast<EntityIndex>(e));
        }
    }
    ~World() {
        // Goes first, while the rings and tables that the records refer to still exist. The
        // benchmarks have released the producer already, so this is a second call.
        jobs->producer.release();
        for (TimeSampleRing* r : owned) TimeSampleRing::destroy(r);
        for (ComponentTable* t : {subjects, rings, positions, paths}) ComponentTable::destroy(t);
    }
};

void BM_GroundPathWorkers(benchmark::State& state) {
    World world;
    JobSystem* js = JobSystem::create(static_cast<int32_t>(state.range(0)));
    for (auto _ : state) {
        world.jobs->producer.dispatch(js, world.jobs.get(), world.list);
        world.jobs->producer.wait();
    }
    // Done here because the world's destructor runs only after the job system below is gone.
    world.jobs->producer.release();
    JobSystem::destroy(js);
    const auto* p = static_cast<const GroundPath*>(world.paths->element(5));
    state.counters["samples"] = p->count;
    state.SetItemsProcessed(state.iterations() * kEntities);
}
// Real time is measured because the work happens on the workers; the calling thread's processor
// time would leave it out.
BENCHMARK(BM_GroundPathWorkers)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_GroundPathPlainLoop(benchmark::State& state) {
    World world;
    JobSystem* js = JobSystem::create(1);
    // Builds the records without dispatching them, so the loop below can call the kernel on them
    // directly. They are used until the release after the loop.
    world.jobs->producer.build(js, world.jobs.get(), world.list);
    JobRecord* records = world.jobs->producer.records();
    for (auto _ : state) {
        for (int i = 0; i < kEntities; ++i)
            ground_path_kernel(0.0f, &records[i].context, records[i].inputs, nullptr, records[i].outputs);
        benchmark::ClobberMemory();
    }
    world.jobs->producer.release();
    JobSystem::destroy(js);
    state.SetItemsProcessed(state.iterations() * kEntities);
}
BENCHMARK(BM_GroundPathPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
