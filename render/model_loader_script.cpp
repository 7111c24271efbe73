/*
 * Registers ModelLoader as a script class; the spec ties the script name to the global class
 * object.
 */
#include "render/model_loader.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_model_loader_class;

namespace {

const LuaClassSpec kModelLoaderSpec{.name = "ModelLoader", .bound = &g_model_loader_class, .storage = kLuaStorageObject,
                                    .alignment = 8};
LUA_REGISTER_CLASS(kModelLoaderSpec);

}  // namespace
