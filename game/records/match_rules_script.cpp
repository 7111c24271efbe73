// Script classes of the match rules: the rules themselves, their over-limit pairs and day parts,
// the period entry, the match configuration and the enumerations they use.
#include "game/records/match_rules_script.h"

#include <cstdio>
#include <cstring>

#include "game/records/match_config.h"
#include "platform/text/text_filter.h"
#include "platform/text/text_table.h"

// One bound class for each script type in this file. The specs further down point at them through
// their bound member, and the methods use them to fetch arguments and push results. They sit
// outside the unnamed namespace, so other sources can refer to them.
LuaBoundClass g_match_rules_class;
LuaBoundClass g_over_limit_pair_class;
LuaBoundClass g_day_part_class;
LuaBoundClass g_match_rules_entry_class;
LuaBoundClass g_match_config_class;
LuaBoundClass g_rules_choice1_enum;
LuaBoundClass g_rules_choice2_enum;
LuaBoundClass g_innings_mode_enum;
LuaBoundClass g_scaled_class_enum;
LuaBoundClass g_rules_choice3_enum;
LuaBoundClass g_match_format_enum;
LuaBoundClass g_period_kind_enum;
LuaBoundClass g_rules_code_key_enum;
// Indexed 0 to 4 for attr1, attr2, attr3, attr4 and attr6, so attr6 is at 4. The key has its own
// enumeration and flag is handled as a boolean; neither has a slot here.
LuaBoundClass g_rules_code_attr_enums[5];

// Looks up the display text of a code key. The number is padded to two digits, so key 7 asks for
// RULES_CODE_KEY_07; even 255 fits the buffer easily. A key without text gives an empty string,
// not null. The result points into the text's own handle, so callers must not free it, and those
// here hand it straight to Lua, which copies it.
const char* rules_code_key_text(uint8_t key) {
    char text_key[32];
    std::snprintf(text_key, sizeof text_key, "RULES_CODE_KEY_%02u", static_cast<unsigned>(key));
    NameHandle** text = text_lookup(NameArg(text_key));
    return text && *text ? (*text)->c_str() : "";
}

namespace {

// ---- argument helpers ----------------------------------------------------------------------

MatchRules* self(lua_State* L) { return lua_self<MatchRules>(L, g_match_rules_class); }
MatchConfig* config_self(lua_State* L) { return lua_self<MatchConfig>(L, g_match_config_class); }

// A 1-based script position checked against 1..count, as a 0-based index.
int32_t position(lua_State* L, int arg, int32_t count, const char* what) {
    // luaL_error does not return, so the subtraction is reached only with a position in range: 3
    // of 4 becomes index 2. A count of 0 refuses every position, which is how an empty list is
    // covered.
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < 1 || v > count) {
        luaL_error(L, "%s %d is outside 1..%d", what, static_cast<int>(v), static_cast<int>(count));
    }
    return static_cast<int32_t>(v - 1);
}
// A 0-based innings pair.
int32_t pair_index(lua_State* L, int arg) {
    // Pairs are passed as 0 or 1 here, in contrast to the 1-based positions used for codes,
    // periods and day parts.
    const lua_Integer v = luaL_checkinteger(L, arg);
    if (v < 0 || v >= MatchRules::kPairCount) luaL_error(L, "innings pair %d is outside 0..1", static_cast<int>(v));
    return static_cast<int32_t>(v);
}
// Codes are checked against the current count, since find_code requires an index below it. Periods
// and day parts are checked against their fixed capacity instead, so scripts can also reach
// entries not in use.
int32_t code_position(lua_State* L, int arg, const MatchRules& r) { return position(L, arg, r.code_count(), "code"); }
int32_t period_position(lua_State* L, int arg) { return position(L, arg, MatchRules::kPeriodCount, "period"); }
int32_t part_position(lua_State* L, int arg) { return position(L, arg, MatchRules::kDayPartCount, "day part"); }

uint8_t check_u8(lua_State* L, int arg) { return static_cast<uint8_t>(lua_check_integer(L, arg, 0, UINT8_MAX)); }
uint16_t check_u16(lua_State* L, int arg) {
    // Keeps the low 16 bits and refuses no integer: 65536 becomes 0 and -1 becomes 65535. check_u8
    // differs in that it hands the bounds 0 and 255 to the checking call.
    return static_cast<uint16_t>(static_cast<uint64_t>(luaL_checkinteger(L, arg)));
}
// The conversion writes into a single byte, so e must be one of the enumerations with one-byte
// storage. The value starts at 0 in case the conversion leaves it unset.
uint8_t check_enum(lua_State* L, int arg, LuaBoundClass& e) {
    uint8_t v = 0;
    e.descriptor.to_native(L, &e.descriptor, arg, &v);
    return v;
}
int push_enum(lua_State* L, LuaBoundClass& e, uint8_t v) { return LuaBinding::push_enum_value(L, &e.descriptor, v); }
int push_int(lua_State* L, lua_Integer v) {
    lua_pushinteger(L, v);
    return 1;
}
int push_bool(lua_State* L, bool v) {
    lua_pushboolean(L, v);
    return 1;
}
// The shared range push: the minimum and the maximum as two integers.
int push_range(lua_State* L, lua_Integer lo, lua_Integer hi) {
    // The minimum is pushed first, so a script receives the two results in that order; the 2
    // returned tells Lua how many there are.
    lua_pushinteger(L, lo);
    lua_pushinteger(L, hi);
    return 2;
}
// Pushes a fixed character array up to its first zero. The size bounds the scan, so an array
// filled to its last byte without a zero is pushed whole and not read past its end.
void push_text(lua_State* L, const char* text, size_t size) {
    size_t n = 0;
    while (n < size && text[n]) ++n;
    lua_pushlstring(L, text, n);
}

// ---- properties ----------------------------------------------------------------------------

template <auto Member>
int get_int(lua_State* L) {
    // Works as a property getter and as a method alike, because self is argument 1 in both uses;
    // period_count, days and wickets appear in both tables this way.
    return push_int(L, self(L)->*Member);
}
template <auto Member>
int set_u8(lua_State* L) {
    // Stores the value directly, with no adjustment of related fields. Setting the period_count
    // property therefore only changes the byte, whereas the set_period_count method runs the
    // rules' own operation.
    self(L)->*Member = check_u8(L, 2);
    return 0;
}
template <auto Member>
int set_u16(lua_State* L) {
    self(L)->*Member = check_u16(L, 2);
    return 0;
}
template <auto Member>
int get_bool(lua_State* L) {
    return push_bool(L, (self(L)->*Member) != 0);
}
template <auto Member>
int set_bool(lua_State* L) {
    // Follows Lua's idea of truth: only nil, false and an absent argument give 0, so the number 0
    // stores 1. The byte ends up as exactly 0 or 1, while the getter takes any non-zero byte as
    // true.
    self(L)->*Member = lua_toboolean(L, 2) ? 1 : 0;
    return 0;
}
template <auto Member, LuaBoundClass& E>
int get_enum(lua_State* L) {
    return push_enum(L, E, self(L)->*Member);
}
template <auto Member, LuaBoundClass& E>
int set_enum(lua_State* L) {
    MatchRules* r = self(L);
    // The one-byte result of check_enum goes straight into the member, so E must be the
    // enumeration whose numbers that member uses.
    r->*Member = check_enum(L, 2, E);
    return 0;
}

int get_name(lua_State* L) {
    MatchRules* r = self(L);
    // The array size goes along because push_text needs it as the limit of its scan.
    push_text(L, r->name, sizeof r->name);
    return 1;
}
int set_name(lua_State* L) {
    MatchRules* r = self(L);
    // Only the pointer is passed on, so set_name sees the text up to its first zero byte. A number
    // is accepted as well, since luaL_checklstring converts it to text.
    r->set_name(luaL_checklstring(L, 2, nullptr));
    return 0;
}
// This setter and set_days go through the rules' operations and push their success answer. Both
// are listed as properties and as methods; a script that wants the answer calls the method.
int set_overs_per_day(lua_State* L) { return push_bool(L, self(L)->set_overs_per_day(check_u8(L, 2))); }
int set_days(lua_State* L) { return push_bool(L, self(L)->set_days(check_u8(L, 2))); }

// The script name is the member's own name turned into text, so renaming a member in MatchRules
// also renames the property scripts use.
#define U8_PROPERTY(m) {#m, get_int<&MatchRules::m>, set_u8<&MatchRules::m>}
#define U16_PROPERTY(m) {#m, get_int<&MatchRules::m>, set_u16<&MatchRules::m>}
#define BOOL_PROPERTY(m) {#m, get_bool<&MatchRules::m>, set_bool<&MatchRules::m>}
#define ENUM_PROPERTY(m, e) {#m, get_enum<&MatchRules::m, e>, set_enum<&MatchRules::m, e>}

// Properties whose change needs more than a store have their own setters: overs_per_day, days and
// name. The others write the member directly. The short name and the format have no entry here and
// are reached through methods.
const LuaProperty kRulesProperties[] = {
    {"overs_per_day", get_int<&MatchRules::overs_per_day>, set_overs_per_day},
    {"days", get_int<&MatchRules::days>, set_days},
    U8_PROPERTY(innings_per_side),
    ENUM_PROPERTY(innings_mode, g_innings_mode_enum),
    {"name", get_name, set_name},
    BOOL_PROPERTY(keep_name),
    BOOL_PROPERTY(refresh_name),
    ENUM_PROPERTY(choice1, g_rules_choice1_enum),
    ENUM_PROPERTY(choice2, g_rules_choice2_enum),
    U8_PROPERTY(balls_per_over),
    U8_PROPERTY(byte9),
    U8_PROPERTY(byte10),
    U8_PROPERTY(wickets),
    BOOL_PROPERTY(flag1),
    BOOL_PROPERTY(flag2),
    U8_PROPERTY(byte1),
    BOOL_PROPERTY(flag3),
    U8_PROPERTY(byte2),
    U8_PROPERTY(byte3),
    U8_PROPERTY(byte4),
    U16_PROPERTY(word1),
    BOOL_PROPERTY(flag4),
    BOOL_PROPERTY(flag5),
    U16_PROPERTY(word2),
    BOOL_PROPERTY(flag6),
    U8_PROPERTY(period_count),
    ENUM_PROPERTY(choice3, g_rules_choice3_enum),
    U8_PROPERTY(byte5),
    U16_PROPERTY(word3),
    U8_PROPERTY(byte6),
    U8_PROPERTY(byte7),
    U8_PROPERTY(byte8),
    BOOL_PROPERTY(flag8),
    BOOL_PROPERTY(flag9),
    BOOL_PROPERTY(flag7),
    BOOL_PROPERTY(flag10),
};
// Adding or removing a property must change this number too, or the build stops.
static_assert(sizeof(kRulesProperties) / sizeof(kRulesProperties[0]) == 36);

// ---- methods -------------------------------------------------------------------------------

uint16_t match_total(const MatchRules& r) { return r.match_total(); }

// Answers where period i may start, and also repairs the period when its stored start no longer
// fits. It is therefore not a pure query: calling it can change first_over, last_over and length.
int m_period_start_range(lua_State* L) {
    MatchRules* r = self(L);
    // period_count is a byte a script can set to any value, for example 200, while the array has
    // four entries; the smaller of the two is the limit. The same guard opens the next two range
    // methods.
    const int32_t i = position(L, 2, r->period_count < 4 ? r->period_count : 4, "period");
    MatchRulesEntry& p = r->periods[i];
    // The first period can start at over 1, a later one just after its predecessor ends: if that
    // ends at over 10, lo is 11.
    const int32_t lo = i == 0 ? 1 : r->periods[i - 1].last_over + 1;
    int32_t hi;
    if (p.kind == MatchRulesEntry::kFloating) {
        // A floating period is bounded by the over before the next period starts or, for the last
        // one in use, by the match total.
        hi = i + 1 == r->period_count ? match_total(*r) : r->periods[i + 1].first_over - 1;
    } else {
        // The end of a period that is not floating stays put, so the latest start still leaves
        // room for its length: last 20 and length 5 give 16.
        hi = p.last_over - p.length + 1;
    }
    // No start fits, so the period shrinks to the single over lo. If the previous one ends at 20
    // and this one has last 18 and length 3, then lo is 21 and hi is 16, and the period becomes
    // over 21 alone.
    if (lo > hi) {
        p.length = 1;
        p.first_over = p.last_over = static_cast<uint16_t>(lo);
        return push_range(L, lo, lo);
    }
    // A start outside the range moves to lo, not to the nearest end. In floating mode the end
    // moves along: length 5 moved to 11 ends at 15. Otherwise last_over stays where it was.
    if (p.first_over < lo || p.first_over > hi) {
        p.first_over = static_cast<uint16_t>(lo);
        if (p.kind == MatchRulesEntry::kFloating) p.last_over = static_cast<uint16_t>(p.first_over + p.length - 1);
    }
    return push_range(L, lo, hi);
}

int m_period_end_range(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t i = position(L, 2, r->period_count < 4 ? r->period_count : 4, "period");
    const MatchRulesEntry& p = r->periods[i];
    // The end may reach the over before the next period's start or, for the last period in use,
    // the day total, which is days times overs_per_day: 2 days of 90 overs give 180.
    const int32_t hi = i < r->period_count - 1 ? r->periods[i + 1].first_over - 1 : r->day_total();
    // The lower bound keeps the current length: a period from over 11 with length 5 cannot end
    // before 15.
    return push_range(L, p.first_over + p.length - 1, hi);
}

int m_period_length_range(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t i = position(L, 2, r->period_count < 4 ? r->period_count : 4, "period");
    const MatchRulesEntry& p = r->periods[i];
    int32_t hi;
    if (p.kind == MatchRulesEntry::kFloating) {
        hi = i + 1 == r->period_count ? match_total(*r) : r->periods[i + 1].first_over - 1;
    } else {
        // With both ends fixed, the length can at most fill the span, counting both ends: overs 11
        // to 20 give 10.
        hi = p.last_over - p.first_over + 1;
    }
    return push_range(L, 1, hi);
}

// Tells how many periods fit into the day total, judged by the stored ends of all four entries and
// not by period_count. With a total of 50, ends at 10, 30 and 50 give 3, while ends at 10 and 60
// give 1.
int m_period_count_range(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t total = r->day_total();
    int32_t n = 0;
    for (const MatchRulesEntry& p : r->periods) {
        if (p.last_over > total) break;
        ++n;
        // A period that ends exactly on the total leaves no over for another, so counting stops
        // after including it.
        if (p.last_over == total) break;
    }
    return push_range(L, 0, n);
}

// The overs open to one day part. The last part in use takes whatever the others leave, so its
// range is a single value, and a change to an earlier part is made at its expense.
int m_part_overs_range(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t n = r->part_count();
    const int32_t i = position(L, 2, n, "day part");
    uint8_t rest = r->overs_per_day;
    // Subtracts the other parts except the last one in use. For a day of 90 split 30, 30, 30, the
    // first part sees 90 - 30 = 60 and the last sees 90 - 30 - 30 = 30.
    for (int32_t k = 0; k <= n - 2; ++k) {
        if (k != i) rest = static_cast<uint8_t>(rest - r->day_parts[k].overs);
    }
    if (i == n - 1) return push_range(L, rest, rest);
    // One over is held back so that the last part does not drop to 0, which would mark it as not
    // in use: 60 overs left give the range 1 to 59.
    return push_range(L, 1, static_cast<uint8_t>(rest - 1));
}

// Builds a list of tables with key and text, for choosing the key of the code at the given
// position. Keys used by other codes are left out, so a choice from the list does not create a
// duplicate.
int m_free_code_keys(lua_State* L) {
    MatchRules* r = self(L);
    const uint8_t own = r->find_code(code_position(L, 2, *r))->key;
    lua_newtable(L);
    int n = 0;
    for (uint8_t v = 0; v < kRulesCodeKeyCount; ++v) {
        // The code's own key counts as used too, so it is let through explicitly; otherwise the
        // current choice would be absent from its own list.
        if (v != own && r->code_key_used(v)) continue;
        lua_newtable(L);
        push_enum(L, g_rules_code_key_enum, v);
        lua_setfield(L, -2, "key");
        lua_pushstring(L, rules_code_key_text(v));
        lua_setfield(L, -2, "text");
        // Stores the finished entry in the outer table and pops it, leaving that table on top for
        // the next round. Raising n only here keeps the list free of gaps when keys are skipped.
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}

// The bounds for one over limit, given its present value as argument 2. Argument 1 is fetched as a
// MatchConfig, and its rules are used.
int m_limit_range(lua_State* L) {
    MatchConfig* c = config_self(L);
    const uint16_t current = check_u16(L, 2);
    const MatchRules& r = c->rules;
    // The limit's own overs are among the reserved ones, so they are added back: a day total of
    // 180 with 160 reserved and a current limit of 80 gives a maximum of 100.
    return push_range(L, 0, static_cast<uint16_t>(r.day_total() + current - r.reserved_overs()));
}

int m_innings_per_side_range(lua_State* L) {
    MatchConfig* c = config_self(L);
    // Mode 0 allows a single innings per side; both other modes allow up to two.
    return push_range(L, 1, c->rules.innings_mode != 0 ? 2 : 1);
}

// The shared body of the code getters. The position is checked against the current count before
// find_code is called, which needs an index below the count and does no check a caller could rely
// on.
template <uint8_t RulesCode::*Attr>
int code_attr_of(lua_State* L, LuaBoundClass& e) {
    MatchRules* r = self(L);
    return push_enum(L, e, r->find_code(code_position(L, 2, *r))->*Attr);
}
template <uint8_t RulesCode::*Attr>
int set_code_attr_of(lua_State* L, LuaBoundClass& e) {
    MatchRules* r = self(L);
    // Argument 2 is the code's position and argument 3 the new value. The attribute is stored as
    // given; a duplicate key, for example, is not refused here, which is why free_code_keys exists
    // for choosing one.
    r->find_code(code_position(L, 2, *r))->*Attr = check_enum(L, 3, e);
    return 0;
}
template <uint8_t RulesCode::*Attr, LuaBoundClass& E>
int m_code_attr(lua_State* L) {
    return code_attr_of<Attr>(L, E);
}
template <uint8_t RulesCode::*Attr, LuaBoundClass& E>
int m_set_code_attr(lua_State* L) {
    return set_code_attr_of<Attr>(L, E);
}
// The attribute enumerations by their index in g_rules_code_attr_enums: an array element is not a
// template argument every compiler accepts.
template <uint8_t RulesCode::*Attr, int I>
int m_code_attr_at(lua_State* L) {
    return code_attr_of<Attr>(L, g_rules_code_attr_enums[I]);
}
template <uint8_t RulesCode::*Attr, int I>
int m_set_code_attr_at(lua_State* L) {
    return set_code_attr_of<Attr>(L, g_rules_code_attr_enums[I]);
}

// Takes a 1-based position, unlike limit_first and the other limit methods with their 0-based
// pair: position 1 here is pair 0 there. What is pushed is the address of the element inside the
// rules.
int m_push_pair(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t i = position(L, 2, MatchRules::kPairCount, "innings pair");
    return g_over_limit_pair_class.descriptor.push(L, &g_over_limit_pair_class.descriptor, &r->over_limits[i]);
}
int m_push_period(lua_State* L) {
    MatchRules* r = self(L);
    // Checked against the capacity, so an entry beyond period_count can be fetched too, for
    // instance to fill it before the count is raised.
    const int32_t i = period_position(L, 2);
    return g_match_rules_entry_class.descriptor.push(L, &g_match_rules_entry_class.descriptor, &r->periods[i]);
}
int m_push_day_part(lua_State* L) {
    MatchRules* r = self(L);
    const int32_t i = part_position(L, 2);
    return g_day_part_class.descriptor.push(L, &g_day_part_class.descriptor, &r->day_parts[i]);
}

int m_size(lua_State* L) { return push_int(L, static_cast<lua_Integer>(sizeof(MatchRules))); }

// The argument order is not uniform. The setters for limits and for a period's first over, last
// over, length and kind take the value first and the position second; set_period_value and the
// setters for day parts and codes take the position first. Scripts depend on these orders. The
// set_limit methods and set_period_count return the operation's answer, while the other period
// setters drop it.
const LuaMethod kRulesMethods[] = {
    {"size", m_size},
    {"equals", [](lua_State* L) {
         // The second argument is converted as a MatchRules and dereferenced at once, so the
         // method takes another set of rules and nothing else.
         MatchRules* r = self(L);
         const auto* other = static_cast<MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, 2, nullptr));
         return push_bool(L, r->equals(*other));
     }},
    {"assign", [](lua_State* L) {
         MatchRules* dst = self(L);
         const MatchRules* src = static_cast<MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, 2, nullptr));
         dst->assign(*src);
         return 0;
     }},
    {"format", [](lua_State* L) { return push_enum(L, g_match_format_enum, self(L)->format_of(lua_toboolean(L, 2))); }},
    {"split_day", [](lua_State* L) { self(L)->split_day(check_u8(L, 2)); return 0; }},
    {"set_part_overs", [](lua_State* L) { MatchRules* r = self(L); r->set_part_overs(part_position(L, 2), check_u8(L, 3)); return 0; }},
    {"set_part_aux", [](lua_State* L) { MatchRules* r = self(L); r->set_part_aux(part_position(L, 2), check_u8(L, 3)); return 0; }},
    {"part_count", [](lua_State* L) { return push_int(L, self(L)->part_count()); }},
    {"part_overs", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->part_overs(part_position(L, 2))); }},
    {"part_aux", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->part_aux(part_position(L, 2))); }},
    {"apply_default_name", [](lua_State* L) { self(L)->apply_default_name(lua_toboolean(L, 2)); return 0; }},
    {"shortest_limit", [](lua_State* L) { return push_int(L, self(L)->shortest_limit()); }},
    {"all_innings_limited", [](lua_State* L) { return push_bool(L, self(L)->all_innings_limited()); }},
    {"equal_limits", [](lua_State* L) { return push_bool(L, self(L)->equal_limits()); }},
    {"filtered_name", [](lua_State* L) {
         // filtered_name gives a new reference that belongs to this function. Lua copies the text
         // in the push, so the handle may be released only after it, and has to be, or the
         // reference would leak.
         NameHandle* shown = self(L)->filtered_name(*check_text_filter(L, 2));
         lua_pushlstring(L, shown->c_str(), shown->length());
         name_release(shown);
         return 1;
     }},
    {"word2_effective", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->flag5 ? r->word2 * 2 : r->word2); }},
    {"choice2_applies", [](lua_State* L) { MatchRules* r = self(L); return push_bool(L, r->period_count == 0 && r->byte8 >= 9); }},
    {"effective_choice2", [](lua_State* L) {
         // choice2 counts only while there are no periods and byte8 is at least 9; otherwise the
         // answer is Choice0, whatever is stored. The condition is the same as in choice2_applies,
         // and the two must be changed together.
         MatchRules* r = self(L);
         return push_enum(L, g_rules_choice2_enum, r->period_count == 0 && r->byte8 >= 9 ? r->choice2 : 0);
     }},
    {"limit_first", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->limit_first(pair_index(L, 2))); }},
    {"limit_second", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->limit_second(pair_index(L, 2))); }},
    {"set_limit_first", [](lua_State* L) { MatchRules* r = self(L); return push_bool(L, r->set_limit_first(check_u16(L, 2), pair_index(L, 3))); }},
    {"set_limit_second", [](lua_State* L) { MatchRules* r = self(L); return push_bool(L, r->set_limit_second(check_u16(L, 2), pair_index(L, 3))); }},
    {"period_first_over", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->period_first_over(period_position(L, 2))); }},
    {"set_period_first_over", [](lua_State* L) { MatchRules* r = self(L); r->set_period_first_over(check_u16(L, 2), period_position(L, 3)); return 0; }},
    {"period_last_over", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->period_last_over(period_position(L, 2))); }},
    {"set_period_last_over", [](lua_State* L) { MatchRules* r = self(L); r->set_period_last_over(check_u16(L, 2), period_position(L, 3)); return 0; }},
    {"period_length", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->period_length(period_position(L, 2))); }},
    {"set_period_length", [](lua_State* L) { MatchRules* r = self(L); r->set_period_length(check_u16(L, 2), period_position(L, 3)); return 0; }},
    {"period_kind", [](lua_State* L) { MatchRules* r = self(L); return push_enum(L, g_period_kind_enum, r->period_kind(period_position(L, 2))); }},
    {"set_period_kind", [](lua_State* L) {
         MatchRules* r = self(L);
         // The kind is argument 2 and the period's position argument 3. set_period_kind answers
         // with a bool, which is not passed to the script.
         const uint8_t kind = check_enum(L, 2, g_period_kind_enum);
         r->set_period_kind(kind, period_position(L, 3));
         return 0;
     }},
    {"period_value", [](lua_State* L) { MatchRules* r = self(L); return push_int(L, r->periods[period_position(L, 2)].value); }},
    {"set_period_value", [](lua_State* L) { MatchRules* r = self(L); r->set_period_value(period_position(L, 2), check_u8(L, 3)); return 0; }},
    {"period_count", get_int<&MatchRules::period_count>},
    {"set_period_count", [](lua_State* L) { return push_bool(L, self(L)->set_period_count(check_u8(L, 2))); }},
    {"code_key", m_code_attr<&RulesCode::key, g_rules_code_key_enum>},
    {"set_code_key", m_set_code_attr<&RulesCode::key, g_rules_code_key_enum>},
    {"code_count", [](lua_State* L) { return push_int(L, static_cast<uint8_t>(self(L)->code_count())); }},
    {"code_capacity", [](lua_State* L) { self(L); return push_int(L, MatchRules::kCodeCapacity); }},
    {"add_code", [](lua_State* L) { self(L)->add_code(); return 0; }},
    {"code_attr2", m_code_attr_at<&RulesCode::attr2, 1>},
    {"code_attr1", m_code_attr_at<&RulesCode::attr1, 0>},
    {"balls_per_over", get_int<&MatchRules::balls_per_over>},
    {"set_code_attr2", m_set_code_attr_at<&RulesCode::attr2, 1>},
    {"set_code_attr1", m_set_code_attr_at<&RulesCode::attr1, 0>},
    {"remove_code", [](lua_State* L) { MatchRules* r = self(L); r->remove_code(code_position(L, 2, *r)); return 0; }},
    {"has_periods", [](lua_State* L) { return push_bool(L, self(L)->period_count > 0); }},
    {"overs_per_day", get_int<&MatchRules::overs_per_day>},
    {"days", get_int<&MatchRules::days>},
    {"scaled_setting_class", [](lua_State* L) { return push_enum(L, g_scaled_class_enum, self(L)->scaled_setting_class()); }},
    {"code_attr3", m_code_attr_at<&RulesCode::attr3, 2>},
    {"set_code_attr3", m_set_code_attr_at<&RulesCode::attr3, 2>},
    {"code_attr4", m_code_attr_at<&RulesCode::attr4, 3>},
    {"set_code_attr4", m_set_code_attr_at<&RulesCode::attr4, 3>},
    {"code_flag", [](lua_State* L) { MatchRules* r = self(L); return push_bool(L, r->find_code(code_position(L, 2, *r))->flag != 0); }},
    {"set_code_flag", [](lua_State* L) {
         MatchRules* r = self(L);
         // Stored as 0 or 1, which code_flag reads back as a boolean. A missing third argument
         // clears the flag.
         r->find_code(code_position(L, 2, *r))->flag = lua_toboolean(L, 3) ? 1 : 0;
         return 0;
     }},
    {"code_attr6", m_code_attr_at<&RulesCode::attr6, 4>},
    {"set_code_attr6", m_set_code_attr_at<&RulesCode::attr6, 4>},
    {"set_overs_per_day", set_overs_per_day},
    {"set_days", set_days},
    {"wickets", get_int<&MatchRules::wickets>},
    {"innings_per_side", get_int<&MatchRules::innings_per_side>},
    {"short_name", [](lua_State* L) { MatchRules* r = self(L); push_text(L, r->short_name, sizeof r->short_name); return 1; }},
    {"overs_limit", [](lua_State* L) {
         MatchRules* r = self(L);
         // Slots run from 1 to 4 in scripts and from 0 to 3 in the rules, two for each pair:
         // script slot 3 is index 2, the first limit of pair 1.
         const int32_t slot = position(L, 2, 4, "innings slot");
         return push_int(L, MatchRules_overs_limit_forward(*r, slot, lua_check_int32(L, 3)));
     }},
    {"innings_limited", [](lua_State* L) {
         MatchRules* r = self(L);
         return push_bool(L, MatchRules_innings_limited_forward(*r, position(L, 2, 4, "innings slot")));
     }},
    {"change_innings_per_side", [](lua_State* L) { self(L)->change_innings_per_side(check_u8(L, 2)); return 0; }},
    {"change_innings_mode", [](lua_State* L) {
         MatchRules* r = self(L);
         // The bool answered by the operation is dropped, so a script that needs to know the
         // outcome has to read innings_mode again. change_innings_per_side above behaves alike.
         r->change_innings_mode(check_enum(L, 2, g_innings_mode_enum));
         return 0;
     }},
    {"over_limit_pair", m_push_pair},
    {"period", m_push_period},
    {"day_part", m_push_day_part},
    {"limit_range", m_limit_range},
    {"period_start_range", m_period_start_range},
    {"period_end_range", m_period_end_range},
    {"period_length_range", m_period_length_range},
    {"period_count_range", m_period_count_range},
    {"free_code_keys", m_free_code_keys},
    {"innings_per_side_range", m_innings_per_side_range},
    {"part_overs_range", m_part_overs_range},
    {"code_name", [](lua_State* L) {
         MatchRules* r = self(L);
         // Lua copies the text, so the pointer into the text table need not outlive the call. A
         // key without text gives an empty string.
         lua_pushstring(L, rules_code_key_text(r->find_code(code_position(L, 2, *r))->key));
         return 1;
     }},
};

// No setter is given, so a script cannot change the id through this member.
void rules_members(LuaClassBuilder& b) { b.add_member("id", &MatchRules::id, nullptr, push_uint32_field); }

// Rules own no heap storage, so emptying the code list through release is all that is needed
// before the memory goes away.
void rules_destruct(LuaClassDescriptor*, void* object) { static_cast<MatchRules*>(object)->release(); }

// The numbers repeat kCodeCapacity, kNameBytes and kPeriodCount from MatchRules and must follow
// them. NAME_LENGTH counts the terminating zero, so a name has at most 39 characters.
const LuaConstant kRulesConstants[] = {{"NO_ID", -1}, {"CODE_CAPACITY", 4}, {"NAME_LENGTH", 40}, {"PERIOD_CAPACITY", 4}};

// ---- element classes -----------------------------------------------------------------------

void pair_members(LuaClassBuilder& b) {
    b.field("overs_first", &OverLimitPair::overs_first)
        .field("overs_second", &OverLimitPair::overs_second);
}
void day_part_members(LuaClassBuilder& b) {
    b.field("overs", &DayPart::overs).field("aux", &DayPart::aux);
}
int day_part_quarters(lua_State* L) {
    const DayPart* d = lua_self<DayPart>(L, g_day_part_class);
    // The product is computed as int, so it may exceed a byte: 60 overs give 240, and 90 give 360.
    return push_int(L, d->overs * 4);
}
const LuaProperty kDayPartProperties[] = {{"quarter_overs", day_part_quarters, nullptr}};
const LuaConstant kDayPartConstants[] = {{"MIN_OVERS", 1}, {"MAX_OVERS", 60}};

MatchRulesEntry* entry_self(lua_State* L) { return lua_self<MatchRulesEntry>(L, g_match_rules_entry_class); }
// Like check_u16, this keeps the low 16 bits of any integer. The value is always argument 2, after
// the entry itself.
uint16_t entry_u16(lua_State* L) { return static_cast<uint16_t>(luaL_checkinteger(L, 2)); }
// The setters go through the entry's own methods and not straight to the fields, because in
// floating mode the end has to follow. Writing the fields directly would leave last out of step
// with first and length.
const LuaProperty kEntryProperties[] = {
    {"mode", [](lua_State* L) { return push_enum(L, g_period_kind_enum, entry_self(L)->mode); },
     [](lua_State* L) {
         MatchRulesEntry* e = entry_self(L);
         uint8_t v = 0;
         g_period_kind_enum.descriptor.to_native(L, &g_period_kind_enum.descriptor, 2, &v);
         // Switching to Floating recomputes the end at once: first 11 and length 5 give last 15.
         // Switching to another mode leaves last as it was.
         e->set_mode(v);
         return 0;
     }},
    {"first", [](lua_State* L) { return push_int(L, entry_self(L)->first); },
     [](lua_State* L) {
         // In floating mode the whole period moves: length 5 with a new first of 21 ends at 25. In
         // the other modes only first changes.
         entry_self(L)->set_first(entry_u16(L));
         return 0;
     }},
    {"last", [](lua_State* L) { return push_int(L, entry_self(L)->last); },
     [](lua_State* L) {
         // Stores the end alone, even in floating mode, where the next change of mode, first or
         // length replaces it again.
         entry_self(L)->set_last(entry_u16(L));
         return 0;
     }},
    {"length", [](lua_State* L) { return push_int(L, entry_self(L)->length); },
     [](lua_State* L) {
         // In floating mode a new length moves the end, not the start: first 11 with length 10
         // ends at 20.
         entry_self(L)->set_length(entry_u16(L));
         return 0;
     }},
};
// The maximum count has no bearing on the range, so it is bound as a plain field without a setter
// of its own.
void entry_members(LuaClassBuilder& b) { b.field("max_count", &MatchRulesEntry::max_count); }

// ---- the match configuration ---------------------------------------------------------------

int config_rules(lua_State* L) {
    MatchConfig* c = config_self(L);
    // The address of the rules inside the configuration is pushed, using the class that
    // stand-alone rules have, so the same methods apply to both.
    return g_match_rules_class.descriptor.push(L, &g_match_rules_class.descriptor, &c->rules);
}
int config_assign(lua_State* L) {
    MatchConfig* dst = config_self(L);
    dst->assign(*static_cast<MatchConfig*>(LuaBinding::to_native(L, &g_match_config_class.descriptor, 2, nullptr)));
    return 0;
}
const LuaMethod kConfigMethods[] = {{"rules", config_rules}, {"assign", config_assign}};
// The base is 0 because the object is the configuration itself; a class that holds one passes the
// offset of its member.
void config_members(LuaClassBuilder& b) { add_match_config_fields(b, 0); }

// ---- enumerations --------------------------------------------------------------------------

const LuaEnumValue kChoiceValues[] = {{"Choice0", 0}, {"Choice1", 1}, {"Choice2", 2}};
// The numbers are what innings_mode stores. m_innings_per_side_range depends on 0 being the mode
// with a single innings per side.
const LuaEnumValue kInningsModeValues[] = {
    {"OneInningsPerSideOnly", 0}, {"UpToTwoInningsPerSide", 1}, {"InningsPerSide", 2}};
const LuaEnumValue kScaledValues[] = {{"Class0", 0}, {"Class1", 1}, {"Class2", 2}, {"Class3", 3}, {"Class4", 4}};
const LuaEnumValue kChoice3Values[] = {{"Choice0", 0}, {"Choice1", 1}, {"Choice2", 2}, {"Choice3", 3}, {"Choice4", 4}, {"Choice5", 5}, {"Choice6", 6}, {"Choice7", 7}, {"Choice8", 8}, {"Choice9", 9}, {"Choice10", 10}, {"Choice11", 11}};
// Mirrors MatchFormat in the rules header. format_of returns the bare number, so both lists must
// keep the same values.
const LuaEnumValue kFormatValues[] = {
    {"two_innings", 0}, {"limited_long", 1}, {"limited_20", 2}, {"custom", 3}, {"derive", 4}};
// Floating has to stay 2, the value of MatchRulesEntry::kFloating that the entry's setters and the
// range methods compare with.
const LuaEnumValue kPeriodKindValues[] = {{"None", 0}, {"Fixed", 1}, {"Floating", 2}};
// Covers 0 to 47, the same range free_code_keys walks up to kRulesCodeKeyCount, so a new key needs
// an entry here and a higher count. The default code uses Key26.
const LuaEnumValue kCodeKeyValues[] = {
    {"Key00", 0},
    {"Key01", 1},
    {"Key02", 2},
    {"Key03", 3},
    {"Key04", 4},
    {"Key05", 5},
    {"Key06", 6},
    {"Key07", 7},
    {"Key08", 8},
    {"Key09", 9},
    {"Key10", 10},
    {"Key11", 11},
    {"Key12", 12},
    {"Key13", 13},
    {"Key14", 14},
    {"Key15", 15},
    {"Key16", 16},
    {"Key17", 17},
    {"Key18", 18},
    {"Key19", 19},
    {"Key20", 20},
    {"Key21", 21},
    {"Key22", 22},
    {"Key23", 23},
    {"Key24", 24},
    {"Key25", 25},
    {"Key26", 26},
    {"Key27", 27},
    {"Key28", 28},
    {"Key29", 29},
    {"Key30", 30},
    {"Key31", 31},
    {"Key32", 32},
    {"Key33", 33},
    {"Key34", 34},
    {"Key35", 35},
    {"Key36", 36},
    {"Key37", 37},
    {"Key38", 38},
    {"Key39", 39},
    {"Key40", 40},
    {"Key41", 41},
    {"Key42", 42},
    {"Key43", 43},
    {"Key44", 44},
    {"Key45", 45},
    {"Key46", 46},
    {"Key47", 47}};
// One table serves all five attribute enumerations, which are still registered as separate script
// classes under their own names.
const LuaEnumValue kAttrValues[] = {{"Attr0", 0}, {"Attr1", 1}, {"Attr2", 2}, {"Attr3", 3}, {"Attr4", 4}, {"Attr5", 5}, {"Attr6", 6}, {"Attr7", 7}};

// Defines the spec of a one-byte enumeration and registers it in one step. The default is the
// table's first entry, so reordering a table changes the default value even if all the numbers
// stay the same.
#define RULES_ENUM_SPEC(class_spec, name_text, cls, values)                                             \
    const LuaClassSpec class_spec{.name = name_text, .bound = &cls, .storage = kLuaStorageEnum, \
                            .alignment = 1, .enum_values = values, .enum_default = &values[0]};     \
    LUA_REGISTER_CLASS(class_spec);

// The array slots named in the attribute lines must agree with the indices given to m_code_attr_at
// in the method table; slot 4 belongs to attr6, not to a fifth attribute in sequence.
RULES_ENUM_SPEC(kRulesChoice1Spec, "RulesChoice1", g_rules_choice1_enum, kChoiceValues)
RULES_ENUM_SPEC(kRulesChoice2Spec, "RulesChoice2", g_rules_choice2_enum, kChoiceValues)
RULES_ENUM_SPEC(kInningsModeSpec, "InningsMode", g_innings_mode_enum, kInningsModeValues)
RULES_ENUM_SPEC(kScaledClassSpec, "ScaledClass", g_scaled_class_enum, kScaledValues)
RULES_ENUM_SPEC(kRulesChoice3Spec, "RulesChoice3", g_rules_choice3_enum, kChoice3Values)
RULES_ENUM_SPEC(kMatchFormatSpec, "MatchFormat", g_match_format_enum, kFormatValues)
RULES_ENUM_SPEC(kPeriodKindSpec, "RangeMode", g_period_kind_enum, kPeriodKindValues)
RULES_ENUM_SPEC(kRulesCodeKeySpec, "RulesCodeKey", g_rules_code_key_enum, kCodeKeyValues)
RULES_ENUM_SPEC(kRulesCodeAttr1Spec, "RulesCodeAttr1", g_rules_code_attr_enums[0], kAttrValues)
RULES_ENUM_SPEC(kRulesCodeAttr2Spec, "RulesCodeAttr2", g_rules_code_attr_enums[1], kAttrValues)
RULES_ENUM_SPEC(kRulesCodeAttr3Spec, "RulesCodeAttr3", g_rules_code_attr_enums[2], kAttrValues)
RULES_ENUM_SPEC(kRulesCodeAttr4Spec, "RulesCodeAttr4", g_rules_code_attr_enums[3], kAttrValues)
RULES_ENUM_SPEC(kRulesCodeAttr6Spec, "RulesCodeAttr6", g_rules_code_attr_enums[4], kAttrValues)

// ---- classes -------------------------------------------------------------------------------

const LuaClassSpec kMatchRulesEntrySpec{.name = "MatchRulesEntry", .bound = &g_match_rules_entry_class,
                                        .alignment = 2, .properties = kEntryProperties, .members = entry_members};
// The alignment of 2 is that of the 16-bit limits; a day part, made of single bytes, needs only 1.
const LuaClassSpec kOverLimitPairSpec{.name = "OverLimitPair", .bound = &g_over_limit_pair_class, .alignment = 2,
                                      .members = pair_members};
const LuaClassSpec kDayPartSpec{.name = "DayPart", .bound = &g_day_part_class, .alignment = 1,
                                .properties = kDayPartProperties, .members = day_part_members,
                                .constants = kDayPartConstants};

// Lists the classes and enumerations whose values the rules' methods and properties push or
// convert. MatchConfig is not among them: it names the rules as its own prerequisite, so listing
// it here would make the two wait for each other.
LuaBoundClass* const kRulesPrerequisites[] = {
    &g_match_rules_entry_class, &g_day_part_class, &g_over_limit_pair_class, &g_rules_choice1_enum,
    &g_rules_choice2_enum,      &g_innings_mode_enum, &g_scaled_class_enum, &g_rules_choice3_enum,
    &g_match_format_enum,       &g_period_kind_enum, &g_rules_code_key_enum, &g_rules_code_attr_enums[0],
    &g_rules_code_attr_enums[1], &g_rules_code_attr_enums[2], &g_rules_code_attr_enums[3],
    &g_rules_code_attr_enums[4]};

// The alignment of 4 comes from the id, the widest member. The rules are built by their default
// constructor and ended by rules_destruct, which goes through release.
const LuaClassSpec kMatchRulesSpec{.name = "MatchRules",
                                   .bound = &g_match_rules_class,
                                   .alignment = 4,
                                   .size_of = lua_size_of<MatchRules>,
                                   .construct = lua_construct_default<MatchRules>,
                                   .destruct = rules_destruct,
                                   .methods = kRulesMethods,
                                   .properties = kRulesProperties,
                                   .members = rules_members,
                                   .prerequisites = kRulesPrerequisites,
                                   .constants = kRulesConstants};

LuaBoundClass* const kConfigPrerequisites[] = {&g_match_rules_class};
const LuaClassSpec kMatchConfigSpec{.name = "MatchConfig",
                                    .bound = &g_match_config_class,
                                    .alignment = 8,
                                    .size_of = lua_size_of<MatchConfig>,
                                    .construct = lua_construct_default<MatchConfig>,
                                    .destruct = lua_destruct<MatchConfig>,
                                    .methods = kConfigMethods,
                                    .members = config_members,
                                    .prerequisites = kConfigPrerequisites};

// Only the object classes are registered here; the enumerations were already registered where
// RULES_ENUM_SPEC expands.
LUA_REGISTER_CLASS(kMatchRulesEntrySpec);
LUA_REGISTER_CLASS(kOverLimitPairSpec);
LUA_REGISTER_CLASS(kDayPartSpec);
LUA_REGISTER_CLASS(kMatchRulesSpec);
LUA_REGISTER_CLASS(kMatchConfigSpec);

}  // namespace

namespace {

// ---- the configuration's saved fields as members -------------------------------------------
// Each member's callbacks get the address of its field inside a MatchConfig; the configuration
// itself lies the field's offset before it. Setters store through the configuration's plain
// setters, texts are read through its text getters.

template <size_t Offset>
MatchConfig& config_at(void* field) {
    // Offset must be that of the very member the callback is bound to. It is measured inside
    // MatchConfig, so a surrounding object does not matter: with a configuration at byte 64 of its
    // holder and a member at offset 40, the field lies at 104, and 104 - 40 leads back to 64.
    return *reinterpret_cast<MatchConfig*>(static_cast<char*>(field) - Offset);
}
template <size_t Offset>
const MatchConfig& config_at(const void* field) {
    return *reinterpret_cast<const MatchConfig*>(static_cast<const char*>(field) - Offset);
}

// A scalar: converted by the shared member conversion of its kind into a local value, then stored
// with the configuration's setter.
template <size_t Offset, typename T, void (*Store)(MatchConfig&, T), LuaMemberSet Convert>
int set_config_scalar(lua_State* L, int arg, void* field) {
    // If the conversion raises a Lua error, Store is never reached and the configuration keeps its
    // old value. Convert writes through an untyped pointer, so its kind must match the size of T.
    T value{};
    Convert(L, arg, &value);
    Store(config_at<Offset>(field), value);
    return 0;
}

// A text of N bytes (N - 1 characters and the terminating zero): a longer text is refused naming
// the field and its bound, and nothing is stored.
template <size_t Offset, size_t N, void (MatchConfig::*Store)(const char*), const char* Name>
int set_config_text(lua_State* L, int arg, void* field) {
    size_t length = 0;
    const char* text = luaL_checklstring(L, arg, &length);
    // A text of 33 bytes takes at most 32 characters. Zero bytes inside are refused because the
    // setter receives a plain C string and would silently cut the text there. An empty text
    // passes.
    if (length > N - 1 || std::memchr(text, 0, length)) {
        return luaL_error(L, "%s: a text of at most %d characters without zero bytes expected, got %d characters",
                          Name, static_cast<int>(N - 1), static_cast<int>(length));
    }
    (config_at<Offset>(field).*Store)(text);
    return 0;
}
template <size_t Offset, typename Array, Array* (*Read)(const MatchConfig&, Array*)>
int push_config_text(lua_State* L, const void* field) {
    // The getter gets this local array to fill, so the text has to be pushed before the function
    // returns. The array's size limits the push if no zero is found.
    Array copy;
    const char* text = *Read(config_at<Offset>(field), &copy);
    push_text(L, text, sizeof copy);
    return 1;
}

int set_config_boxed(lua_State* L, int arg, void* field) {
    // The number is converted into a local first and passed by pointer, the form set_boxed_value
    // takes. The offset names boxed_value itself, so this callback works for that one member only.
    int32_t value = 0;
    set_int32_field(L, arg, &value);
    MatchConfig::set_boxed_value(config_at<offsetof(MatchConfig, boxed_value)>(field), &value);
    return 0;
}
int push_config_boxed(lua_State* L, const void* field) {
    int32_t value = 0;
    // The getter returns a pointer, with the local as its buffer, and the number is read from it
    // before the local goes out of scope.
    lua_pushinteger(L, *MatchConfig::get_boxed_value(config_at<offsetof(MatchConfig, boxed_value)>(field), &value));
    return 1;
}

// Named arrays, because a string literal cannot be a template argument. Each serves as the field
// name in the error message of set_config_text and should equal the name registered below.
constexpr char kText33[] = "text33";
constexpr char kText5[] = "text5";
constexpr char kText8[] = "text8";
constexpr char kText24[] = "text24";
constexpr char kText20[] = "text20";

}  // namespace

// The configuration's saved fields from text33 on, in their saved order, under their saved names:
// texts as strings, flags as booleans, numbers as numbers. For the configuration class and for
// classes that hold one.
void add_match_config_fields(LuaClassBuilder& b, size_t base) {
    // Turns an offset inside MatchConfig into one inside the class being built: base 64 and offset
    // 40 give 104. The callbacks still use the bare offset, so only this place knows the base.
    const auto at = [base](size_t offset) { return static_cast<int32_t>(base + offset); };
// The length bound and the getter's name are derived from the member, so enlarging an array also
// raises the accepted length. The setter is passed separately because it is named after the script
// field, as with label and set_text33.
#define CONFIG_TEXT(name, member, setter, label)                                                                \
    b.add_plain_member(name, at(offsetof(MatchConfig, member)),                                                 \
                       set_config_text<offsetof(MatchConfig, member), sizeof(MatchConfig::member),              \
                                       &MatchConfig::setter, label>,                                            \
                       push_config_text<offsetof(MatchConfig, member), decltype(MatchConfig::member),           \
                                        &MatchConfig::get_##member>)
// The value type and the setter's name come from the member, while the two conversions are given
// by hand and must fit the member's type. The setters are called as plain functions that take the
// configuration as first argument, unlike the text setters, which are called on the object.
#define CONFIG_SCALAR(name, member, set_kind, push_kind)                                                        \
    b.add_plain_member(name, at(offsetof(MatchConfig, member)),                                                 \
                       set_config_scalar<offsetof(MatchConfig, member), decltype(MatchConfig::member),          \
                                         &MatchConfig::set_##member, set_kind>,                                 \
                       push_kind)
#define CONFIG_FLAG(name, member) CONFIG_SCALAR(name, member, set_bool_field, push_bool_field)
#define CONFIG_BYTE(name, member) CONFIG_SCALAR(name, member, set_uint8_field, push_uint8_field)
    // The quoted names are what scripts use and often differ from the members: text33 is label,
    // text5 is code_t. Renaming a member leaves scripts unaffected as long as the quoted name
    // stays.
    CONFIG_TEXT("text33", label, set_text33, kText33);
    CONFIG_TEXT("text5", code_t, set_text5, kText5);
    CONFIG_TEXT("text8", bytes_a, set_text8, kText8);
    CONFIG_TEXT("text24", bytes_i, set_text24, kText24);
    CONFIG_FLAG("flag01", flag0);
    CONFIG_SCALAR("short_setting", count_t, set_uint16_field, push_uint16_field);
    // From here to flag20 the script's number is one higher than the member's, because flag01 is
    // flag0: flag02 is switch_1 and flag20 is switch_19.
    CONFIG_FLAG("flag02", switch_1);
    CONFIG_FLAG("flag03", switch_2);
    CONFIG_FLAG("flag04", switch_3);
    CONFIG_FLAG("flag05", switch_4);
    CONFIG_FLAG("flag06", switch_5);
    CONFIG_FLAG("flag07", switch_6);
    CONFIG_FLAG("flag08", switch_7);
    CONFIG_FLAG("flag09", switch_8);
    CONFIG_FLAG("flag10", switch_9);
    CONFIG_FLAG("flag11", switch_10);
    CONFIG_FLAG("flag12", switch_11);
    CONFIG_FLAG("flag13", switch_12);
    CONFIG_FLAG("flag14", switch_13);
    CONFIG_FLAG("flag15", switch_14);
    CONFIG_FLAG("flag16", switch_15);
    CONFIG_FLAG("flag17", switch_16);
    CONFIG_FLAG("flag18", switch_17);
    CONFIG_FLAG("flag19", switch_18);
    CONFIG_FLAG("flag20", switch_19);
    CONFIG_SCALAR("real_setting", factor, set_float_field, push_float_field);
    CONFIG_BYTE("setting01", byte_b1);
    CONFIG_BYTE("setting02", byte_b2);
    CONFIG_SCALAR("int_setting", number_g, set_int32_field, push_int32_field);
    // Converted as unsigned, in contrast to int_setting and ref_id, which are signed.
    CONFIG_SCALAR("tracked_id", value_f, set_uint32_field, push_uint32_field);
    CONFIG_BYTE("setting03", setting_w);
    CONFIG_BYTE("setting04", setting_d);
    CONFIG_BYTE("setting05", setting_a1);
    CONFIG_BYTE("setting06", setting_i1);
    CONFIG_BYTE("setting07", setting_i2);
    CONFIG_BYTE("setting08", setting_i3);
    CONFIG_BYTE("setting09", setting_s1);
    CONFIG_BYTE("setting10", setting_o);
    CONFIG_BYTE("setting11", setting_a2);
    CONFIG_BYTE("setting12", setting_s2);
    CONFIG_BYTE("setting13", setting_t);
    CONFIG_TEXT("text20", text_s, set_text20, kText20);
    // Added without CONFIG_SCALAR because its setter and getter pass the number by pointer and so
    // do not fit set_config_scalar.
    b.add_plain_member("boxed_value", at(offsetof(MatchConfig, boxed_value)), set_config_boxed, push_config_boxed);
    CONFIG_SCALAR("ref_id", ref_index, set_int32_field, push_int32_field);
    CONFIG_FLAG("flag21", flag_x);
    CONFIG_FLAG("flag22", flag_y);
    CONFIG_FLAG("flag23", flag_z);
#undef CONFIG_BYTE
#undef CONFIG_FLAG
#undef CONFIG_SCALAR
#undef CONFIG_TEXT
}
