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
    t.scale = static_cast<float>(luaL_optnumber(L, first + 2, 1.0));
    *static_cast<QuatTransform*>(object) = t;
}
void transform_members(LuaClassBuilder& b) {
    b.add_float_field("scale", static_cast<int32_t>(offsetof(QuatTransform, scale)));
}

const LuaClassSpec kMeshSpec{.name = "TetMesh", .bound = &g_tet_mesh_class, .storage = kLuaStorageObject,
                             .alignment = 16, .methods = kMeshMethods};
const LuaClassSpec kTransformSpec{.name = "QuatTransform",
                                  .bound = &g_quat_transform_class,
                                  .storage = kLuaStorageValue,
                                  .alignment = 16,
                                  .size_of = lua_size_of<QuatTransform>,
                                  .to_native = lua_value_to_native<QuatTransform>,
                                  .push = lua_value_push<QuatTransform>,
                                  .construct = construct_transform,
                                  .ctor_arg_count = 3,
                                  .trivial = true,
                                  .members = transform_members};
LUA_REGISTER_CLASS(kMeshSpec);
LUA_REGISTER_CLASS(kTransformSpec);

}  // namespace
