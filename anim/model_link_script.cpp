// The ModelLink component as a script class, so that tables of model links can be handed to the
// systems that read them. Its pointers are not visible to scripts.
#include "anim/model_link.h"
#include "script/binding/lua_class.h"

LuaBoundClass g_model_link_class;

namespace {

const LuaClassSpec kModelLinkSpec{.name = "ModelLink",
                                  .bound = &g_model_link_class,
                                  .storage = kLuaStorageValue,
                                  .alignment = 8,
                                  .size_of = lua_size_of<ModelLink>,
                                  .to_native = lua_value_to_native<ModelLink>,
                                  .push = lua_value_push<ModelLink>,
                                  .construct = lua_construct_default<ModelLink>,
                                  .trivial = true};
LUA_REGISTER_CLASS(kModelLinkSpec);

}  // namespace
