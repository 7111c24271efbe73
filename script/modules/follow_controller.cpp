/*
 * Exposes FollowController to scripts as an object class whose two members are reached by their
 * byte offsets in the native struct, taken with offsetof so that they follow the struct when its
 * layout changes.
 */
#include "script/modules/follow_controller.h"

#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_follow_controller_class;

namespace {

void follow_members(LuaClassBuilder& b) {
    b.add_bool_field("blend", static_cast<int32_t>(offsetof(FollowController, blend)))
        .add_value_field_b("point", static_cast<int32_t>(offsetof(FollowController, point)));
}
// The point member is registered as a Float4 value, so that class is named as a prerequisite of
// this one.
LuaBoundClass* const kFollowPrerequisites[] = {&g_float4_value_class};
const LuaClassSpec kFollowSpec{.name = "FollowController", .bound = &g_follow_controller_class,
                               .storage = kLuaStorageObject, .alignment = 16, .size_of = lua_size_of<FollowController>,
                               .construct = lua_construct_default<FollowController>, .members = follow_members,
                               .prerequisites = kFollowPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kFollowSpec);

}  // namespace
