#include "anim/cloth/cloth_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/capsule_contact.h"
#include "render/pose.h"

namespace {

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void cross3(const float* a, const float* b, float* out) {
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    out[0] = r[0], out[1] = r[1], out[2] = r[2], out[3] = 0.0f;
}
void normalize3(float* v) {
    const float sq = dot3(v, v);
    if (!(sq > 0.0f)) return;
    const float inv = 1.0f / std::sqrt(sq);
    for (int k = 0; k < 3; ++k) v[k] *= inv;
    v[3] = 0.0f;
}
float dist2(const float* a, const float* b) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot3(d, d);
}
void transform_point(const float m[16], const float p[4], float out[4]) {
    for (int k = 0; k < 4; ++k) out[k] = p[0] * m[k] + p[1] * m[4 + k] + p[2] * m[8 + k] + m[12 + k];
}
void set_xyz(float* dst, const float* src) { dst[0] = src[0], dst[1] = src[1], dst[2] = src[2]; }

}  // namespace

bool ClothParticle::add_influence(int16_t joint_index, float weight, const float inverse_bind[16]) {
    if (influence_count >= kClothInfluenceCapacity) return false;
    ClothInfluence& i = influences[influence_count++];
    i.weight = weight;
    i.joint = joint_index;
    std::memcpy(i.inverse_bind, inverse_bind, sizeof(i.inverse_bind));
    return true;
}

bool ClothParticle::add_pair(ClothParticle* a, ClothParticle* b) {
    if (pair_count >= kClothPairCapacity) return false;
    pairs[pair_count++] = {a, b};
    return true;
}

void ClothParticle::skinned_position(const Pose* pose, float out[4]) const {
    const float b[4] = {bind_position[0], bind_position[1], bind_position[2], 1.0f};
    float sum[4] = {0, 0, 0, 0};
    float total = 0.0f;
    for (int32_t i = 0; i < influence_count; ++i) {
        const ClothInfluence& inf = influences[i];
        if (inf.joint == kInvalidJoint || !pose || !pose->valid_joint(inf.joint)) continue;
        float local[4], world[4];
        transform_point(inf.inverse_bind, b, local);
        transform_point(pose->world_matrix(inf.joint), local, world);
        for (int k = 0; k < 4; ++k) sum[k] += inf.weight * world[k];
        total += inf.weight;
    }
    if (total == 0.0f) {  // nothing carries it: it stays where its target was
        std::memcpy(out, target, 16);
        return;
    }
    for (int k = 0; k < 4; ++k) out[k] = sum[k] / total;
}

bool ClothParticle::frame_axes(float x[4], float y[4], float z[4]) const {
    if (pair_count <= 0) return false;
    float n[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < pair_count; ++i) {
        const ClothParticle* a = pairs[i].a;
        const ClothParticle* b = pairs[i].b;
        if (!a || !b || !(dist2(position, a->position) > 0.0f) || !(dist2(position, b->position) > 0.0f)) continue;
        float da[4], db[4], c[4];
        for (int k = 0; k < 3; ++k) da[k] = position[k] - a->position[k], db[k] = position[k] - b->position[k];
        da[3] = db[3] = 0.0f;
        normalize3(da);
        normalize3(db);
        cross3(da, db, c);
        for (int k = 0; k < 3; ++k) n[k] += c[k];
    }
    if (!(dot3(n, n) > 0.0f) || !parent || !(dist2(position, parent->position) > 0.0f)) return false;
    for (int k = 0; k < 3; ++k) x[k] = parent->position[k] - position[k];
    x[3] = 0.0f;
    normalize3(x);
    std::memcpy(y, n, 16);
    normalize3(y);
    cross3(x, y, z);
    normalize3(z);
    return true;
}

void ClothParticle::follow_and_write_joint(Pose* pose, float h) {
    const float s = h * kClothFollowRate * follow;
    for (int k = 0; k < 3; ++k) position[k] += (target[k] - position[k]) * s;
    set_xyz(collider.position(), position);
    float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
    frame_axes(rows, rows + 4, rows + 8);
    if (joint != kInvalidJoint && pose && pose->valid_joint(joint)) std::memcpy(pose->world_matrix(joint), rows, 64);
}

void ClothParticle::write_joint_held(Pose* pose) const {
    if (joint == kInvalidJoint || !pose || !pose->valid_joint(joint)) return;
    float* m = pose->world_matrix(joint);
    float p[4];
    if (pinned)
        skinned_position(pose, p);
    else
        std::memcpy(p, position, 16);
    float rows[16];
    std::memcpy(rows, m, 64);
    set_xyz(rows + 12, p);
    frame_axes(rows, rows + 4, rows + 8);
    std::memcpy(m, rows, 64);
}

ClothColliderSlot* ClothColliderGroup::insert_slot(const ClothColliderSlot& slot, int32_t index) {
    if (count >= capacity || index < 0 || index > count) return nullptr;
    std::memmove(&slots[index + 1], &slots[index], sizeof(ClothColliderSlot) * static_cast<size_t>(count - index));
    slots[index] = slot;
    ++count;
    return &slots[index];
}

int32_t ClothColliderGroup::sphere_contacts(const SphereCollider& sphere, float (*out)[4], int32_t max) const {
    int32_t n = 0;
    const float* p = sphere.position();
    const float r2 = sphere.radius * sphere.scale;
    for (int32_t i = 0; i < sphere_count && i < count && n < max; ++i) {
        const auto* s = static_cast<const SphereCollider*>(slots[i].collider);
        if (!s) continue;
        const float* c = s->position();
        const float reach = s->radius * s->scale + r2;
        if (!(dist2(c, p) < reach * reach)) continue;
        float d[4] = {p[0] - c[0], p[1] - c[1], p[2] - c[2], 0.0f};
        normalize3(d);
        for (int k = 0; k < 3; ++k) out[n][k] = c[k] + d[k] * reach;
        out[n][3] = 0.0f;
        ++n;
    }
    return n;
}

ClothSystem::ClothSystem() {
    for (NameHashMap& m : piece_names) m.init(32, -1);
}

ClothSystem::~ClothSystem() {
    destroy_colliders();
    for (int32_t g = kClothPieceCount - 1; g >= 0; --g) colliders[g].count = 0;
    for (int32_t k = kClothPieceCount - 1; k >= 0; --k) NameListMap::release(piece_names[k]);
    clear_links();
    clear_particles();
}

void ClothSystem::clear_particles() {
    for (int32_t i = particle_count - 1; i >= 0; --i) particles[i] = ClothParticle();
    particle_count = 0;
}

void ClothSystem::destroy_colliders() {
    for (ClothColliderGroup& g : colliders) {
        for (int32_t i = 0; i < g.count; ++i) {
            delete g.slots[i].collider;
            g.slots[i].collider = nullptr;
        }
        g.count = 0;
        g.sphere_count = 0;
    }
    extra_collider = nullptr;
}

void ClothSystem::clear_links() {
    for (int32_t i = link_count - 1; i >= 0; --i) name_release_and_clear(links[i].preset_name);
    link_count = 0;
}

ClothParticle* ClothSystem::add_particle() {
    if (particle_count >= particle_capacity) return nullptr;
    ClothParticle* p = &particles[particle_count++];
    *p = ClothParticle();
    return p;
}

ClothLink* ClothSystem::add_link() {
    if (link_count >= link_capacity) return nullptr;
    ClothLink* l = &links[link_count++];
    *l = ClothLink();
    return l;
}

void ClothSystem::reset_to_pose(Pose* pose) {
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        float s[4];
        p.skinned_position(pose, s);
        std::memcpy(p.target, s, 16);
        std::memcpy(p.previous_target, s, 16);
        std::memcpy(p.position, s, 16);
        std::memcpy(p.previous, s, 16);
        set_xyz(p.collider.position(), s);
    }
}

void ClothSystem::update(void* context, Pose* pose, float dt) {
    if (model_pose) pose = model_pose;
    if (!enabled || particle_count <= 0) return;
    if (frozen) {
        for (int32_t i = 0; i < particle_count; ++i) particles[i].write_joint_held(pose);
        return;
    }
    const bool started = apply_root_motion(pose);
    update_colliders(context, pose);
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        std::memcpy(p.previous_target, p.target, 16);
        p.skinned_position(pose, p.target);
        if (!started) {
            std::memcpy(p.position, p.target, 16);
            std::memcpy(p.previous, p.target, 16);
        }
    }
    time_sum += dt;
    float h = 0.0f;
    if (dt != 0.0f) {
        ++frame_count;
        h = std::max(std::min(time_sum / static_cast<float>(frame_count), kClothMaxStep), kClothMinStep);
    }
    if (started) {
        integrate(h, dt > kClothCarryThreshold);
        for (int32_t it = 0; it < kClothIterations; ++it) {
            update_colliders(context, pose);
            solve_links();
            resolve_collisions();
        }
    }
    for (int32_t i = 0; i < particle_count; ++i) particles[i].follow_and_write_joint(pose, h);
    if (simulating) return;
    if (countdown != -1) countdown -= static_cast<int64_t>(static_cast<double>(dt) * 1000000.0);
    if (countdown > 0) return;
    simulating = true;
    countdown = -1;
    request_settle();
}

void ClothSystem::settle(void* context, Pose* pose, float dt) {
    // A step that is not positive would never use the settle time up: nothing runs.
    if (particle_count > 0 && enabled && dt > 0.0f) {
        reset_to_pose(model_pose ? model_pose : pose);
        do {
            update(context, pose, dt);
            settle_time -= dt;
        } while (!(settle_time < 0.0f));
        settle_time = kClothSettleTime;
    }
    clear_settle_request();
}

void ClothSystem::integrate(float h, bool carry) {
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        if (p.position[0] == p.target[0] && p.position[1] == p.target[1] && p.position[2] == p.target[2]) continue;
        if (p.pinned) {
            std::memcpy(p.position, p.target, 16);
            continue;
        }
        float base[4];
        for (int k = 0; k < 4; ++k) base[k] = p.position[k] + (carry ? p.target[k] - p.previous_target[k] : 0.0f);
        float next[4];
        for (int k = 0; k < 4; ++k)
            next[k] = (p.position[k] - p.previous[k]) * (1.0f - p.damping) + base[k] + kClothGravity[k] * p.gravity * h * h;
        std::memcpy(p.previous, base, 16);
        std::memcpy(p.position, next, 16);
        p.last_step = h;
    }
}

void ClothSystem::solve_links() {
    for (int32_t i = 0; i < link_count; ++i) {
        ClothLink& l = links[i];
        if (!l.anchor || !l.target) continue;  // an end left unbound
        const float* a = l.anchor;
        float* b = l.target;
        const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float sq = dot3(d, d);
        if (!(sq > 0.0f)) continue;
        const float len = std::sqrt(sq);
        const float lower = l.rest_length - l.rest_length * l.compress;
        const float upper = l.rest_length + l.rest_length * l.stretch;
        float s = l.boosted ? (1.0f + l.boost) * l.stiffness : l.stiffness;
        s = std::clamp(s, 0.0f, 1.0f);
        float wanted;
        if (len < lower)
            wanted = lower;
        else if (len > upper)
            wanted = upper;
        else
            continue;
        for (int k = 0; k < 3; ++k) {
            const float goal = a[k] + d[k] / len * wanted;
            b[k] += (goal - b[k]) * kClothLinkCorrection * s;
        }
    }
}

void ClothSystem::resolve_collisions() {
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        if (p.pinned) continue;
        float* cp = p.collider.position();
        set_xyz(cp, p.position);
        p.collided = false;
        const ClothColliderGroup& group = colliders[std::clamp(p.piece, 0, kClothPieceCount - 1)];
        int32_t n = group.sphere_contacts(p.collider, contacts, kClothContactCapacity);
        const float r = p.collider.radius * p.collider.scale;
        for (int32_t s = group.sphere_count; s < group.count && n < kClothContactCapacity; ++s) {
            const ClothColliderSlot& slot = group.slots[s];
            if (!slot.collider || slot.collider->type != RigComponent::kCapsule) continue;
            float closest[4], surface[4], normal[4];
            if (!capsule_sphere_contact(p.position, r, slot.end_a, slot.end_b, slot.radius, closest, surface, normal))
                continue;
            for (int k = 0; k < 3; ++k) contacts[n][k] = surface[k] + normal[k] * r;
            contacts[n][3] = 0.0f;
            ++n;
        }
        if (n <= 0) continue;
        int32_t best = 0;
        for (int32_t c = 1; c < n; ++c)
            if (dist2(contacts[c], p.position) > dist2(contacts[best], p.position)) best = c;
        p.collided = true;
        std::memcpy(p.collider.previous, cp, 16);
        set_xyz(cp, contacts[best]);
        std::memset(p.collider.motion, 0, 16);
        set_xyz(p.position, cp);
        set_xyz(p.previous, cp);
    }
}

bool ClothSystem::apply_root_motion(Pose* pose) {
    float r[4] = {0, 0, 0, 0};
    if (pose && pose->valid_joint(kClothReferenceJoint)) std::memcpy(r, pose->world_matrix(kClothReferenceJoint) + 12, 16);
    float delta[4];
    for (int k = 0; k < 4; ++k) delta[k] = r[k] - reference_position[k];
    delta[3] = 0.0f;
    std::memcpy(reference_position, r, 16);
    int16_t root = root_joint;
    if ((!pose || !pose->valid_joint(root)) && pose) root = pose->find_joint(kRootJointName);
    if (pose && pose->valid_joint(root)) std::memcpy(root_matrix, pose->world_matrix(root), 64);
    for (int32_t i = 0; i < particle_count; ++i)
        for (int k = 0; k < 3; ++k) {
            particles[i].position[k] += delta[k] * root_motion_factor;
            particles[i].previous[k] += delta[k] * root_motion_factor;
        }
    if (dot3(delta, delta) > kClothJumpThreshold) {
        for (int32_t i = 0; i < particle_count; ++i) {
            ClothParticle& p = particles[i];
            if (p.pinned) {
                float s[4];
                p.skinned_position(pose, s);
                std::memcpy(p.position, s, 16);
                std::memcpy(p.previous, s, 16);
            } else {
                for (int k = 0; k < 3; ++k) {
                    p.position[k] += delta[k] * (1.0f - root_motion_factor);
                    p.previous[k] += delta[k] * (1.0f - root_motion_factor);
                }
            }
        }
        if (!settle_pending) request_settle();
    }
    return simulating;
}

void ClothSystem::update_colliders(void*, Pose* pose) {
    if (!pose) return;
    for (ClothColliderGroup& g : colliders) {
        for (int32_t i = 0; i < g.count; ++i) {
            ClothColliderSlot& slot = g.slots[i];
            RigComponent* c = slot.collider;
            if (!c || !pose->valid_joint(slot.joint)) continue;
            if (i < g.sphere_count) {
                c->place_on_joint(pose->world_matrix(slot.joint));
            } else if (c->type == RigComponent::kCapsule) {
                c->place_on_joint(pose->world_matrix(slot.joint));
                const auto* cap = static_cast<const CapsuleCollider*>(c);
                const float half = cap->length * 0.5f;
                const float* axis = c->world + 4;
                const float* pos = c->position();
                for (int k = 0; k < 3; ++k) {
                    slot.end_b[k] = pos[k] + axis[k] * half;
                    slot.end_a[k] = pos[k] - axis[k] * half;
                }
                slot.end_a[3] = slot.end_b[3] = 0.0f;
                slot.radius = cap->radius * c->scale;
            }
            // Mesh colliders and the definition's own collider take no placement here.
        }
    }
}
