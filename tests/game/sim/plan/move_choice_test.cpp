/*
 * Tests the move-choice record and move_plan_kernel, which collects candidate plans, filters them
 * by tag masks, scores and orders them, and copies the leader to plan. Candidates come from
 * aligned path slots, from the key time, and from a fallback at the end of the track. MovePlanRun
 * supplies a world in which the entity is active and only the fallback applies; tests add slots, a
 * key time or masks and then call run(). The record also carries an anchor, which reset keeps and
 * a chosen window plan overwrites.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/bindings/move_schedule.h"
#include "game/sim/plan/move_choice.h"
#include "script/binding/hash.h"
#include "tests/game/sim/plan/plan_fixture.h"
#include "vector/value_pair.h"

using namespace plan_test;

namespace {

// Builds a mask from bit numbers; an empty list gives an empty mask.
Mask128 bits(std::initializer_list<int32_t> list) {
    Mask128 m{{0, 0}};
    for (int32_t b : list) mask128_set_bit(&m, b);
    return m;
}

// Owns the input blocks, the role table and the output for one entity. Settings persist between
// runs of the same object, so a test can change one value and run again.
struct MovePlanRun {
    PlanInputs w;
    Block curve{832}, pose{16}, mover{12528}, b1120{1120}, b656{656}, b32{32}, named{14880}, path{48}, b23552{23552},
        b629784{629784}, b91136{91136}, b64{64}, b16{16}, carried{10272}, context{1540}, pending{136}, b40{40}, pair{24},
        out{4064};
    ComponentTable* roles = ComponentTable::create(4, 4, 8);
    // Holds nothing usable until run() has filled it; the size test therefore runs once before
    // copying it.
    ComponentRef in[kMovePlanInputs];

    MovePlanRun() {
        Component3184::construct(w.c3184.as<Component3184>());
        motion_path_record_init(path.as<MotionPathRecord>());
        MovePlanList::init(carried.as<MovePlanList>());
        auto* ctx = context.as<WorldContext>();
        ctx->clear();
        // Binds the primary role to this entity, which is the role that window slots are accepted
        // for.
        ctx->set(hash_name32(kPrimaryRoleName), 2, w.entity);
        auto* o = w.owner.as<PlanOwnerRecord>();
        // Window candidates depend on this flag; the time of 0 makes window bounds in seconds read
        // directly as clock times.
        o->has_reference_time = 1;
        o->reference_time = 0;
        o->phase = 1;
        w.set_tunable(176, 1.0f);  // late after one second
        auto* p = pose.as<float>();
        p[0] = 10.0f, p[1] = 0.0f, p[2] = 0.0f, p[3] = 1.0f;
        // Travel speed: 10 units take 2 s.
        w.profile.as<MovementProfile>()->set(100, 5.0f);
        auto* vp = pair.as<ValuePair>();
        vp->alignment = 4, vp->element_size = 8;
        auto* poly = w.polygon.as<GroundPolygon>();
        poly->count = 4;
        // Large enough to hold both the entity at (10, 0) and the points used by the slots.
        const float square[4][2] = {{-50, -50}, {50, -50}, {50, 50}, {-50, 50}};
        std::memcpy(poly->points, square, sizeof square);
        poly->length = 20.0f;
    }
    ~MovePlanRun() { ComponentTable::destroy(roles); }
    MoveChoice* choice() { return out.as<MoveChoice>(); }
    // Channel 0 holds the bits a plan must have. The mask goes to the phase set at the moment of
    // the call, so change the phase first.
    void require(std::initializer_list<int32_t> b) { curve.as<FourChannelCurve>()->set_mask(0, w.owner.as<PlanOwnerRecord>()->phase, bits(b)); }
    // Channel 3 holds the bits that rule a plan out, stored for the current phase in the same way.
    void exclude(std::initializer_list<int32_t> b) { curve.as<FourChannelCurve>()->set_mask(3, w.owner.as<PlanOwnerRecord>()->phase, bits(b)); }
    // An aligned slot reached at `time`, accepted for the primary role within [start, end] s.
    PathSlot* window_slot(int32_t i, int64_t time, float start, float end) {
        PathSlot* s = &w.c3184.as<Component3184>()->slots[i];
        s->aligned = s->sampled = 1;
        // Ties the sample to the owner now in play.
        s->sample_key = w.owner.as<PlanOwnerRecord>()->owner;
        s->aligned_time = time;
        // Window bounds in seconds relative to the owner's reference time, not to the clock.
        s->params[0] = start, s->params[1] = end;
        // The codes reappear as tag bits 40 and 41 on the plan, which lets the mask test exclude
        // slot plans by bit 40.
        s->code_a = 40, s->code_b = 41;
        s->anchor_point[0] = 10.0f;  // where the entity stands: the nearest plan
        // Becomes the anchor's approach_time when this slot's plan is chosen.
        s->start_time = time - 100;
        s->track_position[0] = 10.0f, s->track_position[1] = 6.0f;
        s->approach_point[0] = 3.0f, s->approach_dir[1] = 1.0f;
        return s;
    }
    // The returned pointer refers to the one output block, so results of an earlier run are
    // overwritten by the next.
    MoveChoice* run() {
        ComponentRef r[kMovePlanInputs] = {
            w.set.ref(),    w.progress.ref(), w.side.ref(),    w.tuning.ref(),  curve.ref(),    w.polygon.ref(),
            w.track.ref(),  w.c3184.ref(),    w.owner.ref(),   w.clock.ref(),   pose.ref(),     w.profile.ref(),
            mover.ref(),    b1120.ref(),      b656.ref(),      b32.ref(),       named.ref(),    ComponentRef{0, nullptr},
            ComponentRef{0, nullptr}, b23552.ref(), b629784.ref(), b91136.ref(), b64.ref(),      b16.ref(),
            carried.ref(),  w.keys.ref(),     context.ref(),   pending.ref(),   ComponentRef{static_cast<int64_t>(roles->byte_size()), roles},
            b40.ref(),      pair.ref()};
        // The track has a variable length, so its reference takes the size recorded in the block
        // itself.
        r[6].size = w.path()->block_size;
        std::memcpy(in, r, sizeof r);
        ComponentRef o[1] = {out.ref()};
        EntityContext c = w.context();
        move_plan_kernel(0, &c, in, nullptr, o);
        return choice();
    }
};

TEST(MoveChoice, InitialStateAndResetKeepsTheAnchor) {
    Block b{4064};
    // A non-zero fill shows that init writes the checked fields itself and does not depend on
    // cleared memory.
    std::memset(b.data, 0x6b, 4064);
    auto* c = MoveChoice::init(b.as<MoveChoice>());
    int64_t w;
    // Read by byte offset to pin the layout: the anchor time at 192, then the list's count and
    // capacity at 208.
    std::memcpy(&w, b.data + 192, 8);
    EXPECT_EQ(w, -1);  // anchor time
    int32_t n[2];
    std::memcpy(n, b.data + 208, 8);
    EXPECT_EQ(n[0], 0);
    EXPECT_EQ(n[1], 24);
    EXPECT_EQ(b.data[168], 0);
    EXPECT_EQ(c->plan.kind, 1);
    c->anchor = PlanAnchor{{1, 2}, {3, 4}, 77};
    c->owner_key = 9, c->in_window = 1, c->plans.count = 3;
    c->plan.extra = 5.0f, c->plan.has_extra = 1, c->plan.time = 12;
    // The list empties and the keys clear, while the anchor survives for later steps.
    MoveChoice::reset(c);
    EXPECT_EQ(c->anchor.approach_time, 77);
    EXPECT_EQ(c->anchor.approach_dir[1], 4.0f);
    EXPECT_EQ(c->plans.count, 0);
    EXPECT_EQ(c->plans.capacity, 24);
    EXPECT_EQ(c->owner_key, 0);
    EXPECT_EQ(c->in_window, 0);
    EXPECT_EQ(c->plan.time, -1);
    EXPECT_EQ(c->plan.extra, 5.0f);  // the value stays, its flag goes
    EXPECT_EQ(c->plan.has_extra, 0);
}

// With no slot and no key time only the fallback is left. The limit is one second past the
// reference time 0, so clock 0 gives kind 0 and clock 5000 gives kind 1.
TEST(MovePlanKernel, FallbackPlanTakesTheLateFlagAsItsKind) {
    const struct {
        int64_t now;
        int32_t kind;
    } cases[] = {{0, 0}, {5000, 1}};
    for (const auto& c : cases) {
        MovePlanRun k;
        k.w.clock.as<PlanClock>()->now = c.now;
        const MoveChoice* m = k.run();
        ASSERT_EQ(m->plans.count, 1) << c.now;
        const MovePlan& p = m->plans.plans[0];
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_TRUE(p.tags.test_bit(18) && p.tags.test_bit(2) && p.tags.test_bit(61));
        EXPECT_EQ(p.start_time, 2550);  // the track's last sample
        EXPECT_EQ(m->plan.time, p.time);
        EXPECT_EQ(m->owner_key, 0x1234);
    }
}

TEST(MovePlanKernel, KeyTimeCandidateReachedAtTheProfileSpeed) {
    MovePlanRun k;
    // A key time replaces the fallback: the list has one plan, and it lacks bit 61.
    k.w.keys.as<PathKeyRecord>()->key_time = 1000;  // the ball at (10, 6, 0)
    k.pose.as<float>()[0] = 0.0f;                     // 10 m away at 5 m/s
    const MoveChoice* m = k.run();
    ASSERT_EQ(m->plans.count, 1);
    const MovePlan& p = m->plans.plans[0];
    EXPECT_EQ(p.kind, 1);
    // The key time of 1000 plus 2000 ms of travel, 10 units at 5 per second.
    EXPECT_EQ(p.time, 3000);
    EXPECT_FLOAT_EQ(p.travel_seconds, 2.0f);
    EXPECT_FLOAT_EQ(p.direction[0], 1.0f);
    for (int32_t b : {18, 2, 60, 30, 57, 56}) EXPECT_TRUE(p.tags.test_bit(static_cast<uint32_t>(b))) << b;
    EXPECT_FALSE(p.tags.test_bit(61));
}

TEST(MovePlanKernel, WindowCandidatesAndTheWindowTest) {
    // The window runs from 500 to 2000 and includes its end. At 2001 there is neither a plan nor
    // in_window; at 499, before the start, the plan is missing but in_window stays 1.
    const struct {
        int64_t aligned;
        bool plan;
        uint8_t in_window;
    } cases[] = {{1000, true, 1}, {2000, true, 1}, {2001, false, 0}, {499, false, 1}};
    for (const auto& c : cases) {
        MovePlanRun k;
        k.window_slot(3, c.aligned, 0.5f, 2.0f);
        // Adds a second candidate, so the count is 2 with the window plan and 1 without it.
        k.w.keys.as<PathKeyRecord>()->key_time = 1000;
        const MoveChoice* m = k.run();
        SCOPED_TRACE(c.aligned);
        EXPECT_EQ(m->in_window, c.in_window);
        ASSERT_EQ(m->plans.count, c.plan ? 2 : 1);
        if (!c.plan) continue;
        const MovePlan& p = m->plans.plans[0];  // ahead of the key-time plan
        EXPECT_EQ(p.kind, 3);
        EXPECT_EQ(p.time, c.aligned);
        for (int32_t b : {40, 41, 12, 20, 8}) EXPECT_TRUE(p.tags.test_bit(static_cast<uint32_t>(b))) << b;
        EXPECT_EQ(p.has_approach_point, 1);
        EXPECT_EQ(m->anchor.approach_time, c.aligned - 100);
        EXPECT_FLOAT_EQ(m->anchor.approach_point[0], 3.0f);
    }
    // The slot would qualify, yet without a reference time its bounds have nothing to count from
    // and the fallback leads with kind 0.
    MovePlanRun off;  // no reference time: no window candidates
    off.window_slot(3, 1000, 0.5f, 2.0f);
    off.w.owner.as<PlanOwnerRecord>()->has_reference_time = 0;
    EXPECT_EQ(off.run()->plans.count, 1);
    EXPECT_EQ(off.choice()->plans.plans[0].kind, 0);
}

TEST(MovePlanKernel, MasksFilterAndBonusesOrder) {
    {
        MovePlanRun k;  // a required bit that only the fallback plan carries
        k.window_slot(0, 1000, 0.5f, 2.0f);
        k.require({61});
        const MoveChoice* m = k.run();
        ASSERT_EQ(m->plans.count, 1);
        EXPECT_TRUE(m->plans.plans[0].tags.test_bit(61));
    }
    {
        MovePlanRun k;  // an excluded bit removes the window plans
        k.window_slot(0, 1000, 0.5f, 2.0f);
        k.window_slot(1, 1100, 0.5f, 2.0f);
        k.w.keys.as<PathKeyRecord>()->key_time = 1000;
        // Both slot plans carry bit 40 and go; the key-time plan does not and stays.
        k.exclude({40});
        const MoveChoice* m = k.run();
        ASSERT_EQ(m->plans.count, 1);
        EXPECT_EQ(m->plans.plans[0].kind, 1);
    }
    {
        MovePlanRun k;  // equal scores keep the list order (no nearest bonus: margin bound -1)
        k.w.set_tunable(232, -1.0f);
        k.window_slot(0, 1200, 0.5f, 2.0f);
        k.window_slot(1, 1100, 0.5f, 2.0f);
        const MoveChoice* m = k.run();
        ASSERT_EQ(m->plans.count, 3);  // and the fallback plan
        EXPECT_EQ(m->plans.plans[0].score, m->plans.plans[1].score);
        // Slot 0 leads although slot 1 is earlier at 1100: time does not break a tie.
        EXPECT_EQ(m->plan.time, 1200);
        // With the bound the nearest plan within 1 s of the earliest gains 1024 and tag 44.
        k.w.set_tunable(232, 10.0f);
        k.w.set_tunable(228, 1.0f);
        // Both plans lie within 1 s of the earliest, 1100, so distance decides. Slot 0 is now 1
        // unit away and slot 1 none, which gives slot 1 the bonus.
        k.window_slot(0, 1200, 0.5f, 2.0f)->anchor_point[0] = 9.0f;  // farther from the entity
        // Reuses the same output as m, so the tie checks have to be done by now.
        const MoveChoice* b = k.run();
        EXPECT_EQ(b->plans.plans[0].score - b->plans.plans[1].score, 1024);
        EXPECT_TRUE(b->plan.tags.test_bit(44));
        EXPECT_EQ(b->plan.time, 1100);
    }
    {
        // Phase 4: a due plan (the track moves on past it, tag 21) gets +2048 and leads, and the
        // chosen plan with tag 21 leaves the anchor unset.
        MovePlanRun k;
        auto* o = k.w.owner.as<PlanOwnerRecord>();
        o->phase = 4;
        // Shifts the windows: slot 0 gets 1500 to 3500 and slot 1 gets 500 to 3500. Both times
        // fit, but slot 1's 1000 lies before the reference itself.
        o->reference_time = 1500;
        o->has_level = 1, o->level = 1.0f;  // not rejected by the centre band
        k.window_slot(0, 1600, 0.0f, 2.0f);
        k.window_slot(1, 1000, -1.0f, 2.0f);  // before the reference: due
        const MoveChoice* m = k.run();
        ASSERT_GE(m->plans.count, 2);
        EXPECT_EQ(m->plan.time, 1000);
        EXPECT_TRUE(m->plan.tags.test_bit(21));
        // Bounds on both sides of 2048 show that only the leader received the bonus.
        EXPECT_GE(m->plans.plans[0].score, 2048);
        EXPECT_LT(m->plans.plans[1].score, 2048);
        EXPECT_EQ(m->anchor.approach_time, -1);
    }
}

TEST(MovePlanKernel, GatesLeaveTheOutputReset) {
    // Each change stops the kernel before it plans, which leaves the values of a reset record: no
    // plans, owner 0 and time -1.
    const struct {
        const char* name;
        void (*change)(MovePlanRun&);
    } cases[] = {
        {"batting side", [](MovePlanRun& k) { k.w.side.data[0] = 1; }},
        {"empty track", [](MovePlanRun& k) { k.w.path()->clear(); }},
        {"out of play", [](MovePlanRun& k) { k.w.owner.as<PlanOwnerRecord>()->state = 5; }},
        {"not in the set", [](MovePlanRun& k) { k.w.set.as<EntitySet>()->clear(); }},
    };
    for (const auto& c : cases) {
        MovePlanRun k;
        c.change(k);
        const MoveChoice* m = k.run();
        EXPECT_EQ(m->plans.count, 0) << c.name;
        EXPECT_EQ(m->owner_key, 0) << c.name;
        EXPECT_EQ(m->plan.time, -1) << c.name;
    }
}

TEST(MovePlanKernel, InputOneByteOffIsFatalBeforeAnyWrite) {
    FatalThrows guard;
    MovePlanRun k;
    // Fills k.in with valid references for the copies below.
    k.run();
    for (int32_t i = 0; i < kMovePlanInputs; ++i) {
        // Inputs passed without data have no block whose size could be wrong.
        if (!k.in[i].data) continue;
        // A pattern that survives the call shows that sizes are checked before the output is
        // touched.
        std::memset(k.out.data, 0xab, k.out.size);
        ComponentRef in[kMovePlanInputs];
        // A fresh copy each time keeps exactly one size wrong.
        std::memcpy(in, k.in, sizeof in);
        in[i].size -= 1;
        ComponentRef o[1] = {k.out.ref()};
        EntityContext c = k.w.context();
        EXPECT_THROW(move_plan_kernel(0, &c, in, nullptr, o), std::runtime_error) << i;
        EXPECT_EQ(k.out.data[0], 0xab) << i;
    }
}

}  // namespace
