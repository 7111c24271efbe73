// Script classes of the innings statistics: the block (received from the engine by reference),
// a player's figures with their 21 clamped counters and tallies, the event and ball records, and
// the two enumerations. Positions are 1-based in scripts and checked: a position outside its list
// or range raises an argument error and leaves the block unchanged; a full list yields nil.
#include <cstddef>

#include "game/bindings/innings_stats.h"
#include "game/records/match_record.h"
#include "game/data/defs/script_args.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

// Lets Lua scripts read and change an innings block and the balls, events and player figures
// stored inside it. The globals here are the handles that the class specs fill in and that the
// functions below use to recognise their arguments. A call typically fetches its native object
// from argument 1, checks the other arguments, then works directly on that memory or passes the
// work to an InningsStats method. Balls, events and players go back to scripts as views into the
// block, so writing to one changes the block itself. Plain fields are bound by offset, while
// derived values and guarded changes go through functions.
LuaBoundClass g_innings_stats_class;
LuaBoundClass g_player_innings_stats_class;
LuaBoundClass g_innings_event_class;
LuaBoundClass g_ball_record_class;
LuaBoundClass g_innings_event_kind_enum;
LuaBoundClass g_tally_kind_enum;
// This handle is defined elsewhere and only borrowed here, so that set_lineup_from_sheet can
// recognise a TeamSheet argument.
extern LuaBoundClass g_team_sheet_class;  // game/bindings/match_record_script.cpp

namespace {

// ---- player figures ----

PlayerInningsStats* player_self(lua_State* L) { return lua_self<PlayerInningsStats>(L, g_player_innings_stats_class); }

// One instance exists per field, with the member pointer as a template argument, which gives each
// property a plain C function that Lua can call without extra state.
template <typename T, T PlayerInningsStats::*M>
int get_player_field(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(player_self(L)->*M));
    return 1;
}
// The low 32 bits read as unsigned; above the field's maximum the maximum is stored.
template <typename T, T PlayerInningsStats::*M>
int set_player_field(lua_State* L) {
    PlayerInningsStats* p = player_self(L);
    const uint32_t v = static_cast<uint32_t>(luaL_checkinteger(L, 2));
    // ~T{} is computed as an int, so the cast back to T is what cuts it to the field's width. For
    // a 16-bit field kMax is 65535: 70000 stores 65535, and -1, read as 4294967295, stores 65535
    // too.
    constexpr uint32_t kMax = static_cast<uint32_t>(static_cast<T>(~T{}));
    p->*M = static_cast<T>(v > kMax ? kMax : v);
    return 0;
}

// The row's name becomes both the script name and the member pointer, so a script property always
// has the name of its field. The alias column is not used here.
#define PLAYER_PROPERTY(name, type, alias) \
    {#name, get_player_field<type, &PlayerInningsStats::name>, set_player_field<type, &PlayerInningsStats::name>},
const LuaProperty kPlayerProperties[] = {PLAYER_INNINGS_FIELDS(PLAYER_PROPERTY)};
#undef PLAYER_PROPERTY
// player_field_names walks kPlayerProperties with kPlayerInningsFields as its bound, so the two
// sizes have to agree or the loop would leave the array.
static_assert(std::size(kPlayerProperties) == kPlayerInningsFields);

int player_add_tally(lua_State* L) {
    PlayerInningsStats* p = player_self(L);
    // The upper bound in the message is written out by hand and has to follow kTallyKinds when a
    // kind is added.
    const int32_t kind = check_enum_arg(L, 2, g_tally_kind_enum, kTallyKinds, "tally kind out of range (0 to 5)");
    // The amount keeps only its low 16 bits and is not clamped as the property setters do: 65537
    // arrives as 1, and -1 as 65535.
    const auto amount = static_cast<uint16_t>(luaL_checkinteger(L, 3));
    const auto key = lua_check_int32(L, 4);
    p->add_to_tally(kind, amount, key);
    return 0;
}
// Returns the names as a list in the order of the field macro, which is also the order of the
// properties. The figures themselves are not read.
int player_field_names(lua_State* L) {
    // Called only for its check of argument 1; the result is not needed.
    player_self(L);
    lua_createtable(L, kPlayerInningsFields, 0);
    for (int32_t i = 0; i < kPlayerInningsFields; ++i) {
        lua_pushstring(L, kPlayerProperties[i].name);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
// Builds a detached copy keyed by field name: later changes to the player do not show in the
// table, and writing to the table does not reach the player.
int player_to_table(lua_State* L) {
    PlayerInningsStats* p = player_self(L);
    lua_createtable(L, 0, kPlayerInningsFields);
// Each expansion pushes one value and lua_setfield pops it again, so the new table is back on top
// of the stack before the next field.
#define PLAYER_TO_TABLE(name, type, alias)                   \
    lua_pushinteger(L, static_cast<lua_Integer>(p->name)); \
    lua_setfield(L, -2, #name);
    PLAYER_INNINGS_FIELDS(PLAYER_TO_TABLE)
#undef PLAYER_TO_TABLE
    return 1;
}
int32_t player_size() { return static_cast<int32_t>(sizeof(PlayerInningsStats)); }
// The figures are set up and torn down by their own construct and destroy, where the event and
// ball classes use the default construction helper. The two hooks form a pair and should change
// together.
void player_construct(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<PlayerInningsStats*>(object)->construct();
}
void player_destruct(LuaClassDescriptor*, void* object) { static_cast<PlayerInningsStats*>(object)->destroy(); }

const LuaMethod kPlayerMethods[] = {
    {"add_tally", player_add_tally}, {"field_names", player_field_names}, {"to_table", player_to_table}};
const LuaClassSpec kPlayerSpec{.name = "PlayerInningsStats", .bound = &g_player_innings_stats_class,
                               .alignment = 4, .size_of = player_size, .construct = player_construct,
                               .destruct = player_destruct, .methods = kPlayerMethods,
                               .properties = kPlayerProperties};
LUA_REGISTER_CLASS(kPlayerSpec);

// These numbers are passed unchanged to add_to_tally as the kind, so renumbering an entry would
// send amounts to another tally. The first entry also serves as the enumeration's default.
const LuaEnumValue kTallyKinds[] = {{"stat_01", 0}, {"stat_02", 1}, {"stat_05", 2},
                                    {"stat_06", 3}, {"stat_07", 4}, {"w_count", 5}};
const LuaClassSpec kTallyKindSpec{.name = "TallyKind", .bound = &g_tally_kind_enum, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kTallyKinds, .enum_default = kTallyKinds};
LUA_REGISTER_CLASS(kTallyKindSpec);

// ---- events and balls ----

const LuaEnumValue kEventKinds[] = {{"none", 0},   {"kind_1", 1}, {"kind_2", 2}, {"kind_3", 3},
                                    {"kind_4", 4}, {"kind_5", 5}, {"kind_6", 6}, {"kind_7", 7}};
// Indexed directly by the event kind, so the order must match kEventKinds. event_kind_label
// carries the length 8 as a literal, which has to change along with both arrays.
const char* const kEventKindLabels[] = {"None", "Kind 1", "Kind 2", "Kind 3", "Kind 4", "Kind 5", "Kind 6", "Kind 7"};
const LuaClassSpec kEventKindSpec{.name = "InningsEventKind", .bound = &g_innings_event_kind_enum,
                                  .storage = kLuaStorageEnum, .alignment = 1, .enum_values = kEventKinds,
                                  .enum_default = kEventKinds};
LUA_REGISTER_CLASS(kEventKindSpec);

// The kind is bound through the enumeration class and not as a bare number, which is why
// kEventPrerequisites names that enumeration.
void event_members(LuaClassBuilder& b) {
    b.add_uint32_field("key", offsetof(InningsEvent, key))
        .add_value_field<g_innings_event_kind_enum>("kind", offsetof(InningsEvent, kind))
        .field("byte_1", &InningsEvent::byte_1)
        .add_uint16_field("short_1", offsetof(InningsEvent, short_1))
        .field("byte_2", &InningsEvent::byte_2)
        .add_uint16_field("short_2", offsetof(InningsEvent, short_2))
        .add_uint32_field("value_1", offsetof(InningsEvent, value_1))
        .add_uint32_field("value_2", offsetof(InningsEvent, value_2));
}
LuaBoundClass* const kEventPrerequisites[] = {&g_innings_event_kind_enum};
const LuaClassSpec kEventSpec{.name = "InningsEvent", .bound = &g_innings_event_class, .alignment = 4,
                              .size_of = lua_size_of<InningsEvent>, .construct = lua_construct_default<InningsEvent>,
                              .members = event_members, .prerequisites = kEventPrerequisites};
LUA_REGISTER_CLASS(kEventSpec);

// The stored names of the three ball bytes, which scripts also see.
constexpr const char* kBallByte0 = "stat_06";
// The ball_sums result uses the same three constants as its keys, so a ball and a sum over balls
// read alike in scripts.
constexpr const char* kBallByte1 = "parts_total";
constexpr const char* kBallWickets = "w_count";

// The count wraps in its 8 bits, so 255 becomes 0. The field itself is bound read-only, which
// leaves this method as the way for scripts to raise it.
int ball_add_w(lua_State* L) {
    BallRecord* b = lua_self<BallRecord>(L, g_ball_record_class);
    b->w_count = static_cast<uint8_t>(b->w_count + 1);
    return 0;
}
// The script names do not follow the field names: parts_total reads ball_byte_1, and stat_06 reads
// ball_byte_0.
void ball_members(LuaClassBuilder& b) {
    b.add_uint8_field(kBallByte1, offsetof(BallRecord, ball_byte_1))
        .add_uint8_field(kBallByte0, offsetof(BallRecord, ball_byte_0))
        .add_uint8_field_readonly(kBallWickets, offsetof(BallRecord, w_count));
}
const LuaMethod kBallMethods[] = {{"add_w", ball_add_w}};
const LuaClassSpec kBallSpec{.name = "BallRecord", .bound = &g_ball_record_class, .alignment = 1,
                             .size_of = lua_size_of<BallRecord>, .construct = lua_construct_default<BallRecord>,
                             .methods = kBallMethods, .members = ball_members};
LUA_REGISTER_CLASS(kBallSpec);

// ---- the block ----

InningsStats* self(lua_State* L) { return lua_self<InningsStats>(L, g_innings_stats_class); }

// Balls, events and players live in the block at argument 1: the views pushed of them keep it alive.
void append(lua_State* L, LuaBoundClass& cls, const void* object) {
    // After this push the table is at -2 and the view on top. lua_rawseti then stores the view at
    // length + 1 and pops it, so the caller's table is on top again for the next call.
    LuaBinding::push_view(L, cls, object);
    lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
}
// The side comes back 1-based. get_lineup and set_lineup subtract 1 to index the blocks, while
// swap_in_lineup and set_lineup_from_sheet pass it on as it is.
int32_t side_arg(lua_State* L, int arg) { return check_int_range(L, arg, 1, 2, "side out of range (1 to 2)"); }
// True for anything but an absent argument or nil: LUA_TNONE is -1 and LUA_TNIL is 0, so both fail
// the comparison.
bool given(lua_State* L, int arg) { return lua_type(L, arg) > LUA_TNIL; }
// n from a count argument: negative counts as 0.
int32_t count_arg(lua_State* L, int arg) {
    // Limiting n to 0..0x7FFFFFFF also keeps the callers' c - n inside int32_t, as c is a list
    // count.
    const lua_Integer n = luaL_checkinteger(L, arg);
    return n < 0 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(n));
}

// Returns the last n balls, newest first. With 5 records and n = 2, i takes 4 and 3, so the table
// holds the fifth ball and then the fourth. An n above the count returns all of them, and 0 an
// empty table.
int recent_balls(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t n = count_arg(L, 2);
    lua_newtable(L);
    const int32_t c = s->ball_records.count;
    for (int32_t i = c - 1; i >= 0 && i >= c - n; --i) append(L, g_ball_record_class, &s->ball_records.entries[i]);
    return 1;
}
// Sums the three ball bytes over positions from..to, both ends included. Positions outside the
// list are skipped instead of raising an error, in contrast to ball_range, and an empty range
// gives three zeros.
int ball_sums(lua_State* L) {
    InningsStats* s = self(L);
    const lua_Integer from = luaL_checkinteger(L, 2), to = luaL_checkinteger(L, 3);
    lua_Integer w = 0, b0 = 0, b1 = 0;
    // With 2 records, from = -2 and to = 3 sums positions 1 and 2: the start is raised to 1 and
    // the count ends the loop.
    for (lua_Integer p = from < 1 ? 1 : from; p <= to && p <= s->ball_records.count; ++p) {
        const BallRecord& r = s->ball_records.entries[p - 1];
        w += r.w_count;
        b0 += r.ball_byte_0;
        b1 += r.ball_byte_1;
    }
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, w);
    lua_setfield(L, -2, kBallWickets);
    lua_pushinteger(L, b0);
    lua_setfield(L, -2, kBallByte0);
    lua_pushinteger(L, b1);
    lua_setfield(L, -2, kBallByte1);
    return 1;
}
// (block, previous key) -> next player id and figures, or nil. The iteration starts at nil or -1
// (the map's empty key, never a player) and at 0 unless 0 is a player's id, so that a player 0
// does not restart the walk.
int next_player(lua_State* L) {
    InningsStats* s = self(L);
    const IntHashMap11152& m = s->players;
    int32_t from = 0;
    if (lua_type(L, 2) > LUA_TNIL) {
        const int32_t previous = lua_check_int32(L, 2);
        // A result equal to the capacity means not found. A map with no capacity skips the lookup
        // and takes that value directly, after which the loop below has nothing to visit and nil
        // is returned.
        const int32_t at = m.capacity > 0 ? m.find(static_cast<uint32_t>(previous)) : m.capacity;
        if (at < m.capacity) {
            // Continue one slot past the previous key: found in slot 3, the walk goes on from slot
            // 4. The order is that of the map's slots, not of the ids.
            from = at + 1;
        } else if (previous != 0 && previous != m.empty_key) {
            lua_pushnil(L);  // a key that is not found ends the iteration
            return 1;
        }
    }
    for (int32_t i = from; i < m.capacity; ++i) {
        // Slots without a live entry hold no player and must be passed over before the entry is
        // read.
        if (!m.is_live(i)) continue;
        lua_pushinteger(L, m.entry(i)->key);
        LuaBinding::push_object(L, &g_player_innings_stats_class.descriptor, &m.entry(i)->stats);
        return 2;
    }
    lua_pushnil(L);
    return 1;
}
// Returns the three values a generic for loop expects: the step function, the block as its
// unchanging state, and the first control value -1. Lua then calls next_player(block, key) until
// the key is nil, and holding the block as state keeps it referenced during the loop.
int each_player(lua_State* L) {
    self(L);
    lua_pushcfunction(L, next_player);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, -1);
    return 3;
}
int w_since_base(lua_State* L) {
    InningsStats* s = self(L);
    // The cast takes the difference modulo 256, so it stays right after w_count has wrapped: 2 -
    // 250 gives 8.
    lua_pushinteger(L, static_cast<uint8_t>(s->w_count - s->w_base));
    return 1;
}
int recent_events(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t c = s->events.count;
    // Without a count all events are returned, whereas recent_balls requires one. The order is
    // newest first in both.
    const int32_t n = given(L, 2) ? count_arg(L, 2) : c;
    lua_newtable(L);
    for (int32_t i = c - 1; i >= 0 && i >= c - n; --i) append(L, g_innings_event_class, &s->events.entries[i]);
    return 1;
}
int ball_range(lua_State* L) {
    InningsStats* s = self(L);
    const lua_Integer from = luaL_checkinteger(L, 2), to = luaL_checkinteger(L, 3);
    // An empty range, with to below from, is accepted wherever it lies and returns an empty table.
    // Otherwise both ends must be existing positions, which is what makes entries[p - 1] valid in
    // the loop.
    if (to >= from && (from < 1 || to > s->ball_records.count)) luaL_argerror(L, 3, "ball position out of range");
    lua_newtable(L);
    for (lua_Integer p = from; p <= to; ++p) append(L, g_ball_record_class, &s->ball_records.entries[p - 1]);
    return 1;
}
int byte_counter(lua_State* L) {
    InningsStats* s = self(L);
    // check_position takes the script's 1-based position and returns the array index, so no 1 is
    // subtracted here or in the other functions that use it.
    lua_pushinteger(L, s->byte_counters[check_position(L, 2, 2, "counter out of range (1 to 2)")]);
    return 1;
}
int bump_byte_counter(lua_State* L) {
    InningsStats* s = self(L);
    uint8_t& c = s->byte_counters[check_position(L, 2, 2, "counter out of range (1 to 2)")];
    // Wraps from 255 to 0, as the counter has 8 bits; bump_word_counter does the same from 65535.
    c = static_cast<uint8_t>(c + 1);
    return 0;
}
int clear_byte_counters(lua_State* L) {
    InningsStats* s = self(L);
    s->byte_counters[0] = s->byte_counters[1] = 0;
    return 0;
}
int word_counter(lua_State* L) {
    InningsStats* s = self(L);
    lua_pushinteger(L, s->word_counters[check_position(L, 2, 4, "counter out of range (1 to 4)")]);
    return 1;
}
int bump_word_counter(lua_State* L) {
    InningsStats* s = self(L);
    uint16_t& c = s->word_counters[check_position(L, 2, 4, "counter out of range (1 to 4)")];
    c = static_cast<uint16_t>(c + 1);
    return 0;
}
int add_event(lua_State* L) {
    InningsStats* s = self(L);
    InningsEvent* e = s->events.push_back();
    // The new slot is reset before a script sees it, so the event starts from its default values.
    // push_back returns null when the list is full, and that null reaches the script as nil.
    if (e) *e = {};
    return LuaBinding::push_view(L, g_innings_event_class, e);
}
int event_at(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t i = check_position(L, 2, s->events.count, "event position out of range");
    return LuaBinding::push_view(L, g_innings_event_class, &s->events.entries[i]);
}
int find_event(lua_State* L) {
    InningsStats* s = self(L);
    return LuaBinding::push_view(L, g_innings_event_class, s->find_event(lua_check_int32(L, 2)));
}
int last_event(lua_State* L) {
    InningsStats* s = self(L);
    // An empty list is tested first, because count - 1 would otherwise index before the first
    // entry; the script gets nil instead.
    return LuaBinding::push_view(L, g_innings_event_class, s->events.count > 0 ? &s->events.entries[s->events.count - 1] : nullptr);
}
int add_to_id_set(lua_State* L) {
    InningsStats* s = self(L);
    s->add_to_id_set(lua_check_int32(L, 2));
    return 0;
}
int swap_in_lineup(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t side = side_arg(L, 2);
    s->swap_in_lineup(side, lua_check_int32(L, 3), lua_check_int32(L, 4));
    return 0;
}
int lineup_has_gap(lua_State* L) {
    lua_pushboolean(L, self(L)->lineup_has_gap());
    return 1;
}
int add_pair(lua_State* L) {
    InningsStats* s = self(L);
    // Read in a statement of its own so that argument 2 is checked before argument 3; C++ does not
    // fix the order of two calls inside one argument list.
    const int32_t a = lua_check_int32(L, 2);
    s->add_pair(a, lua_check_int32(L, 3));
    return 0;
}
int add_to_pair_member(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t id = lua_check_int32(L, 2);
    s->add_to_pair_member(id, lua_check_int32(L, 3));
    return 0;
}
int bump_last_pair_count(lua_State* L) {
    InningsStats* s = self(L);
    // Without any pair there is no last entry to change, and the call does nothing.
    if (s->pairs.count > 0) s->pairs.entries[s->pairs.count - 1].pair_count += 1;
    return 0;
}
int add_to_last_pair_total(lua_State* L) {
    InningsStats* s = self(L);
    s->add_to_last_pair_total(lua_check_int32(L, 2));
    return 0;
}
int double_factor(lua_State* L) {
    InningsStats* s = self(L);
    // Doubling keeps the low 16 bits, so 32768 becomes 0, and from 0 further doubling has no
    // effect.
    s->factor = static_cast<uint16_t>(s->factor * 2);
    return 0;
}
int set_snapshot(lua_State* L) {
    InningsStats* s = self(L);
    // Only the low 16 bits of the argument are passed on, so 65536 arrives as 0.
    s->set_snapshot(static_cast<uint16_t>(luaL_checkinteger(L, 2)));
    return 0;
}
int add_ball(lua_State* L) {
    InningsStats* s = self(L);
    BallRecord* b = s->ball_records.push_back();
    if (b) *b = {};
    return LuaBinding::push_view(L, g_ball_record_class, b);
}
int current_ball(lua_State* L) {
    InningsStats* s = self(L);
    // ball_count is used as a 0-based index, so a value of 3 selects the fourth record. The limit
    // is the fixed capacity and not the number of appended records, since ball_count is a separate
    // field that scripts can set.
    if (s->ball_count >= InningsStats::kBallCapacity) luaL_argerror(L, 1, "current ball past the ball records");
    return LuaBinding::push_view(L, g_ball_record_class, &s->ball_records.entries[s->ball_count]);
}
int set_flag_a(lua_State* L) {
    self(L)->flag_a = 1;
    return 0;
}
int player(lua_State* L) {
    InningsStats* s = self(L);
    // A null from the lookup becomes nil in the script, so callers have to test the result before
    // using it.
    return LuaBinding::push_view(L, g_player_innings_stats_class, s->player(lua_check_int32(L, 2)));
}
int player_or_add(lua_State* L) {
    InningsStats* s = self(L);
    return LuaBinding::push_view(L, g_player_innings_stats_class, s->player_or_add(lua_check_int32(L, 2)));
}
template <uint16_t InningsStats::*M>
int get_u16(lua_State* L) {
    lua_pushinteger(L, self(L)->*M);
    return 1;
}
// The sum fields are bound read-only and changed through this function. A negative amount
// subtracts, and the result is taken modulo 65536: 5 plus -3 gives 2, but 0 plus -1 gives 65535.
template <uint16_t InningsStats::*M>
int add_u16(lua_State* L) {
    InningsStats* s = self(L);
    s->*M = static_cast<uint16_t>(s->*M + luaL_checkinteger(L, 2));
    return 0;
}
// Copies both counters together, so that the mark describes a single moment. The mark fields are
// read-only members for scripts.
int mark_position(lua_State* L) {
    InningsStats* s = self(L);
    s->mark_ball_count = s->ball_count;
    s->mark_w_count = s->w_count;
    return 0;
}
int has_mark(lua_State* L) {
    // ball_count is unsigned, so a mark that has been set is zero or more, and a negative value
    // stands for no mark.
    lua_pushboolean(L, self(L)->mark_ball_count >= 0);
    return 1;
}
int adjust_parts_total(lua_State* L) {
    InningsStats* s = self(L);
    s->adjust_parts_total(static_cast<uint16_t>(luaL_checkinteger(L, 2)));
    return 0;
}
int has_part_8_or_offset(lua_State* L) {
    InningsStats* s = self(L);
    // The operands are 16-bit and added as int, so the sum cannot wrap to zero: 65535 + 1 is 65536
    // and still counts as true.
    lua_pushboolean(L, s->part_8 + s->part_offset != 0);
    return 1;
}
int set_flags_b_c(lua_State* L) {
    InningsStats* s = self(L);
    s->flag_b = s->flag_c = 1;
    return 0;
}
int clear_flag_b(lua_State* L) {
    self(L)->flag_b = 0;
    return 0;
}
int add_w(lua_State* L) {
    InningsStats* s = self(L);
    s->w_count = static_cast<uint8_t>(s->w_count + 1);
    return 0;
}
int bump_player_stat_09(lua_State* L) {
    InningsStats* s = self(L);
    // An id without figures is ignored, and no player is added for it. The counter wraps at 65536,
    // while the property setter for the same field clamps.
    if (PlayerInningsStats* p = s->player(lua_check_int32(L, 2))) p->stat_09 = static_cast<uint16_t>(p->stat_09 + 1);
    return 0;
}
int clear_id_set(lua_State* L) {
    // Only the count is reset; the stored ids stay in memory beyond it and no longer belong to the
    // set.
    self(L)->id_set.count = 0;
    return 0;
}
int store_parts_total(lua_State* L) {
    InningsStats* s = self(L);
    // Keeps the total as it is at this moment; later changes to the parts alter parts_total but
    // not the stored value.
    s->stored_parts_total = s->parts_total();
    return 0;
}
int get_lineup(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t side = side_arg(L, 2);
    // The table always has 12 entries, one for each position of the side. It is a copy, so a
    // change has to be written back with set_lineup.
    lua_createtable(L, 12, 0);
    for (int32_t k = 0; k < 12; ++k) {
        lua_pushinteger(L, s->lineups.blocks[side - 1][k]);
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}
int set_lineup(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t side = side_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 3));
    if (n > 12) luaL_argerror(L, 3, "a line-up holds at most 12 ids");
    // The ids are collected here first and copied only after the last one has passed its check. An
    // error at the fifth id therefore leaves the line-up as it was, without a half-written side.
    int32_t ids[12];
    for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, 3, k);
        // lua_isnumber also accepts strings that convert to a number; anything else, including a
        // nil hole in the list, raises the error.
        if (!lua_isnumber(L, -1)) luaL_argerror(L, 3, "line-up ids must be integers");
        ids[k - 1] = lua_field_int32(L, -1, 3, "line-up id");
        lua_pop(L, 1);
    }
    // Positions after n keep their former ids: a list of 11 leaves position 12 untouched, and an
    // empty list changes nothing.
    for (int k = 0; k < n; ++k) s->lineups.blocks[side - 1][k] = ids[k];
    // Hands the caller's own table back as the result, not a fresh copy of the line-up.
    lua_pushvalue(L, 3);
    return 1;
}
// Copies a team sheet's players, in order, over the first positions of the side's line-up.
int set_lineup_from_sheet(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t side = side_arg(L, 2);
    const auto* sheet = static_cast<const TeamSheet*>(LuaBinding::to_native(L, &g_team_sheet_class.descriptor, 3, nullptr));
    s->set_lineup_from_sheet(side, *sheet);
    return 0;
}
int ball_at(lua_State* L) {
    InningsStats* s = self(L);
    const int32_t i = check_position(L, 2, s->ball_records.count, "ball position out of range");
    return LuaBinding::push_view(L, g_ball_record_class, &s->ball_records.entries[i]);
}
int ball_record_total(lua_State* L) {
    lua_pushinteger(L, self(L)->ball_records.count);
    return 1;
}
int event_kind_label(lua_State* L) {
    // The kind is argument 1 and no block is involved, so scripts call this on the class with a
    // dot and not on an object with a colon.
    const lua_Integer k = luaL_checkinteger(L, 1);
    lua_pushstring(L, k >= 0 && k < 8 ? kEventKindLabels[k] : "Unknown");
    return 1;
}

const LuaMethod kMethods[] = {{"recent_balls", recent_balls},
                              {"ball_sums", ball_sums},
                              {"each_player", each_player},
                              {"w_since_base", w_since_base},
                              {"recent_events", recent_events},
                              {"ball_range", ball_range},
                              {"byte_counter", byte_counter},
                              {"bump_byte_counter", bump_byte_counter},
                              {"clear_byte_counters", clear_byte_counters},
                              {"word_counter", word_counter},
                              {"bump_word_counter", bump_word_counter},
                              {"add_event", add_event},
                              {"event_at", event_at},
                              {"find_event", find_event},
                              {"last_event", last_event},
                              {"add_to_id_set", add_to_id_set},
                              {"swap_in_lineup", swap_in_lineup},
                              {"lineup_has_gap", lineup_has_gap},
                              {"add_pair", add_pair},
                              {"add_to_pair_member", add_to_pair_member},
                              {"bump_last_pair_count", bump_last_pair_count},
                              {"add_to_last_pair_total", add_to_last_pair_total},
                              {"double_factor", double_factor},
                              {"set_snapshot", set_snapshot},
                              {"add_ball", add_ball},
                              {"current_ball", current_ball},
                              {"set_flag_a", set_flag_a},
                              {"player", player},
                              {"player_or_add", player_or_add},
                              {"get_sum_a", get_u16<&InningsStats::sum_a>},
                              {"add_sum_a", add_u16<&InningsStats::sum_a>},
                              {"get_sum_b", get_u16<&InningsStats::sum_b>},
                              {"add_sum_b", add_u16<&InningsStats::sum_b>},
                              {"mark_position", mark_position},
                              {"has_mark", has_mark},
                              {"adjust_parts_total", adjust_parts_total},
                              {"has_part_8_or_offset", has_part_8_or_offset},
                              {"set_flags_b_c", set_flags_b_c},
                              {"clear_flag_b", clear_flag_b},
                              {"add_w", add_w},
                              {"bump_player_stat_09", bump_player_stat_09},
                              {"clear_id_set", clear_id_set},
                              {"store_parts_total", store_parts_total},
                              {"get_lineup", get_lineup},
                              {"set_lineup", set_lineup},
                              {"set_lineup_from_sheet", set_lineup_from_sheet},
                              {"ball_at", ball_at},
                              {"ball_record_total", ball_record_total},
                              {"event_kind_label", event_kind_label}};

int prop_parts_total(lua_State* L) {
    lua_pushinteger(L, self(L)->parts_total());
    return 1;
}
int prop_part_8_net(lua_State* L) {
    InningsStats* s = self(L);
    // Both parts are widened to signed values first, so the difference can be negative: 3 and 5
    // give -2 and not 65534.
    lua_pushinteger(L, static_cast<int32_t>(s->part_8) - static_cast<int32_t>(s->part_offset));
    return 1;
}
int prop_ball_record_count(lua_State* L) {
    lua_pushinteger(L, self(L)->ball_records.count);
    return 1;
}
int prop_flag_c(lua_State* L) {
    // Converted to a Lua boolean because the number 0 counts as true in Lua.
    lua_pushboolean(L, self(L)->flag_c != 0);
    return 1;
}
int prop_event_count(lua_State* L) {
    lua_pushinteger(L, self(L)->events.count);
    return 1;
}
int prop_b_complement(lua_State* L) {
    lua_pushinteger(L, self(L)->b_complement());
    return 1;
}
int prop_parts_4_to_7(lua_State* L) {
    lua_pushinteger(L, self(L)->parts_4_to_7());
    return 1;
}
// These values are computed or read through functions and have no setter. Several have a
// counterpart elsewhere: ball_record_count returns the same number as the method
// ball_record_total.
const LuaProperty kProperties[] = {{"parts_total", prop_parts_total, nullptr},
                                   {"part_8_net", prop_part_8_net, nullptr},
                                   {"ball_record_count", prop_ball_record_count, nullptr},
                                   {"flag_c", prop_flag_c, nullptr},
                                   {"event_count", prop_event_count, nullptr},
                                   {"b_complement", prop_b_complement, nullptr},
                                   {"parts_4_to_7", prop_parts_4_to_7, nullptr}};

// The block's members: kind and field, in registration order.
enum class Member : uint8_t { kI32Ro, kU32, kU16, kU16Ro, kU8, kU8Ro, kBoolRo, kBool };
// One row binds one field by its raw offset. The kind has to match the field's real width, because
// nothing in the row compares them and a wider kind would reach into the neighbouring field.
struct MemberRow {
    const char* name;
    Member kind;
    int32_t offset;
};
// The field's name is also its script name, so renaming a field in InningsStats renames it for
// scripts.
#define ROW(field, kind) {#field, Member::kind, static_cast<int32_t>(offsetof(InningsStats, field))}
const MemberRow kMembers[] = {
    ROW(mark_ball_count, kI32Ro), ROW(mark_w_count, kI32Ro), ROW(t_value, kU32),   ROW(value_a, kU16),
    ROW(value_b, kU16),           ROW(value_c, kU16),        ROW(ball_count, kU16), ROW(sum_a, kU16Ro),
    ROW(sum_b, kU16Ro),           ROW(part_1, kU16),         ROW(part_2, kU16),    ROW(part_3, kU16),
    ROW(part_4, kU16),            ROW(part_5, kU16),         ROW(part_6, kU16),    ROW(part_7, kU16),
    ROW(part_8, kU16Ro),          ROW(part_offset, kU16Ro),  ROW(parts_adjusted, kBoolRo),
    ROW(flag_a, kBoolRo),         ROW(flag_b, kBoolRo),      ROW(factor, kU16),    ROW(snap_value, kU16),
    ROW(snap_w_count, kU16),      ROW(snap_ball_count, kU16), ROW(value_d, kU16),  ROW(b_value, kU8),
    ROW(e_value, kU8),            ROW(w_count, kU8Ro),       ROW(flag_d, kBool),   ROW(flag_e, kBool),
};
#undef ROW

// The switch has no default, so a new Member kind needs its own case here; without one its rows
// would be passed over and their fields would be missing from the class.
void block_members(LuaClassBuilder& b) {
    for (const MemberRow& m : kMembers) {
        switch (m.kind) {
        case Member::kI32Ro: b.add_int32_field_readonly(m.name, m.offset); break;
        case Member::kU32: b.add_uint32_field(m.name, m.offset); break;
        case Member::kU16: b.add_uint16_field(m.name, m.offset); break;
        case Member::kU16Ro: b.add_uint16_field_readonly(m.name, m.offset); break;
        case Member::kU8: b.add_uint8_field(m.name, m.offset); break;
        case Member::kU8Ro: b.add_uint8_field_readonly(m.name, m.offset); break;
        case Member::kBoolRo: b.add_bool_field_readonly(m.name, m.offset); break;
        case Member::kBool: b.add_bool_field(m.name, m.offset); break;
        }
    }
}

// These are the classes whose views the block's methods push, together with the enumerations they
// use. TallyKind is needed by add_tally of the player class, whose own spec names no
// prerequisites.
LuaBoundClass* const kBlockPrerequisites[] = {&g_player_innings_stats_class, &g_innings_event_class,
                                              &g_ball_record_class, &g_innings_event_kind_enum, &g_tally_kind_enum};
// The spec has neither size_of nor construct, unlike the player, event and ball classes, because a
// block is handed to scripts and not created by them.
const LuaClassSpec kBlockSpec{.name = "InningsStats", .bound = &g_innings_stats_class, .alignment = 4,
                              .methods = kMethods, .properties = kProperties, .members = block_members,
                              .prerequisites = kBlockPrerequisites};
LUA_REGISTER_CLASS(kBlockSpec);

}  // namespace
