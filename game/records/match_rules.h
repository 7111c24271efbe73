#pragma once
// The rules of a match: innings, wickets, days and overs, the over limits of every innings pair,
// the day parts, up to four periods of overs, a short list of seven-byte codes and several dozen
// small settings. A plain value with no heap storage: copied with assign, compared with equals,
// saved field by field by name (match_rules_schema.cpp) and bound to scripts
// (match_rules_script.cpp).
#include <cstddef>
#include <cstdint>

#include "records/layouts/counted_arrays.h"
#include "script/binding/name_handle.h"

struct TextFilter;

// The match format MatchRules::format answers; callers index per-format tables with 0 to 3.
enum class MatchFormat : uint8_t { TwoInnings = 0, LimitedLong = 1, Limited20 = 2, Custom = 3, Derive = 4 };

// One code: seven single bytes, compared and copied as a whole.
struct RulesCode {
    uint8_t key;  // a RulesCodeKey value, 0 to 47
    uint8_t attr1;
    uint8_t attr2;
    uint8_t attr3;
    uint8_t attr4;
    uint8_t flag;
    uint8_t attr6;
};
static_assert(sizeof(RulesCode) == 7 && sizeof(RulesCode) == sizeof(Code7));

constexpr uint8_t kRulesCodeKeyCount = 48;
constexpr RulesCode kDefaultRulesCode{26, 0, 0, 0, 0, 1, 0};

// A restriction in force over a numbered range (a period of overs): a maximum count and the range
// given by its first and last numbers or, in mode 2 (floating), by its first number and length:
// then last follows first + length - 1 whenever mode, first or length is set. The second name
// of each field is the one the match rules' own operations use.
struct MatchRulesEntry {
    static constexpr uint8_t kFloating = 2;
    union {
        uint8_t max_count;
        uint8_t value;
    };
    union {
        uint8_t mode;  // a RangeMode value
        uint8_t kind;
    };
    union {
        uint16_t first;
        uint16_t first_over;
    };
    union {
        uint16_t last;
        uint16_t last_over;
    };
    uint16_t length;

    MatchRulesEntry& init() {
        max_count = 3;
        mode = 1;
        first = 1;
        last = 1;
        length = 1;
        return *this;
    }
    // The setters keep last = first + length - 1 (16-bit, wrapping) while the mode is 2.
    void set_mode(uint8_t v) {
        mode = v;
        if (v == kFloating) last = static_cast<uint16_t>(length + first - 1);
    }
    void set_first(uint16_t v) {
        first = v;
        if (mode == kFloating) last = static_cast<uint16_t>(v + length - 1);
    }
    void set_last(uint16_t v) { last = v; }
    void set_length(uint16_t v) {
        length = v;
        if (mode == kFloating) last = static_cast<uint16_t>(first + v - 1);
    }
};
static_assert(sizeof(MatchRulesEntry) == 8 && offsetof(MatchRulesEntry, first) == 2 &&
              offsetof(MatchRulesEntry, last) == 4 && offsetof(MatchRulesEntry, length) == 6);

// The over limits of innings pair r: slots 2r and 2r + 1; 0 means no limit.
struct OverLimitPair {
    uint16_t overs_first;
    uint16_t overs_second;
};
static_assert(sizeof(OverLimitPair) == 4);

// A part of the day's overs; 0 overs marks a part not in use (used parts come first).
struct DayPart {
    uint8_t overs;
    uint8_t aux;
};
static_assert(sizeof(DayPart) == 2);

struct MatchRules {
    static constexpr int32_t kCodeCapacity = 4;
    static constexpr int32_t kPeriodCount = 4;
    static constexpr int32_t kPairCount = 2;
    static constexpr int32_t kDayPartCount = 4;
    static constexpr int32_t kNameBytes = 40;
    static constexpr int32_t kShortNameBytes = 16;

    int32_t id;
    char name[kNameBytes];
    char short_name[kShortNameBytes];
    CodeList7<kCodeCapacity> codes;
    MatchRulesEntry periods[kPeriodCount];
    OverLimitPair over_limits[kPairCount];
    DayPart day_parts[kDayPartCount];
    uint16_t word1;
    uint16_t word2;
    uint16_t word3;
    uint8_t byte0;
    uint8_t choice1;
    uint8_t choice2;
    uint8_t innings_per_side;
    uint8_t wickets;
    uint8_t byte1;
    uint8_t byte2;
    uint8_t byte3;
    uint8_t byte4;
    uint8_t period_count;
    uint8_t innings_mode;
    uint8_t choice3;
    uint8_t byte5;
    uint8_t byte6;
    uint8_t byte7;
    uint8_t byte8;
    uint8_t days;
    uint8_t balls_per_over;
    uint8_t byte9;
    uint8_t byte10;
    uint8_t overs_per_day;
    uint8_t keep_name;
    uint8_t refresh_name;
    uint8_t flag1;
    uint8_t flag2;
    uint8_t flag3;
    uint8_t flag4;
    uint8_t flag5;
    uint8_t flag6;
    uint8_t flag7;
    uint8_t flag8;
    uint8_t flag9;
    uint8_t flag10;
    uint8_t format;

    MatchRules();

    MatchRules& assign(const MatchRules& src);
    void release() { codes.count = 0; }
    bool equals(const MatchRules& other) const;

    // Names.
    NameArg name_arg() const { return NameArg(name); }
    NameArg short_name_arg() const { return NameArg(short_name); }
    // At most 39 characters, the rest of the 40 bytes zero.
    void set_name(const char* text);
    void set_short_name(const char* text);
    // Replaces the name by the keyed default text unless it is kept.
    void apply_default_name(bool keep_if_locked);
    // The name as listings show it when the filter accepts it (kRulesFilteredNameFormat, at most
    // 260 characters), else the empty name; a new reference.
    NameHandle* filtered_name(const TextFilter& filter) const;

    // Codes (0-based; the callers keep index below the count).
    RulesCode* find_code(int32_t index);
    const RulesCode* find_code(int32_t index) const;
    int32_t code_count() const { return codes.count; }
    void reset_codes();
    void add_code();
    void remove_code(int32_t index);
    bool code_key_used(uint8_t key) const;

    // Format and over limits.
    uint8_t format_of(bool derive) const;
    int32_t overs_limit(int32_t slot, int32_t overs_used) const;
    bool innings_limited(int32_t slot) const;
    bool all_innings_limited() const;
    bool equal_limits() const;
    uint16_t shortest_limit() const;
    uint16_t limit_first(int32_t pair) const { return over_limits[pair].overs_first; }
    uint16_t limit_second(int32_t pair) const { return over_limits[pair].overs_second; }
    bool set_limit_first(uint16_t overs, int32_t pair);
    bool set_limit_second(uint16_t overs, int32_t pair);
    uint8_t scaled_setting_class() const;

    // Days, overs and innings.
    bool set_overs_per_day(uint8_t v);
    bool set_days(uint8_t v);
    void set_innings_per_side(uint8_t v) { innings_per_side = v; }
    void set_innings_mode(uint8_t v) { innings_mode = v; }
    bool change_innings_per_side(uint8_t v);
    bool change_innings_mode(uint8_t mode);
    uint16_t day_total() const { return static_cast<uint16_t>(days * overs_per_day); }

    // Day parts (0-based).
    uint8_t part_count() const;
    void split_day(uint8_t n);
    void set_part_overs(int32_t index, uint8_t overs);
    void set_part_aux(int32_t index, uint8_t value) { day_parts[index].aux = value; }
    uint8_t part_overs(int32_t index) const { return day_parts[index].overs; }
    uint8_t part_aux(int32_t index) const { return day_parts[index].aux; }

    // Periods (0-based).
    MatchRulesEntry* period(int32_t index) { return &periods[index]; }
    uint8_t period_kind(int32_t index) const { return periods[index].kind; }
    uint16_t period_first_over(int32_t index) const { return periods[index].first_over; }
    uint16_t period_last_over(int32_t index) const { return periods[index].last_over; }
    uint16_t period_length(int32_t index) const { return periods[index].length; }
    void set_period_value(int32_t index, uint8_t value) { periods[index].value = value; }
    bool set_period_first_over(uint16_t over, int32_t index);
    bool set_period_last_over(uint16_t over, int32_t index);
    bool set_period_length(uint16_t overs, int32_t index);
    bool set_period_kind(uint8_t kind, int32_t index);
    bool set_period_count(uint8_t n);
    void set_period_count_raw(uint8_t n) { period_count = n; }

    // The period layout operations.
    uint16_t reserved_overs() const;
    uint16_t overs_left() const;
    // The match total: the reserved overs when every innings is limited, else the day total.
    uint16_t match_total() const;
    uint16_t period_room(int32_t index) const;
    bool check_day_parts();
    bool layout_periods();
    bool validate_limits();

    // The saved form (match_rules_schema.cpp): the layout declared once per database, written in
    // native order at base, read back by field name from a loaded table.
    static RecordLayout* declare_schema(RecordDatabase& db);
    static void write_schema(const MatchRules& rules, RecordDatabase& db, ByteBuffer& buffer, uint32_t base);
    static void read_schema(MatchRules& rules, RecordDatabase& saved_db, const RecordBlob& blob, uint32_t base);

private:
    bool set_limit(uint16_t overs, int32_t pair, bool first);
};
static_assert(offsetof(MatchRules, name) == 4 && offsetof(MatchRules, short_name) == 44 &&
              offsetof(MatchRules, codes) == 60 && offsetof(MatchRules, periods) == 96 &&
              offsetof(MatchRules, over_limits) == 128 && offsetof(MatchRules, day_parts) == 136 &&
              offsetof(MatchRules, word1) == 144 && offsetof(MatchRules, byte0) == 150 &&
              offsetof(MatchRules, overs_per_day) == 170 && offsetof(MatchRules, format) == 183);
static_assert(sizeof(MatchRules) == 184);

// The format of an accepted name in filtered listings.
constexpr const char* kRulesFilteredNameFormat = "%s";

// The text key of the default rules name.
constexpr const char* kRulesDefaultNameKey = "RULES_DEFAULT_NAME";

// Forwarders the script methods call.
int32_t MatchRules_overs_limit_forward(const MatchRules& rules, int32_t slot, int32_t overs_used);
bool MatchRules_innings_limited_forward(const MatchRules& rules, int32_t slot);

// A value that holds only a set of rules, built with the rules' defaults.
struct MatchRulesHolder {
    MatchRules rules;
};
