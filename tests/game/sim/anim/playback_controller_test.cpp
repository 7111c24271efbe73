#include "game/sim/anim/playback_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "script/binding/hash.h"
#include "script/binding/name_handle.h"
#include "tests/game/sim/anim/anim_fixture.h"

using namespace anim_test;

namespace {

struct Controller : ::testing::Test, ControllerFixture {
    void TearDown() override { g_anim_report = nullptr; }
};

std::vector<std::string> g_reports;
void collect_report(const char* what, uint32_t) { g_reports.emplace_back(what); }

// Counts the reports made while it lives.
struct ClipReportScope {
    static inline int* live = nullptr;
    int count = 0;
    ClipReportScope() {
        live = &count;
        g_anim_report = [](const char*, uint32_t) { ++*live; };
    }
    ~ClipReportScope() { g_anim_report = nullptr; }
};

TEST_F(Controller, CurrentValueIsZeroEmptyAndOneOnceTheNewestIsIn) {
    EXPECT_EQ(controller.current_value(), 0.0f);
    request(make(0));
    step(0, 0.01f);
    // The first move of an empty ring has no blend.
    ASSERT_EQ(controller.count, 1);
    EXPECT_EQ(controller.current_value(), 1.0f);
    EXPECT_EQ(controller.newest_move()->state, kMoveStarted);

    // A second move blends in over 6 clip units (0.2 s): half way after 0.1 s.
    request(make(10));
    step(10, 0.001f);
    ASSERT_EQ(controller.count, 2);
    EXPECT_NEAR(controller.current_value(), 0.005f, 1e-4f);
    step(11, 0.099f);
    EXPECT_NEAR(controller.current_value(), 0.5f, 1e-3f);
    step(110, 0.2f);
    EXPECT_EQ(controller.current_value(), 1.0f);
    EXPECT_EQ(controller.count, 1);  // the older move went once the newer was in
}

TEST_F(Controller, SecondMoveAtOneTickReplacesTheFirst) {
    PlaybackMove* a = make(50);
    PlaybackMove* b = make(50);
    pool_retain(a);
    request(a);
    request(b);
    step(0, 0.1f);  // both scheduled at 50 from the pending list
    EXPECT_EQ(a->state, kMoveCancelled);  // cancelled while still requested
    EXPECT_EQ(controller.count, 1);
    EXPECT_EQ(controller.newest_move(), b);
    pool_release(a);

    // A move that is no longer requested ends finished instead.
    PlaybackMove* c = make(500);
    PlaybackMove* d = make(500);
    controller.schedule_move(c, 500);
    controller.schedule_move(d, 400);  // earlier: cancels every entry at or after 400
    EXPECT_EQ(c->state, kMoveFinished);
    ASSERT_EQ(controller.scheduled_count, 1);
    EXPECT_EQ(controller.scheduled[0].move, d);
    pool_release(c);
    pool_release(d);
    controller.cancel_all();
    EXPECT_EQ(d->state, kMoveFinished);
    EXPECT_EQ(pool.live(), 1);  // b alone, in the ring
}

TEST_F(Controller, FifthMoveDropsTheOldest) {
    std::vector<PlaybackMove*> moves;
    for (int i = 0; i < 5; ++i) {
        PlaybackMove* m = make(i * 10, 30.0f);  // a one-second blend: none completes
        pool_retain(m);
        moves.push_back(m);
        request(m);
        step(i * 10, 0.01f);
    }
    EXPECT_EQ(controller.count, 4);
    EXPECT_EQ(moves[0]->state, kMoveFinished);
    EXPECT_EQ(moves[0]->refs, 1);  // only ours is left
    for (int k = 0; k < 4; ++k) EXPECT_EQ(controller.entry(k).move, moves[k + 1]) << k;
    // Sequence numbers count up from the first move that had no predecessor.
    EXPECT_EQ(controller.entry(3).sequence, 4);
    EXPECT_EQ(moves[1]->state, kMoveSuperseded);
    for (auto* m : moves) pool_release(m);
}

TEST_F(Controller, ZeroBlendLengthIsFullAtOnceAndDropsOlderEntries) {
    for (int i = 0; i < 3; ++i) {
        request(make(i, 30.0f));
        step(i, 0.001f);
    }
    ASSERT_EQ(controller.count, 3);
    PlaybackMove* cut = make(3, 0.0f);
    pool_retain(cut);
    request(cut);
    step(3, 0.001f);
    EXPECT_EQ(controller.count, 1);
    EXPECT_EQ(controller.newest_move(), cut);
    EXPECT_EQ(controller.entry(0).blend, nullptr);
    EXPECT_EQ(controller.current_value(), 1.0f);
    EXPECT_EQ(pool.live(), 1);
    pool_release(cut);
}

TEST_F(Controller, CycleEndInsideTheFrameSplitsTheUpdate) {
    library.add_clip("walk_clip", library_clip(0.125f, kClipLooping));
    source.duration = 0.125f;
    source.clip_hash = hash_name_lower32("walk_clip");
    PlaybackMove* m = make(1);
    m->desc.loop_by_clip = 1;
    pool_retain(m);
    request(m);
    step(0, 0.001f);  // starts at tick 1, exactly at the frame's end
    ASSERT_EQ(m->loop_limit, INT32_MAX);
    source.steps.clear();
    step(1, 0.3f);  // cycles end at 126 and 251
    ASSERT_EQ(source.steps.size(), 3u);
    EXPECT_FLOAT_EQ(source.steps[0].second, 1.0f);
    EXPECT_FLOAT_EQ(source.steps[1].first, 0.0f);
    EXPECT_FLOAT_EQ(source.steps[1].second, 1.0f);
    EXPECT_FLOAT_EQ(source.steps[2].first, 0.0f);
    EXPECT_NEAR(source.steps[2].second, 0.4f, 1e-5f);
    EXPECT_EQ(m->loop_count, 2);
    EXPECT_NEAR(m->phase, 0.4f, 1e-5f);
    EXPECT_EQ(m->last, 301);
    // Root motion of the three segments: 0.3 clip seconds at one unit per second.
    EXPECT_NEAR(controller.position[0], 0.3f, 1e-5f);
    pool_release(m);
}

TEST_F(Controller, HoldLastFrameStaysAtPhaseOne) {
    source.duration = 0.125f;
    PlaybackMove* m = make(1);
    m->desc.hold_last_frame = 1;
    pool_retain(m);
    request(m);
    step(0, 0.001f);
    step(1, 0.3f);
    step(301, 0.3f);
    EXPECT_EQ(m->phase, 1.0f);
    EXPECT_EQ(m->loop_count, 1);
    EXPECT_EQ(m->state, kMoveStarted);
    pool_release(m);
}

TEST_F(Controller, OneShotMoveFinishesAtItsEnd) {
    source.duration = 0.1f;
    PlaybackMove* m = make(1);
    pool_retain(m);
    request(m);
    step(0, 0.001f);
    step(1, 0.3f);
    EXPECT_EQ(m->state, kMoveFinished);
    EXPECT_EQ(m->phase, 1.0f);
    EXPECT_EQ(m->loop_count, 1);
    pool_release(m);
}

TEST_F(Controller, LateStartShortensTheBlendButNotBelowOneUnit) {
    struct Case {
        int64_t requested;
        float expected;
    } cases[] = {
        {500, 6.0f * kClipUnitSeconds},           // on time: the default blend
        {450, 6.0f * kClipUnitSeconds - 0.05f},   // 50 ticks late
        {100, kClipUnitSeconds},                  // later than the blend: one unit
    };
    for (const Case& c : cases) {
        ControllerFixture f;
        f.request(f.make(0));
        f.step(0, 0.001f);
        PlaybackMove* late = f.make(c.requested);
        f.request(late);
        f.step(500, 0.001f);
        ASSERT_EQ(f.controller.count, 2) << c.requested;
        EXPECT_NEAR(f.controller.entry(1).record.duration, c.expected, 1e-5f) << c.requested;
    }
    // A blend shorter than one unit is kept whole.
    ControllerFixture f;
    f.request(f.make(0));
    f.step(0, 0.001f);
    f.request(f.make(100, 0.5f));
    f.step(500, 0.001f);
    EXPECT_NEAR(f.controller.entry(1).record.duration, 0.5f * kClipUnitSeconds, 1e-6f);
}

TEST_F(Controller, ReplacingMoveClearsTheRingAndSetsTheResetWindow) {
    PlaybackMove* first = make(0);
    pool_retain(first);
    request(first);
    step(0, 0.01f);
    PlaybackMove* m = make(10);
    m->desc.transition = kTransitionReplace;
    request(m);
    step(10, 0.01f);
    EXPECT_EQ(first->state, kMoveFinished);
    EXPECT_EQ(controller.count, 1);
    EXPECT_EQ(controller.reset_flag, 1);
    EXPECT_EQ(controller.reset_window[0], 10);
    EXPECT_EQ(controller.reset_window[1], 10 + anim_time::ticks(6.0f * kClipUnitSeconds));
    EXPECT_EQ(controller.current_value(), 1.0f);  // no predecessor left: no blend
    pool_release(first);
}

TEST_F(Controller, NewestMoveCarriesPositionAndYaw) {
    source.duration = 1.0f;
    source.speed = 2.0f;
    source.turn = 0.5f;  // radians over the whole move
    PlaybackMove* m = make(0);
    m->desc.position[0] = 5.0f, m->desc.position[1] = -1.0f;
    m->desc.loop_by_clip = 0;
    request(m);
    step(0, 0.001f);  // starts (at the end of this frame)
    step(1, 0.5f);
    EXPECT_NEAR(controller.position[0], 5.0f + 2.0f * 0.5f, 1e-4f);
    EXPECT_EQ(controller.position[1], -1.0f);
    // Half the move: a quarter radian, as the pair (-sin, cos).
    EXPECT_NEAR(controller.yaw.y, -std::sin(0.25f), 1e-4f);
    EXPECT_NEAR(controller.yaw.w, std::cos(0.25f), 1e-4f);
}

TEST_F(Controller, ListenerIsToldOfEveryStartedMove) {
    struct Listener : PlaybackListener {
        std::vector<PlaybackMove*> started;
        void move_started(PlaybackMove* m) override { started.push_back(m); }
    } listener;
    controller.listener = &listener;
    PlaybackMove* a = make(0);
    request(a);
    step(0, 0.01f);
    ASSERT_EQ(listener.started.size(), 1u);
    EXPECT_EQ(listener.started[0], a);
}

TEST_F(Controller, EmptyMovesFinishInsteadOfLoopingForever) {
    g_anim_report = collect_report;
    g_reports.clear();
    // A zero-duration looping move.
    library.add_clip("blank", library_clip(0.0f, kClipLooping));
    source.duration = 0.0f;
    source.clip_hash = hash_name_lower32("blank");
    PlaybackMove* m = make(0);
    m->desc.loop_by_clip = 1;
    pool_retain(m);
    request(m);
    step(0, 0.001f);
    step(1, 0.1f);
    EXPECT_EQ(m->state, kMoveFinished);
    EXPECT_EQ(m->phase, 1.0f);
    pool_release(m);

    // A clip the library does not know, played by the clip source: duration 0, reported.
    ClipMotionSource clip_source;
    clip_source.clip_hash = hash_name_lower32("missing");
    sources.add("missing", &clip_source);
    PlaybackMove* u = make(200, 0.0f, "missing");
    pool_retain(u);
    request(u);
    step(101, 0.2f);
    step(301, 0.1f);
    EXPECT_EQ(u->state, kMoveFinished);
    EXPECT_EQ(u->duration(), 0.0f);
    EXPECT_FALSE(g_reports.empty());
    pool_release(u);
}

TEST_F(Controller, BlendResidueBelowOneTickCompletes) {
    request(make(0));
    step(0, 0.001f);
    request(make(1, 15.0f));  // 0.5 s blend
    step(1, 0.001f);
    ASSERT_NE(controller.entry(1).blend, nullptr);
    controller.entry(1).blend->weight = 0.9985f;  // 0.75 ms left: no whole tick
    step(2, 0.001f);
    EXPECT_EQ(controller.current_value(), 1.0f);
    EXPECT_EQ(controller.count, 1);
}

TEST_F(Controller, TinyRateKeepsTicksInRange) {
    // A cycle end 10^30 seconds away saturates instead of wrapping the tick range.
    PlaybackMove* m = make(0);
    m->desc.rate = 1e-30f;
    pool_retain(m);
    request(m);
    step(0, 0.001f);
    step(1, 0.5f);
    EXPECT_EQ(m->state, kMoveStarted);
    EXPECT_EQ(m->last, 501);
    EXPECT_EQ(anim_time::ticks(1e30f), INT64_MAX);
    EXPECT_EQ(anim_time::add_ticks(INT64_MAX - 5, 10), INT64_MAX);
    pool_release(m);
}

TEST_F(Controller, ThirtyThirdMoveIsRefused) {
    g_anim_report = collect_report;
    g_reports.clear();
    for (int i = 0; i < PlaybackController::kListCapacity; ++i) request(make(1000 + i));
    PlaybackMove* extra = make(2000);
    pool_retain(extra);
    EXPECT_FALSE(controller.request_move(extra, 0));
    EXPECT_EQ(extra->state, kMoveCancelled);
    EXPECT_EQ(controller.pending_count, PlaybackController::kListCapacity);
    pool_release(extra);
    pool_release(extra);
    controller.cancel_all();
    EXPECT_EQ(pool.live(), 0);
    EXPECT_EQ(g_reports.size(), 1u);
}

TEST_F(Controller, ClipYawAtPhaseBlendsLayersFromTheLast) {
    library.add_clip("a", library_clip(2.0f, 0, 0.0f, 1.0f));
    library.add_clip("b", library_clip(1.0f, 0, 0.0f, -2.0f));
    PlaybackMove* m = make(0);
    EXPECT_EQ(PlaybackMove::clip_yaw_at_phase(&library, m, 0.5f).w, 1.0f);  // no clip-yaw flag
    m->desc.clip_yaw = 1;
    m->output.layer_count = 3;
    m->output.layers[0] = MoveClipLayer{hash_name_lower32("a"), 1, 0.5f};
    m->output.layers[1] = MoveClipLayer{hash_name_lower32("b"), 2, 1.0f};
    m->output.layers[2] = MoveClipLayer{hash_name_lower32("unknown"), 1, 1.0f};  // skipped
    // Layer b at 2 x 0.5 x 1 s: angle -2; then a at 1 s: -2 + (1 - -2) x 0.5 = -0.5.
    const YawPair y = PlaybackMove::clip_yaw_at_phase(&library, m, 0.5f);
    EXPECT_NEAR(y.y, -std::sin(-0.5f), 1e-5f);
    EXPECT_NEAR(y.w, std::cos(-0.5f), 1e-5f);
    pool_release(m);
}

TEST(AnimLibraryLookup, NameLookupFlagReadsTheNameBlockCount) {
    AnimLibrary library;
    library.add_clip("Marked", library_clip(1.0f, 0, 0.0f, 0.0f, 3));
    library.add_clip("plain", library_clip(1.0f));
    // A record with a root track and a name block reads its block's count too.
    library.add_clip("moving", library_clip(1.0f, 0, 2.0f, 0.0f, 1));
    EXPECT_TRUE(name_lookup_flag(&library, "Moving"));
    EXPECT_TRUE(name_lookup_flag(&library, "MARKED"));
    EXPECT_FALSE(name_lookup_flag(&library, "plain"));
    EXPECT_FALSE(name_lookup_flag(&library, "absent"));
    // Bytes that are not a whole record are refused, reported, and replace nothing.
    ClipReportScope reports;
    EXPECT_EQ(library.add_clip("plain", library_clip(1.0f).data(), 100), -1);
    EXPECT_EQ(reports.count, 1);
    ASSERT_NE(library.clip_by_name("plain"), nullptr);
    EXPECT_EQ(library.clip_by_name("plain")->duration(), 1.0f);
    NameHandle* h = StringPool::instance().intern("marked");
    EXPECT_TRUE(name_lookup_flag(&library, h));
    name_release(h);
}

}  // namespace
