// Mode flag records, Enum65 value maps, timing blocks and timed state records.
#include "game/bindings/timed_records.h"
#include "game/bindings/tunables_group.h"

#include <cfloat>
#include <cstring>

#include "game/types/orders/order_quantizers.h"
#include "script/binding/fatal_error.h"
#include "script/binding/lua_class.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"

// Implements a fixed-storage hash map from small keys to quantised float pairs, and a timed state
// that answers whether a phase is running or has recently ended, with Lua classes for both and for
// a small mode record. The map probes linearly through slots held inside the object and marks free
// ones with a reserved key. The timed state derives its answers from a start stamp, an end stamp
// and a timeout, with the caller passing the current time. The Lua functions check or convert
// their arguments and then call the same static functions that native code uses.
LuaBoundClass g_enum65_value_map_class;
LuaBoundClass g_phase_timing_class;
LuaBoundClass g_timed_kind_class;
LuaBoundClass g_timed_state120_class;

// ---- Enum65 value map.

void Enum65ValueMap::construct(Enum65ValueMap* m) {
    std::memset(m->slots, 0, sizeof m->slots);
    // The empty key has to be set before reserve runs, since reserve writes it into the slots to
    // mark them free.
    m->empty_key = kEmptyKey;
    std::memset(m->reserved, 0, sizeof m->reserved);
    m->capacity = m->limit = m->count = 0;
    m->grow_step = 0;
    m->entry_size = sizeof(Enum65ValueSlot);
    // 64 entries ask for 64 * 100 / 75 = 85 slots, cut to kSlots if that is smaller, and the limit
    // becomes 64, one for each key from 0 to 63.
    reserve(m, 64);
    clear(m);
}

void Enum65ValueMap::destruct(Enum65ValueMap* m) {
    // Clearing loops over the capacity, so it has to come before the capacity is zeroed.
    // Afterwards a lookup finds nothing and a set stores nothing.
    clear(m);
    m->capacity = 0;
    m->limit = 0;
}

// Only the keys are reset. Old values stay in memory but cannot be reached, because a probe stops
// at a free slot. Capacity and limit are kept, so the map can be filled again at once.
void Enum65ValueMap::clear(Enum65ValueMap* m) {
    for (int32_t i = 0; i < m->capacity; ++i) m->slots[i].key = m->empty_key;
    m->count = 0;
}

// Sizes the table for n entries at about three quarters full. It marks the slots free without
// touching the count, so stored entries are lost, and construct follows it with clear. With n at
// zero or below, the slots stay as they are and only the limit changes.
bool Enum65ValueMap::reserve(Enum65ValueMap* m, int32_t n) {
    if (!m) return false;
    if (n > 0) {
        int32_t cap = n * 100 / 75;
        // Integer division can leave no spare slot for small n: 1 * 100 / 75 is 1, so the capacity
        // is raised to 2. A spare free slot lets a search for an absent key stop early.
        if (cap < n + 1) cap = n + 1;
        if (cap > kSlots) cap = kSlots;
        m->capacity = cap;
        for (int32_t i = 0; i < cap; ++i) m->slots[i].key = m->empty_key;
    }
    m->limit = n;
    return true;
}

// Returns the slot of the key, or the free slot where it belongs, or -1 when the map has no
// capacity. For a new key the count is raised here but the key is not written; the caller has to
// write it, or the slot would still look free. The key must not be the empty key, which would
// match a free slot and be reported as found.
int32_t Enum65ValueMap::find_or_insert(Enum65ValueMap* m, uint8_t key, bool* found) {
    *found = false;
    if (m->capacity <= 0) return -1;
    // With a capacity of 4, keys 1 and 5 both start at slot 1, so whichever comes second moves on
    // to slot 2.
    int32_t i = key % m->capacity;
    for (int32_t probes = 0; probes < m->capacity; ++probes) {
        if (m->slots[i].key == key) {
            *found = true;
            return i;
        }
        if (m->slots[i].key == m->empty_key) {
            // The limit is tested only when a new key would take a slot, so updating an existing
            // key works even in a full map.
            if (m->count >= m->limit) fatal_error("timed records: the map is full");
            ++m->count;
            return i;
        }
        i = i + 1 == m->capacity ? 0 : i + 1;
    }
    fatal_error("timed records: no free slot left");
}

void Enum65ValueMap::set(Enum65ValueMap* m, uint8_t key, const float value[2]) {
    // Keys from the empty key upwards are dropped without an error; the script side rejects them
    // earlier with a message.
    if (key >= m->empty_key) return;
    bool found = false;
    const int32_t i = find_or_insert(m, key, &found);
    if (i < 0) return;
    if (!found) m->slots[i].key = key;
    // An existing key has its value overwritten. The pair is stored in quantised form, so a later
    // get returns the dequantised pair, which may differ slightly from what was set.
    quantize_pair(m->slots[i].value, value);
}

bool Enum65ValueMap::get(const Enum65ValueMap* m, uint8_t key, float value[2]) {
    // The output is zeroed first, so a caller that ignores the result still reads a defined pair
    // on a miss.
    value[0] = value[1] = 0.0f;
    // The empty key would match the first free slot and return its leftover value as a hit, so it
    // is refused before probing.
    if (m->capacity <= 0 || key == m->empty_key) return false;
    int32_t i = key % m->capacity;
    for (int32_t probes = 0; probes < m->capacity; ++probes) {
        if (m->slots[i].key == key) {
            dequantize_pair(value, m->slots[i].value);
            return true;
        }
        // A free slot proves the key is absent. This holds because entries are never removed
        // singly, only all together by clear, so no gap can open in the middle of a probe run.
        if (m->slots[i].key == m->empty_key) return false;
        i = i + 1 == m->capacity ? 0 : i + 1;
    }
    return false;
}

// ---- Timing.

int32_t PhaseTiming::kind() const {
    if (kinds[0]) return 1;
    if (kinds[1]) return 3;
    if (kinds[2]) return 2;
    if (kinds[3]) return 4;
    return 0;
}

namespace {
float seconds_between(int64_t later, int64_t earlier) {
    // Subtracting as unsigned wraps around for extreme stamps, where signed overflow would be
    // undefined. The scaling is done in double, and only the final seconds are narrowed to float.
    const int64_t d = static_cast<int64_t>(static_cast<uint64_t>(later) - static_cast<uint64_t>(earlier));
    return static_cast<float>(static_cast<double>(d) * kSecondsPerTick);
}
}  // namespace

void TimedState120::init_default(TimedState120* r) {
    std::memset(r, 0, sizeof *r);
    for (int64_t& t : r->times) t = kUnsetTimeStamp;
    // A start of -1 means that no phase has begun, so both phase queries return false for a fresh
    // record.
    r->timing.start = -1;
    r->timing.end = kUnsetTimeStamp;
    // No tick difference converts to more seconds than this, so an ended phase does not expire
    // until reset sets a real timeout.
    r->timeout = FLT_MAX;
}

// The phase timing is left alone, so a phase that ran before the reset can still be reported, now
// judged by the new timeout.
void TimedState120::reset(TimedState120* r, float timeout) {
    r->slot = 0;
    for (int64_t& t : r->times) t = kUnsetTimeStamp;
    r->values[0] = r->values[1] = r->values[2] = 0.0f;
    r->pairs[0][0] = r->pairs[0][1] = 0.0f;
    r->timeout = timeout;
}

void TimedState120::copy(TimedState120* d, const TimedState120* s) {
    // memcpy on overlapping memory is undefined, so copying a record onto itself is skipped.
    if (d != s) std::memcpy(d, s, sizeof *d);
}

// Reports a finished phase while it is still recent, and leaves the output untouched otherwise.
// For a phase from 10 s to 14 s with a timeout of 3 s, a query at 16 s succeeds with a length of 4
// s, and one at 18 s fails. An age exactly equal to the timeout still succeeds.
bool TimedState120::ended_phase(const TimedState120* r, int64_t now, TimedKind* out) {
    if (r->timing.start == -1 || r->timing.end == -1) return false;
    if (seconds_between(now, r->timing.end) > r->timeout) return false;
    *out = {r->timing.kind(), seconds_between(r->timing.end, r->timing.start), 1};
    return true;
}

// A phase is running when it has a start but its end is still -1. A time before the start fails,
// so the reported seconds are not negative. The timeout plays no part here.
bool TimedState120::running_phase(const TimedState120* r, int64_t now, TimedKind* out) {
    if (r->timing.start == -1 || r->timing.end != -1 || now < r->timing.start) return false;
    *out = {r->timing.kind(), seconds_between(now, r->timing.start), 1};
    return true;
}

// ---- Script classes.

namespace {

// ModeFlagRecord and Enum3C.
const LuaEnumValue kEnum3C[] = {{"ModeNone", 0}, {"ModeOne", 1}, {"ModeTwo", 2}};
constexpr LuaClassSpec kEnum3CSpec{.name = "Enum3C", .bound = &g_enum3c_class, .storage = kLuaStorageEnum, .alignment = 4,
                               .to_native = value4_to_native, .push = value4_push, .enum_values = kEnum3C};

ModeFlagRecord* mode_self(lua_State* L) { return lua_self<ModeFlagRecord>(L, g_mode_flag_record_class); }
void construct_mode(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* r = static_cast<ModeFlagRecord*>(object);
    std::memset(r, 0, sizeof *r);  // the mode starts 0 as well
}
int mode_reset(lua_State* L) {
    ModeFlagRecord* r = mode_self(L);
    // The mode is not part of the reset and keeps its value.
    r->first = r->second = r->flag = 0;
    return 0;
}
int mode_set_first(lua_State* L) {
    ModeFlagRecord* r = mode_self(L);
    // Setting one of the two flags clears the other, so these methods never leave both on.
    r->first = 1, r->second = 0;
    return 0;
}
int mode_set_second(lua_State* L) {
    ModeFlagRecord* r = mode_self(L);
    r->first = 0, r->second = 1;
    return 0;
}
int mode_first(lua_State* L) {
    lua_pushboolean(L, mode_self(L)->first);
    return 1;
}
int mode_second(lua_State* L) {
    lua_pushboolean(L, mode_self(L)->second);
    return 1;
}
int mode_get_mode(lua_State* L) { return value4_push(L, &g_enum3c_class.descriptor, &mode_self(L)->mode); }
int mode_set_mode(lua_State* L) {
    ModeFlagRecord* r = mode_self(L);
    int32_t v = 0;
    // The argument is converted into a local first, so an error raised during conversion leaves
    // the record unchanged.
    value4_to_native(L, &g_enum3c_class.descriptor, 2, &v);
    ModeFlagRecord::set_mode(r, v);
    return 0;
}
int mode_get_flag(lua_State* L) {
    lua_pushboolean(L, mode_self(L)->flag);
    return 1;
}
int mode_set_flag(lua_State* L) {
    // Lua treats everything except nil and false as true, so passing 0 turns the flag on, while
    // leaving the argument out turns it off.
    ModeFlagRecord::set_flag(mode_self(L), lua_toboolean(L, 2) ? 1 : 0);
    return 0;
}
const LuaMethod kModeMethods[] = {{"reset", mode_reset}, {"set_first", mode_set_first}, {"set_second", mode_set_second},
                                  {"first", mode_first}, {"second", mode_second}};
const LuaProperty kModeProperties[] = {{"mode", mode_get_mode, mode_set_mode}, {"flag", mode_get_flag, mode_set_flag}};
LuaBoundClass* const kModePrerequisites[] = {&g_enum3c_class};
constexpr LuaClassSpec kModeSpec{.name = "ModeFlagRecord",
                             .bound = &g_mode_flag_record_class,
                             .alignment = 4,
                             .size_of = lua_size_of<ModeFlagRecord>,
                             .construct = construct_mode,
                             .methods = kModeMethods,
                             .properties = kModeProperties,
                             .prerequisites = kModePrerequisites,
                             .size_method = true};

// Enum65ValueMap.
Enum65ValueMap* map_self(lua_State* L) { return lua_self<Enum65ValueMap>(L, g_enum65_value_map_class); }
void construct_map(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    Enum65ValueMap::construct(static_cast<Enum65ValueMap*>(object));
}
void destruct_map(LuaClassDescriptor*, void* object) { Enum65ValueMap::destruct(static_cast<Enum65ValueMap*>(object)); }
uint8_t key_arg(lua_State* L, int arg) {
    const lua_Integer k = luaL_checkinteger(L, arg);
    // The range is checked on the full Lua integer, because narrowing first would turn 256 into
    // key 0. The value 64 is accepted for lookups, where it yields nil. luaL_argerror does not
    // return, so the cast below sees only valid keys.
    if (k < 0 || k > Enum65ValueMap::kEmptyKey) luaL_argerror(L, arg, "Enum65 value from 0 to 64 expected");
    return static_cast<uint8_t>(k);
}
// A key a value is stored under: 64 marks the map's free slots, so no value is kept under it.
uint8_t stored_key_arg(lua_State* L, int arg) {
    const lua_Integer k = luaL_checkinteger(L, arg);
    if (k < 0 || k >= Enum65ValueMap::kEmptyKey)
        luaL_argerror(L, arg, "Enum65 value from 0 to 63 expected (64 is the map's empty key and holds no value)");
    return static_cast<uint8_t>(k);
}
int map_copy(lua_State* L) {
    Enum65ValueMap* m = map_self(L);
    const auto* other = static_cast<const Enum65ValueMap*>(LuaBinding::to_native(L, &g_enum65_value_map_class.descriptor, 2, nullptr));
    // The slots lie inside the object, so one memcpy carries over the entries together with
    // capacity, limit and count.
    if (other != m) std::memcpy(m, other, sizeof *m);
    return 0;
}
int map_reset(lua_State* L) {
    Enum65ValueMap::clear(map_self(L));
    return 0;
}
int map_set_value(lua_State* L) {
    Enum65ValueMap* m = map_self(L);
    const uint8_t key = stored_key_arg(L, 2);
    float v[2];
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, 3, v);
    Enum65ValueMap::set(m, key, v);
    return 0;
}
int map_lookup(lua_State* L) {
    float v[2];
    // A miss gives nil, so a script can tell it from a stored pair of zeros.
    if (!Enum65ValueMap::get(map_self(L), key_arg(L, 2), v)) {
        lua_pushnil(L);
        return 1;
    }
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, v);
}
const LuaMethod kMapMethods[] = {{"copy", map_copy}, {"reset", map_reset}, {"set_value", map_set_value}, {"lookup", map_lookup}};
LuaBoundClass* const kMapPrerequisites[] = {&g_float2_value_class};
const LuaClassSpec kMapSpec{.name = "Enum65ValueMap",
                            .bound = &g_enum65_value_map_class,
                            .alignment = 8,
                            .size_of = lua_size_of<Enum65ValueMap>,
                            .construct = construct_map,
                            .destruct = destruct_map,
                            .methods = kMapMethods,
                            .prerequisites = kMapPrerequisites,
                            .size_method = true};
LUA_REGISTER_CLASS(kMapSpec);

// PhaseTiming and TimedKind: plain values.
void timing_members(LuaClassBuilder& b) {
    b.add_tick_field_readonly("start", offsetof(PhaseTiming, start))
        .add_tick_field_readonly("end", offsetof(PhaseTiming, end))
        .add_bool_field_readonly("kind_1", offsetof(PhaseTiming, kinds))
        .add_bool_field_readonly("kind_2", offsetof(PhaseTiming, kinds) + 1)
        .add_bool_field_readonly("kind_3", offsetof(PhaseTiming, kinds) + 2)
        .add_bool_field_readonly("kind_4", offsetof(PhaseTiming, kinds) + 3);
}
const LuaClassSpec kTimingSpec = lua_value_class<PhaseTiming>(
    {.name = "PhaseTiming",
     .bound = &g_phase_timing_class,
     .alignment = 8,
     .members = timing_members});
LUA_REGISTER_CLASS(kTimingSpec);
void kind_members(LuaClassBuilder& b) {
    b.field_readonly("kind", &TimedKind::kind).field_readonly("seconds", &TimedKind::seconds);
}
const LuaClassSpec kKindSpec = lua_value_class<TimedKind>(
    {.name = "TimedKind",
     .bound = &g_timed_kind_class,
     .alignment = 4,
     .members = kind_members});
LUA_REGISTER_CLASS(kKindSpec);

// TimedState120.
TimedState120* timed_self(lua_State* L) { return lua_self<TimedState120>(L, g_timed_state120_class); }
void construct_timed(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    TimedState120::init_default(static_cast<TimedState120*>(object));
}
void init_timed(uintptr_t, void* object) { TimedState120::init_default(static_cast<TimedState120*>(object)); }
int timed_timing(lua_State* L) { return lua_value_push<PhaseTiming>(L, &g_phase_timing_class.descriptor, &timed_self(L)->timing); }
int timed_copy(lua_State* L) {
    TimedState120* r = timed_self(L);
    TimedState120::copy(r, static_cast<const TimedState120*>(LuaBinding::to_native(L, &g_timed_state120_class.descriptor, 2, nullptr)));
    return 0;
}
int timed_reset(lua_State* L) {
    TimedState120::reset(timed_self(L), static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int64_t time_arg(lua_State* L, int arg) {
    // Times may come as a plain Lua number or as the bound 64-bit integer value; anything that is
    // not a number goes through that class's conversion.
    if (lua_type(L, arg) == LUA_TNUMBER) return lua_check_integer(L, arg);
    int64_t t = 0;
    g_int64_value_class.descriptor.to_native(L, &g_int64_value_class.descriptor, arg, &t);
    return t;
}
int push_phase(lua_State* L, bool found, const TimedKind& k) {
    // Without a phase the function returns no values at all, which a script sees as nil on
    // assignment. Otherwise it returns the TimedKind and then its seconds again as a plain number.
    if (!found) return 0;
    lua_value_push<TimedKind>(L, &g_timed_kind_class.descriptor, &k);
    lua_pushnumber(L, k.seconds);
    return 2;
}
int timed_ended(lua_State* L) {
    TimedKind k{};
    const bool found = TimedState120::ended_phase(timed_self(L), time_arg(L, 2), &k);
    return push_phase(L, found, k);
}
int timed_running(lua_State* L) {
    TimedKind k{};
    const bool found = TimedState120::running_phase(timed_self(L), time_arg(L, 2), &k);
    return push_phase(L, found, k);
}
// These lists generate one script field per array element. Numbering starts at 1 while the arrays
// start at 0, hence the n - 1 in the offsets: time_3 lies 16 bytes into times, value_2 lies 4
// bytes into values and pair_2 lies 8 bytes into pairs. Growing an array needs its list extended
// too; the values and pairs share one.
#define TIMED_SLOTS(X) X(1) X(2) X(3)
#define TIMED_STAMPS(X) X(1) X(2) X(3) X(4) X(5) X(6)
void timed_members(LuaClassBuilder& b) {
    b.field("slot", &TimedState120::slot);
#define TIMED_STAMP_MEMBER(n) b.add_value8_field("time_" #n, static_cast<int32_t>(offsetof(TimedState120, times) + 8 * ((n) - 1)));
    TIMED_STAMPS(TIMED_STAMP_MEMBER)
#undef TIMED_STAMP_MEMBER
    b.field("timeout", &TimedState120::timeout);
#define TIMED_VALUE_MEMBER(n) b.add_float_field("value_" #n, static_cast<int32_t>(offsetof(TimedState120, values) + 4 * ((n) - 1)));
    TIMED_SLOTS(TIMED_VALUE_MEMBER)
#undef TIMED_VALUE_MEMBER
#define TIMED_PAIR_MEMBER(n) b.add_vec2_field("pair_" #n, static_cast<int32_t>(offsetof(TimedState120, pairs) + 8 * ((n) - 1)));
    TIMED_SLOTS(TIMED_PAIR_MEMBER)
#undef TIMED_PAIR_MEMBER
}
const LuaMethod kTimedMethods[] = {{"copy", timed_copy}, {"reset", timed_reset}, {"ended_phase", timed_ended}, {"running_phase", timed_running}};
const LuaProperty kTimedProperties[] = {{"timing", timed_timing, nullptr}};
// The timing property pushes a PhaseTiming, the phase queries push a TimedKind, and their time
// argument may be a 64-bit value, so all three classes are listed.
LuaBoundClass* const kTimedPrerequisites[] = {&g_phase_timing_class, &g_timed_kind_class, &g_int64_value_class};
// Script construction and default initialization both go through TimedState120::init_default,
// because an all-zero record would have a start of 0 and pass for a phase that has begun.
const LuaClassSpec kTimedSpec{.name = "TimedState120",
                              .bound = &g_timed_state120_class,
                              .alignment = 8,
                              .size_of = lua_size_of<TimedState120>,
                              .construct = construct_timed,
                              .init_default = init_timed,
                              .methods = kTimedMethods,
                              .properties = kTimedProperties,
                              .members = timed_members,
                              .prerequisites = kTimedPrerequisites,
                              .size_method = true};
LUA_REGISTER_CLASS(kTimedSpec);

}  // namespace

const LuaClassSpec g_enum3c_spec = kEnum3CSpec;

const LuaClassSpec g_mode_flag_record_spec = kModeSpec;
