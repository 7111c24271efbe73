// Script class of the single-precision triangle mesh and its hull-projection enumeration.
// Scripts may create meshes; owners also push the meshes embedded in their records.
#include <cstring>
#include <new>

#include "geometry/tri_mesh.h"
#include "geometry/point_args.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"

LuaBoundClass g_tri_mesh_class;
LuaBoundClass g_tri_mesh_hull_mode_enum;

namespace {

// build(points): appends every {x =, y =} element from 1 up to the first nil, then triangulates
// with every stored point real. Points past the record's 128 are not stored.
int mesh_build(lua_State* L) {
    TriMesh2D* mesh = lua_self<TriMesh2D>(L, g_tri_mesh_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    read_point_list(L, 2, [&](float x, float y) { mesh->append_point(x, y); });
    mesh->build(mesh->point_count);
    return 0;
}

// weights(point, table [, project]): table[corner + 1] = weight for the holding triangle; with
// a fourth argument a point outside is first moved onto the hull. Returns the triangle or -1.
int mesh_weights(lua_State* L) {
    const TriMesh2D* mesh = lua_self<TriMesh2D>(L, g_tri_mesh_class);
    const float* p = vec2_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    const bool project = !lua_isnoneornil(L, 4);
    if (project) luaL_checkinteger(L, 4);
    float q[2] = {p[0], p[1]};
    int32_t t = q[0] >= mesh->bounds[0] ? mesh->locate(q) : -1;
    if (t < 0) {
        if (project) t = mesh->nearest_on_hull(q, kHullNearest);
        if (t < 0) {
            lua_pushinteger(L, -1);
            return 1;
        }
    }
    float w[3];
    barycentric_weights_2d(&mesh->points[mesh->triangles[t][0]].x, &mesh->points[mesh->triangles[t][1]].x,
                           &mesh->points[mesh->triangles[t][2]].x, q, w);
    for (int i = 0; i < 3; ++i) {
        lua_pushnumber(L, w[i]);
        lua_rawseti(L, 3, mesh->triangles[t][i] + 1);
    }
    lua_pushinteger(L, t);
    return 1;
}

int mesh_locate(lua_State* L) {
    const TriMesh2D* mesh = lua_self<TriMesh2D>(L, g_tri_mesh_class);
    lua_pushinteger(L, mesh->locate_in_bounds(vec2_arg(L, 2)));
    return 1;
}

// Appends {a + 1, b + 1, ...} rows at the table's length + 1.
void append_row(lua_State* L, int table, const int16_t* values, int n) {
    const int32_t at = LuaStackRef{L, table}.length() + 1;
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushinteger(L, values[i] + 1);
        lua_rawseti(L, -2, i + 1);
    }
    lua_rawseti(L, table, at);
}

int mesh_triangles(lua_State* L) {
    const TriMesh2D* mesh = lua_self<TriMesh2D>(L, g_tri_mesh_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int t = 0; t < mesh->triangle_count; ++t) append_row(L, 2, mesh->triangles[t], 3);
    return 0;
}

int mesh_edges(lua_State* L) {
    const TriMesh2D* mesh = lua_self<TriMesh2D>(L, g_tri_mesh_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    for (int e = 0; e < mesh->edge_count; ++e) append_row(L, 2, mesh->edges[e], 2);
    return 0;
}

const LuaMethod kMeshMethods[] = {{"build", mesh_build},
                                  {"weights", mesh_weights},
                                  {"locate", mesh_locate},
                                  {"triangles", mesh_triangles},
                                  {"edges", mesh_edges}};

// Instances start as a zero-filled record, then the constructor runs.
void construct_mesh(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(TriMesh2D));
    new (object) TriMesh2D();
}

const LuaEnumValue kHullModes[] = {{"kHullNearest", kHullNearest}, {"kHullMatchY", kHullMatchY},
                                   {"kHullMatchX", kHullMatchX}};

const LuaClassSpec kMeshSpec{.name = "TriMesh2D",
                             .bound = &g_tri_mesh_class,
                             .storage = kLuaStorageObject,
                             .alignment = 4,
                             .size_of = lua_size_of<TriMesh2D>,
                             .construct = construct_mesh,
                             .trivial = true,
                             .methods = kMeshMethods};
const LuaClassSpec kHullModeSpec{.name = "TriMeshHullMode", .bound = &g_tri_mesh_hull_mode_enum,
                                 .storage = kLuaStorageEnum, .alignment = 4, .enum_values = kHullModes};
LUA_REGISTER_CLASS(kMeshSpec);
LUA_REGISTER_CLASS(kHullModeSpec);

}  // namespace
