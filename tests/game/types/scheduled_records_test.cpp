// Scheduled records: layout, the pending test at its edges, construction against reset, members.
#include "game/types/scheduled_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/support/script_fixture.h"

namespace {

// Checks two scheduled records, the event and the action, which follow one rule for being pending:
// the owner matches and now has not passed the due time, while a due time of -1 is never pending.
// The C++ tests cover that rule and the event's raw layout. The script tests go through defaults,
// member writes, reset and class errors. Resetting is not the same as making a new record, so
// those tests depend on which of the two came before.
TEST(ScheduledPending, EdgesOfTimeAndOwner) {
    ScheduledEvent e;
    ScheduledEvent::init(&e);
    // Top and bottom bit are both set so that the cases can drop one at a time; comparing only one
    // 32-bit half would let one of them pass.
    e.owner.bits = 0x8000000000000001ull;
    const uint64_t owner = e.owner.bits;
    // due -1 is never pending, whatever the time or owner.
    EXPECT_FALSE(ScheduledEvent::pending_for(&e, -5, owner));
    // Now equals the due time and the owner matches, so only the special meaning of -1 makes this
    // false.
    EXPECT_FALSE(ScheduledEvent::pending_for(&e, -1, owner));
    e.due_time = 1000;
    struct Case {
        int64_t now;
        uint64_t owner;
        bool pending;
    } cases[] = {
        {1000, owner, true},                    // due exactly now
        {999, owner, true},                     // due in the future
        {1001, owner, false},                   // one tick after due
        {1000, 0x0000000000000001ull, false},   // same low bits, high bit differs
        {1000, 0x8000000000000000ull, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ScheduledEvent::pending_for(&e, c.now, c.owner), c.pending) << c.now;
    // The shared test on the action's own fields.
    EXPECT_TRUE(scheduled_pending(0, 7, 0, 7));
    // Due 0 is an ordinary time here, and -100 lies before it, so the record is still pending.
    EXPECT_TRUE(scheduled_pending(0, 7, -100, 7));
    EXPECT_FALSE(scheduled_pending(0, 7, 1, 7));
}

TEST(ScheduledLayout, EventFieldsAtTheirOffsets) {
    // Values are written at raw offsets and read back by field name, so a moved member shows up as
    // a wrong value. The label takes bytes 24 to 87 and the tags 96 to 111.
    alignas(16) unsigned char bytes[144] = {};
    const int64_t stamp = 11, due = 22;
    const float px = 1.25f;
    const uint64_t owner = 0x1122334455667788ull, other = 0x99;
    const float amount = 2.5f;
    std::memcpy(bytes + 0, &stamp, 8);
    std::memcpy(bytes + 8, &due, 8);
    std::memcpy(bytes + 16, &px, 4);
    // No terminator is copied; the zeroed buffer behind the three letters ends the string.
    std::memcpy(bytes + 24, "abc", 3);
    std::memcpy(bytes + 88, &owner, 8);
    // Tag n is bit n: 0x04 is bit 2, which reads as 4 in the first word because the lowest byte
    // comes first.
    bytes[96] = 0x04;  // tag 2
    std::memcpy(bytes + 112, &amount, 4);
    bytes[116] = 1;
    std::memcpy(bytes + 120, &other, 8);
    bytes[128] = 1;
    ScheduledEvent e;
    // Copies 144 bytes, the same size the script test expects from instance_size().
    std::memcpy(&e, bytes, sizeof bytes);
    EXPECT_EQ(e.stamp, 11);
    EXPECT_EQ(e.due_time, 22);
    EXPECT_EQ(e.point[0], 1.25f);
    EXPECT_STREQ(e.label, "abc");
    EXPECT_EQ(e.owner.bits, owner);
    EXPECT_EQ(e.tags.words[0], 4u);
    EXPECT_EQ(e.amount.value, 2.5f);
    EXPECT_EQ(e.amount.present, 1);
    EXPECT_EQ(e.other_key.key.bits, 0x99u);
    EXPECT_EQ(e.other_key.present, 1);
}

class ScheduledScript : public ScriptFixture {};

TEST_F(ScheduledScript, EventDefaultsMembersAndResetKeepsOptionalValues) {
    run("e = ScheduledEvent()");
    EXPECT_EQ(number("e:instance_size()"), 144);
    EXPECT_EQ(number("e.stamp:to_number()"), -1);
    EXPECT_EQ(number("e.due_time:to_number()"), -1);
    EXPECT_TRUE(truth("e.amount == nil and e.other_key == nil and e.label == ''"));
    // Assigning amount and other_key also marks them present, so they stop reading as nil.
    run("e.due_time = Int64Value(50); e.owner = PackedKey64(7); e.point = Float2ValueA(3, 4)\n"
        "e.amount = 1.5; e.other_key = PackedKey64(9); e.label = 'due'\n"
        "local m = Mask128(); m:set(5); e.tags = m");
    EXPECT_EQ(number("e.amount"), 1.5);
    EXPECT_EQ(number("e.other_key:bits()"), 9);
    EXPECT_EQ(text("e.label"), "due");
    EXPECT_TRUE(truth("e.tags:has(5)"));
    EXPECT_EQ(number("e.point.y"), 4);
    EXPECT_TRUE(truth("e:is_pending_for(Int64Value(50), PackedKey64(7))"));
    EXPECT_FALSE(truth("e:is_pending_for(Int64Value(51), PackedKey64(7))"));
    EXPECT_FALSE(truth("e:is_pending_for(Int64Value(50), PackedKey64(8))"));

    run("e:reset()");
    lua_getglobal(L, "e");
    // The native pointer is needed because a script sees only nil for an absent value. The global
    // e keeps the object alive after the pop.
    auto* e = static_cast<ScheduledEvent*>(LuaBinding::to_native(L, &g_scheduled_event_class.descriptor, -1, nullptr));
    lua_pop(L, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(truth("e.amount == nil and e.other_key == nil and e.label == ''"));
    EXPECT_FALSE(truth("e.tags:has(5)"));
    EXPECT_EQ(number("e.due_time:to_number()"), -1);
    EXPECT_EQ(number("e.point.y"), 0);
    EXPECT_EQ(e->amount.value, 1.5f);           // kept, reported absent
    EXPECT_EQ(e->other_key.key.bits, 9u);
    // The owner is 0 again and now equals the due time, so it is the -1 that rules this out.
    EXPECT_FALSE(truth("e:is_pending_for(Int64Value(-1), PackedKey64(0))"));
}

TEST_F(ScheduledScript, LabelsAreCutToLeaveOneZeroByte) {
    run("e = ScheduledEvent(); a = ScheduledAction()\n"
        "e.label = string.rep('x', 200); a.label = string.rep('y', 200)");
    // The event's label field has 64 bytes and the action's 128, so 200 characters are cut to 63
    // and 127.
    EXPECT_EQ(number("#e.label"), 63);
    EXPECT_EQ(number("#a.label"), 127);
    run("e.label = 'ab'");
    EXPECT_EQ(text("e.label"), "ab");  // the old tail is zero-filled
}

TEST_F(ScheduledScript, ActionConstructionDiffersFromReset) {
    run("a = ScheduledAction()");
    EXPECT_EQ(number("a:instance_size()"), 208);
    // A new action has its times at 0, whereas reset sets them to -1.
    EXPECT_EQ(number("a.stamp:to_number() + a.stamp_b:to_number() + a.due_time:to_number()"), 0);
    EXPECT_TRUE(truth("a.entity == nil and a.flag == false"));
    // Fresh: due 0, so pending for its owner at any time up to 0.
    EXPECT_TRUE(truth("a:is_pending_for(Int64Value(-3), PackedKey64(0))"));
    EXPECT_FALSE(truth("a:is_pending_for(Int64Value(1), PackedKey64(0))"));
    // Fields are moved away from their starting values first, so that the checks show what reset
    // writes.
    run("a.entity = 5; a.flag = true; a.direction = Float2ValueA(3, 3); a.owner = PackedKey64(2)\n"
        "a.point_c = Float2ValueA(1, 2); a:reset()");
    // Whoever reuses an action after reset still has the old entity in it until a new one is
    // assigned.
    EXPECT_EQ(number("a.entity"), 5);  // reset leaves the entity
    EXPECT_EQ(number("a.stamp:to_number()"), -1);
    EXPECT_EQ(number("a.stamp_b:to_number()"), -1);
    EXPECT_EQ(number("a.due_time:to_number()"), -1);
    EXPECT_EQ(number("a.direction.x"), 0);
    // The direction goes back to the unit vector (0, 1), not to zero like point_c.
    EXPECT_EQ(number("a.direction.y"), 1);
    EXPECT_EQ(number("a.point_c.y"), 0);
    EXPECT_EQ(number("a.owner:bits()"), 0);
    EXPECT_TRUE(truth("a.flag == false"));
    // On the fresh action -3 was pending. Now the due time is -1, so -5 is not, though it is
    // earlier and the owner matches.
    EXPECT_FALSE(truth("a:is_pending_for(Int64Value(-5), PackedKey64(0))"));
    // A negative entity counts as none and reads back as nil.
    run("a.entity = -3");
    EXPECT_TRUE(truth("a.entity == nil"));
}

TEST_F(ScheduledScript, WrongClassesAreScriptErrors) {
    run("e = ScheduledEvent(); a = ScheduledAction()");
    // A plain number is refused; times have to be wrapped in Int64Value.
    EXPECT_FALSE(run_error("e.due_time = 5").empty());
    // Both classes wrap 64 bits, but they are not interchangeable.
    EXPECT_FALSE(run_error("e.owner = Int64Value(1)").empty());
    EXPECT_FALSE(run_error("a.point_a = PackedKey64(1)").empty());
    EXPECT_FALSE(run_error("e:is_pending_for(5, PackedKey64(1))").empty());
    EXPECT_FALSE(run_error("a:is_pending_for(Int64Value(1), Int64Value(1))").empty());
    // The action has a reset of its own, yet the event's version must not accept it.
    EXPECT_FALSE(run_error("ScheduledEvent.reset(a)").empty());
}

}  // namespace
