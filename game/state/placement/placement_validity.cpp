// Script class of the placement validation object: made with no arguments, no members.
#include "game/state/placement/placement_validity.h"

#include <new>

#include "script/binding/lua_class.h"

LuaBoundClass g_placement_validity_class;

namespace {

void construct_validity(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) PlacementValidity(); }

const LuaClassSpec kValiditySpec = lua_value_class<PlacementValidity>(
    {.name = "PlacementValidity",
     .bound = &g_placement_validity_class,
     .alignment = 4,
     .construct = construct_validity});
LUA_REGISTER_CLASS(kValiditySpec);

}  // namespace
