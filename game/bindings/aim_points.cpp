// The held and steered aim point functions and their module table.
#include "game/bindings/aim_points.h"

#include <algorithm>
#include <cmath>

#include "geometry/ground_plane.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"

namespace {

struct V2 {
    float x, y;
};
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator*(float s, V2 a) { return {s * a.x, s * a.y}; }
float dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
float length(V2 a) { return std::sqrt(dot(a, a)); }
// The negated comparison sends a NaN length down the fallback as well as a too short vector, so
// the division below is never reached with either.
V2 unit(V2 v) {
    const float sq = dot(v, v);
    if (!(sq >= kMinLengthSq)) return {0.0f, 1.0f};
    const float l = std::sqrt(sq);
    return {v.x / l, v.y / l};
}
V2 slerp(V2 a, V2 b, float t) {
    const float pa[2] = {a.x, a.y}, pb[2] = {b.x, b.y};
    float out[2];
    slerp2d(out, t, pa, pb);
    return {out[0], out[1]};
}
// The second 2D component becomes z, while y and w come from kGroundLift: {3, 5} gives x 3 and z
// 5.
Float4ValueA ground(V2 g) { return {g.x, kGroundLift[0], g.y, kGroundLift[1]}; }

// Field readers over the agent table at index t: nil reads as absent.
bool read_vec2(lua_State* L, int t, const char* key, V2* out) {
    lua_getfield(L, t, key);
    // On nil, out keeps the caller's preset, so callers initialise it before the read.
    const bool present = !lua_isnil(L, -1);
    if (present) {
        const auto* v = static_cast<const Float2ValueA*>(
            LuaBinding::to_native(L, &g_float2_value_class.descriptor, lua_gettop(L), nullptr));
        *out = {v->x, v->y};
    }
    lua_pop(L, 1);
    return present;
}
// An absent field reads as all zeros, which callers cannot tell from a stored zero point.
Float4ValueA read_vec4(lua_State* L, int t, const char* key) {
    Float4ValueA v{0, 0, 0, 0};
    lua_getfield(L, t, key);
    if (!lua_isnil(L, -1))
        v = *static_cast<const Float4ValueA*>(
            LuaBinding::to_native(L, &g_float4_value_class.descriptor, lua_gettop(L), nullptr));
    lua_pop(L, 1);
    return v;
}
bool read_bool(lua_State* L, int t, const char* key) {
    lua_getfield(L, t, key);
    // Lua truth applies: nil and false give false, but the number 0 gives true.
    const bool v = lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}
bool read_number(lua_State* L, int t, const char* key, float* out) {
    lua_getfield(L, t, key);
    const bool present = !lua_isnil(L, -1);
    if (present) *out = static_cast<float>(luaL_checknumber(L, -1));
    lua_pop(L, 1);
    return present;
}
// t must be an absolute index, because the push happens before lua_setfield and would shift a
// relative one.
void write_vec2(lua_State* L, int t, const char* key, V2 v) {
    const Float2ValueA value{v.x, v.y};
    g_float2_value_class.descriptor.push(L, &g_float2_value_class.descriptor, &value);
    lua_setfield(L, t, key);
}
void write_vec4(lua_State* L, int t, const char* key, const Float4ValueA& v) {
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
    lua_setfield(L, t, key);
}
V2 arg_vec2(lua_State* L, int arg) {
    const auto* v = static_cast<const Float2ValueA*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, arg, nullptr));
    return {v->x, v->y};
}

// Calls callback(object, point, second, number) in protected mode; a successful call's 4-float
// result replaces the point, an error or another result keeps it. The stack is left as found.
void call_back(lua_State* L, int callback, int object, Float4ValueA& point, const Float4ValueA& second, int number) {
    const int top = lua_gettop(L);
    lua_pushvalue(L, callback);
    lua_pushvalue(L, object);
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &point);
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &second);
    lua_pushinteger(L, number);
    if (lua_pcall(L, 4, 1, 0) == 0) {
        if (const auto* r = static_cast<const Float4ValueA*>(LuaBinding::test_native(L, &g_float4_value_class.descriptor, -1)))
            point = *r;
    }
    // Drops the result or the error message alike, so a failing callback leaves nothing behind.
    lua_settop(L, top);
}

// aim_point_held(agent, _, a, object, callback) -> 4-float point
int aim_point_held(lua_State* L) {
    luaL_checktype(L, 5, LUA_TFUNCTION);
    luaL_checktype(L, 1, LUA_TTABLE);
    const V2 a = arg_vec2(L, 3);
    const Float4ValueA reference = read_vec4(L, 1, "reference_point");
    const V2 q{reference.x, reference.z};
    V2 v{0, 0};
    read_vec2(L, 1, "heading", &v);
    V2 g = a - kHeldOffset * v;
    // Signed distance of g beyond the reference point along the heading: q {0, 0}, v {0, 1} and g
    // {3, 2} give 2. Without a heading v is zero, so g equals a and s is 0.
    const float s = dot(g - q, v);
    V2 held{0, 0};
    // Once s exceeds the threshold the stored point is reused and no longer rewritten. Until then,
    // or when none is stored, the fresh point is used and saved.
    if (read_vec2(L, 1, "held_point", &held) && s > kPassedThreshold) g = held;
    else write_vec2(L, 1, "held_point", g);
    Float4ValueA r = ground(g);
    const Float4ValueA position = read_vec4(L, 1, "position");
    call_back(L, 5, 4, r, position, 0);
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &r);
    return 1;
}

// aim_point_steered(agent, budget, a, b, object, callback) -> 4-float point
int aim_point_steered(lua_State* L) {
    luaL_checktype(L, 6, LUA_TFUNCTION);
    luaL_checktype(L, 1, LUA_TTABLE);
    const float budget = static_cast<float>(luaL_checknumber(L, 2));
    const V2 a = arg_vec2(L, 3);
    V2 b = arg_vec2(L, 4);
    const Float4ValueA position = read_vec4(L, 1, "position");
    const V2 p{position.x, position.z};
    if (read_bool(L, 1, "use_position")) b = p;
    const V2 u = unit(a - p);
    const V2 w = unit(b - a);
    const float dist = length(b - a);
    V2 k{0, 0};
    const bool has_heading = read_vec2(L, 1, "heading", &k);
    float m = kTurnScaleFar;
    V2 d = w;
    // At this distance the direction is simply w, and clearing the stored choice makes the next
    // close approach start afresh.
    if (dist >= kCommitDistance) {
        lua_pushnil(L);
        lua_setfield(L, 1, "side_choice");
    } else {
        V2 choice{0, 0};
        const bool had_choice = read_vec2(L, 1, "side_choice", &choice);
        bool has_choice = had_choice;
        const float f = std::clamp((dist - kBlendStart) * kBlendRate, 0.0f, 1.0f);
        m = f * kTurnScaleSlope + kTurnScaleBase;
        // An earlier choice switches both tests to kSideHysteresis. Without one the side test
        // compares with 0, so the slightest sideways component picks a side.
        const float t1 = had_choice ? kSideHysteresis : kSideThreshold;
        const float t2 = had_choice ? kSideHysteresis : 0.0f;
        if (dist >= kSideMinDistance) {
            // This is u turned a quarter clockwise. With u {0, 1} it is {1, 0}, so w {1, 0} gives
            // pp 0 and qq 1. The pp tests run first and win over the side tests.
            const V2 side{u.y, -u.x};
            const float pp = dot(w, u), qq = dot(w, side);
            if (pp > t1) choice = u, has_choice = true;
            else if (pp < -t1) choice = -1.0f * u, has_choice = true;
            else if (qq > t2) choice = side, has_choice = true;
            else if (qq < -t2) choice = {-u.y, u.x}, has_choice = true;
            if (has_choice) write_vec2(L, 1, "side_choice", choice);
        }
        // f shifts the direction from the chosen axis towards w as the distance grows. Without a
        // choice d stays w.
        if (has_choice) d = slerp(choice, w, f);
    }
    float gauge = 0.0f;
    const bool has_gauge = read_number(L, 1, "gauge", &gauge);
    // A missing gauge cannot start a reversal, while a NaN one does because the comparison is
    // negated.
    const bool reversal = read_bool(L, 1, "reversing") || (has_gauge && !(gauge > kGaugeLimit));
    // Limiting the turn needs a heading to start from; without one d is taken at once.
    bool limit_turn = has_heading;
    if (length(a) > kRetreatMinLength) {
        if (read_bool(L, 1, "retreat") && !has_heading) {
            // Points from a towards the origin: a {0, 4} gives {0, -1}.
            d = unit(-1.0f * a);
            limit_turn = false;
        } else if (!has_heading) {
            limit_turn = false;
        } else if (reversal && !read_bool(L, 1, "no_reverse")) {
            m = kTurnScaleReverse;
            d = -1.0f * u;
            // Storing the flag keeps later calls reversing even after the gauge has risen above
            // kGaugeLimit.
            lua_pushboolean(L, 1);
            lua_setfield(L, 1, "reversing");
        }
    }
    if (limit_turn) {
        // Rounding can push the dot product of two unit vectors just past 1, where acos would
        // return NaN, hence the clamp.
        const float angle = std::acos(std::clamp(dot(k, d), -1.0f, 1.0f)) * kAngleScale;
        // The permitted turn for this call. An angle of 90 against a limit of 30 moves a third of
        // the way from k to d.
        const float limit = m * budget;
        // A zero angle needs no turn (and has no fraction).
        if (angle != 0.0f && (angle > limit || angle < -limit)) d = slerp(k, d, limit / angle);
    }
    // The heading is saved only for agents with a gauge, after limiting, so the next call turns on
    // from here.
    if (has_gauge) write_vec2(L, 1, "heading", d);
    V2 g = a - kAimOffset * d;
    float offset = 0.0f;
    // The offset runs along d turned a quarter counterclockwise: d {0, 1} with offset 2 shifts g
    // by {-2, 0}.
    if (read_number(L, 1, "side_offset", &offset)) g = g + offset * V2{-d.y, d.x};
    Float4ValueA q = ground(g);
    const Float4ValueA r = ground(b);
    call_back(L, 6, 5, q, r, 1);
    // Stored after the callback, so the field holds the point as the callback left it.
    write_vec4(L, 1, "aim_point", q);
    // The returned point lies at b, not at the aim point, but takes its y and w from q.y, so a
    // height set by the callback carries over.
    const Float4ValueA result{b.x, q.y, b.y, q.y};
    g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &result);
    return 1;
}

constexpr LuaMethod kAimFunctions[] = {{"held", aim_point_held}, {"steered", aim_point_steered}};
// Both functions convert arguments and results through these two value classes.
LuaBoundClass* const kAimPrerequisites[] = {&g_float2_value_class, &g_float4_value_class};
const LuaClassSpec kAimPointsSpec{.name = "AimPoints",
                                  .bound = nullptr,
                                  .module = "AimPoints",
                                  .module_functions = kAimFunctions,
                                  .prerequisites = kAimPrerequisites};
LUA_REGISTER_CLASS(kAimPointsSpec);

}  // namespace
