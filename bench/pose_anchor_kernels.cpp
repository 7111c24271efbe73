// Pose anchor, pose point and target-track kernels for 128 entities: the jobs objects on 1 and 4
// workers, the same records run in a loop on this thread, and a hand-written transform loop as
// the anchors' baseline. The paired cases time the jobs and the loop alternately in one run, so
// both see the same machine; their jobs_over_loop counter is the ratio of the summed times.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "game/sim/anim/playback_controller.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_system.h"
#include "game/state/jobs/model_pose_ref.h"
#include "render/pose.h"
#include "game/types/orders/motion_plan.h"
#include "game/types/track_inputs.h"
#include "script/binding/name_handle.h"
#include "script/hosting/pose_anchors.h"
#include "script/hosting/pose_libraries.h"
#include "script/hosting/target_track.h"
#include "script/modules/look_at_controller.h"

namespace {

// Times the pose and target-track kernels over component tables that are built once and shared by
// all cases. A case points a jobs object at those tables, then either calls update and wait for
// every frame, or calls build once and runs the finished records one by one with job_run_inline.
// The table pointers must therefore be set before the first update or build. Cases share output
// tables and job systems as well, so a frame has to be waited for before anything else uses them.
constexpr int kEntities = 128;

// Data of the pose cases: refs leads each entity to its own pose, and anchors and points receive
// the results. The entity number is the row key in all three tables and also the index into poses.
struct World {
    ComponentTable* refs = ComponentTable::create(8, sizeof(ModelPoseRef), kEntities);
    ComponentTable* anchors = ComponentTable::create(16, sizeof(PoseAnchorSet), kEntities);
    ComponentTable* points = ComponentTable::create(16, sizeof(PosePointSet), kEntities);
    std::vector<Pose*> poses;
    EntityList list = EntityList::make();

    World() {
        // The four anchor joints come first, so they get joint indices 0 to 3, which the
        // hand-written loop relies on; the joints of the point table follow.
        std::vector<const char*> names(kPoseAnchorJointNames, kPoseAnchorJointNames + 4);
        for (const auto& e : pose_offset_tables().points) names.push_back(e.joint->c_str());
        for (int e = 0; e < kEntities; ++e) {
            Pose* p = Pose::create(NameArg("rig"), static_cast<int32_t>(names.size()), names.data(), nullptr, nullptr, true);
            for (int j = 0; j < p->joint_count; ++j) {
                float* m = p->world(j);
                // Elements 0, 5, 10 and 15 become 1, which gives an identity matrix before the
                // translation is written.
                for (int k = 0; k < 16; ++k) m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
                // The translation sits in elements 12 to 14. Joint 2 of entity 8 lands at (0.2,
                // 0.01, 1.6). Heights run from 0 to 0.06, so they fall on both sides of the 0.02
                // limit tested in the hand-written loop.
                m[12] = 0.1f * j, m[13] = 0.01f * (e % 7), m[14] = 0.2f * e;
            }
            poses.push_back(p);
            new (refs->insert(e)) ModelPoseRef{0, p};
            new (anchors->insert(e)) PoseAnchorSet();
            new (points->insert(e)) PosePointSet();
            list.push(static_cast<EntityIndex>(e));
        }
    }
};
// Built on the first call and never deleted, so every case, and every rerun of a case by the
// library, works on the same tables.
World& world() {
    static World* w = new World();
    return *w;
}
// Keeps one job system per worker count for the whole run, so cases with the same count share its
// threads and its allocation counter. The count indexes the array directly and must stay between 0
// and 31.
JobSystem* system_with(int workers) {
    static JobSystem* systems[32] = {};
    if (!systems[workers]) systems[workers] = JobSystem::create(workers);
    return systems[workers];
}

// The jobs object on the given number of workers; counts the job system's allocations in steady
// frames (after the first).
template <typename Jobs, ComponentTable* World::*Table, ComponentTable* Jobs::*Output>
void run_jobs(benchmark::State& state) {
    World& w = world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    Jobs jobs(kEntities);
    jobs.pose_refs = w.refs;
    // The member pointers let one body serve both job types: for the anchors this line reads
    // jobs.anchors = w.anchors.
    jobs.*Output = w.*Table;
    // An untimed first frame, so that what is allocated on first use stays out of the steady
    // count.
    jobs.update(w.list, js);
    jobs.wait();
    // The job system outlives the case and its counter may already hold earlier work, so only the
    // difference from this point is reported. It is a total over all timed frames, not a figure
    // per frame.
    const int64_t allocations = js->allocations();
    for (auto _ : state) {
        jobs.update(w.list, js);
        jobs.wait();
    }
    state.counters["steady_allocations"] = static_cast<double>(js->allocations() - allocations);
    state.counters["entities_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntities, benchmark::Counter::kIsRate);
}
void BM_PoseAnchorJobs(benchmark::State& state) { run_jobs<PoseAnchorJobs, &World::anchors, &PoseAnchorJobs::anchors>(state); }
void BM_PosePointJobs(benchmark::State& state) { run_jobs<PosePointJobs, &World::points, &PosePointJobs::points>(state); }

// The records of the jobs objects run one after another on this thread.
template <typename Jobs, ComponentTable* World::*Table>
void run_loop(benchmark::State& state) {
    World& w = world();
    JobSystem* js = system_with(1);
    Jobs jobs(kEntities);
    jobs.pose_refs = w.refs;
    // The branch not taken is discarded for each instantiation, so a job type needs only the
    // output field it really has.
    if constexpr (std::is_same_v<Jobs, PoseAnchorJobs>) jobs.anchors = w.*Table;
    else jobs.points = w.*Table;
    // Built once before the timing, so the loop measures running the records and not building
    // them.
    jobs.build(w.list, js);
    for (auto _ : state) {
        for (int i = 0; i < kEntities; ++i) job_run_inline(&jobs.records()[i], 0.0f);
        benchmark::ClobberMemory();
    }
    state.counters["entities_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntities, benchmark::Counter::kIsRate);
}
void BM_PoseAnchorLoop(benchmark::State& state) { run_loop<PoseAnchorJobs, &World::anchors>(state); }
void BM_PosePointLoop(benchmark::State& state) { run_loop<PosePointJobs, &World::points>(state); }

// Hand-written: sixteen offsets per entity through fixed joints of the pose, with the flags.
void BM_HandWrittenAnchorLoop(benchmark::State& state) {
    World& w = world();
    // Eight offsets for each side, in pairs mirrored in x. The fourth number is padding that the
    // transform never reads.
    static const float offsets[8][4] = {{0.03f, 0, 0.04f, 0}, {-0.03f, 0, 0.04f, 0}, {0.04f, -0.08f, -0.05f, 0},
                                        {-0.04f, -0.08f, -0.05f, 0}, {0.045f, -0.08f, 0.02f, 0}, {-0.045f, -0.08f, 0.02f, 0},
                                        {0.04f, -0.08f, 0.09f, 0}, {-0.04f, -0.08f, 0.09f, 0}};
    // 128 entities with 16 anchors of 5 floats each, four transformed lanes and one flag, make
    // 10,240 floats.
    std::vector<float> out(kEntities * 16 * 5);
    for (auto _ : state) {
        float* o = out.data();
        for (int e = 0; e < kEntities; ++e) {
            const Pose* p = w.poses[e];
            for (int side = 0; side < 2; ++side)
                for (int k = 0; k < 8; ++k, o += 5) {
                    // The first two offsets of a side use its odd joint and the other six its even
                    // one: joints 1 and 0 for side 0, joints 3 and 2 for side 1.
                    const float* m = p->world(k < 2 ? 1 + 2 * side : 2 * side);
                    const float* c = offsets[k];
                    // The matrix is stored by columns, with the translation in elements 12 to 15.
                    // For entity 0, side 0, offset 0, joint 1 lies at x = 0.1, so the result is
                    // (0.13, 0, 0.04, 1).
                    for (int lane = 0; lane < 4; ++lane) o[lane] = c[0] * m[lane] + c[1] * m[4 + lane] + c[2] * m[8 + lane] + m[12 + lane];
                    // Flags a height of at most 0.02. A NaN fails that comparison, so the
                    // self-comparison is needed to flag it too. Offsets 0 and 1 add no height, so
                    // they are flagged when e % 7 is 0, 1 or 2; the others sit 0.08 lower and are
                    // flagged for every entity.
                    o[4] = o[1] <= 0.02f || o[1] != o[1] ? 1.0f : 0.0f;
                }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["entities_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntities, benchmark::Counter::kIsRate);
}

// Target tracking: every entity has a controller with one active move looking at an object, two
// point targets, a profile and a registry entry; the map block and shared objects are shared.
struct TrackWorld {
    ComponentTable* actors = ComponentTable::create(8, sizeof(ActorRecord), kEntities);
    ComponentTable* sims = ComponentTable::create(8, sizeof(Component12528), kEntities);
    ComponentTable* smalls = ComponentTable::create(8, sizeof(Component16), kEntities);
    ComponentTable* choices = ComponentTable::create(16, sizeof(ChoiceState), kEntities);
    ComponentTable* bodies = ComponentTable::create(8, sizeof(Component20304), kEntities);
    ComponentTable* names = ComponentTable::create(8, sizeof(NameComponent64), kEntities);
    ComponentTable* states = ComponentTable::create(16, sizeof(TargetTrackState), kEntities);
    IntKeyedMapBlock* map = new IntKeyedMapBlock();
    ProfileTable* profiles = new ProfileTable();
    std::vector<uint8_t> shared = std::vector<uint8_t>(23552);
    NameRegistry* registry = new NameRegistry();
    struct Objects {
        ObjectBlock header;
        ObjectBlock::Element elements[1];
    };
    // Everything one entity's actor record points to, apart from the shared map. The controller
    // points to the move beside it, so an Entity must not be copied or moved once it is wired up.
    struct Entity {
        PlaybackController controller;
        PlaybackMove move{};
        PointerList984 pointers{};
        Objects objects{};
        TrackObject object{{0, 0}, {1, 1}};
    };
    // Held by pointer because the actor records keep raw addresses into each Entity; growing the
    // vector then moves the pointers and leaves the objects where they are.
    std::vector<std::unique_ptr<Entity>> entities;
    EntityList list = EntityList::make();

    TrackWorld() {
        map->init(256);
        // Keys 0 to 99 map to twice their value. Lookup keys are e % 100, so every entity finds
        // one: entity 105 uses key 5 and gets 10.
        for (int k = 0; k < 100; ++k) map->insert(k, 2 * k);
        std::memset(profiles, 0, sizeof *profiles);
        profiles->count = 1;
        profiles->records[0] = TrackProfileRecord{0, 3.0f, {1, 2, 3}};
        if (LookAtSettings* entry = registry->define("tracker")) entry->tune_c[0] = 1, entry->tune_c[1] = 0.5f;
        NameHandle* tracker = StringPool::instance().intern("Tracker");
        for (int e = 0; e < kEntities; ++e) {
            auto x = std::make_unique<Entity>();
            // The header carries the size of the whole block and its own size, and the single
            // element follows it.
            x->objects.header = ObjectBlock{sizeof(Objects), sizeof(ObjectBlock), {}};
            x->objects.elements[0].object = &x->object;
            PlaybackItem& it = x->move.item;
            it.active = it.objects_enabled = it.frame_enabled = 1;
            it.id = e + 1, it.object_count = 1, it.lookup_key = e % 100;
            it.vector[0] = 1, it.frame[0] = 0.5f, it.frame[1] = 1;
            it.blend_duration = 0.5f, it.blend_to = 1;
            for (SmoothingSlot* t : {&it.target0, &it.target1}) t->params.mode = 1, t->params.enabled = 1;
            // One move in the first ring slot, with a count of 1, is all the controller has to
            // play.
            x->controller.ring[0].move = &x->move;
            x->controller.count = 1;
            new (actors->insert(e)) ActorRecord{&x->controller, &x->pointers, map, &x->objects.header};
            // Rows without a constructor call are cleared by hand, so their starting contents do
            // not depend on what insert leaves in them.
            std::memset(sims->insert(e), 0, sizeof(Component12528));
            std::memset(smalls->insert(e), 0, sizeof(Component16));
            new (choices->insert(e)) ChoiceState();
            static_cast<ChoiceState*>(choices->element(e))->gate = 1;
            std::memset(bodies->insert(e), 0, sizeof(Component20304));
            // memset returns the row it was given, so the row is cleared first and the name is
            // then set on it.
            static_cast<NameComponent64*>(std::memset(names->insert(e), 0, 64))->name = tracker;
            new (states->insert(e)) TargetTrackState();
            list.push(static_cast<EntityIndex>(e));
            entities.push_back(std::move(x));
        }
    }
    // Must run before the first update or build. The map and the object blocks are not passed here
    // because the jobs reach them through the actor records.
    void attach(TargetTrackJobs& jobs) {
        jobs.actors = actors, jobs.sims = sims, jobs.shared_b = shared.data(), jobs.profiles = profiles;
        jobs.smalls = smalls, jobs.choices = choices, jobs.bodies = bodies, jobs.names = names;
        jobs.registry = registry, jobs.states = states;
    }
};
TrackWorld& track_world() {
    static TrackWorld* w = new TrackWorld();
    return *w;
}

void BM_TargetTrackJobs(benchmark::State& state) {
    TrackWorld& w = track_world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    TargetTrackJobs jobs(kEntities);
    w.attach(jobs);
    // The clock moves by 16 for each dt of 0.016, so it counts thousandths of the unit of dt. The
    // warm-up frame uses 1000 and the first timed frame 1016.
    int64_t now = 1000;
    jobs.update(w.list, 0.016f, now, js);
    jobs.wait();
    const int64_t allocations = js->allocations();
    for (auto _ : state) {
        now += 16;
        jobs.update(w.list, 0.016f, now, js);
        jobs.wait();
    }
    state.counters["steady_allocations"] = static_cast<double>(js->allocations() - allocations);
    state.counters["entities_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntities, benchmark::Counter::kIsRate);
}

void BM_TargetTrackLoop(benchmark::State& state) {
    TrackWorld& w = track_world();
    JobSystem* js = system_with(1);
    TargetTrackJobs jobs(kEntities);
    w.attach(jobs);
    jobs.build(w.list, js);
    for (auto _ : state) {
        // This case never calls update, which takes the time as arguments, so it advances the time
        // fields of the jobs object itself before running the records.
        jobs.time.now += 16;
        jobs.time.dt = 0.016f;
        for (int i = 0; i < kEntities; ++i) job_run_inline(&jobs.records()[i], 0.0f);
        benchmark::ClobberMemory();
    }
    state.counters["entities_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kEntities, benchmark::Counter::kIsRate);
}

// One frame of the jobs against one frame of the loop, alternating which goes first; the
// iteration time is the jobs' frame.
template <typename JobsFrame, typename LoopFrame>
void run_paired(benchmark::State& state, JobsFrame jobs_frame, LoopFrame loop_frame) {
    using Clock = std::chrono::steady_clock;
    // One untimed frame of each, so that neither side carries its first-use costs into the sums.
    jobs_frame();
    loop_frame();
    double jobs_seconds = 0, loop_seconds = 0;
    bool jobs_first = true;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        jobs_first ? jobs_frame() : loop_frame();
        const auto t1 = Clock::now();
        jobs_first ? loop_frame() : jobs_frame();
        const auto t2 = Clock::now();
        const double first = std::chrono::duration<double>(t1 - t0).count();
        const double second = std::chrono::duration<double>(t2 - t1).count();
        // Sorts the two spans back to their owners. If the jobs take 40 us and the loop 100 us, a
        // frame with the loop first gives first = 100 and second = 40, so jobs is 40; after two
        // frames the sums are 80 and 200, a ratio of 0.4.
        const double jobs = jobs_first ? first : second;
        jobs_seconds += jobs;
        loop_seconds += jobs_first ? second : first;
        // Takes effect only because the paired cases are registered with UseManualTime. The loop's
        // share lengthens the run but does not enter the reported time.
        state.SetIterationTime(jobs);
        jobs_first = !jobs_first;
    }
    state.counters["loop_us"] = loop_seconds * 1e6 / static_cast<double>(state.iterations());
    state.counters["jobs_over_loop"] = loop_seconds > 0 ? jobs_seconds / loop_seconds : 0;
}

// Uses two jobs objects: one is updated every frame, while the other is built once and only lends
// its records to the loop. Both write the same output table, which works because the jobs frame
// waits before it returns and the two frames never overlap.
template <typename Jobs, ComponentTable* World::*Table, ComponentTable* Jobs::*Output>
void run_pose_paired(benchmark::State& state) {
    World& w = world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    Jobs jobs(kEntities), inline_jobs(kEntities);
    jobs.pose_refs = inline_jobs.pose_refs = w.refs;
    jobs.*Output = inline_jobs.*Output = w.*Table;
    inline_jobs.build(w.list, js);
    run_paired(
        state,
        [&] {
            jobs.update(w.list, js);
            jobs.wait();
        },
        [&] {
            for (int i = 0; i < kEntities; ++i) job_run_inline(&inline_jobs.records()[i], 0.0f);
            benchmark::ClobberMemory();
        });
}
void BM_PoseAnchorJobsAgainstLoop(benchmark::State& state) {
    run_pose_paired<PoseAnchorJobs, &World::anchors, &PoseAnchorJobs::anchors>(state);
}
void BM_PosePointJobsAgainstLoop(benchmark::State& state) {
    run_pose_paired<PosePointJobs, &World::points, &PosePointJobs::points>(state);
}

void BM_TargetTrackJobsAgainstLoop(benchmark::State& state) {
    TrackWorld& w = track_world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    TargetTrackJobs jobs(kEntities), inline_jobs(kEntities);
    w.attach(jobs);
    w.attach(inline_jobs);
    inline_jobs.build(w.list, js);
    // Shared by both frames, but only the jobs frame advances it; the loop frame takes the value
    // the latest jobs frame left. In the warm-up both run at 1016.
    int64_t now = 1000;
    run_paired(
        state,
        [&] {
            now += 16;
            jobs.update(w.list, 0.016f, now, js);
            jobs.wait();
        },
        [&] {
            inline_jobs.time.now = now;
            inline_jobs.time.dt = 0.016f;
            for (int i = 0; i < kEntities; ++i) job_run_inline(&inline_jobs.records()[i], 0.0f);
            benchmark::ClobberMemory();
        });
}

}  // namespace

// Arg is the worker count read through state.range(0), and it must fit the array in system_with.
BENCHMARK(BM_TargetTrackJobsAgainstLoop)->Arg(1)->UseManualTime();
BENCHMARK(BM_PoseAnchorJobsAgainstLoop)->Arg(1)->UseManualTime();
BENCHMARK(BM_PosePointJobsAgainstLoop)->Arg(1)->UseManualTime();
// Measured by wall time, because the work happens on the workers and the CPU time of the calling
// thread would miss it. The loop cases run wholly on the calling thread and keep the default.
BENCHMARK(BM_TargetTrackJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_TargetTrackLoop);
BENCHMARK(BM_PoseAnchorJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_PosePointJobs)->Arg(1)->Arg(4)->UseRealTime();
BENCHMARK(BM_PoseAnchorLoop);
BENCHMARK(BM_PosePointLoop);
BENCHMARK(BM_HandWrittenAnchorLoop);
BENCHMARK_MAIN();
