/*
 * Corrects pairs of rigid bodies by writing their velocities; positions are read here and never
 * moved. A BodyLink sits on lists through its hooks and leaves them when destroyed, and its two
 * body pointers are what the joint and the spring work on. The joint needs attach before solve,
 * because attach fixes the anchor, rest distance and start position that solve measures against.
 * The spring keeps nothing between calls and changes body_a only. Linear velocity goes through a
 * setter that clamps it and raises a flag, while impulses add to spin directly.
 */
#include "script/modules/body_links.h"

#include <cmath>
#include <cstring>
#include <new>

#include "script/binding/lua_class.h"
#include "script/binding/vector_math.h"

namespace {
float length3(const float* v) {
    const float l2 = vec3_dot(v, v);
    return l2 < kBodyEpsilon * kBodyEpsilon ? 0.0f : std::sqrt(l2);
}
// Unit vector by a reciprocal refined once; zero for a zero vector.
void unit3(const float* v, float* out) {
    const float l2 = vec3_dot(v, v);
    float r = 0.0f;
    if (l2 > 0.0f) {
        r = 1.0f / std::sqrt(l2);
        r = r * (1.5f - 0.5f * l2 * r * r);
    }
    out[0] = v[0] * r, out[1] = v[1] * r, out[2] = v[2] * r, out[3] = 0.0f;
}
// (r x j) as a row vector times the inverse inertia rows.
void angular_of(const PhysicsBody& b, const float* r, const float* j, float* out) {
    float c[3];
    vec3_cross(c, r, j);
    for (int k = 0; k < 3; ++k) out[k] = c[0] * b.inverse_inertia[k] + c[1] * b.inverse_inertia[4 + k] + c[2] * b.inverse_inertia[8 + k];
}
}  // namespace

void transform_point(const float q[4], const float t[4], const float v[4], float out[4]) {
    // u is q x v + w v, and the sum below expands the quaternion product for a unit q. A half turn
    // about the third axis, q = (0,0,1,0), takes (1,0,0) to t + (-1,0,0).
    float u[3], c[3], uu[3];
    vec3_cross(c, q, v);
    for (int k = 0; k < 3; ++k) u[k] = c[k] + q[3] * v[k];
    vec3_cross(uu, q, u);
    const float qv = vec3_dot(q, v);
    for (int k = 0; k < 3; ++k) out[k] = t[k] + q[3] * u[k] + qv * q[k] + uu[k];
    out[3] = t[3];
}

void PhysicsBody::set_linear_velocity(const float v[4]) {
    // The input is compared before clamping: 80 is stored as 50, so setting 80 again still counts
    // as a change and raises the flag.
    if (v[0] == linear_velocity[0] && v[1] == linear_velocity[1] && v[2] == linear_velocity[2]) return;
    for (int k = 0; k < 4; ++k) linear_velocity[k] = clamp_range(v[k], kBodyVelocityMin, kBodyVelocityMax);
    velocity_changed = 1;
}
void PhysicsBody::set_angular_velocity(const float w[4]) {
    for (int k = 0; k < 4; ++k) angular_velocity[k] = clamp_range(w[k], kBodyVelocityMin, kBodyVelocityMax);
}
void PhysicsBody::set_pivot(const float local[4]) {
    // pivot_world is worked out only when the local pivot changes, from the rotation and position
    // of that moment.
    if (local[0] == pivot_local[0] && local[1] == pivot_local[1] && local[2] == pivot_local[2]) return;
    std::memcpy(pivot_local, local, 16);
    transform_point(rotation, position, pivot_local, pivot_world);
}
void PhysicsBody::apply_impulse(const float j[4], const float p[4]) {
    float v[4];
    for (int k = 0; k < 4; ++k) v[k] = linear_velocity[k] + j[k] * inverse_mass;
    set_linear_velocity(v);
    const float r[3] = {p[0] - pivot_world[0], p[1] - pivot_world[1], p[2] - pivot_world[2]};
    float a[3];
    angular_of(*this, r, j, a);
    for (int k = 0; k < 3; ++k) angular_velocity[k] += a[k];
}

BodyLink::~BodyLink() {
    for (Hook& h : hooks) {
        if (!h.prev_next) continue;
        if (h.next) h.next->hooks[&h - hooks].prev_next = h.prev_next;
        *h.prev_next = h.next;
        h.prev_next = nullptr;
        h.next = nullptr;
    }
}

// The hook must be free: linking does not first take it off another list.
void BodyLink::link(int k, BodyLink** head) {
    Hook& h = hooks[k];
    h.next = *head;
    if (*head) (*head)->hooks[k].prev_next = &h.next;
    // Pointing at the head variable lets the destructor remove a first element like any other. The
    // head must therefore stay at this address while objects are linked.
    h.prev_next = head;
    *head = this;
}

void BodyLink::contact_velocity(const ContactRecord& c, const float centre[4], float* normal_speed, float* separation) const {
    if (!body_a) {
        *normal_speed = *separation = 0.0f;
        return;
    }
    const float r[3] = {c.point[0] - centre[0], c.point[1] - centre[1], c.point[2] - centre[2]};
    float w[3];
    vec3_cross(w, body_a->angular_velocity, r);
    float a[3];
    for (int k = 0; k < 3; ++k) a[k] = body_a->linear_velocity[k] + w[k];
    *normal_speed = vec3_dot(c.normal, a);
    // Signed along the normal: with normal (0,1,0), a point at height 2 and a second point at 1.5
    // give -0.5.
    const float d[3] = {c.second[0] - c.point[0], c.second[1] - c.point[1], c.second[2] - c.point[2]};
    *separation = vec3_dot(c.normal, d);
}

void BodyJoint::attach() {
    if (!body_a || !body_b) return;
    PhysicsBody& a = *body_a;
    PhysicsBody& b = *body_b;
    std::memcpy(start_position_a, a.position, 16);
    // The anchor is the midpoint, so bodies 4 apart get a rest distance of 2.
    for (int k = 0; k < 3; ++k) anchor[k] = (a.position[k] + b.position[k]) * 0.5f;
    anchor[3] = 0.0f;
    const float oa[3] = {anchor[0] - a.position[0], anchor[1] - a.position[1], anchor[2] - a.position[2]};
    rest_distance = length3(oa);
    for (PhysicsBody* body : {&a, &b}) {
        const float o[3] = {anchor[0] - body->position[0], anchor[1] - body->position[1], anchor[2] - body->position[2]};
        const float local[4] = {o[2], o[0], o[1], o[0]};
        body->set_pivot(local);
    }
}

void BodyJoint::solve() {
    if (!body_a || !body_b) return;
    PhysicsBody& a = *body_a;
    PhysicsBody& b = *body_b;
    const float to_anchor[3] = {anchor[0] - a.position[0], anchor[1] - a.position[1], anchor[2] - a.position[2]};
    const float f = length3(to_anchor);
    float m[4];
    unit3(to_anchor, m);
    // The speed is the distance error: with rest distance 2, a body 3 away moves toward the anchor
    // at 1, and one 1.5 away moves off at 0.5.
    const float v[4] = {m[0] * (f - rest_distance), m[1] * (f - rest_distance), m[2] * (f - rest_distance), 0.0f};
    a.set_linear_velocity(v);
    const float from_b[3] = {anchor[0] - b.position[0], anchor[1] - b.position[1], anchor[2] - b.position[2]};
    float ub[4];
    unit3(from_b, ub);
    // Rounding can push the dot product past 1, where acos gives NaN, hence the clamp. Bodies on
    // opposite sides of the anchor give 180 degrees.
    const float theta = std::acos(clamp_range(vec3_dot(ub, m), -1.0f, 1.0f)) * 57.2957795f;
    const bool in_range = start_position_a[2] - a.position[2] >= 0.0f && theta + kBodyAngleTolerance >= angle_min &&
                          theta - kBodyAngleTolerance <= angle_max;
    float wa[4], wb[4];
    if (in_range) {
        for (int k = 0; k < 4; ++k) wa[k] = axis_mask[k] * a.angular_velocity[k], wb[k] = axis_mask[k] * b.angular_velocity[k];
    } else {
        // Out of range, body_a's spin is reversed and halved and body_b's is stopped. A body_a
        // without spin gets the default spin instead, so 0.1 on the second axis becomes -0.05
        // where the mask is 1.
        const bool zero = a.angular_velocity[0] == 0.0f && a.angular_velocity[1] == 0.0f && a.angular_velocity[2] == 0.0f &&
                          a.angular_velocity[3] == 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float w = zero ? kBodyDefaultSpin[k] : a.angular_velocity[k];
            wa[k] = axis_mask[k] * -w * kBodyBounce;
            wb[k] = 0.0f;
        }
    }
    a.set_angular_velocity(wa);
    b.set_angular_velocity(wb);
}

void BodySpring::anchor_world_a(float out[4]) const { transform_point(body_a->rotation, body_a->position, anchor_a, out); }
void BodySpring::anchor_world_b(float out[4]) const { transform_point(body_b->rotation, body_b->position, anchor_b, out); }

void BodySpring::solve() {
    if (!body_a || !body_b) return;
    PhysicsBody& a = *body_a;
    float o[4];
    anchor_world_a(o);
    const float d3[3] = {body_b->position[0] - o[0], body_b->position[1] - o[1], body_b->position[2] - o[2]};
    const float d = length3(d3);
    // Written as negated tests so that a NaN distance also returns here.
    if (!(d > 0.0f) || !(d > slack)) return;
    // The stretch past slack is capped at 1: slack 2 and stiffness 4 give 2 at distance 2.5 and 4
    // at distance 10.
    const float s = clamp_range(d - slack, 0.0f, 1.0f) * stiffness;
    float g[4];
    unit3(d3, g);
    for (float& x : g) x *= s;
    float v[4];
    for (int k = 0; k < 4; ++k) v[k] = a.linear_velocity[k] + g[k] * a.inverse_mass;
    a.set_linear_velocity(v);
    const float r[3] = {o[0] - a.pivot_world[0], o[1] - a.pivot_world[1], o[2] - a.pivot_world[2]};
    float w[3];
    angular_of(a, r, g, w);
    for (int k = 0; k < 3; ++k) a.angular_velocity[k] += w[k];
}

// ---- Script class ----
LuaBoundClass g_body_spring_class;
namespace {
// A new spring has no bodies, so solve returns at once until both pointers are set.
void construct_spring(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) BodySpring(); }
const LuaClassSpec kSpringSpec{.name = "BodySpring",
                               .bound = &g_body_spring_class,
                               .storage = kLuaStorageObject,
                               .alignment = 8,
                               .size_of = lua_size_of<BodySpring>,
                               .construct = construct_spring,
                               .destruct = lua_destruct<BodySpring>};
LUA_REGISTER_CLASS(kSpringSpec);
}  // namespace
