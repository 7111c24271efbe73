/*
 * Drives a clip layer through its command queue and checks the weights, fade rates, clip times and
 * states that each advance leaves behind. A test queues clips at ticks, then sets the start tick
 * and length of a frame and advances; ticks are milliseconds while frame lengths are seconds.
 * Commands falling inside the frame take effect at their own tick. Clips are reference-counted
 * pool nodes, so the tests also check who still holds one after a cancel, a drop or a stop.
 */
#include "game/sim/anim/clip_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "anim/clip_data.h"
#include "game/sim/anim/anim_library.h"
#include "game/sim/anim/playback_controller.h"

namespace {

// Records the elapsed seconds of every step of the clips it samples.
struct StepSampler : ClipSampler {
    std::vector<float> steps;
    // The move passed with the latest step; null until a step has been recorded.
    PlaybackMove* seen_move = nullptr;
    QuatTransform sample_joint(uint32_t, float) const override { return QuatTransform{}; }
    void sample_root(float, float*, float*) const override {}
    void sample_vector(int, uint32_t, float, float*) const override {}
    void sample_layer_clip(const AnimLibrary*, float elapsed, LayerClip*, PlaybackMove* move, LayerClipTiming*) override {
        steps.push_back(elapsed);
        seen_move = move;
    }
};

// Members are destroyed in reverse order, so the layer goes first, before the library it points to
// and the pool its clips come from.
struct Layer : ::testing::Test {
    RefNodePool pool{LayerClip::kNodeSize, 48};
    AnimLibrary library;
    ClipLayer layer;

    void SetUp() override {
        // Two lengths and two behaviours: "wave" lasts 1 s and ends, "spin" lasts 0.5 s and has
        // the looping flag.
        library.add_clip("wave", write_trackless_clip(1.0f, 0, 0, nullptr, 0));
        library.add_clip("spin", write_trackless_clip(0.5f, kClipLooping, 0, nullptr, 0));
        layer.library = &library;
    }
    // The report hook is global, so a hook set by one test would otherwise stay in place for the
    // next.
    void TearDown() override { g_anim_report = nullptr; }

    // The caller owns the reference that comes with the new clip and must end with pool_release.
    LayerClip* clip(const char* name, int8_t blend_units = 4, uint32_t mode = kFadeOlderWhenFull) {
        LayerClip* c = create_layer_clip(&pool, name);
        c->blend_length = blend_units;
        c->fade_mode = mode;
        return c;
    }
    // Queues a start at the tick; the layer keeps its own reference, the caller keeps one.
    LayerClip* start(const char* name, int64_t tick, int8_t blend_units = 4, uint32_t mode = kFadeOlderWhenFull) {
        LayerClip* c = clip(name, blend_units, mode);
        layer.insert_command(LayerCommand{tick, c, 0, 0});
        return c;
    }
    void step(int64_t now, float dt) {
        layer.now = now;
        layer.dt = dt;
        layer.advance();
    }
};

TEST_F(Layer, ZeroBlendStartIsFullAtOnceAndCutsOrFadesOlderClips) {
    struct Case {
        uint32_t mode;
        int8_t blend;
    } cases[] = {{kCutOlderWhenFull, 0}, {kFadeOlderWhenFull, 0}};
    for (const Case& c : cases) {
        Layer::SetUp();
        // Each row uses a layer of its own, so clips and commands from one row can't affect the
        // next.
        ClipLayer fresh;
        fresh.library = &library;
        LayerClip* a = create_layer_clip(&pool, "wave");
        a->blend_length = 0;
        LayerClip* b = create_layer_clip(&pool, "spin");
        b->blend_length = c.blend;
        b->fade_mode = c.mode;
        fresh.insert_command(LayerCommand{0, a, 0, 0});
        fresh.now = 0, fresh.dt = 0.01f;
        fresh.advance();
        ASSERT_EQ(a->timing.weight, 1.0f);
        fresh.insert_command(LayerCommand{10, b, 0, 0});
        fresh.now = 10, fresh.dt = 0.01f;
        fresh.advance();
        EXPECT_EQ(b->timing.weight, 1.0f) << c.mode;
        EXPECT_EQ(a->timing.weight, 0.0f) << c.mode;  // cut, or faded over 0 units
        // The frame at 10 only silences the older clip. One more advance must drop it from the
        // list and mark it stopped.
        fresh.now = 20;
        fresh.advance();
        EXPECT_EQ(fresh.clip_count, 1) << c.mode;
        EXPECT_EQ(a->state, kLayerClipStopped) << c.mode;
        pool_release(a);
        pool_release(b);
    }
}

TEST_F(Layer, FadeModeZeroFadesOlderClipsOverTheNewBlendLength) {
    LayerClip* a = start("wave", 0, 0);
    step(0, 0.01f);
    LayerClip* b = start("spin", 10, 6);  // in over 6 x 0.5 units = 0.1 s
    step(10, 0.01f);
    EXPECT_FLOAT_EQ(b->timing.weight_rate, 10.0f);
    EXPECT_EQ(a->timing.weight_rate, 0.0f);  // not faded until b is full
    // At 10 per second, 0.2 s would add 2, so the weight is held at 1. Reaching full weight is
    // what starts the fade of the older clip.
    step(20, 0.2f);
    EXPECT_EQ(b->timing.weight, 1.0f);
    // b full: a fades over 6 fade units.
    EXPECT_FLOAT_EQ(a->timing.weight_rate, -1.0f / (6.0f * kFadeUnitSeconds));
    // This frame outlasts the older clip's fade, so that clip has to be gone at its end.
    step(220, 0.3f);
    EXPECT_EQ(layer.clip_count, 1);
    EXPECT_EQ(a->state, kLayerClipStopped);
    pool_release(a);
    pool_release(b);
}

TEST_F(Layer, CommandInsideTheFrameSplitsTheAdvance) {
    StepSampler sampler;
    LayerClip* a = start("wave", 0, 0);
    a->sampler = &sampler;
    step(0, 0.001f);
    // Drops the step recorded while the clip started, so that only the split frame is counted.
    sampler.steps.clear();
    LayerClip* b = start("spin", 51, 0);
    // The start at 51 cuts the 100-tick frame into two halves of 50, so the running clip is
    // sampled twice with 0.05 s and not once with 0.1 s.
    step(1, 0.1f);  // frame [1, 101): b starts at 51
    ASSERT_EQ(sampler.steps.size(), 2u);
    EXPECT_NEAR(sampler.steps[0], 0.05f, 1e-6f);
    EXPECT_NEAR(sampler.steps[1], 0.05f, 1e-6f);
    EXPECT_NEAR(a->timing.time, 0.101f, 1e-6f);  // it started 1 tick late in its first frame
    // b started late by 50 ticks: its clip time is already 0.05, its last tick the frame's end.
    EXPECT_EQ(b->timing.started, 51);
    EXPECT_NEAR(b->timing.time, 0.05f, 1e-6f);
    EXPECT_EQ(b->timing.last, 101);
    pool_release(a);
    pool_release(b);
}

TEST_F(Layer, InsertedCommandCancelsEveryLaterOne) {
    LayerClip* at100 = start("wave", 100);
    LayerClip* at200 = start("wave", 200);
    LayerClip* at100b = start("spin", 100);  // goes after the one at 100, cancels the one at 200
    ASSERT_EQ(layer.command_count, 2);
    EXPECT_EQ(layer.commands[0].clip, at100);
    EXPECT_EQ(layer.commands[1].clip, at100b);
    EXPECT_EQ(at200->state, kLayerClipStopped);
    // Cancelling gives up the queue's reference, which leaves the caller's as the only one.
    EXPECT_EQ(at200->refs, 1);
    // A fade at once goes first and cancels every timed command.
    EXPECT_TRUE(layer.enqueue_fade(3, nullptr));
    EXPECT_EQ(layer.command_count, 1);
    EXPECT_EQ(at100->state, kLayerClipStopped);
    for (auto* c : {at100, at200, at100b}) pool_release(c);
    layer.clear_commands();
    // With the callers' references released and the queue cleared, a live node here would mean
    // that a cancel had leaked one.
    EXPECT_EQ(pool.live(), 0);
}

TEST_F(Layer, FullQueueDropsTheNewCommand) {
    // An empty hook swallows whatever the layer reports during this test.
    g_anim_report = [](const char*, uint32_t) {};
    // Commands at the same tick don't cancel each other, so the queue really fills up; a falling
    // tick would remove the entries after it.
    for (int i = 0; i < ClipLayer::kMaxCommands; ++i) EXPECT_TRUE(layer.insert_command(LayerCommand{100, nullptr, 1, 2}));
    LayerClip* c = clip("wave");
    EXPECT_FALSE(layer.insert_command(LayerCommand{100, c, 0, 0}));
    EXPECT_EQ(layer.command_count, ClipLayer::kMaxCommands);
    EXPECT_EQ(c->refs, 1);  // the queue took no reference
    pool_release(c);
}

TEST_F(Layer, FadeRuleAndBlendInKeepTheFasterRate) {
    LayerClip* c = clip("wave");
    c->timing.weight = 0.5f;
    c->timing.weight_rate = -20.0f;
    // The rate follows from the fade time alone: 1 / 0.5 s gives -2, although the clip is only at
    // weight 0.5 and so will be silent in half that time.
    apply_fade_rule(c, 0.5f);  // -2 is slower than -20
    EXPECT_EQ(c->timing.weight_rate, -20.0f);
    c->timing.weight_rate = 0.0f;
    apply_fade_rule(c, 0.5f);
    EXPECT_EQ(c->timing.weight_rate, -2.0f);
    // A fade of zero seconds silences the clip at once and leaves no rate running.
    apply_fade_rule(c, 0.0f);
    EXPECT_EQ(c->timing.weight, 0.0f);
    EXPECT_EQ(c->timing.weight_rate, 0.0f);
    c->timing.weight_rate = 0.0f;
    apply_fade_rule(c, 1.0f);  // silent: stays still
    EXPECT_EQ(c->timing.weight_rate, 0.0f);
    pool_release(c);

    // Blend-in: a clip that is already blending in faster keeps its rate.
    LayerClip* b = start("wave", 0, 30, kFadeOlderAtStart);  // 1 s blend
    step(0, 0.001f);
    EXPECT_EQ(b->timing.weight_rate, 1.0f);
    pool_release(b);
}

TEST_F(Layer, LoopingClipWrapsAndOtherClipHolds) {
    LayerClip* once = start("wave", 0, 0);
    step(0, 0.001f);
    step(1, 1.5f);
    EXPECT_EQ(once->timing.time, 1.0f);
    // A layer of its own means the looping clip starts with no older clip to fade.
    ClipLayer spin_layer;
    spin_layer.library = &library;
    LayerClip* spin = create_layer_clip(&pool, "spin");
    spin->loop = 1;
    spin->blend_length = 0;
    spin_layer.insert_command(LayerCommand{0, spin, 0, 0});
    spin_layer.now = 0, spin_layer.dt = 0.001f;
    spin_layer.advance();
    spin_layer.now = 1, spin_layer.dt = 0.6f;
    spin_layer.advance();
    EXPECT_NEAR(spin->timing.time, 0.101f, 1e-5f);  // 0.601 s of a 0.5 s loop
    pool_release(once);
    pool_release(spin);
}

TEST_F(Layer, SnapAndStartAtFullStartClipsAtWeightOne) {
    // The reset sets snap, which makes clips started in the next advance skip their blend; the 10
    // units asked for below have no effect.
    layer.reset();
    ASSERT_EQ(layer.snap, 1);
    LayerClip* a = start("wave", 0, 10);
    step(0, 0.001f);
    EXPECT_EQ(a->timing.weight, 1.0f);
    EXPECT_EQ(layer.snap, 0);  // cleared by the advance
    layer.reset();
    EXPECT_EQ(a->state, kLayerClipStopped);
    // The second reset has set snap again. It is cleared here so that start_at_full alone accounts
    // for the full weight.
    layer.snap = 0;
    layer.start_at_full = 1;
    LayerClip* b = start("wave", 10, 10);
    step(10, 0.001f);
    EXPECT_EQ(b->timing.weight, 1.0f);
    EXPECT_EQ(b->timing.weight_rate, 0.0f);
    pool_release(a);
    pool_release(b);
}

TEST_F(Layer, LimitRemovesTheOldestAndGenerationsCount) {
    layer.limit = 2;
    LayerClip* c[3];
    // A blend of 20 units is far from done after these short frames, so no clip is faded out by a
    // full newer one and only the limit removes the first.
    for (int i = 0; i < 3; ++i) {
        c[i] = start("wave", i * 10, 20);
        step(i * 10, 0.001f);
    }
    EXPECT_EQ(layer.clip_count, 2);
    EXPECT_EQ(c[0]->state, kLayerClipStopped);
    EXPECT_EQ(layer.clips[0], c[1]);
    // Index 1 has held two clips, c[1] and then c[2] once the others moved down, and its
    // generation counts both.
    EXPECT_EQ(layer.slots[1].generation, 2);
    for (auto* x : c) pool_release(x);
}

TEST_F(Layer, StopTickCutsTheDurationAndUnknownClipIsReported) {
    // Static because a lambda with a capture can't be stored as a plain function pointer; a static
    // needs no capture. It is zeroed below since it outlives a single run of the test.
    static int reports;
    reports = 0;
    g_anim_report = [](const char*, uint32_t) { ++reports; };
    LayerClip* a = clip("wave", 0);
    a->stop_tick = 300;
    layer.insert_command(LayerCommand{100, a, 0, 0});
    step(100, 0.001f);
    // From the start at 100 to the stop at 300 is 200 ticks, so the 1 s clip is cut to 0.2 s.
    EXPECT_NEAR(a->timing.duration, 0.2f, 1e-6f);
    LayerClip* u = start("nothing", 200, 0);
    // The frame covers ticks 101 to 301 and so reaches the start at 200. A name the library lacks
    // still starts, with id -1 and no duration, and is reported once.
    step(101, 0.2f);
    EXPECT_EQ(u->timing.duration, 0.0f);
    EXPECT_EQ(u->timing.clip_id, -1);
    EXPECT_EQ(reports, 1);
    pool_release(a);
    pool_release(u);
}

TEST_F(Layer, SamplersSeeTheControllersNewestMove) {
    // Declared before the controller so that it is destroyed after it: the controller still holds
    // its reference to the move when the test ends.
    RefNodePool moves{PlaybackMove::kNodeSize, 4};
    PlaybackController controller;
    MoveDescription d;
    PlaybackMove* m = create_playback_move(&moves, nullptr, "idle", &d);
    controller.request_move(m, 0);
    controller.now = 0, controller.dt = 0.01f;
    controller.update();
    layer.motion = &controller;
    StepSampler sampler;
    LayerClip* a = start("wave", 0, 0);
    a->sampler = &sampler;
    step(0, 0.001f);
    // The second frame samples the clip with the sampler in place and must hand it the move that
    // was requested last.
    step(1, 0.01f);
    EXPECT_EQ(sampler.seen_move, m);
    pool_release(a);
    pool_release(m);
}

}  // namespace
