/*
 * Checks how member_slot_kernel picks the member an entity takes: the current one when it is
 * within reach or an event is pending, otherwise another listed member that can be reached in
 * time, and none if neither applies. SlotWorld fills the inputs so that the first choice succeeds,
 * and tests move members or alter limits to force the others. run() passes the positional
 * reference array and returns the slot record, whose flag, member state and plan count show which
 * path was followed.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/sim/plan/member_slot.h"
#include "game/state/jobs/job_record.h"
#include "game/types/scheduled_records.h"  // the layout and the inline pending test only
#include "tests/game/sim/plan/plan_fixture.h"
#include "vector/value_pair.h"

namespace {

using plan_test::Block;

// The owner key the slot reports once the entity has passed the gates, and the key the plan state
// must carry to be used without a pending event.
constexpr int64_t kKey = 0x1234;

// Entity 5 of side 1 standing at the origin (its motion record is still). The plan state holds a
// current member at (2, 0) and three members: 0 at (30, 0) due in 1 s, 1 (selected) at (5, 0) and
// 2 at (9, 0), both due in 1 s. The reach radius is 2 and the profile's speed cap 10 per second.
struct SlotWorld {
    plan_test::PlanInputs world;
    Block sides{18}, profile{192}, owner12528{12528}, b1120{1120}, b656{656}, b32{32}, named{14880}, path{48},
        big{629784}, b23552{23552}, b91136{91136}, b64{64}, b16{16}, plan{38080}, event{144}, output{3296};
    // Filled by the constructor and left open to change, so the size test can spoil one entry
    // before run().
    ComponentRef in[member_slot::kInputs] = {};

    SlotWorld() {
        // Enable byte: with 0 here the slot stays reset.
        world.tuning.data[133] = 1;
        // Reach radius. A negative value hands the decision to the profile's radius at offset 4.
        world.set_tunable(136, 2.0f);
        auto* pair = sides.as<ValuePair>();
        pair->alignment = 1, pair->element_size = 4 + 1;
        // Side 1's entry holds entities 9 and 5 (bytes 3 and 4).
        auto* entry = static_cast<uint8_t*>(ValuePair::element_at(pair, 0));
        // Entity 5 sits in the second place, so the lookup has to go past the first one to find
        // it.
        entry[3] = 9, entry[4] = 5;
        world.side.data[0] = 1;
        // Speed cap, which turns distance into travel time: 9 units take 0.9 s.
        profile.as<MovementProfile>()->set(104, 10.0f);
        profile.as<MovementProfile>()->set(4, 6.0f);
        auto* p = path.as<MotionPathRecord>();
        motion_path_record_init(p);
        p->time = 0;
        auto* e = event.as<ScheduledEvent>();
        std::memset(static_cast<void*>(e), 0, sizeof *e);
        // No event is pending by default; the zeros from the memset are replaced because the
        // pending test sets a due time of its own.
        e->stamp = e->due_time = -1;

        auto* c = Component38080::init(plan.as<Component38080>());
        c->owner = kKey;
        member(&c->current_member, 2.0f, 500);
        c->members.count = 3;
        member(&c->members.entries[0], 30.0f, 1000);
        member(&c->members.entries[1], 5.0f, 1000);
        member(&c->members.entries[2], 9.0f, 1000);
        c->selected = 1;
        c->plans.count = 3;
        // The lists have 1, 2 and 3 choices and the current plan 4, so the slot's plan.count alone
        // tells which list was copied.
        for (int i = 0; i < 3; ++i) c->plans.lists[i].count = i + 1;
        c->current_plan.count = 4;

        // Index 15 is the one reference passed without data; the other positions must follow the
        // kernel's input order.
        ComponentRef refs[member_slot::kInputs] = {
            world.set.ref(), world.tuning.ref(), world.track.ref(), world.c3184.ref(), world.owner.ref(), world.clock.ref(),
            sides.ref(), world.side.ref(), profile.ref(), owner12528.ref(), b1120.ref(), b656.ref(), b32.ref(), named.ref(),
            path.ref(), {}, big.ref(), b23552.ref(), b91136.ref(), b64.ref(), b16.ref(), plan.ref(), event.ref()};
        std::memcpy(in, refs, sizeof refs);
    }
    static void member(PlanMember* m, float x, int64_t time) {
        PlanMember::init(m);
        m->position[0] = x, m->position[1] = 0.0f;
        m->time = time;
        m->key_b = 0;
        // The lowest state that can be taken: the same member with state 1 is passed over.
        m->state = 2;
        // Marks the member as filled. A slot that took nobody shows 0 here, which the tests rely
        // on.
        m->candidate_keys.count = 1;
    }
    Component38080& state() { return *plan.as<Component38080>(); }
    // The output block is shared by successive calls, so finish checking one result before running
    // again.
    MemberSlot& run(EntityIndex e = 5) {
        EntityContext ctx{{}, e};
        ComponentRef out{3296, output.data};
        member_slot_kernel(0.0f, &ctx, in, nullptr, &out);
        return *output.as<MemberSlot>();
    }
};

struct MemberSlotKernel : testing::Test, SlotWorld {};

TEST_F(MemberSlotKernel, ACurrentMemberAtTheReachRadiusIsTakenWithTheCurrentPlan) {
    // The member lies at distance 2.0 with a radius of 2.0: the bound itself counts as within
    // reach.
    MemberSlot& s = run();
    EXPECT_EQ(s.owner, static_cast<uint64_t>(kKey));
    EXPECT_EQ(s.flag, 1);
    EXPECT_FLOAT_EQ(s.current_member.position[0], 2.0f);
    EXPECT_EQ(s.current_member.state, member_slot::kTakenState);
    EXPECT_EQ(s.plan.count, 4);
    // Just past the radius it is not: member 2 (9 away, 0.9 s at 10 per second) is taken instead,
    // never the selected member 1 though it lies closer.
    state().current_member.position[0] = 2.001f;
    // Member 0 drops out as well: 30 units at 10 per second take 3 s, and it is due in 1 s.
    MemberSlot& other = run();
    EXPECT_FLOAT_EQ(other.current_member.position[0], 9.0f);
    EXPECT_EQ(other.plan.count, 3);
    EXPECT_EQ(other.flag, 1);
    EXPECT_EQ(other.current_member.state, member_slot::kTakenState);
}

TEST_F(MemberSlotKernel, ReachTakesTheProfilesRadiusWhenTheTuningsIsNegative) {
    state().current_member.position[0] = 6.0f;
    world.set_tunable(136, -1.0f);
    EXPECT_FLOAT_EQ(run().current_member.position[0], 6.0f);  // the profile's 6
    // 6.0 is now beyond the radius, and a non-negative tuning value is used even though the
    // profile's 6 would have sufficed.
    world.set_tunable(136, 5.9f);
    EXPECT_FLOAT_EQ(run().current_member.position[0], 9.0f);
}

TEST_F(MemberSlotKernel, SpeedCapAndTimeDecideWhetherAMemberIsReachable) {
    state().current_member.position[0] = 50.0f;
    // Member 2 is the only one that can pass, because 0 is too far away and 1 is the selected one.
    // Whatever rejects 2 therefore leaves nobody. With a limit of 5 its 9 units take 1.8 s, more
    // than the 1 s left; at clock 1001 the due time of 1000 has gone by.
    const struct {
        const char* name;
        void (*apply)(SlotWorld&);
        // Zero can stand for none because no member in the fixture has x = 0.
        float taken_x;  // 0: none taken
        uint8_t flag;
    } cases[] = {
        {"the cap reaches member 2", [](SlotWorld&) {}, 9.0f, 1},
        {"tag 12 makes the profile's cap 0", [](SlotWorld& w) { w.state().members.entries[2].tags = Mask128::bit(12); }, 0.0f, 0},
        {"the member's limit caps below the profile's", [](SlotWorld& w) { w.state().members.entries[2].value_d = 5.0f; }, 0.0f, 0},
        {"a member below counter 2", [](SlotWorld& w) { w.state().members.entries[2].state = 1; }, 0.0f, 0},
        {"a member whose time has passed", [](SlotWorld& w) { w.world.clock.as<PlanClock>()->now = 1001; }, 0.0f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SlotWorld w;
        w.state().current_member.position[0] = 50.0f;
        c.apply(w);
        MemberSlot& s = w.run();
        // The owner is written even when no member is taken; only the flag and the member tell the
        // cases apart.
        EXPECT_EQ(s.owner, static_cast<uint64_t>(kKey));
        EXPECT_EQ(s.flag, c.flag);
        if (c.taken_x == 0.0f)
            EXPECT_EQ(s.current_member.candidate_keys.count, 0);
        else
            EXPECT_FLOAT_EQ(s.current_member.position[0], c.taken_x);
    }
}

TEST_F(MemberSlotKernel, APendingEventTakesTheCurrentMemberOutOfReach) {
    state().current_member.position[0] = 50.0f;
    // Neither the distance of 50 nor the foreign owner matters while the event is pending, and the
    // copied plan is still the current one.
    state().owner = 99;  // not even the owner's plan state
    auto* e = event.as<ScheduledEvent>();
    e->due_time = 100, e->owner.bits = kKey;
    MemberSlot& s = run();
    EXPECT_EQ(s.flag, 1);
    EXPECT_FLOAT_EQ(s.current_member.position[0], 50.0f);
    EXPECT_EQ(s.current_member.state, member_slot::kTakenState);
    EXPECT_EQ(s.plan.count, 4);
}

TEST_F(MemberSlotKernel, EntitiesOutsideTheSidePairOrAnotherOwnersStateLeaveTheSlotReset) {
    const struct {
        const char* name;
        void (*apply)(SlotWorld&);
        // Expected owner in the slot. The first four cases stop before it is written; a plan state
        // of another owner is noticed later, so the key is already there.
        uint64_t owner;
    } cases[] = {
        {"entity not of the pair", [](SlotWorld& w) { static_cast<uint8_t*>(ValuePair::element_at(w.sides.as<ValuePair>(), 0))[4] = 7; }, 0},
        {"side outside 1-2", [](SlotWorld& w) { w.world.side.data[0] = 3; }, 0},
        {"enable byte 0", [](SlotWorld& w) { w.world.tuning.data[133] = 0; }, 0},
        {"owner out of play", [](SlotWorld& w) { w.world.owner.as<PlanOwnerRecord>()->state = 5; }, 0},
        {"plan state of another owner", [](SlotWorld& w) { w.state().owner = 99; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps one change from leaking into the next.
        SlotWorld w;
        c.apply(w);
        MemberSlot& s = w.run();
        EXPECT_EQ(s.owner, c.owner);
        EXPECT_EQ(s.flag, 0);
        EXPECT_EQ(s.current_member.candidate_keys.count, 0);
    }
}

TEST_F(MemberSlotKernel, AnInputOfTheWrongSizeIsFatal) {
    plan_test::FatalThrows guard;
    for (int32_t i : {0, 2, 6, 16, 21, 22}) {
        SCOPED_TRACE(i);
        SlotWorld w;
        // One byte too many is enough, as sizes are compared exactly. The guard above must be
        // alive while this input is run.
        w.in[i].size += 1;
        EXPECT_THROW(w.run(), std::runtime_error);
    }
}

}  // namespace
