/*
 * Checks a fixed-size text copy and the script side of parameter slots, from a single slot through
 * the table of 57 to a view that walks it. Slot members are optional and read as nil until set. A
 * slot read from the table refers into it, while assigning one copies it. The view needs a table
 * before it can iterate, and a handler before it can call one for each slot. Errors are checked by
 * a part of their message.
 */
#include "script/hosting/param_slots.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/script_fixture.h"

namespace {

TEST(ParamSlots, CopyText20KeepsNineteenCharactersAndZeroFills) {
    struct Case {
        const char* text;
        size_t kept;
    };
    // The third text just fits: 19 characters and a zero fill the 20 bytes. The last has 26
    // letters, is cut after "s" and still ends in a zero.
    const Case cases[] = {{"", 0}, {"abc", 3}, {"abcdefghijklmnopqrs", 19}, {"abcdefghijklmnopqrstuvwxyz", 19}};
    for (const Case& c : cases) {
        char field[20];
        // The field starts full of 'X', so a byte the copy leaves unwritten fails the zero check.
        // For "abc" that check covers bytes 3 to 19.
        std::memset(field, 'X', sizeof field);
        copy_text20(field, c.text);
        EXPECT_EQ(0, std::memcmp(field, c.text, c.kept)) << c.text;
        for (size_t i = c.kept; i < 20; ++i) EXPECT_EQ(field[i], 0) << c.text << " byte " << i;
    }
}

class ParamSlotScript : public ScriptFixture {};

TEST_F(ParamSlotScript, SlotMembersAreOptional) {
    run(R"(
        s = ParamSlot()
        s.number_2 = 1.5
        s.name_4 = "wide"
        s.mode = ParamSlotMode.Mode3
        s.small_value = 4
    )");
    // 260 does not fit the range, and the refused write must leave the earlier 4 in place, which
    // is read back below.
    EXPECT_NE(run_error("s.small_value = 260").find("small_value: integer from 0 to 255 expected, got 260"), std::string::npos);
    EXPECT_EQ(number("s:instance_size()"), 120);
    EXPECT_TRUE(truth("s.number_0 == nil and s.name_0 == nil"));
    EXPECT_EQ(number("s.number_2"), 1.5);
    EXPECT_EQ(text("s.name_4"), "wide");
    EXPECT_TRUE(truth("s.mode == ParamSlotMode.Mode3"));
    EXPECT_EQ(number("s.small_value"), 4);
    // Assigning nil unsets a member, so it reads as nil again and not as zero.
    run("s.number_2 = nil; s.small_value = nil; s.mode = nil");
    EXPECT_TRUE(truth("s.number_2 == nil and s.small_value == nil and s.mode == nil"));
    EXPECT_NE(run_error("s.mode = 6").find("mode"), std::string::npos);
}

TEST_F(ParamSlotScript, TablePropertiesReferToTheirSlots) {
    run(R"(
        t = ParamSlotTable()
        t.param05.number_1 = 2.5
        s = ParamSlot()
        s.small_value = 9
        t.param56 = s
        s.small_value = 10
    )");
    // 57 slots of 120 bytes each make 6840.
    EXPECT_EQ(number("t:instance_size()"), 6840);
    EXPECT_EQ(number("t.param05.number_1"), 2.5);  // the getter refers into the table
    // The neighbouring slot stays unset, so the write through param05 reached one slot.
    EXPECT_TRUE(truth("t.param04.number_1 == nil"));
    EXPECT_EQ(number("t.param56.small_value"), 9);  // the setter copied the slot
    EXPECT_EQ(number("ParamSlotId.param56:value()"), 56);
    EXPECT_NE(run_error("t.param00 = t").find("ParamSlot"), std::string::npos);
}

TEST_F(ParamSlotScript, ViewWalksEverySlotInOrder) {
    // Each slot stores its own number, 0 to 56, so a skipped or repeated slot shows in the
    // results. Property names have two digits, hence "%02d".
    run(R"(
        t = ParamSlotTable()
        for i = 0, 56 do t["param" .. string.format("%02d", i)].number_0 = i end
        v = ParamSlotView()
        v.table = t
        seen = {}
        for i, slot in v:slots() do seen[#seen + 1] = i * 1000 + slot.number_0 end
        calls = 0
        v.handler_a = function(slot) calls = calls + 1; last = slot.number_0 end
        v:call_each_a()
    )");
    EXPECT_EQ(number("#seen"), 57);
    EXPECT_EQ(number("seen[1]"), 1000);
    // The iterator counts from 1 and the slots from 0: the last step gives 57 * 1000 + 56.
    EXPECT_EQ(number("seen[57]"), 57056);
    EXPECT_EQ(number("calls"), 57);
    EXPECT_EQ(number("last"), 56);
    EXPECT_NE(run_error("v:call_each_b()").find("function"), std::string::npos);
    run("v.handler_b = function(slot) if slot.number_0 == 3 then error('stop at 3') end; n = slot.number_0 end");
    EXPECT_NE(run_error("v:call_each_b()").find("stop at 3"), std::string::npos);
    // Slots 0, 1 and 2 set n before slot 3 raises the error ahead of its own assignment.
    EXPECT_EQ(number("n"), 2);  // the walk ended at the error
    EXPECT_NE(run_error("w = ParamSlotView(); for i, s in w:slots() do end").find("no table"), std::string::npos);
    EXPECT_NE(run_error("w = ParamSlotView(); w:call_each_a()").find("no table"), std::string::npos);
}

}  // namespace
