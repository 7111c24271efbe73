/*
 * Runs per-frame jobs and their helpers directly, without a scheduler: clip cursors, pose
 * evaluation, aiming, placement, the ground marker and a shared shader parameter. The cursor and
 * pose jobs get hand-built arrays of size and pointer pairs, and those sizes matter, because a
 * mismatch makes a job skip its work or raise a fatal error. The entity jobs are attached to a job
 * list, run inline and released, and their results are read from the entity's slot or from a pose.
 * Hooks and shared constant blocks are global, so the tests that set them put them back.
 */
#include "script/modules/clip_cursor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/pose_modifier.h"
#include "game/state/jobs/job_list.h"
#include "render/pose.h"
#include "render/pose_jobs.h"
#include "script/binding/arena.h"
#include "script/binding/fatal_error.h"
#include "script/modules/entity_jobs.h"
#include "scene/entity_object.h"

namespace {

struct FatalThrown {};
// Throwing leaves the job at the point of the fatal error, so the code after it does not run on
// bad sizes and the test can catch the exception.
void throwing_hook(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { throw FatalThrown{}; }
struct ThrowingFatalHook {
    FatalErrorHook saved = g_fatal_error_hook;
    ThrowingFatalHook() { g_fatal_error_hook = throwing_hook; }
    ~ThrowingFatalHook() { g_fatal_error_hook = saved; }
};

// Builds a cursor partway through a loop. frame_count serves as the end index of the loop, not its
// length: looping(2, 5, 4) gets next = 2, because 4 + 1 reaches 5.
ClipCursor looping(uint16_t start, uint16_t count, uint16_t current) {
    ClipCursor c;
    std::memset(&c, 0, sizeof c);
    c.loop_start = start;
    c.frame_count = count;
    c.current = current;
    c.next = static_cast<uint16_t>(current + 1 >= count ? start : current + 1);
    // Zero is a valid one-shot start, so the cleared memory is not enough: -1 marks that no
    // one-shot is playing.
    c.once_start = -1;
    c.countdown_period = 10.0f;
    c.countdown = 10.0f;
    return c;
}

void run_cursors(std::vector<ClipCursor>& cursors, float dt, std::vector<ClipSwitchSlot>* slots = nullptr,
                 const ClipTimeline* timeline = nullptr) {
    EntityContext context{};
    context.argument = static_cast<int64_t>(cursors.size());
    // Sizes are in bytes, 80 for a cursor and 24 for a switch slot. Absent slots go in as 0 and
    // null, and the timeline is passed by pointer with size 0.
    ComponentRef in[5] = {{static_cast<int64_t>(80 * cursors.size()), cursors.data()}, {4, &dt},
                          {slots ? static_cast<int64_t>(24 * slots->size()) : 0, slots ? slots->data() : nullptr},
                          {0, const_cast<ClipTimeline*>(timeline)}, {0, nullptr}};
    ClipCursorJob::run(dt, &context, in, nullptr, nullptr);
}

TEST(ClipCursor, LoopingCursorWrapsAndKeepsTheFraction) {
    std::vector<ClipCursor> c = {looping(0, 4, 3)};
    // The copy differs from frame_time, which is 0, to show which one counts: 0 + 2.5 gives two
    // steps, 3 to 0 to 1, and leaves 0.5. The old copy ends up in previous_time.
    c[0].frame_time_copy = 0.25f;
    run_cursors(c, 2.5f);
    EXPECT_EQ(c[0].current, 1);
    EXPECT_EQ(c[0].next, 2);
    EXPECT_EQ(c[0].previous_current, 3);
    EXPECT_EQ(c[0].previous_next, 0);
    EXPECT_FLOAT_EQ(c[0].frame_time, 0.5f);
    EXPECT_FLOAT_EQ(c[0].frame_time_copy, 0.5f);
    EXPECT_FLOAT_EQ(c[0].previous_time, 0.25f);
    run_cursors(c, 0.25f);  // no step: the frames stay
    EXPECT_EQ(c[0].current, 1);
    EXPECT_FLOAT_EQ(c[0].frame_time, 0.75f);
    // A loop that starts later wraps to its start.
    std::vector<ClipCursor> d = {looping(2, 5, 4)};
    run_cursors(d, 1.0f);
    EXPECT_EQ(d[0].current, 2);
}

TEST(ClipCursor, OneShotHoldsItsLastFrameAndEnds) {
    std::vector<ClipCursor> c = {looping(0, 8, 5)};
    c[0].once_start = 0;
    c[0].once_count = 3;
    c[0].once_current = 0;
    c[0].once_next = 1;
    run_cursors(c, 1.0f);
    EXPECT_EQ(c[0].once_current, 1u);
    EXPECT_EQ(c[0].once_start, 0);
    run_cursors(c, 3.0f);  // 1 -> 2 -> 2 -> 2: held
    EXPECT_EQ(c[0].once_current, 2u);
    EXPECT_EQ(c[0].once_next, 2u);
    // The shown frame follows the one-shot. Four steps of the loop alone would go from 5 through
    // 6, 7 and 0 to 1.
    EXPECT_EQ(c[0].current, 2);
    EXPECT_EQ(c[0].once_start, -1);  // reached the last frame: the loop takes over
}

TEST(ClipCursor, EmptyRangeNeverSteps) {
    std::vector<ClipCursor> c = {looping(0, 0, 0)};
    c[0].next = 0;
    run_cursors(c, 3.0f);
    EXPECT_EQ(c[0].current, 0);
    EXPECT_EQ(c[0].next, 0);
}

TEST(ClipCursor, PendingRequestSwitchesWhenForcedOrDue) {
    const ClipTimelineEntry entries[] = {{7, 10, 20, 100.0f, "wave"}};
    const ClipTimeline timeline{entries, 1, 0.0f};
    const CursorClipRequest request{7, 0};
    std::vector<ClipCursor> c = {looping(0, 4, 1)};
    std::vector<ClipSwitchSlot> slots = {{&c[0], &request, 0, {}}};
    run_cursors(c, 0.5f, &slots, &timeline);  // the countdown still runs: no switch
    EXPECT_EQ(c[0].clip_id, 0);
    EXPECT_NE(slots[0].request, nullptr);
    // force makes the switch happen although the countdown has not run out. The two runs of 0.5
    // add up to one step, which is why the cursor ends on 11 and not 10.
    slots[0].force = 1;
    run_cursors(c, 0.5f, &slots, &timeline);
    EXPECT_EQ(c[0].clip_id, 7);
    EXPECT_EQ(c[0].loop_start, 10);
    EXPECT_EQ(c[0].current, 11);  // bound at 10, then the step of this frame's accumulated time
    EXPECT_STREQ(c[0].clip_name->c_str(), "wave");
    EXPECT_EQ(slots[0].request, nullptr);
    EXPECT_EQ(slots[0].force, 0);
    // The cursor holds a reference to the clip's name, which the test has to give back.
    name_release(c[0].clip_name);
}

TEST(ClipCursor, SizeMismatchSkipsTheJob) {
    std::vector<ClipCursor> c = {looping(0, 4, 0), looping(0, 4, 0)};
    // A dt of 1 would move current from 0 to 1 if the job ran, so an unchanged 0 shows that it was
    // skipped.
    float dt = 1.0f;
    EntityContext context{};
    context.argument = 3;  // more cursors than the array holds
    ComponentRef in[5] = {{160, c.data()}, {4, &dt}, {0, nullptr}, {0, nullptr}, {0, nullptr}};
    ClipCursorJob::run(dt, &context, in, nullptr, nullptr);
    EXPECT_EQ(c[0].current, 0);
}

// The target starts as a clone of the source, so their blocks have the same size; they then differ
// in the child's y, 2 against 0, which makes the copy visible. The source is marked dirty, so its
// world matrices still have to be worked out.
struct PoseFixture {
    Pose* source;
    Pose* target;
    JointMask* mask_in;
    JointMask* mask_out;
    std::vector<unsigned char> modifier = std::vector<unsigned char>(PoseModifier::kRecordSize, 0);
    PoseFixture() {
        const char* names[] = {"root", "child"};
        const int16_t parents[] = {-1, 0};
        source = Pose::create(NameArg("p"), 2, names, parents, nullptr, false);
        source->local_matrix(0)[12] = 1.0f;
        source->local_matrix(1)[13] = 2.0f;
        source->world_dirty = 1;
        target = Pose::clone(source);
        target->local_matrix(1)[13] = 0.0f;
        mask_in = JointMask::create(NameArg("m"), 3);
        mask_out = JointMask::create(NameArg("m"), 3);
        mask_in->selected = 1;
    }
    ~PoseFixture() {
        Pose::free(source);
        Pose::free(target);
        JointMask::free(mask_in);
        JointMask::free(mask_out);
    }
    // The deltas falsify the declared sizes and leave the buffers alone, so one size check can be
    // tripped at a time. modifier_delta has no effect unless with_modifier is set.
    void run(bool with_modifier, int64_t pose_delta = 0, int64_t mask_delta = 0, int64_t modifier_delta = 0) {
        ComponentRef in[3] = {{source->block_size() + pose_delta, source},
                              {with_modifier ? PoseModifier::kRecordSize + modifier_delta : 0, with_modifier ? modifier.data() : nullptr},
                              {static_cast<int64_t>(mask_in->size()) + mask_delta, mask_in}};
        ComponentRef out[2] = {{target->block_size(), target}, {static_cast<int64_t>(mask_out->size()), mask_out}};
        PoseEvalJob::run(0.0f, nullptr, in, nullptr, out);
    }
};

TEST(PoseEval, CopiesThePoseAndMaskAndUpdatesWorlds) {
    PoseFixture f;
    f.run(false);
    EXPECT_EQ(f.target->local_matrix(1)[13], 2.0f);
    EXPECT_EQ(f.target->world_matrix(1)[12], 1.0f);  // the child's world follows the root
    EXPECT_EQ(f.target->world_matrix(1)[13], 2.0f);
    EXPECT_EQ(f.mask_out->frame_selected, 1);
}

// The hooks are lambdas without captures, so they report through this global. The first adds 1 and
// the second 10, so 11 means that each ran once.
int g_passes = 0;
TEST(PoseEval, ModifierRunsAroundTheWorldPassOnlyWhenSet) {
    PoseFixture f;
    g_passes = 0;
    PoseModifier::g_pre = [](Pose* p, unsigned char*) {
        g_passes += 1;
        p->local_matrix(0)[12] = 10.0f;
    };
    PoseModifier::g_post = [](Pose*, unsigned char*) { g_passes += 10; };
    f.run(true);
    EXPECT_EQ(g_passes, 0);
    f.modifier[0] = 1;
    f.run(true);
    EXPECT_EQ(g_passes, 11);
    // The child's world x is 10, so g_pre's change to the root was made before the world matrices
    // were computed.
    EXPECT_EQ(f.target->world_matrix(1)[12], 10.0f);
    PoseModifier::g_pre = PoseModifier::g_post = nullptr;
}

TEST(PoseEval, SizeMismatchesAreFatal) {
    ThrowingFatalHook hook;
    PoseFixture f;
    EXPECT_THROW(f.run(false, 1), FatalThrown);
    EXPECT_THROW(f.run(false, 0, -16), FatalThrown);
    EXPECT_THROW(f.run(true, 0, 0, 8), FatalThrown);
}

TEST(RateChannel, SamplesTheChangeOfTheInterpolatedValue) {
    float target[2] = {0, 2.0f};
    RateChannel r{target, 0.0f};
    const int32_t a[2] = {1000, 0}, b[2] = {3000, 0};
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
    // Keys are stored as thousandths: halfway between 1000 and 3000 is 2000, so the value is 2.
    // target[0] receives the result.
    r.sample(pa, 0, pb, 0, 0.5f);  // v = 2000 -> value 2; first sample: the start delta
    EXPECT_FLOAT_EQ(r.last_value, 2.0f);
    EXPECT_FLOAT_EQ(target[0], kRateStartDelta * 2.0f);
    EXPECT_EQ(pa, reinterpret_cast<const unsigned char*>(a) + 4);
    // sample() moves the pointer past the four-byte key it read, so both go back to the start
    // before the second sample.
    pa = reinterpret_cast<const unsigned char*>(a);
    pb = reinterpret_cast<const unsigned char*>(b);
    r.sample(pa, 0, pb, 0, 0.75f);  // 2500 -> 2.5: |0.5| x 2
    EXPECT_FLOAT_EQ(target[0], 1.0f);
    unsigned char buffer[8];
    size_t length = 0;
    EXPECT_TRUE(RateChannel::write_header(buffer, &length, sizeof buffer));
    EXPECT_TRUE(RateChannel::write_header(buffer, &length, sizeof buffer));
    EXPECT_FALSE(RateChannel::write_header(buffer, &length, sizeof buffer));
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[4], 1);
}

TEST(ArenaWords, AlignedWordsAndNothingForZero) {
    unsigned char region[64] __attribute__((aligned(16)));
    Arena base;
    base.init(region, sizeof region);
    ArenaScope arena;
    arena.begin(&base, 0);
    EXPECT_EQ(arena_alloc_words(&arena, 0), nullptr);
    auto* a = static_cast<unsigned char*>(arena_alloc_words(&arena, 1));
    auto* b = static_cast<unsigned char*>(arena_alloc_words(&arena, 3));
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4, 0u);
    // 100 words are 400 bytes, far more than the 64 of the region.
    void* big = arena_alloc_words(&arena, 100);  // beyond the region: a chunk
    EXPECT_NE(big, nullptr);
    arena.end();
}

// ---- Entity jobs ----
struct EntityFixture {
    std::vector<float> block = std::vector<float>(4 * (kEntityStateFixedRows + 2), 0.0f);
    // Members are initialised in order of declaration, and this one takes block's data pointer, so
    // block must stay above it.
    EntityObject entity{reinterpret_cast<unsigned char*>(block.data()), 2, 3};
    // Null when the entity lies past the slots of the fixed part, so a test that reads through it
    // needs an entity in range.
    EntitySlot* slot() { return entity_slot(block.data(), entity.state_size(), entity.entity); }
};

TEST(AimJob, DirectionBlendAndDefaults) {
    EntityFixture e;
    JobList list;
    // The job reads this array at each run, so the edits further down take effect without
    // attaching again.
    float target[8] = {0, 0, 5, 0};
    AimJob job;
    job.attach(&list, &e.entity, target);
    ASSERT_NE(job.record, nullptr);
    EXPECT_EQ(job.record->inputs[0].size, 16 * (1222 + 2));
    const float v[4] = {}, origin[4] = {0, 0, 1, 0}, previous[4] = {1, 0, 0, 0};
    job.set_params(0, 1.0f, 0, v, origin, previous);  // t = 1: the exact direction
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(e.slot()->forward[2], 1.0f);
    EXPECT_FLOAT_EQ(e.slot()->origin[2], 1.0f);
    EXPECT_EQ(e.slot()->flags & 0xF, 0xFu);
    EXPECT_FLOAT_EQ(e.slot()->up[1], 1.0f);
    job.set_params(0, 0.0f, 0, v, origin, previous);  // t = 0: the previous direction
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(e.slot()->forward[0], 1.0f);
    // Target and origin are now both (0, 0, 1), which leaves no direction to normalise, and the
    // job falls back to +z.
    target[2] = 1.0f;  // on the origin: the default direction
    job.set_params(0, 1.0f, 0, v, origin, previous);
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(e.slot()->forward[2], 1.0f);
    // The direction is now (0, 1, 0), parallel to the usual up axis. Its components in the order
    // z, x, y give (0, 0, 1), hence up[2] = 1. The parameters set for the previous run still
    // apply.
    target[1] = 4.0f;  // straight up: the up axis turns to (z, x, y)
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(e.slot()->up[2], 1.0f);
    job.release();
    job.release();  // nothing attached: nothing happens
    EXPECT_EQ(list.live(), 0);
}

TEST(AimJob, EntityOutsideTheSlotsIsSkipped) {
    EntityFixture e;
    e.entity.entity = 60;  // past the slots of the fixed part
    EXPECT_EQ(e.slot(), nullptr);
    JobList list;
    float target[8] = {0, 0, 5, 0};
    AimJob job;
    job.attach(&list, &e.entity, target);
    job_run_inline(job.record, 0.0f);  // no write anywhere
    job.release();
}

// Returns a height of 99, which appears nowhere else in the test, so a job that kept the query's
// height would be noticed. Adding p to x shows that this parameter arrives.
void fixed_query(const void*, const void*, float x, float z, const float*, float p, float, float, float out[4]) {
    out[0] = x + p;
    out[1] = 99.0f;
    out[2] = z;
    out[3] = 0;
}

TEST(PlacementJob, JointOfTheTargetEntityThroughTheQuery) {
    EntityFixture e;
    ComponentTable* table = ComponentTable::create(8, 16, 8);
    const char* names[] = {"root", "hand"};
    const int16_t parents[] = {-1, 0};
    Pose* pose = Pose::create(NameArg("t"), 2, names, parents, nullptr, false);
    pose->local_matrix(1)[12] = 2.0f;
    pose->local_matrix(1)[14] = 3.0f;
    pose->world_dirty = 1;
    pose->update_world_transforms();
    auto* element = static_cast<Pose**>(table->insert(5));
    // The element is a pair of pose pointers, and the job finds the joint through the second one.
    element[0] = nullptr;
    element[1] = pose;
    PlacementExtra extra{fixed_query, {}};
    JobList list;
    PlacementJob job;
    // 128 means no entity: it is the default, and a negative target is turned into it.
    EXPECT_EQ(job.params.target, 128);
    job.attach(&list, &e.entity, table, &extra);
    const float v[4] = {10, 0, 0, 0};
    job.set_params(v, -4, "hand", 0.5f, 7.0f, 0);
    EXPECT_EQ(job.params.target, 128);  // negative: no entity
    job_run_inline(job.record, 0.0f);
    float point[4];
    std::memcpy(point, e.slot()->placement, 16);
    EXPECT_EQ(point[0], 0.0f);  // nothing placed for no entity
    // "HAND" finds the joint "hand", so joint names are matched without regard to case. Its world
    // position (2, 0, 3) goes through the query, which makes x 2 + 0.5 = 2.5.
    job.set_params(v, 5, "HAND", 0.5f, 7.0f, 0);
    job_run_inline(job.record, 0.0f);
    std::memcpy(point, e.slot()->placement, 16);
    EXPECT_FLOAT_EQ(point[0], 2.5f);
    EXPECT_FLOAT_EQ(point[1], 7.0f);  // the height is q
    EXPECT_FLOAT_EQ(point[2], 3.0f);
    float diff[4];
    std::memcpy(diff, e.slot()->placement + 16, 16);
    // The second vector is v minus the placed point: 10 - 2.5 = 7.5.
    EXPECT_FLOAT_EQ(diff[0], 7.5f);
    job.release();
    Pose::free(pose);
    ComponentTable::destroy(table);
}

TEST(GroundMarker, RayMeetsTheGroundAndSnaps) {
    EntityFixture e;
    EntitySlot* s = e.slot();
    const float origin[4] = {0.1f, 2.0f, 0.0f, 0}, forward[4] = {0, 0, 1, 0}, up[4] = {0, 1, 0, 0};
    std::memcpy(s->origin, origin, 16);
    std::memcpy(s->forward, forward, 16);
    std::memcpy(s->up, up, 16);
    s->pitch = 45.0f;  // 45 degrees down: meets y = 0 two units ahead
    Pose* pose = Pose::create(2, 0);
    JobList list;
    GroundMarkerJob job;
    job.produce(&list, &e.entity, pose);
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(pose->local_matrix(0)[12], 0.0f);   // 0.1 snapped down to the quarter grid
    EXPECT_FLOAT_EQ(pose->local_matrix(0)[14], 3.0f);   // 2 + 1 ahead
    EXPECT_FLOAT_EQ(pose->world_matrix(0)[14], 3.0f);
    // A ray going up does not meet the ground, so the marker's z is the origin's 0 plus the offset
    // of 1.
    s->pitch = -30.0f;  // upward: the origin's x and z, offset along the forward direction
    job_run_inline(job.record, 0.0f);
    EXPECT_FLOAT_EQ(pose->local_matrix(0)[14], 1.0f);
    job.release();
    EXPECT_EQ(job.record, nullptr);
    Pose::free(pose);
}

}  // namespace

#include "render/material.h"

namespace {

// A constant-buffer layout as the shader library lays one out: self-relative offsets to the
// parameter table and to each parameter's name.
struct LayoutImage {
    ConstantBufferLayout layout{};
    LayoutParameter params[2]{};
    char names[2][24]{};
    LayoutImage(const char* first, uint32_t first_offset, const char* second, uint32_t second_offset) {
        layout.parameter_count = 2;
        // The offset counts from the address of the field that holds it, not from the start of the
        // layout. The name offsets below work the same way.
        layout.parameters = static_cast<int32_t>(reinterpret_cast<char*>(params) - reinterpret_cast<char*>(&layout.parameters));
        const char* texts[2] = {first, second};
        const uint32_t offsets[2] = {first_offset, second_offset};
        for (int i = 0; i < 2; ++i) {
            std::strncpy(names[i], texts[i], sizeof names[i] - 1);
            params[i].byte_offset = offsets[i];
            params[i].name = static_cast<int32_t>(names[i] - reinterpret_cast<char*>(&params[i].name));
        }
    }
};

class SharedParameterTest : public ::testing::Test {
protected:
    // The global registry keeps pointers to blocks that are locals of the tests, so it is emptied
    // after each one.
    void TearDown() override { g_shared_constant_blocks = SharedConstantBlocks{}; }
    // The block points into image, so image must outlive it.
    ConstantBlock block_for(const LayoutImage& image, const char* name) {
        ConstantBlock b{};
        b.layout = &image.layout;
        b.data = cpu_;
        b.size = sizeof cpu_;
        b.name = name;
        return b;
    }
    uint8_t cpu_[64];
};

TEST_F(SharedParameterTest, BindsTheNamedBlocksParameterFoldingCase) {
    const int32_t seven = 7, nine = 9;
    EXPECT_EQ(SharedParameterBinding::bind().block, nullptr);  // no shared blocks at all

    LayoutImage image("other", 0, "Playback_STATE", 32);
    ConstantBlock wrong_case = block_for(image, "clipplaybackconstants");
    ASSERT_TRUE(g_shared_constant_blocks.add(&wrong_case));
    EXPECT_EQ(SharedParameterBinding::bind().block, nullptr);  // the block name is exact

    ConstantBlock block = block_for(image, "ClipPlaybackConstants");
    ASSERT_TRUE(g_shared_constant_blocks.add(&block));
    const SharedParameterBinding b = SharedParameterBinding::bind();
    EXPECT_EQ(b.block, &block);
    ASSERT_EQ(b.entry, &image.params[1]);

    std::memset(cpu_, 0xAA, sizeof cpu_);
    // Sixteen bytes are written at offset 32: 7, then 9, then eight zero bytes, with the last
    // argument null. The 0xAA at 31 and 48 shows that nothing spills over on either side.
    b.apply(seven, &nine, nullptr);
    int32_t written[2];
    std::memcpy(written, cpu_ + 32, 8);
    EXPECT_EQ(written[0], 7);
    EXPECT_EQ(written[1], 9);
    for (int i = 40; i < 48; ++i) EXPECT_EQ(cpu_[i], 0) << i;
    EXPECT_EQ(cpu_[31], 0xAA);
    EXPECT_EQ(cpu_[48], 0xAA);
}

TEST_F(SharedParameterTest, MissingParameterOrNoRoomWritesNothing) {
    const int32_t one = 1;
    LayoutImage absent("a", 0, "b", 16);
    ConstantBlock block = block_for(absent, "ClipPlaybackConstants");
    ASSERT_TRUE(g_shared_constant_blocks.add(&block));
    const SharedParameterBinding none = SharedParameterBinding::bind();
    EXPECT_EQ(none.block, &block);
    EXPECT_EQ(none.entry, nullptr);
    std::memset(cpu_, 0xAA, sizeof cpu_);
    none.apply(5, &one, nullptr);

    // The first block has the same name, so it is removed to let the lookup reach the second.
    g_shared_constant_blocks = SharedConstantBlocks{};
    LayoutImage late("playback_state", 56, "x", 0);  // 16 bytes from 56 pass the 64-byte copy
    ConstantBlock short_block = block_for(late, "ClipPlaybackConstants");
    ASSERT_TRUE(g_shared_constant_blocks.add(&short_block));
    const SharedParameterBinding b = SharedParameterBinding::bind();
    ASSERT_NE(b.entry, nullptr);
    b.apply(5, &one, nullptr);
    // cpu_ was filled once, before the first apply(), so this check covers both calls.
    for (uint8_t byte : cpu_) EXPECT_EQ(byte, 0xAA);
}

}  // namespace
