// The ModelLink component as a script class, so that tables of model links can be handed to the
// systems that read them. Its pointers are not visible to scripts.
#include "anim/model_link.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_model_link_class;

namespace {

const LuaClassSpec kModelLinkSpec = lua_constructible_value_class<ModelLink>(
    {.name = "ModelLink",
     .bound = &g_model_link_class,
     .alignment = 8});
LUA_REGISTER_CLASS(kModelLinkSpec);

}  // namespace
