/*
 * Exercises the calendar controller in plain C++ and, at the end, through Lua. Fixtures go into
 * one list, and period holds indices into it; reminder scheduling and the start of a period both
 * work from these two lists, so the tests fill them first. Beginning a period also needs the
 * schedule, the level, and the key and rules in the controller's state. PeriodFixture supplies the
 * lists and the rules, and the tests then set the rest. Side entries depend instead on the state's
 * id and the occupancy bits.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/data/defs/calendar_controller.h"
#include "game/records/match_rules.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(CalendarController, ConstructionAndFixedValues) {
    CalendarController c;
    EXPECT_EQ(c.type_code(), 32);
    EXPECT_EQ(c.version(), 4);
    EXPECT_EQ(c.enabled, 1);
    EXPECT_EQ(c.slot_count, 14);
    EXPECT_TRUE(c.is_empty(0));
    EXPECT_FALSE(c.is_empty(1));
    EXPECT_STREQ(c.fixed_name(1), "Calendar");
    EXPECT_EQ(c.fixed_name(2), nullptr);
}

// A start at 14:05 gives minute 55 of hour 13. Just after midnight the day is borrowed too, and on
// the first of a month the previous month's length counts: 1 March leads back to 28 February in
// 2031 and to the 29th in the leap year 2032.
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
    // These are positions in fixtures, not round numbers.
    for (uint16_t i : {0, 1, 2, 3}) c.period.push(i);
    ScheduledEntry done{};
    done.state = 2;
    c.scheduled.push(done);
    ScheduledEntry pending{};
    pending.state = 1;
    c.scheduled.push(pending);

    c.schedule_reminders({2031, 6, 2, 9, 50});  // exactly the first reminder: still scheduled
    // Three entries: the one in state 2 was kept, the pending one in state 1 was discarded, and
    // rounds 1 and 3 each got a new one.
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
    // Day, hour and minute folded into one number: the 9th at 09:55 is 90000 + 900 + 55.
    EXPECT_EQ(r3.day * 10000 + r3.hour * 100 + r3.minute, 90955);

    // Round 1 gets nothing at all now: its 15:00 fixture would still have a reminder ahead, at
    // 14:50, but only the first unplayed fixture of a round counts.
    c.schedule_reminders({2031, 6, 2, 9, 51});  // past round 1's reminder: only round 3 again
    ASSERT_EQ(c.scheduled.count, 2);
    EXPECT_EQ(c.scheduled.as<ScheduledEntry>(1).fixture, 3);

    for (int i = 1; i < 4; ++i) reinterpret_cast<CalendarFixture*>(c.fixtures.at(i))->played = 1;
    c.schedule_reminders({2030, 1, 1, 0, 0});
    EXPECT_EQ(c.scheduled.count, 1);  // nothing unplayed: only the kept entry
}

PeriodScheduleEntry schedule_entry(uint16_t code, const char* name) {
    PeriodScheduleEntry e{};
    e.code = code;
    // strnlen stops at the field's size, so a name that fills it is stored without a terminator; a
    // shorter one is followed by the zeros from the initialiser.
    std::memcpy(e.name, name, strnlen(name, sizeof e.name));
    return e;
}

TEST(CalendarController, CopySetupAndStateFlag) {
    CalendarController c;
    c.ids.push(int32_t{5});
    ControllerSetup setup{};
    for (int v = 0; v < 4; ++v) setup.values[v][15] = static_cast<uint8_t>(v + 1);
    const int32_t ids[] = {8, 9};
    setup.id_count = 2;
    setup.ids = ids;
    c.copy_setup(setup);
    EXPECT_EQ(c.setup_values[3][15], 4);
    ASSERT_EQ(c.ids.count, 3);
    // 5 was there before, then 8 and 9 were appended: 500 + 80 + 9.
    EXPECT_EQ(c.ids.as<int32_t>(0) * 100 + c.ids.as<int32_t>(1) * 10 + c.ids.as<int32_t>(2), 589);

    c.state.flag = 1;
    EXPECT_TRUE(c.state_flag(1));
    EXPECT_FALSE(c.state_flag(0));
    EXPECT_FALSE(c.state_flag(2));
    c.state.flag = 0;
    EXPECT_FALSE(c.state_flag(1));
}

// state.rules points at the rules member beside the controller, so a copied PeriodFixture would
// still refer to the original's rules. The schedule has 17 entries, with codes 100 to 116 and
// names e0 to e16.
struct PeriodFixture {
    CalendarController c;
    MatchRules rules{};
    PeriodFixture() {
        for (int k = 0; k < 17; ++k) c.schedule.push(schedule_entry(static_cast<uint16_t>(100 + k), ("e" + std::to_string(k)).c_str()));
        const CalendarFixture table[] = {
            {2031, 6, 1, 10, 0, 1, 0},   // round 1
            {2031, 6, 3, 14, 30, 0, 0},  // the first listed fixture of round 0
            {2031, 6, 4, 9, 0, 0, 0},
        };
        for (const CalendarFixture& f : table) c.fixtures.push(f);
        for (uint16_t i : {0, 1, 2}) c.period.push(i);
        rules.format = 3;
        c.state.rules = &rules;
    }
};

TEST(CalendarController, BeginPeriodByKeyAndIndex) {
    // The entry is level minus 11, so level 14 picks entry 3 and code 103, unless the mode byte
    // selects entry 16. With key 2021 the entry's name gets the suffix _period; with 2020 the
    // suffix is _rules_ and the rules' format, and period_name stays empty.
    struct Case {
        uint8_t level, mode;
        uint16_t key;
        uint16_t code;
        const char* loaded;
    } cases[] = {
        {11, 0, 2021, 100, "e0_period"},
        {14, 0, 2021, 103, "e3_period"},
        {12, 1, 2021, 116, "e16_period"},  // the mode byte picks entry 16
        {13, 0, 2020, 102, "e2_rules_3"},
    };
    for (const Case& k : cases) {
        PeriodFixture f;
        f.c.level = k.level;
        f.c.mode_byte = k.mode;
        f.c.state.key = k.key;
        f.c.ids.push(int32_t{4});
        ASSERT_TRUE(f.c.begin_period());
        EXPECT_EQ(f.c.period_code, k.code);
        EXPECT_STREQ(f.c.loaded_period, k.loaded);
        EXPECT_EQ(std::string(f.c.period_name), k.key == 2021 ? k.loaded : "");
        EXPECT_EQ(f.c.key_changes, 1);  // the base had loaded key 0
        // 30000 + 1400 + 30, from fixture 1: fixture 0 is passed over, although it starts earlier,
        // because it belongs to round 1.
        EXPECT_EQ(f.c.period_start.day * 10000 + f.c.period_start.hour * 100 + f.c.period_start.minute, 31430);
        EXPECT_STREQ(f.c.state.name, "Fixtures");
        EXPECT_EQ(f.c.period_starts, 1);
        EXPECT_EQ(f.c.started_with_ids, 0);
        EXPECT_EQ(f.c.markers[0], 0);
    }
}

TEST(CalendarController, BeginPeriodEdges) {
    PeriodFixture f;
    f.c.level = 10;  // pick -1: outside the schedule
    EXPECT_FALSE(f.c.begin_period());
    f.c.level = 28;  // pick 17: past the last entry
    EXPECT_FALSE(f.c.begin_period());
    EXPECT_EQ(f.c.period_starts, 0);
    EXPECT_STREQ(f.c.state.name, "");

    f.c.level = 11;
    f.c.state.key = 2021;
    f.c.loaded_key = 2021;  // same key: no key change
    std::strcpy(reinterpret_cast<PeriodScheduleEntry*>(f.c.schedule.at(0))->name, "abcdefghijklmnopqrstuvwxyz0123");
    ASSERT_TRUE(f.c.begin_period_marked());
    EXPECT_EQ(f.c.key_changes, 0);
    // The array is zero-filled beyond the literal, so memcmp also requires the rest of period_name
    // to be zero.
    const char expected[CalendarController::kPeriodNameBytes] = "abcdefghijklmnopqrstuvwxyz0123_period";
    EXPECT_EQ(std::memcmp(f.c.period_name, expected, sizeof expected), 0);
    EXPECT_EQ(f.c.markers[0], 1);
    EXPECT_EQ(f.c.markers[1], 0);
}

TEST(CalendarController, SideEntriesGoToTheStateSideAndDropTheOldest) {
    CalendarController c;
    c.side_states[3].id = 7;  // not occupied: never chosen
    c.side_states[5].id = 7;
    c.side_occupancy = 1u << 5;
    c.state.id = 7;
    for (int i = 0; i < SideState::kEntryCapacity; ++i) {
        SideEntry* e = c.push_side_entry();
        ASSERT_NE(e, nullptr);
        e->word = static_cast<uint64_t>(i);
    }
    EXPECT_EQ(c.side_states[3].count, 0);
    SideEntry* last = c.push_side_entry();
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(c.side_states[5].count, SideState::kEntryCapacity);
    // Making room moves the entries down by one, so a pointer returned by an earlier push now
    // refers to a different entry.
    EXPECT_EQ(c.side_states[5].entries[0].word, 1u);  // entry 0 dropped
    EXPECT_EQ(last, &c.side_states[5].entries[SideState::kEntryCapacity - 1]);
    EXPECT_EQ(last->first, 0);
    EXPECT_EQ(last->second, 50);
    EXPECT_EQ(last->word, 0u);
    c.state.id = 8;
    EXPECT_EQ(c.push_side_entry(), nullptr);
}

TEST(CalendarController, DescribeModesAndResourcePaths) {
    CalendarController c;
    for (auto [mode, field] : {std::pair{0, 2}, {1, 0}, {2, 0}}) {
        ControllerDescription d;
        // The 0xEE fill makes bytes that describe leaves unwritten stand out. Bytes 172 to 175 are
        // then put together as a little-endian integer.
        std::memset(d.bytes, 0xEE, sizeof d.bytes);
        c.describe(d, mode);
        EXPECT_EQ(d.bytes[172] | d.bytes[173] << 8 | d.bytes[174] << 16 | d.bytes[175] << 24, field) << mode;
        EXPECT_EQ(d.bytes[0], 0);
    }
    c.open_resources();
    c.save_resources();
    c.drop_resources();
    // The path joins the fixed name, the type code and the version with underscores.
    for (const char* path : c.resource_paths) EXPECT_STREQ(path, "Calendar_32_4");
}

using CalendarControllerScript = ScriptFixture;

TEST_F(CalendarControllerScript, PushedAsItsOwnClass) {
    CalendarController c;
    c.fixtures.push(CalendarFixture{2031, 1, 1, 0, 0, 0, 0});
    push_controller(L, &c);
    EXPECT_EQ(LuaBinding::descriptor_of(L, -1), &g_calendar_controller_class.descriptor);
    lua_setglobal(L, "c");
    EXPECT_EQ(number("c.type_code * 10 + c.version"), 324);
    EXPECT_EQ(number("c.fixture_count"), 1);
}

}  // namespace
