#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "anim/models/baked_clips.h"
#include "anim/models/instance_blob.h"
#include "anim/models/model_set.h"
#include "anim/models/model_set_kernels.h"
#include "game/state/jobs/job_system.h"
#include "model_test_support.h"
#include "script/binding/hash.h"
#include "script/binding/vector_math.h"

namespace {

constexpr float kS = 0.70710678f;

int32_t key_of(const char* name) { return static_cast<int32_t>(hash_name_lower32(name)); }

// Skeleton root, spine, head; the file names head, root and a joint the skeleton lacks. Four
// frames: head moves along x by the frame number, root turns 90 degrees about z and sits at y 1.
AnimationFile sample_file() {
    AnimationFile f;
    f.joints = {"head", "root", "ghost"};
    f.clips = {{"run", 0, 1, 1}, {"walk", 0, 2, 1}, {"Walk", 1, 3, 0}, {"idle", 3, 3, 1}};
    for (int fr = 0; fr < 4; ++fr) {
        f.poses.push_back({{0, 0, 0, 1}, {static_cast<float>(fr), 0, 0, 7}});
        f.poses.push_back({{0, 0, kS, kS}, {0, 1, 0, 0}});
        f.poses.push_back({{1, 0, 0, 0}, {5, 5, 5, 0}});
    }
    f.extra_clips = {{0, 1, 77}};
    f.extra_poses = {{{0, 0, 0, 1}, {9, 0, 0, 0}}, {{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 1}, {0, 0, 0, 0}}};
    BakedClipEvent e0{0, key_of("run"), 0, 0}, e2{0, key_of("run"), 2, 0}, e5{0, key_of("run"), 5, 0};
    f.event_maps = {{key_of("walk"), 3, {{static_cast<uint32_t>(key_of("run")), {e0, e2, e5}}}}};
    return f;
}

const BakedElement& at(const BakedClips& b, int frame, int joint) { return b.elements[static_cast<size_t>(frame * b.joint_count + joint)]; }

void expect_default(const BakedElement& e) {
    EXPECT_EQ(std::memcmp(&e, &kBakedDefault, sizeof e), 0);
}

}  // namespace

TEST(BakedClips, ElementsClipsAndEvents) {
    MemoryModelResources res;
    const auto bytes = write_animation_file(sample_file());
    // A bind matrix for the head (joint 2): a translation by 5 along z, applied first.
    const float bind[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1};
    unsigned char* block = BindMatrixBlock::create({2}, {bind});
    BakedClipTables tables;
    BakedClips baked;
    bake_animation_data(bytes.data(), static_cast<int64_t>(bytes.size()), res.skeleton, block, tables, baked);
    BindMatrixBlock::free(block);
    ASSERT_EQ(baked.joint_count, 3);
    ASSERT_EQ(baked.frame_total, 5);
    ASSERT_EQ(baked.elements.size(), 15u);
    // "Walk" replaced "walk": frames 1 and 2 plus "run"'s frame 0 are baked, frame 3 ("idle" is empty) is not.
    const BakedClipEntry* walk = tables.find_clip(key_of("walk"));
    ASSERT_NE(walk, nullptr);
    EXPECT_EQ(walk->first_frame, 1);
    EXPECT_EQ(walk->end_frame, 3);
    EXPECT_EQ(walk->looping, 0);
    EXPECT_STREQ(walk->name->c_str(), "Walk");
    EXPECT_EQ(walk->name_hash, key_of("walk"));
    for (int f = 0; f < 3; ++f) {
        const BakedElement& head = at(baked, f, 2);
        EXPECT_FLOAT_EQ(head.translation[0], static_cast<float>(f)) << f;
        EXPECT_FLOAT_EQ(head.translation[2], 5.0f);
        EXPECT_FLOAT_EQ(head.translation[3], 1.0f);  // the file's w is not used
        EXPECT_NEAR(std::fabs(head.rotation[3]), 1.0f, 1e-6);
        const BakedElement& root = at(baked, f, 0);
        const float dot = root.rotation[2] * kS + root.rotation[3] * kS;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5);
        EXPECT_NEAR(root.translation[1], 1.0f, 1e-6);
        expect_default(at(baked, f, 1));  // no file joint names the spine
    }
    for (int j = 0; j < 3; ++j) expect_default(at(baked, 3, j));
    // Extra clip 0: keyed 77, frames after the first four.
    const BakedClipEntry* extra = tables.find_clip(77);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(extra->first_frame, 4);
    EXPECT_EQ(extra->end_frame, 5);
    EXPECT_EQ(tables.extra_clip_count, 1);
    EXPECT_FLOAT_EQ(at(baked, 4, 2).translation[0], 9.0f);
    // Event maps.
    const ClipEventMap* events = tables.find_events(key_of("walk"));
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->value, 3);
    const int32_t t = events->targets.find(key_of("run"));
    ASSERT_LT(t, events->targets.capacity());
    EXPECT_EQ(reinterpret_cast<const ClipEventTarget*>(events->targets.slot(t))->events.count, 3);
}

TEST(BakedClips, BindMatrixIsAppliedBeforeTheJointsOwn) {
    MemoryModelResources res;
    const auto bytes = write_animation_file(sample_file());
    // The root's bind matrix: a quarter turn about x (y to z, z to -y) and a shift by 2 along x.
    // The root's own matrix turns x to y about z and sits at y 1, so bind-then-joint has rows
    // (0 1 0), (0 0 1), (1 0 0) and the origin at (2 0 0) turned to (0 2 0) plus (0 1 0).
    const float bind[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 2, 0, 0, 1};
    unsigned char* block = BindMatrixBlock::create({0}, {bind});
    BakedClipTables tables;
    BakedClips baked;
    bake_animation_data(bytes.data(), static_cast<int64_t>(bytes.size()), res.skeleton, block, tables, baked);
    BindMatrixBlock::free(block);
    ASSERT_EQ(baked.joint_count, 3);
    const BakedElement& root = at(baked, 1, 0);
    const float expected_translation[4] = {0, 3, 0, 1};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(root.translation[k], expected_translation[k], 1e-6f) << k;
    float m[16];
    const float zero[4] = {};
    mat4_from_quat_translation(m, root.rotation, zero);
    const float expected_rows[3][3] = {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[4 * i + k], expected_rows[i][k], 1e-5f) << i << k;
}

TEST(BakedClips, SurvivesEveryTruncationAndLyingCounts) {
    MemoryModelResources res;
    auto bytes = write_animation_file(sample_file());
    for (size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<unsigned char> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        BakedClipTables tables;
        BakedClips baked;
        bake_animation_data(cut.empty() ? nullptr : cut.data(), static_cast<int64_t>(n), res.skeleton, nullptr, tables, baked);
        EXPECT_LE(baked.frame_total, 5);
    }
    // The last target's event count says a million: only the three present are read.
    auto lying = bytes;
    const size_t count_at = lying.size() - 3 * 16 - 4;
    lying[count_at + 2] = 0x0F;
    BakedClipTables tables;
    BakedClips baked;
    bake_animation_data(lying.data(), static_cast<int64_t>(lying.size()), res.skeleton, nullptr, tables, baked);
    const ClipEventMap* events = tables.find_events(key_of("walk"));
    ASSERT_NE(events, nullptr);
    const int32_t t = events->targets.find(key_of("run"));
    EXPECT_EQ(reinterpret_cast<const ClipEventTarget*>(events->targets.slot(t))->events.count, 3);
    // A joint name longer than the limit reads as empty and names no joint.
    AnimationFile f = sample_file();
    f.joints[0] = std::string(300, 'h');
    const auto long_name = write_animation_file(f);
    BakedClipTables t2;
    BakedClips b2;
    bake_animation_data(long_name.data(), static_cast<int64_t>(long_name.size()), res.skeleton, nullptr, t2, b2);
    expect_default(at(b2, 0, 2));
    EXPECT_NE(t2.find_clip(key_of("run")), nullptr);
}

TEST(BindMatrices, LookupAndCollection) {
    const float m1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    const float m2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    unsigned char* block = BindMatrixBlock::create({3, 40}, {m1, m2});
    int32_t n;
    std::memcpy(&n, block, 4);
    EXPECT_EQ(n, 2);
    // Matrices from the first 64-byte boundary at or after 4 + 2n = 8.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(BindMatrixBlock::find(block, 3)) - block, 64);
    EXPECT_EQ(BindMatrixBlock::find(block, 40)[0], 2.0f);
    EXPECT_EQ(BindMatrixBlock::find(block, 4), nullptr);
    EXPECT_EQ(BindMatrixBlock::find(nullptr, 3), nullptr);
    BindMatrixBlock::free(block);

    MemoryModelResources res;
    add_standard_models(res);
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    res.models["body"]->named_matrices = {{"head", std::vector<float>(m1, m1 + 16)}, {"spine", identity}, {"ghost", std::vector<float>(m2, m2 + 16)}};
    // Group 0's kind 0 list is not read; group 1's (the same base part) is.
    res.models["base_a"]->named_matrices = {{"root", std::vector<float>(m2, m2 + 16)}};
    InstancedModelSetConfig c;
    c.resources = &res;
    c.random_seed = 1;
    InstancedModelSet set(c, standard_desc());
    unsigned char* collected = set.collect_bind_matrices();
    ASSERT_NE(collected, nullptr);
    std::memcpy(&n, collected, 4);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(BindMatrixBlock::find(collected, 0)[0], 2.0f);
    EXPECT_EQ(BindMatrixBlock::find(collected, 2)[12], 1.0f);
    EXPECT_EQ(BindMatrixBlock::find(collected, 1), nullptr);  // identity matrices are not recorded
    BindMatrixBlock::free(collected);
    set.part_lists[1][0].parts[0]->model = nullptr;  // without group 1's base part only the head is left
    res.model_refs -= 1;
    collected = set.collect_bind_matrices();
    std::memcpy(&n, collected, 4);
    EXPECT_EQ(n, 1);
    BindMatrixBlock::free(collected);
}

class ClipPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        add_standard_models(res);
        bytes = write_animation_file(sample_file());
        InstancedModelSetConfig c;
        c.resources = &res;
        c.random_seed = 4242;
        c.no_instance_file = true;
        set = std::make_unique<InstancedModelSet>(c, standard_desc());
        set->set_animation_file(bytes.data(), static_cast<int64_t>(bytes.size()), true);
        ASSERT_TRUE(set->finish_loading());
        EXPECT_FALSE(set->has_instances);
        ASSERT_TRUE(set->clip_buffer_built);
        std::vector<InstanceRecord> recs;
        for (int i = 0; i < 6; ++i) recs.push_back(make_instance_record(0, 0, 0, "alpha", "red", 0, 0.5f));
        blob = write_instance_blob(recs);
        ASSERT_TRUE(set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false));
    }
    MemoryModelResources res;
    std::vector<unsigned char> bytes, blob;
    std::unique_ptr<InstancedModelSet> set;
};

TEST_F(ClipPlaybackTest, FirstAssignmentBindsAtOnce) {
    for (const ModelSetInstance& m : set->instances) EXPECT_GT(m.delay_remaining, 0.0f);
    set->assign_clips({"WALK", "missing"}, {}, false);
    for (const ModelSetInstance& m : set->instances) {
        EXPECT_EQ(m.clip_id, key_of("walk"));
        EXPECT_EQ(m.clip_start, 1);
        EXPECT_EQ(m.clip_end, 3);
        EXPECT_TRUE(m.frame == 1 || m.frame == 2);
        EXPECT_EQ(m.next_frame, m.frame == 1 ? 2 : 1);
        EXPECT_STREQ(m.clip_name->c_str(), "Walk");
    }
    for (const PlaybackRecord& p : set->playback) EXPECT_EQ(p.pending, 0);
    // Later assignments wait as pending records while the delay runs, even on an event frame.
    set->instances[0].frame = 3;  // elapsed 2 from clip start 1: an event frame
    set->assign_clips({"run"}, {}, false);
    EXPECT_EQ(set->instances[0].clip_id, key_of("walk"));
    EXPECT_EQ(set->playback[0].pending, 1);
    EXPECT_EQ(set->playback[0].clip, set->clips.find_clip(key_of("run")));
    // An empty candidate list leaves everything as it was.
    set->assign_clips({}, {}, true);
    EXPECT_EQ(set->instances[1].clip_id, key_of("walk"));
}

TEST_F(ClipPlaybackTest, EventSwitchOnlyOnTheExactFrame) {
    set->assign_clips({"walk"}, {}, false);
    ModelSetInstance& m = set->instances[0];
    m.delay_remaining = 0;
    m.clock = 0;
    const int32_t run = key_of("run");
    for (int elapsed = 0; elapsed < 7; ++elapsed) {
        m.frame = static_cast<int16_t>(m.clip_start + elapsed);
        const BakedClipEvent* e = InstancedModelSet::find_next(run, &m, set->clips, 0.0f);
        if (elapsed == 0 || elapsed == 2 || elapsed == 5) {
            ASSERT_NE(e, nullptr) << elapsed;
            EXPECT_EQ(e->frame, elapsed);
        } else {
            EXPECT_EQ(e, nullptr) << elapsed;
        }
    }
    m.frame = static_cast<int16_t>(m.clip_start + 2);
    EXPECT_EQ(InstancedModelSet::find_next(run, &m, set->clips, 5.0f), nullptr);  // past the time threshold
    EXPECT_EQ(InstancedModelSet::find_next(key_of("idle"), &m, set->clips, 0.0f), nullptr);
    // With the delay over, an assignment on an event frame switches through the transition clip.
    set->assign_clips({"run"}, {}, false);
    EXPECT_EQ(m.clip_id, key_of("run"));
    EXPECT_EQ(m.clip_start, 0);
    EXPECT_EQ(m.clip_end, 1);
    EXPECT_EQ(m.event_cursor[0], 0);  // the event's transition clip is "run" itself: frames 0 to 1
    EXPECT_EQ(m.event_cursor[1], 1);
    EXPECT_EQ(set->playback[0].pending, 0);
}

TEST_F(ClipPlaybackTest, KernelsAdvanceFramesApplyPendingAndWriteTheBuffer) {
    set->assign_clips({"walk"}, {}, false);
    for (ModelSetInstance& m : set->instances) {
        m.delay_remaining = 0;
        m.frame = 1;
        m.next_frame = 2;
    }
    set->instances[1].delay_remaining = 10.0f;
    // Instance 0 waits for "extra_clip_0" (no event map) until walk wraps.
    set->playback[0] = PlaybackRecord{&set->instances[0], set->clips.find_clip(77), 1};
    const float step = 1.0f / 30.0f + 1e-4f;
    set->run_frame_jobs_inline(step);
    EXPECT_EQ(set->instances[0].frame, 2);
    EXPECT_EQ(set->instances[2].frame, 2);
    EXPECT_EQ(set->instances[2].next_frame, 1);  // wraps to the clip start
    EXPECT_EQ(set->instances[1].frame, 1);       // still delayed
    EXPECT_NEAR(set->instances[1].delay_remaining, 10.0f - step, 1e-5);
    set->run_frame_jobs_inline(step);
    EXPECT_EQ(set->instances[0].clip_id, key_of("extra_clip_0"));
    EXPECT_EQ(set->instances[0].frame, 4);
    EXPECT_EQ(set->playback[0].pending, 0);
    EXPECT_EQ(set->instances[2].frame, 1);

    // Part jobs: no frame block, every kept entry in LOD 0; the records carry the instance data.
    const ModelPart* alpha = set->part_lists[0][0].parts[0];
    EXPECT_EQ(alpha->lods[0].instance_count, 6);
    const auto* window = set->instance_buffer.window();
    const auto* rec = reinterpret_cast<const ModelInstanceGpu*>(window + alpha->lods[0].binding_offsets[0]);
    bool found_packed = false;
    for (int i = 0; i < 6; ++i)
        for (uint32_t v : set->packed_instance_values) found_packed |= rec[i].packed_value == v;
    EXPECT_TRUE(found_packed);
    int64_t animated = 0;
    for (int g = 0; g < 2; ++g)
        for (int k = 1; k < 6; ++k)
            for (const ModelPart* p : set->part_lists[g][k].parts) {
                int32_t kept = 0;
                for (const auto& c : p->cells)
                    for (const auto& e : c.entries) kept += InstancedModelSet::kept_at_level(e.instance->serial, 95);
                EXPECT_EQ(p->lods[0].instance_count, kept);
                animated += kept;
            }
    EXPECT_EQ(set->instance_buffer.used.load(), (6 + animated) * 48);

    // Draw: level 0 draws the base parts only; hidden kind 1 parts write nothing.
    std::vector<ModelDrawCommand> cmds;
    set->draw(cmds);
    EXPECT_EQ(set->instance_buffer.write_base, 0x800000);
    size_t all = cmds.size();
    set->set_level(0);
    set->set_kind1_hidden(true);
    set->run_frame_jobs_inline(step);
    EXPECT_EQ(set->instance_buffer.used.load(), 6 * 48);
    cmds.clear();
    set->draw(cmds);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].part->kind, 0);
    EXPECT_EQ(cmds[0].instance_count, 6);
    EXPECT_GT(all, cmds.size());
    EXPECT_EQ(set->instance_buffer.write_base, 0);
    set->visible = false;
    cmds.clear();
    set->draw(cmds);
    EXPECT_TRUE(cmds.empty());
}

namespace {

// Sets over the same 300 records, with or without a job system.
struct JobsFixture {
    MemoryModelResources res;
    std::vector<unsigned char> anim = write_animation_file(sample_file());
    ModelFrameBlock frame{{0, 0, 0, 0}, {3, 6, 9, 12}};

    JobsFixture() { add_standard_models(res); }
    static std::vector<unsigned char> blob(int32_t count) {
        std::vector<InstanceRecord> recs;
        for (int i = 0; i < count; ++i)
            recs.push_back(make_instance_record(static_cast<float>(i % 20) - 10, 0, static_cast<float>(i / 20) - 7, "alpha", "red", 0, 0.5f));
        return write_instance_blob(recs);
    }
    std::unique_ptr<InstancedModelSet> make(JobSystem* system, const std::vector<unsigned char>& records) {
        InstancedModelSetConfig c;
        c.resources = &res;
        c.jobs = system;
        c.random_seed = 31;
        c.variants_enabled = true;
        c.no_instance_file = true;
        auto s = std::make_unique<InstancedModelSet>(c, standard_desc());
        s->set_frame_block(&frame);
        s->set_animation_file(anim.data(), static_cast<int64_t>(anim.size()), true);
        s->finish_loading();
        s->rebuild(records.data(), static_cast<int64_t>(records.size()), false);
        s->assign_clips({"walk", "run"}, {}, true);
        return s;
    }
};

// The instances and every part's records per LOD of a frame are those of the plain loop, wherever
// each part's range landed in the buffer; then both draw.
void expect_same_frame(InstancedModelSet& threaded, InstancedModelSet& plain, int f) {
    ASSERT_EQ(threaded.instances.size(), plain.instances.size());
    for (size_t i = 0; i < plain.instances.size(); ++i) {
        ASSERT_EQ(threaded.instances[i].frame, plain.instances[i].frame) << f << " " << i;
        ASSERT_EQ(threaded.instances[i].delay_remaining, plain.instances[i].delay_remaining);
    }
    for (int g = 0; g < 2; ++g)
        for (int k = 0; k < 6; ++k)
            for (size_t p = 0; p < plain.part_lists[g][k].parts.size(); ++p)
                for (int l = 0; l < 5; ++l) {
                    const ModelLodRecord& a = threaded.part_lists[g][k].parts[p]->lods[l];
                    const ModelLodRecord& b = plain.part_lists[g][k].parts[p]->lods[l];
                    ASSERT_EQ(a.instance_count, b.instance_count) << f << " " << g << " " << k << " " << l;
                    if (a.instance_count == 0) continue;
                    ASSERT_EQ(std::memcmp(threaded.instance_buffer.storage.get() + a.binding_offsets[0],
                                          plain.instance_buffer.storage.get() + b.binding_offsets[0],
                                          static_cast<size_t>(a.instance_count) * sizeof(ModelInstanceGpu)),
                              0)
                        << f;
                }
    std::vector<ModelDrawCommand> c1, c2;
    threaded.draw(c1);
    plain.draw(c2);
    ASSERT_EQ(c1.size(), c2.size());
}

}  // namespace

TEST(ModelSetJobs, WorkersMatchThePlainLoop) {
    JobsFixture fx;
    const auto blob = JobsFixture::blob(300);
    JobSystem* jobs = JobSystem::create(3);
    // Parts written whole by one piece, and split into pieces of one or a few cells (the last
    // piece of a part to count places the others); the counts take each entry's serial from its
    // instance pointer, or read it from the instance.
    struct Case {
        int32_t piece_entries;
        bool serials_are_indices;
    };
    for (const Case cs : {Case{InstancedModelSet::kPieceEntries, true}, Case{1, true}, Case{7, true}, Case{7, false}}) {
        const int32_t piece_entries = cs.piece_entries;
        SCOPED_TRACE(testing::Message() << piece_entries << (cs.serials_are_indices ? " by pointer" : " read"));
        auto threaded = fx.make(jobs, blob), plain = fx.make(nullptr, blob);
        EXPECT_TRUE(threaded->serials_are_indices);  // a rebuild numbers the instances in order
        threaded->piece_entries = piece_entries;
        threaded->serials_are_indices = cs.serials_are_indices;
        for (int f = 0; f < 20; ++f) {
            // Some frames keep a share of the kind 1-5 entries, the last ones draw kind 0 only.
            if (f == 8 || f == 14)
                for (InstancedModelSet* s : {threaded.get(), plain.get()}) {
                    s->set_level(f == 8 ? 40 : 0);
                    s->set_kind1_hidden(f == 14);
                }
            threaded->run_frame_jobs(0.05f);
            plain->run_frame_jobs_inline(0.05f);
            threaded->wait_frame_jobs();
            expect_same_frame(*threaded, *plain, f);
            if (HasFatalFailure()) break;
        }
        int32_t farther = 0;
        for (auto& group : plain->part_lists)
            for (auto& list : group)
                for (ModelPart* p : list.parts) farther += p->lods[1].instance_count + p->lods[4].instance_count;
        EXPECT_GT(farther, 0);  // the frame block spreads the instances over the LODs
        if (piece_entries == 1) {
            EXPECT_GT(threaded->part_pieces.size(), static_cast<size_t>(threaded->part_job_count));
        }
    }
    JobSystem::destroy(jobs);
}

TEST(ModelSetJobs, ARebuildBetweenFramesIsPlannedAnew) {
    // Pieces and instance ranges are planned once per rebuild: after a rebuild to fewer and then
    // more instances (other cells, other arrays) the frames still match the plain loop. The
    // rebuilds and clip assignments come while a frame's jobs still run: they wait for them
    // before they empty the arrays those jobs read.
    JobsFixture fx;
    JobSystem* jobs = JobSystem::create(3);
    auto threaded = fx.make(jobs, JobsFixture::blob(300)), plain = fx.make(nullptr, JobsFixture::blob(300));
    threaded->piece_entries = 5;
    int f = 0;
    for (const int32_t count : {300, 37, 411}) {
        SCOPED_TRACE(count);
        if (count != 300) {
            const auto blob = JobsFixture::blob(count);
            threaded->run_frame_jobs(0.05f);
            plain->run_frame_jobs_inline(0.05f);
            for (InstancedModelSet* s : {threaded.get(), plain.get()}) {
                s->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
                s->assign_clips({"walk", "run"}, {}, true);
            }
        }
        // Each runner's range ends where an instance and its shown state start a cache line (the
        // arrays start 16-aligned), and the ranges cover the instances in order.
        const int32_t chunks = threaded->part_bin_count * InstancedModelSet::kInstanceChunks;
        ASSERT_EQ(threaded->part_bin_count, 3);
        EXPECT_EQ(threaded->instance_bounds[0], 0);
        EXPECT_EQ(threaded->instance_bounds[chunks], count);
        for (int32_t k = 1; k < chunks; ++k) {
            const int32_t b = threaded->instance_bounds[k];
            EXPECT_LE(threaded->instance_bounds[k - 1], b);
            if (b == count) continue;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(&threaded->instances[static_cast<size_t>(b)]) % 64, 0u) << k;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(threaded->shown_states + b) % 64, 0u) << k;
        }
        for (int i = 0; i < 6; ++i, ++f) {
            threaded->run_frame_jobs(0.05f);
            plain->run_frame_jobs_inline(0.05f);
            threaded->wait_frame_jobs();
            expect_same_frame(*threaded, *plain, f);
            if (HasFatalFailure()) break;
        }
    }
    JobSystem::destroy(jobs);
}

TEST(ModelSetJobs, OneRunnerAloneFinishesTheFrame) {
    // Runners whose workers never get to run: the one that does takes their instance chunks and
    // pieces, and the frame is the plain loop's.
    JobsFixture fx;
    const auto blob = JobsFixture::blob(300);
    JobSystem* jobs = JobSystem::create(3);
    auto threaded = fx.make(jobs, blob), plain = fx.make(nullptr, blob);
    threaded->piece_entries = 7;
    for (int f = 0; f < 6; ++f) {
        ASSERT_TRUE(threaded->begin_runner_frame(0.05f));
        model_set_detail::run_set_jobs(threaded.get(), f % 3);
        plain->run_frame_jobs_inline(0.05f);
        expect_same_frame(*threaded, *plain, f);
        if (HasFatalFailure()) break;
    }
    JobSystem::destroy(jobs);
}

TEST(ModelSetJobs, RecordsHoldTheInstanceAndEntryFields) {
    // Every 48-byte record of the workers' frame, against bytes put together here: position x y z,
    // packed value, frame and next frame (16 bits each), variant bytes, colour slot and three zero
    // bytes, part value, phase, tint scale, clock and a zero word.
    JobsFixture fx;
    const auto blob = JobsFixture::blob(300);
    JobSystem* jobs = JobSystem::create(3);
    auto set = fx.make(jobs, blob);
    set->set_frame_block(nullptr);  // every entry in LOD 0, in cell order
    set->rebuild(blob.data(), static_cast<int64_t>(blob.size()), false);
    set->assign_clips({"walk", "run"}, {}, true);
    for (ModelSetInstance& m : set->instances) m.delay_remaining = 0;
    set->tint[3] = 0.75f;
    for (int f = 0; f < 3; ++f) {
        set->run_frame_jobs(0.05f);
        set->wait_frame_jobs();
    }
    const ModelPart* part = set->part_lists[0][0].parts[0];
    const unsigned char* window = set->instance_buffer.window();
    ASSERT_NE(window, nullptr);
    const unsigned char* rec = window + part->lods[0].binding_offsets[0];
    int32_t n = 0, moving = 0;
    for (const ModelCell& c : part->cells)
        for (const ModelCellEntry& e : c.entries) {
            const ModelSetInstance& m = *e.instance;
            const size_t serial = static_cast<size_t>(m.serial);
            unsigned char want[48] = {};
            std::memcpy(want, &set->instance_positions[4 * serial], 12);
            std::memcpy(want + 12, &set->packed_instance_values[serial], 4);
            std::memcpy(want + 16, &m.frame, 2);
            std::memcpy(want + 18, &m.next_frame, 2);
            std::memcpy(want + 20, e.variant, 4);
            want[24] = e.colour_slot;
            std::memcpy(want + 28, &e.part_value, 4);
            std::memcpy(want + 32, &e.phase, 4);
            std::memcpy(want + 36, &set->tint[3], 4);
            std::memcpy(want + 40, &m.clock, 4);
            ASSERT_EQ(std::memcmp(rec + 48 * n, want, 48), 0) << n;
            moving += m.clock != 0.0f && m.frame != 0;
            ++n;
        }
    EXPECT_EQ(n, part->lods[0].instance_count);
    EXPECT_GT(moving, 0);  // the clocks and frames are not all zero
    JobSystem::destroy(jobs);
}
