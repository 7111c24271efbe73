/*
 * Keeps one shared string pointer and a matching flag in step with a mode number, and lets scripts
 * drive both. A script's set_mode converts its enumeration argument to a byte and passes it to
 * set_service_text_mode, which writes the pointer and the flag together; is_primary reads back
 * just the flag. Until the first call the pointer is null and the flag false, the same state that
 * a mode above 2 gives.
 */
#include "game/ai/teams/service_text.h"

#include "script/binding/lua_class.h"


const char* const kServiceTextPrimary = "primary";
const char* const kServiceTextSecondary = "secondary";
const char* g_service_text = nullptr;
bool g_service_text_is_primary = false;

void set_service_text_mode(uint8_t mode) {
    if (mode == 0) {
        g_service_text = kServiceTextPrimary;
        g_service_text_is_primary = true;
    } else if (mode == 1 || mode == 2) {
        g_service_text = kServiceTextSecondary;
        g_service_text_is_primary = false;
    } else {
        g_service_text = nullptr;
        g_service_text_is_primary = false;
    }
}

namespace {

// Values 1 and 2 lead to the same text and flag, so is_primary returns false after either.
const LuaEnumValue kServiceTextModes[] = {{"Primary", 0}, {"Secondary", 1}, {"SecondaryAlt", 2}};
int service_is_primary(lua_State* L) {
    lua_pushboolean(L, g_service_text_is_primary);
    return 1;
}
int service_set_mode(lua_State* L) {
    uint8_t mode = 0;
    g_service_text_mode_enum.descriptor.to_native(L, &g_service_text_mode_enum.descriptor, 1, &mode);
    set_service_text_mode(mode);
    return 0;
}
const LuaMethod kServiceTextFunctions[] = {{"is_primary", service_is_primary}, {"set_mode", service_set_mode}};
// set_mode converts its argument through this enumeration's descriptor, so the library depends on
// that class.
LuaBoundClass* const kServiceTextPrerequisites[] = {&g_service_text_mode_enum};

}  // namespace

constinit const LuaClassSpec kServiceTextModeSpec{.name = "ServiceTextMode",
                                                  .bound = &g_service_text_mode_enum,
                                                  .storage = kLuaStorageEnum,
                                                  .alignment = 1,
                                                  .enum_values = kServiceTextModes,
                                                  .enum_default = &kServiceTextModes[0]};
constinit const LuaClassSpec kServiceTextLibrarySpec{.name = "ServiceText",
                                                     .bound = nullptr,
                                                     .module = "ServiceText",
                                                     .module_functions = kServiceTextFunctions,
                                                     .prerequisites = kServiceTextPrerequisites};
