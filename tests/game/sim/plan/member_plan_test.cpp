/*
 * Feeds member_plan_kernel one entity's worth of hand-filled input blocks and checks the plan
 * state it writes: tags, matched keys, the choices for the member and the copies made for the
 * selected one. The fixture builds a previous state with a single member and a list with a single
 * definition; a test alters a few fields and then calls run(), which hands the reference array to
 * the kernel and returns the output block. Inputs are told apart by their position in that array,
 * so its order is part of the contract.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "game/sim/plan/action_def.h"
#include "game/sim/plan/member_plan.h"
#include "game/sim/plan/move_choice.h"
#include "game/state/jobs/job_record.h"
#include "game/types/scheduled_records.h"  // the layout and the inline pending test only
#include "tests/game/sim/plan/plan_fixture.h"
#include "vector/value_pair.h"

namespace {

using plan_test::Block;

// Written both to the move choice's owner_key and to the previous state's owner; when the two
// differ the kernel empties its output.
constexpr int64_t kKey = 0x1234;

// Entity 5 standing still at the origin facing +z with member 0 on it, due at tick 1000. One
// definition without tag conditions: a kind-1 part keyed 77 holding 2 s, a kind-2 part keyed 88.
struct PlanWorld18 {
    plan_test::PlanInputs world;
    std::unique_ptr<ActionDef> def = std::make_unique<ActionDef>();
    // The address of world is only a distinct non-null value. Definition and member hold the same
    // pointer, which is what makes the definition match the member's candidate key.
    NameHandle* const key_a = reinterpret_cast<NameHandle*>(&world);  // compared, never read
    Block list{24}, focus{336}, mover{12528}, path{48}, profile{192}, move{4064}, event{144}, shared{16}, level{56},
        sides{16}, previous{38080}, output{38080};
    // Owned through a raw pointer, hence the destroy call in the destructor.
    ComponentTable* roles = ComponentTable::create(4, 1, 32);
    // Kept as a member so that a test can change one size between construction and run().
    ComponentRef in[member_plan::kInputs] = {};

    PlanWorld18() {
        ActionDef::construct(def.get());
        def->key = key_a;
        // Bytes 16 to 23 of a part hold its key and bytes 24 to 27 the hold in seconds.
        ActionDefPart* hold = ActionDef::add_part(def.get(), 1);
        const int64_t k77 = 77, k88 = 88;
        const float two = 2.0f;
        std::memcpy(hold->bytes + 16, &k77, 8);
        std::memcpy(hold->bytes + 24, &two, 4);
        std::memcpy(ActionDef::add_part(def.get(), 2)->bytes + 16, &k88, 8);
        *list.as<ActionDefList>() = ActionDefList{def.get(), 1, 1, 0};
        focus.data[0] = kNoEntity;
        auto* p = path.as<MotionPathRecord>();
        motion_path_record_init(p);
        p->time = 0;
        MoveChoice::init(move.as<MoveChoice>())->owner_key = kKey;
        auto* e = event.as<ScheduledEvent>();
        std::memset(static_cast<void*>(e), 0, sizeof *e);
        // Replaces the zeros left by the memset, so that no event is pending until a test sets a
        // due time.
        e->stamp = e->due_time = -1;
        auto* pair = sides.as<ValuePair>();
        // Four bytes per entry leave room for one entity index, at byte 3, which the side-role
        // test fills in.
        pair->alignment = 1, pair->element_size = 4;
        world.side.data[0] = 1;
        *static_cast<uint8_t*>(roles->insert(5)) = 0;

        auto* c = Component38080::init(previous.as<Component38080>());
        c->owner = kKey;
        c->current_member.candidate_keys.count = 1;
        c->current_member.time = 1000;
        c->members.count = 1;
        PlanMember& m = c->members.entries[0];
        m.time = 1000;
        m.candidate_keys.count = 1;
        m.candidate_keys.names[0] = key_a;
        // Index into members; list 0 of the plans is therefore the one copied to current_plan.
        c->selected = 0;
        Component38080::init(output.as<Component38080>());

        // Index 16, the empty reference before the previous state, may stay without data.
        ComponentRef refs[member_plan::kInputs] = {
            world.set.ref(), world.tuning.ref(), list.ref(), world.owner.ref(), focus.ref(), mover.ref(), path.ref(),
            profile.ref(), world.clock.ref(), move.ref(), event.ref(), shared.ref(),
            {static_cast<int64_t>(roles->byte_size()), roles}, level.ref(), sides.ref(), world.side.ref(), {}, previous.ref()};
        std::memcpy(in, refs, sizeof refs);
    }
    ~PlanWorld18() { ComponentTable::destroy(roles); }
    PlanMember& member() { return previous.as<Component38080>()->members.entries[0]; }
    // Every call writes to the same output block, so a reference from an earlier call shows the
    // results of the latest one.
    Component38080& run() {
        EntityContext ctx{{}, 5};
        ComponentRef out{38080, output.data};
        member_plan_kernel(0.0f, &ctx, in, nullptr, &out);
        return *output.as<Component38080>();
    }
};

// Each TEST_F gets a fresh world, while PlanWorld18 can still be built by itself inside a loop.
struct MemberPlanKernel : testing::Test, PlanWorld18 {};

TEST(MemberPlanRoles, CodesMapToTheirClasses) {
    const struct {
        uint8_t code;
        int32_t role_class;
    } cases[] = {{63, 0}, {42, 1}, {56, 1}, {8, 3}, {38, 3}, {23, 4}, {58, 4}, {14, 5}, {62, 5}, {6, 6}, {11, 6},
                 {0, 7},  {60, 7}, {22, 8}, {64, 8}, {255, 8}};
    for (const auto& c : cases) EXPECT_EQ(member_role_class(c.code), c.role_class) << int(c.code);
    // The table above samples codes; this loop covers the whole byte range to show that class 2 is
    // never returned.
    for (int code = 0; code < 256; ++code) EXPECT_NE(member_role_class(static_cast<uint8_t>(code)), 2) << code;
}

TEST_F(MemberPlanKernel, TagsMatchedKeysAndTheThreeChoices) {
    // 153 / 255 is 0.6, exactly on the third threshold, so reaching a threshold is enough to set
    // its bit.
    level.data[0] = 153;  // 0.6: thresholds 0.2, 0.3 and 0.6 reached, 0.8 not
    Component38080& c = run();
    const PlanMember& m = c.members.entries[0];
    // Standing still: no band of the empty profile holds the speed, so bit 16.
    EXPECT_TRUE(m.tags.test_bit(16));
    EXPECT_FALSE(m.tags.test_bit(12));
    // The motion's reference direction (1, 0) lies a quarter turn from the heading +z: 90 + 180
    // degrees, in the sector up to 292.5.
    EXPECT_TRUE(m.tags.test_bit(39));
    // The sectors exclude one another: one bit of 33 to 39 is set and the other six stay clear.
    for (int b : {33, 34, 35, 36, 37, 38}) EXPECT_FALSE(m.tags.test_bit(static_cast<uint32_t>(b))) << b;
    for (int b : {70, 71, 72}) EXPECT_TRUE(m.tags.test_bit(static_cast<uint32_t>(b))) << b;
    EXPECT_FALSE(m.tags.test_bit(73));
    ASSERT_EQ(m.matched_keys.count, 1);
    EXPECT_EQ(m.matched_keys.names[0], key_a);
    const PlanChoiceList& plans = c.plans.lists[0];
    // Choice B: part 77, its 2 s hold limited to 0.8 s before the member's time.
    EXPECT_EQ(plans.choices[1].first.key, 77);
    // Gives 200. The full 2 s hold would start at 1000 - 2000 = -1000, before the clock's start.
    EXPECT_EQ(plans.choices[1].first.time, 1000 - 800);
    EXPECT_EQ(plans.choices[1].kind, 1);
    // Choice C: part 88 on the predicted position, taken at t0 = now + 1/30 s.
    EXPECT_EQ(plans.choices[2].second.key, 88);
    // A thirtieth of a second is 33.3 ms, stored as a whole 33 with the clock at 0.
    EXPECT_EQ(plans.choices[2].second.time, 33);
    EXPECT_EQ(plans.choices[2].kind, 2);
    // The selected member's list, keys and tags become the current ones.
    EXPECT_EQ(c.current_plan.choices[2].second.key, 88);
    EXPECT_EQ(c.current_member.matched_keys.count, 1);
    EXPECT_TRUE(c.current_member.tags == m.tags);
}

TEST_F(MemberPlanKernel, ForcedAndBehindTagsAndSideRoles) {
    member().facing[0] = 0.0f, member().facing[1] = 1.0f;
    member().tags = Mask128::bit(46) | Mask128::bit(19);
    *static_cast<uint8_t*>(roles->element(5)) = 8;  // class 3
    // Side 1 uses entry 0, so this places entity 5 in its own side's entry.
    static_cast<uint8_t*>(ValuePair::element_at(sides.as<ValuePair>(), 0))[3] = 5;
    // The role code, the side entry and the phase are set together, so the checks on bits 62, 63
    // and 65 hold for this combination and not for one setting alone.
    world.owner.as<PlanOwnerRecord>()->phase = 3;
    const PlanMember& m = run().members.entries[0];
    EXPECT_TRUE(m.tags.test_bit(12));
    EXPECT_FALSE(m.tags.test_bit(16));
    EXPECT_TRUE(m.tags.test_bit(33));  // straight behind: the angle is pi
    for (int b : {34, 35, 36, 37, 38, 39}) EXPECT_FALSE(m.tags.test_bit(static_cast<uint32_t>(b))) << b;
    EXPECT_TRUE(m.tags.test_bit(65));
    EXPECT_TRUE(m.tags.test_bit(63));
    EXPECT_FALSE(m.tags.test_bit(62));
}

TEST_F(MemberPlanKernel, AnOwnerMismatchEmptiesAndAPendingEventKeepsThePreviousState) {
    // Only the move choice's key moves; the previous state still carries kKey.
    move.as<MoveChoice>()->owner_key = kKey + 1;
    Component38080& c = run();
    EXPECT_EQ(c.members.count, 0);
    EXPECT_EQ(c.current_member.candidate_keys.count, 0);
    move.as<MoveChoice>()->owner_key = kKey;
    auto* e = event.as<ScheduledEvent>();
    // With the clock at 0 the event at 500 still lies ahead, and both of its keys name this owner.
    e->due_time = 500, e->owner.bits = kKey, e->other_key.key.bits = kKey, e->other_key.present = 1;
    // kept and c are the same block, so the checks on the emptied state must come before this
    // call.
    Component38080& kept = run();
    EXPECT_EQ(kept.members.count, 1);
    EXPECT_EQ(kept.members.entries[0].matched_keys.count, 0);  // not planned this step
    EXPECT_TRUE(kept.members.entries[0].tags.empty());
}

TEST_F(MemberPlanKernel, AnInputOfTheWrongSizeIsFatal) {
    // Has to outlive the run() calls below, since it turns a fatal error into the exception they
    // expect.
    plan_test::FatalThrows guard;
    for (int32_t i : {0, 2, 6, 12, 14, 16, 17}) {
        SCOPED_TRACE(i);
        PlanWorld18 w;
        // This input is empty by default, so it needs a data pointer as well as a wrong size. 3295
        // is one byte short of the 3296-byte slot record.
        if (i == 16) w.in[16] = ComponentRef{3295, w.output.data};
        else w.in[i].size += 1;
        EXPECT_THROW(w.run(), std::runtime_error);
    }
}

}  // namespace
