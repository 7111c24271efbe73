/*
 * Registers the abstract script class under which scripts pass scene models on.
 */
#include "anim/scene_model.h"

LuaBoundClass g_scene_model_class;

namespace {
const LuaClassSpec kSceneModelSpec{.name = "SceneModel", .bound = &g_scene_model_class, .storage = kLuaStorageAbstract};
LUA_REGISTER_CLASS(kSceneModelSpec);
}  // namespace
