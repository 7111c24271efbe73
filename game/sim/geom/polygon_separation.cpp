// Separating-axis tests with separation vectors, and the quad object's script class.
#include "game/sim/geom/polygon_separation.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/sim/geom/model_markers.h"
#include "script/binding/lua_class.h"
#include "script/binding/polygons.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"

// Gives a unit vector at right angles to each edge: (0,0) to (2,0) gives (0,1). Skipped edges
// leave no gap, so the returned count can be below n, but normals needs room for 2 * n floats.
int32_t polygon_normal_list(const float* pts, int32_t n, float* normals) {
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = i + 1 < n ? i + 1 : 0;
        const float nx = pts[2 * i + 1] - pts[2 * j + 1], ny = pts[2 * j] - pts[2 * i];
        const float len = std::sqrt(nx * nx + ny * ny);
        if (len == 0.0f) continue;  // a zero-length edge has no direction
        normals[2 * written] = nx / len;
        normals[2 * written + 1] = ny / len;
        ++written;
    }
    return written;
}

// Scales the axis to length 1, so lo and hi are distances along it. A zero axis or an empty
// polygon gives the range 0 to 0.
void polygon_project(const float axis[2], const float* pts, int32_t n, float& lo, float& hi) {
    const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1]);
    const float ax = len > 0.0f ? axis[0] / len : 0.0f, ay = len > 0.0f ? axis[1] / len : 0.0f;
    lo = hi = n > 0 ? pts[0] * ax + pts[1] * ay : 0.0f;
    for (int32_t i = 1; i < n; ++i) {
        const float d = pts[2 * i] * ax + pts[2 * i + 1] * ay;
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
}

// Tries the edge normals of both polygons and stops at the first that shows a gap. out is cleared
// first and written only at the end, so a false result leaves it zero.
bool polygons_separation(const float* a, int32_t na, const float* b, int32_t nb, float start, float out[2]) {
    out[0] = out[1] = 0.0f;
    if (na <= 0 || nb <= 0) return false;
    std::vector<float> normals(2 * static_cast<size_t>(na + nb));
    const int32_t ca = polygon_normal_list(a, na, normals.data());
    const int32_t count = ca + polygon_normal_list(b, nb, normals.data() + 2 * ca);
    float best = start;
    const float* axis = nullptr;
    for (int32_t k = 0; k < count; ++k) {
        const float* n = normals.data() + 2 * k;
        float a0, a1, b0, b1;
        polygon_project(n, a, na, a0, a1);
        polygon_project(n, b, nb, b0, b1);
        // The comparisons are strict, so polygons that only touch still overlap, by 0.
        if (a0 > b1 || b0 > a1) return false;
        // Both values are at least 0 after the gap test. For a from 0 to 4 and b from 3 to 10, o1
        // is 1 and o2 is 10, so the overlap is 1.
        const float o1 = a1 - b0, o2 = b1 - a0;
        const float overlap = std::fabs(o1) >= std::fabs(o2) ? o2 : o1;
        // start is an upper limit: if no overlap is below it, the result is true with a zero
        // vector. On a tie the earlier normal stays, and those of a come before those of b.
        if (overlap < best) {
            best = overlap;
            axis = n;
        }
    }
    if (axis) {
        out[0] = axis[0] * best;
        out[1] = axis[1] * best;
    }
    return true;
}

bool polygons_overlap(const Polygon2& a, const Polygon2& b, float out[2]) {
    const int32_t na = a.point_count(), nb = b.point_count();
    // Empty polygons must leave here, because point(0) is read below as the start of a run of
    // adjacent float pairs.
    if (na <= 0 || nb <= 0) {
        out[0] = out[1] = 0.0f;
        return false;
    }
    return polygons_separation(&a.point(0).x, na, &b.point(0).x, nb, kOverlapStart, out);
}

bool quads_overlap(float out[2], const float a[8], const float b[8]) {
    return polygons_separation(a, 4, b, 4, kOverlapStart, out);
}

namespace {

void read_point(lua_State* L, int index, std::vector<float>& pts) {
    const auto* p = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, index, nullptr));
    pts.push_back(p[0]);
    pts.push_back(p[1]);
}

// The points of a script value, in traversal order.
std::vector<float> script_points(lua_State* L, int arg) {
    std::vector<float> pts;
    // The pushes below would shift a negative index, so it is made absolute: with 5 values on the
    // stack, -2 becomes 4. Pseudo-indices are left alone.
    if (arg < 0 && arg > LUA_REGISTRYINDEX) arg = lua_gettop(L) + arg + 1;
    if (lua_istable(L, arg)) {
        lua_pushnil(L);
        while (lua_next(L, arg) != 0) {
            read_point(L, -1, pts);
            lua_pop(L, 1);
        }
        return pts;
    }
    if (!lua_isuserdata(L, arg)) luaL_typerror(L, arg, "table of points");
    // A userdata must offer an iterate method that returns the three values of Lua's generic for.
    lua_getfield(L, arg, "iterate");
    if (!lua_isfunction(L, -1)) luaL_argerror(L, arg, "a list of points expected");
    lua_pushvalue(L, arg);
    lua_call(L, 1, 3);  // step, state, control
    for (;;) {
        // Each push moves the top by one, so the same index -3 copies step, then state, then
        // control, and the originals stay for the next round.
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -3);
        lua_call(L, 2, 2);  // next control, value
        if (lua_isnil(L, -2)) {
            lua_pop(L, 2);
            break;
        }
        read_point(L, -1, pts);
        lua_remove(L, -3);  // the old control
        lua_pop(L, 1);      // the value; the new control stays in place
    }
    lua_pop(L, 3);
    return pts;
}

}  // namespace

bool table_polygons_overlap(lua_State* L, float out[2], int arg_a, int arg_b) {
    const std::vector<float> a = script_points(L, arg_a);
    const std::vector<float> b = script_points(L, arg_b);
    return polygons_separation(a.data(), static_cast<int32_t>(a.size() / 2), b.data(),
                               static_cast<int32_t>(b.size() / 2), kTableOverlapStart, out);
}

void Polygon4::init() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

// Uses half[0] and half[2] only. Corners run round the rectangle so that neighbours share an edge,
// as the edge normals need. The world and ground corners stay as they were until place runs.
void Polygon4::set_local_corners(const float half[3]) {
    const float hx = half[0], hz = half[2];
    const float corners[4][4] = {{-hx, 0, hz, 0}, {hx, 0, hz, 0}, {hx, 0, -hz, 0}, {-hx, 0, -hz, 0}};
    std::memcpy(quad_local, corners, sizeof quad_local);
}

// The square has sides of 2: centre (5,3) gives (4,4), (6,4), (6,2) and (4,2).
void Polygon4::set_square(const float centre[2]) {
    const float cx = centre[0], cy = centre[1];
    const float pts[8] = {cx - 1, cy + 1, cx + 1, cy + 1, cx + 1, cy - 1, cx - 1, cy - 1};
    std::memcpy(square, pts, sizeof square);
}

// Rotates before translating, then drops y for the ground corners. Without rotation, half (2,1,3)
// and translation (10,0,20) take the first corner from (-2,0,3) to the ground point (8,23).
void Polygon4::place(const float rotation[4], const float translation[3], const float half[3]) {
    set_local_corners(half);
    for (int i = 0; i < 4; ++i) {
        float r[3];
        QuatTransform::rotate(r, rotation, quad_local[i]);
        for (int k = 0; k < 3; ++k) quad_world[i][k] = r[k] + translation[k];
        quad_world[i][3] = 0.0f;
        quad_ground[2 * i] = quad_world[i][0];
        quad_ground[2 * i + 1] = quad_world[i][2];
    }
}

// Tests against the square last stored by set_square, so that call has to come first; after init
// alone its corners all lie at the origin. The call also replaces the stored quad corners and
// separation.
bool Polygon4::overlaps_box(const float rotation[4], const float translation[3], const float half[3]) {
    place(rotation, translation, half);
    return quads_overlap(separation, quad_ground, square);
}

LuaBoundClass g_polygon4_class;
extern LuaBoundClass g_quat_transform_class;

namespace {

Polygon4* quad_self(lua_State* L) { return lua_self<Polygon4>(L, g_polygon4_class); }
const float* vec4_arg(lua_State* L, int arg) {
    return static_cast<const float*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}

int quad_tables_overlap(lua_State* L) {
    Polygon4* q = quad_self(L);
    lua_pushboolean(L, table_polygons_overlap(L, q->separation, 2, 3));
    return 1;
}
int quad_overlaps_box(lua_State* L) {
    Polygon4* q = quad_self(L);
    const auto* t = static_cast<const QuatTransform*>(LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr));
    const float* half = vec4_arg(L, 3);
    lua_pushboolean(L, q->overlaps_box(t->rotation, t->translation, half));
    return 1;
}
// The box test against another object: its arguments are read, the answer is always false.
int quad_overlaps_object(lua_State* L) {
    quad_self(L);
    LuaBinding::to_native(L, &g_quat_transform_class.descriptor, 2, nullptr);
    vec4_arg(L, 3);
    luaL_checkany(L, 4);
    lua_pushboolean(L, 0);
    return 1;
}
// A later overlaps_box call overwrites these corners with those of its own half argument.
int quad_set_local_corners(lua_State* L) {
    quad_self(L)->set_local_corners(vec4_arg(L, 2));
    return 0;
}
int quad_set_square(lua_State* L) {
    Polygon4* q = quad_self(L);
    const auto* c = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, 2, nullptr));
    q->set_square(c);
    return 0;
}
// Reads the corners placed by the last overlaps_box call, or zeros before one. Corner 3 is floats
// 4 and 5 of quad_ground.
int quad_corner(lua_State* L) {
    Polygon4* q = quad_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > 4) luaL_argerror(L, 2, "corner 1 to 4 expected");
    lua_pushnumber(L, q->quad_ground[2 * (i - 1)]);
    lua_pushnumber(L, q->quad_ground[2 * (i - 1) + 1]);
    return 2;
}

void construct_quad(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { static_cast<Polygon4*>(object)->init(); }
// The field is bound at offset 0, so separation has to stay at the start of Polygon4.
void quad_members(LuaClassBuilder& b) { b.add_value_field<g_float2_value_class>("separation", 0); }

constexpr LuaMethod kQuadMethods[] = {{"overlaps", quad_tables_overlap},
                                      {"overlaps_box", quad_overlaps_box},
                                      {"overlaps_object_box", quad_overlaps_object},
                                      {"set_local_corners", quad_set_local_corners},
                                      {"set_square", quad_set_square},
                                      {"ground_corner", quad_corner},
                                      {"collect_numbered_joints", collect_numbered_joints_script}};
LuaBoundClass* const kQuadPrerequisites[] = {&g_float2_value_class, &g_float4_value_class, &g_quat_transform_class};
const LuaClassSpec kQuadSpec{.name = "Polygon4", .bound = &g_polygon4_class, .storage = kLuaStorageObject,
                             .alignment = 16, .size_of = lua_size_of<Polygon4>, .construct = construct_quad,
                             .methods = kQuadMethods, .members = quad_members, .prerequisites = kQuadPrerequisites,
                             .size_method = true};
LUA_REGISTER_CLASS(kQuadSpec);

}  // namespace
