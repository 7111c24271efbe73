/*
 * Tests move_list_kernel, which turns time windows on the ball's track into a time-ordered list of
 * candidate plans, along with the helpers for window fractions and list insertion. Each window
 * seeds a node at its start and its end, and neighbours too far apart in time or distance are
 * split further. Every node is then judged against the mover's position and speed. MoveListRun
 * holds the inputs; tests set node limits, the mover's position or an extra time and then call
 * run().
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/sim/plan/move_plans.h"
#include "tests/game/sim/plan/plan_fixture.h"

using namespace plan_test;

namespace {

// One active entity with its track, windows and output. Wide node limits are the default, so the
// list holds just the seeded nodes unless a test tightens them.
struct MoveListRun {
    PlanInputs w;
    Block mover{12528}, b1120{1120}, b656{656}, reach{32}, named{14880}, path{48}, b91136{91136}, b64{64}, b16{16},
        b864{864}, slot{3296}, big{38080}, out{10272};
    ComponentRef in[kMoveListInputs];

    explicit MoveListRun(std::initializer_list<TimeSpan> windows) {
        auto* c = w.c3184.as<Component3184>();
        Component3184::construct(c);
        c->closest_time = -1;
        // Appends in the order given, in milliseconds.
        for (const TimeSpan& s : windows) c->windows.windows[c->windows.count++] = {s.from, s.to};
        auto* pr = path.as<MotionPathRecord>();
        motion_path_record_init(pr);
        pr->time = 0;
        int64_t none = -1;
        // Bytes 848 to 855 hold the extra node's time; -1 asks for none.
        std::memcpy(b864.data + 848, &none, 8);
        set_reach_scale(1.0f);
        wide_nodes();
    }
    void set_reach_scale(float s) { std::memcpy(reach.data + 20, &s, 4); }
    void wide_nodes() { w.set_tunable(104, 100.0f), w.set_tunable(108, 1000.0f); }  // no refinement
    // The position is read from the motion path record, so move the mover before run().
    void mover_at(float x, float z) {
        path.as<MotionPathRecord>()->position[0] = x;
        path.as<MotionPathRecord>()->position[1] = z;
    }
    MovePlanList* run() {
        ComponentRef r[kMoveListInputs] = {w.set.ref(),  w.tuning.ref(), w.track.ref(), w.c3184.ref(), w.owner.ref(),
                                           w.clock.ref(), w.profile.ref(), mover.ref(), b1120.ref(),  b656.ref(),
                                           reach.ref(),  named.ref(),    path.ref(),    ComponentRef{0, nullptr},
                                           b91136.ref(), b64.ref(),      b16.ref(),     b864.ref(),    slot.ref(),
                                           big.ref()};
        // The track's size varies with its contents and is taken from the block, since a fixed
        // block size would not match.
        r[2].size = w.path()->block_size;
        std::memcpy(in, r, sizeof r);
        ComponentRef o[1] = {out.ref()};
        EntityContext c = w.context();
        move_list_kernel(0, &c, in, nullptr, o);
        return out.as<MovePlanList>();
    }
};

TEST(MovePlans, TwoWindowsSeedFourNodesNeverSplitBetweenThem) {
    MoveListRun k({{0, 100}, {1900, 2040}});
    const MovePlanList* l = k.run();
    EXPECT_EQ(l->word, 0x1234u);
    ASSERT_EQ(l->count, 4);
    const int64_t times[] = {0, 100, 1900, 2040};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(l->plans[i].time, times[i]);
        EXPECT_EQ(l->plans[i].kind, 2);
    }
    // With the default node gap (0.2 s) and distance (0.35) the windows are refined, the gap
    // between them never.
    MoveListRun r({{0, 100}, {1900, 2040}});
    // Both windows, 100 and 140 ms long, are already under the 200 ms gap, so the splitting here
    // comes from the distance limit.
    r.w.set_tunable(104, 0.2f), r.w.set_tunable(108, 0.35f);
    const MovePlanList* m = r.run();
    ASSERT_GT(m->count, 4);
    // 64 is the list's capacity; a smaller count means that splitting was not cut short by a full
    // list.
    ASSERT_LT(m->count, 64);  // refinement ended on its own
    for (int32_t i = 1; i < m->count; ++i) {
        const MovePlan& a = m->plans[i - 1];
        const MovePlan& b = m->plans[i];
        EXPECT_LT(a.time, b.time);
        EXPECT_FALSE(b.time > 100 && b.time < 1900) << b.time;
        // The step from 100 to 1900 exceeds both limits by design, as no node may be placed
        // outside a window.
        if (a.time == 100) continue;  // the link between the windows
        // Neighbours within a window end up within the node gap and distance.
        const float dx = b.ground_point[0] - a.ground_point[0], dz = b.ground_point[1] - a.ground_point[1];
        EXPECT_LE(b.time - a.time, 200) << i;
        // The small allowance covers float rounding in the squared distance.
        EXPECT_LE(dx * dx + dz * dz, 0.35f * 0.35f + 1e-4f) << i;
    }
}

TEST(MovePlans, NodeEvaluationTagsMarginsAndIssueTimes) {
    // In both rows the margin is node time less travel time: 0 - 2.857 and 1.9 - 0. The issue time
    // is the travel time in milliseconds, counted from a clock at 0.
    const struct {
        float mover_x;
        int32_t index;
        int64_t time;
        bool reached;
        float margin;
        float travel;
        int64_t issue;
    } cases[] = {
        // Far from the start of the flight: 20 m at the speed cap 7 m/s, no time elapsed.
        {10.0f, 0, 0, false, -20.0f / 7.0f, 20.0f / 7.0f, 2857},
        // Standing at the point the ball passes at 1.9 s: reached with 1.9 s to spare.
        {28.0f, 2, 1900, true, 1.9f, 0.0f, 0},
    };
    for (const auto& c : cases) {
        MoveListRun k({{0, 100}, {1900, 2040}});
        k.mover_at(c.mover_x, 0.0f);
        const MovePlan& p = k.run()->plans[c.index];
        SCOPED_TRACE(c.time);
        EXPECT_EQ(p.time, c.time);
        // Bits 19 and 46 go with a reached node and bits 18 and 45 with an unreached one, so the
        // two pairs are never mixed here.
        EXPECT_EQ(p.tags.test_bit(19), c.reached);
        EXPECT_EQ(p.tags.test_bit(46), c.reached);
        EXPECT_EQ(p.tags.test_bit(18), !c.reached);
        EXPECT_EQ(p.tags.test_bit(45), !c.reached);
        EXPECT_NEAR(p.margin, c.margin, 1e-3f);
        EXPECT_NEAR(p.travel_seconds, c.travel, 1e-3f);
        // Within one millisecond, because the float travel time becomes a whole number.
        EXPECT_NEAR(static_cast<double>(p.issue_time), static_cast<double>(c.issue), 1.0);
        EXPECT_FLOAT_EQ(p.limit, 7.0f);
    }
}

TEST(MovePlans, ExtraNodeCarriesTag32AndNoSecondEstimate) {
    MoveListRun k({{0, 100}, {1900, 2040}});
    k.mover_at(28.0f, 0.0f);
    const int64_t w = 1950;  // reachable, yet never given the second estimate
    std::memcpy(k.b864.data + 848, &w, 8);
    const MovePlanList* l = k.run();
    ASSERT_EQ(l->count, 5);
    // Inserted in time order between 1900 and 2040, not appended.
    const MovePlan& p = l->plans[3];
    EXPECT_EQ(p.time, 1950);
    EXPECT_TRUE(p.tags.test_bit(32));
    EXPECT_TRUE(p.tags.test_bit(18));
    EXPECT_FALSE(p.tags.test_bit(19));
    for (int32_t i : {0, 1, 2, 4}) EXPECT_FALSE(l->plans[i].tags.test_bit(32)) << i;
    // Outside every window the extra time adds nothing.
    const int64_t outside = 1000;
    // 1000 lies in the gap between the windows, so only the four seeded nodes remain.
    std::memcpy(k.b864.data + 848, &outside, 8);
    EXPECT_EQ(k.run()->count, 4);
}

TEST(MovePlans, WindowFractionsAndTimes) {
    const TimeSpan w[2] = {{0, 1000}, {2000, 3000}};
    FractionSpan f[2];
    // Returns the total length in seconds, 1 + 1. Each window gets a share of [0, 1] by its
    // length, so the second starts at 0.5.
    EXPECT_FLOAT_EQ(window_fractions(2, w, f, nullptr), 2.0f);
    EXPECT_FLOAT_EQ(f[1].start, 0.5f);
    const struct {
        int64_t time;
        float fraction;
    } cases[] = {{500, 0.25f}, {2500, 0.75f}, {1500, plan_constants::kNoFraction}, {3000, 1.0f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(fraction_at_time(2, w, f, c.time), c.fraction) << c.time;
    int64_t t;
    time_at_fraction(&t, 2, w, f, 0.75f);
    EXPECT_EQ(t, 2500);
    time_at_fraction(&t, 2, w, f, 0.5f);  // both hold it: the last wins
    EXPECT_EQ(t, 2000);
    // Beyond the last range no window matches, and the time is reported as -1.
    time_at_fraction(&t, 2, w, f, 1.5f);
    EXPECT_EQ(t, -1);
    // Windows of zero total length: every range is [0, 1] and the last window's start is taken.
    const TimeSpan z[2] = {{10, 10}, {20, 20}};
    window_fractions(2, z, f, nullptr);
    EXPECT_FLOAT_EQ(f[0].start, 0.0f);
    EXPECT_FLOAT_EQ(f[1].end, 1.0f);
    time_at_fraction(&t, 2, z, f, 0.5f);
    EXPECT_EQ(t, 20);
    // A window without length gives its start fraction, so no division by zero arises.
    EXPECT_FLOAT_EQ(fraction_at_time(2, z, f, 10), 0.0f);
}

TEST(MovePlans, ListInsertAndAppend) {
    auto l = std::make_unique<MovePlanList>();
    MovePlanList::init(l.get());
    for (int32_t i = 0; i < 64; ++i) ASSERT_NE(MovePlanList::append(l.get()), nullptr);
    // A full list returns null and keeps its count, so callers must check the pointer.
    EXPECT_EQ(MovePlanList::append(l.get()), nullptr);
    EXPECT_EQ(l->count, 64);
    MovePlanList::init(l.get());
    MovePlanList::append(l.get())->time = 1;
    MovePlanList::append(l.get())->time = 3;
    // Moves the entry with time 3 up one place to make room.
    MovePlanList::insert_at(l.get(), 1)->time = 2;
    // Index 5 lies past the end of three entries: the insert is refused and nothing changes.
    EXPECT_EQ(MovePlanList::insert_at(l.get(), 5), nullptr);
    ASSERT_EQ(l->count, 3);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(l->plans[i].time, i + 1);
}

TEST(MoveListKernel, InactiveEntitiesGetAnEmptyList) {
    const struct {
        const char* name;
        void (*change)(MoveListRun&);
    } cases[] = {
        {"not in the set", [](MoveListRun& k) { k.w.set.as<EntitySet>()->clear(); }},
        {"empty track", [](MoveListRun& k) { k.w.path()->clear(); }},
        {"out of play", [](MoveListRun& k) { k.w.owner.as<PlanOwnerRecord>()->state = 5; }},
        {"no windows", [](MoveListRun& k) { k.w.c3184.as<Component3184>()->windows.count = 0; }},
    };
    for (const auto& c : cases) {
        MoveListRun k({{0, 100}});
        // Since the block starts as 0x55 bytes, a count of 0 and a capacity of 64 must have been
        // written by this run.
        std::memset(k.out.data, 0x55, k.out.size);
        // Comes after the fixture is complete and before run(), which is when the references are
        // gathered.
        c.change(k);
        const MovePlanList* l = k.run();
        EXPECT_EQ(l->count, 0) << c.name;
        EXPECT_EQ(l->capacity, 64) << c.name;
    }
}

TEST(MoveListKernel, InputOneByteOffIsFatalBeforeAnyWrite) {
    FatalThrows guard;
    MoveListRun k({{0, 100}});
    // A valid run first, to fill k.in for the copies in the loop.
    k.run();
    for (int32_t i = 0; i < kMoveListInputs; ++i) {
        if (!k.in[i].data) continue;
        std::memset(k.out.data, 0xab, k.out.size);
        ComponentRef in[kMoveListInputs];
        std::memcpy(in, k.in, sizeof in);
        // One byte more is rejected too; the comparison is for equality, not for a minimum size.
        in[i].size += 1;
        ComponentRef o[1] = {k.out.ref()};
        EntityContext c = k.w.context();
        EXPECT_THROW(move_list_kernel(0, &c, in, nullptr, o), std::runtime_error) << i;
        // Byte 16 still holds the fill pattern, so the size check came before the list was
        // initialised.
        EXPECT_EQ(k.out.data[16], 0xab) << i;
    }
}

}  // namespace
