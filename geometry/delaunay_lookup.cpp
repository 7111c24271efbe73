/*
 * Finds the triangle of a 2D mesh that holds a point, turns the point into three corner weights,
 * and offers both to Lua scripts. build stores the points in an array the lookup owns and the mesh
 * keeps pointing at, so a rebuild first releases everything. weights asks the mesh for the holding
 * triangle, falls back to a nearby edge when a limit is given, and passes the corners and the
 * possibly moved point to barycentric. The script functions check their arguments, call these
 * methods and copy the results into script tables. Before a build the queries answer -1.
 */
#include "geometry/delaunay_lookup.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "geometry/point_args.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

namespace {

// The denominator is the square of twice the triangle's area, so this cuts off triangles whose
// doubled area is below 1e-6.
constexpr double kDegenerateDenominator = 1e-12;

}  // namespace

// Only overwrites the fields and frees nothing, so a lookup that still holds blocks has to go
// through release.
void DelaunayLookup2D::init() {
    mesh = nullptr;
    points = nullptr;
    segment_ints = nullptr;
    weight_buffer = nullptr;
    last_triangle = -1;
}

// Ending with init leaves null pointers behind, so a second release, from build or the destructor,
// does not free the same blocks again.
void DelaunayLookup2D::release() {
    Heap& heap = engine_heap();
    heap.free(weight_buffer);
    DelaunayMesh2D::destroy(mesh);
    heap.free(points);
    heap.free(segment_ints);
    init();
}

void DelaunayLookup2D::build(const float* xy, int32_t n, const int32_t* segments, int32_t segment_count) {
    release();
    if (n <= 0) return;
    // A block that cannot be had leaves the lookup released (std::bad_alloc).
    points = static_cast<double*>(engine_heap().allocate(sizeof(double) * 2 * static_cast<size_t>(n), 16));
    if (!points) throw std::bad_alloc();
    for (int32_t i = 0; i < 2 * n; ++i) points[i] = static_cast<double>(xy[i]);
    if (segment_count > 0) {
        segment_ints = static_cast<int32_t*>(engine_heap().allocate(sizeof(int32_t) * 2 * static_cast<size_t>(segment_count), 16));
        if (!segment_ints) {
            release();
            throw std::bad_alloc();
        }
        std::memcpy(segment_ints, segments, sizeof(int32_t) * 2 * static_cast<size_t>(segment_count));
    }
    // The mesh keeps the points pointer instead of a copy, so the array must stay in place as long
    // as the mesh does. A null mesh is accepted here; the queries test for it.
    mesh = DelaunayMesh2D::build(n, points, segment_count, segment_ints);
    weight_buffer = static_cast<double*>(engine_heap().allocate(sizeof(double) * 3, 16));
    if (!weight_buffer) {
        release();
        throw std::bad_alloc();
    }
    weight_buffer[0] = weight_buffer[1] = weight_buffer[2] = 0;
    last_triangle = -1;
}

int32_t DelaunayLookup2D::locate(const float* p) {
    const double q[2] = {p[0], p[1]};
    // The mesh's own locate checks the other three sides of the bounds, so the left side is
    // checked here.
    if (!mesh || q[0] < mesh->bounds[0]) {
        last_triangle = -1;
        return -1;
    }
    last_triangle = mesh->locate(q, mesh->last_triangle);
    return last_triangle;
}

// Solves q = a + w1*(b - a) + w2*(c - a) from dot products; the first weight is the rest to 1.
// With a = (0,0), b = (2,0), c = (0,2) and q = (0.5,0.5), s11 = s22 = 4, s12 = 0, vd1 = vd2 = 1
// and den = 16, which gives weights 0.5, 0.25, 0.25. The result lives in weight_buffer, so the
// next call overwrites it.
const double* DelaunayLookup2D::barycentric(const int32_t c[3], const double* qd) {
    float pa[2], pb[2], pc[2];
    for (int i = 0; i < 2; ++i) {
        pa[i] = static_cast<float>(points[2 * c[0] + i]);
        pb[i] = static_cast<float>(points[2 * c[1] + i]);
        pc[i] = static_cast<float>(points[2 * c[2] + i]);
    }
    const float q[2] = {static_cast<float>(qd[0]), static_cast<float>(qd[1])};
    const float v[2] = {q[0] - pa[0], q[1] - pa[1]};
    const float e1[2] = {pb[0] - pa[0], pb[1] - pa[1]};
    const float e2[2] = {pc[0] - pa[0], pc[1] - pa[1]};
    const double s11 = e1[0] * e1[0] + e1[1] * e1[1];
    const double s12 = e1[0] * e2[0] + e1[1] * e2[1];
    const double s22 = e2[0] * e2[0] + e2[1] * e2[1];
    const double vd1 = v[0] * e1[0] + v[1] * e1[1];
    const double vd2 = v[0] * e2[0] + v[1] * e2[1];
    const double den = s22 * s11 - s12 * s12;
    double w1 = 0, w2 = 0;
    // A nearly flat triangle skips the division and keeps w1 = w2 = 0, which puts the whole weight
    // on the first corner.
    if (den >= kDegenerateDenominator) {
        w1 = (vd1 * s22 - vd2 * s12) / den;
        w2 = (vd2 * s11 - vd1 * s12) / den;
    }
    weight_buffer[0] = 1 - w1 - w2;
    weight_buffer[1] = w1;
    weight_buffer[2] = w2;
    return weight_buffer;
}

// Moves q onto the nearest edge whose two ends are both numbered at most limit, and returns a
// triangle that owns this edge. With limit 3, edge 2-3 qualifies and edge 3-4 does not. Inner
// edges qualify as well as outer ones.
int32_t DelaunayLookup2D::nearest_on_hull(double* q, int32_t limit) const {
    if (!mesh || !mesh->edges) return -1;
    const float qf[2] = {static_cast<float>(q[0]), static_cast<float>(q[1])};
    const MeshEdgeNearest near =
        nearest_mesh_edge(*mesh, qf, [limit](int32_t a, int32_t b) { return a <= limit && b <= limit; });
    const int32_t found = near.edge;
    if (found < 0) return -1;
    q[0] = near.x;
    q[1] = near.y;
    const int32_t a = mesh->edges[2 * found], b = mesh->edges[2 * found + 1];
    // A triangle listed at both ends of the edge contains the edge. With lists {0, 3} and {3, 4}
    // the answer is 3; an inner edge has two owners and the first in a's list wins.
    for (int32_t i = 0; i < mesh->incident_count[a]; ++i)
        for (int32_t k = 0; k < mesh->incident_count[b]; ++k)
            if (mesh->incident[a][i] == mesh->incident[b][k]) return mesh->incident[a][i];
    return -1;
}

int32_t DelaunayLookup2D::weights(const float* p, bool has_limit, int32_t limit, int32_t corners[3], float w[3],
                                  float used[2]) {
    if (!mesh) return -1;
    double q[2] = {p[0], p[1]};
    int32_t t = q[0] >= mesh->bounds[0] ? mesh->locate(q, mesh->last_triangle) : -1;
    last_triangle = t;
    if (t < 0) {
        if (!has_limit) return -1;
        // q is changed in place, so the weights and `used` below refer to the point on the edge,
        // not to the caller's point.
        t = nearest_on_hull(q, limit);
        last_triangle = t;
        if (t < 0) return -1;
    }
    for (int i = 0; i < 3; ++i) corners[i] = mesh->triangles[3 * t + i];
    const double* bw = barycentric(corners, q);
    for (int i = 0; i < 3; ++i) w[i] = static_cast<float>(bw[i]);
    used[0] = static_cast<float>(q[0]);
    used[1] = static_cast<float>(q[1]);
    return last_triangle;
}

// --- script class -----------------------------------------------------------------------------

LuaBoundClass g_delaunay_lookup_class;

namespace {

// build(points [, segments]): every {x =, y =} element from 1 up to the first nil; segments as
// {a, b} pairs of 0-based point numbers. Building again replaces the earlier mesh.
int lookup_build(lua_State* L) {
    DelaunayLookup2D* self = lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<float> xy;
    read_point_list(L, 2, [&](float x, float y) {
        xy.push_back(x);
        xy.push_back(y);
    });
    std::vector<int32_t> segs;
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        for (int i = 1;; ++i) {
            lua_rawgeti(L, 3, i);
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            for (int k = 1; k <= 2; ++k) {
                lua_rawgeti(L, -1, k);
                if (!lua_isnumber(L, -1))
                    luaL_error(L, "segment %d: integer expected for end %d, got %s", i, k, luaL_typename(L, -1));
                segs.push_back(lua_field_int32(L, -1, 3, "segment end"));
                lua_pop(L, 1);
            }
            lua_pop(L, 1);
        }
    }
    self->build(xy.data(), static_cast<int32_t>(xy.size() / 2), segs.data(), static_cast<int32_t>(segs.size() / 2));
    return 0;
}

// weights(point, table [, limit], out): table[point number + 1] = weight; out.x, out.y = the
// point used. -1 leaves the table and out untouched.
int lookup_weights(lua_State* L) {
    DelaunayLookup2D* self = lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    const float* p = vec2_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    // A nil limit is not the same as 0: without a limit an outside point gives -1, while any
    // number turns on the edge search.
    const bool has_limit = !lua_isnoneornil(L, 4);
    const int32_t limit = has_limit ? lua_check_int32(L, 4) : 0;
    auto* out = lua_out_native<Float4ValueA>(L, g_float4_value_class, 5);
    int32_t corners[3];
    float w[3], used[2];
    const int32_t t = self->weights(p, has_limit, limit, corners, w, used);
    if (t >= 0) {
        for (int i = 0; i < 3; ++i) {
            lua_pushnumber(L, w[i]);
            // Point numbers start at 0 and Lua keys at 1. Only these three entries are written, so
            // entries from an earlier call with the same table stay.
            lua_rawseti(L, 3, corners[i] + 1);
        }
        out->x = used[0];
        out->y = used[1];
    }
    lua_pushinteger(L, t);
    return 1;
}

int lookup_locate(lua_State* L) {
    DelaunayLookup2D* self = lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    lua_pushinteger(L, self->locate(vec2_arg(L, 2)));
    return 1;
}

// Appends one inner table of n numbers behind the current end of the script table. `table` must be
// an absolute stack index, because the new inner table shifts relative ones. The final rawseti
// pops the inner table, so long loops do not grow the stack.
void append_numbers(lua_State* L, int table, const int32_t* values, int n) {
    const int32_t at = LuaStackRef{L, table}.length() + 1;
    lua_createtable(L, n, 0);
    for (int i = 0; i < n; ++i) {
        lua_pushinteger(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
    lua_rawseti(L, table, at);
}

// Appends {a, b, c} corner triples with 0-based point numbers and keeps what the table already
// holds: with two entries present, triangle 0 lands at key 3.
int lookup_triangles(lua_State* L) {
    DelaunayLookup2D* self = lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (self->mesh)
        for (int32_t t = 0; t < self->mesh->triangle_count; ++t) append_numbers(L, 2, self->mesh->triangles + 3 * t, 3);
    return 0;
}

int lookup_edges(lua_State* L) {
    DelaunayLookup2D* self = lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    if (self->mesh && self->mesh->edges)
        for (int32_t e = 0; e < self->mesh->edge_count; ++e) append_numbers(L, 2, self->mesh->edges + 2 * e, 2);
    return 0;
}

int lookup_update(lua_State* L) {
    lua_self<DelaunayLookup2D>(L, g_delaunay_lookup_class);
    vec2_arg(L, 2);
    (void)lua_toboolean(L, 3);
    return 0;
}

const LuaMethod kLookupMethods[] = {{"build", lookup_build},         {"weights", lookup_weights},
                                    {"locate", lookup_locate},       {"triangles", lookup_triangles},
                                    {"edges", lookup_edges},         {"update", lookup_update}};

// The first build starts with release, so the pointers must be null before a script can call it.
void construct_lookup(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<DelaunayLookup2D*>(object)->init();
}
void destruct_lookup(LuaClassDescriptor*, void* object) { static_cast<DelaunayLookup2D*>(object)->release(); }

const LuaClassSpec kLookupSpec{.name = "DelaunayLookup2D",
                               .bound = &g_delaunay_lookup_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<DelaunayLookup2D>,
                               .construct = construct_lookup,
                               .destruct = destruct_lookup,
                               .methods = kLookupMethods};
LUA_REGISTER_CLASS(kLookupSpec);

}  // namespace
