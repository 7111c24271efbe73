/*
 * Builds small animation node trees by hand and follows them through planning, buffer reuse and
 * sampling a clip into a pose. A Scene supplies the rig, clip, nodes and pose; ClipBinding::create
 * turns them into a record, fill_job points a job at that record, and running the job changes the
 * pose only once the record is marked active. The Scene must outlive its jobs because they write
 * into its pose. Fatal errors are turned into exceptions so that size checks can be tested
 * in-process. The last test covers a fixed-size set of pointers.
 */
#include "script/modules/anim_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/clip_library.h"
#include "game/state/jobs/job_list.h"
#include "game/state/jobs/job_system.h"
#include "render/pose.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "tests/anim/clips/clip_writer.h"

namespace {

struct FatalThrown {};
// Throwing leaves the failing code at the point of the error, so it cannot carry on with bad sizes
// and EXPECT_THROW can observe it.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }
// Installs the throwing hook for one scope and puts the previous one back on exit, so later tests
// see the hook they started with.
struct ThrowingFatalHook {
    // Member initialisers run before the constructor body, so the old hook is captured before it
    // is replaced.
    FatalErrorHook saved = g_fatal_error_hook;
    ThrowingFatalHook() { g_fatal_error_hook = throwing_hook; }
    ~ThrowingFatalHook() { g_fatal_error_hook = saved; }
};

// A rig blob with one channel per joint name: rotation and translation in slots 2i and 2i + 1.
struct TestRig : RigAsset {
    // blob() hands out a pointer into this vector, so resizing it invalidates earlier pointers.
    // Tests clear or shorten it to imitate a missing or damaged rig.
    std::vector<unsigned char> bytes;
    explicit TestRig(const std::vector<std::string>& joints, uint16_t flags = 3) {
        const int32_t n = static_cast<int32_t>(joints.size()), c = 2 * n;
        // The blob is a 32-byte header, a count with 8 bytes per slot, a count with 72 bytes per
        // channel, then the names. For two joints the slots start at 32, the channels at 32 + 4 +
        // 32 = 68 and the names at 68 + 4 + 144 = 216.
        const size_t slots_at = 32, channels_at = slots_at + 4 + 8 * c, names_at = channels_at + 4 + 72 * n;
        // Name offsets count from the start of the name area and skip 4 bytes plus a 2-byte offset
        // per name. With root and hand the strings begin at 8 and 13, and the area ends at 18.
        size_t text = 4 + 0 + 2 * n;
        std::vector<uint16_t> offs;
        for (const std::string& j : joints) {
            offs.push_back(static_cast<uint16_t>(text));
            text += j.size() + 1;
        }
        // Zero fill means that whatever is not copied in below reads as zero.
        bytes.assign(names_at + text, 0);
        const int32_t o[3] = {static_cast<int32_t>(slots_at), static_cast<int32_t>(channels_at), static_cast<int32_t>(names_at)};
        std::memcpy(bytes.data() + 12, o, 12);
        std::memcpy(bytes.data() + slots_at, &c, 4);
        std::memcpy(bytes.data() + channels_at, &n, 4);
        for (int32_t i = 0; i < n; ++i) {
            RigChannelRecord r{};
            r.name_index = i;
            r.flags = flags;
            r.slot_count = 2;
            r.slots[0] = static_cast<uint16_t>(2 * i);
            r.slots[1] = static_cast<uint16_t>(2 * i + 1);
            // The stride of 72 has to equal the size of RigChannelRecord, since the copy reads
            // that many bytes from r.
            std::memcpy(bytes.data() + channels_at + 4 + 72 * i, &r, 72);
            std::memcpy(bytes.data() + names_at + 4 + 2 * i, &offs[i], 2);
            // The extra byte copies the terminating zero, which the offsets above already allow
            // for.
            std::memcpy(bytes.data() + names_at + offs[i], joints[i].c_str(), joints[i].size() + 1);
        }
    }
    int32_t name_to_key(uint32_t) const override { return 0; }
    void* key_to_object(int32_t) const override { return nullptr; }
    // An emptied vector reports a null blob, which is how a test presents a rig without data.
    const unsigned char* blob() const override { return bytes.empty() ? nullptr : bytes.data(); }
    size_t blob_size() const override { return bytes.size(); }
};

// Clears the whole node first, so parameters a test does not set read as zero or null. Inputs are
// stored as plain pointers, so the child nodes must stay alive and at the same address.
AnimNodeSource make_source(uint32_t type, std::vector<AnimNodeSource*> inputs = {}) {
    AnimNodeSource s;
    std::memset(&s, 0, sizeof s);
    s.type = type;
    s.input_count = static_cast<int32_t>(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) s.inputs[i] = inputs[i];
    return s;
}

// Here inputs are positions in the node array rather than pointers. The tests list children before
// the nodes that use them, with the root last.
AnimGraphNodeRecord node(uint8_t type, void* params, std::vector<uint8_t> inputs = {}) {
    AnimGraphNodeRecord n{};
    n.type = type;
    n.params = params;
    n.input_count = static_cast<uint8_t>(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) n.inputs[i] = inputs[i];
    return n;
}

std::vector<int32_t> plan_of(const std::vector<AnimGraphNodeRecord>& nodes) {
    // build_plan is not told the size of this table, so it must be larger than any graph passed
    // in; 64 is ample for these.
    std::vector<AnimGraphPlanEntry> plan(64);
    const int32_t n = AnimGraph::build_plan(static_cast<int32_t>(nodes.size()), nodes.data(), plan.data());
    std::vector<int32_t> out;
    for (int32_t i = 0; i < n; ++i) out.push_back(plan[i].index);
    return out;
}

TEST(AnimGraphPlan, WhatIsPlanned) {
    // The records only point at these sources, so changing a weight between calls changes the next
    // plan.
    AnimNodeSource none_clip = make_source(7), clip = make_source(7), blend = make_source(1), off = make_source(6), null8 = make_source(8);
    *none_clip.param_int(8) = -1;
    *clip.param_int(8) = 3;
    *blend.param_float(8) = 0.0f;
    *blend.param_float(12) = 1.0f;
    // A type-7 root without a clip plans nothing.
    EXPECT_TRUE(plan_of({node(7, &none_clip)}).empty());
    // Type 1 with weights (0, 1): only input 1, then the blend; the root writer last.
    EXPECT_EQ(plan_of({node(7, &clip), node(7, &clip), node(1, &blend, {0, 1}), node(9, &blend, {2})}),
              (std::vector<int32_t>{1, 2, 3}));
    // A type-6 node and its subtree are left out (clip 0 is reached only through it).
    *blend.param_float(8) = 1.0f;
    // Both blend weights are now 1, so input 1 is missing because of its type and not because of
    // its weight.
    EXPECT_EQ(plan_of({node(7, &clip), node(6, &off, {0}), node(7, &clip), node(1, &blend, {1, 2}), node(10, &off, {3})}),
              (std::vector<int32_t>{2, 3, 4}));
    // A type-8 node without its pointer is not planned.
    EXPECT_EQ(plan_of({node(8, &null8), node(9, &off, {0})}), (std::vector<int32_t>{1}));
    // Type 5 reads its weights through the pointer at byte 240 (element j + 2).
    float layer_weights[4] = {9, 9, 0.0f, 0.5f};
    // The two leading 9s must be ignored. Input 0 reads element 2, which is 0, and is left out;
    // input 1 reads element 3, which is 0.5, and is planned.
    AnimNodeSource layer = make_source(5);
    *layer.param_int(16) = 2;
    *layer.param_ptr(240) = layer_weights;
    EXPECT_EQ(plan_of({node(7, &clip), node(7, &clip), node(5, &layer, {0, 1})}), (std::vector<int32_t>{1, 2}));
    // A root of unknown type yields an empty plan.
    EXPECT_TRUE(plan_of({node(42, &clip)}).empty());
}

TEST(AnimGraphPlan, InPlaceEvaluatorKeepsItsInputAndRecyclesTheFreshBuffer) {
    // The matrix writer without a second pose writes nothing and passes its input on.
    AnimNodeSource clip = make_source(7), pass = make_source(10);
    *clip.param_int(8) = 0;
    std::vector<AnimGraphNodeRecord> nodes = {node(7, &clip), node(10, &pass, {0})};
    unsigned char region[32768] __attribute__((aligned(16)));
    Arena base;
    base.init(region, sizeof region);
    ArenaScope arena;
    arena.begin(&base, 0);
    // The stack starts empty with top at -1, so a top of 0 after the run means exactly one buffer
    // was handed back.
    AnimGraph::BufferStack stack{0, 32, -1, {}, &arena};
    float* outputs[AnimGraph::kMaxNodes] = {};
    // Two slots of four floats each, matching the slot count of 2 passed to execute.
    const float defaults[8] = {};
    Pose* pose = Pose::create(1, 0);
    const int16_t joints[1] = {0};
    TestRig rig({"root"});
    const RigBlob b{rig.blob(), rig.blob_size()};
    // The 4 bytes skipped are the channel count that precedes the channel records.
    const GraphEvalContext context{b.slot_table(), 2, 1, reinterpret_cast<const AnimBinding*>(b.channel_table() + 4), joints,
                                   pose, nullptr};
    AnimGraph::execute(2, nodes.data(), &arena, &stack, outputs, defaults, 2, &context);
    EXPECT_EQ(outputs[1], outputs[0]);   // the writer's result is its input
    // One buffer holds the clip's result and the other was taken for the writer, which did not
    // need it.
    EXPECT_EQ(stack.allocated, 2);
    ASSERT_EQ(stack.top, 0);
    EXPECT_NE(stack.buffers[0], outputs[0]);  // the fresh buffer went back to the stack
    arena.end();
    Pose::free(pose);
}

// A clip of two linear translation tracks, x = 2 t over keys a second apart from 0 to 8 s, bound
// to the translation slots of the rig's root and hand (slots 1 and 3).
std::vector<unsigned char> walk_clip() {
    ClipWriter w;
    w.period = 8.0f;
    w.rate = 1;
    w.key_count = 9;
    std::vector<std::vector<float>> keys;
    // Key k holds x = 2k, so the value runs from 0 to 16 and a sample at 1.5 s gives 3.
    for (int k = 0; k < 9; ++k) keys.push_back({2.0f * k, 0, 0, 0});
    for (int t = 0; t < 2; ++t) w.tracks.push_back(ClipTrackDesc{kTrackTranslation, 16, true, 1.0f, 2, keys});
    return w.build();
}

// Members are initialised in declaration order, and writer stores the address of sample, so sample
// must come first. A Scene must not be copied or moved either: the copy's writer would point into
// the old object and the pose would be freed twice.
struct Scene {
    TestRig rig{{"root", "hand"}};
    std::vector<unsigned char> clip = walk_clip();
    // Entry t names the slot that track t writes, here the translations of root and hand.
    const int16_t map[2] = {1, 3};
    AnimNodeSource sample = make_source(7);
    AnimNodeSource writer = make_source(9, {&sample});
    Pose* pose;
    Scene() {
        sample.flag = 1;  // starts from the channel defaults (the rotations' identity)
        *sample.param_int(8) = 0;
        *sample.param_float(12) = 1.5f;
        *sample.param_ptr(24) = clip.data();
        *sample.param_ptr(32) = const_cast<int16_t*>(map);
        // foot has no channel in the rig, so sampling leaves it alone and tests can use it to spot
        // other writes.
        const char* names[] = {"root", "hand", "foot"};
        const int16_t parents[] = {-1, 0, 0};
        pose = Pose::create(NameArg("body"), 3, names, parents, nullptr, false);
    }
    ~Scene() { Pose::free(pose); }
};

TEST(ClipBinding, JobSamplesTheClipIntoThePose) {
    Scene s;
    ClipBinding binding;
    ASSERT_TRUE(binding.create(&s.rig, &s.writer, s.pose, 77, nullptr));
    EXPECT_EQ(binding.record->node_count, 2);
    // The 16 * 4 part is the defaults, four slots of four floats, and 2 * 2 is one 16-bit joint
    // index per channel.
    EXPECT_EQ(binding.record->size(), 48u + 16 * 4 + 2 * 2 + 32);
    EXPECT_EQ(binding.record->joints()[1], 1);
    EXPECT_STREQ(binding.record->pose_name->c_str(), "body");
    EXPECT_EQ(binding.record->defaults()[3], 1.0f);  // slot 0: the identity rotation
    // The source tree's pointers have become positions in the record, with the sampled clip stored
    // ahead of the writer that reads it.
    EXPECT_EQ(binding.record->nodes()[1].inputs[0], 0);
    JobList list;
    JobRecord* job = list.allocate_record(kClipBindingJobType);
    binding.fill_job(job);
    ASSERT_EQ(job->input_count, 4);
    job_run_inline(job, 0.0f);
    EXPECT_EQ(s.pose->local_matrix(1)[12], 0.0f);  // inactive: nothing ran
    // The flag is set after fill_job and still takes effect, so the job reads the record when it
    // runs.
    binding.record->active = 1;
    job_run_inline(job, 0.0f);
    EXPECT_FLOAT_EQ(s.pose->local_matrix(1)[12], 3.0f);  // 2 x 1.5
    EXPECT_FLOAT_EQ(s.pose->local_matrix(0)[12], 3.0f);
    EXPECT_EQ(s.pose->local_matrix(2)[12], 0.0f);  // no channel
    EXPECT_EQ(s.pose->world_dirty, 1);
    list.release_record(job);
    binding.destroy();
}

TEST(ClipBinding, KernelChecksSizesAndLeavesInactiveRecordsAlone) {
    ThrowingFatalHook hook;
    Scene s;
    ClipBinding binding;
    ASSERT_TRUE(binding.create(&s.rig, &s.writer, s.pose, 0, nullptr));
    Pose* source = Pose::clone(s.pose);
    // No channel drives joint 2, so this value can reach the output only through the copy from the
    // source pose.
    source->local_matrix(2)[12] = 5.0f;
    JobList list;
    JobRecord* job = list.allocate_record(kClipBindingJobType);
    binding.fill_job(job);
    // Input 3 is the pose the job starts from; replacing it makes the job copy another pose into
    // the output before evaluating.
    job->inputs[3].data = source;
    job_run_inline(job, 0.0f);
    EXPECT_EQ(s.pose->local_matrix(2)[12], 0.0f);  // inactive: not even the copy
    binding.record->active = 1;
    job_run_inline(job, 0.0f);
    EXPECT_EQ(s.pose->local_matrix(2)[12], 5.0f);  // copied, then evaluated
    struct Case {
        int input;
        int64_t delta;
    } cases[] = {{0, 16}, {1, 8}, {2, -72}, {3, 1}};
    for (const Case& c : cases) {
        // Each case alters a fresh copy of the working job, so exactly one size is wrong at a
        // time.
        JobRecord bad = *job;
        bad.inputs[c.input].size += c.delta;
        EXPECT_THROW(job_run_inline(&bad, 0.0f), FatalThrown) << c.input;
    }
    JobRecord bad = *job;
    bad.outputs[0].size -= 1;
    EXPECT_THROW(job_run_inline(&bad, 0.0f), FatalThrown);
    Pose::free(source);
    binding.destroy();
}

TEST(ClipBinding, CreateRefusesWhatItCannotRun) {
    Scene s;
    ClipBinding binding;
    TestRig empty({});
    empty.bytes.clear();
    EXPECT_FALSE(binding.create(&empty, &s.writer, s.pose, 0, nullptr));  // no blob
    TestRig damaged({"root"});
    // For one joint the channel table starts at 32 + 4 + 16 = 52, so cutting the blob to 40 bytes
    // leaves the header's offsets pointing past the end.
    damaged.bytes.resize(40);
    EXPECT_FALSE(binding.create(&damaged, &s.writer, s.pose, 0, nullptr));
    // 44 nodes: past the outputs table.
    std::vector<AnimNodeSource> chain(44);
    // The vector already has its full size, so the addresses linked from one node to the next stay
    // valid.
    for (int i = 0; i < 44; ++i) chain[i] = make_source(0, i ? std::vector<AnimNodeSource*>{&chain[i - 1]} : std::vector<AnimNodeSource*>{});
    EXPECT_FALSE(binding.create(&s.rig, &chain[43], s.pose, 0, nullptr));
    // Starting one node lower gives a chain of 43, the longest that create accepts.
    EXPECT_TRUE(binding.create(&s.rig, &chain[42], s.pose, 0, nullptr));
    EXPECT_EQ(binding.record->node_count, 43);
    binding.destroy();
    // A node with 11 inputs could overflow the recycled-buffer stack.
    AnimNodeSource leaf = make_source(7);
    // Eleven copies give eleven different addresses, so the wide node has that many distinct
    // inputs.
    std::vector<AnimNodeSource> leaves(11, leaf);
    std::vector<AnimNodeSource*> ptrs;
    for (auto& l : leaves) ptrs.push_back(&l);
    AnimNodeSource wide = make_source(4, ptrs);
    EXPECT_FALSE(binding.create(&s.rig, &wide, s.pose, 0, nullptr));
    // A refused create leaves the record null, even on a binding that was used and destroyed
    // before.
    EXPECT_EQ(binding.record, nullptr);
}

TEST(ClipBinding, DoubleBufferedJobsAlternateHistoryPoses) {
    Scene s;
    ClipBinding binding;
    ASSERT_TRUE(binding.create(&s.rig, &s.writer, s.pose, 0, nullptr));
    Pose* history[2] = {Pose::clone(s.pose), Pose::clone(s.pose)};
    JobList list;
    JobRecord* a = list.allocate_record(kClipBindingJobType);
    JobRecord* b = list.allocate_record(kClipBindingJobType);
    // The binding remembers whose turn it is: the first fill takes history[0] and the second
    // history[1]. Within one job the same history pose is both input 4 and output 1.
    binding.fill_job_double_buffered(a, history);
    binding.fill_job_double_buffered(b, history);
    EXPECT_EQ(a->inputs[4].data, history[0]);
    EXPECT_EQ(b->inputs[4].data, history[1]);
    EXPECT_EQ(a->outputs[1].data, history[0]);
    EXPECT_EQ(binding.record->two_pose, 1);
    binding.record->active = 1;
    job_run_inline(a, 0.0f);
    EXPECT_FLOAT_EQ(s.pose->local_matrix(1)[12], 3.0f);
    Pose::free(history[0]);
    Pose::free(history[1]);
    binding.destroy();
}

}  // namespace

namespace {

TEST(ClipBinding, BindingsRunAsJobsOnWorkers) {
    JobSystem* js = JobSystem::create(2);
    constexpr int kBindings = 8;
    std::vector<std::unique_ptr<Scene>> scenes;
    std::vector<ClipBinding> bindings(kBindings);
    JobRecord* records = js->allocate_jobs(kBindings, kBindings);
    for (int i = 0; i < kBindings; ++i) {
        // Holding each Scene by pointer keeps its address fixed while the vector grows, which its
        // node links and the bindings rely on.
        scenes.push_back(std::make_unique<Scene>());
        *scenes[i]->sample.param_float(12) = static_cast<float>(i);
        ASSERT_TRUE(bindings[i].create(&scenes[i]->rig, &scenes[i]->writer, scenes[i]->pose, 0, nullptr));
        bindings[i].record->active = 1;
        bindings[i].fill_job(&records[i]);
    }
    const int32_t slot = JobSystem::claim_worker(js->group);
    // The jobs are attached to the claimed slot before its worker is woken, so the worker finds
    // them when it starts.
    JobSystem::set_worker_jobs(js->group, records, slot);
    JobSystem::wake_workers(js->group, 1u << slot);
    static const int kTag = 0;
    JobWaitHandle* h = JobSystem::submit(js->group, slot, JobCompletion{&kTag, 0});
    // The poses may be read only after this wait; until then workers can still be writing them.
    js->wait(h);
    js->release_wait(h);
    // Binding i samples at i seconds, so x is 2i, for example 14 for the last one.
    for (int i = 0; i < kBindings; ++i) EXPECT_FLOAT_EQ(scenes[i]->pose->local_matrix(1)[12], 2.0f * i) << i;
    // The jobs go first because they still point at the records that the bindings destroy next.
    js->free_jobs(records);
    for (ClipBinding& b : bindings) b.destroy();
    JobSystem::destroy(js);
}

}  // namespace

namespace {

TEST(InlinePtrHashSet, SizedForSixtyFourAndHashedByFnvOverTheKeyBytes) {
    InlinePtrHashSet set;
    set.reserve(64);
    EXPECT_EQ(set.capacity, 85);  // max(65, 64 x 100 / 75)
    // FNV-1a of eight zero bytes, worked out by hand: each step xors 0 and multiplies.
    uint32_t x = 0x811C9DC5u;
    for (int i = 0; i < 8; ++i) x *= 16777619u;
    EXPECT_EQ(InlinePtrHashSet::hash(0), x);
    // Only the addresses serve as keys; the integers themselves are never read.
    int values[70];
    bool found = true;
    for (int i = 0; i < 64; ++i) {
        // find_or_insert returns a slot number, and the caller stores the index there itself.
        // found is false when the key was new.
        set.slots[set.find_or_insert(&values[i], &found)].index = static_cast<uint8_t>(i);
        EXPECT_FALSE(found);
    }
    for (int i = 0; i < 64; ++i) EXPECT_EQ(set.find(&values[i]), i);
    EXPECT_EQ(set.find(&values[65]), -1);
    // Looking up a key that is already present still works at the limit of 64 keys; only a new key
    // fails, although the table has 85 slots.
    set.find_or_insert(&values[3], &found);
    EXPECT_TRUE(found);
    ThrowingFatalHook hook;
    EXPECT_THROW(set.find_or_insert(&values[66], &found), FatalThrown);  // full, and it never grows
}

}  // namespace
