#include <gtest/gtest.h>

#include "game/data/defs/calendar_controller.h"

namespace {

TEST(CalendarController, ConstructionAndFixedValues) {
    CalendarController c;
    EXPECT_EQ(c.side_pool(), 32);
    EXPECT_EQ(c.list_kind(), 4);
    EXPECT_EQ(c.enabled, 1);
    EXPECT_EQ(c.slot_count, 14);
    EXPECT_TRUE(c.is_empty(0));
    EXPECT_FALSE(c.is_empty(1));
    EXPECT_STREQ(c.fixed_name(1), "Calendar");
    EXPECT_EQ(c.fixed_name(2), nullptr);
}

TEST(CalendarController, RemindersAreTenMinutesEarlierWithHourAndDayBorrowed) {
    struct Case {
        CalendarFixture start;
        CalendarMoment expected;
    } cases[] = {
        {{2031, 5, 9, 14, 30, 0, 0}, {2031, 5, 9, 14, 20}},
        {{2031, 5, 9, 14, 10, 0, 0}, {2031, 5, 9, 14, 0}},
        {{2031, 5, 9, 14, 5, 0, 0}, {2031, 5, 9, 13, 55}},
        {{2031, 5, 9, 0, 5, 0, 0}, {2031, 5, 8, 23, 55}},
        {{2031, 3, 1, 0, 0, 0, 0}, {2031, 2, 28, 23, 50}},
        {{2032, 3, 1, 0, 0, 0, 0}, {2032, 2, 29, 23, 50}},
        {{2031, 1, 1, 0, 9, 0, 0}, {2030, 12, 31, 23, 59}},
    };
    for (const Case& c : cases) {
        const CalendarMoment m = CalendarController::reminder_time(c.start);
        EXPECT_EQ(m.year, c.expected.year);
        EXPECT_EQ(m.month, c.expected.month);
        EXPECT_EQ(m.day, c.expected.day);
        EXPECT_EQ(m.hour, c.expected.hour);
        EXPECT_EQ(m.minute, c.expected.minute);
    }
}

TEST(CalendarController, OneReminderPerRemainingRoundNotBeforeNow) {
    CalendarController c;
    const CalendarFixture table[] = {
        {2031, 6, 1, 10, 0, 0, 1},  // round 0, played
        {2031, 6, 2, 10, 0, 1, 0},  // round 1: first unplayed
        {2031, 6, 2, 15, 0, 1, 0},  // round 1, second fixture
        {2031, 6, 9, 10, 5, 3, 0},  // round 3 (no round 2 listed)
    };
    for (const CalendarFixture& f : table) c.fixtures.push(f);
    for (uint16_t i : {0, 1, 2, 3}) c.period.push(i);
    ScheduledEntry done{};
    done.state = 2;
    c.scheduled.push(done);
    ScheduledEntry pending{};
    pending.state = 1;
    c.scheduled.push(pending);

    c.schedule_reminders({2031, 6, 2, 9, 50});  // exactly the first reminder: still scheduled
    ASSERT_EQ(c.scheduled.count, 3);
    const auto& kept = c.scheduled.as<ScheduledEntry>(0);
    EXPECT_EQ(kept.state, 2);
    const auto& r1 = c.scheduled.as<ScheduledEntry>(1);
    EXPECT_EQ(r1.fixture, 1);
    EXPECT_EQ(r1.hour * 100 + r1.minute, 950);
    EXPECT_EQ(r1.state, 1);
    EXPECT_EQ(r1.minus_one, -1);
    EXPECT_EQ(r1.minus_one64, -1);
    EXPECT_EQ(r1.owner, &c);
    const auto& r3 = c.scheduled.as<ScheduledEntry>(2);
    EXPECT_EQ(r3.fixture, 3);
    EXPECT_EQ(r3.day * 10000 + r3.hour * 100 + r3.minute, 90955);

    c.schedule_reminders({2031, 6, 2, 9, 51});  // past round 1's reminder: only round 3 again
    ASSERT_EQ(c.scheduled.count, 2);
    EXPECT_EQ(c.scheduled.as<ScheduledEntry>(1).fixture, 3);

    for (int i = 1; i < 4; ++i) reinterpret_cast<CalendarFixture*>(c.fixtures.at(i))->played = 1;
    c.schedule_reminders({2030, 1, 1, 0, 0});
    EXPECT_EQ(c.scheduled.count, 1);  // nothing unplayed: only the kept entry
}

}  // namespace
