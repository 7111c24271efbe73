// Launch aim solver.
#include "game/sim/anim/aim_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/sim/anim/rig_pose.h"
#include "game/state/transforms.h"
#include "script/binding/lua_class.h"
#include "script/binding/tick_time.h"
#include "script/binding/value_classes.h"
#include "script/modules/object_transform.h"

void AimSolver::start(LaunchState* s, int64_t v, float seconds, int32_t m, TimeRing* r) {
    state = s;
    std::memcpy(base, s->launch, sizeof base);
    flight.end_tick = seconds_to_ticks(seconds) + s->current_tick;
    mode = m;
    ring = r;
    value = v;
    iterations = 0;
    adjust_second = adjust_first = sample_at_parameter = sample_at_end = 0;
    std::memset(angles, 0, sizeof angles);
    std::memset(rotated, 0, sizeof rotated);
    reapply = 1;
}

void AimSolver::configure(const AimSolverConfig& c) {
    iteration_limit = c.iteration_limit;
    tolerance = c.tolerance;
    reference[0] = c.reference[0];
    reference[1] = c.reference[1];
    sample_parameter = c.sample_parameter;
    sample_at_parameter = c.cross_side || c.cross_length;
    sample_at_end = c.end_side || c.end_length;
    adjust_second = c.cross_side || c.end_side;
    adjust_first = c.cross_length || c.end_length;
}

namespace {

// The field of the table, left on the stack; a script error naming it when it is missing.
void required_field(lua_State* L, int index, const char* name) {
    lua_getfield(L, index, name);
    if (lua_isnil(L, -1)) luaL_error(L, "aim solver configuration lacks the field '%s'", name);
}
bool required_bool(lua_State* L, int index, const char* name) {
    required_field(L, index, name);
    const bool b = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return b;
}
float required_number(lua_State* L, int index, const char* name) {
    required_field(L, index, name);
    if (!lua_isnumber(L, -1)) luaL_error(L, "aim solver field '%s' must be a number", name);
    const float v = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return v;
}
// A two-float vector field; false (out untouched) when absent.
bool script_read_vec2_field(lua_State* L, int index, const char* name, float out[2]) {
    lua_getfield(L, index, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const auto* v = static_cast<const float*>(LuaBinding::to_native(L, &g_float2_value_class.descriptor, -1, nullptr));
    out[0] = v[0];
    out[1] = v[1];
    lua_pop(L, 1);
    return true;
}
void optional_number(lua_State* L, int index, const char* name, float& out) {
    lua_getfield(L, index, name);
    if (lua_isnumber(L, -1)) out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

}  // namespace

void AimSolver::configure_from_table(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TTABLE);
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    AimSolverConfig c;
    c.iteration_limit = static_cast<int32_t>(required_number(L, index, "iterations"));
    c.tolerance = required_number(L, index, "tolerance");
    required_field(L, index, "reference");
    lua_pop(L, 1);
    script_read_vec2_field(L, index, "reference", c.reference);
    c.sample_parameter = required_number(L, index, "sample_parameter");
    c.end_side = required_bool(L, index, "end_side");
    c.end_length = required_bool(L, index, "end_length");
    c.cross_side = required_bool(L, index, "cross_side");
    c.cross_length = required_bool(L, index, "cross_length");
    script_read_vec2_field(L, index, "first_bracket", first_bracket);
    script_read_vec2_field(L, index, "second_bracket", second_bracket);
    optional_number(L, index, "a", target[0]);
    optional_number(L, index, "b", target[1]);
    optional_number(L, index, "c", target[2]);
    configure(c);
}

void AimSolver::apply() {
    if (adjust_second) angles[1] = (second_bracket[0] + second_bracket[1]) * 0.5f;
    if (adjust_first) angles[0] = (first_bracket[0] + first_bracket[1]) * 0.5f;
    const float radians[4] = {angles[0] * kAimAngleUnit, angles[1] * kAimAngleUnit, angles[2] * kAimAngleUnit, 0};
    quat_from_euler(radians, rotation);
    QuatTransform::rotate(rotation, base, rotated);
    rotated[3] = 0.0f;
    if (state) {
        std::memcpy(state->launch, rotated, sizeof rotated);
        if (ring) ring->reset(state->current_tick);
        flight.restart(state->current_tick, state->position, rotated, ring);
    }
    reapply = 0;
}

bool AimSolver::sample_crossing(float& u0, float& u1) const {
    if (!ring || ring->last <= ring->first) return false;
    const float point[3] = {0.0f, 0.0f, sample_parameter};
    int64_t key = 0;
    if (!ring->crossing_search(ring->first, ring->last, point, kCrossingNormal, key)) return false;
    int32_t i0 = 0, i1 = 0;
    float f = 0.0f;
    if (ring->lookup(key, i0, i1, f)) {
        u0 = (1.0f - f) * ring->pairs[i0][0] + f * ring->pairs[i1][0];
        u1 = ring->scalars[i0] + (ring->scalars[i1] - ring->scalars[i0]) * f;
    } else {
        u0 = u1 = 0.0f;
    }
    return true;
}

bool AimSolver::sample_end(float& u0, float& u1) const {
    if (!ring || ring->empty()) return false;
    int64_t key = 0;
    int32_t i0 = 0, i1 = 0;
    float f = 0.0f;
    // A key whose lookup fails is no outcome.
    if (!ring->event_search(ring->key_at(ring->first), ring->last + 1, key) || !ring->lookup(key, i0, i1, f)) return false;
    u0 = (1.0f - f) * ring->pairs[i0][0] + f * ring->pairs[i1][0];
    u1 = (1.0f - f) * ring->pairs[i0][1] + f * ring->pairs[i1][1];
    return true;
}

bool AimSolver::step() {
    if (reapply) apply();
    if (flight.step()) return true;
    if (iterations >= iteration_limit) return false;
    if (sample_at_parameter || sample_at_end) {
        float u0 = 0.0f, u1 = 0.0f, t = 0.0f;
        bool found;
        if (sample_at_parameter) {
            found = sample_crossing(u0, u1);
            t = target[2];
        } else {
            found = sample_end(u0, u1);
            t = target[1];
        }
        if (found) {
            last_outcome[0] = u0;
            last_outcome[1] = u1;
            const float a = target[0];
            const bool ok0 = !adjust_second || std::fabs(u0 - a) < tolerance;
            const bool ok1 = !adjust_first || std::fabs(u1 - t) < tolerance;
            if (ok0 && ok1) return false;
            if (!ok0) {
                float ex = u0 - a, ey = u1 - t;
                const float len = std::sqrt(ex * ex + ey * ey);
                ex /= len;
                ey /= len;
                const float s = std::clamp(ex * reference[1] - ey * reference[0], -1.0f, 1.0f);
                if (std::acos(s) * kAngleUnitScale >= kAimSideAngle) second_bracket[1] = angles[1];
                else second_bracket[0] = angles[1];
            }
            if (!ok1) {
                if (t >= u1) first_bracket[1] = angles[0];
                else first_bracket[0] = angles[0];
            }
        }
    }
    ++iterations;
    reapply = 1;
    return true;
}
