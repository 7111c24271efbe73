// The script class of the pose reference component.
#include "game/state/jobs/model_pose_ref.h"

#include "script/binding/lua_class.h"

// Registers the pose reference with Lua as an 8-byte aligned object class whose instances start
// with a zero owner word and a null pose, and offers scripts no methods or fields on it.
LuaBoundClass g_model_pose_ref_class;

namespace {
const LuaClassSpec kModelPoseRefSpec{.name = "ModelPoseRef",
                                     .bound = &g_model_pose_ref_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 8,
                                     .size_of = lua_size_of<ModelPoseRef>,
                                     .construct = lua_construct_default<ModelPoseRef>};
LUA_REGISTER_CLASS(kModelPoseRefSpec);
}  // namespace
