#include "game/data/defs/calendar_controller.h"

#include <cstring>

namespace {

int64_t ordinal(const CalendarMoment& m) {
    return ((((static_cast<int64_t>(m.year) * 13 + m.month) * 32 + m.day) * 25 + m.hour) * 61) + m.minute;
}

}  // namespace

CalendarMoment CalendarController::reminder_time(const CalendarFixture& f) {
    CalendarMoment m{f.year, f.month, f.day, f.hour, f.minute};
    if (m.minute >= 10) {
        m.minute = static_cast<uint8_t>(m.minute - 10);
        return m;
    }
    m.minute = static_cast<uint8_t>(m.minute + 50);
    if (m.hour < 1) {
        m.hour = static_cast<uint8_t>(m.hour + 24);
        previous_day(m.year, m.month, m.day);
    }
    m.hour = static_cast<uint8_t>(m.hour - 1);
    return m;
}

void CalendarController::schedule_reminders(const CalendarMoment& now) {
    for (int32_t i = scheduled.count - 1; i >= 0; --i) {
        if (reinterpret_cast<const ScheduledEntry*>(scheduled.at(i))->state != 1) continue;
        std::memmove(scheduled.at(i), scheduled.at(i + 1), static_cast<size_t>(scheduled.count - i - 1) * sizeof(ScheduledEntry));
        --scheduled.count;
    }
    rebuild_period();
    auto fixture_at = [&](int32_t k) -> const CalendarFixture* {
        const uint16_t index = period.as<uint16_t>(k);
        return index < fixtures.count ? reinterpret_cast<const CalendarFixture*>(fixtures.at(index)) : nullptr;
    };
    int32_t first_unplayed = -1;
    int32_t highest = -1;
    for (int32_t k = 0; k < period.count; ++k) {
        const CalendarFixture* f = fixture_at(k);
        if (!f) continue;
        if (first_unplayed < 0 && !f->played) first_unplayed = k;
        if (f->round > highest) highest = f->round;
    }
    if (first_unplayed < 0) return;
    for (int32_t round = fixture_at(first_unplayed)->round; round <= highest; ++round) {
        int32_t first = -1;
        for (int32_t k = 0; k < period.count && first < 0; ++k)
            if (const CalendarFixture* f = fixture_at(k); f && f->round == round) first = k;
        if (first < 0) continue;
        const CalendarMoment at = reminder_time(*fixture_at(first));
        if (ordinal(now) > ordinal(at)) continue;
        ScheduledEntry e{};
        e.year = at.year;
        e.month = at.month;
        e.day = at.day;
        e.hour = at.hour;
        e.minute = at.minute;
        e.owner = this;
        e.state = 1;
        e.minus_one = -1;
        e.fixture = period.as<uint16_t>(first);
        e.minus_one64 = -1;
        if (!scheduled.push(e)) break;
    }
}
