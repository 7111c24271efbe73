// Planar sample points: the frame, the triangulation, the key test and the script classes.
#include "game/sim/anim/sim_points.h"

#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/value_classes.h"
#include "script/binding/vector_math.h"

// Places entries in the plane of a frame, triangulates them there, turns a query position into
// weights over that mesh, and binds the whole to Lua. The working order is setup_frame,
// transform_bounds, transform_point: the mesh keeps coordinates taken in the frame that was
// current when it was built, so a changed frame or entry has no effect on it until
// transform_bounds runs again. reset empties the mesh and the counts and returns the frame to
// identity. The Lua functions work on the same objects, bound each index by the live count, and
// are tied to construction and destruction by the class specs at the end.
void SimPointsEntry::init() {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    item_capacity = 2;
}

// Sets what reset leaves alone (the capacities, owner_flag, done, last_round and the full contents
// of the entries), then lets reset fill in the rest.
SimPoints::SimPoints() {
    // Has to come before the call to reset, whose loop starts from count - 1 and would otherwise
    // index entries with an uninitialised number.
    count = 0;
    capacity = kCapacity;
    reserved = 0;
    for (SimPointsEntry& e : entries) e.init();
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    new (&mesh) TriMesh2D();
    std::memset(static_cast<void*>(&result), 0, sizeof result);
    result.capacity = 2;
    owner_flag = 0;
    done = 0;
    last_round = 0;
    std::memset(pad_b, 0, sizeof pad_b);
    reset();
}

// Empties the object for reuse. Positions, names and include flags of old entries stay in memory;
// they stop counting because count and each item_count are 0. owner_flag, done and last_round keep
// their values.
void SimPoints::reset() {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    // The mesh is constructed again in place with no destructor call on the old one, so TriMesh2D
    // must not come to own anything that needs releasing.
    new (&mesh) TriMesh2D();
    // Runs before count is cleared, since count tells which entries were in use.
    for (int32_t i = count - 1; i >= 0; --i) entries[i].item_count = 0;
    count = 0;
    result.count = 0;
    key = 0;
    std::memset(projected, 0, sizeof projected);
    projected_flag = 0;
    std::memset(pad_a, 0, sizeof pad_a);
    frame = QuatTransform::identity();
}

namespace {

// The threshold applies to the squared length, so a vector no longer than about 1e-6 yields
// exactly 0. setup_frame relies on that exact zero when it tests for a missing direction.
float length3(const float* v) {
    const float sq = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    return sq > kSimPointsLengthEpsilon ? std::sqrt(sq) : 0.0f;
}

}  // namespace

// Builds the rotation as a quaternion from the up axis and the direction; neither has to be of
// unit length. For direction (0, 2, 0) the cross product is zero and w is 2 + 2 = 4, so after
// division by the length 4 the rotation is the identity.
void SimPoints::setup_frame(const float origin[4], const float direction[4]) {
    frame = QuatTransform::identity();
    const float* u = kSimPointsUpAxis;
    const float* g = direction;
    const float lu = length3(u), lg = length3(g);
    // The shortest arc from the up axis to the direction: (g x u, |g| |u| + g . u), normalised below.
    float q[4] = {0, 0, 0, lg * lu + g[0] * u[0] + g[1] * u[1] + g[2] * u[2]};
    vec3_cross(q, g, u);
    float lq = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    // Tested first because a zero direction also makes the length of q zero or nearly so, and the
    // division below would then give no usable rotation.
    if (lg == 0.0f) {
        q[0] = q[1] = q[2] = 0.0f;  // no direction: keep the plane of the up axis
        q[3] = 1.0f;
        lq = 1.0f;
    } else if (lq <= 1e-6f * lg * lu) {
        // Opposite the up axis the shortest arc is undefined: a half turn about any axis at right
        // angles to it.
        const float x[3] = {1.0f, 0.0f, 0.0f}, z[3] = {0.0f, 0.0f, 1.0f};
        // The helper axis must not be parallel to the up axis or the cross product vanishes. With
        // up (0, 1, 0), u[0] is 0, so x is taken and the half turn is about the z axis.
        const float* other = std::fabs(u[0]) < 0.9f * lu ? x : z;
        vec3_cross(q, u, other);
        // A zero w makes the quaternion a half turn, whichever way the axis points.
        q[3] = 0.0f;
        lq = length3(q);
    }
    for (int k = 0; k < 4; ++k) frame.rotation[k] = q[k] / lq;
    for (int k = 0; k < 3; ++k) frame.translation[k] = origin[k];
    frame.translation[3] = 0.0f;
    frame.set_uniform_scale(1.0f);
}

// Works on the first count entries with the frame as it stands. Skipped entries take no mesh
// point, so entry indices and mesh points drift apart: with three entries and the middle one
// excluded, entries[2] is the second point appended.
void SimPoints::transform_bounds() {
    std::memset(static_cast<void*>(&mesh), 0, sizeof mesh);
    new (&mesh) TriMesh2D();
    QuatTransform inv;
    QuatTransform::inverse(inv, frame);
    for (int32_t i = 0; i < count; ++i) {
        const SimPointsEntry& e = entries[i];
        if (!e.include) continue;
        float local[3];
        inv.apply(local, e.position);
        // The plane is spanned by the frame's local x and z; the local y, the height above the
        // plane, is dropped here.
        mesh.append_point(local[0], local[2]);  // widens the bounds as well
    }
    mesh.build(count);
}

// Moves the position into the frame, weighs it in the plane and carries the fitted point back to
// world space. The mesh must have been built with the current frame.
int32_t SimPoints::transform_point(int32_t hull_mode, const float position[4], IntHashMap32& weights,
                                   float projected_out[4]) {
    QuatTransform inv;
    QuatTransform::inverse(inv, frame);
    float local[3];
    inv.apply(local, position);
    const float plane[2] = {local[0], local[2]};
    // Starts as the query itself, so the projected point is still defined if the mesh writes no
    // fitted position.
    float fitted[2] = {plane[0], plane[1]};
    const int32_t r = mesh.accumulate_weights(plane, weights, hull_mode, fitted);
    // The query keeps its own height over the plane; only x and z are replaced. With an identity
    // frame, a query at (3, 5, 2) fitted to (1, 2) comes back as (1, 5, 2).
    const float back[3] = {fitted[0], local[1], fitted[1]};
    float world[3];
    frame.apply(world, back);
    // Stored whatever the mesh returned, so a result of -1 still overwrites the previous projected
    // point.
    for (int k = 0; k < 3; ++k) projected[k] = world[k];
    projected[3] = 0.0f;
    if (projected_out) std::memcpy(projected_out, projected, sizeof projected);
    return r;
}

// A key is current when it equals the stored one, or when its identity bits match and the stored
// counter is exactly one ahead of it.
bool SimPoints::key_is_stale(uint64_t given) const {
    const uint64_t stored = key;
    if (given == stored) return false;
    // Covers bits 0 to 5, bit 12 and bits 20 to 63. Bits 13 to 19 are the counter; bits 6 to 11
    // are in neither, so they matter only to the equality test above.
    constexpr uint64_t kIdentity = 0x3Full | (1ull << 12) | (~0ull << 20);
    if ((given ^ stored) & kIdentity) return true;
    // A given counter of 4 against a stored 5 is current; 5 against 4, or 3 against 5, is stale.
    const uint32_t given_counter = static_cast<uint32_t>(given >> 13) & 0x7F;
    const uint32_t stored_counter = static_cast<uint32_t>(stored >> 13) & 0x7F;
    return stored_counter != given_counter + 1;  // no wrap: 127 + 1 is never a 7-bit counter
}

LuaBoundClass g_sim_points_class;
LuaBoundClass g_sim_points_entry_class;
LuaBoundClass g_sim_points_result_class;
extern LuaBoundClass g_quat_transform_class;
extern LuaBoundClass g_tri_mesh_class;

namespace {

SimPoints* points_self(lua_State* L) { return lua_self<SimPoints>(L, g_sim_points_class); }

int points_reset(lua_State* L) {
    points_self(L)->reset();
    return 0;
}
int points_is_empty(lua_State* L) {
    lua_pushboolean(L, points_self(L)->count == 0);
    return 1;
}
int points_key_is_stale(lua_State* L) {
    SimPoints* p = points_self(L);
    // The cast keeps the bit pattern, so a key with its top bit set, negative as a signed number,
    // compares correctly.
    lua_pushboolean(L, p->key_is_stale(static_cast<uint64_t>(lua_check_int64(L, 2))));
    return 1;
}
// One iteration step: control value i yields i + 1 and a view of entries[i], so 0 gives 1 and the
// first entry. At i equal to count it returns nil, which ends a generic for loop.
int points_step(lua_State* L) {
    SimPoints* p = points_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= p->count) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    LuaBinding::push_view(L, g_sim_points_entry_class, &p->entries[i]);
    return 2;
}
int points_iterate(lua_State* L) {
    points_self(L);
    return lua_index_iteration(L, points_step);
}
void construct_points(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) SimPoints(); }
// Leaves nothing behind that a later use could read as live.
void destroy_points(LuaClassDescriptor*, void* object) {
    auto* p = static_cast<SimPoints*>(object);
    p->result.count = 0;
    // Goes over all the entries, while reset touches just those below count.
    for (SimPointsEntry& e : p->entries) e.item_count = 0;
    p->count = 0;
}
// The triangulation, viewed in place.
// The result list's class: its count, and its items as (name, weight) by position or in order.
const SimPointsResult* result_self(lua_State* L) { return lua_self<SimPointsResult>(L, g_sim_points_result_class); }
// Pushes two values, the name and then the weight; callers add their own count on top.
int push_result_item(lua_State* L, const SimPointsResult::Item& item) {
    // A name may fill all 64 bytes without a terminator, so the search is bounded and the full
    // size serves as the length when no zero is found.
    const void* end = std::memchr(item.name, 0, sizeof item.name);
    lua_pushlstring(L, item.name, end ? static_cast<size_t>(static_cast<const char*>(end) - item.name) : sizeof item.name);
    lua_pushnumber(L, item.weight);
    return 2;
}
// Clamps to the two items that exist, so the index checks built on it stay inside the array: -1
// becomes 0 and 5 becomes 2.
int32_t result_count(const SimPointsResult* r) { return r->count < 0 ? 0 : (r->count > 2 ? 2 : r->count); }
int result_length(lua_State* L) {
    lua_pushinteger(L, result_count(result_self(L)));
    return 1;
}
// item(list, i) -> name and weight of item i (1-based), or nil.
int result_item(lua_State* L) {
    const SimPointsResult* r = result_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 1 || i > result_count(r)) {
        lua_pushnil(L);
        return 1;
    }
    return push_result_item(L, r->items[i - 1]);
}
int result_step(lua_State* L) {
    const SimPointsResult* r = result_self(L);
    const lua_Integer i = luaL_checkinteger(L, 2);
    // The control value is 0-based here, unlike the 1-based position taken by item.
    if (i < 0 || i >= result_count(r)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushinteger(L, i + 1);
    push_result_item(L, r->items[i]);
    // The next control value plus the two values from push_result_item.
    return 3;
}
int result_iterate(lua_State* L) {
    result_self(L);
    return lua_index_iteration(L, result_step);
}
void construct_result(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* r = new (object) SimPointsResult{};
    // Value initialisation left this at 0.
    r->capacity = 2;
}
void destroy_result(LuaClassDescriptor*, void* object) { static_cast<SimPointsResult*>(object)->count = 0; }
int push_result(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_sim_points_result_class.descriptor, const_cast<void*>(field));
}

int push_mesh(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_tri_mesh_class.descriptor, const_cast<void*>(field));
}
// resultCount is read at the offset of result itself, which works because count is the first field
// of SimPointsResult and must stay there.
void points_members(LuaClassBuilder& b) {
    b.add_member("mesh", &SimPoints::mesh, nullptr, push_mesh)
        .add_value_field_readonly<g_float4_value_class>("projected", offsetof(SimPoints, projected))
        .add_bool_field_readonly("projectedFlag", offsetof(SimPoints, projected_flag))
        .add_value_field_readonly<g_quat_transform_class>("frame", offsetof(SimPoints, frame))
        .add_bool_field_readonly("ownerFlag", offsetof(SimPoints, owner_flag))
        .add_bool_field_readonly("done", offsetof(SimPoints, done))
        .add_bool_field_readonly("lastRound", offsetof(SimPoints, last_round))
        .field_readonly("count", &SimPoints::count)
        .add_int32_field_readonly("resultCount", offsetof(SimPoints, result))
        .add_member("result", &SimPoints::result, nullptr, push_result);
}

// init leaves include at 0, so a new entry stays out of the triangulation until include is set.
void construct_entry(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<SimPointsEntry*>(object)->init();
}
// The two item slots appear as flat fields. Writing factor2 or name2 does not raise itemCount,
// which is a field of its own.
void entry_members(LuaClassBuilder& b) {
    b.field("itemCount", &SimPointsEntry::item_count)
        .field_readonly("itemCapacity", &SimPointsEntry::item_capacity)
        .add_float_field("factor1", offsetof(SimPointsEntry, items[0].factor))
        .add_fixed_text<64>("name1", offsetof(SimPointsEntry, items[0].name))
        .add_float_field("factor2", offsetof(SimPointsEntry, items[1].factor))
        .add_fixed_text<64>("name2", offsetof(SimPointsEntry, items[1].name))
        .add_value_field<g_float4_value_class>("position", offsetof(SimPointsEntry, position))
        .add_bool_field("include", offsetof(SimPointsEntry, include))
        .add_bool_field("isValid", offsetof(SimPointsEntry, is_valid));
}

// The result list as a table of name = weight.
int points_results(lua_State* L) {
    const SimPoints* p = points_self(L);
    lua_createtable(L, 0, 2);
    for (int32_t i = 0; i < p->result.count && i < 2; ++i) {
        const auto& item = p->result.items[i];
        const void* end = std::memchr(item.name, 0, sizeof item.name);
        lua_pushlstring(L, item.name, end ? static_cast<size_t>(static_cast<const char*>(end) - item.name) : sizeof item.name);
        lua_pushnumber(L, item.weight);
        // Items that share a name collapse into one key and the later weight wins: a = 0.25
        // followed by a = 0.75 leaves a = 0.75. Iterating the result list gives both.
        lua_rawset(L, -3);
    }
    return 1;
}
constexpr LuaProperty kPointsProperties[] = {{"results", points_results, nullptr}};
constexpr LuaMethod kPointsMethods[] = {{"iterate", points_iterate},
                                        {"reset", points_reset},
                                        {"is_empty", points_is_empty},
                                        {"key_is_stale", points_key_is_stale}};
constexpr LuaMethod kResultMethods[] = {{"count", result_length}, {"item", result_item}, {"iterate", result_iterate}};
const LuaClassSpec kResultSpec{.name = "SimPointsResult", .bound = &g_sim_points_result_class,
                               .storage = kLuaStorageObject, .alignment = 4,
                               .size_of = lua_size_of<SimPointsResult>, .construct = construct_result,
                               .destruct = destroy_result, .methods = kResultMethods, .size_method = true};
LUA_REGISTER_CLASS(kResultSpec);
// The classes that the members and the iteration of SimPoints push or refer to; a member of a
// further bound class needs its class added here.
LuaBoundClass* const kPointsPrerequisites[] = {&g_sim_points_entry_class, &g_sim_points_result_class, &g_float4_value_class,
                                               &g_quat_transform_class, &g_tri_mesh_class};

// No destruct function is given, as an entry holds plain values only. The alignment repeats the
// alignas(16) of the struct.
const LuaClassSpec kEntrySpec{.name = "SimPointsEntry", .bound = &g_sim_points_entry_class,
                              .storage = kLuaStorageObject, .alignment = 16,
                              .size_of = lua_size_of<SimPointsEntry>, .construct = construct_entry,
                              .members = entry_members, .size_method = true};
const LuaClassSpec kPointsSpec{.name = "SimPoints", .bound = &g_sim_points_class, .storage = kLuaStorageObject,
                               .alignment = 16, .size_of = lua_size_of<SimPoints>, .construct = construct_points,
                               .destruct = destroy_points, .methods = kPointsMethods,
                               .properties = kPointsProperties, .members = points_members, .prerequisites = kPointsPrerequisites,
                               .size_method = true};
LUA_REGISTER_CLASS(kEntrySpec);
LUA_REGISTER_CLASS(kPointsSpec);

}  // namespace
