// Skinning 22 models of 8,000 vertices (one to four influences, 96 bones) into one mapped window,
// against a plain scalar loop over the same vertices that computes the same outputs (its own
// code: per-vertex loops over the influences, scalar matrix blend, no shared helpers), in one run:
// the skinning pass on the calling thread, split over 4 threads of the benchmark's own, and run as
// one job per model on the engine's job system with 1 and 4 workers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "anim/skinning/skinning.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_system.h"
#include "render/pose.h"
#include "script/binding/arena.h"

namespace {

constexpr int kModels = 22, kVertices = 8000, kBones = 96;

// One model's mesh bytes together with the descriptors that refer to them. The descriptors point
// at each other inside the object, so a Model must not be moved or copied once the Scene
// constructor has linked it; the scene holds each one by unique_ptr for that reason.
struct Model {
    std::vector<unsigned char> mesh;
    SkinDrawItem item{};
    int32_t offsets[2] = {0, 0};
    uint16_t stamps[2] = {0, 0};
    SkinPart part{};
    SkinMeshBlock block{};
    SkinBox abs{}, rel{};
    SkinBounds bounds{};
    SkinnedModelFields model{};
};

struct Scene {
    Pose* pose = Pose::create(kBones, kBones);
    // Room for 96 matrices of 64 bytes plus 256 bytes for the count and the joint indices, which
    // take 192. The size is a multiple of 64, as aligned_alloc expects.
    unsigned char* binding_bytes = static_cast<unsigned char*>(std::aligned_alloc(64, 64 * (kBones + 4)));
    std::vector<std::unique_ptr<Model>> models;
    // Exactly one round of output: 32 bytes for each of 176,000 vertices, 5,632,000 bytes in all.
    unsigned char* window = static_cast<unsigned char*>(std::aligned_alloc(64, 32 * kVertices * kModels));
    alignas(64) float palette[kBones * 16];

    Scene() {
        std::mt19937 rng(1);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int j = 0; j < kBones; ++j) {
            float* m = pose->world_matrix(j);
            // The fourth element of each row is 0, 0, 0, 1, so the random matrices stay affine and
            // no division by w is needed.
            for (int e = 0; e < 16; ++e) m[e] = (e % 4 == 3) ? (e == 15 ? 1.0f : 0.0f) : u(rng);
        }
        auto* b = reinterpret_cast<SkinBinding*>(binding_bytes);
        b->count = kBones;
        for (int j = 0; j < kBones; ++j) const_cast<int16_t*>(b->joints())[j] = static_cast<int16_t>(j);
        float* bind = const_cast<float*>(b->bind_matrices());
        for (int j = 0; j < kBones; ++j) {
            std::memset(bind + 16 * j, 0, 64);
            // With identity bind matrices and joint j mapped to bone j, a bone's skinning matrix
            // is just its joint's world matrix. That is why the scalar palette below can be copied
            // from the pose.
            bind[16 * j] = bind[16 * j + 5] = bind[16 * j + 10] = bind[16 * j + 15] = 1.0f;
        }
        // The palette the scalar loop uses: world less the reference joint's translation.
        for (int j = 0; j < kBones; ++j) {
            std::memcpy(palette + 16 * j, pose->world_matrix(j), 64);
            // The subtraction changes only the copy, so joint 0's translation in the pose stays
            // intact for the later bones; palette entry 0 ends with a translation of zero.
            for (int c = 0; c < 3; ++c) palette[16 * j + 12 + c] -= pose->world_matrix(0)[12 + c];
        }
        for (int i = 0; i < kModels; ++i) {
            auto m = std::make_unique<Model>();
            const int per = kVertices / 4;
            m->mesh.assign(SkinMesh::size_for(kVertices, 0), 0);
            auto* h = reinterpret_cast<SkinMesh*>(m->mesh.data());
            h->narrow_count = kVertices;
            // Four groups of 2000 vertices in a row, group k having k + 1 influences. The counts
            // add up to narrow_count, which scalar_loop needs to find each vertex's group.
            for (int k = 0; k < 4; ++k) h->counts[k] = per;
            // Vertices of 48 bytes start at byte 816 and are followed by 10 bytes of bone indices
            // per vertex. scalar_loop walks the same layout, so the two places must change
            // together.
            unsigned char* v = m->mesh.data() + 816;
            unsigned char* bi = v + 48 * kVertices;
            for (int n = 0; n < kVertices; ++n) {
                SkinInputVertex x{};
                for (int c = 0; c < 3; ++c) x.position[c] = u(rng), x.normal[c] = u(rng), x.tangent[c] = u(rng) * 0.5f;
                // The four weights add up to 65535, that is 1.0. Groups with fewer influences use
                // only the first ones: two influences give 50000 / 65535, about 0.76, and
                // scalar_loop does not rescale them.
                x.weight0 = 30000, x.weight1 = 20000, x.weight2 = 10000, x.weight3 = 5535;
                x.sign_word = 1;
                std::memcpy(v + 48 * n, &x, 48);
                // Five indices are written for each vertex because the stride has room for five,
                // although no group here uses more than four.
                for (int k = 0; k < 5; ++k) {
                    const uint16_t bone = static_cast<uint16_t>(rng() % kBones);
                    std::memcpy(bi + 10 * n + 2 * k, &bone, 2);
                }
            }
            // From here on the descriptors hold addresses inside *m. Moving the unique_ptr into
            // models later leaves the object itself in place.
            m->item = {m->offsets, m->stamps, 0};
            m->part = {kVertices, 0, nullptr, h, &m->item, 1, 0, 0};
            m->block = {1, &m->part};
            m->bounds = {1, &m->abs, &m->rel};
            m->model.mesh_count = 1;
            m->model.stamp = 1;
            m->model.blocks = &m->block;
            models.push_back(std::move(m));
        }
    }
    ~Scene() {
        Pose::free(pose);
        std::free(binding_bytes);
        std::free(window);
    }
    const SkinBinding* binding() const { return reinterpret_cast<const SkinBinding*>(binding_bytes); }
};

// Built on the first call. The benchmarks call it before their loops, so the setup is not timed.
Scene& scene() {
    static Scene s;
    return s;
}

// The plain loop: per vertex, the influence count from its group, a scalar blend and transform.
void scalar_loop(Scene& s) {
    unsigned char* out = s.window;
    for (auto& m : s.models) {
        const auto* h = reinterpret_cast<const SkinMesh*>(m->mesh.data());
        const unsigned char* v = m->mesh.data() + 816;
        const unsigned char* bi = v + 48 * h->narrow_count;
        // group and left track the position in the runs of equal influence count. The loop below
        // steps past groups that are used up or empty.
        int group = 0, left = h->counts[0];
        for (int n = 0; n < h->narrow_count; ++n, v += 48, bi += 10, out += 32) {
            while (left == 0) left = h->counts[++group];
            --left;
            const int k = group + 1;
            SkinInputVertex x;
            std::memcpy(&x, v, 48);
            const uint16_t w[5] = {x.weight0, x.weight1, x.weight2, x.weight3, x.weight4};
            float mat[16] = {};
            for (int i = 0; i < k; ++i) {
                uint16_t bone;
                std::memcpy(&bone, bi + 2 * i, 2);
                // A single influence counts fully, whatever weight is stored; using weight0 would
                // shrink the vertex to 30000 / 65535, about 0.46.
                const float wt = k == 1 ? 1.0f : w[i] / 65535.0f;
                for (int e = 0; e < 16; ++e) mat[e] += wt * s.palette[16 * bone + e];
            }
            SkinnedVertex o;
            for (int c = 0; c < 3; ++c) {
                o.position[c] = x.position[0] * mat[c] + x.position[1] * mat[4 + c] + x.position[2] * mat[8 + c] + mat[12 + c];
                o.normal[c] = x.normal[0] * mat[c] + x.normal[1] * mat[4 + c] + x.normal[2] * mat[8 + c];
                const float t = x.tangent[0] * mat[c] + x.tangent[1] * mat[4 + c] + x.tangent[2] * mat[8 + c];
                // Quantizes to 16 bits after adding a half, so 0.5 becomes 16384. A value of 1.0
                // gives 32768 and needs the clamp below, as the cast to int16_t would otherwise
                // overflow.
                float q = std::nearbyint(t * 32767.0f + 0.5f);
                q = q > 32767.0f ? 32767.0f : (q < -32768.0f ? -32768.0f : q);
                o.tangent[c] = static_cast<int16_t>(q);
            }
            o.sign_word = x.sign_word;
            std::memcpy(out, &o, 32);
        }
    }
    benchmark::DoNotOptimize(s.window);
}

// Skins models first, first + step and so on. With step 4 the 22 models split into shares of 6, 6,
// 5 and 5. Several threads may run this at once on the same reservation.
void skin_range(Scene& s, VertexReservation* w, int first, int step) {
    // Each thread has its own scratch memory, so concurrent calls do not share an arena. It is
    // reused on every call, and nothing taken from it may be kept after scope.end.
    alignas(64) static thread_local unsigned char memory[16384];
    Arena arena;
    arena.init(memory, sizeof memory);
    ArenaScope scope;
    scope.begin(&arena, 0);
    for (int i = first; i < kModels; i += step) {
        Model& m = *s.models[i];
        Skinning::skin_model(&scope, w, s.pose, s.binding(), &m.bounds, &m.model, 0, nullptr);
    }
    scope.end();
}

void BM_ScalarLoop(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) scalar_loop(s);
    state.SetItemsProcessed(state.iterations() * kModels * kVertices);
}
BENCHMARK(BM_ScalarLoop)->Unit(benchmark::kMicrosecond);

void BM_SkinOneWorker(benchmark::State& state) {
    Scene& s = scene();
    VertexReservation w{nullptr, s.window, 0, 0, 32u * kVertices * kModels, 0};
    // The counter points at the reservation's own used field, so w has to stay at this address
    // while skinning uses it.
    w.counter = &w.used;
    for (auto _ : state) {
        // The window holds just one round, so each round has to start again from zero.
        w.used = 0;
        skin_range(s, &w, 0, 1);
    }
    state.SetItemsProcessed(state.iterations() * kModels * kVertices);
}
BENCHMARK(BM_SkinOneWorker)->Unit(benchmark::kMicrosecond);

// Four threads started once that wait for a new round, skin their share of the models (every
// fourth) and report back; the round is what is timed.
struct WorkerPool {
    std::atomic<int> round{0}, done{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    VertexReservation* window = nullptr;
    WorkerPool() {
        for (int k = 0; k < 4; ++k)
            threads.emplace_back([this, k] {
                // round also starts at 0, so a new thread waits until the first run.
                int seen = 0;
                for (;;) {
                    int r;
                    while ((r = round.load(std::memory_order_acquire)) == seen && !stop.load()) std::this_thread::yield();
                    // The wait ends for a new round or for stop, so stop is checked again before
                    // any work is done.
                    if (stop.load()) return;
                    seen = r;
                    skin_range(scene(), window, k, 4);
                    // The release half of this step pairs with the acquire load in run, so the
                    // vertices a thread wrote are visible once run has counted all four.
                    done.fetch_add(1, std::memory_order_acq_rel);
                }
            });
    }
    // window and done must be set before round is raised, because raising it starts the threads; a
    // later reset of done could wipe out a report and leave the wait below hanging. run returns
    // only after all four reports, so rounds never overlap.
    void run(VertexReservation* w) {
        window = w;
        done.store(0);
        round.fetch_add(1, std::memory_order_acq_rel);
        while (done.load(std::memory_order_acquire) < 4) std::this_thread::yield();
    }
    ~WorkerPool() {
        // stop has to be set before the joins, since the threads otherwise keep waiting for
        // another round.
        stop.store(true);
        for (auto& t : threads) t.join();
    }
};

void BM_SkinFourWorkers(benchmark::State& state) {
    Scene& s = scene();
    VertexReservation w{nullptr, s.window, 0, 0, 32u * kVertices * kModels, 0};
    w.counter = &w.used;
    // Declared after w, so it is destroyed first and its threads are joined while the reservation
    // still exists. Starting the threads here also keeps that cost out of the timed rounds.
    WorkerPool pool;
    for (auto _ : state) {
        w.used = 0;
        pool.run(&w);
    }
    state.SetItemsProcessed(state.iterations() * kModels * kVertices);
}
// Real time is used because the work happens on other threads, and the calling thread's CPU time
// would not measure it.
BENCHMARK(BM_SkinFourWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One job per model on the engine's job system: inputs {model, scene, window}. The jobs go to one
// worker, which asks the idle ones to help once the first models show the rest is worth it.
void skin_job(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    alignas(64) static thread_local unsigned char memory[16384];
    Arena arena;
    arena.init(memory, sizeof memory);
    ArenaScope scope;
    scope.begin(&arena, 0);
    // The indices follow the order of the job_add_input calls in BM_SkinJobSystem: model, scene,
    // window. Changing one side alone would make a cast read the wrong object.
    Model& m = *in[0].as<Model>();
    const Scene& s = *in[1].as<const Scene>();
    Skinning::skin_model(&scope, in[2].as<VertexReservation>(), s.pose, s.binding(), &m.bounds, &m.model, 0, nullptr);
    scope.end();
}
const JobTypeDescriptor kSkinJobType = make_job_type(skin_job, 0x5C1);
const char kSkinTag[] = "skinning bench";

void BM_SkinJobSystem(benchmark::State& state) {
    Scene& s = scene();
    VertexReservation w{nullptr, s.window, 0, 0, 32u * kVertices * kModels, 0};
    w.counter = &w.used;
    JobSystem* jobs = JobSystem::create(static_cast<int32_t>(state.range(0)));
    // The records are filled once and submitted again in every iteration, so only submission,
    // skinning and waiting are timed.
    JobRecord* records = jobs->allocate_jobs(kModels, kModels);
    for (int i = 0; i < kModels; ++i) {
        JobRecord* r = &records[i];
        r->context.descriptor = kSkinJobType;
        job_add_input(r, s.models[static_cast<size_t>(i)].get(), sizeof(Model));
        job_add_input(r, &s, sizeof s);
        job_add_input(r, &w, sizeof w);
    }
    for (auto _ : state) {
        w.used = 0;
        JobWaitHandle* h = JobSystem::submit_on_free_worker(jobs->group, records, JobCompletion{kSkinTag, 0});
        // The wait must finish before the next iteration resets w.used, since the jobs write
        // through the same reservation.
        jobs->wait(h);
        jobs->release_wait(h);
    }
    // The records came from this job system, so they are given back before it is destroyed.
    jobs->free_jobs(records);
    JobSystem::destroy(jobs);
    state.SetItemsProcessed(state.iterations() * kModels * kVertices);
}
BENCHMARK(BM_SkinJobSystem)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
