#pragma once
// The calendar controller: the controller base built with type code 32 and version 4, with the
// overrides that copy its setup, start periods, keep the sides' entry lists, describe it, reach
// its resources and schedule a reminder 10 minutes before the first fixture of each remaining
// round.
#include <cstdint>

#include "game/records/calendar_controller_base.h"

// A point in time compared as year, month, day, hour, minute.
struct CalendarMoment {
    int16_t year;
    uint8_t month, day, hour, minute;
};

class CalendarController : public CalendarControllerBase {
public:
    static constexpr int32_t kTypeCode = 32;
    static constexpr int32_t kVersion = 4;
    // The state key under which periods are named after their schedule entry.
    static constexpr uint16_t kNamedPeriodKey = 2021;
    static constexpr const char* kNamedPeriodFormat = "%s_period";
    static constexpr const char* kRulesPeriodFormat = "%s_rules_%d";
    static constexpr const char* kStateName = "Fixtures";
    static constexpr const char* kResourceName = "Calendar";

    CalendarController() : CalendarControllerBase(kTypeCode, kVersion, 0, 0, 0) {}
    ~CalendarController() override = default;

    // Copies the four setup values and appends every id of the setup's id list.
    void copy_setup(const ControllerSetup& setup);
    bool is_empty(int32_t n) const { return n < 1; }
    // Kind 1: the state record's flag byte; false for other kinds.
    bool state_flag(int32_t kind) const { return kind == 1 && state.flag != 0; }
    // Picks the schedule entry (16 when the mode byte is set, else level - 11) and keeps its code;
    // loads the period named after the entry (key 2021, the name kept in period_name) or after
    // the rules' format; calls the key change when the state key differs from the loaded one;
    // takes the start of the first listed fixture of round 0; names the state record; starts the
    // period with an empty id list. False, nothing changed, when the pick lies outside the schedule.
    bool begin_period();
    // begin_period, then the two markers 1 and 0.
    bool begin_period_marked();
    // Appends a new entry {0, 50, 0} to the list of the side state whose id is the state record's
    // (the oldest entry dropped when the list is full) and hands it to the base; null when no
    // occupied side state has that id.
    SideEntry* push_side_entry();
    // Kind 1: the controller's fixed 8-character name; other kinds: null (the base's answer).
    const char* fixed_name(int32_t kind) const { return kind == 1 ? "Calendar" : nullptr; }
    // The base's answer, then the mode field 2 for mode 0 and 0 for mode 1.
    void describe(ControllerDescription& out, int32_t mode) override;
    // The resource path "Calendar_32_4" handed to the base's open, save and drop operations.
    void open_resources();
    void save_resources();
    void drop_resources();
    // Removes the pending entries, has the base rebuild the period, then for each round from the
    // first unplayed listed fixture's round to the highest listed round appends a pending entry at
    // 10 minutes before that round's first listed fixture, when `now` is not later than it.
    // Rounds without a listed fixture are skipped.
    void schedule_reminders(const CalendarMoment& now);
    // The moment 10 minutes before a fixture's start (hour and day borrowed).
    static CalendarMoment reminder_time(const CalendarFixture& fixture);

    int32_t enabled = 1;
    uint16_t slot_count = 14;
    uint16_t period_code = 0;
    char period_name[kPeriodNameBytes] = {};
    CalendarMoment period_start = {0, 0, 0, 0, 0};

private:
    void resource_path(char (&out)[262]) const;
};

extern LuaBoundClass g_calendar_controller_class;
