/*
 * Calls the motion blend kernel on hand-built inputs and outputs, then runs the same work over
 * component tables on several workers. The kernel finds the driver through the clock, advances its
 * controller and clip layers, steps it, samples one or two sources and writes the motion, the
 * extra value and the state. The fakes append one letter per call to their driver's log, so a
 * single string shows both which calls were made and their order. The sampling function is a
 * global hook that has to be set before a kernel run and is cleared afterwards.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/model_link.h"
#include "game/sim/anim/anim_library.h"
#include "game/state/jobs/motion_blend.h"
#include "tests/game/state/jobs/jobs_test_support.h"

using namespace jobs_test;

namespace {

// Every fake logs its calls into the log of its driver, so that drivers on different workers
// never share one.
struct FakeController : PlaybackController {
    char name;
    std::string* log;
    FakeController(char n, std::string* l) : name(n), log(l) {}
    void update() override { *log += std::string("u") + name; }
};
struct FakeLayer : ClipLayer {
    char name;
    std::string* log;
    FakeLayer(char n, std::string* l) : name(n), log(l) {}
    void advance() override { *log += std::string("a") + name; }
};

struct FakeInner : MotionDriverInner {
    // Null until the owning driver's constructor points it at that driver's log.
    std::string* log = nullptr;
    void step(float elapsed, float*, float*, uint8_t flag) override {
        *log += "s";
        seen_elapsed = elapsed, seen_flag = flag;
    }
    void finish(float, const MotionClock* clock) override {
        *log += "f";
        seen_clock = clock;
    }
    float seen_elapsed = 0;
    uint8_t seen_flag = 0;
    const MotionClock* seen_clock = nullptr;
};

// The inner part holds a pointer to this object's own log, so a driver must stay at one address;
// the job test keeps its drivers behind unique pointers for that reason.
struct FakeDriver : MotionDriver {
    std::string calls;
    FakeInner in;
    float moved[2] = {0, 0};
    int moves = 0;
    FakeDriver() { in.log = &calls; }
    MotionDriverInner* inner() override { return &in; }
    void direct_step(float, float* position, float* extras, uint8_t) override {
        calls += "d";
        // The second extra is left alone on purpose, so a test can tell a value the driver wrote
        // from one the kernel copied.
        position[0] = 7.0f, position[1] = 8.0f, extras[0] = 9.0f;
    }
    // Moves are counted apart from the call log, so the expected strings contain no letter for
    // them. Only the latest offset is kept.
    void move_by(float dx, float dz) override {
        ++moves;
        moved[0] = dx, moved[1] = dz;
    }
};

// A source's planar position is the pair of floats at its start; its extras follow.
void sample_source(const void* source, float* position, int64_t, const Pose*, float* extras, uint64_t* extra, int32_t) {
    // An absent source leaves the caller's values as they were.
    if (!source) return;
    std::memcpy(position, source, 8);
    if (extras) std::memcpy(extras, static_cast<const uint8_t*>(source) + 8, 8);
    if (extra) *extra = 0xE77E;
}

// Holds one complete set of kernel references. Each test changes a few values, calls run and
// inspects the outputs.
struct BlendFixture : ::testing::Test {
    // Declared first because the controller and layers below take the address of its log.
    FakeDriver driver;
    FakeController c0{'0', &driver.calls};
    FakeLayer c1{'1', &driver.calls}, c2{'2', &driver.calls}, c3{'3', &driver.calls};
    // The step of 0.25 s adds 250 ticks to the start tick 1,000. The 5 is the flag that has to
    // arrive in the driver's step.
    MotionClock clock{1000, 0.25f, 0, &driver, 0, 5, {}};  // now = 1,250
    PlanarMotion prev{1, 2, {3, 4}}, out_motion{};
    uint64_t prev_extra = 11, out_extra = 0;
    // The sources and states are kept on the heap because each takes many kilobytes.
    std::unique_ptr<Component12528> first = std::make_unique<Component12528>();
    std::unique_ptr<Component12528> second = std::make_unique<Component12528>();
    std::unique_ptr<MotionState> state_in = std::make_unique<MotionState>();
    std::unique_ptr<MotionState> state_out = std::make_unique<MotionState>();
    PosePtr pose{Pose::create(8, 8)};
    ComponentRef in[7];
    ComponentRef out[3];
    EntityContext ctx{};

    void SetUp() override {
        g_motion_sample = sample_source;
        driver.in.controller = &c0, driver.in.layers[0] = &c1;
        driver.in.layers[1] = &c2, driver.in.layers[2] = &c3;
        // The first source gives position (10, 20) with extras (11, 21), the second (30, 60) with
        // (31, 61), so a result shows which source it came from.
        set_source(*first, 10.0f, 20.0f);
        set_source(*second, 30.0f, 60.0f);
        std::memset(state_in.get(), 0, sizeof(MotionState));
        // The output state starts with a recognisable byte pattern, so an untouched field can be
        // told from a copied one.
        std::memset(state_out.get(), 0x5A, sizeof(MotionState));
        state_in->window_start = 2000, state_in->window_end = 3000;  // outside the window at first
        // Each reference pairs a byte size with a pointer, and the kernel refuses a present
        // component whose size is not the expected one.
        in[0] = {32, &clock};
        in[1] = {16, &prev};
        in[2] = {8, &prev_extra};
        in[3] = {12528, first.get()};
        in[4] = {12528, second.get()};
        in[5] = {1280, pose.get()};  // 1,272 stored, rounded up to 16
        in[6] = {20304, state_in.get()};
        out[0] = {16, &out_motion};
        out[1] = {8, &out_extra};
        out[2] = {20304, state_out.get()};
    }
    void TearDown() override { g_motion_sample = nullptr; }
    // Static, so that the table test at the end can fill its sources the same way without a
    // fixture.
    static void set_source(Component12528& s, float x, float z) {
        const float v[4] = {x, z, x + 1, z + 1};
        std::memcpy(&s, v, sizeof v);
    }
    void run() { motion_blend_kernel(0.0f, &ctx, in, nullptr, out); }
    // Sets the tick range in which both sources are blended; the current tick stays 1,250 in the
    // tests that use it.
    void window(int64_t start, int64_t end) { state_in->window_start = start, state_in->window_end = end; }
};

TEST_F(BlendFixture, StepsTheDriverAndWritesTheFirstSourceOutsideTheWindow) {
    run();
    EXPECT_EQ(driver.calls, "u0a1a2a3sf");  // update the first, advance the rest, step, finish
    EXPECT_EQ(driver.in.seen_elapsed, 0.25f);
    EXPECT_EQ(driver.in.seen_flag, 5);
    EXPECT_EQ(driver.in.seen_clock, &clock);
    EXPECT_EQ(out_motion.x, 10.0f);
    EXPECT_EQ(out_motion.z, 20.0f);
    EXPECT_EQ(out_motion.extras[0], 11.0f);
    EXPECT_EQ(out_extra, 0xE77Eu);
    // The result is also stored in the state, on top of the copy made from the input state.
    EXPECT_EQ(state_out->last_motion.x, 10.0f);
    EXPECT_EQ(state_out->last_extra, 0xE77Eu);
    EXPECT_EQ(state_out->window_start, 2000);  // the rest of the state was copied
    EXPECT_EQ(driver.moves, 1);  // from the controller's (0, 0)
    EXPECT_EQ(driver.moved[0], 10.0f);
    EXPECT_EQ(driver.moved[1], 20.0f);
}

// A character whose controller plays a walking move with root motion and whose three clip
// layers run under fade commands, all advanced by the kernel frame by frame.
TEST_F(BlendFixture, DrivesARealControllerAndItsThreeClipLayers) {
    // A move of one second whose root motion is linear in its progress, so the distance travelled
    // is easy to predict.
    struct Walk : MotionSource {
        void update(const AnimLibrary*, int64_t, int64_t, const MoveDescription&, MoveOutput& out, int32_t) override {
            out.layer_count = 0;
            out.duration_b = 1.0f;
        }
        void root_motion(float d[2], const AnimLibrary*, float from, float to, const MoveDescription&, int32_t,
                         float* angle) override {
            // The range from..to is a fraction of the move: a frame of 0.1 s covers 0.1 of it and
            // adds 0.2 units.
            d[0] = (to - from) * 2.0f;  // two units per move
            d[1] = 0.0f;
            *angle = 0.0f;
        }
    } walk;
    AnimLibrary library;
    library.add_clip("wave", write_trackless_clip(0.4f, kClipLooping, 0, nullptr, 0));
    // The pools are declared before the controller and the layers, so they are destroyed after
    // them.
    RefNodePool moves{PlaybackMove::kNodeSize, 4}, clips{LayerClip::kNodeSize, 8};
    MotionSourceRegistry sources;
    sources.add("walk", &walk);
    PlaybackController controller;
    controller.library = &library;
    ClipLayer layers[3];
    // Replaces the fake controller set up by the fixture; the layers are replaced in the loop
    // below.
    driver.in.controller = &controller;
    for (int i = 0; i < 3; ++i) {
        layers[i].library = &library;
        layers[i].motion = &controller;
        driver.in.layers[i] = &layers[i];
    }
    MoveDescription d;
    PlaybackMove* move = create_playback_move(&moves, &sources, "walk", &d);
    controller.request_move(move, 0);
    LayerClip* waves[3];
    for (int i = 0; i < 3; ++i) {
        waves[i] = create_layer_clip(&clips, "wave");
        waves[i]->loop = 1;
        layers[i].insert_command(LayerCommand{0, waves[i], 0, 0});
    }
    // Ten frames of 0.1 s; the owner sets each frame's tick and step. Layer 1 fades out at 0.5 s.
    for (int frame = 0; frame < 10; ++frame) {
        const int64_t now = frame * 100;
        // The real controller and layers run on their own tick and step, so the kernel's clock can
        // keep its fixture values for all ten frames.
        controller.now = now, controller.dt = 0.1f;
        for (ClipLayer& l : layers) l.now = now, l.dt = 0.1f;
        if (frame == 5) layers[1].enqueue_fade(3, nullptr);  // over 0.1 s
        run();
    }
    EXPECT_EQ(move->state, kMoveFinished);  // one pass of the one-second move, started after frame 0
    // The move starts after frame 0 and so gets nine steps: 0.9 of two units is 1.8.
    EXPECT_NEAR(controller.position[0], 2.0f * 0.9f, 1e-4f);
    EXPECT_EQ(layers[0].clip_count, 1);
    EXPECT_NEAR(waves[0]->timing.time, 0.2f, 1e-4f);  // 1 s (0.1 late start + 0.9) of a 0.4 s loop
    EXPECT_EQ(layers[1].clip_count, 0);  // faded out and removed
    EXPECT_EQ(waves[1]->state, kLayerClipStopped);
    EXPECT_EQ(layers[2].slots[0].output_weight, 1.0f);
    // The kernel corrected the driver by the controller's carried position.
    EXPECT_NEAR(driver.moved[0], 10.0f - controller.position[0], 1e-4f);
    // Gives back the references from creation while the pools still exist.
    for (LayerClip* c : waves) pool_release(c);
    pool_release(move);
    // The driver belongs to the fixture and outlives these locals, so it must not keep pointers to
    // them.
    driver.in.controller = nullptr;
    for (auto*& l : driver.in.layers) l = nullptr;
}

TEST_F(BlendFixture, TheWindowBlendsLinearlyThenEases) {
    // now = 1,250; the window's end counts only up to end - LEAD (10 ticks).
    struct Case {
        const char* what;
        int64_t start, end;
        float weight;  // of the first source
    };
    // The ease curve u^3 * (u * (6u - 15) + 10) at u = 0.75: -10.5 * 0.75 + 10 = 2.125, times
    // 0.421875 gives about 0.896. At u = 0.5 the curve also gives 0.5, so the change from linear
    // to eased leaves no jump.
    const float eased = ((6.0f * 0.75f - 15.0f) * 0.75f + 10.0f) * 0.75f * 0.75f * 0.75f;
    // The weight follows u = (now - start) / (end - start). For 1000 to 2000 that is 250 / 1000 =
    // 0.25. In the last case the limit is 1261 - 10 = 1251, one tick after now, and u is still
    // taken over the full length: 10 / 21.
    const Case cases[] = {
        {"before the start", 1251, 2000, 1.0f},
        {"at the start: the second source", 1250, 2000, 0.0f},
        {"linear at a quarter", 1000, 2000, 0.25f},
        {"linear at the ease point", 1000, 1500, 0.5f},
        {"eased at three quarters", 500, 1500, eased},
        {"at end - LEAD: the first alone", 1000, 1260, 1.0f},
        {"just inside end - LEAD: linear", 1240, 1261, 10.0f / 21.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window(c.start, c.end);
        run();
        const float w = c.weight;
        // At a weight of 0.25 this gives x = 2.5 + 22.5 = 25 and z = 5 + 45 = 50.
        EXPECT_FLOAT_EQ(out_motion.x, 10.0f * w + 30.0f * (1.0f - w));
        EXPECT_FLOAT_EQ(out_motion.z, 20.0f * w + 60.0f * (1.0f - w));
        EXPECT_EQ(out_motion.extras[0], 11.0f);  // the extras always come from the first source
    }
}

TEST_F(BlendFixture, SmallCorrectionsDoNotMoveTheDriver) {
    c0.position[0] = 10.0f, c0.position[1] = 20.0005f;  // 0.0005^2 = 2.5e-7, below the threshold
    run();
    EXPECT_EQ(driver.moves, 0);
    // Now the squared difference is about 1e-4, above the threshold, and the offset is the sampled
    // z minus the controller's: 20 - 20.01 = -0.01.
    c0.position[1] = 20.01f;
    run();
    EXPECT_EQ(driver.moves, 1);
    EXPECT_NEAR(driver.moved[1], -0.01f, 1e-6f);
}

TEST_F(BlendFixture, DirectStepKeepsTheCopiedValuesExceptWhatTheDriverWrote) {
    // The driver writes the outputs itself in this mode, so the log shows d in place of s, no
    // source is sampled and no correction follows.
    clock.direct_step = 1;
    run();
    EXPECT_EQ(driver.calls, "u0a1a2a3df");
    EXPECT_EQ(out_motion.x, 7.0f);
    EXPECT_EQ(out_motion.z, 8.0f);
    EXPECT_EQ(out_motion.extras[0], 9.0f);
    EXPECT_EQ(out_motion.extras[1], 4.0f);  // copied from the previous motion
    // The previous extra value, copied across and not replaced by a sampled one.
    EXPECT_EQ(out_extra, 11u);
    EXPECT_EQ(state_out->last_motion.x, 0.0f);  // copied from the input state
    EXPECT_EQ(driver.moves, 0);
}

TEST_F(BlendFixture, AbsentOptionalInputsPassAndAnAbsentClockStopsAfterTheCopies) {
    // The odd sizes show that the size is not checked when the pointer is null.
    in[3] = {0, nullptr}, in[4] = {1, nullptr}, in[5] = {2, nullptr};
    // Puts the current tick inside the window, where both sources would be used.
    window(1000, 2000);
    run();
    EXPECT_EQ(out_motion.x, 0.0f);  // no source: the origin
    in[0] = {3, nullptr};
    // The log and the motion are cleared so that the checks below see only the second run.
    driver.calls.clear();
    out_motion = {};
    run();
    EXPECT_EQ(driver.calls, "");
    EXPECT_EQ(out_motion.x, 1.0f);  // the copy of the previous motion
    EXPECT_EQ(out_extra, 11u);
    EXPECT_EQ(state_out->window_start, 1000);
}

TEST_F(BlendFixture, AnyWrongSizeEndsTheProcessBeforeAnOutputIsWritten) {
    for (int which = 0; which < 10; ++which) {
        SCOPED_TRACE(which);
        // Cases 0 to 6 spoil an input and cases 7 to 9 an output, one reference at a time.
        ComponentRef& ref = which < 7 ? in[which] : out[which - 7];
        const int64_t size = ref.size;
        ref.size = which == 5 ? 1272 : size + 1;  // the pose reference must be rounded up
        out_motion = {}, out_extra = 0;
        std::memset(state_out.get(), 0x5A, 64);
        {
            FatalScope fatal;
            EXPECT_THROW(run(), FatalThrown);
        }
        // Restored so that the next case has just one wrong size again.
        ref.size = size;
        EXPECT_EQ(out_motion.x, 0.0f);
        EXPECT_EQ(out_extra, 0u);
        EXPECT_EQ(state_out->window_start, 0x5A5A5A5A5A5A5A5A);
        // No controller or layer was advanced either, so the sizes are checked before the driver
        // is touched.
        EXPECT_EQ(driver.calls, "");
    }
}

// Offsets are 16-bit values in a table at byte 352, each counted from its own position. Entry 0
// gives 352 + 40 = 392. Entry 2 sits at 356, so -100 leads back to 256. A zero offset means there
// is no entry.
TEST(OffsetTable, SelfRelativeEntries) {
    alignas(8) uint8_t record[400] = {};
    const int16_t offsets[3] = {40, 0, -100};
    std::memcpy(record + 352, offsets, sizeof offsets);
    EXPECT_EQ(offset_table_entry(record, 0), record + 352 + 40);
    EXPECT_EQ(offset_table_entry(record, 1), nullptr);
    EXPECT_EQ(offset_table_entry(record, 2), record + 356 - 100);
}

}  // namespace

namespace {

// Each entity has its own driver and sources, so a mix-up between workers or rows would show in
// the results; the pose is shared by all.
TEST(MotionBlendJobs, WorkersBlendEveryEntityOverItsTables) {
    g_motion_sample = sample_source;
    SystemPtr js(JobSystem::create(4));
    constexpr int kCount = 24;
    TablePtr clocks = make_table<MotionClock>(kCount), motions = make_table<PlanarMotion>(kCount),
             extras = make_table<uint64_t>(kCount), firsts = make_table<Component12528>(kCount),
             seconds = make_table<Component12528>(kCount), links = make_table<ModelLink>(kCount),
             states = make_table<MotionState>(kCount);
    std::vector<std::unique_ptr<FakeDriver>> drivers;
    PosePtr pose{Pose::create(4, 0)};
    EntityList list = EntityList::make();
    for (int e = 0; e < kCount; ++e) {
        drivers.push_back(std::make_unique<FakeDriver>());
        FakeDriver* d = drivers.back().get();
        // The controllers and layers are created here with new and deleted by the test at the end.
        d->in.controller = new PlaybackController();
        for (auto*& c : d->in.layers) c = new ClipLayer();
        *static_cast<MotionClock*>(clocks->insert(e)) = MotionClock{0, 1.0f, 0, d, 0, 0, {}};
        *static_cast<PlanarMotion*>(motions->insert(e)) = PlanarMotion{};
        *static_cast<uint64_t*>(extras->insert(e)) = 0;
        BlendFixture::set_source(*static_cast<Component12528*>(firsts->insert(e)), static_cast<float>(e), 1.0f);
        BlendFixture::set_source(*static_cast<Component12528*>(seconds->insert(e)), 100.0f, 100.0f);
        *static_cast<ModelLink*>(links->insert(e)) = ModelLink{pose.get(), nullptr};
        auto* s = static_cast<MotionState*>(states->insert(e));
        std::memset(s, 0, sizeof *s);
        s->window_start = 0, s->window_end = 4000;  // now = 1,000: u = 0.25, linear
        list.push(static_cast<EntityIndex>(e));
    }
    MotionBlendJobs jobs;
    // No separate output tables are set: the motion, extra and state tables supply the previous
    // values and also receive the results.
    jobs.clock_table = clocks.get(), jobs.motion_table = motions.get(), jobs.extra_table = extras.get();
    jobs.first_table = firsts.get(), jobs.second_table = seconds.get(), jobs.pose_table = links.get();
    jobs.state_table = states.get();
    jobs.dispatch(js.get(), list);
    // The results, and the hook cleared at the end, may be touched only after the workers have
    // finished.
    jobs.wait();
    for (int e = 0; e < kCount; ++e) {
        const auto* m = static_cast<const PlanarMotion*>(motions->element(e));
        // The weight of the first source is 0.25, so entity 4 ends at 4 * 0.25 + 100 * 0.75 = 76.
        ASSERT_FLOAT_EQ(m->x, e * 0.25f + 100.0f * 0.75f) << e;
        ASSERT_EQ(*static_cast<const uint64_t*>(extras->element(e)), 0xE77Eu);
        ASSERT_EQ(static_cast<const MotionState*>(states->element(e))->last_motion.x, m->x);
        ASSERT_EQ(drivers[e]->moves, 1);
    }
    // The jobs let go of their work before the drivers' controllers and layers are deleted.
    jobs.release();
    for (auto& d : drivers) {
        delete d->in.controller;
        for (auto* c : d->in.layers) delete c;
    }
    g_motion_sample = nullptr;
}

}  // namespace
