// The script classes of the pair statistics: PairStats (members, the order property and its
// methods), PairKey and FieldChoiceOptions, and the PlayerFlag and PairFlagList enumerations.
// Indices are 1-based in scripts; every index, code, table and id is checked here, so a bad
// argument raises a script argument error and leaves the record unchanged.
#include <cstdio>
#include <cstring>

#include "game/ai/pair_stats/pair_values_script.h"
#include "game/bindings/definition_values_script.h"
#include "game/records/match_rules.h"
#include "game/records/match_rules_script.h"
#include "game/sim/mask128_script.h"
#include "script/binding/stack_ref.h"
#include "script/binding/kept_values.h"

// These descriptors have external linkage, outside the unnamed namespace below, so other binding
// sources can name them. Each is tied to its specification through the bound field, and the
// argument readers and push helpers here go through the same objects.
LuaBoundClass g_pair_stats_class;
LuaBoundClass g_pair_key_class;
LuaBoundClass g_field_choice_options_class;
LuaBoundClass g_player_flag_enum;
LuaBoundClass g_pair_flag_list_enum;

namespace {

// Reads argument 1, the record the method was called on. The arguments a script writes in the
// parentheses therefore start at 2 throughout these methods.
PairStats* self(lua_State* L) { return lua_self<PairStats>(L, g_pair_stats_class); }
// A pair takes two consecutive stack slots, one byte each, so the argument after a pair at 2 is
// number 4. Braced initialisers evaluate left to right, so a bad first byte is reported before a
// bad second one.
PairKey pair_at(lua_State* L, int arg) { return PairKey{pair_byte_arg(L, arg), pair_byte_arg(L, arg + 1)}; }

// A write the pair maps refused: each holds PairStats::kPairs pairs.
int refuse_new_pair(lua_State* L, const char* what) {
    // luaL_error does not return to its caller. The int result lets a method write "return
    // refuse_new_pair(...)" and keep the shape of a Lua C function.
    return luaL_error(L, "PairStats:%s: a pair map holds at most %d pairs; erase one first", what, PairStats::kPairs);
}

// Nil and a missing argument both mean no override and give a null pointer, which is passed on to
// the choice routines. In methods where more arguments follow, a script has to write nil
// explicitly to keep the later positions in place.
const LimitOverride* override_at(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<const LimitOverride*>(LuaBinding::to_native(L, &g_limit_override_class.descriptor, arg, nullptr));
}
const MatchRules& rules_at(lua_State* L, int arg) {
    return *static_cast<const MatchRules*>(LuaBinding::to_native(L, &g_match_rules_class.descriptor, arg, nullptr));
}
const FieldChoiceOptions& options_at(lua_State* L, int arg) {
    return *static_cast<const FieldChoiceOptions*>(
        LuaBinding::to_native(L, &g_field_choice_options_class.descriptor, arg, nullptr));
}
const Mask128& mask_at(lua_State* L, int arg) {
    return *static_cast<const Mask128*>(LuaBinding::to_native(L, &g_mask128_class.descriptor, arg, nullptr));
}
// The general form of the readers above: the caller names the C++ type and its bound class, and
// the two must match because the native pointer is cast without a further check here. The result
// is a reference to the script's object, not a copy.
template <typename T>
const T& value_at(lua_State* L, LuaBoundClass& c, int arg) {
    return *static_cast<const T*>(LuaBinding::to_native(L, &c.descriptor, arg, nullptr));
}
// Turns a 1-based script position into the 0-based index used on field_settings.items, so position
// 1 gives 0. The bound is the current count, which means a position has to be checked again after
// the library is reloaded.
int32_t setting_index_at(lua_State* L, PairStats* s, int arg) {
    return index_arg(L, arg, s->field_settings.count, "setting index within the library expected");
}
// Accepts either an enumeration value or a plain integer. Unlike positions, codes are not shifted:
// category 0 in a script is category 0 in the record, and 10 is the exclusive upper bound.
int32_t category_at(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_field_category_enum, 10, "field category 0 to 9 expected");
}
int32_t batting_type_at(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_batting_type_enum, 5, "batting type 0 to 4 expected");
}
// Pushes nil for a null pointer, so the finders can hand over their result directly and a script
// tests for absence with a plain nil comparison.
int push_none_or(lua_State* L, LuaBoundClass& c, const void* value) {
    if (!value) {
        lua_pushnil(L);
        return 1;
    }
    return c.descriptor.push(L, &c.descriptor, value);
}
// A reference to a part of the record at argument 1 (nil for none), which keeps the record's
// script value, so a record made by a script outlives every reference into it.
int push_part_of_self(lua_State* L, LuaBoundClass& c, void* part) { return LuaBinding::push_view(L, c, part, 1); }
// For methods that change a list in place: a missing list is an argument error here, whereas the
// reading methods return nil for it. luaL_argerror does not return, so callers may use the result
// without a null test. Nothing is inserted on this path by the binding itself.
List36x12* existing_list(lua_State* L, PairStats* s, int arg) {
    List36x12* l = s->find_pair_list(pair_at(L, arg));
    if (!l) luaL_argerror(L, arg, "the pair has no list");
    return l;
}
int32_t flag_table_at(lua_State* L, PairStats* s, int arg) {
    // There are two separate checks: the code must lie in 0 to 2, and that table must exist in
    // this record. Before the tables are built a valid code such as 1 still fails, with the second
    // message.
    const int32_t t = enum_or_int_arg(L, arg, g_pair_flag_list_enum, 3, "player flag table 0 to 2 expected");
    if (t >= s->player_flag_tables.count) luaL_argerror(L, arg, "the player flag tables are not built");
    return t;
}

// ---- choice ---------------------------------------------------------------------------------

int choose_setting_for_pair(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    // The pair occupies arguments 2 and 3, hence the override at 4. C++ leaves the evaluation
    // order of these readers open, so with several bad arguments the one reported may differ, but
    // the choice routine starts only after they have all been read.
    field_choice::choose_setting_for_pair(*s, k, override_at(L, 4), lua_check_int32(L, 5), rules_at(L, 6), options_at(L, 7),
                                          lua_toboolean(L, 8) != 0);
    return 0;
}
int choose_setting_by_requirement(lua_State* L) {
    PairStats* s = self(L);
    const auto& subject = value_at<ChoiceSubject>(L, g_choice_subject_class, 2);
    const auto& req = value_at<FieldRequirement>(L, g_field_requirement_class, 3);
    const PairKey k = pair_at(L, 4);
    // The pair at 4 and 5 pushes the override to 6. The boolean handed back is the routine's own
    // result, so a script can tell whether a choice was made by this requirement.
    lua_pushboolean(L, field_choice::choose_setting_by_requirement(*s, subject, req, k, override_at(L, 6),
                                                                   lua_check_int32(L, 7), rules_at(L, 8), options_at(L, 9)));
    return 1;
}
int choose_best_for_category(lua_State* L) {
    PairStats* s = self(L);
    const int32_t category = category_at(L, 2);
    const PairKey k = pair_at(L, 3);
    field_choice::choose_best_for_category(*s, category, k, override_at(L, 5), lua_check_int32(L, 6), rules_at(L, 7),
                                           batting_type_at(L, 8));
    return 0;
}
int set_pair_setting(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    // The index is validated before the map is touched. A false result from the record is reported
    // as the full-map error, not returned to the script as a value.
    if (!s->set_pair_setting(k, setting_index_at(L, s, 4))) return refuse_new_pair(L, "set_pair_setting");
    return 0;
}
int has_setting_for_category(lua_State* L) {
    PairStats* s = self(L);
    lua_pushboolean(L, field_choice::has_setting_for_category(*s, category_at(L, 2), rules_at(L, 3), batting_type_at(L, 4)));
    return 1;
}
// A question rather than an access: a position outside the library answers false instead of
// raising an error, so scripts can probe positions freely. A value that is not a number still
// raises.
int setting_within_limits(lua_State* L) {
    PairStats* s = self(L);
    const LimitOverride* ov = override_at(L, 2);
    const MatchRules& rules = rules_at(L, 3);
    const lua_Integer position = luaL_checkinteger(L, 4);
    // The range test runs on the full lua_Integer before the cast to 32 bits, and the
    // short-circuit keeps the limit test from seeing a bad index. With 5 settings, position 5 is
    // tested as index 4, while 0 and 6 give false at once.
    lua_pushboolean(L, position >= 1 && position <= s->field_settings.count &&
                           field_choice::setting_within_limits(*s, static_cast<int32_t>(position - 1), ov, rules));
    return 1;
}
int load_field_settings(lua_State* L) {
    PairStats* s = self(L);
    const auto& src = value_at<ScriptFieldSource>(L, g_field_setting_source_class, 2);
    s->load_field_settings(src.source, static_cast<float>(luaL_checknumber(L, 3)));
    return 0;
}

// ---- rows, copies, counters -----------------------------------------------------------------

int push_row(lua_State* L, const FloatArray64& row) {
    return g_float_array64_class.descriptor.push(L, &g_float_array64_class.descriptor, &row);
}
int combined_row(lua_State* L) {
    PairStats* s = self(L);
    // The row index is checked against setting_rows.count, not field_settings.count, because it is
    // the rows array that gets indexed. The pair follows at arguments 3 and 4.
    const int32_t index = index_arg(L, 2, s->setting_rows.count, "setting row within the library expected");
    return push_row(L, s->combined_row(index, pair_at(L, 3)));
}
int pair_row(lua_State* L) {
    PairStats* s = self(L);
    // Although this reads like a getter, it can add the pair to the row map. When the record
    // returns no row, the script receives a row of zeros instead of nil or an error, so the result
    // alone does not show whether the pair is stored.
    const FloatArray64* row = s->find_or_insert(pair_at(L, 2));
    const FloatArray64 zero{};
    return push_row(L, row ? *row : zero);
}
int set_pair_row(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    // The row is argument 4, after the two bytes of the pair. It is read as a FloatArray64 before
    // the record is asked to store it, so a wrong type leaves the map as it was.
    if (!s->set_pair_row(k, value_at<FloatArray64>(L, g_float_array64_class, 4))) return refuse_new_pair(L, "set_pair_row");
    return 0;
}
int erase_pair_row(lua_State* L) {
    self(L)->erase_pair_row(pair_at(L, 2));
    return 0;
}
int copy_second_member(lua_State* L) {
    // Takes four separate bytes rather than two PairKey values, and passes them on in script
    // order. Their order matters, so keep the arguments at 2 to 5 aligned with the record method's
    // parameters.
    if (!self(L)->copy_second_member(pair_byte_arg(L, 2), pair_byte_arg(L, 3), pair_byte_arg(L, 4), pair_byte_arg(L, 5)))
        return refuse_new_pair(L, "copy_second_member");
    return 0;
}
int copy_first_member(lua_State* L) {
    if (!self(L)->copy_first_member(pair_byte_arg(L, 2), pair_byte_arg(L, 3), pair_byte_arg(L, 4), pair_byte_arg(L, 5)))
        return refuse_new_pair(L, "copy_first_member");
    return 0;
}
int count_pair(lua_State* L) {
    if (!self(L)->count_pair(pair_at(L, 2))) return refuse_new_pair(L, "count_pair");
    return 0;
}
int pair_count(lua_State* L) {
    lua_pushinteger(L, self(L)->pair_count(pair_at(L, 2)));
    return 1;
}
int erase_pair_counter(lua_State* L) {
    self(L)->erase_pair_counter(pair_at(L, 2));
    return 0;
}
int has_pair_setting(lua_State* L) {
    lua_pushboolean(L, self(L)->has_pair_setting(pair_at(L, 2)));
    return 1;
}

// ---- player flags ---------------------------------------------------------------------------

int build_player_flags(lua_State* L) {
    PairStats* s = self(L);
    // This is the step to run before set_player_flag and player_flag, since flag_table_at rejects
    // a table code at or beyond player_flag_tables.count.
    s->build_player_flags(value_at<SidePlayers>(L, g_side_players_class, 2));
    return 0;
}
int32_t flag_at(lua_State* L, int arg) {
    return enum_or_int_arg(L, arg, g_player_flag_enum, 3, "player flag 0 to 2 expected");
}
int set_player_flag(lua_State* L) {
    PairStats* s = self(L);
    const int32_t t = flag_table_at(L, s, 2);
    const int32_t id = lua_check_int32(L, 3);
    const int32_t flag = flag_at(L, 4);
    // The flag was limited to 0 to 2 by flag_at, so the narrowing to a byte loses nothing. A false
    // result means the id was not found, and the error names argument 3, the id, not the table or
    // the flag.
    if (!s->set_player_flag(t, id, static_cast<uint8_t>(flag))) luaL_argerror(L, 3, "player id not in the table");
    return 0;
}
int player_flag(lua_State* L) {
    PairStats* s = self(L);
    const int32_t t = flag_table_at(L, s, 2);
    // The record fills this through the pointer. It is pushed only after a successful lookup; an
    // unknown id raises an error instead of reading as flag 0.
    uint8_t flag = 0;
    if (!s->player_flag(t, lua_check_int32(L, 3), &flag))
        luaL_argerror(L, 3, "player id not in the table");
    return LuaBinding::push_enum_value(L, &g_player_flag_enum.descriptor, flag);
}
int find_fielders(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    const bool create = lua_toboolean(L, 4) != 0;
    OptionalInt8Array9* fielders = s->find_fielders(k, create);
    // A null result has several causes and just one is an error: creation was requested for a
    // non-empty pair and the map has no room for it. A plain lookup that finds nothing, or an
    // empty pair, falls through and gives nil.
    if (!fielders && create && !k.empty() && !s->pair_fielders.has_room_for(k)) return refuse_new_pair(L, "find_fielders");
    // The script gets a reference into the record, so changes made through it reach the stored
    // fielders, and the reference keeps the record's script value alive.
    return push_part_of_self(L, g_optional_int8_array9_class, fielders);
}

// ---- the order property ---------------------------------------------------------------------

int order_get(lua_State* L) {
    PairStats* s = self(L);
    lua_newtable(L);
    int32_t n = 0;
    for (int32_t i = 0; i < s->order.count; ++i) {
        // Empty entries are skipped and n counts just the pushed ones, which keeps the table free
        // of holes. Table positions can therefore differ from stored positions: stored 4, none, 7
        // reads as {4, 7}, yet 7 sits at stored position 3, the number place_in_order and
        // move_in_order work with.
        if (s->order.items[i] == kPairNone) continue;
        lua_pushinteger(L, s->order.items[i]);
        lua_rawseti(L, -2, ++n);
    }
    return 1;
}
int order_set(lua_State* L) {
    PairStats* s = self(L);
    // Entries are gathered here first and copied after the loop. An invalid byte or a twelfth
    // entry raises an error from inside the callback, and the stored order is then still
    // untouched. The buffer is a plain array, so leaving by an error has nothing to release.
    uint8_t entries[PairStats::kOrder];
    int32_t n = 0;
    lua_for_each_pair(L, 2, [&](int, int value) {
        // Tested before the store, so the write below stays inside the buffer.
        if (n >= PairStats::kOrder) luaL_argerror(L, 2, "the order holds at most 11 entries");
        entries[n++] = pair_byte_arg(L, value);
    });
    // The count decides how much of items is in use. A shorter list leaves old bytes behind it,
    // and an empty table sets the count to 0 and copies nothing.
    s->order.count = n;
    std::memcpy(s->order.items, entries, static_cast<size_t>(n));
    return 0;
}

int copy_from(lua_State* L) {
    PairStats* s = self(L);
    // The source record is argument 2 and the receiver is overwritten; the direction is easy to
    // reverse when calling it.
    s->copy_from(value_at<PairStats>(L, g_pair_stats_class, 2));
    return 0;
}
// Returns one 0-based position, despite the plural name. The bound is the current number of
// entries, so on an empty order no position is acceptable and the callers raise an error.
int order_positions(lua_State* L, int arg, int32_t count) {
    return index_arg(L, arg, count, "order position within the list expected");
}
int place_in_order(lua_State* L) {
    PairStats* s = self(L);
    const uint8_t v = pair_byte_arg(L, 2);
    const int32_t i = order_positions(L, 3, s->order.count);
    // Both positions are checked against the count before the change, which keeps an invalid
    // second position from leaving the order half changed.
    const int32_t j = order_positions(L, 4, s->order.count);
    s->place_in_order(v, i, j);
    return 0;
}
int move_in_order(lua_State* L) {
    PairStats* s = self(L);
    const uint8_t v = pair_byte_arg(L, 2);
    const int32_t i = order_positions(L, 3, s->order.count);
    const int32_t j = order_positions(L, 4, s->order.count);  // 0 .. count - 1 after the removal
    s->move_in_order(v, i, j);
    return 0;
}

// ---- active pairs, library reads ------------------------------------------------------------

int clear_active_pairs(lua_State* L) {
    self(L)->clear_active_pairs();
    return 0;
}
int set_active_pair(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    uint16_t v = 0;
    // lua_type looks at the actual type, so a numeric string such as "12" does not count as a
    // number and goes to the object branch, where a value of the bound class is expected.
    if (lua_type(L, 4) == LUA_TNUMBER) {
        // A 16-bit pattern, signed or not (-1 is 65535); past 16 bits no value (2^32 was 0).
        v = static_cast<uint16_t>(lua_check_int32(L, 4, INT16_MIN, UINT16_MAX));
    } else {
        v = value_at<uint16_t>(L, g_active_pair_value_class, 4);
    }
    if (!s->set_active_pair(k, v)) return refuse_new_pair(L, "set_active_pair");
    return 0;
}
int active_pairs_within(lua_State* L) {
    PairStats* s = self(L);
    lua_pushboolean(L, s->active_pairs_within(mask_at(L, 2), mask_at(L, 3)));
    return 1;
}
int find_active_pair(lua_State* L) {
    return push_none_or(L, g_active_pair_value_class, self(L)->find_active_pair(pair_at(L, 2)));
}
int clear_pair_settings(lua_State* L) {
    self(L)->clear_pair_settings();
    return 0;
}
int position_byte(lua_State* L) {
    PairStats* s = self(L);
    // The code is a direct index into position_bytes, with 64 as the exclusive bound and no shift
    // by one.
    const int32_t code = enum_or_int_arg(L, 2, g_position_code_enum, 64, "position code 0 to 63 expected");
    return push_none_or(L, g_position_byte_class, &s->position_bytes[code]);
}
int retain_pairs_within(lua_State* L) {
    PairStats* s = self(L);
    s->retain_pairs_within(mask_at(L, 2), mask_at(L, 3));
    return 0;
}
int pair_setting(lua_State* L) {
    const int32_t* v = self(L)->pair_setting(pair_at(L, 2));
    if (!v) {
        lua_pushnil(L);
    } else {
        // Stored indices are 0-based and scripts see positions, so a stored 0 is returned as 1.
        // This mirrors setting_index_at on the way in; the result can be passed straight back to
        // set_pair_setting or field_setting.
        lua_pushinteger(L, static_cast<lua_Integer>(*v) + 1);
    }
    return 1;
}
int setting_row(lua_State* L) {
    PairStats* s = self(L);
    return push_row(L, s->setting_rows.items[index_arg(L, 2, s->setting_rows.count, "setting row within the library expected")]);
}

// ---- entries and lists ----------------------------------------------------------------------

int pair_entry(lua_State* L) {
    PairStats* s = self(L);
    // Left unset here and filled by the record when the pair is found. On failure it is not read,
    // and the script gets nil.
    PairStatsEntry e;
    if (!s->pair_entry(pair_at(L, 2), &e)) {
        lua_pushnil(L);
        return 1;
    }
    return g_pair_stats_entry_class.descriptor.push(L, &g_pair_stats_entry_class.descriptor, &e);
}
int set_pair_entry(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    if (!s->set_pair_entry(k, value_at<PairStatsEntry>(L, g_pair_stats_entry_class, 4)))
        return refuse_new_pair(L, "set_pair_entry");
    return 0;
}
int erase_pair_entry(lua_State* L) {
    self(L)->erase_pair_entry(pair_at(L, 2));
    return 0;
}
int clear_pair_lists(lua_State* L) {
    self(L)->clear_pair_lists();
    return 0;
}
int reset_pair_list(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    List36x12* list = s->reset_pair_list(k);
    // Null for a non-empty pair means the map had no room, which is an error. An empty pair cannot
    // have a list, so it quietly gives nil; set_pair_list below draws the same line.
    if (!list && !k.empty()) return refuse_new_pair(L, "reset_pair_list");
    return push_none_or(L, g_list36x12_class, list);
}
int set_pair_list(lua_State* L) {
    PairStats* s = self(L);
    const PairKey k = pair_at(L, 2);
    List36x12* list = s->set_pair_list(k, value_at<List36x12>(L, g_list36x12_class, 4));
    if (!list && !k.empty()) return refuse_new_pair(L, "set_pair_list");
    return push_none_or(L, g_list36x12_class, list);
}
int find_pair_list(lua_State* L) { return push_none_or(L, g_list36x12_class, self(L)->find_pair_list(pair_at(L, 2))); }
int pair_list_mode(lua_State* L) {
    const List36x12* l = self(L)->find_pair_list(pair_at(L, 2));
    if (!l) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_pair_list_mode_enum.descriptor, l->mode);
}
int set_pair_list_mode(lua_State* L) {
    PairStats* s = self(L);
    List36x12* l = existing_list(L, s, 2);
    const uint16_t mode_arg = static_cast<uint16_t>(luaL_checkinteger(L, 4));
    const int32_t mode = enum_or_int_arg(L, 5, g_pair_list_mode_enum, 4, "pair list mode 0 to 3 expected");
    // The mode argument is stored only together with a change of mode. On a list already in mode
    // 2, a call with mode 2 and a new argument changes nothing. Both arguments are read before the
    // test, so a bad one raises even when the mode stays the same.
    if (l->mode != mode) {
        l->mode = mode;
        l->mode_arg = mode_arg;
    }
    return 0;
}
int pair_list_level(lua_State* L) {
    const List36x12* l = self(L)->find_pair_list(pair_at(L, 2));
    if (!l) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, l->level);
    }
    return 1;
}
int set_pair_list_level(lua_State* L) {
    PairStats* s = self(L);
    List36x12* l = existing_list(L, s, 2);
    // The level check raises before the assignment takes place, so a bad value keeps the old
    // level. Apart from fitting an int32, no range is imposed here.
    l->level = lua_check_int32(L, 4);
    return 0;
}
int pair_list_mode_arg(lua_State* L) {
    const List36x12* l = self(L)->find_pair_list(pair_at(L, 2));
    if (!l) {
        lua_pushnil(L);
    } else {
        lua_pushinteger(L, l->mode_arg);
    }
    return 1;
}
int field_setting(lua_State* L) {
    PairStats* s = self(L);
    // Gives a reference to the library's own element, not a copy: edits made through it change the
    // setting for every pair that refers to that index.
    return push_part_of_self(L, g_field_setting_class, &s->field_settings.items[setting_index_at(L, s, 2)]);
}
int pair_category(lua_State* L) {
    const int32_t c = field_choice::pair_category(*self(L), pair_at(L, 2));
    // A negative code is the routine's way of saying that the pair has no category, and scripts
    // see it as nil. Zero is a real category and must not be treated as absent.
    if (c < 0) {
        lua_pushnil(L);
        return 1;
    }
    return LuaBinding::push_enum_value(L, &g_field_category_enum.descriptor, c);
}
// Returns a new table from PairKey to 1-based setting position. Lua compares object keys by
// identity, so the table is meant for iterating; for a lookup by pair use pair_setting.
int pair_settings(lua_State* L) {
    PairStats* s = self(L);
    lua_newtable(L);
    // Live entries may be scattered over the map's slots, so the walk covers the whole capacity
    // and skips the unused ones. Stopping at the number of entries could miss pairs.
    for (int32_t i = 0; i < s->pair_setting_index.capacity; ++i) {
        if (!s->pair_setting_index.is_live(i)) continue;
        const PairKey k = s->pair_setting_index.key_of(i);
        g_pair_key_class.descriptor.push(L, &g_pair_key_class.descriptor, &k);
        lua_pushinteger(L, static_cast<lua_Integer>(s->pair_setting_index.entry(i)->value) + 1);
        lua_rawset(L, -3);
    }
    return 1;
}

// The fifteen category names of settings_by_category, codes 0 to 14.
const char* const kCategoryNames[15] = {"hand_1", "hand_0", "group_2", "group_3", "group_4",
                                        "group_5", "group_6", "group_7", "kind_0", "kind_1",
                                        "kind_2", "group_11", "kind_4", "group_13", "group_14"};
// Decides whether a setting belongs to a name's code. Codes 0 and 1 stand for hand 1 and hand 0,
// in that crossed order, and kinds are the code minus 8: code 12 accepts kind 4. Code -1 accepts
// every setting. The remaining codes, those of the group names, accept none, so their lists come
// back empty.
bool category_test(int32_t code, const FieldSetting& f) {
    switch (code) {
        case -1: return true;
        case 0: return f.hand == 1;
        case 1: return f.hand == 0;
        case 8: return f.kind == 0;
        case 9: return f.kind == 1;
        case 10: return f.kind == 2;
        case 12: return f.kind == 4;
        default: return false;
    }
}
// Takes an override or nil, the rules, the name that stands for everything, and a list of category
// names. Returns a table from each name to a list of {name, index} entries. A setting is listed
// under each requested name it satisfies, so it can appear in several lists.
int settings_by_category(lua_State* L) {
    PairStats* s = self(L);
    const LimitOverride* ov = override_at(L, 2);
    const MatchRules& rules = rules_at(L, 3);
    const char* all_name = luaL_checkstring(L, 4);
    luaL_checktype(L, 5, LUA_TTABLE);
    constexpr int32_t kMaxNames = 16;
    int32_t codes[kMaxNames];
    int32_t n = 0;
    lua_newtable(L);  // the result
    // Absolute stack indices are kept for both tables, because the pushes below shift relative
    // ones.
    const int result = lua_gettop(L);
    // The same list objects are held twice: by name in the result, and by number here, so the
    // filling loop can reach a list from the index of its code. A repeated name makes a second
    // list that replaces the first in the result; both are filled alike.
    lua_newtable(L);  // the lists in name order
    const int lists = lua_gettop(L);
    const int32_t names = static_cast<int32_t>(lua_objlen(L, 5));
    // Names after the sixteenth are ignored without an error, which keeps codes within its bounds.
    for (int32_t i = 1; i <= names && n < kMaxNames; ++i) {
        lua_rawgeti(L, 5, i);
        const char* name = lua_tostring(L, -1);
        if (!name) luaL_argerror(L, 5, "category names expected");
        // The starting value also serves for a name that matches nothing in kCategoryNames, so
        // such a name collects every setting within the limits, just as the all name does.
        int32_t code = -1;
        if (std::strcmp(name, all_name) != 0) {
            for (int32_t c = 0; c < 15; ++c)
                if (std::strcmp(name, kCategoryNames[c]) == 0) code = c;
        }
        codes[n] = code;
        // The name is still on the stack below the new list. One copy of the list goes into the
        // numbered table, and the settable call then consumes the original name and list.
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawseti(L, lists, n + 1);
        lua_settable(L, result);  // result[name] = list (pops name and list)
        ++n;
    }
    for (int32_t i = 0; i < s->field_settings.count; ++i) {
        // The limit test comes first and once per setting, since it does not depend on the
        // category.
        if (!field_choice::setting_within_limits(*s, i, ov, rules)) continue;
        const FieldSetting& f = s->field_settings.items[i];
        for (int32_t k = 0; k < n; ++k) {
            if (!category_test(codes[k], f)) continue;
            lua_rawgeti(L, lists, k + 1);
            lua_createtable(L, 0, 2);
            // The name is a fixed-width field that may fill all its bytes without a terminator, so
            // the length is bounded by the field size.
            lua_pushlstring(L, f.name, strnlen(f.name, FieldSetting::kNameBytes));
            lua_setfield(L, -2, "name");
            // The position is 1-based in the whole library, not in this list, so it can be passed
            // to field_setting.
            lua_pushinteger(L, i + 1);
            lua_setfield(L, -2, "index");
            // Appends the entry: the list is at -2 under the entry, and its length plus one is the
            // next free place. An empty list gets place 1, then 2 and so on.
            lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
            lua_pop(L, 1);
        }
    }
    // Drops the numbered table, which leaves the result on top as the single return value.
    lua_settop(L, result);
    return 1;
}

// Lua hands over raw storage, so the bytes are zeroed before construct runs on them. Keep that
// order, as the clearing would wipe whatever construct sets up.
void construct_stats(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(PairStats));
    static_cast<PairStats*>(object)->construct();
}
// The counterpart of construct_stats: clear is called on the record, and the storage itself is not
// freed here.
void destruct_stats(LuaClassDescriptor*, void* object) { static_cast<PairStats*>(object)->clear(); }

// With push_index_plus1, converts a 0-based field to a script position. The two must stay inverse,
// or reading a property and writing it back would shift the index.
int set_index_plus1(lua_State* L, int arg, void* field) {
    *static_cast<int32_t*>(field) = lua_check_position(L, arg);
    return 0;
}
int push_index_plus1(lua_State* L, const void* field) {
    // Widened before the addition, so that where lua_Integer has 64 bits the largest int32 does
    // not overflow. A stored -1 reads as 0.
    lua_pushinteger(L, static_cast<lua_Integer>(*static_cast<const int32_t*>(field)) + 1);
    return 1;
}

// Declares the plain data members. Most are exposed as stored, while selected_index goes through
// the position converters above and so reads one higher in scripts than in the record.
void stats_members(LuaClassBuilder& b) {
    b.add_optional_int8_field("entity_b", offsetof(PairStats, entity_b))
        .field("int_value", &PairStats::int_value)
        .add_member("selected_index", &PairStats::selected_index, set_index_plus1, push_index_plus1)
        .field("float_value", &PairStats::float_value)
        .add_value_field<g_mask128_class>("mask", offsetof(PairStats, mask));
}

const LuaMethod kStatsMethods[] = {
    {"choose_setting_for_pair", choose_setting_for_pair},
    {"choose_setting_by_requirement", choose_setting_by_requirement},
    {"choose_best_for_category", choose_best_for_category},
    {"set_pair_setting", set_pair_setting},
    {"has_setting_for_category", has_setting_for_category},
    {"setting_within_limits", setting_within_limits},
    {"load_field_settings", load_field_settings},
    {"combined_row", combined_row},
    {"pair_row", pair_row},
    {"set_pair_row", set_pair_row},
    {"erase_pair_row", erase_pair_row},
    {"copy_second_member", copy_second_member},
    {"copy_first_member", copy_first_member},
    {"count_pair", count_pair},
    {"pair_count", pair_count},
    {"erase_pair_counter", erase_pair_counter},
    {"has_pair_setting", has_pair_setting},
    {"build_player_flags", build_player_flags},
    {"set_player_flag", set_player_flag},
    {"player_flag", player_flag},
    {"find_fielders", find_fielders},
    {"copy_from", copy_from},
    {"place_in_order", place_in_order},
    {"move_in_order", move_in_order},
    {"clear_active_pairs", clear_active_pairs},
    {"set_active_pair", set_active_pair},
    {"active_pairs_within", active_pairs_within},
    {"find_active_pair", find_active_pair},
    {"clear_pair_settings", clear_pair_settings},
    {"position_byte", position_byte},
    {"retain_pairs_within", retain_pairs_within},
    {"pair_setting", pair_setting},
    {"setting_row", setting_row},
    {"pair_entry", pair_entry},
    {"set_pair_entry", set_pair_entry},
    {"erase_pair_entry", erase_pair_entry},
    {"clear_pair_lists", clear_pair_lists},
    {"reset_pair_list", reset_pair_list},
    {"set_pair_list", set_pair_list},
    {"find_pair_list", find_pair_list},
    {"pair_list_mode", pair_list_mode},
    {"set_pair_list_mode", set_pair_list_mode},
    {"pair_list_level", pair_list_level},
    {"set_pair_list_level", set_pair_list_level},
    {"pair_list_mode_arg", pair_list_mode_arg},
    {"field_setting", field_setting},
    {"pair_category", pair_category},
    {"pair_settings", pair_settings},
    {"settings_by_category", settings_by_category},
};
// Guards the table against an entry lost or added by accident: adding a method means raising this
// number as well.
static_assert(sizeof(kStatsMethods) / sizeof(kStatsMethods[0]) == 49);
const LuaProperty kStatsProperties[] = {{"order", order_get, order_set}};
// Classes this one depends on: the mask member above is declared with g_mask128_class, and the
// choice methods take MatchRules arguments.
LuaBoundClass* const kStatsPrerequisites[] = {&g_mask128_class, &g_match_rules_class};

const LuaClassSpec kStatsSpec{.name = "PairStats",
                              .bound = &g_pair_stats_class,
                              .alignment = alignof(PairStats),
                              .size_of = lua_size_of<PairStats>,
                              .construct = construct_stats,
                              .destruct = destruct_stats,
                              .methods = kStatsMethods,
                              .properties = kStatsProperties,
                              .members = stats_members,
                              .prerequisites = kStatsPrerequisites};
LUA_REGISTER_CLASS(kStatsSpec);

// A side statistics block's pair statistics: pushed by reference, assigned as a deep copy.
int push_tally_pairs(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_pair_stats_class.descriptor, field);
}
int set_tally_pairs(lua_State* L, int arg, void* field) {
    const auto* src = static_cast<const PairStats*>(LuaBinding::to_native(L, &g_pair_stats_class.descriptor, arg, nullptr));
    // Assigning a record to itself is skipped, so copy_from is not run with the same object as
    // source and target. A null source leaves the field unchanged.
    if (src && src != field) static_cast<PairStats*>(field)->copy_from(*src);
    return 0;
}
// The variable exists for its initialiser, which installs the two functions during static
// initialisation. The order between source files is not fixed at that stage, so other static
// initialisers should not count on the binding being set.
const bool kTallyPairsInstalled = [] {
    g_tally_pairs_binding = TallyPairsBinding{set_tally_pairs, push_tally_pairs};
    return true;
}();

// ---- PairKey ----------------------------------------------------------------------------------

int key_to_name(lua_State* L) {
    // to_name hands over a handle that must be released here. lua_pushlstring copies the bytes
    // first, so the script's string stays valid after the release.
    NameHandle* name = lua_self<PairKey>(L, g_pair_key_class)->to_name();
    lua_pushlstring(L, name->c_str(), name->length());
    name_release(name);
    return 1;
}
void construct_key(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<PairKey*>(object) = PairKey{kPairNone, kPairNone};
}
// Both bytes are optional values, in line with construct_key, which starts a new key with neither
// member set.
void key_members(LuaClassBuilder& b) {
    b.add_optional_int8_field("first", offsetof(PairKey, first)).add_optional_int8_field("second", offsetof(PairKey, second));
}
// Also under the name of the enumeration values' text method, so that keys read like them.
const LuaMethod kKeyMethods[] = {{"to_name", key_to_name}, {"name", key_to_name}};
const LuaClassSpec kKeySpec = lua_value_class<PairKey>({.name = "PairKey",
                                                        .bound = &g_pair_key_class,
                                                        .alignment = 1,
                                                        .construct = construct_key,
                                                        .methods = kKeyMethods,
                                                        .members = key_members});
LUA_REGISTER_CLASS(kKeySpec);

// ---- FieldChoiceOptions -----------------------------------------------------------------------

#define FIELD_CHOICE_OPTIONS(X)                                                                             \
    X(bonus_cat1) X(bonus_cat2) X(bonus_cat4) X(bonus_cat5_cat4) X(bonus_cat1_cat0) X(bonus_cat2_cat3)      \
        X(allow_kind0) X(allow_kind1) X(allow_kind2) X(bonus_by_range_count) X(bonus_by_range_absence)     \
            X(bonus_by_listed_codes) X(bonus_cat9) X(allow_hand0) X(allow_hand1)
// Expands the list above into one boolean member per option. The member's spelling becomes its
// script name, so renaming one in the struct and the list also changes it for scripts. A new
// option has to be added to the list to be visible.
void options_members(LuaClassBuilder& b) {
#define OPTION_MEMBER(m) b.add_bool_field(#m, offsetof(FieldChoiceOptions, m));
    FIELD_CHOICE_OPTIONS(OPTION_MEMBER)
#undef OPTION_MEMBER
}
void construct_options(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    // A new options object has every option off, the allow_ ones included, so a script must switch
    // on what it wants.
    std::memset(object, 0, sizeof(FieldChoiceOptions));
}
const LuaClassSpec kOptionsSpec{.name = "FieldChoiceOptions",
                                .bound = &g_field_choice_options_class,
                                .alignment = 1,
                                .size_of = lua_size_of<FieldChoiceOptions>,
                                .construct = construct_options,
                                .members = options_members};
LUA_REGISTER_CLASS(kOptionsSpec);

// These codes must stay within the bound of 3 that flag_at checks; a fourth value would need that
// bound and its message raised too. The first entry is the default.
const LuaEnumValue kPlayerFlags[] = {{"Excluded", 0}, {"Eligible", 1}, {"Marked", 2}};
const LuaClassSpec kPlayerFlagSpec{.name = "PlayerFlag", .bound = &g_player_flag_enum, .storage = kLuaStorageEnum,
                                   .alignment = 1, .enum_values = kPlayerFlags, .enum_default = &kPlayerFlags[0]};
LUA_REGISTER_CLASS(kPlayerFlagSpec);

// Table codes for the flag methods, starting at 0 and used as they are. flag_table_at holds the
// matching bound of 3.
const LuaEnumValue kFlagLists[] = {{"First", 0}, {"Second", 1}, {"Third", 2}};
const LuaClassSpec kFlagListSpec{.name = "PairFlagList", .bound = &g_pair_flag_list_enum, .storage = kLuaStorageEnum,
                                 .alignment = 1, .enum_values = kFlagLists, .enum_default = &kFlagLists[0]};
LUA_REGISTER_CLASS(kFlagListSpec);

}  // namespace
