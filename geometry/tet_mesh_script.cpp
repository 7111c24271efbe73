// Script classes of the tetrahedral mesh (pushed by its owners, not made by scripts) and of the
// spatial transform its casts take.
#include "geometry/tet_mesh.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_tet_mesh_class;
LuaBoundClass g_quat_transform_class;

namespace {

Float4 float4_arg(lua_State* L, int arg) {
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
    return {v->x, v->y, v->z, v->w};
}

// raycast(mesh, transform, a, b): hit position and fraction, or nothing on a miss.
int mesh_raycast(lua_State* L) {
    const TetMesh* mesh = lua_self<TetMesh>(L, g_tet_mesh_class);
    const auto* transform =
        static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr));
    const Float4 a = float4_arg(L, 3), b = float4_arg(L, 4);
    TetMeshHit hit{};
    if (!mesh->raycast(*transform, a, b, &hit)) return 0;
    const Float4ValueA position{hit.position.x, hit.position.y, hit.position.z, hit.position.w};
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &position);
    lua_pushnumber(L, hit.fraction);
    return 2;
}
const LuaMethod kMeshMethods[] = {{"raycast", mesh_raycast}};

// QuatTransform(rotation, translation [, scale = 1]): rotation and translation as Float4ValueA.
void construct_transform(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    QuatTransform t = QuatTransform::identity();
    if (!lua_isnoneornil(L, first)) {
        const Float4 q = float4_arg(L, first);
        t.rotation[0] = q.x, t.rotation[1] = q.y, t.rotation[2] = q.z, t.rotation[3] = q.w;
    }
    if (!lua_isnoneornil(L, first + 1)) {
        const Float4 p = float4_arg(L, first + 1);
        t.translation[0] = p.x, t.translation[1] = p.y, t.translation[2] = p.z;
    }
    t.set_uniform_scale(static_cast<float>(luaL_optnumber(L, first + 2, 1.0)));
    *static_cast<QuatTransform*>(object) = t;
}
// `scale`: reads the x axis's scale; a number written sets all four words (a uniform scale), a
// Float4ValueA one word per axis.
int set_scale(lua_State* L, int arg, void* field) {
    float* s = static_cast<float*>(field);
    if (lua_type(L, arg) == LUA_TNUMBER) {
        s[0] = s[1] = s[2] = s[3] = lua_check_member_float(L, arg);
        return 0;
    }
    const Float4 v = float4_arg(L, arg);
    s[0] = v.x, s[1] = v.y, s[2] = v.z, s[3] = v.w;
    return 0;
}
// `scale_axes`: the four scale words as a Float4ValueA.
int push_scale_axes(lua_State* L, const void* field) {
    const float* s = static_cast<const float*>(field);
    const Float4ValueA v{s[0], s[1], s[2], s[3]};
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
    return 1;
}
void transform_members(LuaClassBuilder& b) {
    const int32_t at = static_cast<int32_t>(offsetof(QuatTransform, scale));
    b.add_member("scale", at, set_scale, push_float_field);
    b.add_member("scale_axes", at, set_scale, push_scale_axes);
}

const LuaClassSpec kMeshSpec{.name = "TetMesh", .bound = &g_tet_mesh_class, .storage = kLuaStorageObject,
                             .alignment = 16, .methods = kMeshMethods};
const LuaClassSpec kTransformSpec = lua_value_class<QuatTransform>(
    {.name = "QuatTransform",
     .bound = &g_quat_transform_class,
     .alignment = 16,
     .construct = construct_transform,
     .ctor_arg_count = 3,
     .members = transform_members});
LUA_REGISTER_CLASS(kMeshSpec);
LUA_REGISTER_CLASS(kTransformSpec);

}  // namespace
