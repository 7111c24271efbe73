// The event ring: wrapping, the delay average, the two kernels and the script iterator.
#include <gtest/gtest.h>

#include <memory>

#include "game/types/event_ring.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace event_ring_constants;

std::unique_ptr<EventRing> fresh_ring() {
    auto r = std::make_unique<EventRing>();
    EventRing::init(r.get());
    return r;
}

TEST(EventRing, HeadWrapsOverTheOldest) {
    auto r = fresh_ring();
    EXPECT_EQ(r->average_delay(1, 0), kDelayCap);
    for (int i = 1; i <= 64; ++i) r->append({i, 0, 0});
    EXPECT_EQ(r->head, 0);
    EXPECT_EQ(r->records[0].recorded, 64);
    EXPECT_EQ(r->records[1].recorded, 1);
    r->append({65, 0, 0});
    EXPECT_EQ(r->head, 1);
    EXPECT_EQ(r->records[1].recorded, 65);  // the oldest (recording 1) is gone
}

TEST(EventRing, AverageTakesTheUnbrokenYoungRunAndClampsNegativeLeads) {
    auto r = fresh_ring();
    // t = 10000 ticks; the window is 1 s = 1000 ticks.
    r->append({8000, 12000, 0});  // too old, and it breaks the run
    r->append({9500, 11000, 0});  // lead 1.0 s
    r->append({9000, 5000, 0});   // too old: stops the walk here
    r->append({9800, 9000, 0});   // lead negative: 0
    r->append({9900, 13000, 14000});  // lead 3.0 s (end 1), 4.0 s (end 2)
    EXPECT_FLOAT_EQ(r->average_delay(1, 10000), 1.5f);  // (3 + 0) / 2
    EXPECT_FLOAT_EQ(r->average_delay(2, 10000), 2.0f);  // end 2: (4 + 0) / 2 (record 4 has end2 0 -> clamped)
    EXPECT_FLOAT_EQ(r->average_delay(0, 10000), 2.0f);  // any other column is end 2
    EXPECT_EQ(r->average_delay(1, 20000), kDelayCap);   // everything too old
}

struct RingKernels : testing::Test {
    Boundary224 boundary{};
    Word16 now{};
    MatchContext context;
    Component448 subject;
    Word16 enable{};
    ReachParams128 params{};
    std::unique_ptr<EventRing> in_ring = fresh_ring();
    std::unique_ptr<EventRing> out_ring = fresh_ring();
    ComponentTable* values = ComponentTable::create(1, 1, 128);
    ComponentTable* positions = ComponentTable::create(4, 8, 128);
    ComponentTable* owners = ComponentTable::create(8, sizeof(OwnerState), 128);
    SidePair<SideRecord> sides = SidePair<SideRecord>::make(SideRecord{kNoEntity, 0, {}}, SideRecord{kNoEntity, 0, {}});
    TimeSampleRing* path = TimeSampleRing::create(32);

    RingKernels() {
        boundary.polygon.init();
        boundary.distance = 10.0f;
        boundary.max_distance = 60.0f;
        context.clear();
        Component448::init_default(0, &subject);
        enable.time = 1;
        params.speeds[0] = params.speeds[1] = params.speeds[2] = 5.0f;
        params.thresholds[0] = 5.0f;
        params.thresholds[1] = 20.0f;
    }
    ~RingKernels() override {
        boundary.polygon.release();
        for (ComponentTable* t : {values, positions, owners}) ComponentTable::destroy(t);
        TimeSampleRing::destroy(path);
    }
    void end_times() {
        ComponentRef in[7] = {{sizeof boundary, &boundary}, {sizeof now, &now}, {sizeof context, &context},
                              {sizeof subject, &subject},   {sizeof enable, &enable}, {path->byte_size, path},
                              {sizeof(EventRing), in_ring.get()}};
        ComponentRef out[1] = {{sizeof(EventRing), out_ring.get()}};
        end_times_kernel(0.0f, nullptr, in, nullptr, out);
    }
    void record() {
        auto bytes = [](ComponentTable* t) { return static_cast<int64_t>(t->byte_size()); };
        ComponentRef in[10] = {{sizeof boundary, &boundary},       {sizeof params, &params},
                               {sizeof now, &now},                 {sizeof context, &context},
                               {sizeof subject, &subject},         {bytes(values), values},
                               {bytes(positions), positions},      {sizeof(EventRing), in_ring.get()},
                               {bytes(owners), owners},            {sizeof sides, &sides}};
        ComponentRef out[1] = {{sizeof(EventRing), out_ring.get()}};
        event_ring_kernel(0.0f, nullptr, in, nullptr, out);
    }
};

TEST_F(RingKernels, EndTimesFollowTheCourseToEachEnd) {
    for (int i = 0; i < 21; ++i) path->push(i * 100, 0.0f, 0.0f, -10.0f + 1.0f * i);  // along +z, 10 per second
    subject.position[0] = 1.0f;
    subject.height = 2.0f;
    in_ring->head = 5;
    end_times();
    EXPECT_EQ(out_ring->head, 5);  // copied from the input
    EXPECT_EQ(out_ring->end1_time, 0);  // not eligible: both at (now, subject point)
    EXPECT_EQ(out_ring->end1_position[1], 2.0f);

    subject.end_choice = {1, 1};
    subject.phase = kSubjectPhaseEligible;
    context.set_number(context_keys::kEndSign, 1.0);
    now.time = 300;
    end_times();
    EXPECT_EQ(out_ring->end1_time, 2000);  // z = +10
    EXPECT_FLOAT_EQ(out_ring->end1_position[2], 10.0f);
    EXPECT_EQ(out_ring->end2_time, 300);  // z = -10 lies behind the course at t = 300
}

TEST_F(RingKernels, RecordsNeedAFlagASideAndAnEntity) {
    auto* p = static_cast<float*>(positions->insert(2));
    p[0] = 0.0f;
    p[1] = 0.0f;
    now.time = 1000;
    subject.lead_entities[0] = 2;
    record();
    EXPECT_FALSE(out_ring->valid);  // no flag
    context.set_flag(context_keys::kFlag3, true);
    record();
    EXPECT_FALSE(out_ring->valid);  // no side
    context.set_number(context_keys::kSideNumber, 1.0);
    record();
    ASSERT_TRUE(out_ring->valid);
    EXPECT_EQ(out_ring->head, 1);
    // 10 units at 5 per second: 0.2 + 2.0 + 0.5 x 0.3 = 2.35 s, below the cap.
    EXPECT_EQ(out_ring->records[1].recorded, 1000);
    EXPECT_NEAR(static_cast<double>(out_ring->records[1].end1 - 1000), 2350.0, 1.0);

    // Too soon after the newest record: nothing is appended.
    std::memcpy(in_ring.get(), out_ring.get(), sizeof(EventRing));
    now.time = 1020;
    record();
    EXPECT_EQ(out_ring->head, 1);

    // Without the subject's entity, the side's entity counts only with state 1 and the same owner.
    subject.lead_entities[0] = kNoEntity;
    subject.owner_key.bits = 42;
    sides.elements[0].entity = 2;
    auto* o = static_cast<OwnerState*>(owners->insert(2));
    *o = {1, 41};
    now.time = 5000;
    EventRing::init(in_ring.get());
    const float square[8] = {-20, -20, 20, -20, 20, 20, -20, 20};
    boundary.polygon.set_points(Span8{4, square});
    sides.elements[0].position[0] = 30.0f;
    record();
    EXPECT_FALSE(out_ring->valid);  // the owner differs, and the side record lies outside the outline
    sides.elements[0].position[0] = 10.0f;
    sides.elements[0].time = 5500;
    record();
    ASSERT_TRUE(out_ring->valid);  // from the side record: its time plus its estimate
    const int64_t from_record = out_ring->records[1].end1;
    EXPECT_GT(from_record, 5500);
    EventRing::init(out_ring.get());
    o->owner_key = 42;
    record();
    ASSERT_TRUE(out_ring->valid);  // from entity 2's own position
    EXPECT_NEAR(static_cast<double>(out_ring->records[1].end1 - 5000), 2350.0, 1.0);
}

TEST(EventRingDeath, ARingOfTheWrongSizeEndsTheProcess) {
    auto run = [] {
        auto a = fresh_ring();
        auto b = fresh_ring();
        ComponentRef in[7] = {};
        in[6] = {sizeof(EventRing) - 1, a.get()};
        ComponentRef out[1] = {{sizeof(EventRing), b.get()}};
        end_times_kernel(0.0f, nullptr, in, nullptr, out);
    };
    EXPECT_DEATH(run(), "");
}

class EventRingScript : public ScriptFixture {};

TEST_F(EventRingScript, RecordsIteratorAndAverage) {
    run("r = EventRing(); n = 0; for i, t in r:records() do n = n + 1 end");
    EXPECT_EQ(number("n"), 0);
    EXPECT_EQ(number("r:average_delay(EndChoice.first, Int64Value(0))"), kDelayCap);
    run("return r", 1);
    auto* r = static_cast<EventRing*>(LuaBinding::to_native(L, &g_event_ring_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    r->append({100, 700, 900});
    r->append({200, 1200, 900});
    run("seen = {}; for i, t in r:records() do seen[#seen + 1] = t:to_number() end");
    EXPECT_EQ(number("#seen"), 63);  // every slot but the one after the head
    EXPECT_EQ(number("seen[1]"), 1200);
    EXPECT_EQ(number("seen[2]"), 700);
    // (1.0 + 0.5) / 2: the never-written slots do not count.
    EXPECT_EQ(number("r:average_delay(EndChoice.first, Int64Value(200))"), 0.75);
    run("c = EventRing(); c:copy_from(r)");
    EXPECT_EQ(number("c.end1_time:to_number()"), -1);
    EXPECT_EQ(number("EventRing():instance_size()"), 1616);
}

}  // namespace
