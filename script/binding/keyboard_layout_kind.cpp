// The keyboard layout kinds' script enumeration.
#include "script/binding/keyboard_layout_kind.h"

// Binds the one-byte layout enumeration to scripts: the spec gives its names and values, and
// native code pushes a kind through the push pointer in the class's descriptor, which must be
// filled in before the first push.
LuaBoundClass g_keyboard_layout_kind_class;

int push_keyboard_layout_kind(lua_State* L, uint8_t kind) {
    return g_keyboard_layout_kind_class.descriptor.push(L, &g_keyboard_layout_kind_class.descriptor, &kind);
}

namespace {

const LuaEnumValue kLayoutValues[] = {
    {"Qwerty", kKeyboardLayoutQwerty}, {"Azerty", kKeyboardLayoutAzerty}, {"Qwertz", kKeyboardLayoutQwertz}};
const LuaEnumValue kLayoutAliases[] = {{"Default", kKeyboardLayoutQwerty}};

// The alignment of 1 matches the uint8_t whose address the push above passes.
const LuaClassSpec kKeyboardLayoutKindSpec{.name = "KeyboardLayoutKind", .bound = &g_keyboard_layout_kind_class,
                                           .storage = kLuaStorageEnum, .alignment = 1,
                                           .to_native = value1_to_native, .push = value1_push, .trivial = true,
                                           .enum_values = kLayoutValues, .enum_aliases = kLayoutAliases};
LUA_REGISTER_CLASS(kKeyboardLayoutKindSpec);

}  // namespace
