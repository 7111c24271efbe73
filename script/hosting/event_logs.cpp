// Keyed event logs, flag tables and entity event logs, with their script classes.
#include "script/hosting/event_logs.h"

#include <cstring>

#include "script/binding/value_classes.h"
#include "script/hosting/behaviour_conditions.h"
#include "script/hosting/entity_script.h"

namespace {

// Fills a fixed-size text field: at most keep bytes of text, then zeros up to size. With size and
// keep both 11, a 14-byte key is cut to its first 11 bytes and the field has no terminator; with
// 32 and 31, at least one zero always remains. Zeroing the tail matters because same_key looks for
// a zero right after a shorter key.
void copy_text(char* field, size_t size, size_t keep, const char* text, size_t length) {
    if (length > keep) length = keep;
    std::memcpy(field, text, length);
    std::memset(field + length, 0, size - length);
}
// Compares a script's key with a stored 11-byte field. The key is capped at 11 first, as copy_text
// does on storing, so a longer key still finds its own cut form, and also matches any other key
// with the same first 11 bytes. For shorter keys the byte after the match must be zero: "door"
// does not match a stored "doorbell", since field[4] is 'b'.
bool same_key(const char* field, const char* key, size_t length) {
    if (length > 11) length = 11;
    return std::memcmp(field, key, length) == 0 && (length == 11 || field[length] == 0);
}

}  // namespace

// Appends an event that carries only the key; flags, amount, label and both times start at zero.
// Keys are not compared with earlier ones, so duplicates give separate events.
bool KeyedEventLog::add_event(const char* key, size_t length) {
    if (event_count < 0 || event_count >= kCapacity) return false;
    KeyedEvent& e = events[event_count++];
    e = KeyedEvent{};
    copy_text(e.key, 11, 11, key, length);
    return true;
}

void KeyedEventLog::push_time(const char* key, size_t length, int64_t time) {
    // With ten times held, the nine newer ones move down over the oldest and the count drops to 9,
    // so the append below lands in times[9] and the count is 10 again. The array has room for 20,
    // but the window of 10 is what limits it here.
    if (time_count > kTimeWindow - 1) {
        std::memmove(&times[0], &times[1], sizeof(KeyedTime) * static_cast<size_t>(time_count - 1));
        --time_count;
    }
    if (time_count < 0 || time_count >= kCapacity) return;
    KeyedTime& t = times[time_count++];
    t = KeyedTime{};
    copy_text(t.key, 11, 11, key, length);
    // Only time0 is known at this point; time1 stays 0 until set_time finds the key.
    t.time0 = time;
}

bool KeyedEventLog::set_time(const char* key, size_t length, int64_t time) {
    // Runs from the newest element back, so when a key was pushed twice only the later push gets
    // time1. A key that has slid out of the window is no longer found.
    for (int32_t i = time_count - 1; i >= 0; --i)
        if (same_key(times[i].key, key, length)) {
            times[i].time1 = time;
            return true;
        }
    return false;
}

EntityEventLog::EntityEventLog() {
    std::memset(slots, 0, sizeof slots);
    // The zero fill alone would mark every slot as held by entity 0; find and open recognise a
    // free slot only by the empty key.
    for (EventLogEntry& s : slots) s.entity = kNoEntity;
}

EntityEventLog::~EntityEventLog() {
    for (EventLogEntry& s : slots) {
        s.count = 0;
        s.entity = kNoEntity;
    }
    // slot_count is what find and open test before they take a remainder by it, so zero makes them
    // give null without probing.
    limit = slot_count = 0;
}

// Linear probing from e % slot_count, wrapping at the end. Entities 6 and 40 both start at slot 6
// of 34; if 6 was opened first, 40 lies in slot 7. A free slot ends the search, which is right
// only because entries are never removed one by one: freeing a single slot would hide the entries
// placed beyond it.
EventLogEntry* EntityEventLog::find(EntityIndex e) {
    if (slot_count <= 0 || e == empty_key) return nullptr;
    for (int32_t i = 0, s = e % slot_count; i < slot_count; ++i, s = (s + 1) % slot_count) {
        if (slots[s].entity == empty_key) return nullptr;
        if (slots[s].entity == e) return &slots[s];
    }
    return nullptr;
}

// An entity that already has an entry gets the same one back, emptied, even when the map is full;
// only a new entity counts against the limit.
EventLogEntry* EntityEventLog::open(EntityIndex e) {
    if (e >= kNoEntity || slot_count <= 0) return nullptr;
    EventLogEntry* entry = find(e);
    if (!entry) {
        if (used >= limit) return nullptr;
        // Takes the first free slot on the same path that find walks, so that later searches reach
        // it. As limit (26) is below slot_count (34), free slots remain to end a search.
        for (int32_t i = 0, s = e % slot_count; i < slot_count; ++i, s = (s + 1) % slot_count)
            if (slots[s].entity == empty_key) {
                entry = &slots[s];
                break;
            }
        if (!entry) return nullptr;
        ++used;
        entry->entity = e;
    }
    // The old events are left in place; count alone says which of them are valid.
    entry->count = 0;
    entry->capacity = EventLogEntry::kCapacity;
    entry->word = 0;
    return entry;
}

// Empties the entries but keeps their entities and the used count. Entities opened before can
// therefore be added to without another open, and a 27th distinct entity is still refused after a
// reset.
void EntityEventLog::reset() {
    for (EventLogEntry& s : slots)
        if (s.entity != empty_key) s.count = 0;
}

bool EntityEventLog::add(EntityIndex e, const char* name, size_t length, int64_t tick) {
    EventLogEntry* entry = find(e);
    if (!entry) return false;
    // A full entry moves its four newer events down and appends at index 4, which keeps them
    // oldest first.
    if (entry->count >= EventLogEntry::kCapacity) {
        std::memmove(&entry->events[0], &entry->events[1], sizeof(NamedTick) * (EventLogEntry::kCapacity - 1));
        entry->count = EventLogEntry::kCapacity - 1;
    }
    NamedTick& t = entry->events[entry->count++];
    copy_text(t.name, 32, 31, name, length);
    t.tick = tick;
    return true;
}

LuaBoundClass g_keyed_event_log_class;
LuaBoundClass g_flag_table_class;
LuaBoundClass g_entity_event_log_class;

namespace {

// Declared ahead of their specs because the container methods below push elements through these
// descriptors.
LuaBoundClass g_keyed_event_class;
LuaBoundClass g_keyed_time_class;
LuaBoundClass g_flag_row_class;
LuaBoundClass g_named_tick_class;

int64_t tick_arg(lua_State* L, int arg) { return lua_check_int64(L, arg); }

// KeyedEventLog
KeyedEventLog* log_self(lua_State* L) { return lua_self<KeyedEventLog>(L, g_keyed_event_log_class); }
int log_add_event(lua_State* L) {
    KeyedEventLog* log = log_self(L);
    size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    log->add_event(key, length);  // a full list ignores the append
    return 0;
}
// One step of a script's for loop. The control value i is the number of elements already delivered
// and so the 0-based index of the next: 0 gives 1 and the first element, and i equal to the count
// gives nil, which ends the loop. The count is read again at each step, so elements appended
// meanwhile are visited too. A pushTime on a full window during the loop shifts the elements down,
// and one is skipped.
template <bool Events>
int log_iterate_step(lua_State* L) {
    KeyedEventLog* log = log_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const int32_t count = Events ? log->event_count : log->time_count;
    if (i < 0 || i >= count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    if (Events) LuaBinding::push_object(L, &g_keyed_event_class.descriptor, &log->events[i]);
    else LuaBinding::push_object(L, &g_keyed_time_class.descriptor, &log->times[i]);
    return 2;
}
template <bool Events>
int log_iterate(lua_State* L) {
    // Called for its type check alone, so a wrong self fails here and not at the first step.
    log_self(L);
    return lua_index_iteration(L, log_iterate_step<Events>);
}
// Counts the events only; the number of times is not offered as a property.
int log_count(lua_State* L) {
    lua_pushinteger(L, log_self(L)->event_count);
    return 1;
}
int log_push_time(lua_State* L) {
    KeyedEventLog* log = log_self(L);
    size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    log->push_time(key, length, tick_arg(L, 3));
    return 0;
}
// The result of set_time is dropped: a script is not told when no element holds the key.
int log_set_time(lua_State* L) {
    KeyedEventLog* log = log_self(L);
    size_t length = 0;
    const char* key = luaL_checklstring(L, 2, &length);
    log->set_time(key, length, tick_arg(L, 3));
    return 0;
}
int log_set_setting(lua_State* L) {
    KeyedEventLog* log = log_self(L);
    log->setting = lua_check_int32(L, 2);
    return 0;
}
constexpr LuaMethod kLogMethods[] = {{"addEvent", log_add_event},   {"events", log_iterate<true>},
                                     {"times", log_iterate<false>}, {"pushTime", log_push_time},
                                     {"setTime", log_set_time},     {"setSetting", log_set_setting}};
constexpr LuaProperty kLogProperties[] = {{"count", log_count, nullptr}};
const LuaClassSpec kLogSpec{.name = "KeyedEventLog",
                            .bound = &g_keyed_event_log_class,
                            .storage = kLuaStorageObject,
                            .alignment = 8,
                            .size_of = lua_size_of<KeyedEventLog>,
                            .construct = lua_construct_default<KeyedEventLog>,
                            .destruct = lua_destruct<KeyedEventLog>,
                            .value_size = sizeof(KeyedEventLog),
                            .methods = kLogMethods,
                            .properties = kLogProperties};
LUA_REGISTER_CLASS(kLogSpec);

// Both texts may fill their 11 bytes without a terminator, so they are declared with 11 twice, the
// same pair copy_text gets for the key.
void keyed_event_members(LuaClassBuilder& b) {
    b.add_fixed_text<11, 11>("key", offsetof(KeyedEvent, key))
        .add_bool_field("flagA", offsetof(KeyedEvent, flag_a))
        .add_bool_field("flagB", offsetof(KeyedEvent, flag_b))
        .field("amount", &KeyedEvent::amount)
        .add_fixed_text<11, 11>("label", offsetof(KeyedEvent, label))
        .add_tick_field("time0", offsetof(KeyedEvent, time0))
        .add_tick_field("time1", offsetof(KeyedEvent, time1));
}
const LuaClassSpec kKeyedEventSpec{.name = "KeyedEvent", .bound = &g_keyed_event_class, .storage = kLuaStorageObject,
                                   .alignment = 8, .members = keyed_event_members};
LUA_REGISTER_CLASS(kKeyedEventSpec);
void keyed_time_members(LuaClassBuilder& b) {
    b.add_fixed_text<11, 11>("key", offsetof(KeyedTime, key))
        .add_tick_field("time0", offsetof(KeyedTime, time0))
        .add_tick_field("time1", offsetof(KeyedTime, time1));
}
const LuaClassSpec kKeyedTimeSpec{.name = "KeyedTime", .bound = &g_keyed_time_class, .storage = kLuaStorageObject,
                                  .alignment = 8, .members = keyed_time_members};
LUA_REGISTER_CLASS(kKeyedTimeSpec);

// FlagTable and FlagRow
FlagTable* table_self(lua_State* L) { return lua_self<FlagTable>(L, g_flag_table_class); }
// Turns a script's bit number 1 to 256 into 0 to 255. The range is checked before the narrowing
// cast, and set_bit relies on it to stay inside the four words.
int32_t bit_arg(lua_State* L, int arg) {
    const lua_Integer bit = luaL_checkinteger(L, arg);
    luaL_argcheck(L, bit >= 1 && bit <= 256, arg, "bit from 1 to 256 expected");
    return static_cast<int32_t>(bit - 1);
}
// Script bit 70 arrives as b = 69 and sets position 5 of mask[1]. The 64-bit one is needed because
// positions go up to 63. Bits are only ever added here; clearBits or a new row takes them away.
void set_bit(uint64_t* mask, int32_t b) { mask[b / 64] |= uint64_t{1} << (b % 64); }
// The size of the whole object in bytes, not the number of rows.
int table_size(lua_State* L) {
    table_self(L);
    lua_pushinteger(L, static_cast<lua_Integer>(sizeof(FlagTable)));
    return 1;
}
int table_add_row(lua_State* L) {
    FlagTable* t = table_self(L);
    const int32_t id = lua_check_int32(L, 2);
    if (t->count < 0 || t->count >= FlagTable::kCapacity) {
        lua_pushnil(L);  // full: the append is ignored
        return 1;
    }
    FlagRow& row = t->rows[t->count++];
    // clear resets only the count, so a reused row still holds its old id and masks until this
    // line.
    row = FlagRow{};
    row.id = id;
    // The count after the append is also the new row's 1-based number, ready for set and row.
    lua_pushinteger(L, t->count);
    return 1;
}
int table_set(lua_State* L) {
    FlagTable* t = table_self(L);
    const lua_Integer row = luaL_checkinteger(L, 2);
    luaL_argcheck(L, row >= 1 && row <= t->count, 2, "row from 1 to count expected");
    const int32_t bit = bit_arg(L, 3);
    FlagRow& r = t->rows[row - 1];
    set_bit(r.mask_a, bit);
    // mask_a always gets the bit, mask_b only when the fourth argument is true. A missing, nil or
    // false argument leaves mask_b as it was and does not clear the bit; the number 0 counts as
    // true in Lua.
    if (lua_toboolean(L, 4)) set_bit(r.mask_b, bit);
    return 0;
}
int table_clear(lua_State* L) {
    table_self(L)->count = 0;
    return 0;
}
int table_count(lua_State* L) {
    lua_pushinteger(L, table_self(L)->count);
    return 1;
}
int table_row(lua_State* L) {
    FlagTable* t = table_self(L);
    const lua_Integer row = luaL_checkinteger(L, 2);
    // Checked against count and not capacity, so rows dropped by clear cannot be fetched.
    luaL_argcheck(L, row >= 1 && row <= t->count, 2, "row from 1 to count expected");
    return LuaBinding::push_object(L, &g_flag_row_class.descriptor, &t->rows[row - 1]);
}
constexpr LuaMethod kTableMethods[] = {{"size", table_size}, {"addRow", table_add_row}, {"set", table_set},
                                       {"clear", table_clear}, {"row", table_row}};
constexpr LuaProperty kTableProperties[] = {{"count", table_count, nullptr}};
const LuaClassSpec kTableSpec{.name = "FlagTable",
                              .bound = &g_flag_table_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<FlagTable>,
                              .construct = lua_construct_default<FlagTable>,
                              .destruct = lua_destruct<FlagTable>,
                              .value_size = sizeof(FlagTable),
                              .methods = kTableMethods,
                              .properties = kTableProperties};
LUA_REGISTER_CLASS(kTableSpec);

FlagRow* row_self(lua_State* L) { return lua_self<FlagRow>(L, g_flag_row_class); }
int row_set_a(lua_State* L) {
    FlagRow* r = row_self(L);
    set_bit(r->mask_a, bit_arg(L, 2));
    return 0;
}
// Sets mask_b alone, whereas FlagTable's set never marks mask_b without mask_a.
int row_set_b(lua_State* L) {
    FlagRow* r = row_self(L);
    set_bit(r->mask_b, bit_arg(L, 2));
    return 0;
}
// Clears both masks and keeps the row's id.
int row_clear_bits(lua_State* L) {
    FlagRow* r = row_self(L);
    std::memset(r->mask_a, 0, sizeof r->mask_a);
    std::memset(r->mask_b, 0, sizeof r->mask_b);
    return 0;
}
// A word of a mask: (mask 'a' or 'b', word 1 to 4) -> integer.
int row_word(lua_State* L) {
    FlagRow* r = row_self(L);
    const char* mask = luaL_checkstring(L, 2);
    const lua_Integer w = luaL_checkinteger(L, 3);
    luaL_argcheck(L, w >= 1 && w <= 4, 3, "word from 1 to 4 expected");
    // A Lua number held as a double is exact only up to 53 bits, so the word is pushed as an
    // Int64Value. With only script bit 70 set, word 2 reads 32; a word whose top bit is set, such
    // as word 1 with script bit 64, reads negative.
    Int64Value v{static_cast<int64_t>((mask[0] == 'b' ? r->mask_b : r->mask_a)[w - 1])};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}
void row_members(LuaClassBuilder& b) { b.field("id", &FlagRow::id); }
constexpr LuaMethod kRowMethods[] = {{"setA", row_set_a}, {"setB", row_set_b}, {"clearBits", row_clear_bits},
                                     {"word", row_word}};
const LuaClassSpec kRowSpec{.name = "FlagRow", .bound = &g_flag_row_class, .storage = kLuaStorageObject,
                            .alignment = 8, .methods = kRowMethods, .members = row_members};
LUA_REGISTER_CLASS(kRowSpec);

// NamedTick and EntityEventLog
void named_tick_members(LuaClassBuilder& b) {
    // The name keeps at most 31 bytes, so unlike the 11-byte keys it always ends in a zero.
    b.add_fixed_text<32>("name", offsetof(NamedTick, name)).add_tick_field("tick", offsetof(NamedTick, tick));
}
const LuaClassSpec kNamedTickSpec{.name = "NamedTick",
                                  .bound = &g_named_tick_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 8,
                                  .size_of = lua_size_of<NamedTick>,
                                  .construct = lua_construct_default<NamedTick>,
                                  .value_size = sizeof(NamedTick),
                                  .members = named_tick_members};
LUA_REGISTER_CLASS(kNamedTickSpec);

EntityEventLog* event_log_self(lua_State* L) { return lua_self<EntityEventLog>(L, g_entity_event_log_class); }
int event_log_reset(lua_State* L) {
    event_log_self(L)->reset();
    return 0;
}
int event_log_open(lua_State* L) {
    EntityEventLog* log = event_log_self(L);
    const EntityIndex e = lua_to_entity(L, 2);
    // lua_to_entity gives kNoEntity for nil, a negative number or one above 127, and here that is
    // a script error. Once past it, a null from open means that the map has no place for another
    // entity.
    if (e >= kNoEntity) return luaL_argerror(L, 2, "entity expected");
    if (!log->open(e)) return luaL_error(L, "entity event log full (%d entities)", EntityEventLog::kLimit);
    return 0;
}
int event_log_add(lua_State* L) {
    EntityEventLog* log = event_log_self(L);
    const EntityIndex e = lua_to_entity(L, 2);
    size_t length = 0;
    const char* name = luaL_checklstring(L, 3, &length);
    // Adding for an entity that was never opened, or for no entity, is silently ignored.
    log->add(e, name, length, lua_check_int64(L, 4));
    return 0;
}
// Gives a new table of the entity's ticks, oldest first, and an empty one when the entity has no
// entry. Each tick is copied because a later add may shift the stored events and a reopen may
// overwrite them.
int event_log_list(lua_State* L) {
    EntityEventLog* log = event_log_self(L);
    const EventLogEntry* entry = log->find(lua_to_entity(L, 2));
    lua_createtable(L, 10, 0);
    if (!entry) return 1;
    for (int32_t i = 0; i < entry->count; ++i) {
        auto* copy = static_cast<NamedTick*>(
            g_named_tick_class.descriptor.new_instance(L, &g_named_tick_class.descriptor, sizeof(NamedTick), 0));
        *copy = entry->events[i];
        // The new instance is on top of the stack with the list below it. The list's length plus
        // one is the next index, 1 to 5, and the call pops the instance, leaving the list on top
        // for the next round and for the return.
        lua_rawseti(L, -2, static_cast<int>(lua_objlen(L, -2)) + 1);
    }
    return 1;
}
constexpr LuaMethod kEventLogMethods[] = {
    {"reset", event_log_reset}, {"open", event_log_open}, {"add", event_log_add}, {"list", event_log_list}};
const LuaClassSpec kEventLogSpec{.name = "EntityEventLog",
                                 .bound = &g_entity_event_log_class,
                                 .storage = kLuaStorageObject,
                                 .alignment = 8,
                                 .size_of = lua_size_of<EntityEventLog>,
                                 .construct = lua_construct_default<EntityEventLog>,
                                 .destruct = lua_destruct<EntityEventLog>,
                                 .value_size = sizeof(EntityEventLog),
                                 .methods = kEventLogMethods};
LUA_REGISTER_CLASS(kEventLogSpec);

}  // namespace
