/*
 * Exercises the time-based lookups of the match state with small hand-computed data. A ring of
 * motion samples is filled past its capacity and then asked for positions, velocities and times; a
 * context of keyed numbers is read back as numbers and as entities. The remaining tests cover
 * prediction from one motion record, the key event log, a ground polygon and a set of entities.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/state/path_track.h"
#include "game/state/world_context.h"

namespace {

// The track is built inside the vector's bytes and t points into them, so a copied Track would
// still refer to the first one's buffer.
struct Track {
    std::vector<uint8_t> bytes;
    PathTrack* t;
    explicit Track(int32_t capacity) : bytes(static_cast<size_t>(PathTrack::size_for(capacity))) {
        t = PathTrack::construct(bytes.data(), capacity);
    }
};

TEST(PathTrack, QueriesInsideAndOutsideTheSamples) {
    Track k(4);
    EXPECT_TRUE(k.t->empty());
    int64_t t = 0;
    float p[4] = {9, 9, 9, 9};
    // With no samples the query fails and leaves the output as it was, which the 9s show.
    EXPECT_FALSE(k.t->position_at(&t, p));
    EXPECT_EQ(p[0], 9.0f);
    k.t->fallback_time(&t);
    EXPECT_EQ(t, -1);
    // Five samples into a ring of four: the first is dropped.
    for (int32_t i = 0; i < 5; ++i) ASSERT_TRUE(k.t->append(100 * i, i, 1.0f * i, -2.0f * i, 10.0f * i, 0));
    EXPECT_FALSE(k.t->append(350, 9, 0, 0, 0, 0));  // earlier than the last sample
    EXPECT_EQ(k.t->sample_count(), 4);
    EXPECT_EQ(k.t->time_of(k.t->first), 100);
    EXPECT_EQ(k.t->block_size, 64 + 4 * 32);
    // Time 250 lies halfway between samples 2 and 3, giving x 2.5, height 25 and z -5. Samples are
    // appended as x, z, height but read back as x, height, z.
    const struct {
        int64_t t;
        bool covered;
        float x, h, z;
    } cases[] = {{50, false, 0, 0, 0}, {100, true, 1, 10, -2}, {250, true, 2.5f, 25, -5}, {400, true, 4, 40, -8}, {401, false, 0, 0, 0}};
    for (const auto& c : cases) {
        float q[4] = {};
        ASSERT_EQ(k.t->position_at(&c.t, q), c.covered) << c.t;
        if (!c.covered) continue;
        EXPECT_FLOAT_EQ(q[0], c.x) << c.t;
        EXPECT_FLOAT_EQ(q[1], c.h) << c.t;
        EXPECT_FLOAT_EQ(q[2], c.z) << c.t;
        float v[4];
        ASSERT_TRUE(k.t->velocity_at(&c.t, v));
        EXPECT_FLOAT_EQ(v[0], 10.0f);  // 1 per 100 ms
        EXPECT_FLOAT_EQ(v[2], -20.0f);
    }
    const float point[4] = {3.1f, 0, -6.2f, 0};
    int64_t closest = -5;
    // The path passes the point exactly at 310, yet 300 is expected: only sample times are
    // returned. Height is ignored; if it counted, sample 1 at height 10 would be nearer than
    // sample 3 at height 30.
    k.t->closest_time(0, 1000, point, &closest);
    EXPECT_EQ(closest, 300);
    const int64_t ref = 150;
    int64_t after;
    k.t->time_after(&ref, k.t->last + 1, &after);
    EXPECT_EQ(after, 200);
    k.t->time_after(&ref, 2, &after);  // sample 2 (time 200) is not before index 2
    EXPECT_EQ(after, -1);
}

TEST(WorldContext, NamedValuesAndEntities) {
    WorldContext c;
    c.clear();
    EXPECT_EQ(context_get_number(&c, 7, 2), nullptr);
    EXPECT_EQ(context_get_entity(&c, 7), kNoEntity);
    // The number is cut to an integer, so 3.9 gives 3, and only 0 to 127 name an entity. Setting
    // the same key and kind again replaces the value.
    const struct {
        double value;
        EntityIndex entity;
    } cases[] = {{3.9, 3}, {-1.0, kNoEntity}, {127.0, 127}, {128.0, kNoEntity}, {0.0, 0}};
    for (const auto& k : cases) {
        ASSERT_TRUE(c.set(7, 2, k.value));
        EXPECT_EQ(context_get_entity(&c, 7), k.entity) << k.value;
    }
    EXPECT_EQ(context_get_number(&c, 7, 1), nullptr);  // another kind
    // The pair (7, 2) already fills one slot, so the loop stops on count rather than on a fixed
    // number of inserts.
    for (uint32_t i = 0; c.count < WorldContext::kCapacity; ++i) ASSERT_TRUE(c.set(100 + i, 1, 1.0));
    EXPECT_FALSE(c.set(99, 1, 1.0));
}

TEST(WorldContext, PredictionAtConstantVelocityAndStraightReach) {
    MotionPathRecord r;
    motion_path_record_init(&r);
    EXPECT_EQ(motion_path_record_size(&r), 48);
    r.time = 1000;
    r.position[0] = 1, r.position[1] = 2;
    r.velocity[0] = 3, r.velocity[1] = -4;
    r.direction[0] = 0;
    float p[2], d[2], v[2];
    // Times are in milliseconds and velocities per second: two seconds on, x is 1 + 3 x 2 = 7 and
    // the second coordinate 2 - 4 x 2 = -6.
    predict_motion(nullptr, p, 3000, &r, d, v, 0);
    EXPECT_FLOAT_EQ(p[0], 7.0f);
    EXPECT_FLOAT_EQ(p[1], -6.0f);
    EXPECT_FLOAT_EQ(d[0], 0.6f);  // no stored direction: the unit velocity
    EXPECT_FLOAT_EQ(d[1], -0.8f);
    const float from[2] = {0, 0}, to[2] = {6, 8};
    float left;
    // The distance is 10, so speed 5 needs 2 seconds. The fourth argument is the time step: one
    // second leaves 5, three would overshoot and leave 0. Speed 0 yields a huge time, not a
    // division result to trust blindly.
    EXPECT_FLOAT_EQ(straight_reach_step(from, to, 5.0f, 1.0f, &left), 2.0f);
    EXPECT_FLOAT_EQ(left, 5.0f);
    EXPECT_FLOAT_EQ(straight_reach_step(from, to, 5.0f, 3.0f, &left), 2.0f);
    EXPECT_FLOAT_EQ(left, 0.0f);
    EXPECT_GT(straight_reach_step(from, to, 0.0f, 3.0f, &left), 1e30f);
    EXPECT_FLOAT_EQ(left, 10.0f);
}

}  // namespace

namespace {

TEST(WorldServices, KeyEventsAndTheGroundPolygon) {
    KeyEventLog log{};
    log.entries[3] = KeyEvent{7, 100, 4, 1, {}};
    log.entries[5] = KeyEvent{8, 300, 5, 1, {}};
    log.entries[6] = KeyEvent{9, 200, 6, 0, {}};  // not valid
    // The answer is the latest valid entry at or before the time. At 250 that is entry 3, because
    // entry 6 is invalid and entry 5 comes later; before 100 there is none.
    const struct {
        int64_t t;
        int32_t index;
    } cases[] = {{50, -1}, {100, 3}, {250, 3}, {300, 5}, {1000, 5}};
    for (const auto& c : cases) EXPECT_EQ(KeyEventLog::index_at(log.entries, c.t), c.index) << c.t;

    GroundPolygon g{};
    g.count = 4;
    const float square[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};  // counter-clockwise in (x, z)
    std::memcpy(g.points, square, sizeof square);
    // Edge i starts at point i, so (5, -2) is outside edge 0. The distance is positive on both
    // sides, and a corner counts as inside at distance 0.
    const struct {
        float p[2];
        int32_t edge;
        float distance;
    } points[] = {{{5, 5}, -1, 5.0f}, {{1, 5}, -1, 1.0f}, {{5, -2}, 0, 2.0f}, {{12, 5}, 1, 2.0f}, {{10, 10}, -1, 0.0f}};
    for (const auto& c : points) {
        EXPECT_EQ(g.find_outside_edge(c.p), c.edge) << c.p[0] << "," << c.p[1];
        EXPECT_FLOAT_EQ(g.boundary_distance(c.p), c.distance);
    }
    EntitySet set;
    set.clear();
    EXPECT_TRUE(set.add(9));
    EXPECT_TRUE(set.add(9));
    EXPECT_FALSE(set.add(kNoEntity));
    const EntityIndex e9 = 9, e3 = 3;
    EXPECT_EQ(set.index_of(&e9), 0);
    EXPECT_EQ(set.index_of(&e3), -1);
}

}  // namespace
