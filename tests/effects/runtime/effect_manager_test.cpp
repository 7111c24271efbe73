// The effect manager: handles, per-handle control, the flip stages, culling and locked draws.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

#include "effects/data/effect_node.h"
#include "render/culling_world.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

using namespace effect_test;

namespace {

struct RemovalLog {
    std::vector<int32_t> handles;
    std::vector<bool> shutting;
};
RemovalLog g_removals;

void record_removal(EffectManager*, int32_t handle, bool shutting_down) {
    g_removals.handles.push_back(handle);
    g_removals.shutting.push_back(shutting_down);
}

// An effect whose one child lives `life` frames: the play retires once the child is gone.
FileDesc short_file(int32_t life = 2) { return plain_file({plain_node(kEffectNodeNoDraw, life)}); }

}  // namespace

using EffectManagerTest = RuntimeFixture;

TEST_F(EffectManagerTest, HandlesCountFromZeroWrapAndSkipHandlesInUse) {
    EffectData* e = effect(short_file(100));
    EXPECT_EQ(manager->play(nullptr, {0, 0, 0}), -1);
    EXPECT_EQ(manager->play(e, {0, 0, 0}), 0);
    EXPECT_EQ(manager->play(e, {0, 0, 0}), 1);
    manager->set_next_handle(INT32_MAX);
    EXPECT_EQ(manager->play(e, {0, 0, 0}), INT32_MAX);
    // 0 and 1 are still live: the wrapped counter skips them.
    EXPECT_EQ(manager->play(e, {0, 0, 0}), 2);
    EXPECT_EQ(manager->live_count(), 4);
    EXPECT_TRUE(manager->exists(INT32_MAX));
    EXPECT_FALSE(manager->exists(3));
}

TEST_F(EffectManagerTest, MissingHandlesGiveNeutralValues) {
    EffectData* e = effect(short_file(100));
    const int32_t h = manager->play(e, {1, 2, 3});
    EXPECT_FLOAT_EQ(manager->get_speed(h), 1.0f);
    EXPECT_TRUE(manager->is_shown(h));
    const int32_t missing = 77;
    manager->set_location(missing, 1, 1, 1);
    manager->set_speed(missing, 3.0f);
    EXPECT_EQ(manager->get_speed(missing), 0.0f);
    EXPECT_FALSE(manager->is_shown(missing));
    EXPECT_FALSE(manager->is_paused(missing));
    EXPECT_EQ(manager->instance_count(missing), 0);
    EXPECT_EQ(manager->get_time(missing), 0.0f);
    const EffectVec3 l = manager->get_location(missing);
    EXPECT_EQ(l.x + l.y + l.z, 0.0f);
    uint8_t rgba[4] = {9, 9, 9, 9};
    EXPECT_FALSE(manager->get_colour_rgba(missing, rgba));
    EXPECT_FALSE(manager->get_colour_rgba(h, rgba));
    manager->set_colour_rgba(h, 10, 20, 30, 40);
    EXPECT_TRUE(manager->get_colour_rgba(h, rgba));
    EXPECT_EQ(rgba[0] + rgba[3], 50);
    const EffectVec3 at = manager->get_location(h);
    EXPECT_EQ(at.x, 1.0f);
    EXPECT_EQ(at.z, 3.0f);
}

TEST_F(EffectManagerTest, RotationKeepsScaleAndLocation) {
    EffectData* e = effect(short_file(100));
    const int32_t h = manager->play(e, {4, 5, 6});
    manager->set_scale(h, 2, 2, 2);
    manager->set_rotation(h, 0, 0, 0);
    EffectMat43 m = manager->get_matrix(h);
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[r][k], r == k ? 2.0f : 0.0f, 1e-5f);
    EXPECT_EQ(m.m[3][0], 4.0f);
    // A quarter turn about z keeps the row lengths: row 0 becomes (0, 2, 0).
    manager->set_rotation(h, 0, 0, 1.5707963f);
    m = manager->get_matrix(h);
    EXPECT_NEAR(m.m[0][1], 2.0f, 1e-4f);
    EXPECT_NEAR(m.m[0][0], 0.0f, 1e-4f);
    // Once started the root instance's matrix is the one changed, and the entry follows.
    manager->update(1.0f);
    manager->add_location(h, {1, 0, 0});
    EXPECT_EQ(manager->get_location(h).x, 5.0f);
    EXPECT_EQ(manager->find_live(h)->root_container->first_instance()->global_matrix.m[3][0], 5.0f);
}

TEST_F(EffectManagerTest, PlaysRetireInOneFlipAndDieTwoFlipsLater) {
    g_removals = {};
    EffectData* e = effect(short_file(2));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->set_removal_callback(h, record_removal);
    int updates = 0;
    while (manager->live_count() == 1 && updates < 20) {
        manager->update(1.0f);
        ++updates;
    }
    ASSERT_EQ(manager->live_count(), 0);
    ASSERT_EQ(g_removals.handles, std::vector<int32_t>{h});
    EXPECT_FALSE(g_removals.shutting[0]);
    EXPECT_EQ(manager->removed_count(), 1);
    EXPECT_EQ(e->add_ref(), 3);  // the fixture, the entry, this probe
    e->release();
    manager->update(1.0f);
    EXPECT_EQ(manager->removed_count(), 0);
    EXPECT_EQ(manager->doomed_count(), 1);
    manager->update(1.0f);
    EXPECT_EQ(manager->doomed_count(), 0);
    EXPECT_EQ(e->add_ref(), 2);  // the entry's reference went with it
    e->release();
    EXPECT_EQ(manager->get_free_instance_count(), EffectManager::kInstanceLimit);
}

TEST_F(EffectManagerTest, RemovedBeforeItsFirstFlipStillStartsAndLeaves) {
    g_removals = {};
    EffectData* e = effect(short_file(100));
    const int32_t h = manager->play(e, {0, 0, 0}, 30);
    manager->set_removal_callback(h, record_removal);
    manager->remove(h);
    EXPECT_TRUE(manager->exists(h));  // not started yet
    manager->update(1.0f);
    EXPECT_EQ(g_removals.handles, std::vector<int32_t>{h});
    EXPECT_FALSE(manager->exists(h));
}

TEST_F(EffectManagerTest, StartFramesRunBeforeTheFirstStep) {
    EffectData* e = effect(short_file(100));
    const int32_t h = manager->play(e, {0, 0, 0}, 30);
    manager->update(1.0f);
    // 30 one-frame steps, then the update's step; the root's first step does not age it.
    EXPECT_FLOAT_EQ(manager->get_time(h), 30.0f);
    EXPECT_FLOAT_EQ(manager->find_live(h)->global->elapsed, 31.0f);
}

// A play that has played out during its start frames (nothing but its root left, nothing left to
// generate) stops them there: its child of life 2 dies in the fourth step (age 3) and is released
// two steps later, so six steps age the root to 5 and the update's own step to 6, not 1,000.
TEST_F(EffectManagerTest, StartFramesStopOnceThePlayHasPlayedOut) {
    EffectData* e = effect(short_file(2));
    const int32_t h = manager->play(e, {0, 0, 0}, 1000);
    manager->update_handle(h, 1.0f);
    EXPECT_EQ(manager->instance_count(h), 1);
    EXPECT_FLOAT_EQ(manager->get_time(h), 6.0f);
}

// More plays than a batch of handles leave in one flush, their removal callbacks in handle order;
// their trees go two flips later and the pool has every instance back.
TEST_F(EffectManagerTest, ManyLeavingPlaysLeaveInOneFlush) {
    EffectData* e = effect(short_file(100));
    const int32_t pool = manager->get_free_instance_count();
    std::vector<int32_t> handles;
    for (int i = 0; i < 300; ++i) handles.push_back(manager->play(e, {0, 0, 0}));
    for (int32_t h : handles) manager->set_removal_callback(h, record_removal);
    manager->update(1.0f);
    manager->remove_all();
    g_removals = {};
    manager->update(1.0f);
    EXPECT_EQ(manager->live_count(), 0);
    EXPECT_EQ(manager->removed_count(), 300);
    EXPECT_EQ(g_removals.handles, handles);
    manager->update(1.0f);
    EXPECT_EQ(manager->removed_count(), 0);
    EXPECT_EQ(manager->doomed_count(), 300);
    manager->update(1.0f);
    EXPECT_EQ(manager->doomed_count(), 0);
    EXPECT_EQ(manager->get_free_instance_count(), pool);
}

TEST_F(EffectManagerTest, StopRootLetsDescendantsLiveOn) {
    NodeDesc child = plain_node(kEffectNodeNoDraw, 5);
    EffectData* e = effect(plain_file({child}));
    const int32_t h = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    EXPECT_EQ(manager->instance_count(h), 2);
    manager->stop_root(h);
    manager->update(1.0f);
    // The root is dying, its child still counts.
    EXPECT_EQ(manager->get_time(h), 0.0f);
    EXPECT_GE(manager->instance_count(h), 1);
}

TEST_F(EffectManagerTest, CullingCoversPlaysStartedBeforeTheWorldAndFlipClearsTheResult) {
    FileDesc f = short_file(100);
    f.culling_shape = 1;
    f.culling[0] = 1.0f;  // radius
    f.culling[1] = f.culling[2] = f.culling[3] = 0.0f;
    EffectData* e = effect(f);
    const int32_t near_play = manager->play(e, {0, 0, -10});
    manager->update(1.0f);
    manager->create_culling(100, 100, 100, 4);
    const int32_t far_play = manager->play(e, {0, 0, 500});
    manager->update(1.0f);
    ASSERT_NE(manager->culling_world(), nullptr);
    EXPECT_EQ(manager->culling_world()->object_count(), 2);
    // A perspective looking down -z from the origin (near 1, far 100), in the row-vector form
    // the manager receives (it transposes it for the world).
    const float fy = 1.0f / std::tan(0.5f);
    EffectMat44 cam{};
    cam.m[0][0] = fy / 1.5f;
    cam.m[1][1] = fy;
    cam.m[2][2] = 100.0f / (1.0f - 100.0f);
    cam.m[3][2] = 100.0f / (1.0f - 100.0f);
    cam.m[2][3] = -1.0f;
    manager->calc_culling(cam, false);
    EXPECT_TRUE(manager->culled_valid());
    EXPECT_EQ(manager->culled_count(), 1);
    (void)near_play;
    (void)far_play;
    manager->update(1.0f);
    EXPECT_FALSE(manager->culled_valid());
}

TEST_F(EffectManagerTest, DestroyCallsEveryRemovalCallbackAsShuttingDown) {
    g_removals = {};
    EffectManager* m = new EffectManager;
    EffectData* e = effect(short_file(100));
    const int32_t a = m->play(e, {0, 0, 0});
    const int32_t b = m->play(e, {0, 0, 0});
    m->set_removal_callback(a, record_removal);
    m->set_removal_callback(b, record_removal);
    m->update(1.0f);
    m->destroy();
    EXPECT_EQ(g_removals.handles.size(), 2u);
    EXPECT_TRUE(g_removals.shutting[0] && g_removals.shutting[1]);
    EXPECT_EQ(e->add_ref(), 2);
    e->release();
}

TEST_F(EffectManagerTest, ReloadRebuildsTreesAndCatchesUp) {
    EffectData* e = effect(short_file(100));
    const int32_t h = manager->play(e, {0, 0, 0});
    for (int i = 0; i < 6; ++i) manager->update(1.0f);
    const float before = manager->get_time(h);
    manager->begin_reload_effect(e, true);
    EXPECT_EQ(manager->find_live(h)->global->root_container, nullptr);
    manager->end_reload_effect(e, true);
    EXPECT_FALSE(manager->updating());
    EXPECT_NEAR(manager->get_time(h), before, 1.0f);
    EXPECT_EQ(manager->instance_count(h), 2);
}

// A reload catches a play up on its elapsed frames: hidden one-frame steps while their sum stays
// below elapsed - 1, then one shown step, at most 3,600 steps in all. The rebuilt root's age
// reads the steps that aged it (its first does not). Elapsed frames past 2^24, where a float sum
// of frames stops moving, and infinite ones take the bound; ones that are no number take none.
TEST_F(EffectManagerTest, AReloadCatchesUpOnElapsedFramesUpToItsBound) {
    const struct {
        const char* label;
        float second_step;  // after a first update of one frame
        float root_age;
    } rows[] = {
        {"5.5 elapsed", 4.5f, 4.0f},
        {"past 2^24 elapsed", 3e7f, 3600.0f},
        {"infinite elapsed", INFINITY, 3600.0f},
        {"no number elapsed", NAN, 0.0f},
    };
    // A child that outlives every row: the rebuilt play never plays out.
    EffectData* e = make_effect(short_file(INT32_MAX), manager);
    effects.push_back(e);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const int32_t h = manager->play(e, {0, 0, 0});
        manager->update(1.0f);
        manager->update_handle(h, row.second_step);
        manager->begin_reload_effect(e, true);
        manager->end_reload_effect(e, true);
        EXPECT_EQ(manager->get_time(h), row.root_age);
        EXPECT_EQ(manager->instance_count(h), 2);
        manager->remove(h);
    }
}

TEST_F(EffectManagerTest, DrawsFromASecondThreadWhileUpdating) {
    NodeDesc sprite = plain_node(kEffectNodeSprite, 20);
    sprite.common.max_generation = 50;
    sprite.common.generation_interval = {1, 1};
    EffectData* e = effect(plain_file({sprite}));
    for (int i = 0; i < 8; ++i) manager->play(e, {static_cast<float>(i), 0, 0});
    std::atomic<bool> stop{false};
    std::atomic<int32_t> draws{0};
    std::thread drawer([&] {
        while (!stop.load()) {
            manager->draw();
            manager->draw_handle(3);
            draws.fetch_add(1);
        }
    });
    // Keep updating until the drawer has drawn often enough to overlap many updates.
    for (int i = 0; i < 200 || draws.load() < 50; ++i) {
        manager->update(1.0f);
        if (i % 50 == 0) manager->play(e, {0, 0, 0});
        if (i % 16 == 0) std::this_thread::yield();
    }
    stop.store(true);
    drawer.join();
    EXPECT_GT(draws.load(), 0);
    EXPECT_GT(manager->snapshot_count(), 0);
}

namespace {

struct CountingPlayer final : EffectSoundPlayer {
    int32_t* stops;
    bool* playing;
    CountingPlayer(int32_t* s, bool* p) : stops(s), playing(p) {}
    void play(EffectInstanceGlobal*, const EffectSoundRequest&) override {}
    void stop(EffectInstanceGlobal*) override { ++*stops; }
    bool is_playing(EffectInstanceGlobal*) override { return *playing; }
};

}  // namespace

TEST_F(EffectManagerTest, PlayingSoundsHoldAFinishedPlayAndRemovalStopsThem) {
    int32_t stops = 0;
    bool playing = true;
    manager->set_sound_player(new CountingPlayer(&stops, &playing));
    EffectData* e = effect(short_file(2));
    const int32_t h = manager->play(e, {0, 0, 0});
    for (int i = 0; i < 12; ++i) manager->update(1.0f);
    // Its instances are gone but a sound still plays: the play stays.
    EXPECT_TRUE(manager->exists(h));
    EXPECT_EQ(manager->instance_count(h), 1);
    playing = false;
    manager->update(1.0f);
    EXPECT_FALSE(manager->exists(h));
    EXPECT_EQ(stops, 0);  // a finished play has no sound left to stop
    const int32_t k = manager->play(e, {0, 0, 0});
    manager->update(1.0f);
    manager->remove(k);
    manager->update(1.0f);
    EXPECT_EQ(stops, 1);  // a removal stops the play's sounds
}
