// Script classes of the pose: Pose (engine-owned blocks handed to scripts) and Matrix4, the 4x4
// matrix value its matrix methods return. Joint arguments are checked against the pose.
#include <cstring>
#include <new>

#include "render/pose.h"
#include "script/binding/lua_class.h"
#include "script/binding/matrix4.h"
#include "script/binding/value_classes.h"

// Lets Lua scripts read and change a pose. A method unwraps its receiver from argument 1, checks
// the other arguments, calls into the pose and returns how many results it pushed. Failed argument
// checks raise Lua errors that do not return, so they come before the pose is changed. Matrices go
// out as copies and do not follow later changes to the pose. The two globals carry the descriptors
// used for unwrapping and pushing, and the tables bind the functions to script names.
LuaBoundClass g_matrix4_value_class;
LuaBoundClass g_pose_class;

namespace {

int matrix_get(lua_State* L) {
    const Mat4* m = lua_self<Mat4>(L, g_matrix4_value_class);
    const lua_Integer r = luaL_checkinteger(L, 2), c = luaL_checkinteger(L, 3);
    luaL_argcheck(L, r >= 0 && r < 4, 2, "row 0 to 3 expected");
    luaL_argcheck(L, c >= 0 && c < 4, 3, "column 0 to 3 expected");
    // Rows lie one after another, so get(3, 1) on a world matrix reads float 13, the y position
    // that the key-joint job also uses.
    lua_pushnumber(L, m->m[r][c]);
    return 1;
}
const LuaMethod kMatrixMethods[] = {{"get", matrix_get}};
const LuaClassSpec kMatrixSpec = lua_constructible_value_class<Mat4>(
    {.name = "Matrix4",
     .bound = &g_matrix4_value_class,
     .alignment = 16,
     .methods = kMatrixMethods});
LUA_REGISTER_CLASS(kMatrixSpec);

Pose* self(lua_State* L) { return lua_self<Pose>(L, g_pose_class); }

// A joint argument of this pose: 0 <= j < joint count, else a script error.
int32_t check_joint(lua_State* L, const Pose* pose, int arg) {
    const lua_Integer j = luaL_checkinteger(L, arg);
    // Compared at full lua_Integer width before the cast; narrowing first would turn 4294967296
    // into joint 0. A pose without joints rejects every index.
    if (j < 0 || j >= pose->joint_count) luaL_argerror(L, arg, lua_pushfstring(L, "joint 0 to %d expected", pose->joint_count - 1));
    return static_cast<int32_t>(j);
}

int pose_size(lua_State* L) {
    lua_pushinteger(L, self(L)->block_size());
    return 1;
}
int pose_find_joint(lua_State* L) {
    Pose* pose = self(L);
    lua_pushinteger(L, pose->find_joint(luaL_checkstring(L, 2)));
    return 1;
}
int pose_parent(lua_State* L) {
    Pose* pose = self(L);
    lua_pushinteger(L, pose->parent(check_joint(L, pose, 2)));
    return 1;
}
int pose_set_parent(lua_State* L) {
    Pose* pose = self(L);
    const int32_t j = check_joint(L, pose, 2);
    LuaBinding::to_native(L, &g_pose_class.descriptor, 3, nullptr);  // type-tested only
    const lua_Integer p = luaL_checkinteger(L, 4);
    // A parent must come earlier in the joint order, which rules out cycles: joint 5 takes -1 or 0
    // to 4, and joint 0 takes only -1.
    if (p != kInvalidJoint && (p < 0 || p >= j)) luaL_argerror(L, 4, "a joint before the child (or -1) expected");
    pose->set_parent(j, static_cast<int32_t>(p));
    return 0;
}
int pose_update(lua_State* L) {
    self(L)->update_world_transforms();
    return 0;
}
int pose_sync(lua_State* L) {
    self(L);
    return 0;
}
int push_matrix(lua_State* L, const float* m) {
    Mat4 value;
    std::memcpy(value.m, m, 64);
    return g_matrix4_value_class.descriptor.push(L, &g_matrix4_value_class.descriptor, &value);
}
int pose_world_matrix(lua_State* L) {
    Pose* pose = self(L);
    return push_matrix(L, pose->world_matrix(check_joint(L, pose, 2)));
}
int pose_local_matrix(lua_State* L) {
    Pose* pose = self(L);
    return push_matrix(L, pose->local_matrix(check_joint(L, pose, 2)));
}
int pose_get_user_flag(lua_State* L) {
    lua_pushboolean(L, self(L)->user_flag != 0);
    return 1;
}
int pose_set_user_flag(lua_State* L) {
    Pose* pose = self(L);
    // lua_toboolean counts the number 0 as true, so values that are not booleans are refused
    // instead of quietly setting the flag.
    luaL_checktype(L, 2, LUA_TBOOLEAN);
    pose->set_user_flag(lua_toboolean(L, 2) != 0);
    return 0;
}
int pose_find_joint_by_name(lua_State* L) {
    Pose* pose = self(L);
    if (lua_isnoneornil(L, 2)) {
        // A missing or nil name counts as not found instead of raising an error.
        lua_pushinteger(L, kInvalidJoint);
        return 1;
    }
    size_t n = 0;
    const char* text = luaL_checklstring(L, 2, &n);
    // The handle serves only the lookup and is released before returning. The string check has to
    // come first, because its error would skip the release.
    NameHandle* name = StringPool::instance().intern(text, static_cast<uint32_t>(n));
    lua_pushinteger(L, pose->find_joint_by_name_handle(name));
    name_release(name);
    return 1;
}
int pose_get_root_scale(lua_State* L) {
    Float4ValueA v;
    self(L)->axis_scale(&v.x);
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int pose_set_root_scale(lua_State* L) {
    Pose* pose = self(L);
    Float4ValueA v;
    g_float4_value_class.descriptor.to_native(L, &g_float4_value_class.descriptor, 2, &v);
    pose->set_root_scale(&v.x);
    return 0;
}
int pose_get_name(lua_State* L) {
    const NameHandle* n = self(L)->name;
    // A pose without a name reads as an empty string, not nil. Passing the length keeps any zero
    // bytes in the name.
    lua_pushlstring(L, n ? n->c_str() : "", n ? n->length() : 0);
    return 1;
}
int pose_set_name(lua_State* L) {
    Pose* pose = self(L);
    pose->set_name(NameArg(luaL_checkstring(L, 2)));
    return 0;
}

// Scripts reach enabled directly at its offset, with no function between; KeyJointAdjustJob::run
// skips a pose where it is off.
void pose_members(LuaClassBuilder& b) { b.add_bool_field("enabled", static_cast<int32_t>(offsetof(Pose, enabled))); }

// lua_reads wraps methods that read the pose and lua_writes those that change it, so choose the
// wrapper by what a new method does.
const LuaMethod kPoseMethods[] = {{kLuaClassSizeKey, pose_size},
                                  {"find_joint", lua_reads<pose_find_joint>},
                                  {"parent", lua_reads<pose_parent>},
                                  {"set_parent", lua_writes<pose_set_parent>},
                                  {"update_world_transforms", lua_writes<pose_update>},
                                  {"sync", pose_sync},
                                  {"world_matrix", lua_reads<pose_world_matrix>},
                                  {"local_matrix", lua_reads<pose_local_matrix>},
                                  {"get_user_flag", lua_reads<pose_get_user_flag>},
                                  {"set_user_flag", lua_writes<pose_set_user_flag>},
                                  {"find_joint_by_name", lua_reads<pose_find_joint_by_name>}};
const LuaProperty kPoseProperties[] = {{"root_scale", pose_get_root_scale, pose_set_root_scale}, {"name", pose_get_name, pose_set_name}};
// The matrix methods and the root_scale property convert their values through these two classes'
// descriptors.
LuaBoundClass* const kPosePrerequisites[] = {&g_matrix4_value_class, &g_float4_value_class};

const LuaClassSpec kPoseSpec{.name = "Pose",
                             .bound = &g_pose_class,
                             .storage = kLuaStorageObject,
                             .alignment = 8,
                             .methods = kPoseMethods,
                             .properties = kPoseProperties,
                             .members = pose_members,
                             .prerequisites = kPosePrerequisites};
LUA_REGISTER_CLASS(kPoseSpec);

}  // namespace
