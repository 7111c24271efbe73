/*
 * Starts calendar periods and plans reminders over lists kept by the base. The period list holds
 * indices into the fixtures, so each lookup checks the index first. Starting a period picks a
 * schedule entry, loads the period under a name built from it, and only then reads the list for
 * the start time. Scheduling has the base rebuild that list before deriving new pending entries
 * from it. The resource operations share one path builder.
 */
#include "game/data/defs/calendar_controller.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "game/records/match_rules.h"
#include "script/binding/instance_identity.h"
#include "script/binding/lua_class.h"

namespace {

// Packs the parts so that comparing two numbers compares year, month, day, hour and minute in
// turn. Each factor exceeds the largest value of the part added after it. The result is not a
// count of minutes: month 1, day 31, 23:59 adds 97537 to the year's share and month 2, day 1,
// 00:00 adds 99125, so differences mean nothing.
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
    // Borrows an hour: 18:05 becomes minute 55 of hour 17.
    m.minute = static_cast<uint8_t>(m.minute + 50);
    // The 24 is added before the hour is taken off, so the unsigned hour never drops below 0:
    // 00:05 becomes 23:55 of the previous day.
    if (m.hour < 1) {
        m.hour = static_cast<uint8_t>(m.hour + 24);
        previous_day(m.year, m.month, m.day);
    }
    m.hour = static_cast<uint8_t>(m.hour - 1);
    return m;
}

void CalendarController::schedule_reminders(const CalendarMoment& now) {
    // Going backwards, a removal shifts only entries already visited, so none is missed. Entries
    // in a state other than 1 stay.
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
    // first_unplayed was set only where the lookup succeeded, so it is dereferenced unchecked. A
    // round's time comes from its first listed fixture even if that one has been played.
    for (int32_t round = fixture_at(first_unplayed)->round; round <= highest; ++round) {
        int32_t first = -1;
        for (int32_t k = 0; k < period.count && first < 0; ++k)
            if (const CalendarFixture* f = fixture_at(k); f && f->round == round) first = k;
        if (first < 0) continue;
        const CalendarMoment at = reminder_time(*fixture_at(first));
        // A moment already past skips just this round, as later rounds may still lie ahead. For a
        // 20:00 fixture, 19:50 still gets an entry and 19:51 does not.
        if (ordinal(now) > ordinal(at)) continue;
        ScheduledEntry e{};
        e.year = at.year;
        e.month = at.month;
        e.day = at.day;
        e.hour = at.hour;
        e.minute = at.minute;
        e.owner = this;
        // State 1 is what the removal loop above looks for; without it the next call would add
        // duplicates.
        e.state = 1;
        e.minus_one = -1;
        e.fixture = period.as<uint16_t>(first);
        e.minus_one64 = -1;
        if (!scheduled.push(e)) break;
    }
}

// The ids are added after those already held, and the first failed push drops the rest.
void CalendarController::copy_setup(const ControllerSetup& setup) {
    std::memcpy(setup_values, setup.values, sizeof setup_values);
    if (!setup.ids) return;
    for (int32_t i = 0; i < setup.id_count; ++i)
        if (!ids.push(setup.ids[i])) break;
}

bool CalendarController::begin_period() {
    // Level 11 picks entry 0; level 10 gives -1 and is refused before anything is changed.
    const int32_t pick = mode_byte ? 16 : static_cast<int32_t>(level) - 11;
    if (pick < 0 || pick >= schedule.count) return false;
    const PeriodScheduleEntry& entry = schedule.as<PeriodScheduleEntry>(pick);
    // The stored name may fill its field with no terminator, so the copy has one extra zero byte.
    char entry_name[sizeof entry.name + 1] = {};
    std::memcpy(entry_name, entry.name, sizeof entry.name);
    period_code = entry.code;
    if (state.key == kNamedPeriodKey) {
        char name[PathString::kCapacity + 1];
        std::snprintf(name, sizeof name, kNamedPeriodFormat, entry_name);
        std::memset(period_name, 0, sizeof period_name);
        // A longer name is cut to the field and may leave no terminator there, hence the
        // terminated copy passed to the load.
        std::memcpy(period_name, name, strnlen(name, sizeof period_name));
        char kept[sizeof period_name + 1] = {};
        std::memcpy(kept, period_name, sizeof period_name);
        load_period(kept, ids);
    } else {
        char name[PathString::kCapacity + 1];
        std::snprintf(name, sizeof name, kRulesPeriodFormat, entry_name, state.rules ? state.rules->format_of(false) : 0);
        load_period(name, ids);
    }
    if (state.key != loaded_key) key_changed();
    for (int32_t k = 0; k < period.count; ++k) {
        const uint16_t index = period.as<uint16_t>(k);
        if (index >= fixtures.count) continue;
        const CalendarFixture& f = *reinterpret_cast<const CalendarFixture*>(fixtures.at(index));
        // When no listed fixture has round 0, period_start keeps its earlier value.
        if (f.round != 0) continue;
        period_start = {f.year, f.month, f.day, f.hour, f.minute};
        break;
    }
    std::memset(state.name, 0, sizeof state.name);
    std::strncpy(state.name, kStateName, sizeof state.name - 1);
    DynArray<4> empty;
    empty.init(-1);
    start_period(empty);
    return true;
}

// The markers are set even when begin_period returns false.
bool CalendarController::begin_period_marked() {
    const bool begun = begin_period();
    markers[0] = 1;
    markers[1] = 0;
    return begun;
}

// The returned pointer refers to a place in the list, so once a later push shifts a full list it
// refers to a different entry.
SideEntry* CalendarController::push_side_entry() {
    SideState* side = side_state_of(state.id);
    if (!side) return nullptr;
    if (side->count >= side->capacity) {
        std::memmove(&side->entries[0], &side->entries[1], sizeof(SideEntry) * (SideState::kEntryCapacity - 1));
        side->count = side->capacity - 1;
    }
    SideEntry& entry = side->entries[side->count++];
    entry = {0, 50, 0};
    fill_side_entry(entry);
    return &entry;
}

// The base runs first so that the mode field set here is the one that remains; other modes keep
// the base's answer.
void CalendarController::describe(ControllerDescription& out, int32_t mode) {
    CalendarControllerBase::describe(out, mode);
    if (mode == 0) out.set_mode_field(2);
    if (mode == 1) out.set_mode_field(0);
}

// The version is part of the path, so raising kVersion makes all three operations use a new
// resource name.
void CalendarController::resource_path(char (&out)[262]) const {
    std::snprintf(out, sizeof out, kNameFormat, kResourceName, kTypeCode, kVersion);
}
void CalendarController::open_resources() {
    char path[262];
    resource_path(path);
    open_resource(path);
}
void CalendarController::save_resources() {
    char path[262];
    resource_path(path);
    save_resource(path);
}
void CalendarController::drop_resources() {
    char path[262];
    resource_path(path);
    drop_resource(path);
}

// The script class: the base's members under the derived name; an engine object of this class
// would be pushed as it (push_controller), but nothing in the running engine makes one, and
// scripts cannot construct it.
LuaBoundClass g_calendar_controller_class;

namespace {

const LuaClassSpec kCalendarControllerSpec{.name = "CalendarController",
                                           .bound = &g_calendar_controller_class,
                                           .base = &g_controller_base_class,
                                           .alignment = 8,
                                           .identity = LuaTypeIdentity::kFromInstance,
                                           .read_identity = lua_instance_identity<CalendarController>};
LUA_REGISTER_CLASS(kCalendarControllerSpec);

}  // namespace
