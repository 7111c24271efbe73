/*
 * Formats input-source identities as text and exposes both the identities and the InputSourceApi
 * interface to Lua. Script calls arrive with their arguments on the Lua stack; small helpers turn
 * these into an identity, a kind or the interface object, and the result goes back through the
 * descriptor of its bound class. The static tables at the end tie script names to these functions
 * and feed the two class specs that are registered. Text output shares one hex writer, which
 * tracks its position through a cursor owned by the caller.
 */
#include "script/binding/modules/input_sources.h"

#include <cstdio>
#include <cstring>

#include "platform/input/input_script.h"
#include "script/binding/modules/input_bindings.h"
#include "script/binding/value_classes.h"

const InputSourceId kNoInputSource = InputDeviceId::with_kind(kInputSourceUnset);
LuaBoundClass g_input_source_id_class;
LuaBoundClass g_input_source_api_class;

namespace {

constexpr const char* kTextLocal = "gamepad";                // kind 0
constexpr const char* kTextController = "controller";        // kind 1
constexpr const char* kTextUnknown = "unknown input type";   // kinds above 2
constexpr const char* kRemotePrefix = "remote ";
constexpr const char* kRemoteSuffix = "";

// Appends two lowercase digits per byte at *at, advances *at and terminates the text. The caller
// must pass *at below capacity, since the terminator is written even when no digit fits. The loop
// test keeps room for a whole pair plus the terminator: with capacity 8 and *at 3 it writes two
// pairs, stops at 7 and puts the zero in the last place.
void append_hex(const uint8_t* bytes, size_t n, char* out, size_t capacity, size_t* at) {
    static const char kDigits[] = "0123456789abcdef";
    for (size_t i = 0; i < n && *at + 2 < capacity; ++i) {
        out[(*at)++] = kDigits[bytes[i] >> 4];
        out[(*at)++] = kDigits[bytes[i] & 15];
    }
    out[*at] = 0;
}

}  // namespace

void input_source_text(const InputSourceId& id, char* out, size_t capacity) {
    if (capacity == 0) return;
    // Only remote sources show their label and bytes. The other kinds get a fixed text, and the
    // unset kind 4 falls through to the unknown one.
    if (id.kind != kInputSourceRemote) {
        const char* t = id.kind == 0 ? kTextLocal : id.kind == 1 ? kTextController : kTextUnknown;
        std::snprintf(out, capacity, "%s", t);
        return;
    }
    const char* label = input_source_label(id);
    int n = std::snprintf(out, capacity, "%s%s:", kRemotePrefix, label ? label : "");
    // snprintf returns the length the full text would have had, so a cut result must be pulled
    // back to the terminator's place. With capacity 16 and a 12-character label, n is 7 + 12 + 1 =
    // 20 and at becomes 15; the hex writer then adds no digits and the size left for the suffix is
    // 1. Without the clamp, capacity - at would wrap around. A negative n restarts at 0.
    size_t at = n < 0 ? 0 : (static_cast<size_t>(n) < capacity ? static_cast<size_t>(n) : capacity - 1);
    append_hex(id.identifier, sizeof id.identifier, out, capacity, &at);
    std::snprintf(out + at, capacity - at, "%s", kRemoteSuffix);
}

namespace {

InputSourceId* id_self(lua_State* L, int arg = 1) {
    return static_cast<InputSourceId*>(LuaBinding::to_native(L, &g_input_source_id_class.descriptor, arg, nullptr));
}
int push_id(lua_State* L, const InputSourceId& id) {
    return g_input_source_id_class.descriptor.push(L, &g_input_source_id_class.descriptor, &id);
}
int push_int64(lua_State* L, int64_t v) {
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}

int id_make(lua_State* L) {
    // Starting from the unset identity lets a script omit any argument or pass nil: number and
    // position stay -1 and kind stays 4. The label and raw bytes have no argument, so they keep
    // their unset values even for a remote kind.
    InputSourceId id = kNoInputSource;
    if (!lua_isnoneornil(L, 1)) id.field_a = lua_check_int32(L, 1);
    if (!lua_isnoneornil(L, 2)) id.index = lua_check_position(L, 2);
    if (!lua_isnoneornil(L, 3))
        g_input_device_kind_enum.descriptor.to_native(L, &g_input_device_kind_enum.descriptor, 3, &id.kind);
    if (!lua_isnoneornil(L, 4)) g_int64_value_class.descriptor.to_native(L, &g_int64_value_class.descriptor, 4, &id.value);
    return push_id(L, id);
}
int id_text(lua_State* L) {
    char text[512];
    input_source_text(*id_self(L), text, sizeof text);
    lua_pushstring(L, text);
    return 1;
}
// Serves both the module function and __eq, which each put the operands at 1 and 2. Since labels
// are ignored, two equal remote identities can still give different texts.
int id_equal(lua_State* L) {
    lua_pushboolean(L, input_source_equal(*id_self(L, 1), *id_self(L, 2)));
    return 1;
}
int id_is_set(lua_State* L) {
    lua_pushboolean(L, id_self(L)->kind != kInputSourceUnset);
    return 1;
}
int id_raw_hex(lua_State* L) {
    // 32 bytes need 64 digits and a terminator, so this never truncates.
    char text[262];
    size_t at = 0;
    append_hex(id_self(L)->identifier, 32, text, sizeof text, &at);
    lua_pushstring(L, text);
    return 1;
}
int id_owner(lua_State* L) { return push_int64(L, static_cast<int64_t>(id_self(L)->value)); }
int id_number(lua_State* L) { return push_int64(L, id_self(L)->field_a); }
int id_position(lua_State* L) {
    // Scripts count positions from 1: index 0 reads as 1, and the unset index -1 reads as 0.
    lua_pushinteger(L, static_cast<lua_Integer>(id_self(L)->index) + 1);
    return 1;
}
int push_kind_field(lua_State* L, const void* field) {
    return g_input_device_kind_enum.descriptor.push(L, &g_input_device_kind_enum.descriptor, field);
}
void id_members(LuaClassBuilder& b) {
    b.add_member("kind", &InputSourceId::kind, nullptr, push_kind_field);
}

// The interface.
InputSourceApi* api_self(lua_State* L) { return lua_self<InputSourceApi>(L, g_input_source_api_class); }
uint8_t check_kind(lua_State* L, int arg) {
    uint8_t kind = kInputSourceUnset;
    g_input_device_kind_enum.descriptor.to_native(L, &g_input_device_kind_enum.descriptor, arg, &kind);
    return kind;
}
int push_device(lua_State* L, InputDevice* d) { return LuaBinding::push_object(L, &g_input_device_class.descriptor, d); }
int api_device_by_id(lua_State* L) {
    InputSourceApi* api = api_self(L);
    return push_device(L, api->device_by_id(*id_self(L, 2)));
}
int api_set_value(lua_State* L) {
    InputSourceApi* api = api_self(L);
    api->set_value(static_cast<float>(luaL_checknumber(L, 2)));
    return 0;
}
int api_device_by_kind(lua_State* L) {
    InputSourceApi* api = api_self(L);
    return push_device(L, api->device_by_kind(check_kind(L, 2)));
}
int api_id_of_kind(lua_State* L) {
    InputSourceApi* api = api_self(L);
    return push_id(L, api->id_of_kind(check_kind(L, 2)));
}
// The member function is a template argument, so each instantiation is a plain Lua C function that
// needs no upvalue and fits straight into the method table.
template <int32_t (InputSourceApi::*Query)()>
int api_query(lua_State* L) {
    lua_pushinteger(L, (api_self(L)->*Query)());
    return 1;
}
template <void (InputSourceApi::*Action)()>
int api_action(lua_State* L) {
    (api_self(L)->*Action)();
    return 0;
}

const LuaMethod kIdFunctions[] = {{"make", id_make}, {"equal", id_equal}};
const LuaMethod kIdMethods[] = {{"text", id_text}, {"__tostring", id_text}, {"__eq", id_equal}};
const LuaProperty kIdProperties[] = {{"is_set", id_is_set, nullptr},     {"raw_hex", id_raw_hex, nullptr},
                                     {"owner", id_owner, nullptr},       {"number", id_number, nullptr},
                                     {"position", id_position, nullptr}};
LuaBoundClass* const kIdPrerequisites[] = {&g_input_device_kind_enum, &g_int64_value_class};
// value_size is a literal, not a sizeof, so it does not follow a change to the identity record.
const LuaClassSpec kIdSpec = lua_value_class<InputSourceId>(
    {.name = "InputSourceId", .bound = &g_input_source_id_class, .value_size = 64, .methods = kIdMethods,
     .properties = kIdProperties, .members = id_members, .module = "InputSources", .module_functions = kIdFunctions,
     .prerequisites = kIdPrerequisites});

const LuaMethod kApiMethods[] = {{"device_by_id", api_device_by_id},
                                 {"set_value", api_set_value},
                                 {"device_by_kind", api_device_by_kind},
                                 {"id_of_kind", api_id_of_kind},
                                 {"query_a", api_query<&InputSourceApi::query_a>},
                                 {"query_b", api_query<&InputSourceApi::query_b>},
                                 {"query_c", api_query<&InputSourceApi::query_c>},
                                 {"action_a", api_action<&InputSourceApi::action_a>},
                                 {"action_b", api_action<&InputSourceApi::action_b>}};
// The kind enum, which the kind lookups also convert through, is named in the identity class's own
// list.
LuaBoundClass* const kApiPrerequisites[] = {&g_input_source_id_class, &g_input_device_class};
const LuaClassSpec kApiSpec{.name = "InputSourceApi", .bound = &g_input_source_api_class, .alignment = 16,
                            .methods = kApiMethods, .prerequisites = kApiPrerequisites};

LUA_REGISTER_CLASS(kIdSpec);
LUA_REGISTER_CLASS(kApiSpec);

}  // namespace
