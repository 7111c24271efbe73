// The animation controller's base operations and its script class.
#include "game/sim/anim/anim_controller.h"

#include "script/binding/lua_class.h"

LuaBoundClass g_anim_controller_class;

void AnimController::request(const char*, bool) {}

namespace {
const LuaClassSpec kAnimControllerSpec{.name = "AnimController",
                                       .bound = &g_anim_controller_class,
                                       .storage = kLuaStorageObject,
                                       .alignment = 8};
LUA_REGISTER_CLASS(kAnimControllerSpec);
}  // namespace
