// Script classes of the input-action queries: the input event value and the action context.
#include <cstddef>
#include <new>

#include "platform/input/input_actions.h"

LuaBoundClass g_input_event_class;
LuaBoundClass g_input_action_context_class;

namespace {

void input_event_members(LuaClassBuilder& b) {
    b.add_int32_field("input", offsetof(InputEvent, input)).add_float_field("value", offsetof(InputEvent, value));
}

void construct_input_event(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* event = new (object) InputEvent{};
    event->input = static_cast<int32_t>(luaL_optinteger(L, first, 0));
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
