#pragma once
// The least form of the calendar controller base: the dated fixtures of a period, the period's
// list of fixture indices, the scheduled entries and the date helper that derived controllers
// use. The full controller (side states, state records, loaders) grows here in place.
#include <cstdint>

#include "script/binding/dyn_array.h"

struct CalendarFixture {
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t round;
    uint8_t played;
};
static_assert(sizeof(CalendarFixture) == 8);

// A scheduled entry: {0, date, time, owner, state, -1, fixture, -1}; state 1 = pending.
struct ScheduledEntry {
    int32_t zero;
    int16_t year;
    uint8_t month;
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t pad[6];
    void* owner;
    int32_t state;
    int32_t minus_one;
    int32_t fixture;
    int32_t pad2;
    int64_t minus_one64;
};
static_assert(sizeof(ScheduledEntry) == 48);

class CalendarControllerBase {
public:
    CalendarControllerBase(int32_t side_pool, int32_t list_kind) : side_pool_(side_pool), list_kind_(list_kind) {
        fixtures.init(-1);
        period.init(-1);
        scheduled.init(-1);
    }
    virtual ~CalendarControllerBase() {
        fixtures.release();
        period.release();
        scheduled.release();
    }
    CalendarControllerBase(const CalendarControllerBase&) = delete;
    CalendarControllerBase& operator=(const CalendarControllerBase&) = delete;

    // Rebuilds the period's fixture list (the least base keeps the list as it is).
    virtual void rebuild_period() {}
    // The day before (year, month, day), across month and year ends.
    static void previous_day(int16_t& year, uint8_t& month, uint8_t& day) {
        if (day > 1) {
            --day;
            return;
        }
        if (month > 1) {
            --month;
        } else {
            month = 12;
            --year;
        }
        static constexpr uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        day = static_cast<uint8_t>(month == 2 && leap ? 29 : kDays[month - 1]);
    }

    int32_t side_pool() const { return side_pool_; }
    int32_t list_kind() const { return list_kind_; }

    DynArray<sizeof(CalendarFixture)> fixtures;  // the base's table of fixture records
    DynArray<2> period;                           // uint16 indices into fixtures
    DynArray<sizeof(ScheduledEntry)> scheduled;

private:
    int32_t side_pool_;
    int32_t list_kind_;
};
