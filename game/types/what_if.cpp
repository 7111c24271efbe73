/*
 * Finds, for Lua scripts, which candidate could first reach an object on a simulated path.
 * script_first_to_reach converts the arguments and calls run, which has the path written into a
 * TimeSampleRing and tests each candidate against it, keeping the earliest that passes. The
 * simulation and the ring queries are called through g_what_if_services, so swapping an entry
 * there changes what run uses. FieldState objects supply the grid and list that run copies into
 * its snapshot.
 */
#include "game/types/what_if.h"

#include <cstring>

#include "game/sim/mask128_script.h"
#include "game/types/gameplay_constants.h"
#include "game/types/services/ring_queries.h"
#include "script/hosting/component_table_script.h"

using namespace what_if_constants;

const WhatIfServices kPlainWhatIfServices{WhatIfSim::simulate, ring_queries::reach_time, ring_queries::bracket,
                                          ring_queries::velocity_at};
// Starts as a copy of the plain table, which stays constant and can be assigned back after an
// entry has been replaced.
WhatIfServices g_what_if_services = kPlainWhatIfServices;

LuaBoundClass g_position_table_class;
LuaBoundClass g_field_state_class;

void FieldStateRecord::init(FieldStateRecord* r) {
    std::memset(static_cast<void*>(r), 0, sizeof *r);  // the record starts as zero bytes
    // Must follow the memset, which would wipe whatever make sets up.
    r->list = CountedShortList::make();
}

namespace {

// The cast drops any fraction of a tick.
int64_t seconds_to_ticks(double seconds) { return static_cast<int64_t>(seconds / kSecondsPerTick); }

const float* ground_of(const ComponentTable* table, uint32_t e) {
    return e < static_cast<uint32_t>(kMaxEntities) ? static_cast<const float*>(table->element(e)) : nullptr;
}

}  // namespace

namespace WhatIfSim {

// Fills the ring to its capacity with evenly spaced samples, reading y as the height. A null
// position or velocity counts as zero.
void simulate(ArenaScope*, const Float4ValueA* p, const Float4ValueA* v, int64_t start, WhatIfSnapshot*,
              TimeSampleRing* ring) {
    ring->clear();
    float x = p ? p->x : 0.0f, h = p ? p->y : 0.0f, z = p ? p->z : 0.0f;
    float vx = v ? v->x : 0.0f, vh = v ? v->y : 0.0f, vz = v ? v->z : 0.0f;
    const float dt = static_cast<float>(kSimStep);
    const int64_t step = seconds_to_ticks(kSimStep);
    for (int32_t i = 0; i < ring->capacity; ++i) {
        // The state is stored before it is advanced, so sample 0 is the given position at `start`.
        // Each time is computed from the index, so no error builds up from sample to sample.
        ring->push(start + step * i, x, h, z);
        x += vx * dt;
        z += vz * dt;
        // Uses vh from before this step's gravity, so the height is the constant-acceleration
        // result; vh must be updated after it.
        h += vh * dt - 0.5f * kGravity * dt * dt;
        vh -= kGravity * dt;
        // A step that ends below ground is mirrored and damped. If kRestitution were 0.5, h = -0.2
        // and vh = -3 would become 0.1 and 1.5. Ground speed is reduced just on such steps.
        if (h < 0.0f) {
            h = -h * kRestitution;
            vh = -vh * kRestitution;
            vx *= kRollFriction;
            vz *= kRollFriction;
        }
    }
}

EntityIndex* run(EntityIndex* result, const Mask128* candidates, const int64_t* now, EntityIndex subject,
                 const ComponentTable* positions, const Float4ValueA* object_a, const Float4ValueA* object_b,
                 const void* environment, const FieldStateRecord* field_state, Mask128* out_mask) {
    *result = kNoEntity;
    // Without a position for the subject there is no answer: the result stays kNoEntity and
    // out_mask is left alone.
    const float* s = ground_of(positions, subject);
    if (!s) return result;

    const int64_t start = *now - seconds_to_ticks(kStartLookBack);
    // The checks in the loop below use continue and not return, so the single destroy after it
    // releases the ring.
    TimeSampleRing* ring = TimeSampleRing::create(kRingCapacity);
    if (!ring) return result;

    WhatIfSnapshot snapshot;
    snapshot.environment = environment;
    // The simulation gets its own copies of the grid and the list, while the environment is passed
    // on as the caller's pointer.
    std::memcpy(&snapshot.grid, &field_state->grid, sizeof snapshot.grid);
    snapshot.list = CountedShortList::make();
    CountedShortList::assign(&snapshot.list, &field_state->list);

    // The arena's memory is this stack frame, so nothing allocated from the scope may be kept
    // after run returns.
    alignas(16) unsigned char frame[kScratchBytes];
    Arena arena;
    arena.init(frame, sizeof frame);
    ArenaScope scope;
    scope.begin(&arena, 0);
    g_what_if_services.simulate(&scope, object_a, object_b, start, &snapshot, ring);

    const float sx = s[0], sz = s[1];
    // Also an upper limit: a reach time at or above kInitialBound is never accepted.
    float best = kInitialBound;
    const int64_t earliest = *now - seconds_to_ticks(kReachLookBack);
    for (uint32_t n = 0; n < 128; ++n) {
        if (!candidates->test_bit(n)) continue;
        const float* p = ground_of(positions, n);
        if (!p) continue;
        // Written as a negated "less than" so that a NaN coordinate fails the test and the
        // candidate is skipped; the later tests have the same form.
        if (!(p[0] * p[0] + p[1] * p[1] < kFieldRadiusSq)) continue;
        const float offset[2] = {sx - p[0], sz - p[1]};
        int64_t t;
        if (!g_what_if_services.reach_time(ring, now, &start, p, offset, &t)) continue;
        if (!(t > earliest)) continue;
        const float seconds = static_cast<float>(static_cast<double>(t) * kSecondsPerTick);
        // Strictly earlier, so on equal times the lower entity index keeps its place. Testing this
        // here also spares the interpolation for candidates that cannot win.
        if (!(seconds < best)) continue;
        int32_t i0, i1;
        float f;
        if (!g_what_if_services.bracket(ring, t, &i0, &i1, &f)) continue;
        const float px = ring->x(i0) * (gameplay_constants::kUnit - f) + ring->x(i1) * f;
        const float pz = ring->z(i0) * (gameplay_constants::kUnit - f) + ring->z(i1) * f;
        // f is the share of the way from i0 to i1: heights 2 and 4 with f = 0.25 give 2.5.
        const float height = ring->height(i0) + (ring->height(i1) - ring->height(i0)) * f;
        RingVec4 v;
        if (!g_what_if_services.velocity_at(ring, t, &v)) continue;
        // At the reach time the object must be close to the candidate, low enough and still
        // moving. Speed is taken over the ground alone, leaving out v.y, and squared values avoid
        // the roots.
        const float dx = px - p[0], dz = pz - p[1];
        if (!(dx * dx + dz * dz < kReachDistanceSq)) continue;
        if (!(height < kHeightLimit)) continue;
        if (!(v.x * v.x + v.z * v.z > kMinSpeedSq)) continue;
        *result = static_cast<EntityIndex>(n);
        // The mask collects each candidate that improved on the best so far, not just the winner.
        // Bits 3, 7 and 9 with times 5, 4 and 6 give result 7 and add bits 3 and 7. Bits already
        // set in the mask stay set.
        best = seconds;
        *out_mask = *out_mask | Mask128::bit(n);
    }

    TimeSampleRing::destroy(ring);
    scope.end();
    return result;
}

int script_first_to_reach(lua_State* L) {
    const auto* candidates = static_cast<const Mask128*>(LuaBinding::to_native(L, &g_mask128_class.descriptor, 1, nullptr));
    const auto* now = static_cast<const Int64Value*>(LuaBinding::to_native(L, &g_int64_value_class.descriptor, 2, nullptr));
    EntityIndex subject = kNoEntity;
    if (!lua_isnoneornil(L, 3)) {
        // The low eight bits name the entity, so 300 becomes 44; a negative number means no
        // subject.
        const lua_Integer v = luaL_checkinteger(L, 3);
        subject = v < 0 ? kNoEntity : static_cast<EntityIndex>(static_cast<uint64_t>(v) & 0xFF);
    }
    // The positions: a component table, untyped or viewed as a table of ground positions (an element
    // of one is no table).
    const auto* positions = static_cast<const ComponentTable*>(LuaBinding::to_native(L, &g_component_table_class.descriptor, 4, nullptr));
    // run reads two floats from each row, so a shorter stride would make it read past the row.
    if (positions->stride < 8) luaL_argerror(L, 4, "position table with two floats per element expected");
    refuse_job_held_table(L, positions, JobValueUse::kRead);
    const auto* a = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 5, nullptr));
    const auto* b = static_cast<const Float4ValueA*>(LuaBinding::to_native(L, &g_float4_value_class.descriptor, 6, nullptr));
    const void* environment = LuaBinding::any_native(L, 7);
    const auto* field_state =
        static_cast<const FieldStateRecord*>(LuaBinding::to_native(L, &g_field_state_class.descriptor, 8, nullptr));
    auto* out_mask = lua_out_native<Mask128>(L, g_mask128_class, 9);
    // The out mask is changed in place; candidates may be the same value, so copy them first.
    const Mask128 candidate_copy = *candidates;
    const int64_t now_copy = now->value;
    EntityIndex result;
    run(&result, &candidate_copy, &now_copy, subject, positions, a, b, environment, field_state, out_mask);
    // Entity 0 is a real answer and comes back as the number 0; nil alone means that nobody
    // qualifies.
    if (result == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, result);
    return 1;
}

}  // namespace WhatIfSim

namespace {

const LuaMethod kWhatIfFunctions[] = {{"first_to_reach", WhatIfSim::script_first_to_reach}};
const LuaClassSpec kWhatIfSpec{.name = "what_if",
                               .bound = nullptr,
                               .module = "what_if",
                               .module_functions = kWhatIfFunctions};

// The elements of a component table of ground positions (x, then z), and the class of such a
// table: `table:insert(entity, GroundPositionTable)` makes one (its `x` and `z` are the
// position), `table:as(GroundPositionTable)` views a table with 8-byte elements as one.
struct GroundPosition {
    // The order matters: run reads a row as plain floats, x from p[0] and z from p[1].
    float x, z;
};
void position_members(LuaClassBuilder& b) { b.field("x", &GroundPosition::x).field("z", &GroundPosition::z); }
const LuaClassSpec kPositionTableSpec{.name = "GroundPositionTable",
                                      .bound = &g_position_table_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .init_default = [](uintptr_t, void* o) { *static_cast<GroundPosition*>(o) = {}; },
                                      .value_size = sizeof(GroundPosition),
                                      .collectable = false,
                                      .members = position_members};

void construct_field_state(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    FieldStateRecord::init(static_cast<FieldStateRecord*>(object));
}
int field_state_set_list(lua_State* L) {
    auto* r = lua_self<FieldStateRecord>(L, g_field_state_class);
    luaL_checktype(L, 2, LUA_TTABLE);
    const int n = static_cast<int>(lua_objlen(L, 2));
    // Checked before the first write, because the values go straight into a fixed array. An empty
    // table passes and sets the count to 0.
    luaL_argcheck(L, n <= CountedShortList::kCapacity, 2, "at most 64 values expected");
    for (int i = 0; i < n; ++i) {
        lua_rawgeti(L, 2, i + 1);
        r->list.values[i] = static_cast<uint16_t>(lua_field_int32(L, -1, 2, "value", 0, UINT16_MAX));
        lua_pop(L, 1);
    }
    r->list.count = n;
    return 0;
}
int field_state_set_cell(lua_State* L) {
    auto* r = lua_self<FieldStateRecord>(L, g_field_state_class);
    const lua_Integer i = luaL_checkinteger(L, 2);
    luaL_argcheck(L, i >= 1 && i <= kGridColumns * kGridRows, 2, "cell index expected");
    // Lua's cell 1 is cells[0]. The value is stored as 64 raw bits, so -1 sets them all.
    r->grid.cells[i - 1] = static_cast<uint64_t>(luaL_checkinteger(L, 3));
    return 0;
}
const LuaMethod kFieldStateMethods[] = {{"set_list", field_state_set_list}, {"set_cell", field_state_set_cell}};
const LuaClassSpec kFieldStateSpec{.name = "FieldState",
                                   .bound = &g_field_state_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 8,
                                   .size_of = lua_size_of<FieldStateRecord>,
                                   .construct = construct_field_state,
                                   .methods = kFieldStateMethods,
                                   .size_method = true};

// The bound classes are defined further up in this file and so are initialised before these
// registrations use them.
LUA_REGISTER_CLASS(kPositionTableSpec);
LUA_REGISTER_CLASS(kFieldStateSpec);
LUA_REGISTER_CLASS(kWhatIfSpec);

}  // namespace
