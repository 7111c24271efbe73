// Launch aim solver.
#include "game/sim/anim/aim_solver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "game/sim/anim/rig_pose.h"
#include "script/binding/fatal_error.h"
#include "script/binding/hash.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/tick_time.h"
#include "script/binding/transforms.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

// Interns the name first, with a null text taken as an empty string, then builds the inner flight
// in engine heap memory. The solver owns both until its destructor.
AimSolver::AimSolver(int64_t step_ticks, bool below_ground, const char* text)
    : name(StringPool::instance().intern(text ? text : "", static_cast<uint32_t>(text ? std::strlen(text) : 0))) {
    void* memory = engine_heap().allocate(sizeof(BallisticFlight), alignof(BallisticFlight));
    if (!memory) {
        name_release(name);  // the destructor does not run for a solver that was never made
        throw std::bad_alloc();
    }
    inner = new (memory) BallisticFlight(step_ticks, below_ground);
}

// The flight was made with placement new, so it is destroyed by hand and its memory goes back to
// the heap it came from; a plain delete would use the wrong allocator.
AimSolver::~AimSolver() {
    inner->~TrajectorySim();
    engine_heap().free(inner);
    name_release(name);
}

void AimSolver::restart(LaunchState& s, int64_t v, TimeRing* r, int32_t m) {
    // The time left in the run is carried over to the new state, and must be read before start
    // replaces the old one. With an end at 900 and the old state at 300, 600 ticks remain, so a
    // new state at 1000 ends at 1600. Without an earlier state nothing is left.
    const int64_t horizon = state ? saturating_sub(run_end_tick(), state->current_tick) : 0;
    start(&s, v, 0.0f, m, r);
    // Must follow start, which with zero seconds puts the inner flight's end at the state's own
    // tick.
    set_end_tick(saturating_add(s.current_tick, horizon));
}

void AimSolver::launch_vector(LaunchState& s, float out[4]) { s.read_slot(kLaunchSlotName, out); }
void AimSolver::store_launch_vector(LaunchState& s, const float v[4]) { s.store_slot(kLaunchSlotName, v); }

// Prepares a search but flies nothing: reapply makes the next step call apply. It clears the
// adjust and sample flags, so configure has to come after start; without flags each try repeats
// the same vector until the limit. The brackets are not reset and stay as the last search narrowed
// them unless new ones are set.
void AimSolver::start(LaunchState* s, int64_t v, float seconds, int32_t m, TimeRing* r) {
    state = s;
    // The vector is saved here because apply overwrites the state's slot. Every try turns this
    // base, so rotations do not pile up from one try to the next.
    launch_vector(*s, base);
    inner->set_end_tick(saturating_add(seconds_to_ticks(seconds), s->current_tick));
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
    // The cross options sample where the flight meets a plane, the end options sample its end.
    // Independently, the side options let the second angle move and the length options the first.
    // So end_side alone samples the end and searches the second angle, while the first stays at 0.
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
    // Lua counts every value but nil and false as true, so a field set to 0 reads as true. A field
    // set to false is present and passes the check above.
    const bool b = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return b;
}
float required_number(lua_State* L, int index, const char* name) {
    required_field(L, index, name);
    // lua_isnumber also accepts strings that convert to numbers, so "0.5" is valid here.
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
    // Copied before the pop, since the pointer may lead into a value that only the stack slot
    // keeps alive.
    out[0] = v[0];
    out[1] = v[1];
    lua_pop(L, 1);
    return true;
}
void optional_number(lua_State* L, int index, const char* name, float& out) {
    lua_getfield(L, index, name);
    // A missing or non-numeric field leaves the caller's value as it was.
    if (lua_isnumber(L, -1)) out = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
}

}  // namespace

// Reads the required fields into a local configuration before it touches the solver, so a missing
// one raises its error with the solver unchanged. Brackets and targets go straight into the
// solver, and those left out of the table keep their earlier values.
void AimSolver::configure_from_table(lua_State* L, int index) {
    luaL_checktype(L, index, LUA_TTABLE);
    if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
    AimSolverConfig c;
    c.iteration_limit = static_cast<int32_t>(required_number(L, index, "iterations"));
    c.tolerance = required_number(L, index, "tolerance");
    // Checks presence alone; the vector reader below would pass over a missing field in silence.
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
    // target[0] is compared with the first outcome value in both sampling modes. The second value
    // is compared with target[1] at the flight's end and with target[2] at the crossing.
    optional_number(L, index, "a", target[0]);
    optional_number(L, index, "b", target[1]);
    optional_number(L, index, "c", target[2]);
    configure(c);
}

// Starts one try. Each searched angle is the midpoint of its bracket, so a bracket of -10 to 30
// tries 10; an angle that is not searched keeps its value. The turned vector is then put in the
// state, and the flight is restarted from there.
void AimSolver::apply() {
    if (adjust_second) angles[1] = (second_bracket[0] + second_bracket[1]) * 0.5f;
    if (adjust_first) angles[0] = (first_bracket[0] + first_bracket[1]) * 0.5f;
    const float radians[4] = {angles[0] * kAimAngleUnit, angles[1] * kAimAngleUnit, angles[2] * kAimAngleUnit, 0};
    quat_from_euler(rotation, radians);
    QuatTransform::rotate(rotated, rotation, base);
    rotated[3] = 0.0f;
    if (state) {
        // The inner simulation starts from the state, whose slot holds the packed vector.
        store_launch_vector(*state, rotated);
        // Reset before the restart, so that it cannot wipe anything the new flight records.
        if (ring) ring->reset(state->current_tick);
        inner->restart(*state, value, ring, mode);
    }
    // Cleared so that later steps advance this flight instead of starting it again.
    reapply = 0;
}

bool AimSolver::sample_crossing(float& u0, float& u1) const {
    // A crossing lies between two samples, so a ring with a single one cannot hold it.
    if (!ring || ring->last <= ring->first) return false;
    // The plane passes through this point, at sample_parameter on the third axis, with
    // kCrossingNormal as its normal.
    const float point[3] = {0.0f, 0.0f, sample_parameter};
    int64_t key = 0;
    if (!ring->crossing_search(ring->first, ring->last, point, kCrossingNormal, key)) return false;
    int32_t i0 = 0, i1 = 0;
    float f = 0.0f;
    if (ring->lookup(key, i0, i1, f)) {
        // Blends the two samples around the key by the fraction f: values 2 and 6 with f at 0.25
        // give 3. The second outcome value comes from the scalars here, whereas sample_end takes
        // it from the pairs.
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
    // The search's upper bound is one past the last sample, because last is itself a valid index.
    float f = 0.0f;
    // A key whose lookup fails is no outcome.
    if (!ring->event_search(ring->key_at(ring->first), ring->last + 1, key) || !ring->lookup(key, i0, i1, f)) return false;
    u0 = (1.0f - f) * ring->pairs[i0][0] + f * ring->pairs[i1][0];
    u1 = (1.0f - f) * ring->pairs[i0][1] + f * ring->pairs[i1][1];
    return true;
}

// Advances the search by one flight step and returns true while there is more to do. When a flight
// ends, its outcome is compared with the target; a miss halves the brackets and asks for another
// try. The limit is tested before sampling, so a limit of 3 allows four flights, and the fourth is
// flown but not sampled.
bool AimSolver::step() {
    if (reapply) apply();
    if (inner->step()) return true;
    if (iterations >= iteration_limit) return false;
    if (sample_at_parameter || sample_at_end) {
        float u0 = 0.0f, u1 = 0.0f, t = 0.0f;
        bool found;
        // The crossing takes precedence when both kinds of sampling are on; the end is then not
        // sampled at all.
        if (sample_at_parameter) {
            found = sample_crossing(u0, u1);
            t = target[2];
        } else {
            found = sample_end(u0, u1);
            t = target[1];
        }
        // Without an outcome the brackets stay put, so the next try repeats the same angles and
        // just uses up an iteration.
        if (found) {
            last_outcome[0] = u0;
            last_outcome[1] = u1;
            const float a = target[0];
            // An angle that is not searched counts as matched, so its value cannot hold up the
            // finish.
            const bool ok0 = !adjust_second || std::fabs(u0 - a) < tolerance;
            const bool ok1 = !adjust_first || std::fabs(u1 - t) < tolerance;
            if (ok0 && ok1) return false;
            if (!ok0) {
                float ex = u0 - a, ey = u1 - t;
                // Not zero while the tolerance is positive, because the first error is at least
                // the tolerance here. A tolerance of zero would lose that guarantee for the
                // divisions below.
                const float len = std::sqrt(ex * ex + ey * ey);
                ex /= len;
                ey /= len;
                // The cross product of the error direction and the reference tells on which side
                // the outcome lies. With reference (0, 1) it equals ex, so errors of (1, 0) and
                // (-1, 0) give 1 and -1, whose arc cosines are 0 and pi. The clamp keeps rounding
                // from pushing the value outside the range of acos.
                const float s = std::clamp(ex * reference[1] - ey * reference[0], -1.0f, 1.0f);
                // The tried angle becomes one end of the bracket. From -10 to 30 with 10 tried,
                // moving the upper end makes the next try 0, and moving the lower end makes it 20.
                if (std::acos(s) * kAngleUnitScale >= kAimSideAngle) second_bracket[1] = angles[1];
                else second_bracket[0] = angles[1];
            }
            if (!ok1) {
                // An outcome at or below the target keeps the lower half, which suits a value that
                // falls as the angle grows. With target 20, outcome 15 and a bracket of 0 to 40,
                // the upper end drops to 20 and the next try is 10.
                if (t >= u1) first_bracket[1] = angles[0];
                else first_bracket[0] = angles[0];
            }
        }
    }
    ++iterations;
    reapply = 1;
    return true;
}

LuaBoundClass g_aim_solver_class;
LuaBoundClass g_launch_state_class;
LuaBoundClass g_time_ring_class;
LuaBoundClass g_trajectory_sim_class;

namespace {

AimSolver* solver_self(lua_State* L) { return lua_self<AimSolver>(L, g_aim_solver_class); }

// (step ticks, keep flying below the ground, name): the inner flight's step and ground rule, and
// the solver's name. All three are checked before anything is built.
void construct_solver(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    const lua_Integer step = luaL_checkinteger(L, first);
    luaL_checktype(L, first + 1, LUA_TBOOLEAN);
    size_t length = 0;
    const char* text = luaL_checklstring(L, first + 2, &length);
    if (step < 1 || step > 1000000) luaL_argerror(L, first, "step ticks 1 to 1000000 expected");
    (void)length;
    // The constructor measures the text with strlen, so a name holding a zero byte ends there.
    new (object) AimSolver(step, lua_toboolean(L, first + 1) != 0, text);
}
int solver_name(lua_State* L) {
    const AimSolver* s = solver_self(L);
    lua_pushstring(L, s->name ? s->name->c_str() : "");
    return 1;
}
// (solver, launch state, value, seconds, mode, ring)
int solver_start(lua_State* L) {
    AimSolver* s = solver_self(L);
    auto* state = static_cast<LaunchState*>(LuaBinding::to_native(L, &g_launch_state_class.descriptor, 2, nullptr));
    const int64_t value = lua_check_int64(L, 3);
    const float seconds = static_cast<float>(luaL_checknumber(L, 4));
    const int32_t mode = lua_check_int32(L, 5);
    auto* ring = static_cast<TimeRing*>(LuaBinding::to_native(L, &g_time_ring_class.descriptor, 6, nullptr));
    // Reached after every argument has converted, so a bad one raises its error before the solver
    // changes.
    s->start(state, value, seconds, mode, ring);
    // The solver keeps raw pointers: it keeps the state and the ring alive.
    LuaBinding::keep_with_owner(L, 1, LuaBinding::kOwnKeys, 2);
    // The ring has a key of its own, so that it does not take the place of the state.
    LuaBinding::keep_with_owner(L, 1, LuaBinding::kOwnKeys - 1, 6);
    return 0;
}
int solver_configure(lua_State* L) {
    solver_self(L)->configure_from_table(L, 2);
    return 0;
}
int solver_step(lua_State* L) {
    AimSolver* s = solver_self(L);
    // Without a state, apply would compute a vector but never restart the inner flight.
    if (!s->state || !s->ring) return luaL_error(L, "AimSolver: start it before stepping");
    lua_pushboolean(L, s->step());
    return 1;
}
int solver_rotated_launch(lua_State* L) {
    const AimSolver* s = solver_self(L);
    // All zeros between start and the first step, since apply is what computes it.
    const Float4ValueA v{s->rotated[0], s->rotated[1], s->rotated[2], s->rotated[3]};
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int solver_outcome(lua_State* L) {
    const AimSolver* s = solver_self(L);
    // These belong to the last try that gave an outcome, and start does not clear them.
    lua_pushnumber(L, s->last_outcome[0]);
    lua_pushnumber(L, s->last_outcome[1]);
    return 2;
}
void solver_members(LuaClassBuilder& b) {
    b.field_readonly("iterations", &AimSolver::iterations)
        .add_value_field<g_float2_value_class>("first_bracket", offsetof(AimSolver, first_bracket))
        .add_value_field<g_float2_value_class>("second_bracket", offsetof(AimSolver, second_bracket));
}
void state_members(LuaClassBuilder& b) {
    b.add_tick_field("tick", offsetof(LaunchState, current_tick))
        .field("time", &LaunchState::time)
        .add_value_field<g_float4_value_class>("position", offsetof(LaunchState, position));
}
LaunchState* state_self(lua_State* L) { return lua_self<LaunchState>(L, g_launch_state_class); }
// slot(state, name) -> the decoded vector, or nil for a name no slot has.
int state_slot(lua_State* L) {
    LaunchState* s = state_self(L);
    Float4ValueA v{};
    // The slot is written through the address of x, so the value type must hold its four floats in
    // a row.
    if (!s->read_slot(luaL_checkstring(L, 2), &v.x)) {
        lua_pushnil(L);
        return 1;
    }
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
// set_slot(state, name, vector) -> false for a name no slot has.
int state_set_slot(lua_State* L) {
    LaunchState* s = state_self(L);
    const char* name = luaL_checkstring(L, 2);
    const auto* v = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 3, nullptr));
    lua_pushboolean(L, s->store_slot(name, &v->x));
    return 1;
}
// name_slot(state, slot 0-11, name)
int state_name_slot(lua_State* L) {
    LaunchState* s = state_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    const char* name = luaL_checkstring(L, 3);
    // Checked at full width before the cast: 4294967296 narrowed to 32 bits would pass as slot 0.
    if (i < 0 || i >= LaunchState::kSlots) luaL_argerror(L, 2, "slot 0 to 11 expected");
    s->name_slot(static_cast<int32_t>(i), name);
    return 0;
}
// The simulation interface's script class: methods that reach any simulation through it.
TrajectorySim* sim_self(lua_State* L) {
    return static_cast<TrajectorySim*>(LuaBinding::to_native(L, &g_trajectory_sim_class.descriptor, 1, nullptr));
}
int sim_step(lua_State* L) {
    lua_pushboolean(L, sim_self(L)->step());
    return 1;
}
// The query is a template argument, so each one yields a plain function that fits the method
// table. A query that returns false gives the script nil.
template <bool (TrajectorySim::*Query)(float*) const>
int sim_vector(lua_State* L) {
    Float4ValueA v{};
    if (!(sim_self(L)->*Query)(&v.x)) {
        lua_pushnil(L);
        return 1;
    }
    return g_float4_value_class.descriptor.push(L, &g_float4_value_class.descriptor, &v);
}
int sim_tick(lua_State* L) {
    const Int64Value v{sim_self(L)->current_tick()};
    return g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &v);
}
int ring_count(lua_State* L) {
    const TimeRing* r = lua_self<TimeRing>(L, g_time_ring_class);
    // Both indices are inclusive: 3 to 7 is five samples, and a last index one below the first
    // gives 0.
    lua_pushinteger(L, r->last - r->first + 1);
    return 1;
}

constexpr LuaMethod kSolverMethods[] = {{"start", solver_start},
                                        {"configure", solver_configure},
                                        {"step", solver_step},
                                        {"rotated_launch", solver_rotated_launch},
                                        {"outcome", solver_outcome},
                                        {"name", solver_name}};
constexpr LuaMethod kStateMethods[] = {{"slot", state_slot}, {"set_slot", state_set_slot}, {"name_slot", state_name_slot}};
constexpr LuaMethod kRingMethods[] = {{"count", ring_count}};
constexpr LuaMethod kSimMethods[] = {{"step", sim_step},
                                     {"position", sim_vector<&TrajectorySim::current_position>},
                                     {"velocity", sim_vector<&TrajectorySim::current_velocity>},
                                     {"tick", sim_tick}};
LuaBoundClass* const kSimPrerequisites[] = {&g_float4_value_class, &g_int64_value_class};
const LuaClassSpec kSimSpec{.name = "TrajectorySim", .bound = &g_trajectory_sim_class, .storage = kLuaStorageObject,
                            .alignment = 16, .methods = kSimMethods, .prerequisites = kSimPrerequisites};
LUA_REGISTER_CLASS(kSimSpec);
// The solver's methods convert and push through these classes' descriptors.
LuaBoundClass* const kSolverPrerequisites[] = {&g_launch_state_class, &g_time_ring_class, &g_float2_value_class,
                                               &g_float4_value_class};

const LuaClassSpec kStateSpec{.name = "LaunchState", .bound = &g_launch_state_class, .storage = kLuaStorageObject,
                              .alignment = 16, .size_of = lua_size_of<LaunchState>,
                              .construct = lua_construct_default<LaunchState>, .methods = kStateMethods,
                              .members = state_members,
                              .size_method = true};
const LuaClassSpec kRingSpec{.name = "TimeRing", .bound = &g_time_ring_class, .storage = kLuaStorageObject,
                             .alignment = 16, .size_of = lua_size_of<TimeRing>,
                             .construct = lua_construct_default<TimeRing>, .methods = kRingMethods,
                             .size_method = true};
// The argument count matches what construct_solver reads. The destructor is registered because the
// solver owns its inner flight and name.
const LuaClassSpec kSolverSpec{.name = "AimSolver", .bound = &g_aim_solver_class, .base = &g_trajectory_sim_class,
                               .storage = kLuaStorageObject,
                               .alignment = 16, .size_of = lua_size_of<AimSolver>, .construct = construct_solver,
                               .ctor_arg_count = 3, .destruct = lua_destruct<AimSolver>, .methods = kSolverMethods,
                               .members = solver_members, .prerequisites = kSolverPrerequisites, .size_method = true};
LUA_REGISTER_CLASS(kStateSpec);
LUA_REGISTER_CLASS(kRingSpec);
LUA_REGISTER_CLASS(kSolverSpec);

}  // namespace
