/*
 * Draws points from two independent normal variables, evaluates their joint density, and binds
 * both operations to Lua. Sampling uses the cosine half of the Box-Muller transform, so each axis
 * consumes two uniform numbers and one call advances the generator four steps. The script's own
 * generator object supplies and keeps that state.
 */
#include "script/binding/modules/normal_distribution_2d.h"

#include <cmath>

#include "geometry/random.h"


namespace {
constexpr float kNormalBound = 1e-7f;
constexpr float kTwoPi = 6.28318530717958647692f;
// The lower bound keeps the logarithm finite: at u = 1 the radius is sqrt(-2 ln 1e-7), about 5.68,
// the largest possible offset in deviations. The outer fmax keeps the root's argument from going
// negative.
float radius_of(float u) { return std::sqrt(std::fmax(0.0f, -2.0f * std::log(std::fmax(1.0f - u, kNormalBound)))); }
float angle_factor(float u) { return std::cos(kTwoPi * u); }
float normal_pdf(float x, float mean, float deviation) {
    const float z = (x - mean) / deviation;
    return std::exp(-0.5f * z * z) / (deviation * 2.50662827463100050242f);
}
}  // namespace

Float2ValueA NormalDistribution2D::sample(int32_t& state) const {
    // Separate statements fix the draw order; reordering them changes the points a given state
    // produces.
    const float u1 = lcg31_next_unit(state);
    const float u2 = lcg31_next_unit(state);
    const float u3 = lcg31_next_unit(state);
    const float u4 = lcg31_next_unit(state);
    return {mean_x + deviation_x * radius_of(u4) * angle_factor(u3), mean_y + deviation_y * radius_of(u2) * angle_factor(u1)};
}

float NormalDistribution2D::density(const Float2ValueA& p) const {
    return normal_pdf(p.y, mean_y, deviation_y) * normal_pdf(p.x, mean_x, deviation_x);
}

namespace {

NormalDistribution2D* normal_self(lua_State* L) { return lua_self<NormalDistribution2D>(L, g_normal_distribution_2d_class); }
void construct_normal(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* n = static_cast<NormalDistribution2D*>(object);
    n->mean_y = static_cast<float>(luaL_checknumber(L, first));
    n->deviation_y = static_cast<float>(luaL_checknumber(L, first + 1));
    n->mean_x = static_cast<float>(luaL_checknumber(L, first + 2));
    n->deviation_x = static_cast<float>(luaL_checknumber(L, first + 3));
}
int normal_sample(lua_State* L) {
    NormalDistribution2D* n = normal_self(L);
    auto* g = lua_out_native<Lcg31>(L, g_lcg31_class, 2);
    const Float2ValueA v = n->sample(g->state);
    return g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &v);
}
int normal_density(lua_State* L) {
    NormalDistribution2D* n = normal_self(L);
    Float2ValueA p{};
    g_float2_value_class.descriptor.to_native(L, &g_float2_value_class.descriptor, 2, &p);
    lua_pushnumber(L, n->density(p));
    return 1;
}
void normal_members(LuaClassBuilder& b) {
    // Each field exposes a mean and its deviation as one two-float value: bytes 0 to 7 for y, 8 to
    // 15 for x.
    b.add_value_field_readonly<g_float2_value_class>("y", 0);
    b.add_value_field_readonly<g_float2_value_class>("x", 8);
}

const LuaMethod kNormalMethods[] = {{"sample", normal_sample}, {"density", normal_density}};
LuaBoundClass* const kNormalPrerequisites[] = {&g_float2_value_class, &g_lcg31_class};

}  // namespace

// constinit makes the spec ready before any dynamic initialiser runs, whichever file registers it.
constinit const LuaClassSpec kNormalDistribution2DSpec{
    .name = "NormalDistribution2D", .bound = &g_normal_distribution_2d_class, .alignment = 4,
    .size_of = lua_size_of<NormalDistribution2D>, .construct = construct_normal, .ctor_arg_count = 4,
    .methods = kNormalMethods, .members = normal_members, .prerequisites = kNormalPrerequisites};
