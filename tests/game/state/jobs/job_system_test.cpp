#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "game/state/jobs/job_producer.h"
#include "host/thread/thread.h"
#include "script/binding/kernel_chunk.h"
#include "tests/game/state/jobs/jobs_test_support.h"

using namespace jobs_test;

namespace {

// Counter kernel: output 0 := input 0 + the owner's increment (input 1). Argument = entity.
std::atomic<int32_t> g_wrong_entity{0};
void count_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef* out) {
    kernel_check_size(in[0], 8);
    kernel_check_size(out[0], 8);
    if (!in[0].data || !out[0].data) return;
    kernel_copy_output(in[0], out[0]);
    auto* value = out[0].as<uint32_t>();
    if (value[1] != ctx->entity()) g_wrong_entity.fetch_add(1);
    value[0] += *in[1].as<const uint32_t>();
}
const JobTypeDescriptor kCountType = make_job_type(count_kernel, 1);

struct CountOwner {
    ComponentTable* counters;
    uint32_t increment;
};
const JobRef kCountInputs[] = {
    {JobRefSource::kTableElement, offsetof(CountOwner, counters), 8, 0, nullptr},
    {JobRefSource::kOwnerValue, offsetof(CountOwner, increment), 4, 0, nullptr},
};
const JobRef kCountOutputs[] = {{JobRefSource::kTableElement, offsetof(CountOwner, counters), 8, 0, nullptr}};
const char kTag[] = "test";
const JobKind kCountKind{&kCountType, JobArgument::kEntity, 0, kCountInputs, 2, kCountOutputs, 1, kTag};

// A kernel that sleeps for its argument in microseconds and records the thread that ran it.
std::atomic<uint64_t> g_threads[256];
std::atomic<int32_t> g_slow_runs{0};
void slow_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef*) {
    std::this_thread::sleep_for(std::chrono::microseconds(ctx->argument32()));
    const int32_t index = *in[0].as<const int32_t>();
    g_threads[index].store(host::current_thread_id());
    g_slow_runs.fetch_add(1);
}
const JobTypeDescriptor kSlowType = make_job_type(slow_kernel, 2);

// Fills `n` records by hand: argument = microseconds, input 0 = its index.
JobRecord* slow_records(JobSystem* js, int32_t n, int32_t micros, int32_t* indices) {
    JobRecord* r = js->allocate_jobs(n, n);
    for (int32_t i = 0; i < n; ++i) {
        indices[i] = i;
        r[i].context.descriptor = kSlowType;
        r[i].context.argument = micros;
        r[i].has_argument = 1;
        r[i].inputs[0] = ComponentRef{4, &indices[i]};
        r[i].input_count = 1;
    }
    return r;
}

JobWaitHandle* start(JobSystem* js, JobRecord* records) {
    const int32_t slot = JobSystem::claim_worker(js->group);
    JobSystem::set_worker_jobs(js->group, records, slot);
    JobSystem::wake_workers(js->group, 1u << slot);
    return JobSystem::submit(js->group, slot, JobCompletion{kTag, 0});
}

TEST(JobSystem, ArraysStartWithZeroCountsAndResizeInPlaceWhileThereIsRoom) {
    SystemPtr js(JobSystem::create(1));
    JobRecord* r = js->allocate_jobs(3, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r) % 16, 0u);
    // What a kernel of five inputs and two outputs reads of a record lies on four cache lines:
    // the context's, two of inputs and one of outputs.
    auto line = [](const void* p) { return reinterpret_cast<uintptr_t>(p) / 64; };
    for (int i = 0; i < 3; ++i) {
        const auto* context_end = reinterpret_cast<const char*>(&r[i].context + 1) - 1;
        EXPECT_EQ(line(&r[i].context), line(context_end));
        EXPECT_EQ(line(&r[i].inputs[0]), line(&r[i].context) + 1);
        EXPECT_EQ(line(reinterpret_cast<const char*>(&r[i].inputs[5]) - 1), line(&r[i].inputs[0]) + 1);
        EXPECT_EQ(line(&r[i].outputs[0]), line(reinterpret_cast<const char*>(&r[i].outputs[2]) - 1));
    }
    EXPECT_EQ(JobSystem::job_count(r), 3);
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(r[i].input_count == 0 && r[i].output_count == 0 && r[i].has_argument == 0);
    r[7].input_count = 5, r[2].has_argument = 1;
    EXPECT_EQ(js->allocations(), 1);
    JobRecord* same = js->resize_jobs(r, 8);
    EXPECT_EQ(same, r);
    EXPECT_EQ(JobSystem::job_count(r), 8);
    EXPECT_EQ(r[7].input_count, 0);
    EXPECT_EQ(r[2].has_argument, 0);
    EXPECT_EQ(js->allocations(), 1);
    JobRecord* grown = js->resize_jobs(r, 9);
    EXPECT_EQ(JobSystem::job_count(grown), 9);
    EXPECT_EQ(js->allocations(), 2);
    js->free_jobs(grown);
    js->free_jobs(nullptr);
}

TEST(JobSystem, ClaimsTakeTheFirstFreeWorker) {
    SystemPtr js(JobSystem::create(3));
    WorkerGroup* g = js->group;
    ASSERT_EQ(g->worker_count, 3);
    EXPECT_EQ(JobSystem::claim_worker(g), 1);  // all free: slot 1, wake mask 1 << 1
    EXPECT_EQ(g->busy[0].value.load(), 1);
    g->busy[1].value.store(1);
    EXPECT_EQ(JobSystem::claim_worker(g), 3);  // only the last free: slot N
    // Every worker busy, one of them running (its busy word set, never claimed): the claim waits
    // for it to come free.
    std::thread running([g] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        g->busy[1].value.store(0);
    });
    EXPECT_EQ(JobSystem::claim_worker(g), 2);
    running.join();
    // Every worker claimed and handed nothing: no wait would end, so none is given.
    EXPECT_EQ(JobSystem::claim_worker(g), 0);
    JobSystem::unclaim_worker(g, 2);
    EXPECT_EQ(g->busy[1].value.load(), 0);
    EXPECT_EQ(JobSystem::claim_worker(g), 2);
    for (int32_t slot = 1; slot <= 3; ++slot) JobSystem::unclaim_worker(g, slot);
}

TEST(JobSystem, SubmitRunsEveryJobAndFreesTheWorkerBeforeWaitReturns) {
    SystemPtr js(JobSystem::create(2));
    int32_t indices[40];
    g_slow_runs = 0;
    JobRecord* r = slow_records(js.get(), 40, 50, indices);
    JobWaitHandle* h = start(js.get(), r);
    ASSERT_NE(h, nullptr);
    js->wait(h);
    EXPECT_TRUE(js->is_done(h));
    EXPECT_EQ(g_slow_runs.load(), 40);
    EXPECT_EQ(js->group->busy[0].value.load(), 0);
    EXPECT_EQ(js->group->busy[1].value.load(), 0);
    js->release_wait(h);
    js->free_jobs(r);
}

TEST(JobSystem, IdleWorkersShareOneArray) {
    SystemPtr js(JobSystem::create(4));
    int32_t indices[128];
    JobRecord* r = slow_records(js.get(), 128, 300, indices);
    JobWaitHandle* h = start(js.get(), r);
    js->wait(h);
    js->release_wait(h);
    std::set<uint64_t> threads;
    for (int i = 0; i < 128; ++i) threads.insert(g_threads[i].load());
    // Several workers shared the array; the waiting thread ran none of it.
    EXPECT_GE(threads.size(), 2u);
    EXPECT_EQ(threads.count(host::current_thread_id()), 0u);
    js->free_jobs(r);
}

// A list whose first jobs are cheap and the rest slow is still shared: the owner's estimate of
// the rest follows the jobs run so far, not only the first one.
TEST(JobSystem, IdleWorkersJoinWhenTheSlowJobsComeAfterCheapOnes) {
    SystemPtr js(JobSystem::create(4));
    int32_t indices[8];
    JobRecord* r = slow_records(js.get(), 8, 3000, indices);
    for (int32_t i = 0; i < 8; ++i) g_threads[i] = 0;
    for (int32_t i = 0; i < 2; ++i) r[i].context.argument = 0;
    JobWaitHandle* h = start(js.get(), r);
    js->wait(h);
    js->release_wait(h);
    std::set<uint64_t> threads;
    for (int32_t i = 0; i < 8; ++i) threads.insert(g_threads[i].load());
    EXPECT_GE(threads.size(), 2u);
    js->free_jobs(r);
}

// A single job holds the only worker: a submission handed to it meanwhile waits for that worker
// (the waiting thread never runs it), and runs there once the worker is free again.
std::atomic<bool> g_hold_released{false}, g_hold_started{false};
void hold_kernel(float, EntityContext*, const ComponentRef*, void*, ComponentRef*) {
    g_hold_started = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!g_hold_released.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}
const JobTypeDescriptor kHoldType = make_job_type(hold_kernel, 4);

TEST(JobSystem, WaitLeavesASubmissionToItsWorker) {
    SystemPtr js(JobSystem::create(1));
    g_hold_released = false;
    g_hold_started = false;
    JobRecord* hold = js->allocate_job();
    hold->context.descriptor = kHoldType;
    js->submit_job(hold);
    while (!g_hold_started.load()) std::this_thread::yield();
    int32_t indices[6];
    g_slow_runs = 0;
    for (int32_t i = 0; i < 6; ++i) g_threads[i] = 0;
    JobRecord* r = slow_records(js.get(), 6, 10, indices);
    JobWaitHandle* h = start(js.get(), r);
    std::thread releaser([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(g_slow_runs.load(), 0);  // held back by the busy worker, not run by the waiter
        g_hold_released = true;
    });
    js->wait(h);
    releaser.join();
    EXPECT_TRUE(js->is_done(h));
    EXPECT_EQ(g_slow_runs.load(), 6);
    const uint64_t worker = g_threads[0].load();
    EXPECT_NE(worker, host::current_thread_id());
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(g_threads[i].load(), worker) << i;
    js->release_wait(h);
    js->release_job(hold);
    js->free_jobs(r);
}

// A handle given back is reused by the next submission: it reads as not done until that
// submission has run (not as done from its previous use), and once it has run the array is free
// again even before the handle is waited on.
TEST(JobSystem, AReusedHandleIsDoneOnlyOnceItsNewSubmissionHasRun) {
    SystemPtr js(JobSystem::create(1));
    int32_t indices[4];
    g_slow_runs = 0;
    JobRecord* r = slow_records(js.get(), 4, 10, indices);
    JobWaitHandle* first = start(js.get(), r);
    js->wait(first);
    js->release_wait(first);
    for (int32_t round = 0; round < 3; ++round) {
        g_hold_released = false;
        g_hold_started = false;
        JobRecord* hold = js->allocate_job();
        hold->context.descriptor = kHoldType;
        js->submit_job(hold);
        while (!g_hold_started.load()) std::this_thread::yield();
        JobWaitHandle* h = start(js.get(), r);
        ASSERT_EQ(h, first) << round;  // the handle given back
        EXPECT_FALSE(js->is_done(h)) << round;
        g_hold_released = true;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!js->is_done(h) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        EXPECT_TRUE(js->is_done(h)) << round;
        EXPECT_EQ(g_slow_runs.load(), 4 * (round + 2));
        if (round == 2) js->free_jobs(r);  // not fatal: nothing runs the array any more
        js->release_wait(h);
        js->release_job(hold);
    }
    js->wait_idle();
    const JobSystem::Stats s = js->stats();
    EXPECT_EQ(s.submissions, 7);  // four array submissions and three single jobs
    EXPECT_EQ(s.jobs_on_workers, 4 * 4 + 3);
    EXPECT_EQ(s.jobs_elsewhere, 0);
}

// Kernels that leave their appends to the chunk's end: each job adds its value to the thread's
// pending sum and queues the flush, which moves the sum to the shared total. A wait that returns
// has seen every flush; the jobs of one chunk flush once.
std::atomic<int64_t> g_flushed_total{0};
std::atomic<int32_t> g_flushes{0};
thread_local int64_t t_pending = 0;
void flush_pending(void*) {
    g_flushed_total.fetch_add(t_pending);
    g_flushes.fetch_add(1);
    t_pending = 0;
}
void deferring_kernel(float, EntityContext* ctx, const ComponentRef*, void*, ComponentRef*) {
    if (defer_to_chunk_end(flush_pending, nullptr)) t_pending += ctx->argument32();
    else g_flushed_total.fetch_add(ctx->argument32());
}
const JobTypeDescriptor kDeferringType = make_job_type(deferring_kernel, 5);

TEST(JobSystem, WorkLeftToTheChunkEndIsDoneBeforeTheWaitReturns) {
    for (int32_t workers : {1, 4}) {
        SystemPtr js(JobSystem::create(workers));
        constexpr int32_t kJobs = 640;  // chunks of 16
        JobRecord* r = js->allocate_jobs(kJobs, kJobs);
        int64_t expected = 0;
        for (int32_t i = 0; i < kJobs; ++i) {
            r[i].context.descriptor = kDeferringType;
            r[i].context.argument = i + 1;
            r[i].has_argument = 1;
            expected += i + 1;
        }
        for (int32_t round = 0; round < 20; ++round) {
            g_flushed_total = 0;
            g_flushes = 0;
            JobWaitHandle* h = start(js.get(), r);
            js->wait(h);
            EXPECT_EQ(g_flushed_total.load(), expected) << workers << " " << round;
            EXPECT_EQ(g_flushes.load(), kJobs / 16) << workers << " " << round;
            js->release_wait(h);
        }
        js->free_jobs(r);
    }
    // Run directly, the kernel does its work at once.
    g_flushed_total = 0;
    EntityContext ctx{};
    ctx.argument = 9;
    deferring_kernel(0.0f, &ctx, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_flushed_total.load(), 9);
}

TEST(JobSystem, ReleaseWaitsForTheRunningSubmissionAndFreeingItsArrayIsFatal) {
    SystemPtr js(JobSystem::create(1));
    int32_t indices[20];
    g_slow_runs = 0;
    JobRecord* r = slow_records(js.get(), 20, 2000, indices);
    JobWaitHandle* h = start(js.get(), r);
    {
        FatalScope fatal;
        EXPECT_THROW(js->free_jobs(r), FatalThrown);
    }
    js->release_wait(h);  // without a wait before it
    EXPECT_EQ(g_slow_runs.load(), 20);
    js->free_jobs(r);
}

struct CountFixture : ::testing::Test {
    TablePtr table = make_table<uint64_t>();
    CountOwner owner{table.get(), 1};
    void SetUp() override {
        for (uint32_t e = 0; e < 128; ++e) {
            auto* v = static_cast<uint32_t*>(table->insert(e));
            v[0] = 0, v[1] = e;
        }
        g_wrong_entity = 0;
    }
    uint32_t count_of(uint32_t e) const { return static_cast<const uint32_t*>(table->element(e))[0]; }
};

TEST_F(CountFixture, BuildKeepsRecordsForTheSameListAndRebuildsOnChange) {
    SystemPtr js(JobSystem::create(1));
    JobProducer p(&kCountKind);
    EntityList all = EntityList::make();
    for (int e = 0; e < 128; ++e) all.push(static_cast<EntityIndex>(e));
    EXPECT_TRUE(p.build(js.get(), &owner, all));
    ASSERT_EQ(p.record_count(), 128);
    const JobRecord& r5 = p.records()[5];
    EXPECT_EQ(std::memcmp(&r5.context.descriptor, &kCountType, 16), 0);
    EXPECT_EQ(r5.has_argument, 1);
    EXPECT_EQ(r5.context.argument, 5);
    EXPECT_EQ(r5.input_count, 2);
    EXPECT_EQ(r5.output_count, 1);
    EXPECT_EQ(r5.inputs[0].data, table->element(5));
    EXPECT_EQ(r5.inputs[0].size, 8);
    EXPECT_EQ(r5.inputs[1].data, &owner.increment);
    EXPECT_EQ(r5.outputs[0].data, table->element(5));
    EXPECT_EQ(js->allocations(), 1);

    EntityList copy = all;
    EXPECT_FALSE(p.build(js.get(), &owner, copy));  // same list: nothing rebuilt or allocated
    EXPECT_EQ(js->allocations(), 1);
    EXPECT_EQ(p.fill_count(), 1);

    std::swap(copy.entities[3], copy.entities[4]);  // same entities, another order
    EXPECT_TRUE(p.build(js.get(), &owner, copy));
    EXPECT_EQ(p.records()[3].inputs[0].data, table->element(4));
    EXPECT_EQ(js->allocations(), 1);

    table->remove(127);  // entity 127's slot moves into nothing, but the map changed
    table->remove(0);    // entity 126 moves into slot 0
    EXPECT_TRUE(p.build(js.get(), &owner, copy));
    EXPECT_EQ(p.records()[126].inputs[0].data, table->element(126));
    EXPECT_EQ(p.records()[0].inputs[0].data, nullptr);

    p.release();
    EXPECT_EQ(p.records(), nullptr);
    EXPECT_TRUE(p.build(js.get(), &owner, copy));  // after release the same list builds anew
    EXPECT_EQ(p.record_count(), 128);
}

// A block shared through a pointer in the owner, and a reserved first array.
struct SharedOwner {
    ComponentTable* counters;
    const uint32_t* increment;
};
const JobRef kSharedInputs[] = {
    {JobRefSource::kTableElement, offsetof(SharedOwner, counters), 8, 0, nullptr},
    {JobRefSource::kOwnerPointer, offsetof(SharedOwner, increment), 4, 0, nullptr},
};
const JobRef kSharedOutputs[] = {{JobRefSource::kTableElement, offsetof(SharedOwner, counters), 8, 0, nullptr}};
const JobKind kSharedKind{&kCountType, JobArgument::kEntity, 0, kSharedInputs, 2, kSharedOutputs, 1, kTag};

TEST_F(CountFixture, OwnerPointersAreReadAgainAndAReservedArrayDoesNotGrow) {
    SystemPtr js(JobSystem::create(1));
    JobProducer p(&kSharedKind);
    p.reserve(6);
    const uint32_t one = 1, ten = 10;
    SharedOwner shared{table.get(), nullptr};
    EXPECT_TRUE(p.build(js.get(), &shared, list_of({1, 2})));
    EXPECT_EQ(p.records()[0].inputs[1].data, nullptr);  // absent: null with size 0
    EXPECT_EQ(p.records()[0].inputs[1].size, 0);

    shared.increment = &one;
    EXPECT_FALSE(p.build(js.get(), &shared, list_of({1, 2})));  // kept, the pointer read again
    EXPECT_EQ(p.records()[1].inputs[1].data, &one);
    EXPECT_EQ(p.records()[1].inputs[1].size, 4);
    shared.increment = &ten;
    EXPECT_TRUE(p.dispatch(js.get(), &shared, list_of({1, 2})));
    p.wait();
    EXPECT_EQ(count_of(2), 10u);

    EXPECT_TRUE(p.build(js.get(), &shared, list_of({1, 2, 3, 4, 5, 6})));  // within the reserve
    EXPECT_EQ(js->allocations(), 1);
    EXPECT_TRUE(p.build(js.get(), &shared, list_of({1, 2, 3, 4, 5, 6, 7})));
    EXPECT_EQ(js->allocations(), 2);
}

// A producer keeps what it last read for at most eight pointer references; a kind with more is
// refused when the producer is made, not worked around at every build.
TEST(JobProducerDeathTest, AKindWithMorePointerReferencesThanAProducerKeepsIsFatal) {
    const JobRef shared{JobRefSource::kOwnerPointer, offsetof(SharedOwner, increment), 4, 0, nullptr};
    const JobRef eight[] = {shared, shared, shared, shared, shared, shared, shared, shared};
    const JobRef nine[] = {shared, shared, shared, shared, shared, shared, shared, shared, shared};
    const JobKind kind8{&kCountType, JobArgument::kEntity, 0, eight, 8, kSharedOutputs, 1, kTag};
    const JobKind kind9{&kCountType, JobArgument::kEntity, 0, nine, 9, kSharedOutputs, 1, kTag};
    { JobProducer accepted(&kind8); EXPECT_EQ(accepted.record_count(), 0); }
    EXPECT_DEATH({ JobProducer refused(&kind9); }, "more references read through pointers than a producer keeps");
}

TEST_F(CountFixture, DispatchWaitsOnTheSubmissionBeforeIt) {
    SystemPtr js(JobSystem::create(1));
    JobProducer p(&kCountKind);
    const EntityList l = list_of({1, 2, 3});
    EXPECT_TRUE(p.dispatch(js.get(), &owner, l));
    EXPECT_TRUE(p.dispatch(js.get(), &owner, l));  // one worker: would find it busy
    p.wait();
    EXPECT_EQ(count_of(1), 2u);
    EXPECT_EQ(count_of(4), 0u);
    EXPECT_FALSE(p.dispatch(js.get(), &owner, EntityList::make()));  // empty: nothing
    EXPECT_FALSE(p.pending());
}

// Two producers over one table: while the first's jobs write entities 1 and 2 (until it is waited
// for), the second's dispatch over entity 2 hands nothing over (refusal() says why) and one over
// entity 3 alone runs; once the first is waited for, the refused list dispatches, its records
// filled anew though the list and the table are the same.
TEST_F(CountFixture, ADispatchOverElementsAnotherProducersJobsUseIsRefusedUntilTheyAreWaitedFor) {
    SystemPtr js(JobSystem::create(2));
    JobProducer a(&kCountKind), b(&kCountKind);
    CountOwner owner_b{table.get(), 10};
    ASSERT_TRUE(a.dispatch(js.get(), &owner, list_of({1, 2})));
    ASSERT_TRUE(a.pending());
    EXPECT_FALSE(b.dispatch(js.get(), &owner_b, list_of({2, 3})));
    EXPECT_STREQ(b.refusal(), "jobs are running on it; wait for them before changing it");
    EXPECT_FALSE(b.pending());
    EXPECT_TRUE(b.dispatch(js.get(), &owner_b, list_of({3})));
    EXPECT_EQ(b.refusal(), nullptr);
    b.wait();
    EXPECT_FALSE(b.dispatch(js.get(), &owner_b, list_of({2, 3})));
    const int64_t fills = b.fill_count();
    a.wait();
    EXPECT_TRUE(b.dispatch(js.get(), &owner_b, list_of({2, 3})));
    EXPECT_EQ(b.fill_count(), fills + 1);
    b.wait();
    EXPECT_EQ(count_of(1), 1u);
    EXPECT_EQ(count_of(2), 11u);
    EXPECT_EQ(count_of(3), 20u);
}

TEST_F(CountFixture, ManyDispatchesOverRandomListsLeaveCountsRightAndWorkersFree) {
    SystemPtr js(JobSystem::create(4));
    JobProducer a(&kCountKind), b(&kCountKind);
    CountOwner owner_b{table.get(), 1};
    std::mt19937 rng(1234);
    uint32_t expected[128] = {};
    uint8_t order[128];
    for (int i = 0; i < 128; ++i) order[i] = static_cast<uint8_t>(i);
    for (int cycle = 0; cycle < 10000; ++cycle) {
        std::shuffle(order, order + 128, rng);
        const int n = 1 + static_cast<int>(rng() % 128);
        const int split = static_cast<int>(rng() % (n + 1));
        EntityList la = EntityList::make(), lb = EntityList::make();
        for (int i = 0; i < split; ++i) la.push(order[i]);  // disjoint lists: no element is shared
        for (int i = split; i < n; ++i) lb.push(order[i]);
        for (int i = 0; i < n; ++i) ++expected[order[i]];
        a.dispatch(js.get(), &owner, la);
        b.dispatch(js.get(), &owner_b, lb);
        a.wait();
        b.wait();
    }
    for (uint32_t e = 0; e < 128; ++e) ASSERT_EQ(count_of(e), expected[e]) << e;
    EXPECT_EQ(g_wrong_entity.load(), 0);
    for (int i = 0; i < js->group->worker_count; ++i) EXPECT_EQ(js->group->busy[i].value.load(), 0);
}

}  // namespace

#include "game/state/jobs/motion_blend.h"
#include "game/state/jobs/node_trail.h"

namespace {

TEST(JobTypes, KernelModulesListTheirDescriptorsAtStartUp) {
    auto listed = [](const JobTypeDescriptor* d) {
        for (int32_t i = 0; i < g_job_type_list.count; ++i)
            if (g_job_type_list.entries[i] == d) return true;
        return false;
    };
    EXPECT_TRUE(listed(&g_node_trail_job_type));
    EXPECT_TRUE(listed(&g_motion_blend_job_type));
    EXPECT_EQ(job_type_kernel(g_node_trail_job_type), &node_trail_kernel);
    EXPECT_EQ(job_type_kernel(g_motion_blend_job_type), &motion_blend_kernel);
    EXPECT_NE(g_node_trail_job_type.words[1], g_motion_blend_job_type.words[1]);
}

}  // namespace

namespace {

TEST_F(CountFixture, WorkersThatFellAsleepWakeForTheNextDispatch) {
    for (int workers : {1, 3}) {
        SystemPtr js(JobSystem::create(workers));
        JobProducer p(&kCountKind);
        const EntityList l = list_of({7});
        const uint32_t before = count_of(7);
        for (int i = 0; i < 60; ++i) {
            p.dispatch(js.get(), &owner, l);
            p.wait();
            std::this_thread::sleep_for(std::chrono::microseconds(1500));  // past the spin time
        }
        EXPECT_EQ(count_of(7), before + 60);
    }
}

}  // namespace

namespace {

// Single jobs: a kernel that waits (at most two seconds) until `want` single jobs run at once,
// and records the highest number it saw.
std::atomic<int32_t> g_single_running{0}, g_single_peak{0};
void overlap_kernel(float, EntityContext* ctx, const ComponentRef* in, void*, ComponentRef*) {
    const int32_t now = g_single_running.fetch_add(1) + 1;
    for (int32_t peak = g_single_peak.load(); now > peak && !g_single_peak.compare_exchange_weak(peak, now);) {
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (g_single_peak.load() < ctx->argument32() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    g_threads[*in[0].as<const int32_t>()].store(host::current_thread_id());
    g_single_running.fetch_sub(1);
}
const JobTypeDescriptor kOverlapType = make_job_type(overlap_kernel, 3);

JobRecord* single_record(JobSystem* js, const JobTypeDescriptor& type, int64_t argument, int32_t* index) {
    JobRecord* r = js->allocate_job();
    r->context.descriptor = type;
    r->context.argument = argument;
    r->inputs[0] = ComponentRef{4, index};
    r->input_count = 1;
    return r;
}

// Threads of this process, from its task list.
int32_t process_thread_count() {
    int32_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        (void)entry;
        ++n;
    }
    return n;
}

TEST(JobSystem, WorkerThreadsStartWithTheFirstWorkAndADestroyWithoutWorkJoinsNone) {
    const int32_t before = process_thread_count();
    {
        SystemPtr idle(JobSystem::create(3));
        EXPECT_EQ(process_thread_count(), before);
        EXPECT_EQ(idle->stats().submissions, 0);
    }
    EXPECT_EQ(process_thread_count(), before);

    // A single job starts them; a submission after it starts none again.
    SystemPtr js(JobSystem::create(3));
    int32_t index = 0;
    g_threads[0] = 0;
    JobRecord* single = single_record(js.get(), kSlowType, 10, &index);
    js->submit_job(single);
    js->wait_job(single);
    EXPECT_NE(g_threads[0].load(), 0u);
    EXPECT_NE(g_threads[0].load(), host::current_thread_id());
    js->release_job(single);
    EXPECT_EQ(process_thread_count(), before + 3);
    int32_t indices[8];
    g_slow_runs = 0;
    JobRecord* r = slow_records(js.get(), 8, 10, indices);
    JobWaitHandle* h = start(js.get(), r);
    js->wait(h);
    EXPECT_EQ(g_slow_runs.load(), 8);
    EXPECT_EQ(process_thread_count(), before + 3);
    js->release_wait(h);
    js->free_jobs(r);
}

TEST(JobSystem, AFirstSubmissionStartsTheWorkersAndRunsOnThem) {
    SystemPtr js(JobSystem::create(2));
    int32_t indices[4];
    for (auto& t : g_threads) t = 0;
    g_slow_runs = 0;
    JobRecord* r = slow_records(js.get(), 4, 10, indices);
    JobWaitHandle* h = start(js.get(), r);
    js->wait(h);
    EXPECT_EQ(g_slow_runs.load(), 4);
    for (int32_t i = 0; i < 4; ++i) EXPECT_NE(g_threads[i].load(), host::current_thread_id()) << i;
    js->release_wait(h);
    js->free_jobs(r);
}

TEST(JobSystem, SingleJobsRunTogetherOnWorkerThreads) {
    SystemPtr js(JobSystem::create(4));
    g_single_peak = 0;
    int32_t indices[4] = {0, 1, 2, 3};
    JobRecord* records[4];
    for (int32_t i = 0; i < 4; ++i) {
        g_threads[i] = 0;
        records[i] = single_record(js.get(), kOverlapType, 2, &indices[i]);
        EXPECT_EQ(records[i]->system_word, 0u);
    }
    for (JobRecord* r : records) js->submit_job(r);
    for (JobRecord* r : records) {
        js->wait_job(r);
        EXPECT_TRUE(JobSystem::job_done(r));
        js->release_job(r);
    }
    EXPECT_GE(g_single_peak.load(), 2);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_NE(g_threads[i].load(), 0u) << i;
        EXPECT_NE(g_threads[i].load(), host::current_thread_id()) << i;
    }
}

// Jobs that write one block share a home worker; while it runs the first, idle workers take the
// others from its queue, so two of them still run at once (each waits for the other).
TEST(JobSystem, SingleJobsOfOneOutputBlockAreTakenFromTheirHomeByIdleWorkers) {
    SystemPtr js(JobSystem::create(4));
    for (int round = 0; round < 3; ++round) {
        g_single_peak = 0;
        int32_t indices[4] = {0, 1, 2, 3};
        alignas(16) uint8_t block[16] = {};
        JobRecord* records[4];
        for (int32_t i = 0; i < 4; ++i) {
            g_threads[i] = 0;
            records[i] = single_record(js.get(), kOverlapType, 2, &indices[i]);
            records[i]->outputs[0] = ComponentRef{16, block};
            records[i]->output_count = 1;
        }
        for (JobRecord* r : records) js->submit_job(r);
        for (JobRecord* r : records) js->release_job(r);
        EXPECT_GE(g_single_peak.load(), 2) << round;
        for (int32_t i = 0; i < 4; ++i) EXPECT_NE(g_threads[i].load(), 0u) << round << " " << i;
    }
}

TEST(JobSystem, SingleJobReleaseWaitsAndRecordsComeBackCleared) {
    SystemPtr js(JobSystem::create(1));
    int32_t index = 5;
    g_slow_runs = 0;
    JobRecord* r = single_record(js.get(), kSlowType, 20000, &index);  // sleeps 20 ms
    js->wait_job(r);  // never submitted: returns at once
    EXPECT_FALSE(JobSystem::job_done(r));
    js->submit_job(r);
    js->release_job(r);
    EXPECT_EQ(g_slow_runs.load(), 1);  // the job ran before the record came back
    JobRecord* again = js->allocate_job();
    EXPECT_EQ(again, r);
    EXPECT_EQ(again->input_count, 0);
    EXPECT_EQ(again->system_word, 0u);
    js->release_job(again);
}

// More single jobs than the submission ring holds, queued while the one worker is held by a slow
// job: the rest wait in the overflow list, and every job runs once, waited for or run at stop.
std::atomic<int32_t> g_single_counts[700];
void single_count_kernel(float, EntityContext*, const ComponentRef* in, void*, ComponentRef*) {
    g_single_counts[*in[0].as<const int32_t>()].fetch_add(1);
}
const JobTypeDescriptor kSingleCountType = make_job_type(single_count_kernel, 1);

TEST(JobSystem, SingleJobsBeyondTheRingAllRunOnce) {
    constexpr int32_t kJobs = 700;
    static int32_t indices[kJobs];
    for (bool wait_each : {true, false}) {
        JobSystem* js = JobSystem::create(1);
        int32_t slow_index = 7;
        JobRecord* slow = single_record(js, kSlowType, 20000, &slow_index);  // 20 ms
        js->submit_job(slow);
        std::vector<JobRecord*> records;
        for (int32_t i = 0; i < kJobs; ++i) {
            indices[i] = i;
            g_single_counts[i] = 0;
            records.push_back(single_record(js, kSingleCountType, 0, &indices[i]));
            js->submit_job(records.back());
        }
        if (wait_each) {
            for (JobRecord* r : records) js->release_job(r);
            js->release_job(slow);
        }
        JobSystem::destroy(js);
        for (int32_t i = 0; i < kJobs; ++i) ASSERT_EQ(g_single_counts[i].load(), 1) << i << (wait_each ? " waited" : " at stop");
    }
}

// Workers asleep after their idle spin are woken by a submission (a lost wake-up would hang).
TEST(JobSystem, SingleJobsWakeSleepingWorkers) {
    SystemPtr js(JobSystem::create(3));
    static int32_t indices[8];
    for (int32_t round = 0; round < 3; ++round) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));  // past the workers' spin
        std::vector<JobRecord*> records;
        for (int32_t i = 0; i < 8; ++i) {
            indices[i] = i;
            g_single_counts[i] = 0;
            records.push_back(single_record(js.get(), kSingleCountType, 0, &indices[i]));
            js->submit_job(records.back());
        }
        for (JobRecord* r : records) js->release_job(r);
        for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(g_single_counts[i].load(), 1) << round << " " << i;
    }
}

TEST(JobSystem, SingleJobsQueuedAtStopStillRun) {
    int32_t index = 6;
    g_slow_runs = 0;
    JobSystem* js = JobSystem::create(1);
    JobRecord* records[3];
    for (JobRecord*& r : records) {
        r = single_record(js, kSlowType, 5000, &index);
        js->submit_job(r);
    }
    JobSystem::destroy(js);
    EXPECT_EQ(g_slow_runs.load(), 3);
}

// The frame's barrier: every submission and single job handed over has run when wait_idle
// returns, all of them on the workers (nothing is taken back), and the statistics say so; a
// submission that a wait takes back counts as run elsewhere.
TEST(JobSystem, WaitIdleLeavesTheWorkToTheWorkersAndWaitsForAllOfIt) {
    SystemPtr js(JobSystem::create(2));
    js->wait_idle();  // nothing handed over: at once
    int32_t indices_a[8], indices_b[8], single_index = 0;
    g_slow_runs = 0;
    JobRecord* a = slow_records(js.get(), 8, 300, indices_a);
    JobRecord* b = slow_records(js.get(), 8, 300, indices_b);
    JobWaitHandle* ha = start(js.get(), a);
    JobWaitHandle* hb = start(js.get(), b);
    JobRecord* single = single_record(js.get(), kSlowType, 300, &single_index);
    js->submit_job(single);
    js->wait_idle();
    EXPECT_EQ(g_slow_runs.load(), 17);
    EXPECT_TRUE(js->is_done(ha) && js->is_done(hb) && JobSystem::job_done(single));
    JobSystem::Stats s = js->stats();
    EXPECT_EQ(s.submissions, 3);
    EXPECT_EQ(s.jobs_on_workers, 17);
    EXPECT_EQ(s.jobs_elsewhere, 0);
    js->release_wait(ha);
    js->release_wait(hb);
    js->release_job(single);

    js->free_jobs(a);
    js->free_jobs(b);
}

}  // namespace
