// Slot pair messages: their layouts, the visitor forms (biased integers, times against the
// reference) in a write/read round trip, applying through a sink to a world, and scripts.
#include <gtest/gtest.h>

#include <vector>

#include "game/types/slots/slot_messages.h"
#include "tests/support/script_fixture.h"

namespace {

// Records every visited field as (value, range); a reading copy plays them back in order.
class TapeVisitor : public HistoryVisitor {
public:
    // The range is stored beside the value so that the reading pass can check that it asks for the
    // same fields, with the same limits, in the same order as the writing pass.
    struct Field {
        uint64_t value;
        uint64_t range;
    };
    std::vector<Field> tape;
    // Moves on reads only. It is still 0 after writing, so setting mode to 0 on the same visitor
    // replays the tape from its first field.
    size_t next = 0;

    int32_t visit_ranged(int32_t value, int32_t range, void*) override {
        if (writing()) {
            tape.push_back(Field{static_cast<uint64_t>(value), static_cast<uint64_t>(range)});
            return value;
        }
        EXPECT_EQ(tape.at(next).range, static_cast<uint64_t>(range));
        return static_cast<int32_t>(tape.at(next++).value);
    }
    void visit_u64(uint64_t* value, uint64_t maximum) override {
        if (writing()) {
            // A maximum of 0 stands for the full 64 bits, so there is no limit to check; otherwise
            // the value must lie strictly below it.
            if (maximum) {
                EXPECT_LT(*value, maximum);
            }
            tape.push_back(Field{*value, maximum});
            return;
        }
        EXPECT_EQ(tape.at(next).range, maximum);
        *value = tape.at(next++).value;
    }
};

// A visitor in writing mode with the reference time on record; slot phase messages encode their
// time relative to it.
TapeVisitor writer(int64_t reference) {
    TapeVisitor v;
    v.mode = 1;
    v.record(kSlotTimeKey, reference);
    return v;
}

TEST(SlotMessages, UpdateRoundTripRestoresNegatives) {
    // The constructor takes flag_b before flag_a, so true here is flag_b.
    SlotUpdateMessage m(1, -4, -1, true, false, -2.5f);
    TapeVisitor w = writer(0);
    m.visit(&w);
    ASSERT_EQ(w.tape.size(), 6u);
    EXPECT_EQ(w.tape[1].value, 0x7FFFFFFCull) << "-4 + 2^31";
    EXPECT_EQ(w.tape[1].range, 0x100000000ull);
    EXPECT_EQ(w.tape[3].range, 2u);
    EXPECT_EQ(w.tape[5].value, 0xC0200000ull) << "raw bits of -2.5f";

    SlotUpdateMessage back;
    w.mode = 0;
    back.visit(&w);
    EXPECT_EQ(back.slot, 1);
    EXPECT_EQ(back.mode, -4);
    EXPECT_EQ(back.target, -1);
    EXPECT_TRUE(back.flag_b);
    EXPECT_FALSE(back.flag_a);
    EXPECT_EQ(back.value, -2.5f);
}

TEST(SlotMessages, SideRoundTripRestoresMinusOne) {
    SlotSideMessage m(-1, 2, 1, 0);
    TapeVisitor w = writer(0);
    m.visit(&w);
    // Sides are biased too: -1 + 2^31 = 0x7FFFFFFF, so no side travels as a non-negative number.
    EXPECT_EQ(w.tape[0].value, 0x7FFFFFFFull);
    SlotSideMessage back;
    w.mode = 0;
    back.visit(&w);
    EXPECT_EQ(back.side_a_0, -1);
    EXPECT_EQ(back.side_a_1, 2);
    EXPECT_EQ(back.side_c_0, 1);
}

TEST(SlotMessages, PhaseTimeForms) {
    const int64_t r = 1'000'000'000;
    struct Case {
        int64_t time;
        size_t time_fields;  // fields after the two phases
        // Tells which form was used: 2 for the lone flag of a time equal to the reference,
        // 0xFFFFFE for the 24-bit offset, 0 for the full 64-bit time. The cases sit on both edges
        // of the offset form: r + 8,388,606 is sent as 16,777,213, the largest value below
        // 0xFFFFFE, and one tick later no longer fits. At the low end r - 8,388,607 is sent as 0,
        // and one tick earlier would be negative.
        uint64_t last_range;
    } cases[] = {
        {r, 1, 2},
        {r - 8'388'607, 3, 0xFFFFFE},
        {r + 8'388'606, 3, 0xFFFFFE},
        {r - 8'388'608, 3, 0},
        {r + 8'388'607, 3, 0},
        {kTimeUnset, 3, 0},
    };
    for (const Case& c : cases) {
        SlotPhaseMessage m(1, 2, c.time);
        TapeVisitor w = writer(r);
        m.visit(&w);
        ASSERT_EQ(w.tape.size(), 2 + c.time_fields) << c.time - r;
        EXPECT_EQ(w.tape.back().range, c.last_range) << c.time - r;
        SlotPhaseMessage back(0, 0, 0);
        w.mode = 0;
        back.visit(&w);
        EXPECT_EQ(back.time, c.time);
        EXPECT_EQ(back.phase_1, 2);
    }
    // The 24-bit form sends time - r + 8,388,607.
    SlotPhaseMessage m(0, 0, r - 8'388'607);
    TapeVisitor w = writer(r);
    m.visit(&w);
    EXPECT_EQ(w.tape.back().value, 0u);
}

TEST(SlotMessages, PhaseKeepsTimeWhileFlagWordSet) {
    SlotPhaseMessage m(0, 1, 12345);
    TapeVisitor w = writer(0);
    m.visit(&w);
    SlotPhaseMessage back(0, 0, 99);
    w.mode = 0;
    // With the flag word set, the reader takes the phases from the tape but leaves the time it
    // already had, here 99.
    w.flag_word = 1;
    back.visit(&w);
    EXPECT_EQ(back.time, 99);
    EXPECT_EQ(back.phase_1, 1);
}

TEST(SlotMessages, ReferenceIsZeroWithoutHistory) {
    SlotPhaseMessage m(0, 0, 5);
    // No reference is recorded, so the offset counts from 0. The tape holds the two phases and the
    // three fields of the offset form.
    TapeVisitor w;
    w.mode = 1;
    m.visit(&w);
    ASSERT_EQ(w.tape.size(), 5u);
    EXPECT_EQ(w.tape.back().value, 5u + 8'388'607u);
}

TEST(SlotMessages, SinkAppliesInOrderToTheWorld) {
    EntityWorld world;
    ASSERT_NE(add_world_slot_pair(&world), nullptr);
    MessageSink sink;
    sink.post(make_message<SlotUpdateMessage>(0, 2, 3, true, true, 1.5f));
    // The targets arrive as 3, 5, 4: the last one stands, while peak_target keeps the largest, 5.
    sink.post(make_message<SlotUpdateMessage>(0, 2, 5, false, true, 1.5f));
    sink.post(make_message<SlotUpdateMessage>(0, 2, 4, false, true, 1.5f));
    // One time for both slots: the message carries two phases, but its time is stored in each
    // slot.
    sink.post(make_message<SlotPhaseMessage>(1, 2, 777));
    sink.post(make_message<SlotSideMessage>(1, 2, 2, 1));
    EXPECT_EQ(sink.pending(), 5);
    EXPECT_EQ(world_slot_pair(&world)->mode(0), 0) << "nothing changes before the sink applies";
    sink.apply_all(10, &world);
    EXPECT_EQ(sink.pending(), 0);
    const SlotPair* p = world_slot_pair(&world);
    EXPECT_EQ(p->mode(0), 2);
    EXPECT_EQ(p->target(0), 4);
    EXPECT_EQ(p->slots[0].peak_target, 5);
    EXPECT_FALSE(p->flag_b(0));
    EXPECT_EQ(p->phase(0), 1);
    EXPECT_EQ(p->phase(1), 2);
    EXPECT_EQ(p->time(0), 777);
    EXPECT_EQ(p->time(1), 777);
    EXPECT_EQ(p->side_a(0), 1);
    EXPECT_EQ(p->side_a(1), 2);
    EXPECT_EQ(p->side_c(0), 2);
    EXPECT_EQ(p->side_c(1), 1);
}

TEST(SlotMessages, WorldWithoutPairChangesNothing) {
    EntityWorld world;
    MessageSink sink;
    sink.post(make_message<SlotSideMessage>(1, 2, 2, 1));
    sink.post(make_message<SlotPhaseMessage>(1, 2, 777));
    sink.apply_all(0, &world);
    sink.apply_all(0, nullptr);
    EXPECT_EQ(world_slot_pair(&world), nullptr);
}

class SlotMessagesScript : public ScriptFixture {};

TEST_F(SlotMessagesScript, SlotTwoChangesNothingButAppendsItsEvent) {
    EntityWorld world;
    SlotPair* p = add_world_slot_pair(&world);
    ASSERT_NE(p, nullptr);
    g_entity_world_class.descriptor.push(L, &g_entity_world_class.descriptor, &world);
    lua_setglobal(L, "world");
    run("events = {}; m = SlotUpdateMessage(SlotIndex.first, SlotMode.mode_3, 6, true, false, 0.25)");
    EXPECT_TRUE(truth("m.mode == 3 and m.target == 6 and m.flag_b and not m.flag_a and m.value == 0.25"));
    run("m:apply(world, Int64Value(42), events)");
    EXPECT_EQ(p->mode(0), 3);
    EXPECT_EQ(p->value(0), 0.25f);
    // Taken after the first message was applied, so the byte comparison below covers just the
    // message for slot 2.
    const SlotPair before = *p;
    auto* m = make_message<SlotUpdateMessage>(2, 5, 9, true, true, 3.0f);
    // This message is not handed to a sink, so the test holds its own reference while calling
    // apply and gives it back afterwards.
    m->retain();
    lua_getglobal(L, "events");
    const int top = lua_gettop(L);
    // The event table is on top of the stack at index -1. apply appends to it and must leave the
    // stack as high as it found it.
    m->apply(43, &world, L, -1);
    EXPECT_EQ(lua_gettop(L), top);
    lua_pop(L, 1);
    m->release();
    EXPECT_EQ(std::memcmp(p, &before, sizeof before), 0);
    EXPECT_EQ(number("#events"), 2);
    EXPECT_EQ(text("events[2].kind"), kSlotEventKind);
    EXPECT_TRUE(truth("events[2].time ~= nil"));
    run("s = SlotSideMessage(SideRef.first, SideRef.second, SideRef.none, SideRef.second)");
    EXPECT_TRUE(truth("s.side_a_0 == 1 and s.side_a_1 == 2 and s.side_c_1 == 2"));
    // 3 is not a side, and the constructor raises an error instead of storing it.
    run_error("SlotSideMessage(1, 2, 3, 0)");
    // Time and event table may be left out; the slots take the message's own time, 9.
    run("ph = SlotPhaseMessage(SlotPhase.moving, SlotPhase.settled, Int64Value(9)); ph:apply(world)");
    EXPECT_EQ(p->phase(1), 2);
    EXPECT_EQ(p->time(0), 9);
}

}  // namespace
