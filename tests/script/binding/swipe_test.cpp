// The swipe recognizer: tracks, samples, matching and configuration.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "script/binding/swipe.h"
#include "tests/support/script_fixture.h"

namespace {

class Swipes : public testing::Test {
protected:
    void SetUp() override { set_swipe_view_size(1, 1); }
    void TearDown() override { set_swipe_view_size(0, 0); }
    // A straight stroke of `points` points `step` apart along (dx, dy), dt each.
    void stroke(int32_t slot, float x, float y, float dx, float dy, int points, float dt) {
        for (int i = 0; i < points; ++i) r.add_point(slot, x + dx * i, y + dy * i, dt);
    }
    void configure(int32_t kind, Float2ValueA direction, float max_angle, float min_speed, float max_speed, int32_t contacts) {
        r.kinds[kind] = {direction, max_angle, min_speed * min_speed, max_speed * max_speed, contacts};
    }
    SwipeRecognizer r;
};

}  // namespace

TEST_F(Swipes, FreshAndResetSamplesAreEmpty) {
    r.samples[2].id = 7;
    r.add_point(1, 0, 0, 0.1f);
    r.reset();
    for (const SwipeSample& s : r.samples) {
        EXPECT_EQ(s.id, -1);
        EXPECT_EQ(s.velocity.x, 0);
        EXPECT_EQ(s.time, 0);
    }
    EXPECT_EQ(r.tracks[1].count, 0);
    for (int32_t k = 0; k < kSwipeKindCount; ++k) EXPECT_FALSE(r.match(k).valid) << k;  // never configured
}

TEST_F(Swipes, StraightStrokeSample) {
    r.now = 2.0f;
    stroke(0, 0, 0, 10, 0, 3, 0.5f);
    r.finish_track(0);
    const SwipeSample& s = r.samples[0];
    EXPECT_EQ(s.id, 0);
    EXPECT_EQ(s.start.x, 0);
    EXPECT_EQ(s.end.x, 20);
    EXPECT_FLOAT_EQ(s.velocity.x, 20);
    EXPECT_FLOAT_EQ(s.velocity.y, 0);
    EXPECT_FLOAT_EQ(s.mean_screen_speed, 20);
    EXPECT_FLOAT_EQ(s.speed_variation, 0);
    EXPECT_EQ(s.time, 2.0f);
    EXPECT_EQ(r.tracks[0].count, 0);
    // Screen velocity follows the view size.
    set_swipe_view_size(100, 50);
    stroke(0, 0, 0, 10, 10, 3, 0.5f);
    r.finish_track(0);
    EXPECT_EQ(r.samples[0].id, 1);
    const float speed = std::sqrt(200.0f) / 0.5f;
    EXPECT_FLOAT_EQ(r.samples[0].screen_velocity.x, speed / std::sqrt(2.0f) / 100);
    EXPECT_FLOAT_EQ(r.samples[0].screen_velocity.y, speed / std::sqrt(2.0f) / 50);
}

TEST_F(Swipes, VelocityComesFromTheRecentSegments) {
    // Eight points: the last three segments (trunc(8 * 0.5) - 1) move 4 units in 0.1 s each.
    r.add_point(0, 0, 0, 0);
    for (int i = 1; i <= 4; ++i) r.add_point(0, static_cast<float>(i), 0, 0.1f);
    for (int i = 1; i <= 3; ++i) r.add_point(0, 4.0f + 4.0f * static_cast<float>(i), 0, 0.1f);
    r.finish_track(0);
    EXPECT_FLOAT_EQ(r.samples[0].velocity.x, 40);
    EXPECT_FLOAT_EQ(r.samples[0].mean_screen_speed, 16.0f / 0.7f);
    // |22.857 - 10| * 4 + |22.857 - 40| * 3 over 4 * 10 + 3 * 40.
    EXPECT_NEAR(r.samples[0].speed_variation, (4 * (16.0 / 0.7 - 10) + 3 * (40 - 16.0 / 0.7)) / 160.0, 1e-5);
}

TEST_F(Swipes, SlowStartsAndSharpTurnsRestartTheTrack) {
    r.min_start_speed = 100;
    r.add_point(0, 0, 0, 0);
    r.add_point(0, 1, 0, 0.1f);  // 10 units per second: too slow
    ASSERT_EQ(r.tracks[0].count, 1);
    EXPECT_EQ(r.tracks[0].as<SwipePoint>(0).x, 1);
    r.now = 1.5f;
    r.finish_track(0);
    EXPECT_EQ(r.samples[0].id, 0);
    EXPECT_EQ(r.samples[0].time, 1.5f);
    EXPECT_EQ(r.samples[0].start.x, 0);
    EXPECT_EQ(r.samples[0].velocity.x, 0);

    r.min_start_speed = 0;
    r.max_turn = 45;
    stroke(1, 0, 0, 10, 0, 3, 0.1f);
    r.add_point(1, 25, 4, 0.1f);  // about 39 degrees: kept
    EXPECT_EQ(r.tracks[1].count, 4);
    r.add_point(1, 25, 20, 0.1f);  // about 73 degrees: restart with this point
    EXPECT_EQ(r.tracks[1].count, 1);
    r.add_point(1, 25, 20, 0.1f);  // no movement: the turn test is skipped
    r.add_point(1, 25, 30, 0.1f);
    EXPECT_EQ(r.tracks[1].count, 3);
}

TEST_F(Swipes, TwoContactKindNeedsBothSamplesEndedNow) {
    configure(10, {-1, 0}, 30, 1, 100, 2);
    r.now = 1.0f;
    stroke(0, 50, 0, -10, 0, 3, 0.5f);
    r.finish_track(0);
    stroke(1, 50, 10, -10, 1, 3, 0.5f);
    EXPECT_FALSE(r.match(10).valid);  // slot 1 is still tracking
    r.finish_track(1);
    SwipeMatch m = r.match(10);
    ASSERT_TRUE(m.valid);
    EXPECT_EQ(m.sample.id, -1);
    EXPECT_EQ(m.sample.start.x, 50);
    EXPECT_FLOAT_EQ(m.sample.velocity.x, -20);  // both strokes move 10 units left per 0.5 s
    EXPECT_FLOAT_EQ(m.sample.velocity.y, 1);    // the mean of 0 and 2
    EXPECT_EQ(m.sample.time, 1.0f);

    r.now = 1.01f;  // nothing ended at the current time
    EXPECT_FALSE(r.match(10).valid);
    r.now = 1.0f;
    r.samples[1].time = 0.8f;  // outside the time window of 0.1
    EXPECT_FALSE(r.match(10).valid);
    r.samples[1].time = 1.0f;
    configure(11, {1, 0}, 30, 1, 100, 2);  // the opposite direction
    EXPECT_FALSE(r.match(11).valid);
    configure(12, {-1, 0}, 30, 50, 100, 2);  // too slow for the band
    EXPECT_FALSE(r.match(12).valid);
    configure(13, {0, 0}, 0, 1, 100, 2);  // any direction
    EXPECT_TRUE(r.match(13).valid);
    configure(13, {0, 0}, 0, 1, 100, 0);
    EXPECT_FALSE(r.match(13).valid);
    configure(13, {0, 0}, 0, 1, 100, 5);  // more contacts than slots
    EXPECT_FALSE(r.match(13).valid);
    EXPECT_FALSE(r.match(15).valid);
    EXPECT_FALSE(r.match(-1).valid);
}

class SwipeScripts : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        set_swipe_view_size(1, 1);
        g_swipe_recognizer_class.descriptor.push(L, &g_swipe_recognizer_class.descriptor, &r);
        lua_setglobal(L, "rec");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        set_swipe_view_size(0, 0);
    }
    SwipeRecognizer r;
};

TEST_F(SwipeScripts, ConfigureFromATableAndReadSamples) {
    run("rec:configure{[SwipeKind.Left] = {direction = Float2ValueA(-1, 0), max_angle = 20, min_speed = 2,"
        " max_speed = 30, contacts = 1}, [SwipeKind.Any] = {max_angle = 5, max_speed = 1000, min_speed = 0}}");
    EXPECT_EQ(r.kinds[1].direction.x, -1);
    EXPECT_EQ(r.kinds[1].max_angle, 20);
    EXPECT_EQ(r.kinds[1].min_speed_sq, 4);
    EXPECT_EQ(r.kinds[1].max_speed_sq, 900);
    EXPECT_EQ(r.kinds[0].direction.x, 0);
    EXPECT_EQ(r.kinds[0].contacts, 1);  // left as it was
    r.now = 3;
    for (int i = 0; i < 3; ++i) r.add_point(0, 100.0f - 10.0f * static_cast<float>(i), 7, 0.5f);
    r.finish_track(0);
    EXPECT_TRUE(r.match(0).valid);
    EXPECT_TRUE(r.match(1).valid);
    EXPECT_EQ(number("rec:sample(0).velocity.x"), -20);
    EXPECT_EQ(number("rec:sample(0).start.y"), 7);
    EXPECT_EQ(number("rec:sample(0).id"), 0);
    EXPECT_EQ(number("rec:sample(3).id"), -1);
    EXPECT_FLOAT_EQ(static_cast<float>(number("rec:sample(0).mean_screen_speed")), 20);
    EXPECT_TRUE(truth("rec:sample(0).time == nil"));
    EXPECT_NE(run_error("rec:sample(4)").find("slot out of range"), std::string::npos);
    EXPECT_NE(run_error("rec:sample(-1)").find("slot out of range"), std::string::npos);
    // Errors name the offending value; kinds configured before the error keep their values.
    EXPECT_NE(run_error("rec:configure{[SwipeKind.Up] = {max_angle = 'wide'}}").find("number expected"),
              std::string::npos);
    EXPECT_NE(run_error("rec:configure{Up = {}}").find("SwipeKind expected"), std::string::npos);
    EXPECT_NE(run_error("rec:configure{[SwipeKind.Up] = 3}").find("table expected"), std::string::npos);
}

TEST_F(SwipeScripts, ConfigureFollowsAnIterationMetamethod) {
    run(R"(
        local entries = {{SwipeKind.Down, {contacts = 3}}, {SwipeKind.Flick, {contacts = 2}}}
        local t = setmetatable({}, {__pairs = function(self)
            local i = 0
            return function() i = i + 1; if entries[i] then return entries[i][1], entries[i][2] end end, self, nil
        end})
        rec:configure(t)
    )");
    EXPECT_EQ(r.kinds[4].contacts, 3);
    EXPECT_EQ(r.kinds[14].contacts, 2);
    EXPECT_EQ(lua_gettop(L), 0);
}
