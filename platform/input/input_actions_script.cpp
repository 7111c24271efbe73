// Script classes of the input-action queries: the input event value and the action context.
#include <cstddef>
#include <new>

#include "platform/input/input_actions.h"

// Registers three script classes: the action enumeration, the input event value and the action
// context. The enumeration's names and values are built at compile time, the value table pointing
// into the name table. Two functions carry actions across the script boundary: input_action_arg
// turns an argument into a byte, and push_input_action hands a byte back as an enumeration value.
LuaBoundClass g_input_event_class;
LuaBoundClass g_input_action_context_class;
LuaBoundClass g_input_action_enum;

namespace {

// The action names, written once at compile time: "action_" and the decimal number.
struct InputActionNameTable {
    // The longest name takes 11 bytes: seven for the prefix, three digits and the final zero.
    char text[kInputActionCount][12] = {};
};
constexpr InputActionNameTable make_action_names() {
    InputActionNameTable out;
    for (int32_t i = 0; i < kInputActionCount; ++i) {
        const char prefix[] = "action_";
        int32_t n = 0;
        for (; prefix[n]; ++n) out.text[i][n] = prefix[n];
        // Leading zeros are left out: 7 writes one digit, 40 writes 4 and 0, and 105 writes 1, 0
        // and 5, the middle digit coming from 105 / 10 % 10 = 0. The terminator is never written,
        // as the table starts out all zero.
        if (i >= 100) out.text[i][n++] = static_cast<char>('0' + i / 100);
        if (i >= 10) out.text[i][n++] = static_cast<char>('0' + i / 10 % 10);
        out.text[i][n] = static_cast<char>('0' + i % 10);
    }
    return out;
}
constexpr InputActionNameTable kActionNames = make_action_names();
struct InputActionValueTable {
    LuaEnumValue values[kInputActionCount] = {};
};
constexpr InputActionValueTable make_action_values() {
    InputActionValueTable out;
    // The entries keep pointers to the names, so kActionNames must have static storage and be
    // defined first.
    for (int32_t i = 0; i < kInputActionCount; ++i) out.values[i] = {kActionNames.text[i], i};
    return out;
}
constexpr InputActionValueTable kActionValues = make_action_values();
// Checks one name of each length: the last digit of 7 and of 255, and the terminator after 40.
static_assert(kActionNames.text[7][7] == '7' && kActionNames.text[255][9] == '5' && kActionNames.text[40][9] == 0);

const LuaClassSpec kInputActionSpec{.name = "InputAction",
                                    .bound = &g_input_action_enum,
                                    .storage = kLuaStorageEnum,
                                    .alignment = 1,
                                    .enum_values = kActionValues.values,
                                    .enum_default = &kActionValues.values[0]};
LUA_REGISTER_CLASS(kInputActionSpec);

void input_event_members(LuaClassBuilder& b) {
    b.field("input", &InputEvent::input).field("value", &InputEvent::value);
}

// Builds the event in memory the binding supplies. Both arguments are optional and default to 0,
// and time stays 0.
void construct_input_event(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* event = new (object) InputEvent{};
    event->input = lua_opt_int32(L, first, 0);
    event->value = static_cast<float>(luaL_optnumber(L, first + 1, 0.0));
}

const LuaClassSpec kInputEventSpec{.name = "InputEvent",
                                   .bound = &g_input_event_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<InputEvent>,
                                   .construct = construct_input_event,
                                   .ctor_arg_count = 2,
                                   .destruct = lua_destruct<InputEvent>,
                                   .members = input_event_members};
LUA_REGISTER_CLASS(kInputEventSpec);

const LuaClassSpec kInputActionContextSpec{.name = "InputActionContext",
                                           .bound = &g_input_action_context_class,
                                           .storage = kLuaStorageObject,
                                           .alignment = 8};
LUA_REGISTER_CLASS(kInputActionContextSpec);

}  // namespace

uint8_t input_action_arg(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) {
        const lua_Number v = lua_tonumber(L, arg);
        // The range test comes first because converting an out-of-range number to int32_t is
        // undefined. Its negated form also rejects NaN, and the second test rejects fractions: 7.5
        // becomes 7, which differs.
        if (!(v >= 0 && v < kInputActionCount) || v != static_cast<lua_Number>(static_cast<int32_t>(v)))
            return static_cast<uint8_t>(luaL_argerror(L, arg, "InputAction expected (0-255)"));
        return static_cast<uint8_t>(v);
    }
    const void* p = LuaBinding::to_native(L, &g_input_action_enum.descriptor, arg, nullptr);
    // luaL_argerror does not return; the return statement only satisfies the compiler.
    if (!p) return static_cast<uint8_t>(luaL_argerror(L, arg, "InputAction expected"));
    return *static_cast<const uint8_t*>(p);
}

int push_input_action(lua_State* L, uint8_t action) {
    return LuaBinding::push_enum_value(L, &g_input_action_enum.descriptor, action);
}
