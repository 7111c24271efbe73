/*
 * Simulates cloth as particles held together by distance links and pushed out of colliders, then
 * writes the result into the pose's joints. In update, begin_frame applies the root's motion,
 * places colliders, skins the targets and integrates; run_rounds repeats link and collision
 * passes; end_frame pulls the particles towards their targets and writes the joints. The rounds
 * read tables gathered by prepare_link_lanes and prepare_collisions, so those must run first.
 * Positions are worked on in the compact lane_positions when the links allow it, otherwise in the
 * particles themselves. settle restarts from the pose and calls update until its time is used up.
 */
#include "anim/cloth/cloth_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <emmintrin.h>

#include "anim/skinning/skinning.h"
#include "geometry/capsule_contact.h"
#include "script/binding/fatal_error.h"
#include "render/pose.h"
#include "script/binding/vector_math.h"

namespace {

// The cross product with its fourth lane cleared.
void cross3(const float* a, const float* b, float* out) {
    vec3_cross(out, a, b);
    out[3] = 0.0f;
}
void normalize3(float* v) {
    const float sq = vec3_dot(v, v);
    // A zero or NaN length leaves the vector as it is, fourth lane included; callers rely on a
    // zero offset staying zero.
    if (!(sq > 0.0f)) return;
    const float inv = 1.0f / std::sqrt(sq);
    for (int k = 0; k < 3; ++k) v[k] *= inv;
    v[3] = 0.0f;
}
float dist2(const float* a, const float* b) {
    const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return vec3_dot(d, d);
}
// p (w taken as 1) x m, four lanes at once.
inline void transform_point(const float m[16], const float p[4], float out[4]) {
    __m128 v = _mm_mul_ps(_mm_set1_ps(p[0]), _mm_loadu_ps(m));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(p[1]), _mm_loadu_ps(m + 4)));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_set1_ps(p[2]), _mm_loadu_ps(m + 8)));
    _mm_storeu_ps(out, _mm_add_ps(v, _mm_loadu_ps(m + 12)));
}
// Leaves the fourth lane of dst as it was.
void set_xyz(float* dst, const float* src) { dst[0] = src[0], dst[1] = src[1], dst[2] = src[2]; }

}  // namespace

// The matrix is copied, so the caller's may go away afterwards. Returns false, storing nothing,
// when the fixed array is full.
bool ClothParticle::add_influence(int16_t joint_index, float weight, const float inverse_bind[16]) {
    if (influence_count >= kClothInfluenceCapacity) return false;
    ClothInfluence& i = influences[influence_count++];
    i.weight = weight;
    i.joint = joint_index;
    std::memcpy(i.inverse_bind, inverse_bind, sizeof(i.inverse_bind));
    return true;
}

// Pairs keep the addresses of particles, so those particles must stay in place while a pair refers
// to them.
bool ClothParticle::add_pair(ClothParticle* a, ClothParticle* b) {
    if (pair_count >= kClothPairCapacity) return false;
    pairs[pair_count++] = {a, b};
    return true;
}

// Weighted mean of the bind position as carried by the usable joints. Dividing by the weight
// actually summed makes up for a missing joint: with weights 0.75 and 0.25 and the second joint
// invalid, 0.75 w / 0.75 gives w, the first joint's position.
void ClothParticle::skinned_position(const Pose* pose, float out[4]) const {
    const float b[4] = {bind_position[0], bind_position[1], bind_position[2], 1.0f};
    float sum[4] = {0, 0, 0, 0};
    float total = 0.0f;
    for (int32_t i = 0; i < influence_count; ++i) {
        const ClothInfluence& inf = influences[i];
        if (inf.joint == kInvalidJoint || !pose || !pose->valid_joint(inf.joint)) continue;
        float local[4], world[4];
        // From bind space into the joint's own space, then out through the joint's current world
        // matrix.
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

// Builds a joint frame from the neighbours: x points to the parent, y is the summed normal of the
// pairs and z is perpendicular to both. When a direction cannot be found it returns false before
// writing any output; both callers depend on the axes they passed in staying intact then.
bool ClothParticle::frame_axes(float x[4], float y[4], float z[4]) const {
    if (pair_count <= 0) return false;
    float n[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < pair_count; ++i) {
        const ClothParticle* a = pairs[i].a;
        const ClothParticle* b = pairs[i].b;
        // A neighbour on the same spot gives no direction; the negated comparisons drop NaN
        // distances as well.
        if (!a || !b || !(dist2(position, a->position) > 0.0f) || !(dist2(position, b->position) > 0.0f)) continue;
        float da[4], db[4], c[4];
        for (int k = 0; k < 3; ++k) da[k] = position[k] - a->position[k], db[k] = position[k] - b->position[k];
        da[3] = db[3] = 0.0f;
        normalize3(da);
        normalize3(db);
        // Both edges have unit length, so a pair counts by the sine of its angle and not by how
        // far away its neighbours lie.
        cross3(da, db, c);
        for (int k = 0; k < 3; ++k) n[k] += c[k];
    }
    // Pair normals can cancel each other out, which leaves n at zero and y without a direction.
    if (!(vec3_dot(n, n) > 0.0f) || !parent || !(dist2(position, parent->position) > 0.0f)) return false;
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
    // Moves by the fraction s of the remaining way: from 0 towards 8 with s = 0.25 gives 2. A step
    // h of zero leaves the particle in place, though its joint is still written.
    const float s = h * kClothFollowRate * follow;
    for (int k = 0; k < 3; ++k) position[k] += (target[k] - position[k]) * s;
    set_xyz(collider.position(), position);
    // Starts as identity axes at the particle, which is what the joint gets when frame_axes fails.
    float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, position[0], position[1], position[2], 1};
    frame_axes(rows, rows + 4, rows + 8);
    if (joint != kInvalidJoint && pose && pose->valid_joint(joint)) std::memcpy(pose->world_matrix(joint), rows, 64);
}

// Writes the joint of frozen cloth without simulating. Unlike follow_and_write_joint it starts
// from the joint's present matrix, so the present axes stay when frame_axes fails. A pinned
// particle takes its place from the pose, but its stored position is not changed.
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

// An index equal to count appends. sphere_count is left alone, yet other methods take the first
// sphere_count slots to be spheres and cast them, so a caller that inserts a sphere has to keep
// that order and count itself.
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
    // A scaled radius, not a square, in spite of the name.
    const float r2 = sphere.radius * sphere.scale;
    for (int32_t i = 0; i < sphere_count && i < count && n < max; ++i) {
        const auto* s = static_cast<const SphereCollider*>(slots[i].collider);
        if (!s) continue;
        const float* c = s->position();
        const float reach = s->radius * s->scale + r2;
        // Squares are compared to save a root. With the centre at 0, the point at 3 and radii of 2
        // each, reach is 4, 9 < 16 holds and the contact lands at 4.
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
    // add_particle constructs over this storage without destroying what was there, so old contents
    // are replaced here first.
    for (int32_t i = particle_count - 1; i >= 0; --i) particles[i] = ClothParticle();
    particle_count = 0;
}

// The slots own their colliders, so they are deleted here and the pointers cleared; extra_collider
// gets no delete of its own.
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
    // The name references have to be given back before the count is reset, since add_link
    // constructs over the old links.
    for (int32_t i = link_count - 1; i >= 0; --i) name_release_and_clear(links[i].preset_name);
    link_count = 0;
}

ClothParticle* ClothSystem::add_particle() {
    // The storage is not moved to make room, so pointers that links and pairs hold to earlier
    // particles stay valid. Null when full.
    if (particle_count >= particle_capacity) return nullptr;
    return new (&particles[particle_count++]) ClothParticle();
}

ClothLink* ClothSystem::add_link() {
    if (link_count >= link_capacity) return nullptr;
    ClothLink* l = new (&links[link_count++]) ClothLink();
    return l;
}

// Puts the particles on their skinned positions at rest: position and previous are equal, so
// integrate sees no speed, and both targets are equal, so it has no target motion to carry.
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

bool ClothSystem::begin_frame(void* context, Pose*& pose, float dt, float* h, bool* started) {
    // pose is a reference, so the rounds and end_frame get the replacement too.
    if (model_pose) pose = model_pose;
    if (!enabled || particle_count <= 0) return false;
    // Frozen cloth, as during playback: the positions set from outside still reach the joints, but
    // no simulation state advances.
    if (frozen) {
        for (int32_t i = 0; i < particle_count; ++i) particles[i].write_joint_held(pose);
        return false;
    }
    *started = apply_root_motion(pose);
    update_colliders(context, pose);
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        // Saved before the target is overwritten, because integrate carries particles by the
        // difference of the two.
        std::memcpy(p.previous_target, p.target, 16);
        p.skinned_position(pose, p.target);
        // Until the simulation starts, the particles sit on their targets without speed.
        if (!*started) {
            std::memcpy(p.position, p.target, 16);
            std::memcpy(p.previous, p.target, 16);
        }
    }
    // The step is the mean of the frame times counted so far, held between two limits, which evens
    // out a single slow frame: 0.05 over 2 frames gives 0.025 before the limits. A dt of zero does
    // not raise the frame count and gives h = 0.
    time_sum += dt;
    *h = 0.0f;
    if (dt != 0.0f) {
        ++frame_count;
        *h = std::max(std::min(time_sum / static_cast<float>(frame_count), kClothMaxStep), kClothMinStep);
    }
    // Needs this frame's targets, so it comes after the loop that skins them.
    if (*started) integrate(*h, dt > kClothCarryThreshold);
    return true;
}

void ClothSystem::end_frame(Pose* pose, float h, float dt) {
    for (int32_t i = 0; i < particle_count; ++i) particles[i].follow_and_write_joint(pose, h);
    if (simulating) return;
    // The countdown runs in millionths of dt's unit: 1000000 with dt = 0.5 is used up on the
    // second frame. A value of -1 takes no subtraction and starts the simulation at once.
    if (countdown != -1) countdown -= static_cast<int64_t>(static_cast<double>(dt) * 1000000.0);
    if (countdown > 0) return;
    simulating = true;
    countdown = -1;
    request_settle();
}

void ClothSystem::update(void* context, Pose* pose, float dt) {
    float h = 0.0f;
    bool started = false;
    if (!begin_frame(context, pose, dt, &h, &started)) return;
    // end_frame is called even before the simulation has started, because the countdown to that
    // start advances there.
    if (started) run_rounds(context, pose);
    end_frame(pose, h, dt);
}

void ClothSystem::run_rounds(void* context, Pose* pose) {
    // Spheres and capsules were placed by begin_frame and nothing in the rounds moves a joint or
    // a collider's own transform, so placing them again each round would give the same values:
    // only mesh colliders are skinned anew per round, and the push-out data is read once.
    prepare_collisions();
    bool meshes = true;
    // False when some link end is not a particle's position. The lanes cannot express such a link,
    // so these rounds go through the links' own pointers.
    if (!prepare_link_lanes()) {
        for (int32_t it = 0; it < kClothIterations; ++it) {
            // Turns false after a first round that finds no mesh collider, which spares the later
            // rounds the walk over the groups.
            if (meshes) meshes = update_mesh_colliders(context, pose);
            solve_links_in_place();
            collide_round(nullptr);
        }
        return;
    }
    // Every round works on the compact positions: copied in once, out once after the last.
    float (*pos)[4] = lane_positions;
    // lane_positions is read and written with aligned instructions, the particles with unaligned
    // ones.
    for (int32_t i = 0; i < particle_count; ++i) _mm_store_ps(pos[i], _mm_loadu_ps(particles[i].position));
    for (int32_t it = 0; it < kClothIterations; ++it) {
        if (meshes) meshes = update_mesh_colliders(context, pose);
        // Links come before colliders, so a round ends with the push-out and not with a link
        // pulling a particle back in.
        solve_link_round(pos);
        collide_round(pos);
    }
    for (int32_t i = 0; i < particle_count; ++i) _mm_storeu_ps(particles[i].position, _mm_load_ps(pos[i]));
}

void ClothSystem::settle(void* context, Pose* pose, float dt) {
    // A step that is not positive would never use the settle time up: nothing runs.
    if (particle_count > 0 && enabled && dt > 0.0f) {
        // The same choice of pose as in begin_frame, so the reset and the updates agree.
        reset_to_pose(model_pose ? model_pose : pose);
        do {
            update(context, pose, dt);
            // The loop ends once the time drops below zero: 1.0 with dt = 0.25 takes five updates,
            // since exactly 0 still goes on.
            settle_time -= dt;
        } while (!(settle_time < 0.0f));
        settle_time = kClothSettleTime;
    }
    // Cleared last, so a request raised by the updates above, for example when end_frame starts
    // the simulation, does not lead to another settle.
    clear_settle_request();
}

void ClothSystem::integrate(float h, bool carry) {
    for (int32_t i = 0; i < particle_count; ++i) {
        ClothParticle& p = particles[i];
        // A particle exactly on its target is left out altogether: it gets no gravity, and
        // previous and last_step keep their values.
        if (p.position[0] == p.target[0] && p.position[1] == p.target[1] && p.position[2] == p.target[2]) continue;
        if (p.pinned) {
            std::memcpy(p.position, p.target, 16);
            continue;
        }
        float base[4];
        // Verlet step with the speed held as position minus previous. Position 2, previous 1,
        // damping 0.25 and no gravity give 0.75 + 2 = 2.75. When carry adds a target motion of 1,
        // base is 3 and the result 3.75.
        for (int k = 0; k < 4; ++k) base[k] = p.position[k] + (carry ? p.target[k] - p.previous_target[k] : 0.0f);
        float next[4];
        for (int k = 0; k < 4; ++k)
            next[k] = (p.position[k] - p.previous[k]) * (1.0f - p.damping) + base[k] + kClothGravity[k] * p.gravity * h * h;
        // previous becomes base and not the old position, so carried motion does not turn into
        // speed: in both examples the difference left for the next step is 0.75.
        std::memcpy(p.previous, base, 16);
        std::memcpy(p.position, next, 16);
        p.last_step = h;
    }
}

namespace {

// One link: the target end back into [rest (1 - c), rest (1 + s)], four lanes per end (x, y, z
// and a w lane the mask keeps out). A link inside its band is told apart by the squared
// length, so only links that move take a root and a division; the moved end goes straight to
// b + d (wanted / length - 1) s.
inline void solve_link(ClothLink& l) {
    if (!l.anchor || !l.target) return;  // an end left unbound
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 a = _mm_loadu_ps(l.anchor);
    const __m128 b = _mm_loadu_ps(l.target);
    const __m128 d = _mm_and_ps(_mm_sub_ps(b, a), xyz);
    __m128 sq4 = _mm_mul_ps(d, d);
    // Horizontal sum: the first lane becomes xx + yy and the third zz + 0; the next line adds
    // those two.
    sq4 = _mm_add_ps(sq4, _mm_shuffle_ps(sq4, sq4, _MM_SHUFFLE(2, 3, 0, 1)));
    sq4 = _mm_add_ss(sq4, _mm_movehl_ps(sq4, sq4));
    const float sq = _mm_cvtss_f32(sq4);
    // Ends on the same spot give no direction to move along.
    if (!(sq > 0.0f)) return;
    const float lower = l.rest_length - l.rest_length * l.compress;
    const float upper = l.rest_length + l.rest_length * l.stretch;
    float wanted;
    // The sign tests are needed because squaring loses the sign: a lower limit of -1 would
    // otherwise act like 1. Rest length 2, compress 0.5 and stretch 0.25 give the band 1 to 2.5; a
    // length of 3 has 9 > 6.25, so wanted is 2.5.
    if (lower > 0.0f && sq < lower * lower)
        wanted = lower;
    else if (upper < 0.0f || sq > upper * upper)
        wanted = upper;
    else
        return;
    // A boost can raise the stiffness past 1: 0.75 with a boost of 1 gives 1.5, which is clamped
    // to 1 before the common factor is applied.
    float s = l.boosted ? (1.0f + l.boost) * l.stiffness : l.stiffness;
    s = std::clamp(s, 0.0f, 1.0f) * kClothLinkCorrection;
    // (wanted / length - 1) s as wanted s / length - s: one product fewer after the root.
    const float c = (wanted * s) / _mm_cvtss_f32(_mm_sqrt_ss(sq4)) - s;
    // The target end alone moves. With length 3, wanted 2.5 and s = 0.5, c is 1.25 / 3 - 0.5,
    // about -0.083, which shortens the link by 0.25, half its excess. The fourth lane of d is
    // zero, so the target keeps its own.
    _mm_storeu_ps(l.target, _mm_add_ps(b, _mm_mul_ps(d, _mm_set1_ps(c))));
}

}  // namespace

void ClothSystem::solve_links_in_place() {
    // Links are solved in order and a later one sees the ends that earlier ones moved, so changing
    // the order changes the result.
    for (int32_t i = 0; i < link_count; ++i) solve_link(links[i]);
}

void ClothSystem::solve_links() {
    if (prepare_link_lanes())
        solve_link_lanes();
    else
        solve_links_in_place();
}

// Turns the links into particle indices and ready-made limits for solve_link_round. On false the
// lanes are partly rewritten while lane_count is still the old one, so they must not be used;
// callers then go through solve_links_in_place.
bool ClothSystem::prepare_link_lanes() {
    constexpr size_t kStride = sizeof(ClothParticle);
    const auto* first = reinterpret_cast<const unsigned char*>(particles[0].position);
    // The particle whose position the end is, or -1; first tried: the particle the same lane
    // held last time (links seldom change between frames).
    auto particle_of = [&](const float* end, int32_t last) -> int32_t {
        // The unsigned cast turns a negative index into a huge one, so one comparison covers both
        // bounds.
        if (static_cast<uint32_t>(last) < static_cast<uint32_t>(particle_count) && end == particles[last].position)
            return last;
        const auto* at = reinterpret_cast<const unsigned char*>(end);
        if (at < first) return -1;
        const size_t offset = static_cast<size_t>(at - first);
        const size_t i = offset / kStride;
        // The address must fall exactly on a position field: if the stride were 400, offset 800
        // would be particle 2 and offset 804 no particle.
        return offset % kStride == 0 && i < static_cast<size_t>(particle_count) ? static_cast<int32_t>(i) : -1;
    };
    LinkLanes& ln = lanes;
    int32_t n = 0;
    for (int32_t i = 0; i < link_count; ++i) {
        const ClothLink& l = links[i];
        if (!l.anchor || !l.target) continue;  // an end left unbound: never moves anything
        const int32_t a = particle_of(l.anchor, ln.a[n]), b = particle_of(l.target, ln.b[n]);
        if (a < 0 || b < 0) return false;
        ln.a[n] = a;
        ln.b[n] = b;
        const float lower = l.rest_length - l.rest_length * l.compress;
        const float upper = l.rest_length + l.rest_length * l.stretch;
        ln.lower[n] = lower;
        ln.upper[n] = upper;
        // -1 marks a limit whose sign squaring would lose. A squared length is never below -1, so
        // such a lower limit does not apply, and is above it whenever compared, so such an upper
        // limit does: the same choices as in solve_link.
        ln.lower_sq[n] = lower > 0.0f ? lower * lower : -1.0f;
        ln.upper_sq[n] = upper < 0.0f ? -1.0f : upper * upper;
        const float s = l.boosted ? (1.0f + l.boost) * l.stiffness : l.stiffness;
        ln.share[n] = std::clamp(s, 0.0f, 1.0f) * kClothLinkCorrection;
        ++n;
    }
    // Padding up to a block of four: links on particle 0 itself, which are never out of band.
    for (int32_t i = n; i < ((n + 3) & ~3); ++i) {
        ln.a[i] = ln.b[i] = 0;
        // Against an upper_sq of -1 alone the padding would count as too long; what keeps it out
        // is its zero length, which the block test checks. With 5 links, lanes 5 to 7 are filled.
        ln.lower_sq[i] = ln.upper_sq[i] = -1.0f;
        ln.lower[i] = ln.upper[i] = ln.share[i] = 0.0f;
    }
    lane_count = n;
    return true;
}

namespace {

// How many links one round moved: a round that moved few lets the next one test four links at
// once (a block whose links are all inside their band is passed over whole); a round that moved
// many goes link by link, where those tests would mostly be repeated.
constexpr int32_t kLaneBlockShare = 6;  // blocks while fewer than 1 in 6 links moved

inline float squared_length(__m128 d) {
    // d must come with its fourth lane cleared, since whatever is there is added in.
    __m128 sq = _mm_mul_ps(d, d);
    sq = _mm_add_ps(sq, _mm_shuffle_ps(sq, sq, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtss_f32(_mm_add_ss(sq, _mm_movehl_ps(sq, sq)));
}

}  // namespace

// Runs a single link round on its own; a successful prepare_link_lanes has to come first.
void ClothSystem::solve_link_lanes() {
    if (particle_count <= 0) return;
    float (*pos)[4] = lane_positions;
    for (int32_t i = 0; i < particle_count; ++i) _mm_store_ps(pos[i], _mm_loadu_ps(particles[i].position));
    solve_link_round(pos);
    for (int32_t p = 0; p < particle_count; ++p) _mm_storeu_ps(particles[p].position, _mm_load_ps(pos[p]));
}

void ClothSystem::solve_link_round(float (*pos)[4]) {
    if (particle_count <= 0) return;
    const LinkLanes& ln = lanes;
    const __m128 xyz = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 zero = _mm_setzero_ps();
    int32_t moved = 0;
    // Link k out of band (squared length sq of its d): its target end moved back to the band.
    auto solve = [&](int32_t k, __m128 b, __m128 d, float sq) {
        // solve is called for links out of band, so one that is not too short is too long.
        const float wanted = sq < ln.lower_sq[k] ? ln.lower[k] : ln.upper[k];
        // 1 / length: the estimate refined by one Newton step.
        const __m128 q = _mm_set_ss(sq);
        // The step r (3 - q r r) / 2 sharpens a coarse estimate: for q = 4 a guess of 0.49 becomes
        // about 0.4997, where 0.5 is exact. sq must be above zero, which both callers test.
        __m128 r = _mm_rsqrt_ss(q);
        r = _mm_mul_ss(_mm_mul_ss(_mm_set_ss(0.5f), r), _mm_sub_ss(_mm_set_ss(3.0f), _mm_mul_ss(_mm_mul_ss(q, r), r)));
        const float c = wanted * ln.share[k] * _mm_cvtss_f32(r) - ln.share[k];
        _mm_store_ps(pos[ln.b[k]], _mm_add_ps(b, _mm_mul_ps(d, _mm_set1_ps(c))));
        ++moved;
    };
    // Both branches solve the same links in the same order; how many links the previous round
    // moved decides which one is used.
    if (lanes_blocked) {
        int32_t i = 0;
        while (i < lane_count) {
            // Four links tested from the same positions: those before the first out of band
            // change nothing, so only that one is solved before the test goes on after it.
            const int32_t block = i & ~3;
            __m128 d0 = _mm_sub_ps(_mm_load_ps(pos[ln.b[block]]), _mm_load_ps(pos[ln.a[block]]));
            __m128 d1 = _mm_sub_ps(_mm_load_ps(pos[ln.b[block + 1]]), _mm_load_ps(pos[ln.a[block + 1]]));
            __m128 d2 = _mm_sub_ps(_mm_load_ps(pos[ln.b[block + 2]]), _mm_load_ps(pos[ln.a[block + 2]]));
            __m128 d3 = _mm_sub_ps(_mm_load_ps(pos[ln.b[block + 3]]), _mm_load_ps(pos[ln.a[block + 3]]));
            // Four difference vectors become one register of x, one of y and one of z; the fourth
            // register is not used.
            _MM_TRANSPOSE4_PS(d0, d1, d2, d3);
            const __m128 sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d0, d0), _mm_mul_ps(d1, d1)), _mm_mul_ps(d2, d2));
            const __m128 out = _mm_or_ps(_mm_cmplt_ps(sq, _mm_load_ps(ln.lower_sq + block)),
                                         _mm_cmpgt_ps(sq, _mm_load_ps(ln.upper_sq + block)));
            // A block can begin before i, so the shift drops the links already handled: i = 6 in
            // the block at 4 keeps bits 2 and 3, links 6 and 7.
            const int mask = _mm_movemask_ps(_mm_and_ps(out, _mm_cmpgt_ps(sq, zero))) & (0xF << (i - block));
            if (!mask) {
                i = block + 4;
                continue;
            }
            // The lowest set bit is the first link out of band. mask is not zero here, as
            // __builtin_ctz requires.
            const int32_t k = block + __builtin_ctz(static_cast<unsigned>(mask));
            const __m128 b = _mm_load_ps(pos[ln.b[k]]);
            const __m128 d = _mm_and_ps(_mm_sub_ps(b, _mm_load_ps(pos[ln.a[k]])), xyz);
            solve(k, b, d, squared_length(d));
            // The rest of the block is tested again, because the particle just moved may be an end
            // of those links too.
            i = k + 1;
        }
    } else {
        for (int32_t k = 0; k < lane_count; ++k) {
            const __m128 b = _mm_load_ps(pos[ln.b[k]]);
            const __m128 d = _mm_and_ps(_mm_sub_ps(b, _mm_load_ps(pos[ln.a[k]])), xyz);
            const float sq = squared_length(d);
            // A zero length gives no direction, and the negated tests drop NaN as well.
            if (!(sq > 0.0f) || !(sq < ln.lower_sq[k] || sq > ln.upper_sq[k])) continue;
            solve(k, b, d, sq);
        }
    }
    // Kept for the next round: with 60 links, 9 moved give 54 < 60 and choose blocks, while 10
    // moved give 60 and choose link by link.
    lanes_blocked = moved * kLaneBlockShare < lane_count;
}

// Gathers what the rounds read about spheres, capsules, particle radii and pinning. It has to run
// after the colliders are placed; a sphere moved or a particle pinned later is not noticed until
// the next call.
void ClothSystem::prepare_collisions() {
    CollisionFrame& f = collision_frame;
    for (int32_t g = 0; g < kClothPieceCount; ++g) {
        const ClothColliderGroup& group = colliders[g];
        SphereLanes& sl = f.spheres[g];
        int32_t count = 0;
        const int32_t n = std::min<int32_t>(std::min<int32_t>(group.sphere_count, group.count), kClothColliderCapacity);
        for (int32_t i = 0; i < n; ++i) {
            const auto* s = static_cast<const SphereCollider*>(group.slots[i].collider);
            if (!s) continue;
            const float* c = s->position();
            // Empty slots are closed up, so a lane number is not a slot number.
            sl.x[count] = c[0], sl.y[count] = c[1], sl.z[count] = c[2], sl.r[count] = s->radius * s->scale;
            ++count;
        }
        for (int32_t i = count; i < ((count + 3) & ~3); ++i) sl.x[i] = sl.y[i] = sl.z[i] = sl.r[i] = 0.0f;
        sl.count = count;
        bool capsules = false;
        // A single capsule is enough to send the whole group through the full path of
        // collide_round.
        for (int32_t i = group.sphere_count; i < group.count; ++i)
            capsules |= group.slots[i].collider && group.slots[i].collider->type == RigComponent::kCapsule;
        f.capsules[g] = capsules;
    }
    for (int32_t i = 0; i < particle_count; ++i) {
        const ClothParticle& p = particles[i];
        f.radius[i] = p.collider.radius * p.collider.scale;
        // -1 marks a particle that collide_round passes over; other pieces are clamped so they
        // index a valid group.
        f.group[i] = p.pinned ? static_cast<int8_t>(-1) : static_cast<int8_t>(std::clamp(p.piece, 0, kClothPieceCount - 1));
    }
}

void ClothSystem::resolve_collisions() {
    prepare_collisions();
    collide_round(nullptr);
}

// Pushes the particles out of their piece's colliders. Of the contacts found, the one that moves
// the particle farthest is applied alone, without averaging. With pos null it works on the
// particles' own positions. prepare_collisions must have run before.
void ClothSystem::collide_round(float (*pos)[4]) {
    const CollisionFrame& f = collision_frame;
    for (int32_t i = 0; i < particle_count; ++i) {
        const int32_t piece = f.group[i];
        if (piece < 0) continue;  // pinned
        ClothParticle& p = particles[i];
        float* x = pos ? pos[i] : p.position;
        float* cp = p.collider.position();
        // The collider's position is the particle's from here on; with compact positions it is
        // written only on contact (the frame's follow step writes it after the last round).
        if (!pos) set_xyz(cp, x);
        // Cleared anew in each round, so after the last round the flag tells about that round
        // alone.
        p.collided = false;
        const ClothColliderGroup& group = colliders[piece];
        const float r = f.radius[i];
        // Spheres: the test four at a time; each touching one (the first 16 in slot order)
        // pushes out along the centre line to reach, its push-out distance reach - |d|.
        const SphereLanes& sl = f.spheres[piece];
        const __m128 px = _mm_set1_ps(x[0]), py = _mm_set1_ps(x[1]), pz = _mm_set1_ps(x[2]);
        const __m128 pr = _mm_set1_ps(r);
        auto touching = [&](int32_t k, __m128& sq, __m128& reach) {
            const __m128 dx = _mm_sub_ps(px, _mm_load_ps(sl.x + k));
            const __m128 dy = _mm_sub_ps(py, _mm_load_ps(sl.y + k));
            const __m128 dz = _mm_sub_ps(pz, _mm_load_ps(sl.z + k));
            sq = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
            reach = _mm_add_ps(_mm_load_ps(sl.r + k), pr);
            return _mm_movemask_ps(_mm_cmplt_ps(sq, _mm_mul_ps(reach, reach)));
        };
        // The shortcut is for groups without capsules; with them, a particle clear of the spheres
        // may still touch something.
        if (!f.capsules[piece]) {
            // Most particles touch nothing: one pass over the spheres tells them apart.
            int any = 0;
            for (int32_t k = 0; k < sl.count; k += 4) {
                __m128 sq, reach;
                any |= touching(k, sq, reach);
            }
            if (!any) continue;
        }
        int32_t n = 0, best_sphere = -1;
        float best_push = -1.0f;
        if (sl.count > 0) {
            // n counts contacts of both kinds towards one limit and spheres go first, so many
            // touching spheres can leave no room for capsules.
            for (int32_t k = 0; k < sl.count && n < kClothContactCapacity; k += 4) {
                __m128 sq, reach;
                int mask = touching(k, sq, reach);
                if (!mask) continue;
                alignas(16) float sqs[4], reaches[4];
                _mm_store_ps(sqs, sq);
                _mm_store_ps(reaches, reach);
                for (int32_t lane = 0; lane < 4 && mask && n < kClothContactCapacity; ++lane, mask >>= 1) {
                    if (!(mask & 1)) continue;
                    ++n;
                    // A centre on the particle gives the centre itself as the contact: no push.
                    const float push = sqs[lane] > 0.0f ? reaches[lane] - std::sqrt(sqs[lane]) : 0.0f;
                    // Strictly greater, so of equal pushes the one found first wins; starting from
                    // -1 lets even a push of 0 be chosen.
                    if (push > best_push) best_push = push, best_sphere = k + lane;
                }
            }
        }
        float best_point[4] = {0, 0, 0, 0};
        float best_d2 = -1.0f;
        if (best_sphere >= 0) {
            const float c[3] = {sl.x[best_sphere], sl.y[best_sphere], sl.z[best_sphere]};
            float d[4] = {x[0] - c[0], x[1] - c[1], x[2] - c[2], 0.0f};
            normalize3(d);
            const float reach = sl.r[best_sphere] + r;
            for (int k = 0; k < 3; ++k) best_point[k] = c[k] + d[k] * reach;
            // The square of the distance this contact would move the particle, so it can be
            // compared with the capsule contacts below.
            best_d2 = dist2(best_point, x);
        }
        for (int32_t s = group.sphere_count; s < group.count && n < kClothContactCapacity; ++s) {
            const ClothColliderSlot& slot = group.slots[s];
            if (!slot.collider || slot.collider->type != RigComponent::kCapsule) continue;
            float closest[4], surface[4], normal[4];
            if (!capsule_sphere_contact(x, r, slot.end_a, slot.end_b, slot.radius, closest, surface, normal)) continue;
            float* c = contacts[n++];
            // The capsule's surface point moved out along the normal by the particle's radius,
            // which is where the particle's centre goes.
            for (int k = 0; k < 3; ++k) c[k] = surface[k] + normal[k] * r;
            c[3] = 0.0f;
            const float d2 = dist2(c, x);
            if (d2 > best_d2) best_d2 = d2, std::memcpy(best_point, c, 16);
        }
        if (n <= 0) continue;
        p.collided = true;
        // The position before the push must be saved ahead of the writes to cp and x below.
        set_xyz(p.collider.previous, x);
        p.collider.previous[3] = cp[3];
        set_xyz(cp, best_point);
        std::memset(p.collider.motion, 0, 16);
        set_xyz(x, best_point);
        // Position and previous now coincide, so the speed the particle had ends at the contact.
        // Movement by later rounds shows up as new speed in the next integrate.
        set_xyz(p.previous, best_point);
    }
}

// Moves the cloth along with the reference joint by the share root_motion_factor and leaves the
// rest to the simulation, except on a jump, where the whole movement is applied. Returns whether
// the simulation has started.
bool ClothSystem::apply_root_motion(Pose* pose) {
    float r[4] = {0, 0, 0, 0};
    if (pose && pose->valid_joint(kClothReferenceJoint)) std::memcpy(r, pose->world_matrix(kClothReferenceJoint) + 12, 16);
    float delta[4];
    for (int k = 0; k < 4; ++k) delta[k] = r[k] - reference_position[k];
    // Keeps the fourth lane out of what delta stands for, a movement in x, y and z.
    delta[3] = 0.0f;
    std::memcpy(reference_position, r, 16);
    int16_t root = root_joint;
    // The lookup by name is a fallback for an index the pose does not have; its result is not kept
    // in root_joint.
    if ((!pose || !pose->valid_joint(root)) && pose) root = pose->find_joint(kRootJointName);
    if (pose && pose->valid_joint(root)) std::memcpy(root_matrix, pose->world_matrix(root), 64);
    for (int32_t i = 0; i < particle_count; ++i)
        for (int k = 0; k < 3; ++k) {
            // position and previous shift together, so this adds no speed. A movement of 4 with a
            // factor of 0.25 shifts both by 1.
            particles[i].position[k] += delta[k] * root_motion_factor;
            particles[i].previous[k] += delta[k] * root_motion_factor;
        }
    // The threshold is compared with a squared distance. On a jump the free particles get the
    // remaining share as well, 4 x 0.75 = 3 after the 1 above, so they move rigidly by the full 4
    // and the links between them are not stretched.
    if (vec3_dot(delta, delta) > kClothJumpThreshold) {
        for (int32_t i = 0; i < particle_count; ++i) {
            ClothParticle& p = particles[i];
            if (p.pinned) {
                float s[4];
                // A pinned particle goes straight to its skinned place, with previous equal to
                // position, so it has no speed.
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

void ClothSystem::update_colliders(void* context, Pose* pose) {
    if (!pose) return;
    for (ClothColliderGroup& g : colliders) {
        for (int32_t i = 0; i < g.count; ++i) {
            ClothColliderSlot& slot = g.slots[i];
            RigComponent* c = slot.collider;
            // A collider whose joint the pose does not have keeps its last placement.
            if (!c || !pose->valid_joint(slot.joint)) continue;
            // Spheres and capsules keep the base placement: called directly, not through the
            // operation table, eleven times a frame.
            if (i < g.sphere_count) {
                c->RigComponent::place_on_joint(pose->world_matrix(slot.joint));
            } else if (c->type == RigComponent::kCapsule) {
                c->RigComponent::place_on_joint(pose->world_matrix(slot.joint));
                const auto* cap = static_cast<const CapsuleCollider*>(c);
                const float half = cap->length * 0.5f;
                // The second row of the world matrix serves as the capsule's axis; a unit axis and
                // a length of 4 put the ends 2 to either side of the position.
                const float* axis = c->world + 4;
                const float* pos = c->position();
                for (int k = 0; k < 3; ++k) {
                    slot.end_b[k] = pos[k] + axis[k] * half;
                    slot.end_a[k] = pos[k] - axis[k] * half;
                }
                slot.end_a[3] = slot.end_b[3] = 0.0f;
                slot.radius = cap->radius * c->scale;
            }
            else if (c->type == RigComponent::kMeshCollider) {
                // context has to point to an ArenaScope or be null; the cast from void cannot
                // check it.
                skin_mesh_collider(static_cast<ArenaScope*>(context), pose, *static_cast<ClothMeshCollider*>(c));
            }
            // The definition's own collider takes no placement.
        }
    }
}

// Reports whether a mesh collider exists, even one whose joint is not valid, so that run_rounds
// can stop asking when there is none.
bool ClothSystem::update_mesh_colliders(void* context, Pose* pose) {
    if (!pose) return false;
    bool any = false;
    for (ClothColliderGroup& g : colliders) {
        for (int32_t i = g.sphere_count; i < g.count; ++i) {
            ClothColliderSlot& slot = g.slots[i];
            RigComponent* c = slot.collider;
            if (!c || c->type != RigComponent::kMeshCollider) continue;
            any = true;
            if (pose->valid_joint(slot.joint))
                skin_mesh_collider(static_cast<ArenaScope*>(context), pose, *static_cast<ClothMeshCollider*>(c));
        }
    }
    return any;
}

void ClothSystem::skin_mesh_collider(ArenaScope* scope, const Pose* pose, ClothMeshCollider& mesh) const {
    // Both counts are reset first, so an early return leaves the collider empty and not with the
    // results of an earlier skinning.
    mesh.window.count = 0;
    mesh.entry_count = 0;
    if (!scope || !skin_source || !skin_source->binding || !skin_source->fields || !mesh.window.block) return;
    // The list lives on the stack: its header and room for every entry the collider keeps.
    struct {
        CollisionMeshList list;
        CollisionMeshEntry more[kMeshColliderEntryCapacity - 1];
    } room;
    room.list.count = 0;
    // Has to match the room set aside above, or entries would be written past the end of it.
    room.list.capacity = kMeshColliderEntryCapacity;
    VertexReservation out{&mesh.window.count, mesh.window.block, 0, 0, mesh.window.capacity, 0};
    if (!Skinning::skin_collision_meshes(scope, &out, pose, skin_source->binding, skin_source->bounds, skin_source->fields,
                                         &room.list))
        return;
    const int32_t n = room.list.count;
    // A negative count would pass the clamp below and become a huge size in the copy.
    if (n < 0) abort_process();
    // Clamped so that the copy stays within the entries the collider can hold.
    mesh.entry_count = n < kMeshColliderEntryCapacity ? n : kMeshColliderEntryCapacity;
    std::memcpy(mesh.entries, room.list.entries, sizeof(CollisionMeshEntry) * static_cast<size_t>(mesh.entry_count));
}
