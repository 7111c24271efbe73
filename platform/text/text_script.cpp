// The text and language script modules, the Language enumeration, and the filling of a lookup's
// argument map from a script table or a proxy object.
#include "platform/text/text_script.h"

#include "platform/files/async_file_script.h"
#include "platform/files/user_file_script.h"

#include <cstring>

#include "platform/files/async_operation.h"
#include "platform/text/language.h"
#include "platform/text/text_table.h"
#include "script/binding/stack_ref.h"

// Functions that take or return a language convert through this descriptor, so the class must be
// registered before any of them runs.
LuaBoundClass g_language_enum_class;
// The file service's script classes and operations, from the user files module.
LanguageFileBinding g_language_file_binding = {&g_async_file_service_class.descriptor,
                                               &g_async_file_handle_class.descriptor,
                                               &g_async_read_target_class.descriptor,
                                               async_file_write_byte,
                                               async_file_query,
                                               async_read_target_bytes};
const char* (*g_config_lookup)(const char* key) = nullptr;

namespace {

// Stands in for the arguments of every lookup made without them; it is initialised on first use
// and then shared, so nothing may add a pair to it.
TextArgMap g_script_empty_args;
bool g_script_empty_args_ready = false;

const TextArgMap& script_empty_args() {
    if (!g_script_empty_args_ready) {
        g_script_empty_args.init();
        g_script_empty_args_ready = true;
    }
    return g_script_empty_args;
}

// The text of a value: strings as they are, numbers as their text; the value itself is left
// unchanged (a copy is converted and left on the stack), so a traversal is never disturbed.
const char* script_text(lua_State* L, int index, const char* what, size_t* length) {
    lua_pushvalue(L, index);
    const char* text = lua_tolstring(L, -1, length);
    if (!text) luaL_error(L, "text argument %s must be a string or a number", what);
    return text;
}

// Both texts are read before anything is interned, so a value that is no text raises its error
// without leaving a name behind.
void add_pair(lua_State* L, int key_index, int value_index, TextArgMap* map) {
    // script_text pushes copies, which would shift a relative index, so both are made absolute
    // first: with 5 values on the stack, key -2 becomes 4 and value -1 becomes 5.
    const int k = key_index > 0 ? key_index : lua_gettop(L) + key_index + 1;
    const int v = value_index > 0 ? value_index : lua_gettop(L) + value_index + 1;
    size_t key_length = 0, value_length = 0;
    const char* key_text = script_text(L, k, "key", &key_length);
    const char* value_text = script_text(L, v, "value", &value_length);
    NameHandle* key = StringPool::instance().intern(key_text, static_cast<uint32_t>(key_length));
    NameHandle* value = StringPool::instance().intern(value_text, static_cast<uint32_t>(value_length));
    // The character pointers belong to the two copies on the stack, so these are popped only after
    // both texts are interned.
    lua_pop(L, 2);
    map->set_name_value(NameArg(key), value);
    name_release(key);
    name_release(value);
}

// The argument map of one lookup: destroyed however the lookup ends, also when reading the
// script's arguments raises a script error part way.
struct ScopedTextArgMap {
    TextArgMap map;
    ScopedTextArgMap() { map.init(); }
    ~ScopedTextArgMap() {
        map.destroy_entries();
        map.destroy();
    }
    ScopedTextArgMap(const ScopedTextArgMap&) = delete;
    ScopedTextArgMap& operator=(const ScopedTextArgMap&) = delete;
};

// Pushes by length, so zero bytes inside a name survive, and turns null into an empty string, so a
// script gets a string in either case. Lua copies the characters, which lets the caller release
// the name straight afterwards.
void push_name(lua_State* L, NameHandle* name) {
    if (name) lua_pushlstring(L, name->c_str(), name->length());
    else lua_pushstring(L, "");
}

// ---- text module ------------------------------------------------------------------------------

int text_lookup_fn(lua_State* L) {
    NameArg key = LuaBinding::check_name_arg(L, 1);
    // A missing or nil second argument means no arguments at all; an empty table counts as present
    // and takes the path with its own map.
    TextScriptArgs args{L, 2, !lua_isnoneornil(L, 2)};
    NameHandle* result = nullptr;
    text_lookup_script(&result, key, args);
    push_name(L, result);
    name_release(result);
    return 1;
}

// Asks only whether the table holds the key: nothing is expanded, and the result slot of the last
// lookup stays as it is.
int text_has_fn(lua_State* L) {
    lua_pushboolean(L, text_find(LuaBinding::check_name_arg(L, 1)));
    return 1;
}

int text_touch_fn(lua_State* L) {
    luaL_checkstring(L, 1);
    return 0;
}

int text_set_context_fn(lua_State* L) {
    const bool on = lua_toboolean(L, 1) != 0;
    unsigned char value[64] = {};
    size_t length = 0;
    const char* bytes = luaL_checklstring(L, 2, &length);
    // The value has exactly 64 bytes: 10 bytes from the script are followed by 54 zeros, and of 70
    // only the first 64 are kept.
    std::memcpy(value, bytes, length < sizeof value ? length : sizeof value);
    NameArg name = LuaBinding::check_name_arg(L, 3);
    // Keeps the low 32 bits, so -1 arrives as 4294967295. The arguments are all checked before the
    // context is touched, so a bad one leaves the old context whole.
    const uint32_t number = static_cast<uint32_t>(luaL_checkinteger(L, 4));
    text_set_style_context(on, value, name, number);
    return 0;
}

int text_substitute_fn(lua_State* L) {
    lua_pushboolean(L, g_text_substitute_names);
    return 1;
}

int text_fixed_choice_fn(lua_State* L) {
    const bool present = !lua_isnoneornil(L, 1);
    // Nil, nothing and false all pick the first text; only a true value picks the second. In Lua,
    // 0 and the empty string are true as well.
    push_name(L, *text_fixed_choice(present, present && lua_toboolean(L, 1)));
    return 1;
}

int text_context_value_fn(lua_State* L) {
    lua_pushlstring(L, reinterpret_cast<const char*>(g_text_context_value), sizeof g_text_context_value);
    return 1;
}

int text_context_number_fn(lua_State* L) {
    lua_pushinteger(L, static_cast<lua_Integer>(g_text_context_number));
    return 1;
}

int text_context_name_fn(lua_State* L) {
    push_name(L, g_text_context_name ? g_text_context_name : StringPool::instance().empty());
    return 1;
}

const LuaMethod kTextFunctions[] = {
    {"lookup", text_lookup_fn},
    {"has", text_has_fn},
    {"touch", text_touch_fn},
    {"set_context", text_set_context_fn},
    {"substitute_names", text_substitute_fn},
    {"fixed_choice", text_fixed_choice_fn},
    {"context_value", text_context_value_fn},
    {"context_number", text_context_number_fn},
    {"context_name", text_context_name_fn},
};

// ---- language module --------------------------------------------------------------------------

int language_configured_fn(lua_State* L) {
    // Upvalue 1 is the text captured when the module was opened; nil there means that none was
    // configured.
    if (!lua_isnoneornil(L, lua_upvalueindex(1))) lua_pushvalue(L, lua_upvalueindex(1));
    else lua_pushstring(L, kLanguageDefaultText);
    return 1;
}

uint8_t check_language(lua_State* L, int arg) {
    return *static_cast<uint8_t*>(g_language_enum_class.descriptor.to_native(L, &g_language_enum_class.descriptor, arg, nullptr));
}

int language_set_fn(lua_State* L) {
    lua_pushboolean(L, set_language(check_language(L, 1)));
    return 1;
}

int language_set_number_fn(lua_State* L) {
    // Only the low byte counts: 257 selects the same value as 1, and -1 the same as 255.
    lua_pushboolean(L, set_language(static_cast<uint32_t>(luaL_checkinteger(L, 1)) & 0xFF));
    return 1;
}

int language_get_fn(lua_State* L) {
    const uint8_t value = get_language();
    return g_language_enum_class.descriptor.push(L, &g_language_enum_class.descriptor, &value);
}

int language_east_asian_fn(lua_State* L) {
    lua_pushboolean(L, language_is_east_asian());
    return 1;
}

void* check_service(lua_State* L, int arg) {
    LuaClassDescriptor* d = g_language_file_binding.service;
    if (!d) luaL_error(L, "the file service is not available to scripts");
    return d->to_native(L, d, arg, nullptr);
}

int language_query_fn(lua_State* L) {
    void* service = check_service(L, 1);
    language_file_query(service, LuaBinding::check_name_arg(L, 2));
    return 0;
}

int language_save_fn(lua_State* L) {
    void* service = check_service(L, 1);
    const uint8_t value = check_language(L, 2);
    LuaClassDescriptor* handle_class = g_language_file_binding.handle;
    // Checked before the write starts, as the handle of a started write could otherwise not be
    // given back to the script.
    if (!handle_class) return luaL_error(L, "file handles are not available to scripts");
    AsyncOperation* handle = save_language(service, value, LuaBinding::check_name_arg(L, 3));
    return handle_class->push(L, handle_class, handle);
}

int language_read_fn(lua_State* L) {
    LuaClassDescriptor* d = g_language_file_binding.buffer;
    if (!d || !g_language_file_binding.bytes) return luaL_error(L, "file buffers are not available to scripts");
    int64_t size = 0;
    const uint8_t* bytes = g_language_file_binding.bytes(L, 1, &size);
    const uint8_t value = read_language(bytes, size);
    return g_language_enum_class.descriptor.push(L, &g_language_enum_class.descriptor, &value);
}

int language_count_fn(lua_State* L) {
    lua_pushinteger(L, kLanguageCount);
    return 1;
}

const LuaMethod kLanguageFunctions[] = {
    {"set", language_set_fn},           {"set_number", language_set_number_fn},
    {"get", language_get_fn},           {"is_east_asian", language_east_asian_fn},
    {"query_file", language_query_fn},  {"save", language_save_fn},
    {"read", language_read_fn},         {"count", language_count_fn},
};

// Opens the language module: the configured text is looked up once and captured.
void register_language_module(LuaRegistrationContext* context) {
    lua_State* L = context->L;
    lua_require_class(context, g_language_enum_class);
    lua_register_module(L, kLanguageModuleName, kLanguageFunctions);
    // The module is fetched from the table on top of the stack, given one more function and popped
    // again, so the stack ends as lua_register_module left it.
    lua_getfield(L, -1, kLanguageModuleName);
    const char* configured = g_config_lookup ? g_config_lookup(kLanguageConfigKey) : nullptr;
    if (configured) lua_pushstring(L, configured);
    else lua_pushnil(L);
    // The closure takes the pushed text or nil with it, so a later change of the configuration
    // does not show in scripts.
    lua_pushcclosure(L, language_configured_fn, 1);
    lua_setfield(L, -2, "configured");
    lua_pop(L, 1);
}

const LuaEnumValue kLanguageValues[] = {
#define LANGUAGE_ENUM_VALUE(value, name, id, code) {name, value},
    LANGUAGE_LIST(LANGUAGE_ENUM_VALUE)
#undef LANGUAGE_ENUM_VALUE
};

const LuaClassSpec kLanguageEnumSpec{.name = "Language",
                                     .bound = &g_language_enum_class,
                                     .storage = kLuaStorageEnum,
                                     .alignment = 1,
                                     .enum_values = kLanguageValues,
                                     .enum_default = &kLanguageValues[0]};
LUA_REGISTER_CLASS(kLanguageEnumSpec);

const LuaClassSpec kTextModuleSpec{.name = "Text", .bound = nullptr, .module = kTextModuleName,
                                   .module_functions = kTextFunctions};
int32_t g_text_module_slot = 0;
int32_t g_language_module_slot = 0;
// The Text module is fully described by its spec and uses the common thunk; the language module
// needs a function of its own because one of its entries carries a captured value.
const LuaClassRegistration kTextModuleRegistration(&lua_registration_thunk<kTextModuleSpec>, &g_text_module_slot);
const LuaClassRegistration kLanguageModuleRegistration(&register_language_module, &g_language_module_slot);

}  // namespace

void text_args_from_script(const TextScriptArgs& args, TextArgMap* map) {
    lua_State* L = args.L;
    const int top = lua_gettop(L);
    lua_for_each_pair(L, args.index, [&](int key, int value) { add_pair(L, key, value, map); });
    // Drops whatever the traversal left, so the caller's stack height is unchanged.
    lua_settop(L, top);
}

// Gives the caller a reference of its own, since text_lookup returns a shared slot that the next
// lookup overwrites. With arguments, that reference is taken while the map still lives.
void text_lookup_script(NameHandle** out, const NameArg& key, const TextScriptArgs& args) {
    if (!args.present) {
        *out = name_add_ref(*text_lookup(key, script_empty_args()));
        return;
    }
    ScopedTextArgMap scoped;
    text_args_from_script(args, &scoped.map);
    *out = name_add_ref(*text_lookup(key, scoped.map));
}

// Returns null without starting a write when the service or the bound operation is absent.
AsyncOperation* save_language(void* service, uint8_t value, const NameArg& path) {
    return (service && g_language_file_binding.write_byte) ? g_language_file_binding.write_byte(service, value, path)
                                                           : nullptr;
}

// Does nothing without a service or a bound query, and the caller is not told.
void language_file_query(void* service, const NameArg& path) {
    if (service && g_language_file_binding.query) g_language_file_binding.query(service, path);
}
