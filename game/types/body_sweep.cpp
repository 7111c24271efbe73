/*
 * Sweeps each active body, as a sphere, along its velocity through the collision world for one
 * time step and turns what it hits into script callbacks or move orders. A script's update call
 * checks the member tables and runs two passes: the first gathers contacts into a fixed-size map
 * with one entry per entity, the second walks that map. Entities that touched the callback layer
 * go to the stored script function; the others get an order in the queue if their response is fast
 * enough. Callbacks may change the system's members, so they run only after all collision queries
 * are done.
 */
#include "game/types/body_sweep.h"
#include "script/binding/kept_values.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "game/state/bodies/pooled_shape.h"
#include "game/types/gameplay_constants.h"
#include "game/types/ground_path.h"
#include "game/types/orders/entity_orders.h"
#include "game/types/orders/order_quantizers.h"
#include "geometry/collision_world.h"
#include "script/binding/fatal_error.h"
#include "script/binding/member_kinds.h"
#include "script/binding/quat_math.h"
#include "script/binding/script_state.h"
#include "script/hosting/component_table_script.h"
#include "script/binding/saturating_cast.h"

extern LuaBoundClass g_collision_world_class;

using namespace body_sweep_constants;
using gameplay_constants::kUnit;

namespace {
// Below the int64 maximum of about 9.22e18, so a double held at this limit converts to a tick
// count without overflow.
constexpr double kTickLimit = 4.0e18;
}  // namespace

static_assert(kMaxSweepContacts == ContactSink::kCapacity, "the contact buffer holds the sweep's contacts");

// ---- Result map.

void SweepResultMap::reserve(int32_t n) {
    // Empties the map as well as setting its limit. The array has a fixed size, so the limit only
    // caps how many entities may enter.
    count = 0;
    limit = n < 0 ? 0 : (n > kLimit ? kLimit : n);
    // The key alone marks a slot as free; the other fields keep old contents until record clears
    // them for a new entity.
    for (SweepResult& s : slots) s.entity = kNoEntity;
}

// Linear probing: the search starts at key % kSlots and steps on, wrapping from the last slot to
// 0, until it meets the key or a free slot. For a new entity it reserves the count but leaves the
// slot's key to the caller, so record must write it before the next insertion.
SweepResult* SweepResultMap::insert_slot(EntityIndex key, bool* found) {
    int32_t i = key % kSlots;
    for (int32_t probes = 0; probes < kSlots; ++probes, i = (i + 1) % kSlots) {
        if (slots[i].entity == key) {
            *found = true;
            return &slots[i];
        }
        // Entries are not removed one by one, so a free slot proves that the key is not further
        // along.
        if (slots[i].entity == kNoEntity) break;
    }
    // The second test covers a loop that went all the way round: i is then back at its start, on a
    // slot held by another entity.
    if (count >= limit || slots[i].entity != kNoEntity) fatal_error("body sweep: the fixed-size slot table is full");  // never grows
    ++count;
    *found = false;
    return &slots[i];
}

// Probes in the same order as insert_slot, which it must match to find what that stored. It adds
// nothing, and the pointer it returns leads into the map, whose next reserve frees the entry.
const SweepResult* SweepResultMap::find(EntityIndex key) const {
    int32_t i = key % kSlots;
    for (int32_t probes = 0; probes < kSlots; ++probes, i = (i + 1) % kSlots) {
        if (slots[i].entity == key) return &slots[i];
        if (slots[i].entity == kNoEntity) return nullptr;
    }
    return nullptr;
}

// Merges a contact into the entity's entry. For each axis on its own, the value of larger
// magnitude wins: a stored 2.0 gives way to -3.0, and a later 2.5 then changes nothing.
void SweepResultMap::record(EntityIndex e, const float v[2], int64_t contact_time, int32_t layer, const float point[2],
                            const float normal[2], const float response[2]) {
    bool found = false;
    SweepResult* r = insert_slot(e, &found);
    if (!found) {
        // reserve resets only the keys, so the rest is cleared here; the comparison below relies
        // on a response that starts at 0.
        std::memset(static_cast<void*>(r), 0, sizeof *r);
        r->entity = e;
    }
    for (int axis = 0; axis < 2; ++axis) {
        // The incoming response is a change relative to v, so adding v makes the stored value a
        // full velocity.
        const float t = v[axis] + response[axis];
        if (std::fabs(t) > std::fabs(r->response[axis])) r->response[axis] = t;
    }
    // Once set, the mark stays for the entity, while a later contact on the callback layer
    // replaces the time, normal and point.
    if (layer == kCallbackLayer) {
        r->layer4_contact = 1;
        r->contact_time = contact_time;
        r->normal[0] = normal[0], r->normal[1] = normal[1];
        r->contact_point[0] = point[0], r->contact_point[1] = point[1];
    }
}

// ---- The sweep.

void BodySweepSystem::construct() {
    // The zero fill must come first: it sets all table members to null, and would wipe the
    // settings and the callback mark set after it. The callback gets -1, the mark for no
    // reference, since 0 is not that mark.
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    settings.construct();
    callback = -1;
}

// Gives up the registry reference to the callback and then the settings. The table and world
// members are plain pointers here and are not released.
void BodySweepSystem::destruct() {
    LuaBinding::release_ref(script_calling_state(), &callback);
    settings.release();
}

void BodySweepSystem::run_sweep(float dt, int64_t now, const UpdateArgs& args) {
    SweepResultMap map;
    // The map is local to the call, so no contact carries over from one update to the next.
    map.reserve(SweepResultMap::kLimit);
    collect_contacts(dt, now, &map);
    dispatch_results(now, args, map);
    map.reserve(SweepResultMap::kLimit);
}

namespace {

// The query sphere's local transform: a fixed yaw about the vertical axis, the origin lifted by
// r x kEndScaleA so that the sphere rests on the ground.
Mat4 sweep_shape_local(float r) {
    // The sine and cosine come in four equal lanes, of which only x is read.
    Float4 sine, cosine;
    vec4_sincos(&sine, &cosine, Float4::splat(kSweepShapeYaw));
    const float s = sine.x, c = cosine.x;
    Mat4 m = Mat4::identity();
    m.m[0][0] = c, m.m[0][2] = s;
    m.m[2][0] = -s, m.m[2][2] = c;
    // Column 3 holds the translation, so this lifts the origin along y, the same element that the
    // sweep raises for its higher levels.
    m.m[1][3] = r * ground_path_constants::kEndScaleA;
    return m;
}

}  // namespace

// For each active body: build the sphere, query the path from its start to its end at each height
// level, let the first contact decide whether the hit counts, then slide the velocity along the
// surfaces and record the result.
void BodySweepSystem::collect_contacts(float dt, int64_t now, SweepResultMap* map) {
    // Held between 0 and the capacity, so a wrong count cannot lead the loop past the table's
    // slots.
    const int32_t n = bodies->count < 0 ? 0 : (bodies->count > bodies->capacity ? bodies->capacity : bodies->count);
    for (int32_t slot = 0; slot < n; ++slot) {
        const EntityIndex e = bodies->entity_of_slot()[slot];
        SweepBody body;
        // The elements are raw bytes and are copied out. Only sizeof(SweepBody) is read, although
        // the table's stride may be larger.
        std::memcpy(&body, bodies->slot_element(slot), sizeof body);
        if (!body.active) continue;
        // Every swept body needs its position and stamp elements; a body without them is skipped.
        const void* position_element = positions->element(e);
        void* stamp_element = sweep_stamps->element(e);
        if (!position_element || !stamp_element) continue;
        float pos[4];
        std::memcpy(pos, position_element, sizeof pos);
        // Without a velocity element the body is tested where it stands, with equal start and end.
        // It can still be pushed out of a surface, because a zero velocity passes the direction
        // test below.
        float v[2] = {0, 0};
        if (const void* ve = velocities ? velocities->element(e) : nullptr) std::memcpy(v, ve, sizeof v);
        const float r = body.radius;

        // Created after the last continue of the loop body, so each shape made here reaches the
        // release at the end of the pass.
        PooledShape* pooled = nullptr;
        PooledShape::create_kind1(&pooled, r, kSweepShapeLayer, kSweepShapeMask);
        CollisionSphere shape(r);
        shape.layer = kSweepShapeLayer;
        shape.layer_mask = static_cast<uint32_t>(kSweepShapeMask);
        shape.local = sweep_shape_local(r);

        // Positions are ground coordinates: the second value is z in the world, and the height is
        // 0. With x = 1, a velocity of 3 and dt = 0.5, the end is at 2.5.
        const float ex = pos[0] + v[0] * dt, ez = pos[1] + v[1] * dt;
        Mat4 t1 = Mat4::translation(pos[0], 0, pos[1]);
        Mat4 t2 = Mat4::translation(ex, 0, ez);
        // The box spans both ends of the path, widened by the radius: from 1 to 2.5 with r = 0.5
        // it runs from 0.5 to 3.0. The height goes from 0 to 2r, as the sphere rests on the
        // ground.
        Float4 qmin{std::fmin(pos[0], ex) - r, 0, std::fmin(pos[1], ez) - r, 0};
        Float4 qmax{std::fmax(pos[0], ex) + r, 2 * r, std::fmax(pos[1], ez) + r, 0};
        ContactSink contacts;
        // Each further level lifts the box and both transforms by one diameter, so the levels
        // stack without a gap: with r = 0.5, level 1 covers heights 1 to 2. All levels fill the
        // same contact buffer.
        for (int32_t level = 0; level < kSweepLevels; ++level) {
            if (level > 0) {
                qmin.y += 2 * r, qmax.y += 2 * r;
                t1.m[1][3] += 2 * r, t2.m[1][3] += 2 * r;
            }
            collision_world->collide_pairs(&shape, qmin, qmax, nullptr, t1, t2, nullptr, &contacts);
        }

        // Only the first report decides about the hit and gives its time, point and layer; a
        // report without a second shape has layer -1.
        const ContactReport* first = contacts.count > 0 ? &contacts.reports[0] : nullptr;
        const int32_t first_layer = first && first->second ? first->second->layer : -1;
        // With report_all any first contact counts. Otherwise it must be on the callback layer,
        // and the body must not ignore that layer.
        const bool wanted = first && (body.report_all || (first_layer == kCallbackLayer && !body.ignore_layer4));
        if (wanted) {
            // Slide along every surface the body moves into or along; the normals of those
            // surfaces, as unit ground vectors, sum to the push-out direction.
            Float4 s{v[0], 0, v[1], 0};
            float nx = 0, nz = 0;
            int32_t k = 0;
            for (int32_t i = 0; i < contacts.count; ++i) {
                const Float4 c = contacts.reports[i].normal;
                // Measured against s, the velocity left after the earlier surfaces, so in a corner
                // the order of the contacts has an effect.
                const float d = dot3(c, s);
                // A positive d means that the body moves away from this surface. A d of 0, moving
                // along it or standing still, is kept.
                if (-d < 0) continue;
                ++k;
                const float len2 = c.x * c.x + c.z * c.z;
                // A normal that is almost vertical has no usable ground direction, so it adds
                // nothing to the sum, though it still counts in k and bends s.
                if (len2 > kSweepEpsilon) {
                    const float inv = kUnit / std::sqrt(len2);
                    nx += c.x * inv, nz += c.z * inv;
                }
                // Removes the part of s along the normal: s = (3, 0, 4) against c = (-1, 0, 0)
                // gives d = -3 and leaves (0, 0, 4).
                s = {s.x - c.x * d, s.y - c.y * d, s.z - c.z * d, 0};
            }
            const float n2 = nx * nx + nz * nz;
            // Opposite walls can cancel each other's normals. There is then no direction to push
            // in, and the contact is dropped before the division by the length.
            if (k > 0 && n2 <= kSweepEpsilon) k = 0;
            if (k > 0) {
                const float inv = kUnit / std::sqrt(n2);
                const float m[2] = {nx * inv, nz * inv};
                const float push = r * kPushOutFactor;
                // Push-out plus the change from v to the slid velocity. For v = (3, 4), a slid (0,
                // 4) and m = (-1, 0), this is (-push - 3, 0); record adds v back and stores
                // (-push, 4).
                const float response[2] = {m[0] * push + (s.x - v[0]), m[1] * push + (s.z - v[1])};
                // Truncated toward zero; a product beyond the tick range (a wild dt) is held at its edge.
                double ticks = static_cast<double>(first->value * dt * kTicksPerSecond);
                // The negated comparison is also true for NaN, which becomes 0 ticks, so that the
                // contact time is now. The conversion to int64 needs a finite number in range.
                if (!(ticks > -kTickLimit)) ticks = std::isnan(ticks) ? 0.0 : -kTickLimit;
                if (ticks > kTickLimit) ticks = kTickLimit;
                const int64_t contact_time = saturating_add(now, saturating_cast<int64_t>(ticks));
                const float point[2] = {first->point.x, first->point.z};
                map->record(e, v, contact_time, first_layer, point, m, response);
                // Only a body with a recorded contact gets the stamp. The 8 bytes written are what
                // sweep_update demands of the table's elements.
                std::memcpy(stamp_element, &now, sizeof now);
            }
        }
        if (pooled) pooled->release();
    }
}

namespace {

void push_entity(lua_State* L, EntityIndex e) {
    if (e == kNoEntity) lua_pushnil(L);
    else lua_pushinteger(L, e);
}

// Calls the stored callback with the contact; an error goes to the script host's reporter and
// ends the program only when the reporter declines it.
void call_contact_callback(const int32_t& callback, const BodySweepSystem::UpdateArgs& a, const SweepResult& r) {
    lua_State* L = a.L;
    // The stored reference is turned back into its value on the stack; an unset callback also
    // arrives here and is refused by the type test.
    LuaBinding::push_script_member(L, &callback);
    if (!lua_isfunction(L, -1)) {
        const char* got = luaL_typename(L, -1);
        lua_pop(L, 1);
        // Raised outside the protected call below, so this error reaches the script that called
        // update. The type name is a constant string and stays valid after the pop.
        luaL_error(L, "body sweep callback: function expected, got %s", got);
    }
    // The handler must lie beneath the function and its arguments for lua_pcall. After the insert
    // the function is on top, so the handler's index is the top less one.
    lua_pushcfunction(L, script_error_handler);
    lua_insert(L, -2);
    const int handler = lua_gettop(L) - 1;
    push_entity(L, r.entity);
    // The argument positions are absolute, so they still hold while more values are pushed above
    // them.
    lua_pushvalue(L, a.world_arg);
    lua_pushvalue(L, a.sequence_arg);
    lua_pushvalue(L, a.queue_arg);
    lua_pushvalue(L, a.extra_arg);
    push_ticktime_member(L, &r.contact_time);
    push_vec2_member(L, r.contact_point);
    push_vec2_member(L, r.normal);
    // Eight arguments: entity, world, sequence, queue, extra value, contact time, point and
    // normal. Results are discarded.
    const int status = lua_pcall(L, 8, 0, handler);
    if (status != 0 && !script_report_error_value(L)) fatal_error("body sweep: a script callback failed and its error could not be reported");
    // Removed by its index, so the handlers do not pile up on the stack over many contacts.
    lua_remove(L, handler);
}

}  // namespace

void BodySweepSystem::dispatch_results(int64_t now, const UpdateArgs& a, const SweepResultMap& map) {
    // A callback may change the members; the results use the tables of the sweep, whose script
    // value is held on the stack meanwhile (a member given another table lets go of the first).
    ComponentTable* const swept_positions = positions;
    const int top = lua_gettop(a.L);
    LuaBinding::push_kept_member(a.L, &positions, &g_component_table_class.descriptor, swept_positions);
    // Goes by slot, not by time of contact, so callbacks and orders follow the entities' places in
    // the map.
    for (const SweepResult& r : map.slots) {
        if (r.entity == kNoEntity) continue;
        const EntityIndex e = r.entity;
        // A contact on the callback layer takes the place of an order: the script decides, and no
        // move is queued here for this entity.
        if (r.layer4_contact) {
            call_contact_callback(callback, a, r);
            continue;
        }
        const float q = std::sqrt(r.response[0] * r.response[0] + r.response[1] * r.response[1]);
        // Written as a negation so that a NaN speed is rejected too.
        if (!(q > kMinResponseSpeed)) continue;
        // The fallback applies when the element can no longer be found, since an earlier callback
        // may have changed the table. Its last two values are the facing, here (0, 1).
        float pos[4] = {0, 0, 0, 1};
        if (const void* pe = swept_positions ? swept_positions->element(e) : nullptr) std::memcpy(pos, pe, sizeof pos);
        // The place the body would reach from its position in one unit of time at the response
        // velocity.
        const float target[2] = {pos[0] + r.response[0], pos[1] + r.response[1]};
        // The order owns a registry reference to the extra value (none for nil).
        int32_t extra_ref = -1;
        if (!lua_isnoneornil(a.L, a.extra_arg)) LuaBinding::store_ref(a.L, a.extra_arg, &extra_ref);
        auto* order = new MoveOrder(e, a.world, target, now, extra_ref);
        // Tells the order whether it has a reference to give back; with a nil extra value
        // extra_ref stays -1 and there is none.
        order->owns_extra_ref = extra_ref >= 0 ? 1 : 0;
        // This function's own reference keeps the order alive while it is filled in and put in the
        // queue; order_release at the end of the pass returns it.
        order_add_ref(order);
        order->set_started(1);
        const float dir[2] = {r.response[0] / q, r.response[1] / q};
        MoveMotion& m = order->motion;
        m.start[0] = pos[0], m.start[1] = pos[1];
        m.velocity[0] = m.velocity_b[0] = r.response[0];
        m.velocity[1] = m.velocity_b[1] = r.response[1];
        m.cleared[0] = m.cleared[1] = 0;
        m.aim[0] = dir[0], m.aim[1] = dir[1];
        m.step = 1;
        // Worked out from the aim, which must be set before it.
        m.heading = heading_from_aim(m.aim[0], m.aim[1]);
        m.packed_direction = pack_direction(dir[0], dir[1]);
        m.flag = 1;
        // Taken from the facing stored with the position, not from the direction of the push, so
        // the order records how the body stood when it was hit.
        order->bucket_a.bucket = ValueQuantizer::bucket_of(facing_angle(pos[2], pos[3]), g_order_facing_quantizer);
        order->bucket_a.present = 1;
        const float b = kBucketBValue, c = kBucketCValue;
        order->set_bucket_b(&b);
        order->set_bucket_c(&c);
        // An id is drawn only once an order is certain, so callback contacts and slow responses
        // use up no numbers.
        const uint64_t id = a.sequence->next_id();
        OrderNode* node = OrderNode::create(e, id, order);
        // Appended last, when all fields of the order are filled in.
        a.queue->append(node);
        order_release(order);
    }
    // Also drops the held table value pushed before the loop, which the results needed until here.
    lua_settop(a.L, top);
}

// ---- Script classes.

LuaBoundClass g_body_sweep_system_class;
LuaBoundClass g_point_pair_class;

namespace {

using namespace member_kinds;

BodySweepSystem* sweep_self(lua_State* L) { return lua_self<BodySweepSystem>(L, g_body_sweep_system_class); }

void construct_sweep(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<BodySweepSystem*>(object)->construct();
}
void default_sweep(uintptr_t, void* object) { static_cast<BodySweepSystem*>(object)->construct(); }
void destruct_sweep(LuaClassDescriptor*, void* object) { static_cast<BodySweepSystem*>(object)->destruct(); }

// Ties the member to one class but also lets it be nil, which is why the tables are tested for
// null before they are used.
template <LuaBoundClass& C>
LuaClassBuilder& add_ref(LuaClassBuilder& b, const char* name, size_t offset) {
    return add_object_ref_or_nil_field<C>(b, static_cast<int32_t>(offset), name);
}
// Unlike add_ref, this names no particular class for the object.
LuaClassBuilder& add_aux(LuaClassBuilder& b, const char* name, size_t offset) {
    return add_bound_object_ref_field(b, static_cast<int32_t>(offset), name);
}

void sweep_members(LuaClassBuilder& b) {
    add_ref<g_component_table_class>(b, "bodies", offsetof(BodySweepSystem, bodies));
    add_aux(b, "aux_1", offsetof(BodySweepSystem, aux_1));
    add_ref<g_component_table_class>(b, "positions", offsetof(BodySweepSystem, positions));
    add_ref<g_component_table_class>(b, "velocities", offsetof(BodySweepSystem, velocities));
    add_aux(b, "aux_2", offsetof(BodySweepSystem, aux_2));
    add_aux(b, "aux_3", offsetof(BodySweepSystem, aux_3));
    add_aux(b, "aux_4", offsetof(BodySweepSystem, aux_4));
    add_aux(b, "aux_5", offsetof(BodySweepSystem, aux_5));
    add_aux(b, "aux_6", offsetof(BodySweepSystem, aux_6));
    add_ref<g_component_table_class>(b, "sweep_stamps", offsetof(BodySweepSystem, sweep_stamps));
    add_aux(b, "aux_7", offsetof(BodySweepSystem, aux_7));
    add_aux(b, "aux_8", offsetof(BodySweepSystem, aux_8));
    add_ref<g_collision_world_class>(b, "collision_world", offsetof(BodySweepSystem, collision_world));
}

int sweep_set_callback(lua_State* L) {
    BodySweepSystem* s = sweep_self(L);
    // Checked before it is stored, so a wrong argument leaves the previous callback in place.
    luaL_checktype(L, 2, LUA_TFUNCTION);
    // Kept with the system, so that a callback that refers back to it is collected with it.
    LuaBinding::keep_script_member(L, 1, &s->callback, 2);
    return 0;
}

int sweep_get_settings(lua_State* L) {
    BodySweepSystem* s = sweep_self(L);
    return g_body_sweep_settings_class.descriptor.push(L, &g_body_sweep_settings_class.descriptor, &s->settings);
}
int sweep_set_settings(lua_State* L) {
    BodySweepSystem* s = sweep_self(L);
    const auto* from = static_cast<const BodySweepSettings*>(
        LuaBinding::to_native(L, &g_body_sweep_settings_class.descriptor, 2, nullptr));
    // assign can fail and reports it by its result, which is passed on to the script as an error.
    if (!BodySweepSettings::assign(&s->settings, *from)) luaL_error(L, "settings: out of memory");
    return 0;
}

// A table member the sweep reads: set, with elements at least `min_stride` bytes.
void check_table(lua_State* L, const ComponentTable* t, const char* name, int32_t min_stride) {
    // The stride test guards the fixed-size copies of the sweep: a positions table with 12-byte
    // elements would be overread by the 16-byte copy.
    if (!t) luaL_error(L, "BodySweepSystem.update: member '%s' is not set", name);
    if (t->stride < min_stride)
        luaL_error(L, "BodySweepSystem.update: '%s' elements of %d bytes, at least %d expected", name, t->stride,
                   min_stride);
}

// update(self, arg, dt, now, aux, world, sequence, queue, extra)
int sweep_update(lua_State* L) {
    BodySweepSystem* s = sweep_self(L);
    // Called for its check alone; the result is dropped, as it is for argument 5.
    lua_any_bound_arg(L, 2, false);
    const float dt = static_cast<float>(luaL_checknumber(L, 3));
    const int64_t now = lua_check_int64(L, 4);
    lua_any_bound_arg(L, 5, false);
    void* world = lua_any_bound_arg(L, 6, false);
    auto* sequence = static_cast<OrderSequence*>(LuaBinding::to_native(L, &g_order_sequence_class.descriptor, 7, nullptr));
    auto* queue = static_cast<OrderQueue*>(LuaBinding::to_native(L, &g_order_queue_class.descriptor, 8, nullptr));
    // Also fixes the stack height: position 9 exists even when the caller left the value out, and
    // surplus arguments are dropped.
    lua_settop(L, 9);  // the extra value is passed on as it is (nil when absent)
    check_table(L, s->bodies, "bodies", static_cast<int32_t>(sizeof(SweepBody)));
    check_table(L, s->positions, "positions", 16);
    check_table(L, s->sweep_stamps, "sweep_stamps", 8);
    // Velocities are optional; without the table all bodies are swept in place.
    if (s->velocities) check_table(L, s->velocities, "velocities", 8);
    if (!s->collision_world) luaL_error(L, "BodySweepSystem.update: member 'collision_world' is not set");
    // The numbers are the stack positions of world, sequence, queue and extra value, used to hand
    // the same script values to callbacks; the native pointers serve the orders. The arguments
    // stay on the stack for the whole call, which keeps these objects alive.
    s->run_sweep(dt, now, {L, 6, 7, 8, 9, world, sequence, queue});
    return 0;
}

const LuaMethod kSweepMethods[] = {{"set_callback", sweep_set_callback}, {"update", sweep_update}};
const LuaProperty kSweepProperties[] = {{"settings", sweep_get_settings, sweep_set_settings}};
// The queue and sequence classes are needed because update converts its arguments with their
// descriptors.
LuaBoundClass* const kSweepPrerequisites[] = {&g_component_table_class, &g_collision_world_class,
                                              &g_body_sweep_settings_class, &g_order_queue_class,
                                              &g_order_sequence_class};
const LuaClassSpec kSweepSpec{.name = "BodySweepSystem",
                              .bound = &g_body_sweep_system_class,
                              .storage = kLuaStorageObject,
                              .alignment = 8,
                              .size_of = lua_size_of<BodySweepSystem>,
                              .construct = construct_sweep,
                              .destruct = destruct_sweep,
                              .init_default = default_sweep,
                              .methods = kSweepMethods,
                              .properties = kSweepProperties,
                              .members = sweep_members,
                              .prerequisites = kSweepPrerequisites};
LUA_REGISTER_CLASS(kSweepSpec);

// PointPair(first, second): two Vec2 values.
void construct_pair(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first_arg) {
    auto* p = static_cast<PointPair*>(object);
    std::memset(p, 0, sizeof *p);
    // The pair takes two consecutive arguments, matching ctor_arg_count in its spec.
    set_vec2_member(L, first_arg, p->first);
    set_vec2_member(L, first_arg + 1, p->second);
}
// All-zero bytes are 0.0 in each float, so the default pair is two points at the origin.
void default_pair(uintptr_t, void* object) { std::memset(object, 0, sizeof(PointPair)); }
void pair_members(LuaClassBuilder& b) {
    add_vec2_field(b, offsetof(PointPair, first), "first");
    add_vec2_field(b, offsetof(PointPair, second), "second");
}
const LuaClassSpec kPairSpec = lua_value_class<PointPair>(
    {.name = "PointPair",
     .bound = &g_point_pair_class,
     .alignment = 4,
     .construct = construct_pair,
     .ctor_arg_count = 2,
     .init_default = default_pair,
     .value_size = sizeof(PointPair),
     .members = pair_members});
LUA_REGISTER_CLASS(kPairSpec);

}  // namespace
