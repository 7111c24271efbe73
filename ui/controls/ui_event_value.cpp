/*
 * Gives Lua scripts a small value object: its constructor builds the object in storage handed in
 * by the binding and fills it from two optional arguments, and the member list ties two script
 * names to the fields.
 */
#include "ui/controls/ui_event_value.h"

#include <cstddef>
#include <new>

LuaBoundClass g_ui_event_value_class;

namespace {

void construct_event_value(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* v = new (object) UiEventValue();
    v->code = lua_opt_int32(L, first, 0);
    // An absent or nil amount becomes 0; a value that is not a number raises a Lua error.
    v->amount = static_cast<float>(luaL_optnumber(L, first + 1, 0.0));
}

void event_value_members(LuaClassBuilder& b) {
    b.field("code", &UiEventValue::code).field("amount", &UiEventValue::amount);
}

const LuaClassSpec kEventValueSpec{.name = "UiEventValue",
                                   .bound = &g_ui_event_value_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 4,
                                   .size_of = lua_size_of<UiEventValue>,
                                   .construct = construct_event_value,
                                   .ctor_arg_count = 2,
                                   .destruct = lua_destruct<UiEventValue>,
                                   .members = event_value_members};
LUA_REGISTER_CLASS(kEventValueSpec);

}  // namespace
