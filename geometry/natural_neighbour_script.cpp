// Script face of natural-neighbour interpolation: a field built from a table of points that
// fills weight tables keyed by point number + 1, and helpers that clip, blend and sum under such
// weights.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "geometry/natural_neighbour.h"
#include "geometry/point_args.h"
#include "script/binding/heap.h"
#include "script/binding/lua_class.h"
#include "script/binding/stack_ref.h"
#include "script/binding/value_classes.h"

LuaBoundClass g_natural_neighbour_field_class;

namespace {

// The default third field of a weighted-sums item.
constexpr float kDefaultItemScale = 0.0f;

struct NaturalNeighbourField {
    DelaunayMesh2D* mesh;
    NaturalNeighbourInterpolator* interpolator;
    double* points;

    void release() {
        NaturalNeighbourInterpolator::destroy(interpolator);
        DelaunayMesh2D::destroy(mesh);
        engine_heap().free(points);
        mesh = nullptr;
        interpolator = nullptr;
        points = nullptr;
    }
};

// build(points): every {x =, y =} element from 1 up to the first nil. Building again replaces
// the earlier field; an empty table leaves none.
int field_build(lua_State* L) {
    auto* self = lua_self<NaturalNeighbourField>(L, g_natural_neighbour_field_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    std::vector<double> xy;
    read_point_list(L, 2, [&](float x, float y) {
        xy.push_back(x);
        xy.push_back(y);
    });
    self->release();
    const int32_t n = static_cast<int32_t>(xy.size() / 2);
    if (n == 0) return 0;
    self->points = static_cast<double*>(engine_heap().allocate(sizeof(double) * xy.size(), 16));
    if (!self->points) throw std::bad_alloc();  // the field stays released
    std::copy(xy.begin(), xy.end(), self->points);
    self->mesh = DelaunayMesh2D::build(n, self->points, 0, nullptr);
    if (self->mesh) self->interpolator = NaturalNeighbourInterpolator::create(self->mesh);
    return 0;
}

void push_vec2(lua_State* L, float x, float y) {
    LuaClassDescriptor* d = &g_vec2_class.descriptor;
    auto* v = static_cast<float*>(d->new_instance(L, d, static_cast<int32_t>(2 * sizeof(float)), 0));
    v[0] = x;
    v[1] = y;
}

// weights(point, table) -> the point used: clamped one unit inside the bounds, then moved onto
// the mesh when outside it. Without a mesh the table is left as it is and the point returned.
int field_weights(lua_State* L) {
    auto* self = lua_self<NaturalNeighbourField>(L, g_natural_neighbour_field_class);
    const float* p = vec2_arg(L, 2);
    luaL_checktype(L, 3, LUA_TTABLE);
    if (!self->interpolator) {
        push_vec2(L, p[0], p[1]);
        return 1;
    }
    const double* b = self->mesh->bounds;
    double q[2] = {p[0], p[1]};
    q[0] = std::max(b[0] + 1, std::min(b[1] - 1, q[0]));
    q[1] = std::max(b[2] + 1, std::min(b[3] - 1, q[1]));
    const int32_t* ids;
    const double* w;
    const int32_t n = self->interpolator->weights_at(q, &ids, &w);
    for (int32_t i = 0; i < n; ++i) {
        lua_pushnumber(L, static_cast<float>(w[i]));
        lua_rawseti(L, 3, ids[i] + 1);
    }
    push_vec2(L, static_cast<float>(q[0]), static_cast<float>(q[1]));
    return 1;
}

// clip_weights(n, weights) -> a new table of the entries keyed at most n, renormalised; a kept
// sum of zero gives an empty table.
int field_clip_weights(lua_State* L) {
    const lua_Integer n = luaL_checkinteger(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    lua_createtable(L, 0, 10);
    const int out = lua_gettop(L);
    double sum = 0;
    lua_for_each_pair(L, 2, [&](int key, int value) {
        const lua_Integer k = luaL_checkinteger(L, key);
        const float v = static_cast<float>(luaL_checknumber(L, value));
        if (k <= n) {
            // Keyed by the whole integer: a key past the int range is no other key.
            lua_pushinteger(L, k);
            lua_pushnumber(L, v);
            lua_rawset(L, out);
            sum += v;
        }
    });
    if (sum == 0) {
        lua_newtable(L);
        return 1;
    }
    std::vector<std::pair<lua_Integer, float>> kept;
    lua_for_each_pair(L, out, [&](int key, int value) {
        kept.push_back({luaL_checkinteger(L, key), static_cast<float>(luaL_checknumber(L, value))});
    });
    for (const auto& [k, v] : kept) {
        lua_pushnumber(L, static_cast<float>(v / sum));
        lua_rawseti(L, out, static_cast<int>(k));
    }
    lua_settop(L, out);
    return 1;
}

Float4ValueA float4_at(lua_State* L, int arg) {
    return *static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, arg, nullptr));
}
void push_float4(lua_State* L, const Float4ValueA& v) {
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}

// blend(a, b, p1, p2, p3, p4, s1, s2, s3, s4) with g = a b: p2 + (p1 - p2) g, p4 + (p3 - p4) g,
// s2 + (s1 - s2) g, s4 + (s3 - s4) g.
int field_blend(lua_State* L) {
    const float g = static_cast<float>(luaL_checknumber(L, 1)) * static_cast<float>(luaL_checknumber(L, 2));
    const Float4ValueA p1 = float4_at(L, 3), p2 = float4_at(L, 4), p3 = float4_at(L, 5), p4 = float4_at(L, 6);
    float s[4];
    for (int i = 0; i < 4; ++i) s[i] = static_cast<float>(luaL_checknumber(L, 7 + i));
    auto mix = [g](const Float4ValueA& a, const Float4ValueA& b) {
        return Float4ValueA{b.x + (a.x - b.x) * g, b.y + (a.y - b.y) * g, b.z + (a.z - b.z) * g, b.w + (a.w - b.w) * g};
    };
    push_float4(L, mix(p1, p2));
    push_float4(L, mix(p3, p4));
    lua_pushnumber(L, s[1] + (s[0] - s[1]) * g);
    lua_pushnumber(L, s[3] + (s[2] - s[3]) * g);
    return 4;
}

// weighted_sums(weights, items): items[k] = {position = P, direction = D, scale = s3, weight = s4};
// sums P w, G w (G: where the line through P along D meets y = 0), s3 w and s4 w. Keys without
// an item are skipped.
int field_weighted_sums(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checktype(L, 2, LUA_TTABLE);
    Float4ValueA a{0, 0, 0, 0}, b{0, 0, 0, 0};
    float s1 = 0, s2 = 0;
    lua_for_each_pair(L, 1, [&](int key, int value) {
        const lua_Integer k = luaL_checkinteger(L, key);
        const float w = static_cast<float>(luaL_checknumber(L, value));
        lua_pushinteger(L, k);
        lua_rawget(L, 2);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return;
        }
        const int item = lua_gettop(L);
        lua_getfield(L, item, "position");
        const Float4ValueA p = float4_at(L, lua_gettop(L));
        lua_getfield(L, item, "direction");
        const Float4ValueA d = float4_at(L, lua_gettop(L));
        lua_getfield(L, item, "scale");
        const float s3 = lua_isnil(L, -1) ? kDefaultItemScale : static_cast<float>(luaL_checknumber(L, -1));
        lua_getfield(L, item, "weight");
        const float s4 = lua_isnil(L, -1) ? 1.0f : static_cast<float>(luaL_checknumber(L, -1));
        lua_settop(L, item - 1);
        const float r = -p.y / d.y;
        const Float4ValueA g{p.x + d.x * r, p.y + d.y * r, p.z + d.z * r, p.w + d.w * r};
        a = {a.x + p.x * w, a.y + p.y * w, a.z + p.z * w, a.w + p.w * w};
        b = {b.x + g.x * w, b.y + g.y * w, b.z + g.z * w, b.w + g.w * w};
        s1 += s3 * w;
        s2 += s4 * w;
    });
    push_float4(L, a);
    push_float4(L, b);
    lua_pushnumber(L, s1);
    lua_pushnumber(L, s2);
    return 4;
}

int field_update(lua_State* L) {
    lua_self<NaturalNeighbourField>(L, g_natural_neighbour_field_class);
    return 0;
}

int toggle_weight_rule(lua_State*) {
    g_natural_neighbour_rule = g_natural_neighbour_rule == 0 ? 1 : 0;
    return 0;
}

const LuaMethod kFieldMethods[] = {{"weights", field_weights},     {"clip_weights", field_clip_weights},
                                   {"blend", field_blend},         {"weighted_sums", field_weighted_sums},
                                   {"build", field_build},         {"update", field_update}};
const LuaMethod kRuleFunctions[] = {{"toggle_weight_rule", toggle_weight_rule}};

void construct_field(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<NaturalNeighbourField*>(object) = {nullptr, nullptr, nullptr};
}
void destruct_field(LuaClassDescriptor*, void* object) { static_cast<NaturalNeighbourField*>(object)->release(); }

const LuaClassSpec kFieldSpec{.name = "NaturalNeighbourField",
                              .bound = &g_natural_neighbour_field_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<NaturalNeighbourField>,
                              .construct = construct_field,
                              .destruct = destruct_field,
                              .methods = kFieldMethods};
const LuaClassSpec kRuleModuleSpec{.name = "NaturalNeighbours", .bound = nullptr, .module = "NaturalNeighbours",
                                   .module_functions = kRuleFunctions};
LUA_REGISTER_CLASS(kFieldSpec);
LUA_REGISTER_CLASS(kRuleModuleSpec);

}  // namespace
