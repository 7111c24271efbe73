/*
 * Binds the event journal to Lua as a module of functions plus two classes, and keeps a registry
 * of factory-made objects. Of the module's functions, record and has_batch reach the shared
 * g_event_journal and test it for null first; the others return constants, empty tables or
 * nothing. The static registration objects tie the specs to the binding layer. The registry works
 * without Lua: create fills its map and find reads it, both by lower-cased name.
 */
#include "platform/text/journal_script.h"

#include <cctype>
#include <cstring>

#include "host/thread/thread_hold.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_event_entry_class;
LuaBoundClass g_journal_token_class;
// Microseconds per second, kept as the journal module's integer time scale.
const int64_t g_journal_time_scale = static_cast<int64_t>(1.0e6);

namespace {

// A constructible type without members that scripts use as a marker.
struct JournalToken {
    uint64_t reserved = 0;
};

int journal_false(lua_State* L) {
    lua_pushboolean(L, 0);
    return 1;
}
int journal_nothing(lua_State*) { return 0; }
// Takes a Lua value of any type, a missing one counting as false, and drops the result, so the
// call changes nothing.
int journal_read_bool(lua_State* L) {
    (void)lua_toboolean(L, 1);
    return 0;
}

// A number, or a string Lua can convert such as "12", is recorded as a float (12.0). Other strings
// are recorded as text, and a value of another type still makes a text record.
int journal_record(lua_State* L) {
    NameArg category = LuaBinding::check_name_arg(L, 1);
    NameArg name = LuaBinding::check_name_arg(L, 2);
    if (!g_event_journal) return 0;
    const bool number = lua_type(L, 3) == LUA_TNUMBER || (lua_type(L, 3) == LUA_TSTRING && lua_isnumber(L, 3));
    const float value = number ? static_cast<float>(lua_tonumber(L, 3)) : 0.0f;
    // The characters belong to Lua and stay valid while the argument is on the stack, which covers
    // the record call below.
    const char* text = !number && lua_type(L, 3) == LUA_TSTRING ? lua_tostring(L, 3) : "";
    // The journal's records are what a run ended without the script saves: the script's thread
    // is not held while it changes them (thread_hold.h). No script code runs inside.
    HoldOff off;
    if (number) g_event_journal->record_number(category, name, value);
    else g_event_journal->record_text(category, name, NameArg(text));
    return 0;
}

// Answers false when there is no journal, since the null test comes before the lookup.
int journal_has_batch(lua_State* L) {
    NameArg name = LuaBinding::check_name_arg(L, 1);
    lua_pushboolean(L, g_event_journal && g_event_journal->has_batch(name));
    return 1;
}

// Serves both new_record and new_batch. The table starts empty; the 10 only reserves room for
// named fields.
int journal_new_table(lua_State* L) {
    lua_createtable(L, 0, 10);
    return 1;
}

int journal_upload_capacity(lua_State* L) {
    lua_pushinteger(L, kJournalModuleUploadCapacity);
    return 1;
}

const LuaMethod kJournalFunctions[] = {
    {"is_enabled", journal_false},     {"is_connected", journal_false}, {"reset", journal_nothing},
    {"set_verbose", journal_read_bool}, {"begin_scope", journal_nothing}, {"end_scope", journal_nothing},
    {"annotate", journal_nothing},     {"record", journal_record},      {"has_batch", journal_has_batch},
    {"new_record", journal_new_table}, {"new_batch", journal_new_table}, {"upload_capacity", journal_upload_capacity},
};

int push_key_field(lua_State* L, const void* field) {
    const char* key = static_cast<const char*>(field);
    // The length stops at the array's size, so a key that fills it without a terminator is pushed
    // whole and nothing past it is read.
    lua_pushlstring(L, key, strnlen(key, sizeof(EventEntry::key)));
    return 1;
}

void event_entry_members(LuaClassBuilder& b) {
    b.add_member("time", &EventEntry::time, nullptr, push_value_member<g_int64_value_class>)
        .field_readonly("value", &EventEntry::value)
        .add_member("key", &EventEntry::key, nullptr, push_key_field);
}

// The time member is pushed through the int64 value class, so the spec names that class as a
// prerequisite.
LuaBoundClass* const kEventEntryPrerequisites[] = {&g_int64_value_class};

const LuaClassSpec kEventEntrySpec = lua_value_class<EventEntry>(
    {.name = "EventEntry",
     .bound = &g_event_entry_class,
     .alignment = 8,
     .members = event_entry_members,
     .prerequisites = kEventEntryPrerequisites});

const LuaClassSpec kJournalTokenSpec{.name = "JournalToken",
                                     .bound = &g_journal_token_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<JournalToken>,
                                     .construct = lua_construct_default<JournalToken>};

const LuaClassSpec kJournalModuleSpec{.name = "Journal", .bound = nullptr, .module = kJournalModuleName,
                                      .module_functions = kJournalFunctions};

LUA_REGISTER_CLASS(kJournalTokenSpec);
int32_t g_journal_module_slot = 0;
const LuaClassRegistration kJournalModuleRegistration(&lua_registration_thunk<kJournalModuleSpec>,
                                                      &g_journal_module_slot);
LUA_REGISTER_CLASS(kEventEntrySpec);
// JournalEvent, the name an event first had in scripts, stays as a second name.
const LuaClassSpec kEventEntryAlias{.name = "JournalEvent", .bound = &g_event_entry_class, .shared = true};
LUA_REGISTER_CLASS(kEventEntryAlias);

}  // namespace

void NamedObjectRegistry::destroy() { map.destroy(); }

// "Door" and "DOOR" share the key "door", while the factory gets the text as passed. A null name
// counts as empty. If the map yields no slot, the object is still returned but not filed.
void* NamedObjectRegistry::create(const char* name) {
    PathString lower;
    lower.init();
    lower.append(name ? name : "");
    for (int32_t i = 0; i < lower.length; ++i)
        lower.data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(lower.data[i])));
    NameHandle* key = StringPool::instance().intern(lower.data, static_cast<uint32_t>(lower.length));
    void* object = factory ? factory->create(name ? name : "") : nullptr;
    if (object) {
        bool found = false;
        const int32_t slot = map.find_or_insert(NameArg(key), &found);
        if (slot >= 0) {
            // The map needs its own reference because the one from intern is released below. On a
            // repeat the stored key already has one, so only the pointer is overwritten.
            if (!found) map.key_at(slot) = name_add_ref(key);
            std::memcpy(map.value_at(slot), &object, sizeof object);
        }
    }
    name_release(key);
    return object;
}

// Does not fold case: the caller passes the name already lower-cased.
void* NamedObjectRegistry::find(const char* lower_name) const {
    if (map.capacity <= 0) return nullptr;
    const int32_t slot = map.find(NameArg(lower_name));
    // The map reports a miss as an index at or past its capacity, not as a negative one.
    if (slot >= map.capacity) return nullptr;
    void* object;
    std::memcpy(&object, map.value_at(slot), sizeof object);
    return object;
}
