#pragma once
// The calendar controller: the controller base built with a pool of 32 side states and list kind
// 4, with the overrides that start periods and schedule a reminder 10 minutes before the first
// fixture of each remaining round.
#include <cstdint>

#include "game/records/calendar_controller_base.h"

// A point in time compared as year, month, day, hour, minute.
struct CalendarMoment {
    int16_t year;
    uint8_t month, day, hour, minute;
};

class CalendarController : public CalendarControllerBase {
public:
    CalendarController() : CalendarControllerBase(32, 4) {}
    ~CalendarController() override = default;

    bool is_empty(int32_t n) const { return n < 1; }
    // Kind 1: the controller's fixed 8-character name; other kinds: null (the base's answer).
    const char* fixed_name(int32_t kind) const { return kind == 1 ? "Calendar" : nullptr; }
    // Removes the pending entries, has the base rebuild the period, then for each round from the
    // first unplayed listed fixture's round to the highest listed round appends a pending entry at
    // 10 minutes before that round's first listed fixture, when `now` is not later than it.
    // Rounds without a listed fixture are skipped.
    void schedule_reminders(const CalendarMoment& now);
    // The moment 10 minutes before a fixture's start (hour and day borrowed).
    static CalendarMoment reminder_time(const CalendarFixture& fixture);

    int32_t enabled = 1;
    uint16_t slot_count = 14;
};
