// The sim state held in a motion plan: which event is in force at a tick, and the heading a
// turning state gives.
#include "game/types/sim_state.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float kPi = 3.14159265358979f;

struct Plan {
    std::unique_ptr<Component12528> plan = std::make_unique<Component12528>();
    size_t next = 0;

    Plan() {
        std::memset(plan.get(), 0, sizeof *plan);
        plan->init();
    }
    SimState* add(int64_t start, int64_t duration, uint8_t mode, uint8_t phase, uint8_t kind = kPlanEventSimState) {
        auto* s = reinterpret_cast<SimState*>(plan->add_event(next, sizeof(SimState)));
        next += sizeof(SimState);
        *s = SimState{{start, duration, kind, {}}, mode, phase, -1, 0.0f, 0.0f, 0.0f};
        return s;
    }
    const SimState* at(int64_t now) const { return SimState::find(*plan, TrackTime{now, 0.1f}); }
};

TEST(SimStateFind, TheLatestEventInForceAtTheTick) {
    Plan p;
    const SimState* a = p.add(100, 50, 0, 1);
    p.add(120, 10, 0, 2, /*kind=*/1);  // another event kind is never a sim state
    const SimState* b = p.add(130, Component12528::kOpenEnded, 1, 3);
    const struct {
        int64_t now;
        const SimState* want;
    } cases[] = {
        {99, nullptr}, {100, a}, {125, a},  // inside a, before b starts
        {130, b},      {149, b},            // both in force: the later one
        {150, b},      {1'000'000'000'000, b},  // a has ended; b never ends
    };
    for (const auto& c : cases) EXPECT_EQ(p.at(c.now), c.want) << c.now;
}

TEST(SimStateFind, EndIsExclusiveAndBadRecordsAreSkipped) {
    Plan p;
    const SimState* a = p.add(100, 50, 0, 1);
    EXPECT_EQ(p.at(149), a);
    EXPECT_EQ(p.at(150), nullptr);
    EXPECT_EQ(p.at(INT64_MIN), nullptr);

    // Later entries pointing at a well-formed record that is misaligned, or that runs past the
    // end of the event storage, are not sim states: the earlier valid one is found.
    Plan q;
    const SimState* good = q.add(0, 1000, 1, 0);
    const SimState bogus{{0, 1000, kPlanEventSimState, {}}, 1, 7, -1, 0.0f, 0.0f, 0.0f};
    uint8_t* storage = q.plan->event_storage;
    const struct {
        uint8_t* record;
        size_t bytes;  // what of the record fits
    } bad[] = {
        {storage + 83, sizeof bogus},                          // misaligned
        {storage + sizeof q.plan->event_storage - 32, 32},    // its last 8 bytes lie outside
    };
    for (const auto& b : bad) {
        std::memcpy(b.record, &bogus, b.bytes);
        q.plan->event_entries[1] = static_cast<int16_t>(b.record - reinterpret_cast<uint8_t*>(&q.plan->event_entries[1]));
        q.plan->event_count = 2;
        EXPECT_EQ(q.at(10), good);
    }
    std::memcpy(storage + 80, &bogus, sizeof bogus);  // the same record, aligned and inside, is found
    q.plan->event_entries[1] = static_cast<int16_t>(storage + 80 - reinterpret_cast<uint8_t*>(&q.plan->event_entries[1]));
    ASSERT_NE(q.at(10), nullptr);
    EXPECT_EQ(q.at(10)->phase, 7);
    Plan empty;
    EXPECT_EQ(empty.at(0), nullptr);
}

TEST(SimStateHeading, TurnsAtItsRateAlongItsObject) {
    Plan p;
    SimState* s = p.add(1000, 2000, kSimModeTurning, 0);
    s->start_angle = 0.5f, s->turn_rate = 0.25f;  // radians per second
    struct Objects {
        ObjectBlock header;
        ObjectBlock::Element elements[3];
    } block{};
    block.header.size = sizeof block;
    block.header.elements_offset = sizeof(ObjectBlock);
    TrackObject east{{1, 1}, {3, 1}};  // direction (2, 0): a quarter turn from +z
    block.elements[2].object = &east;

    const struct {
        int64_t now;
        int16_t object;
        float want;
    } cases[] = {
        {1000, -1, 0.5f},                // at the start
        {500, -1, 0.5f},                 // before the start: no turn yet
        {3000, -1, 1.0f},                // 2 s in
        {9000, -1, 1.0f},                // past the end: the turn stops there
        {3000, 2, 1.0f + kPi / 2},       // measured along the object
        {1000, 0, 0.5f},                 // an empty slot named: no angle at all (below)
    };
    for (const auto& c : cases) {
        s->object_index = c.object;
        float r = -99.0f;
        const bool ok = SimState::heading(*s, TrackTime{c.now, 0.1f}, &block.header, &r);
        if (c.object == 0) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(r, -99.0f);
        } else {
            EXPECT_TRUE(ok) << c.now;
            EXPECT_FLOAT_EQ(r, c.want) << c.now << " " << c.object;
        }
    }

    // The angle wraps into [-pi, pi]; an object of no length adds nothing; another mode computes
    // nothing; a named object without a block is missing.
    s->object_index = -1, s->start_angle = 3.0f, s->turn_rate = 1.0f;
    float r = 0.0f;
    ASSERT_TRUE(SimState::heading(*s, TrackTime{2000, 0}, &block.header, &r));
    EXPECT_NEAR(r, 4.0f - 2 * kPi, 1e-5f);
    TrackObject point{{2, 2}, {2, 2}};
    block.elements[1].object = &point;
    s->object_index = 1, s->start_angle = 0.25f, s->turn_rate = 0.0f;
    ASSERT_TRUE(SimState::heading(*s, TrackTime{2000, 0}, &block.header, &r));
    EXPECT_FLOAT_EQ(r, 0.25f);
    EXPECT_FALSE(SimState::heading(*s, TrackTime{2000, 0}, nullptr, &r));
    s->mode = 2;
    EXPECT_FALSE(SimState::heading(*s, TrackTime{2000, 0}, &block.header, &r));
}

}  // namespace
