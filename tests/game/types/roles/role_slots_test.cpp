// Role slot assignment: the slot-to-list map, keep bonuses, the hold window and the switches that
// disable the assignment.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "game/types/ground_path.h"
#include "game/types/roles/role_slots.h"
#include "game/types/services/match_context.h"
#include "game/types/services/world_inputs.h"
#include "game/types/subject.h"
#include "tests/support/script_fixture.h"

namespace {

// Runs the slot assignment on inputs that permit one by default: roles enabled, side 1, a hold
// time of 0.5 seconds and no engaged entities. A test pushes candidates into the lists, optionally
// names previous holders in current, calls run() and reads slots. Inputs persist between runs, so
// a second run shows the effect of the one thing changed since. The later tests cover what the
// assignment relies on: the configuration's defaults and script access, the sorting and capacity
// of the candidate lists, and the input size check.
struct SlotsFixture : testing::Test {
    RoleAssignConfig config{};
    Word16 now{};
    MatchContext context;
    std::unique_ptr<Component448> subject = std::make_unique<Component448>();
    ComponentTable* engaged = ComponentTable::create(4, 4, 16);
    SidePair<RoleCandidates> pair{};
    RoleSlots current{}, slots{};

    SlotsFixture() {
        config.construct();
        config.hold_time = 0.5f;
        context.clear();
        context.set_flag(context_keys::kRolesEnabled, true);
        context.set_number(context_keys::kSideNumber, 1);
        Component448::init_default(0, subject.get());
        pair.alignment = 4;
        pair.stride = sizeof(RoleCandidates);
        pair.elements[0].init();
        pair.elements[1].init();
        current.construct();
        // A pattern that is neither a valid flag nor an empty holder, so fields the kernel fails
        // to write stand out.
        std::memset(&slots, 0xEE, sizeof slots);
    }
    ~SlotsFixture() override { ComponentTable::destroy(engaged); }
    // Lists count from 0 but sides from 1, as the side number in the context does.
    RoleCandidateList& list(int i, int side = 1) { return pair.elements[side - 1].lists[i]; }
    void run() {
        // Inputs 5 and 7 to 11 stay empty in every run.
        ComponentRef in[13] = {};
        in[0] = {sizeof config, &config};
        in[1] = {16, &now};
        in[2] = {sizeof context, &context};
        in[3] = {sizeof(Component448), subject.get()};
        in[4] = {static_cast<int64_t>(engaged->byte_size()), engaged};
        in[6] = {static_cast<int64_t>(sizeof pair), &pair};
        in[12] = {sizeof current, &current};
        ComponentRef out[1] = {{sizeof slots, &slots}};
        assign_role_slots(0.0f, nullptr, in, nullptr, out);
    }
    // Clears both bonus tables so that cost and slot order alone decide.
    void no_bonuses() {
        for (float& b : config.bonus_normal.items) b = 0;
        for (float& b : config.bonus_engaged.items) b = 0;
    }
};

TEST_F(SlotsFixture, EachSlotReadsItsOwnList) {
    // Entity 10 + i sits alone in list i, so a holder reveals which list its slot read: slot 0
    // must get 14, from list 4.
    for (int i = 0; i < 6; ++i) list(i).push(static_cast<uint8_t>(10 + i), 1.0f);
    run();
    const int expected_list[6] = {4, 5, 2, 3, 0, 1};
    EXPECT_EQ(slots.valid, 1);
    EXPECT_EQ(slots.hold, 0);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(slots.holders[k], 10 + expected_list[k]) << k;
}

// Entity 1 is the cheapest in every list but may hold one slot only. The slot that comes first in
// the order takes it, and each later slot falls back to the dearer entity of its own list.
TEST_F(SlotsFixture, ACheapestEntityTakesOnlyTheFirstSlotInOrder) {
    no_bonuses();
    for (int i = 0; i < 6; ++i) {
        list(i).push(1, 0.5f);
        list(i).push(static_cast<uint8_t>(20 + i), 2.0f);
    }
    run();
    EXPECT_EQ(slots.holders[0], 1);  // order_a starts with slot 0
    for (int k = 1; k < 6; ++k) EXPECT_EQ(slots.holders[k], 20 + role_constants::kSlotList[k]) << k;
}

// The bonus lowers the previous holder's cost before comparing. At 4.5 the rival loses to 4.25 and
// 7 stays; at 4.2 it wins.
TEST_F(SlotsFixture, KeepBonusDecidesBetweenHolderAndRival) {
    struct Case {
        float rival;
        int winner;
    } cases[] = {{4.5f, 7}, {4.2f, 9}};
    for (const Case& c : cases) {
        // Empties the list, which would otherwise still hold the entries of the case before.
        list(2).init();
        list(2).push(9, c.rival);
        list(2).push(7, 5.0f);  // the previous holder of slot 2: 5.0 - 0.75 = 4.25
        current.holders[2] = 7;
        run();
        EXPECT_EQ(slots.holders[2], c.winner) << c.rival;
    }
}

TEST_F(SlotsFixture, EngagedPreviousHolderSwitchesToTheEngagedBonuses) {
    list(4).push(3, 2.5f);
    list(4).push(7, 5.0f);
    // Slot 0 reads list 4, where entity 7 is the dearer one and can win only through its bonus.
    current.holders[0] = 7;
    run();
    EXPECT_EQ(slots.holders[0], 3);  // normal bonus 1.5: 3.5 against 2.5
    *static_cast<uint8_t*>(engaged->insert(7)) = 1;
    run();
    EXPECT_EQ(slots.holders[0], 7);  // engaged bonus 3.0: 2.0 against 2.5
}

TEST_F(SlotsFixture, EqualCostsKeepTheEarlierEntryAndBadEntriesAreSkipped) {
    no_bonuses();
    list(4).push(200, 0.0f);  // not an entity: skipped
    list(4).push(5, 1.0f);
    // Same cost as entity 5, which was pushed first and therefore keeps the slot.
    list(4).push(6, 1.0f);
    // The bad value must be passed over without ending the walk, or slot 1 at the end of the order
    // would stay empty.
    config.order_a.items[1] = 9;  // outside the slots: skipped
    list(5).push(8, 1.0f);
    run();
    EXPECT_EQ(slots.holders[0], 5);
    EXPECT_EQ(slots.holders[1], 8);  // slot 1 still comes last in order_a
}

// Entity 4 is the focus and would take slot 0. During the hold window this empties every slot,
// including slot 2, where entity 5 is the candidate.
TEST_F(SlotsFixture, HoldPhaseWithTheFocusFirstHoldsEverySlotEmpty) {
    context.set_number(context_keys::kFocusEntity, 4);
    list(4).push(4, 1.0f);
    list(2).push(5, 1.0f);
    subject->phase = 3;
    subject->phase_start.value = 1000;
    now.time = 1100;  // 0.1 s of 0.5
    run();
    EXPECT_EQ(slots.valid, 1);
    EXPECT_EQ(slots.hold, 1);
    for (uint8_t h : slots.holders) EXPECT_EQ(h, kNoEntity);
    // Ticks are milliseconds, so this is exactly 0.5 seconds after the phase start: the end of the
    // window no longer counts as holding.
    now.time = 1500;  // the window is over
    run();
    EXPECT_EQ(slots.hold, 0);
    EXPECT_EQ(slots.holders[0], 4);
}

TEST_F(SlotsFixture, SuspendedDisabledOrSidelessAssignmentIsInvalid) {
    // With a candidate available, an empty result can only come from the condition under test.
    list(4).push(4, 1.0f);
    auto check_invalid = [&](const char* what) {
        std::memset(&slots, 0xEE, sizeof slots);
        run();
        EXPECT_EQ(slots.valid, 0) << what;
        for (uint8_t h : slots.holders) EXPECT_EQ(h, kNoEntity) << what;
        EXPECT_EQ(slots.point_present, 0) << what;
    };
    context.set_flag(context_keys::kRolesSuspended, true);
    check_invalid("suspended");
    // Each condition is undone before the next is set, so that only one applies at a time.
    context.remove(context_keys::kRolesSuspended);
    context.set_number(context_keys::kSideNumber, 3);
    check_invalid("side 3");
    context.remove(context_keys::kSideNumber);
    check_invalid("no side");
    context.set_number(context_keys::kSideNumber, 1);
    context.set_flag(context_keys::kRolesEnabled, false);
    check_invalid("not enabled");
}

TEST(RoleAssignConfig, KeepBonusDefaults) {
    RoleAssignConfig c{};
    c.construct();
    // Slots run from 0 to 5; an index past them gets no bonus instead of reading beyond the table.
    EXPECT_EQ(c.keep_bonus(6, true), 0.0f);
    EXPECT_EQ(c.keep_bonus(6, false), 0.0f);
    EXPECT_EQ(c.keep_bonus(0, true), 3.0f);
    EXPECT_EQ(c.keep_bonus(0, false), 1.5f);
    EXPECT_EQ(c.keep_bonus(1, false), 0.75f);
    EXPECT_EQ(c.order_c.items[0], 2);
    EXPECT_EQ(c.order_a.items[5], 1);
}

// The orders and bonus tables from scripts: read as sequences, written whole, and checked before
// anything changes.
struct ConfigScript : ScriptFixture {};
TEST_F(ConfigScript, ArraysReadAndWriteAsSequences) {
    run("c = RoleAssignConfig()");
    EXPECT_TRUE(truth("#c.order_c == 6 and c.order_c[1] == 2 and c.order_c[6] == 1"));
    EXPECT_TRUE(truth("c.bonus_engaged[1] == 3 and c.bonus_normal[3] == 0.75"));
    // A shorter sequence also shortens the order, so order_a now has three slots.
    run("c.order_a = {5, 4, 3} c.bonus_engaged = {1, 2, 3, 4, 5, 9.5}");
    EXPECT_TRUE(truth("#c.order_a == 3 and c.order_a[1] == 5 and c.order_a[3] == 3"));
    // Script slot 6 is the native slot 5 and reads the sixth bonus. The normal table wasn't
    // written and keeps its 0.5.
    EXPECT_EQ(number("c:keep_bonus(RoleSlot.slot_6, true)"), 9.5);  // the bonus the kernel reads
    EXPECT_EQ(number("c:keep_bonus(RoleSlot.slot_6, false)"), 0.5);
    const char* const refused[] = {
        "c.order_a = {0, 1, 2, 3, 4, 5, 0}",  // seven entries
        "c.order_a = {0, 6}",                  // not a slot
        "c.order_a = {0, -1}",
        "c.order_a = {1.5}",
        "c.bonus_normal = {1, 'x'}",
        "c.order_b = 3",
    };
    for (const char* code : refused) EXPECT_FALSE(run_error(code).empty()) << code;
    // A refused write must change nothing. {0, 6} fails only at its second entry, so storing
    // entries while checking them would have altered order_a.
    EXPECT_TRUE(truth("#c.order_a == 3 and c.order_a[2] == 4 and #c.order_b == 6 and c.bonus_normal[2] == 0.75"));
    run("c.order_b = {}");
    EXPECT_TRUE(truth("#c.order_b == 0"));
}

// NaN compares false with everything, so a plain less-than can't order it; the sort has to place
// it last explicitly.
TEST(RoleCandidateList, SortsAscendingWithNanLast) {
    RoleCandidateList l;
    l.init();
    l.push(1, NAN);
    l.push(2, 3.0f);
    l.push(3, -1.0f);
    l.sort();
    EXPECT_EQ(l.entries[0].entity, 3);
    EXPECT_EQ(l.entries[1].entity, 2);
    EXPECT_EQ(l.entries[2].entity, 1);
    // Three entries plus twenty more stop at eleven: a push into a full list is dropped.
    for (int i = 0; i < 20; ++i) l.push(4, 0.0f);
    EXPECT_EQ(l.count, 11);
}

void run_with_bad_config_size() {
    RoleSlots s{};
    RoleAssignConfig c{};
    ComponentRef in[13] = {};
    // Four bytes short of the real size. The other inputs can stay empty because the run must end
    // at this check.
    in[0] = {sizeof c - 4, &c};
    ComponentRef out[1] = {{sizeof s, &s}};
    assign_role_slots(0.0f, nullptr, in, nullptr, out);
}
TEST(RoleSlotsDeath, InputOfAnotherSizeIsFatal) { EXPECT_DEATH(run_with_bad_config_size(), ""); }

}  // namespace
