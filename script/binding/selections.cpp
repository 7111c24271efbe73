// The service-mode and edition selections and their script enumerations.
#include "script/binding/selections.h"

#include <cstring>

// Each selection is one byte, and the script functions below hand its address to the class's push,
// so its type has to stay in step with the one-byte alignment and value1 converters in the specs.
uint8_t g_service_mode = 0;
ModeTextRecord g_service_mode_text;
uint8_t g_edition = 0;
ModeTextRecord g_edition_text;

LuaBoundClass g_service_mode_class;
LuaBoundClass g_edition_class;

#define SERVICE_EXPECTED(mode, script_name, configured) mode_hash_value(configured),
// Built from the same list as the script enumerators, so a mode added there reaches both. The
// fixed size of 6 makes a seventh entry a compile error, while a missing one would leave a zero at
// the end.
const int32_t kServiceModeExpected[6] = {SERVICE_MODE_LIST(SERVICE_EXPECTED)};
#undef SERVICE_EXPECTED

void select_service_mode(const SettingsLookup& settings) {
    select_configured_mode(settings, kServiceModeSettingKey, g_service_mode_text, kServiceModeExpected, g_service_mode);
}

// Replaces the text only; g_edition keeps its value until select_edition runs. Text past kCapacity
// bytes is cut. The buffer is cleared before the copy, so the argument must not point into it.
void set_edition_text(const char* text) {
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(ModeTextRecord::kCapacity)) n = ModeTextRecord::kCapacity;
    std::memset(g_edition_text.inline_chars, 0, sizeof g_edition_text.inline_chars);
    std::memcpy(g_edition_text.inline_chars, text, n);
    g_edition_text.data = g_edition_text.inline_chars;
    g_edition_text.length = static_cast<int32_t>(n);
}

// Matches the whole text, case included, and the first equal name wins. With no match g_edition
// keeps its earlier value.
void select_edition() {
    const Name text(g_edition_text.inline_chars, static_cast<uint32_t>(g_edition_text.length));
#define EDITION_NAME(value, script_name, configured) configured,
    static const char* const kNames[] = {EDITION_LIST(EDITION_NAME)};
#undef EDITION_NAME
    // The order in which the names are tried.
    static const uint8_t kTryOrder[] = {1, 2, 0, 3, 4, 5, 6, 7, 8};
    // Compares counts only. Each number in kTryOrder is an index into kNames and also the value
    // stored, so EDITION_LIST must list its entries in value order from 0.
    static_assert(sizeof kTryOrder == sizeof kNames / sizeof kNames[0]);
    for (uint8_t value : kTryOrder) {
        if (std::strcmp(text.c_str(), kNames[value]) == 0) {
            g_edition = value;
            return;
        }
    }
}

void restore_default_edition() {
    set_edition_text(kDefaultEditionText);
    // The text is replaced in either case, but the edition goes back to 0 only when
    // mode_text_resets accepts the new text.
    if (mode_text_resets(g_edition_text)) g_edition = 0;
}

namespace {

int push_service_mode(lua_State* L) {
    return g_service_mode_class.descriptor.push(L, &g_service_mode_class.descriptor, &g_service_mode);
}
int push_edition(lua_State* L) { return g_edition_class.descriptor.push(L, &g_edition_class.descriptor, &g_edition); }
int script_restore_default_edition(lua_State*) {
    restore_default_edition();
    return 0;
}

#define SELECTION_ENUM_VALUE(value, script_name, configured) {script_name, value},
const LuaEnumValue kServiceModeValues[] = {SERVICE_MODE_LIST(SELECTION_ENUM_VALUE)};
const LuaEnumValue kEditionValues[] = {EDITION_LIST(SELECTION_ENUM_VALUE)};
#undef SELECTION_ENUM_VALUE

const LuaMethod kServiceFunctions[] = {{"mode", push_service_mode}};
const LuaMethod kEditionFunctions[] = {{"current", push_edition}, {"restore_default", script_restore_default_edition}};

const LuaClassSpec kServiceModeSpec{.name = "ServiceMode", .bound = &g_service_mode_class, .storage = kLuaStorageEnum,
                                    .alignment = 1, .to_native = value1_to_native, .push = value1_push,
                                    .trivial = true, .enum_values = kServiceModeValues, .module = "services",
                                    .module_functions = kServiceFunctions};
const LuaClassSpec kEditionSpec{.name = "Edition", .bound = &g_edition_class, .storage = kLuaStorageEnum,
                                .alignment = 1, .to_native = value1_to_native, .push = value1_push, .trivial = true,
                                .enum_values = kEditionValues, .module = "edition",
                                .module_functions = kEditionFunctions};
// The classes reach the globals table when ScriptState::bring_up runs the pending registrations.
LUA_REGISTER_CLASS(kServiceModeSpec);
LUA_REGISTER_CLASS(kEditionSpec);

}  // namespace
