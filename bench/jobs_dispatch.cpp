// Dispatching 128 per-entity jobs to the job system and waiting for them, against running the same
// kernels over the same records in a plain loop on the calling thread: the node-trail kernel, and
// a kernel of about 10 microseconds, on 1 and 4 workers. The calling thread and the one-worker
// system's worker are held on the closest pair of processors (see Placement).
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "anim/model_link.h"
#include "game/state/jobs/job_producer.h"
#include "game/state/jobs/node_trail.h"
#include "host/thread/thread.h"
#include "render/pose.h"

namespace {

constexpr int kEntities = 128;

// About 10 microseconds of dependent arithmetic on one float.
constexpr int kHeavySteps = 5400;
void heavy_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 4);
    kernel_check_size(out[0], 4);
    float x = *in[0].as<const float>();
    for (int i = 0; i < kHeavySteps; ++i) x = x * 0.9999999f + 0.5f;
    *out[0].as<float>() = x;
}
const JobTypeDescriptor kHeavyType = make_job_type(heavy_kernel, 0xBE7C);
struct HeavyOwner {
    ComponentTable* values;
};
const JobRef kHeavyRefs[] = {{JobRefSource::kTableElement, offsetof(HeavyOwner, values), 4, 0, nullptr}};
const char kTag[] = "bench";
const JobKind kHeavyKind{&kHeavyType, JobArgument::kEntity, 0, kHeavyRefs, 1, kHeavyRefs, 1, kTag};

struct World {
    ComponentTable* stats = ComponentTable::create(16, sizeof(NodeTrailStats), kEntities);
    ComponentTable* nodes = ComponentTable::create(2, sizeof(NodeIndexSet), kEntities);
    ComponentTable* trails = ComponentTable::create(16, sizeof(NodeTrail), kEntities);
    ComponentTable* links = ComponentTable::create(8, sizeof(ModelLink), kEntities);
    ComponentTable* values = ComponentTable::create(4, 4, kEntities);
    std::vector<Pose*> poses;
    EntityList list = EntityList::make();

    World() {
        for (int e = 0; e < kEntities; ++e) {
            *static_cast<NodeTrailStats*>(stats->insert(e)) = NodeTrailStats{};
            *static_cast<NodeTrail*>(trails->insert(e)) = NodeTrail::make_default();
            auto* j = static_cast<NodeIndexSet*>(nodes->insert(e));
            for (int k = 0; k < 8; ++k) j->joints[k] = static_cast<int16_t>(k * 5);
            Pose* p = Pose::create(40, 40);
            for (int k = 0; k < 40; ++k) p->world(k)[12] = static_cast<float>(k), p->world(k)[13] = 0.05f * k;
            poses.push_back(p);
            *static_cast<ModelLink*>(links->insert(e)) = ModelLink{p, nullptr};
            *static_cast<float*>(values->insert(e)) = static_cast<float>(e);
            list.push(static_cast<EntityIndex>(e));
        }
    }
    ~World() {
        for (Pose* p : poses) Pose::free(p);
        for (ComponentTable* t : {stats, nodes, trails, links, values}) ComponentTable::destroy(t);
    }
    void attach(NodeTrailJobs& jobs) {
        jobs.stats_table = stats, jobs.node_table = nodes, jobs.trail_table = trails, jobs.pose_table = links;
    }
};

World& world() {
    static World w;
    return w;
}

// The processors this process may run on, lowest first (at most `max`).
uint32_t allowed_processors(uint32_t* numbers, uint32_t max) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
    uint32_t n = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && n < max; ++cpu)
        if (CPU_ISSET(cpu, &set)) numbers[n++] = static_cast<uint32_t>(cpu);
    return n;
}

// Keeps the calling thread on one processor from now on.
bool hold_on(uint32_t processor) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(static_cast<int>(processor), &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Where the threads run. The scheduler may put the dispatching thread and the worker on
// processors that share no cache, and a line then takes several times as long to move between
// them (on a shared machine the distance differs from pair to pair and may change from one run to
// the next), so the one-worker figures would tell more of the placement than of the job system.
// At the start the two processors of this process's set between which a word comes back fastest
// are measured: this thread (every loop and every dispatch) stays on the first, and the
// one-worker system's worker on the second.
struct Placement {
    bool placed = false;
    uint32_t producer = 0;
    uint32_t worker = 0;
    double round_trip_ns = 0.0;
};

// Nanoseconds per round trip of a word bounced between threads held on processors a and b.
double round_trip_ns(uint32_t a, uint32_t b) {
    constexpr int kTrips = 2000;
    alignas(64) std::atomic<int> word{0};
    std::atomic<bool> ready{false};
    std::thread echo([&] {
        hold_on(b);
        ready.store(true);
        for (int i = 0; i < kTrips; ++i) {
            while (word.load(std::memory_order_acquire) != 1) {
            }
            word.store(0, std::memory_order_release);
        }
    });
    while (!ready.load()) {
    }
    hold_on(a);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTrips; ++i) {
        word.store(1, std::memory_order_release);
        while (word.load(std::memory_order_acquire) != 0) {
        }
    }
    const auto end = std::chrono::steady_clock::now();
    echo.join();
    return std::chrono::duration<double, std::nano>(end - start).count() / kTrips;
}

const Placement& placement() {
    static const Placement chosen = [] {
        Placement p;
        uint32_t cpus[64];
        const uint32_t n = allowed_processors(cpus, 64);
        if (n < 2 || n > 8) return p;  // none to choose, or too many pairs to measure at start
        for (uint32_t i = 0; i < n; ++i)
            for (uint32_t j = i + 1; j < n; ++j) {
                // The middle of three measurements, so that one disturbed by another program
                // neither picks a pair nor rules it out.
                double t[3];
                for (double& v : t) v = round_trip_ns(cpus[i], cpus[j]);
                std::sort(t, t + 3);
                if (!p.placed || t[1] < p.round_trip_ns) p = Placement{true, cpus[i], cpus[j], t[1]};
            }
        if (!hold_on(p.producer)) p.placed = false;
        return p;
    }();
    return chosen;
}

// A job that keeps the worker running it on the processor given in its input: run on the
// one-worker system, it places that system's only worker.
void hold_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    hold_on(*in[0].as<const uint32_t>());
}
const JobTypeDescriptor kHoldType = make_job_type(hold_kernel, 0x401D);
struct HoldOwner {
    uint32_t processor;
};
const JobRef kHoldRefs[] = {{JobRefSource::kOwnerValue, offsetof(HoldOwner, processor), 4, 0, nullptr}};
const JobKind kHoldKind{&kHoldType, JobArgument::kEntity, 0, kHoldRefs, 1, nullptr, 0, kTag};

void place_only_worker(JobSystem* js, uint32_t processor) {
    HoldOwner owner{processor};
    EntityList one = EntityList::make();
    one.push(0);
    JobProducer p(&kHoldKind);
    p.dispatch(js, &owner, one);
    p.wait();
}

JobSystem* system_with(int workers) {
    static JobSystem* systems[5] = {};
    if (!systems[workers]) {
        systems[workers] = JobSystem::create(workers);
        const Placement& p = placement();
        if (workers == 1 && p.placed) place_only_worker(systems[workers], p.worker);
    }
    return systems[workers];
}

void note_placement(benchmark::State& state) {
    const Placement& p = placement();
    if (!p.placed) return;
    state.counters["producer_cpu"] = p.producer;
    state.counters["worker_cpu"] = p.worker;
    state.counters["pair_round_trip_ns"] = p.round_trip_ns;
}

// The same records run one after another on this thread.
void run_loop(const JobRecord* records, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        JobRecord& r = const_cast<JobRecord&>(records[i]);
        job_type_kernel(r.context.descriptor)(0.0f, &r.context, r.inputs, nullptr, r.outputs);
    }
}

// The plain loop: the kernel called on each entity's values, with references this loop takes
// from the tables itself (no job records, no producer, no job system).
void BM_NodeTrailLoop(benchmark::State& state) {
    placement();
    World& w = world();
    NodeTrailParams params{};
    for (float& h : params.height_threshold) h = 0.15f;
    params.orientation_scale = 1.0f;
    params.step = 0.016f;
    struct Refs {
        EntityContext context;
        ComponentRef in[5];
        ComponentRef out[2];
    };
    std::vector<Refs> refs(kEntities);
    for (int e = 0; e < kEntities; ++e) {
        Refs& r = refs[static_cast<size_t>(e)];
        r.context = EntityContext{g_node_trail_job_type, 8};
        void* stats = w.stats->element(static_cast<uint32_t>(e));
        void* trail = w.trails->element(static_cast<uint32_t>(e));
        Pose* pose = static_cast<ModelLink*>(w.links->element(static_cast<uint32_t>(e)))->pose;
        r.in[0] = ComponentRef{sizeof params, &params};
        r.in[1] = ComponentRef{w.nodes->stride, w.nodes->element(static_cast<uint32_t>(e))};
        r.in[2] = ComponentRef{w.stats->stride, stats};
        r.in[3] = ComponentRef{w.trails->stride, trail};
        r.in[4] = ComponentRef{pose->block_size(), pose};
        r.out[0] = r.in[2];
        r.out[1] = r.in[3];
    }
    for (auto _ : state) {
        for (Refs& r : refs) node_trail_kernel(0.0f, &r.context, r.in, nullptr, r.out);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_NodeTrailJobs(benchmark::State& state) {
    World& w = world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    if (state.range(0) == 1) note_placement(state);
    NodeTrailJobs jobs;
    w.attach(jobs);
    for (auto _ : state) {
        jobs.dispatch(w.list, 0.016f, js);
        jobs.wait();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_HeavyLoop(benchmark::State& state) {
    World& w = world();
    HeavyOwner owner{w.values};
    JobProducer p(&kHeavyKind);
    p.build(system_with(1), &owner, w.list);
    for (auto _ : state) {
        run_loop(p.records(), p.record_count());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

void BM_HeavyJobs(benchmark::State& state) {
    World& w = world();
    HeavyOwner owner{w.values};
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    JobProducer p(&kHeavyKind);
    for (auto _ : state) {
        p.dispatch(js, &owner, w.list);
        p.wait();
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

// The fixed cost of one dispatch and wait: one job of a kernel that does next to nothing.
void tiny_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_copy_output(in[0], out[0]);
    *out[0].as<float>() += 1.0f;
}
const JobTypeDescriptor kTinyType = make_job_type(tiny_kernel, 0x7147);
const JobKind kTinyKind{&kTinyType, JobArgument::kEntity, 0, kHeavyRefs, 1, kHeavyRefs, 1, kTag};

void BM_HandOff(benchmark::State& state) {
    World& w = world();
    HeavyOwner owner{w.values};
    JobSystem* js = system_with(1);
    JobProducer p(&kTinyKind);
    EntityList one = EntityList::make();
    one.push(0);
    for (auto _ : state) {
        p.dispatch(js, &owner, one);
        p.wait();
    }
}

BENCHMARK(BM_HandOff)->UseRealTime();
BENCHMARK(BM_NodeTrailLoop);
BENCHMARK(BM_NodeTrailJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_HeavyLoop);
BENCHMARK(BM_HeavyJobs)->Arg(1)->Arg(4)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
