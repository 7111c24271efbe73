// Script class of the placement validation object: made with no arguments, no members.
#include "game/state/placement/placement_validity.h"

#include <new>

#include "script/binding/lua_class.h"

LuaBoundClass g_placement_validity_class;

namespace {

void construct_validity(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlacementValidity(); }

const LuaClassSpec kValiditySpec{.name = "PlacementValidity",
                                 .bound = &g_placement_validity_class,
                                 .storage = kLuaStorageValue,
                                 .alignment = 4,
                                 .size_of = lua_size_of<PlacementValidity>,
                                 .to_native = lua_value_to_native<PlacementValidity>,
                                 .push = lua_value_push<PlacementValidity>,
                                 .construct = construct_validity,
                                 .trivial = true};
LUA_REGISTER_CLASS(kValiditySpec);

}  // namespace
