#pragma once
// Script access to the keyed text lookup and the language selection.
#include <cstdint>

#include "platform/text/text_table.h"
#include "script/binding/lua_class.h"

class AsyncOperation;

constexpr const char* kTextModuleName = "Text";
constexpr const char* kLanguageModuleName = "Languages";
constexpr const char* kLanguageConfigKey = "language_text";
constexpr const char* kLanguageDefaultText = "default";

extern LuaBoundClass g_language_enum_class;

// The file service as the language functions reach it, set by the module that binds the file
// service to scripts: its classes, and the operations on a service converted from a script value.
struct LanguageFileBinding {
    LuaClassDescriptor* service;  // the file service
    LuaClassDescriptor* handle;   // its request handles
    LuaClassDescriptor* buffer;   // a loaded file buffer
    // Hands a one-byte buffer holding the value to the service's write of the path.
    AsyncOperation* (*write_byte)(void* service, uint8_t value, const NameArg& path);
    // The storage operation behind the language file's query; its result is dropped.
    void (*query)(void* service, const NameArg& path);
    // The bytes of the loaded buffer at the argument (a script error while it is in use).
    const uint8_t* (*bytes)(lua_State* L, int arg, int64_t* size);
};
extern LanguageFileBinding g_language_file_binding;

// The configuration lookup the language module asks once when it opens (null: none).
extern const char* (*g_config_lookup)(const char* key);

struct TextScriptArgs {
    lua_State* L;
    int index;
    bool present;
};

// Fills the map from a table, or from a value whose metatable gives its pairs.
void text_args_from_script(const TextScriptArgs& args, TextArgMap* map);
// The expanded text of the key with the script's arguments, as a new reference.
void text_lookup_script(NameHandle** out, const NameArg& key, const TextScriptArgs& args);

// The language as a one-byte file written through the file service (null without one).
AsyncOperation* save_language(void* service, uint8_t value, const NameArg& path);
void language_file_query(void* service, const NameArg& path);
