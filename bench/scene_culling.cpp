// The visibility job over 10,000 render objects against 4 views, run on the job system with 1 and
// 4 workers, against a hand-written loop that tests the same boxes against the same views with
// plain corner transforms on the calling thread (no engine code).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/state/jobs/job_record.h"
#include "game/state/jobs/job_system.h"
#include "render/render_object_job.h"

namespace {

// Builds one shared World, a grid of 200 by 50 objects, and times three ways of testing it against
// four views. make_records points job records into that World; one benchmark submits them to
// worker threads and another calls the same kernel on them in a plain loop. The third skips the
// records and works from the poses and view matrices alone. Runs over the records write into the
// World's pass table and upload batch, so reset() has to come before each of them.
constexpr int kObjects = 10000;
constexpr int kViews = 4;

// The object's pointers to groups, subparts and matrices lead into this same block. It is
// therefore held by unique_ptr: copying or moving it would leave those pointers aimed at the old
// address.
struct ObjectData {
    RenderObject object;
    RenderGroup groups[2];
    RenderSubpart subparts[2][3];
    float matrices[3][32];
    int command;
};

struct World {
    std::vector<std::unique_ptr<ObjectData>> objects;
    std::vector<Pose*> poses;
    RenderPassTable* table = RenderPassTable::create(kObjects * 4);
    std::unique_ptr<CullingTable> culling = std::make_unique<CullingTable>();
    ConstantUploadBatch* batch_block = ConstantUploadBatch::create(kObjects * 4);
    // Bound to *batch_block, so it must stay declared after it: members are initialised in
    // declaration order.
    ConstantUploadBatch& batch = *batch_block;
    int32_t forced = -1;

    World() {
        static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        std::memset(culling.get(), 0, sizeof(CullingTable));
        culling->header[1] = kViews;
        culling->header[2] = 1;
        for (int v = 0; v < kViews; ++v) {
            CullView& c = culling->views[v];
            std::memcpy(c.view_projection, kIdentity, 64);
            c.view_projection[0] = c.view_projection[5] = 0.02f;  // sees x, y in [-50, 50]
            c.view_projection[10] = 0.01f;
            // Clip x is 0.02 * x - 0.5 * v with w = 1, so view v covers x from -50 + 25v to 50 +
            // 25v; view 3 covers 25 to 125.
            c.view_projection[12] = -0.5f * v;  // each view shifted along x
            c.enabled = 1;
            c.layer_mask = 0xFF;
        }
        RenderPassRecord& pass = table->passes[1];
        pass.layer_slot = 2;
        pass.parameter_first = 0;
        pass.parameter_capacity = table->parameter_total;
        // One bit per view: 0xF covers views 0 to 3 and has to change together with kViews.
        pass.view_mask = 0xF;
        pass.pass_kind = 0;
        pass.sort_view = 0;
        std::memcpy(table->views[0].view_projection, culling->views[0].view_projection, 64);
        // With row vectors, element 11 feeds z into w and a zero element 15 drops the constant, so
        // w equals z here, while the culling views keep w = 1.
        table->views[0].view_projection[11] = 1;
        table->views[0].view_projection[15] = 0;
        table->views[0].camera[2] = -10;
        table->views[0].far_distance = 200;
        // A chain: joints 1 and 2, which carry the groups, hang below joint 0, so placing joint 0
        // moves both once the world transforms are updated.
        const int16_t parents[] = {kInvalidJoint, 0, 1};
        for (int i = 0; i < kObjects; ++i) {
            auto d = std::make_unique<ObjectData>();
            Pose* pose = Pose::create("p", 3, nullptr, parents, nullptr, false);
            float m[16];
            std::memcpy(m, kIdentity, 64);
            // Columns along x, rows along y: object 4321 has column 121 and row 21, so it stands
            // at x = 21, y = -4. Rows run from y = -25 to 24, well inside the views, so only x
            // decides what is culled.
            m[12] = static_cast<float>(i % 200) - 100.0f;
            m[13] = static_cast<float>(i / 200) - 25.0f;
            m[14] = 10.0f;
            pose->set_local_transform(0, m);
            pose->update_world_transforms();
            poses.push_back(pose);
            RenderObject& o = d->object;
            o.pose = pose;
            o.joint_mask = JointMask::create("o", 2);
            o.joint_mask->selected = 1;
            // Matrix 2 belongs to the object itself; matrices 0 and 1 go to its two groups.
            o.matrix_record = d->matrices[2];
            o.group_count = 2;
            o.groups = d->groups;
            o.max_subparts = 3;
            o.bounding_radius = 1;
            o.lod_thresholds[0] = 0.5f;
            o.lod_thresholds[1] = 0.1f;
            o.add_key(1);
            for (int g = 0; g < 2; ++g) {
                RenderGroup& group = d->groups[g];
                group.joint = static_cast<int16_t>(1 + g);
                group.mask_index = static_cast<uint16_t>(g);
                group.cb = static_cast<ConstantBufferHandle>(1 + g);
                group.subpart_count = 3;
                group.subparts = d->subparts[g];
                group.matrix_record = d->matrices[g];
                // Minimum corner, padding, maximum corner, padding. BM_HandWrittenBoxLoop
                // hard-codes the same half size of 0.5, so change both together.
                const float box[8] = {-0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0};
                std::memcpy(o.joint_mask->local_box(g), box, 32);
                for (int l = 0; l < 3; ++l) {
                    CachedDraw draw{};
                    draw.layer_slot = 2;
                    draw.sort_key = 0x1234;
                    draw.command = &d->command;
                    d->subparts[g][l].add_draw(draw);
                }
            }
            objects.push_back(std::move(d));
        }
    }
    ~World() {
        // Members are destroyed after this body, so the objects are still alive to hand over their
        // masks.
        for (auto& d : objects) JointMask::free(d->object.joint_mask);
        for (Pose* p : poses) Pose::free(p);
        RenderPassTable::destroy(table);
        ConstantUploadBatch::destroy(batch_block);
    }
    // Puts the pass table and the batch counter back to their start, so that a run does not add to
    // the output of the one before.
    void reset() {
        table->reset_frame();
        batch.counter().store(0);
    }
};

// Built on the first call, which the benchmarks make ahead of their timed loops, and shared by all
// three.
World& world() {
    static World w;
    return w;
}

// Keeps one system per worker count, so starting threads is not timed. The count indexes the array
// directly and must be between 0 and 4.
JobSystem* system_with(int workers) {
    static JobSystem* systems[5] = {};
    if (!systems[workers]) systems[workers] = JobSystem::create(workers);
    return systems[workers];
}

// The inputs are size and pointer pairs into w, so w must outlive the records. The caller returns
// them with free_jobs on the same job system.
JobRecord* make_records(JobSystem* js, World& w) {
    JobRecord* r = js->allocate_jobs(kObjects, kObjects);
    for (int i = 0; i < kObjects; ++i) {
        JobRecord& j = r[i];
        j.context.descriptor = kRenderObjectJobType;
        j.context.argument = RenderObjectJob::argument(0, 0);
        j.has_argument = 1;
        j.input_count = kJobInputCount;
        j.output_count = 0;
        j.inputs[kJobObject] = {sizeof(RenderObject), &w.objects[i]->object};
        j.inputs[kJobSkinningContext] = {0, nullptr};
        j.inputs[kJobSkinningArgument] = {0, nullptr};
        j.inputs[kJobUploadBatch] = {static_cast<int64_t>(w.batch.bytes()), &w.batch};
        j.inputs[kJobPassTable] = {static_cast<int64_t>(w.table->bytes()), w.table};
        j.inputs[kJobCullingTable] = {sizeof(CullingTable), w.culling.get()};
        j.inputs[kJobForcedLod] = {4, &w.forced};
        j.inputs[kJobSkinnedMeshBuffers] = {0, nullptr};
    }
    return r;
}

void BM_VisibilityJobs(benchmark::State& state) {
    World& w = world();
    JobSystem* js = system_with(static_cast<int>(state.range(0)));
    JobRecord* records = make_records(js, w);
    WorkerGroup* group = js->group;
    for (auto _ : state) {
        w.reset();
        JobWaitHandle* h = JobSystem::submit_on_free_worker(group, records, JobCompletion{nullptr, 0});
        // The next reset() touches data the workers write, so the batch must have finished before
        // the iteration ends.
        js->wait(h);
        js->release_wait(h);
    }
    js->free_jobs(records);
    state.counters["objects_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
    // reset() runs at the start of an iteration, so the output of the last run is still in the
    // table here.
    state.counters["draws"] = w.table->passes[1].written();
}

// The same records run one after another on this thread, without the job system.
void BM_VisibilityLoop(benchmark::State& state) {
    World& w = world();
    // This system only supplies storage for the records; nothing is submitted to it.
    JobSystem* js = system_with(1);
    JobRecord* records = make_records(js, w);
    for (auto _ : state) {
        w.reset();
        for (int i = 0; i < kObjects; ++i) {
            JobRecord& r = records[i];
            job_type_kernel(r.context.descriptor)(0.0f, &r.context, r.inputs, nullptr, r.outputs);
        }
        benchmark::ClobberMemory();
    }
    js->free_jobs(records);
    state.counters["objects_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

// Hand-written: each object's two boxes (joint translation +- 0.5) against the four views with
// plain corner transforms.
void BM_HandWrittenBoxLoop(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        int visible = 0;
        for (int i = 0; i < kObjects; ++i) {
            const Pose* pose = w.objects[i]->object.pose;
            for (int g = 1; g <= 2; ++g) {
                // Elements 12 to 14 hold the translation. Rotation is ignored, which is enough
                // because the poses are only translated.
                const float* t = pose->world_matrix(g) + 12;
                for (int v = 0; v < kViews; ++v) {
                    const float* m = w.culling->views[v].view_projection;
                    // Bit k stays set only while every corner so far lies beyond the same plane k,
                    // hence the start with all bits set and the AND per corner.
                    unsigned above = 0xF, below = 0xF;
                    for (int c = 0; c < 8; ++c) {
                        const float p[3] = {t[0] + ((c & 1) ? 0.5f : -0.5f), t[1] + ((c & 2) ? 0.5f : -0.5f), t[2] + ((c & 4) ? 0.5f : -0.5f)};
                        float q[4];
                        for (int k = 0; k < 4; ++k) q[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
                        unsigned a = 0, b = 0;
                        for (int k = 0; k < 4; ++k) {
                            if (q[k] > q[3]) a |= 1u << k;
                            // x and y run from -w to w, but z starts at 0; for k = 3 this test
                            // catches a negative w.
                            if (q[k] < (k < 2 ? -q[3] : 0.0f)) b |= 1u << k;
                        }
                        above &= a;
                        below &= b;
                    }
                    // Culled only if one plane has all eight corners outside. With t[0] = -100,
                    // view 0 gets clip x of -2.01 and -1.99, both below -1, so bit 0 of below
                    // survives and the box is not counted.
                    visible += (above | below) == 0;
                }
            }
        }
        benchmark::DoNotOptimize(visible);
    }
    state.counters["objects_per_second"] = benchmark::Counter(static_cast<double>(state.iterations()) * kObjects, benchmark::Counter::kIsRate);
}

// The work happens on worker threads, so wall time is used; the CPU time of the calling thread
// would miss it. The rate counter follows the same clock.
BENCHMARK(BM_VisibilityJobs)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VisibilityLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HandWrittenBoxLoop)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
