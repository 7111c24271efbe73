/*
 * Exposes two native classes to scripts: a small object holding one integer that scripts can set,
 * and an abstract base that has no constructor here. The argument helpers turn a nil or absent
 * argument into null and pass everything else to LuaBinding::to_native with the class's
 * descriptor. The specs at the end tie the handlers to the same global class records that those
 * helpers and self use.
 */
#include "script/binding/input_player.h"

#include <new>

LuaBoundClass g_input_player_class;
LuaBoundClass g_input_source_class;

const InputPlayer* input_player_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return static_cast<const InputPlayer*>(LuaBinding::to_native(L, &g_input_player_class.descriptor, arg, nullptr));
}

void* input_source_arg(lua_State* L, int arg) {
    if (lua_isnoneornil(L, arg)) return nullptr;
    return LuaBinding::to_native(L, &g_input_source_class.descriptor, arg, nullptr);
}

namespace {

InputPlayer* self(lua_State* L) { return lua_self<InputPlayer>(L, g_input_player_class); }

void construct_player(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The argument is read before the placement new, so a check that raises leaves no half-built
    // object in the block.
    const auto number = lua_isnoneornil(L, first) ? 0 : lua_check_int32(L, first);
    new (object) InputPlayer{number};
}
int get_number(lua_State* L) {
    lua_pushinteger(L, self(L)->number);
    return 1;
}
int set_number(lua_State* L) {
    InputPlayer* p = self(L);
    // Argument 1 is the object, so the assigned value is argument 2.
    p->number = lua_check_int32(L, 2);
    return 0;
}

const LuaProperty kPlayerProperties[] = {{"number", get_number, set_number}};
const LuaClassSpec kInputPlayerSpec{.name = "InputPlayer",
                                    .bound = &g_input_player_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 4,
                                    .size_of = lua_size_of<InputPlayer>,
                                    .construct = construct_player,
                                    .ctor_arg_count = 1,
                                    .destruct = lua_destruct<InputPlayer>,
                                    .properties = kPlayerProperties};
LUA_REGISTER_CLASS(kInputPlayerSpec);

const LuaClassSpec kInputSourceSpec{.name = "InputSource", .bound = &g_input_source_class, .storage = kLuaStorageAbstract};
LUA_REGISTER_CLASS(kInputSourceSpec);

}  // namespace
