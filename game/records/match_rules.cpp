/*
 * Holds the editable rules of a cricket match: names, codes, over limits for each innings, day
 * parts and periods of overs. Setters for days, overs, innings, limits and periods store the new
 * value first and then run a repair pass. validate_limits checks the over limits against the day
 * total and goes on to layout_periods, which moves, trims or drops periods to suit. The bool they
 * return reports whether the settings fitted, but the record has been changed even when it is
 * false. Periods depend on limits: they survive only while both limits of each used innings pair
 * are non-zero.
 */
#include "game/records/match_rules.h"

#include <cstdio>
#include <cstring>

#include "platform/text/text_filter.h"
#include "platform/text/text_table.h"

namespace {

constexpr const char* kRulesTextKeys[] = {kRulesDefaultNameKey};
// The last argument is the number of entries in kRulesTextKeys, so it has to change along with the
// array.
const TextKeyList s_rules_text_keys("match rules", kRulesTextKeys, 1);

// The innings pairs the rules use: those below innings_per_side, of which only two exist.
int32_t used_pairs(const MatchRules& r) {
    return r.innings_per_side < MatchRules::kPairCount ? r.innings_per_side : MatchRules::kPairCount;
}

int32_t used_periods(const MatchRules& r) {
    return r.period_count < MatchRules::kPeriodCount ? r.period_count : MatchRules::kPeriodCount;
}

// Cuts the text to size - 1 bytes so a terminator always remains, and a null text gives an empty
// string. The buffer is cleared before the copy, so text must not point into dst. Clearing it
// whole also leaves no bytes of a longer old text behind the new one.
void copy_text(char* dst, int32_t size, const char* text) {
    int32_t n = 0;
    while (text && n < size - 1 && text[n]) ++n;
    std::memset(dst, 0, static_cast<size_t>(size));
    if (n) std::memcpy(dst, text, static_cast<size_t>(n));
}

bool texts_equal(const char* a, const char* b, size_t size) { return std::strncmp(a, b, size) == 0; }

}  // namespace

MatchRules::MatchRules() {
    id = -1;
    std::memset(name, 0, sizeof name);
    std::memset(short_name, 0, sizeof short_name);
    codes.init();
    std::memset(codes.codes, 0, sizeof codes.codes);
    for (MatchRulesEntry& e : periods) e.init();
    for (OverLimitPair& p : over_limits) p = {0, 0};
    for (DayPart& d : day_parts) d = {0, 10};
    // Part 0 starts with the whole day, matching overs_per_day below, so check_day_parts finds
    // nothing to correct in a fresh record.
    day_parts[0].overs = 100;
    word1 = 0;
    word2 = 80;
    word3 = 720;
    byte0 = 0;
    choice1 = 1;
    choice2 = 2;
    innings_per_side = 1;
    wickets = 10;
    byte1 = 1;
    byte2 = 1;
    byte3 = 2;
    byte4 = 1;
    period_count = 0;
    innings_mode = 2;
    choice3 = 0;
    byte5 = 0;
    byte6 = 9;
    byte7 = 2;
    byte8 = 9;
    days = 1;
    balls_per_over = 6;
    byte9 = 1;
    byte10 = 1;
    overs_per_day = 100;
    keep_name = 0;
    refresh_name = 0;
    flag1 = 1;
    flag2 = flag3 = flag4 = flag5 = flag6 = flag7 = flag8 = flag9 = flag10 = 0;
    format = static_cast<uint8_t>(MatchFormat::Derive);
    // Has to follow codes.init(), since it inserts the one default code into that list.
    reset_codes();
}

// Copies the record field by field, with the code count clamped to the capacity. Code slots past
// the copied count keep their old bytes, which does no harm to equals because it compares only the
// counted ones.
MatchRules& MatchRules::assign(const MatchRules& src) {
    if (&src == this) return *this;
    id = src.id;
    std::memcpy(name, src.name, sizeof name);
    std::memcpy(short_name, src.short_name, sizeof short_name);
    codes.count = 0;
    const int32_t n = src.codes.count < kCodeCapacity ? src.codes.count : kCodeCapacity;
    for (int32_t i = 0; i < n; ++i) codes.codes[i] = src.codes.codes[i];
    codes.count = n;
    std::memcpy(periods, src.periods, sizeof periods);
    std::memcpy(over_limits, src.over_limits, sizeof over_limits);
    std::memcpy(day_parts, src.day_parts, sizeof day_parts);
    // Every setting from word1 to format, which lie together at the end of the record.
    std::memcpy(&word1, &src.word1, offsetof(MatchRules, format) + 1 - offsetof(MatchRules, word1));
    return *this;
}

// Compares settings in byte ranges that depend on the order of the fields in the record. The
// ranges stop before byte9 and before flag8, so a difference in either of those does not make two
// records unequal. A field added inside a range joins the comparison without any change here.
bool MatchRules::equals(const MatchRules& o) const {
    if (id != o.id) return false;
    if (!texts_equal(name, o.name, sizeof name) || !texts_equal(short_name, o.short_name, sizeof short_name)) {
        return false;
    }
    if (byte0 != o.byte0 || word1 != o.word1 || word2 != o.word2 || word3 != o.word3) return false;
    // choice1 .. balls_per_over, then overs_per_day .. flag7, then flag10.
    if (std::memcmp(&choice1, &o.choice1, offsetof(MatchRules, byte9) - offsetof(MatchRules, choice1)) != 0) {
        return false;
    }
    if (std::memcmp(&overs_per_day, &o.overs_per_day, offsetof(MatchRules, flag8) - offsetof(MatchRules, overs_per_day)) !=
        0) {
        return false;
    }
    if (flag10 != o.flag10) return false;
    for (int32_t i = 0; i < kPeriodCount; ++i) {
        const MatchRulesEntry& a = periods[i];
        const MatchRulesEntry& b = o.periods[i];
        if (a.value != b.value || a.kind != b.kind || a.first_over != b.first_over || a.last_over != b.last_over ||
            a.length != b.length) {
            return false;
        }
    }
    for (int32_t i = 0; i < kPairCount; ++i) {
        if (over_limits[i].overs_first != o.over_limits[i].overs_first ||
            over_limits[i].overs_second != o.over_limits[i].overs_second) {
            return false;
        }
    }
    for (int32_t i = 0; i < kDayPartCount; ++i) {
        if (day_parts[i].overs != o.day_parts[i].overs || day_parts[i].aux != o.day_parts[i].aux) return false;
    }
    if (codes.count != o.codes.count) return false;
    // Bounds the comparison to the array even if count is larger, and a count of zero makes the
    // lists equal without reading them.
    const int32_t n = codes.count < kCodeCapacity ? codes.count : kCodeCapacity;
    return n <= 0 || std::memcmp(codes.codes, o.codes.codes, static_cast<size_t>(n) * sizeof(Code7)) == 0;
}

// ---- names ---------------------------------------------------------------------------------

void MatchRules::set_name(const char* text) { copy_text(name, kNameBytes, text); }
void MatchRules::set_short_name(const char* text) { copy_text(short_name, kShortNameBytes, text); }

// A name with keep_name set is replaced only when keep_if_locked is false and refresh_name is set.
// With keep_name clear, the default always replaces it. If the lookup finds no text, the name
// becomes empty.
void MatchRules::apply_default_name(bool keep_if_locked) {
    if (keep_name && (keep_if_locked || !refresh_name)) return;
    NameHandle** text = text_lookup(NameArg(kRulesDefaultNameKey));
    set_name(text && *text ? (*text)->c_str() : "");
}

// Gives the pool's empty string, with a reference added, when the filter's test is false.
// Otherwise it interns the formatted name. snprintf cuts the result to 260 characters, so the
// length is measured from the buffer and not taken from its return value.
NameHandle* MatchRules::filtered_name(const TextFilter& filter) const {
    const NameArg text = name_arg();
    if (!filter.test(text.text)) return name_add_ref(StringPool::instance().empty());
    char shown[261];
    std::snprintf(shown, sizeof shown, kRulesFilteredNameFormat, text.text);
    return StringPool::instance().intern(shown, static_cast<uint32_t>(std::strlen(shown)));
}

// ---- codes ---------------------------------------------------------------------------------

RulesCode* MatchRules::find_code(int32_t index) {
    if (index < 0 || index >= codes.count) return nullptr;
    return reinterpret_cast<RulesCode*>(codes.codes[index].bytes);
}
const RulesCode* MatchRules::find_code(int32_t index) const { return const_cast<MatchRules*>(this)->find_code(index); }

void MatchRules::reset_codes() {
    codes.count = 0;
    if (Code7* slot = codes.insert_at(0)) std::memcpy(slot->bytes, &kDefaultRulesCode, sizeof(Code7));
}

// The first byte of each stored code is its key, and add_code relies on this to keep new keys
// unique.
bool MatchRules::code_key_used(uint8_t key) const {
    for (int32_t i = 0; i < codes.count && i < kCodeCapacity; ++i) {
        if (codes.codes[i].bytes[0] == key) return true;
    }
    return false;
}

// Appends a code under the lowest free key: with 0, 1 and 3 taken, the new one gets 2. Nothing is
// added when all keys are in use or the list gives no slot.
void MatchRules::add_code() {
    uint8_t k = 0;
    while (k < kRulesCodeKeyCount && code_key_used(k)) ++k;
    if (k >= kRulesCodeKeyCount) return;
    Code7* slot = codes.insert_at(codes.count);
    if (!slot) return;
    const RulesCode code{k, 0, 0, 0, 0, 1, 0};
    std::memcpy(slot->bytes, &code, sizeof(Code7));
}

// Fills the gap with the last code instead of shifting the rest, so order is not kept: removing
// index 1 of 4 moves the code at index 3 to index 1.
void MatchRules::remove_code(int32_t index) {
    if (index < 0 || index >= codes.count) return;
    codes.codes[index] = codes.codes[codes.count - 1];
    codes.count -= 1;
}

// ---- format and over limits ----------------------------------------------------------------

uint8_t MatchRules::format_of(bool derive) const {
    if (!derive && format != static_cast<uint8_t>(MatchFormat::Derive)) return format;
    if (wickets != 10) return static_cast<uint8_t>(MatchFormat::Custom);
    for (int32_t r = 0; r < used_pairs(*this); ++r) {
        if (over_limits[r].overs_first != over_limits[r].overs_second) return static_cast<uint8_t>(MatchFormat::Custom);
    }
    if (innings_per_side == 2) return static_cast<uint8_t>(MatchFormat::TwoInnings);
    const uint16_t limit = over_limits[0].overs_first;
    if (limit == 20) return static_cast<uint8_t>(MatchFormat::Limited20);
    return static_cast<uint8_t>(limit > 20 ? MatchFormat::LimitedLong : MatchFormat::Custom);
}

// Slots count innings in order, two to a pair, so slot 2 is the first innings of pair 1. A zero
// limit means unlimited, and the answer is then the overs left in the match: 5 days of 90 with 120
// used leaves 330. Slots beyond the innings in play return 1.
int32_t MatchRules::overs_limit(int32_t slot, int32_t overs_used) const {
    if (slot >= 2 * static_cast<int32_t>(innings_per_side)) return 1;
    // Days and overs a day are small; only the overs used can take the difference out of range.
    const int64_t wide = static_cast<int64_t>(days) * overs_per_day - overs_used;
    const int32_t left = wide < INT32_MIN ? INT32_MIN : (wide > INT32_MAX ? INT32_MAX : static_cast<int32_t>(wide));
    int32_t value = left;
    switch (slot) {
        case 0: value = over_limits[0].overs_first; break;
        case 1: value = over_limits[0].overs_second; break;
        case 2: value = over_limits[1].overs_first; break;
        case 3: value = over_limits[1].overs_second; break;
        default: break;
    }
    return value == 0 ? left : value;
}

// Needs both limits of the slot's pair to be set, not just the one for that slot. Slots 2 and 3
// both look at pair 1.
bool MatchRules::innings_limited(int32_t slot) const {
    const int32_t pair = slot / 2;
    if (pair < 0 || pair >= kPairCount) return false;
    return over_limits[pair].overs_first != 0 && over_limits[pair].overs_second != 0;
}

bool MatchRules::all_innings_limited() const {
    for (int32_t r = 0; r < used_pairs(*this); ++r) {
        if (over_limits[r].overs_first == 0 || over_limits[r].overs_second == 0) return false;
    }
    return true;
}

bool MatchRules::equal_limits() const {
    for (int32_t r = 0; r < used_pairs(*this); ++r) {
        if (over_limits[r].overs_first != over_limits[r].overs_second) return false;
    }
    return true;
}

// Zero limits are skipped because they mean no limit. When none is set, the result stays at the
// day total.
uint16_t MatchRules::shortest_limit() const {
    uint16_t shortest = day_total();
    for (int32_t r = 0; r < used_pairs(*this); ++r) {
        for (uint16_t v : {over_limits[r].overs_first, over_limits[r].overs_second}) {
            if (v != 0 && v < shortest) shortest = v;
        }
    }
    return shortest;
}

// Room is what the other limits leave free, so the old value of this limit is added back first.
// With a total of 100 and limits of 40 and 40, room is 100 - 80 + 40 = 60, and a request for 70 is
// stored as 60. The pair index is not checked here. Setting a limit to 0 also costs the match its
// periods, through layout_periods.
bool MatchRules::set_limit(uint16_t overs, int32_t pair, bool first) {
    uint16_t& target = first ? over_limits[pair].overs_first : over_limits[pair].overs_second;
    const uint16_t room = static_cast<uint16_t>(day_total() - reserved_overs() + target);
    target = overs < room ? overs : room;
    return validate_limits();
}
bool MatchRules::set_limit_first(uint16_t overs, int32_t pair) { return set_limit(overs, pair, true); }
bool MatchRules::set_limit_second(uint16_t overs, int32_t pair) { return set_limit(overs, pair, false); }

uint8_t MatchRules::scaled_setting_class() const {
    if (days != 1) return 2;
    // Half the overs is cut to a whole number first, so the step falls at 60 overs: 59 gives 29
    // and class 0, while 60 gives 30 and class 1.
    return static_cast<int32_t>(overs_per_day * 0.5) >= 30 ? 1 : 0;
}

// ---- days, overs and innings ---------------------------------------------------------------

bool MatchRules::set_overs_per_day(uint8_t v) {
    overs_per_day = v;
    // Both checks also repair the record, so each runs into its own variable; joining the calls
    // with && would skip the second after a failure.
    const bool parts_ok = check_day_parts();
    const bool limits_ok = validate_limits();
    return parts_ok && limits_ok;
}

bool MatchRules::set_days(uint8_t v) {
    days = v;
    return validate_limits();
}

bool MatchRules::change_innings_per_side(uint8_t v) {
    innings_per_side = v;
    // Going from one innings to two brings pair 1 into use. If its limits are still zero, this
    // call drops all periods and returns false.
    return layout_periods();
}

bool MatchRules::change_innings_mode(uint8_t mode) {
    innings_mode = mode;
    // Done before the layout, which works from the number of innings a side.
    if (mode == 0 && innings_per_side == 2) innings_per_side = 1;
    return layout_periods();
}

// ---- day parts -----------------------------------------------------------------------------

uint8_t MatchRules::part_count() const {
    uint8_t n = 0;
    for (const DayPart& d : day_parts) n += d.overs != 0;
    return n;
}

// Shares the day evenly and gives the remainder to part 0: 75 overs in 2 parts become 38 and 37.
// For n up to kDayPartCount the parts add up to overs_per_day.
void MatchRules::split_day(uint8_t n) {
    // Splitting into no parts would divide by zero; it leaves the day as it is.
    if (n == 0) return;
    const uint8_t share = static_cast<uint8_t>(overs_per_day / n);
    for (DayPart& d : day_parts) {
        d.overs = share;
        if (d.aux == 0) d.aux = 20;
    }
    // Clears the slots past n, which the loop above has also filled. Their aux becomes 0, so a
    // later split that uses them gives them 20 again.
    for (int32_t i = n; i < kDayPartCount; ++i) day_parts[i] = {0, 0};
    day_parts[0].overs = static_cast<uint8_t>(day_parts[0].overs + overs_per_day % n);
}

// Keeps the day's total by moving the difference to the last used part: with 50 and 50, setting
// part 0 to 60 leaves part 1 at 40. The parts are counted after the write, so when the last part
// is set to 0 its overs go to the part before it.
void MatchRules::set_part_overs(int32_t index, uint8_t overs) {
    const uint8_t old = day_parts[index].overs;
    day_parts[index].overs = overs;
    const uint8_t n = part_count();
    // With no used part left, part 0 takes the difference back as the last one.
    const int32_t last = n == 0 ? 0 : n - 1;
    day_parts[last].overs = static_cast<uint8_t>(day_parts[last].overs + (old - overs));
}

// ---- periods -------------------------------------------------------------------------------

bool MatchRules::set_period_first_over(uint16_t over, int32_t index) {
    MatchRulesEntry& p = periods[index];
    p.first_over = over;
    // A floating period is defined by its start and length, so its end follows: length 10 from
    // over 5 ends at over 14. Other kinds keep their own last_over, and length is then the least
    // number of overs the window must hold.
    if (p.kind == MatchRulesEntry::kFloating) p.last_over = static_cast<uint16_t>(p.length - 1 + over);
    return layout_periods();
}

bool MatchRules::set_period_last_over(uint16_t over, int32_t index) {
    periods[index].last_over = over;
    return layout_periods();
}

bool MatchRules::set_period_length(uint16_t overs, int32_t index) {
    MatchRulesEntry& p = periods[index];
    if (p.kind == MatchRulesEntry::kFloating) {
        // Trimmed before last_over is worked out, so the period cannot run into the next one or
        // past the end of the match.
        const uint16_t room = period_room(index);
        if (overs > room) overs = room;
    }
    p.length = overs;
    if (p.kind == MatchRulesEntry::kFloating) p.last_over = static_cast<uint16_t>(p.first_over + overs - 1);
    return layout_periods();
}

bool MatchRules::set_period_kind(uint8_t kind, int32_t index) {
    MatchRulesEntry& p = periods[index];
    p.kind = kind;
    // On becoming floating, the length decides the end and the old last_over is lost.
    if (kind == MatchRulesEntry::kFloating) p.last_over = static_cast<uint16_t>(p.length - 1 + p.first_over);
    return layout_periods();
}

// A count of 0 clears the over limits too and returns false. Counts above kPeriodCount are stored,
// but only the first kPeriodCount periods are laid out.
bool MatchRules::set_period_count(uint8_t n) {
    period_count = n;
    if (n == 0) {
        for (OverLimitPair& p : over_limits) p = {0, 0};
        return false;
    }
    return layout_periods();
}

// ---- period layout -------------------------------------------------------------------------

uint16_t MatchRules::reserved_overs() const {
    uint16_t sum = 0;
    for (int32_t r = 0; r < used_pairs(*this); ++r) {
        sum = static_cast<uint16_t>(sum + over_limits[r].overs_first + over_limits[r].overs_second);
    }
    return sum;
}

uint16_t MatchRules::overs_left() const { return static_cast<uint16_t>(day_total() - reserved_overs()); }

// When every used innings is limited, the match is as long as the limits together, which can be
// shorter than the day total. layout_periods places periods within this length.
uint16_t MatchRules::match_total() const { return all_innings_limited() ? reserved_overs() : day_total(); }

// Counts overs from this period's start up to the next period's start, or to the end of the match
// for the last one. Starts at 1 and 11 give room for 10. The periods must be in ascending order
// for the subtraction to hold.
uint16_t MatchRules::period_room(int32_t index) const {
    const uint16_t end = index + 1 < used_periods(*this) ? static_cast<uint16_t>(periods[index + 1].first_over - 1)
                                                         : match_total();
    return static_cast<uint16_t>(end - periods[index].first_over + 1);
}

// Fits the parts into the day from part 0 on, stopping at the first empty one. With 60 overs,
// parts of 50 and 30 become 50 and 10 and still return true; parts of 60 and 30 lose the second
// and return false. Overs left unassigned go to part 0.
bool MatchRules::check_day_parts() {
    uint8_t left = overs_per_day;
    bool ok = true;
    for (DayPart& d : day_parts) {
        if (d.overs == 0) break;
        if (left == 0) {
            d.overs = 0;
            ok = false;
        } else if (d.overs > left) {
            d.overs = left;
            left = 0;
        } else {
            left = static_cast<uint8_t>(left - d.overs);
        }
    }
    if (left > 0) {
        day_parts[0].overs = static_cast<uint8_t>(day_parts[0].overs + left);
        return true;
    }
    return ok;
}

// Places the periods in order within the match, numbering overs from 1. The first pass settles the
// starts and the second trims floating lengths. Without a limit on every used innings there is no
// fixed length to place them in, so all are dropped.
bool MatchRules::layout_periods() {
    if (period_count == 0) return true;
    if (!all_innings_limited()) {
        period_count = 0;
        return false;
    }
    const uint16_t total = match_total();
    const int32_t n = used_periods(*this);
    bool ok = true;
    uint32_t next_free = 1;
    for (int32_t i = 0; i < n; ++i) {
        MatchRulesEntry& p = periods[i];
        // A period that overlaps the one before, or starts past the end, moves to the next free
        // over and keeps its length. If period 0 covers 1 to 10, a period of length 5 starting at
        // 8 moves to 11 to 15.
        if (p.first_over > total || p.first_over < next_free) {
            p.first_over = static_cast<uint16_t>(next_free);
            p.last_over = static_cast<uint16_t>(p.first_over + p.length - 1);  // moving alone is no fault
        }
        // Still past the end after the move means no overs are free, so this period and all later
        // ones are dropped.
        if (p.first_over > total) {
            period_count = static_cast<uint8_t>(i);
            return false;
        }
        if (p.kind != MatchRulesEntry::kFloating) {
            if (p.last_over > total) p.last_over = total;
            // A window shorter than its required length is reported but left as it is.
            if (p.last_over < p.first_over || p.last_over - p.first_over + 1 < p.length) ok = false;
        }
        next_free = static_cast<uint32_t>(p.last_over) + 1;
    }
    // Needs a pass of its own because period_room reads the start of the next period, which the
    // first pass may still move.
    for (int32_t i = 0; i < n; ++i) {
        MatchRulesEntry& p = periods[i];
        if (p.kind != MatchRulesEntry::kFloating) continue;
        const uint16_t room = period_room(i);
        if (p.length > room) {
            p.length = room;
            p.last_over = static_cast<uint16_t>(p.first_over + room - 1);
            ok = false;
        }
    }
    return ok;
}

// When the limits add up to more than the day total, all used pairs are cleared instead of
// trimmed. The layout runs after that in either case, and cleared limits make it drop the periods
// as well.
bool MatchRules::validate_limits() {
    bool ok = true;
    if (day_total() < reserved_overs()) {
        for (int32_t r = 0; r < used_pairs(*this); ++r) over_limits[r] = {0, 0};
        ok = false;
    }
    const bool laid_out = layout_periods();
    return ok && laid_out;
}

int32_t MatchRules_overs_limit_forward(const MatchRules& rules, int32_t slot, int32_t overs_used) {
    return rules.overs_limit(slot, overs_used);
}
bool MatchRules_innings_limited_forward(const MatchRules& rules, int32_t slot) { return rules.innings_limited(slot); }
