// Keyed event logs, flag tables and entity event logs, driven from scripts.
#include <gtest/gtest.h>

#include "script/hosting/event_logs.h"
#include "tests/support/script_fixture.h"

namespace {

class EventLogs : public ScriptFixture {};

// Ten times are kept, so the eleventh push drops k1. In the second log the first setTime finds no
// match and adds nothing, which leaves three entries. The pushed numbers do not show in time1,
// hence the zeros for the entries setTime did not touch.
TEST_F(EventLogs, KeyedTimesSlideAndSetTimeUpdatesTheNewestMatch) {
    run("log = KeyedEventLog() for i = 1, 11 do log:pushTime('k' .. i, i) end "
        "keys = {} for i, t in log:times() do keys[#keys + 1] = t.key end");
    EXPECT_EQ(text("table.concat(keys, ' ')"), "k2 k3 k4 k5 k6 k7 k8 k9 k10 k11");
    run("log2 = KeyedEventLog() log2:setTime('a', 5) log2:pushTime('a', 1) log2:pushTime('b', 2) log2:pushTime('a', 3) "
        "log2:setTime('a', 9) log2:setTime('A', 7) got = {} for i, t in log2:times() do got[i] = t.time1:to_number() end");
    EXPECT_EQ(text("table.concat(got, ' ')"), "0 0 9");  // the newer 'a' only; keys are case-sensitive
}

TEST_F(EventLogs, KeyedEventTextsAreCutAtElevenAndFullListsIgnoreAppends) {
    // The loop writes through the values that events() hands out and a later loop reads the
    // changes back, so these values refer to the log's own entries. Of the 25 events added, the
    // last five are ignored.
    run("log = KeyedEventLog() log:addEvent('exactly11ch') log:addEvent('longer than eleven') "
        "for i, e in log:events() do if i == 1 then e.flagA = true e.amount = 2.5 e.label = 'lbl' end end "
        "for i = 3, 25 do log:addEvent('e' .. i) end "
        "first = nil for i, e in log:events() do if i == 1 then first = e end last = i end");
    EXPECT_EQ(text("first.key"), "exactly11ch");  // no terminator, and flagA beside it is not read
    EXPECT_TRUE(truth("first.flagA"));
    EXPECT_EQ(text("first.label"), "lbl");
    EXPECT_EQ(number("first.amount"), 2.5);
    EXPECT_EQ(number("log.count"), 20);
    EXPECT_EQ(number("last"), 20);
    run("second = nil for i, e in log:events() do if i == 2 then second = e end end");
    EXPECT_EQ(text("second.key"), "longer than");
}

TEST_F(EventLogs, FlagTableRowsAndBits) {
    // Rows and bits count from 1 in scripts. Setting a bit marks it in mask A and stores its value
    // in mask B, so a bit set to false differs from one never set: A has it, B does not.
    run("t = FlagTable() for i = 1, 3 do t:addRow(i * 10) end t:set(3, 65, true) t:set(3, 1, false)");
    EXPECT_EQ(number("t:size()"), 9232);
    EXPECT_EQ(number("t:row(3):word('a', 2):to_number()"), 1);  // bit 64: word 1, bit 0
    EXPECT_EQ(number("t:row(3):word('b', 2):to_number()"), 1);
    EXPECT_EQ(number("t:row(3):word('a', 1):to_number()"), 1);  // bit 0 of mask A only
    EXPECT_EQ(number("t:row(3):word('b', 1):to_number()"), 0);
    EXPECT_EQ(number("t:row(3).id"), 30);
    run("t:clear()");
    EXPECT_EQ(number("t:addRow(4)"), 1);
    EXPECT_EQ(number("t:row(1):word('a', 1):to_number() + t:row(1):word('b', 2):to_number()"), 0);
    // One row exists after the clear, so rows 0 and 2 are both out of range. Bits run from 1 to
    // 256.
    for (const char* bad : {"t:set(0, 1, true)", "t:set(2, 1, true)", "t:set(1, 0, true)", "t:set(1, 257, true)"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    // These 127 rows join the one added after the clear and fill the table. One more gives nil,
    // not an error.
    run("for i = 2, 128 do t:addRow(i) end");
    EXPECT_EQ(text("t:addRow(129)"), "nil");
    EXPECT_EQ(number("t.count"), 128);
}

TEST_F(EventLogs, EntityEventLogKeepsTheFiveNewestPerEntity) {
    // Six events for entity 127 push out its oldest. Entity 5 was never opened, so its event is
    // dropped without an error.
    run("log = EntityEventLog() log:open(127) log:open(0) "
        "for i = 1, 6 do log:add(127, 'event' .. i, i) end log:add(0, string.rep('n', 40), 3) log:add(5, 'none', 1) "
        "names = {} for _, t in ipairs(log:list(127)) do names[#names + 1] = t.name .. '@' .. t.tick:to_number() end");
    EXPECT_EQ(text("table.concat(names, ' ')"), "event2@2 event3@3 event4@4 event5@5 event6@6");
    EXPECT_EQ(text("log:list(0)[1].name"), std::string(31, 'n'));  // cut to 31
    EXPECT_EQ(number("#log:list(5)"), 0);                            // never opened
    run("log:reset() log:add(0, 'again', 9)");
    EXPECT_EQ(number("#log:list(127)"), 0);
    EXPECT_EQ(text("log:list(0)[1].name"), "again");  // reset keeps entities open
    run("log:open(0)");
    EXPECT_EQ(number("#log:list(0)"), 0);  // reopening empties
    EXPECT_FALSE(run_error("log:open(nil)").empty());
    // Entities 127 and 0 are still open, so these 24 reach the limit. It is lower than the 34
    // slots, so the log reports full while slots are still free.
    run("for e = 1, 24 do log:open(e) end");  // 26 entities in all
    EXPECT_NE(run_error("log:open(100)").find("full"), std::string::npos);
    run("log:open(24)");  // an open entity is still reopened
}

// The search starts at the entity number modulo the slot count and steps on past slots taken by
// others: 127 - 3 * 34 = 25. find must walk the same way as open, or it would miss 93, which was
// moved on to slot 26.
TEST(EntityEventLogSlots, EntitiesStartAtTheirHomeSlots) {
    EntityEventLog log;
    EXPECT_EQ(log.slot_count, 34);
    EXPECT_EQ(log.open(127), &log.slots[25]);  // 127 mod 34
    EXPECT_EQ(log.open(0), &log.slots[0]);
    EXPECT_EQ(log.open(93), &log.slots[26]);  // 93 mod 34 = 25 is taken: the next slot
    EXPECT_EQ(log.find(93), &log.slots[26]);
}

}  // namespace
