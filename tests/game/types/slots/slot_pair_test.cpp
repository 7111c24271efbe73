// The slot pair: defaults, slot operations with their out-of-range answers, the cycle rule and
// the script class.
#include <gtest/gtest.h>

#include <cstring>

#include "game/types/slots/slot_pair.h"
#include "tests/support/script_fixture.h"

namespace {

// The memory is filled with 0x5A before reset, so a byte that reset leaves unwritten shows up
// instead of passing as zero by luck. Tests that compare whole pairs with memcmp also start from
// these known bytes.
SlotPair fresh() {
    SlotPair p;
    std::memset(static_cast<void*>(&p), 0x5A, sizeof p);
    p.reset();
    return p;
}

TEST(SlotPair, DefaultValueBytes) {
    const SlotPair p = fresh();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&p);
    // Entities at 0 and 56; times at 16, 72 and 128 hold 0xC000000000000000; all else zero.
    for (size_t i = 0; i < sizeof p; ++i) {
        // The expected bytes assume little-endian storage: an entity of 128 shows in its first
        // byte, and a time of 0xC000000000000000 has its one nonzero byte last, so the time at 16
        // shows at byte 23.
        uint8_t want = 0;
        if (i == 0 || i == 56) want = 128;
        if (i == 16 + 7 || i == 72 + 7 || i == 128 + 7) want = 0xC0;
        EXPECT_EQ(bytes[i], want) << "byte " << i;
    }
}

TEST(SlotPair, AssignSetsSidesAndAlwaysUnsetsPairTime) {
    SlotPair p = fresh();
    p.pair_time = 77;
    p.slots[1].phase = 2;
    // Phase 2 and pair time 77 were planted above so that their resetting is visible. side_b and
    // side_c become the slot index plus one and side_a the other side: slot 1 gives 1, 2, 2 and
    // slot 0 gives 2, 1, 1.
    p.assign(1, 9, 500);
    EXPECT_EQ(p.side_a(1), 1);
    EXPECT_EQ(p.side_b(1), 2);
    EXPECT_EQ(p.side_c(1), 2);
    EXPECT_EQ(p.entity(1), 9);
    EXPECT_EQ(p.phase(1), 0);
    EXPECT_EQ(p.time(1), 500);
    EXPECT_EQ(p.pair_time, kTimeUnset);
    p.assign(0, 4, 600);
    EXPECT_EQ(p.side_a(0), 2);
    EXPECT_EQ(p.side_b(0), 1);
    EXPECT_EQ(p.side_c(0), 1);

    p.pair_time = 5;
    const SlotPair before = p;
    p.assign(2, 3, 1);
    EXPECT_EQ(p.pair_time, kTimeUnset);
    // assign unsets pair_time even for slot 2, so that field is put back before the bytes are
    // compared; a remaining difference would be a stray write.
    p.pair_time = before.pair_time;
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0) << "slot 2 changes no slot";
}

TEST(SlotPair, InvalidSlotAnswers) {
    SlotPair p = fresh();
    // 2 is the first index past the end and -1 the nearest below zero. has_mode answers true for
    // both, so a true answer does not prove that the slot exists.
    for (int32_t s : {2, -1}) {
        EXPECT_EQ(p.entity(s), 128);
        EXPECT_EQ(p.phase(s), 3);
        EXPECT_EQ(p.mode(s), 6);
        EXPECT_EQ(p.time(s), -1);
        EXPECT_EQ(p.side_a(s), 0);
        EXPECT_FALSE(p.below_target(s));
        EXPECT_TRUE(p.has_mode(s));
        EXPECT_EQ(p.entry(s), nullptr);
    }
    const SlotPair before = p;
    p.set_target(2, 9);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

TEST(SlotPair, TargetKeepsPeak) {
    SlotPair p = fresh();
    p.set_target(0, 5);
    p.set_target(0, 3);
    EXPECT_EQ(p.target(0), 3);
    EXPECT_EQ(p.slots[0].peak_target, 5);
}

TEST(SlotPair, UpdateCycle) {
    struct Case {
        // The columns are both counts, both targets, slot 0's phase and sides, then the expected
        // cycle. In the second row the lower count 1 is under the lower target 3 and steps to 2;
        // in the last, 0 is under 1 and steps to 1.
        int32_t c0, c1, t0, t1, ph0, side_c0, side_a0, cycle;
    } cases[] = {
        {2, 2, 3, 3, 0, 0, 0, 2},  // equal counts, no phase: no step
        {1, 2, 3, 3, 0, 0, 0, 2},
        {2, 3, 2, 5, 0, 0, 0, 2},  // min target not above the low count
        {2, 2, 3, 3, 1, 1, 1, 3},  // equal counts, moving, slot 0's side_c equal to side_a: step
        {2, 2, 3, 3, 1, 1, 2, 2},  // moving but sides differ
        {0, 4, 1, 9, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SlotPair p = fresh();
        p.slots[0].count = c.c0;
        p.slots[1].count = c.c1;
        p.slots[0].target = c.t0;
        p.slots[1].target = c.t1;
        p.slots[0].phase = c.ph0;
        p.slots[0].side_c = c.side_c0;
        p.slots[0].side_a = c.side_a0;
        p.update_cycle();
        EXPECT_EQ(p.cycle, c.cycle) << c.c0 << "," << c.c1 << " / " << c.t0 << "," << c.t1;
        EXPECT_TRUE(p.started);
    }
}

class SlotPairScript : public ScriptFixture {};

TEST_F(SlotPairScript, FreshPairAndSlotMethods) {
    run("p = SlotPair()");
    EXPECT_EQ(number("p:instance_size()"), 136);
    EXPECT_TRUE(truth("p:entity(0) == nil and p:entity(SlotIndex.second) == nil"));
    EXPECT_TRUE(truth("p.cycle == 0 and p.started == false"));
    EXPECT_TRUE(truth("p:phase(0) == SlotPhase.idle and p:side_a(1) == SideRef.none"));
    run("p:assign(SlotIndex.second, 7, Int64Value(40))");
    EXPECT_EQ(number("p:entity(1)"), 7);
    EXPECT_TRUE(truth("p:side_a(1) == SideRef.first and p:side_c(1) == SideRef.second"));
    run("p:set_entity(0, -5)");
    EXPECT_TRUE(truth("p:entity(0) == nil"));
    // Equal counts of 2 with idle phases do not step, so the cycle is 2. The update also sets
    // started, which the begin below depends on to keep the counts.
    run("p:set_count(0, 2); p:set_count(1, 2); p:set_target(0, 3); p:set_target(1, 3); p:update_cycle()");
    EXPECT_EQ(number("p.cycle"), 2);
    EXPECT_TRUE(truth("p.started"));
    run("p:begin()");
    EXPECT_EQ(number("p:count(0)"), 2) << "begin after started keeps the counts";
    EXPECT_EQ(number("p:max_target()"), 3);
    EXPECT_EQ(number("p:lower_count()"), 2);
    run("p:set_mode(1, SlotMode.mode_2)");
    EXPECT_TRUE(truth("p:any_mode_two() and p:has_mode(1) and not p:has_mode(0)"));
    run("p.flag_e = true; p:set_flag_d(true); p:mark()");
    EXPECT_TRUE(truth("p.flag_e and p:flag_d()"));
    // The copy is taken before the reset, so q still holding entity 7 shows that the two pairs
    // share no storage.
    run("q = SlotPair(); q:copy(p); p:reset()");
    EXPECT_TRUE(truth("q:entity(1) == 7 and p:entity(1) == nil and not p.started"));
}

TEST_F(SlotPairScript, SlotTwoAndBadArguments) {
    run("p = SlotPair(); p:set_count(2, 9); p:set_flag_a(2, true)");
    EXPECT_EQ(number("p:max_count()"), 0);
    EXPECT_FALSE(truth("p:flag_a(2)"));
    // A slot index out of range is ignored silently, as above, while a value outside the
    // enumeration raises an error.
    EXPECT_NE(run_error("p:set_mode(0, 9)").find("enumeration"), std::string::npos);
    run_error("p:set_count(0, 'x')");
    run_error("p.cycle = 4");
}

}  // namespace
