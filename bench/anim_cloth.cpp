// One cloth frame for 22 capes (40 particles, 150 links, 8 spheres) and for the worst case (108
// particles, 4000 links, 32 spheres), against a plain scalar loop of the same step order written
// here (structure-of-arrays particles, its own vector code): skinned targets, Verlet step, ten
// rounds of collider placement, links and sphere push-outs, then the follow and joint writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "anim/cloth/cloth_system.h"
#include "render/pose.h"

namespace {

// Translation sits in elements 12 to 14, so a point moves as x * row 0 + y * row 1 + z * row 2 +
// row 3, the form that place and frame write out by hand.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

struct Shape {
    int particles, links, spheres;
};

// Every other joint hangs directly off joint 0, whose parent is -1, so moving joint 0 moves the
// whole pose.
Pose* make_pose(int joints) {
    std::vector<int16_t> parents(static_cast<size_t>(joints), 0);
    parents[0] = -1;
    Pose* pose = Pose::create(NameArg("bench"), joints, nullptr, parents.data(), nullptr, false);
    for (int j = 0; j < joints; ++j) pose->set_local_transform(j, kIdentity);
    pose->update_world_transforms();
    return pose;
}

struct Layout {
    std::vector<float> bind;  // xyz per particle
    std::vector<int> link_a, link_b;
    std::vector<float> rest;
    std::vector<float> sphere;  // xyz r per sphere
};

// Equal shape and seed give an equal layout, so run_ours and run_loop, which both use seed 7 + i,
// simulate the same capes. Particles form a grid eight wide with 0.1 spacing in the plane z = 0.2;
// particle 13 lands at x = 0.5, y = -0.1.
Layout make_layout(const Shape& s, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    Layout l;
    for (int i = 0; i < s.particles; ++i) {
        l.bind.push_back(0.1f * static_cast<float>(i % 8));
        l.bind.push_back(-0.1f * static_cast<float>(i / 8));
        l.bind.push_back(0.2f);
    }
    for (int i = 0; i < s.links; ++i) {
        const int b = 1 + i % (s.particles - 1);
        // a lies one to eight places before b, clamped at 0, so a < b holds and no link joins a
        // particle to itself. For b = 3 and a draw of 5, 3 - 1 - 5 = -3 becomes 0.
        const int a = std::max(0, b - 1 - static_cast<int>(rng() % 8));
        l.link_a.push_back(a);
        l.link_b.push_back(b);
        const float* pa = &l.bind[3 * a];
        const float* pb = &l.bind[3 * b];
        // z is left out because all particles share it. Since a and b are different grid points
        // the rest length is above zero, which the link step in frame relies on.
        l.rest.push_back(std::sqrt((pa[0] - pb[0]) * (pa[0] - pb[0]) + (pa[1] - pb[1]) * (pa[1] - pb[1])));
    }
    for (int i = 0; i < s.spheres; ++i) {
        l.sphere.push_back(u(rng));
        l.sphere.push_back(u(rng) - 0.4f);
        l.sphere.push_back(u(rng) * 0.2f);
        l.sphere.push_back(0.1f);
    }
    return l;
}

void build_cloth(ClothSystem& c, const Layout& l, const Shape& s) {
    for (int i = 0; i < s.particles; ++i) {
        ClothParticle* p = c.add_particle();
        std::memcpy(p->bind_position, &l.bind[3 * i], 12);
        p->bind_position[3] = 1;
        p->add_influence(0, 1.0f, kIdentity);
        // Joint 0 is the root that carries the cape, so particle i gets joint 1 + i and the pose
        // needs 1 + particles joints.
        p->joint = static_cast<int16_t>(1 + i);
        p->collider.radius = 0.02f;
        p->damping = 0.05f;
        p->follow = 0.01f;
        p->pinned = i < 8;
    }
    for (int i = 0; i < s.links; ++i) {
        ClothLink* k = c.add_link();
        // Both ends are looked up in c.particles, so all particles must have been added before the
        // first link.
        k->anchor = c.particles[l.link_a[i]].position;
        k->target = c.particles[l.link_b[i]].position;
        k->rest_length = l.rest[i];
        k->compress = 0.1f, k->stretch = 0.05f, k->stiffness = 0.8f;
    }
    for (int i = 0; i < s.spheres; ++i) {
        auto* sp = new SphereCollider(l.sphere[4 * i + 3]);
        std::memcpy(sp->local + 12, &l.sphere[4 * i], 12);
        ClothColliderSlot slot{};
        slot.collider = sp;
        slot.joint = 0;
        c.colliders[0].insert_slot(slot, 0);
        ++c.colliders[0].sphere_count;
    }
    c.set_enabled(true);
}

// The baseline: the same step order over plain arrays.
struct Scalar {
    int n = 0;
    std::vector<float> bind, pos, prev, tgt, ptgt, world_sph;
    std::vector<unsigned char> pinned;
    // Borrowed, not copied: the layout must outlive this object and stay at its address. run_loop
    // therefore fills its vector of layouts completely before it calls init.
    const Layout* l = nullptr;
    float time_sum = 0;
    int frames = 0;

    void init(const Layout& lay, const Shape& s) {
        l = &lay;
        n = s.particles;
        bind = lay.bind;
        pos.assign(3 * n, 0), prev.assign(3 * n, 0), tgt.assign(3 * n, 0), ptgt.assign(3 * n, 0);
        world_sph.assign(lay.sphere.size(), 0);
        pinned.assign(n, 0);
        for (int i = 0; i < 8 && i < n; ++i) pinned[i] = 1;
    }
    // Writes the sphere centres moved by the root into world_sph, four floats each. The radius is
    // copied as it is, so a scale in the root would not reach it.
    void place(const float* root) {
        for (size_t i = 0; i + 3 < l->sphere.size(); i += 4) {
            const float* s = &l->sphere[i];
            for (int k = 0; k < 3; ++k) world_sph[i + k] = s[0] * root[k] + s[1] * root[4 + k] + s[2] * root[8 + k] + root[12 + k];
            world_sph[i + 3] = s[3];
        }
    }
    void frame(Pose* pose, float dt) {
        const float* root = pose->world_matrix(0);
        place(root);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k) {
                ptgt[3 * i + k] = tgt[3 * i + k];
                const float* b = &bind[3 * i];
                tgt[3 * i + k] = b[0] * root[k] + b[1] * root[4 + k] + b[2] * root[8 + k] + root[12 + k];
            }
        time_sum += dt;
        ++frames;
        // The step is the mean frame time so far, held between 1/240 and 1/30 s; a mean of 0.1 s
        // would give 1/30. frames is raised first, so the division never sees zero.
        float h = std::max(std::min(time_sum / static_cast<float>(frames), 1.0f / 30), 1.0f / 240);
        for (int i = 0; i < n; ++i) {
            float* p = &pos[3 * i];
            float* q = &prev[3 * i];
            const float* t = &tgt[3 * i];
            // A particle exactly on its target is left alone for this step, so it gets neither
            // gravity nor damping.
            if (p[0] == t[0] && p[1] == t[1] && p[2] == t[2]) continue;
            if (pinned[i]) {
                std::memcpy(p, t, 12);
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                // v is the new position, not a velocity: the last displacement (p - q) keeps 95
                // percent, matching the damping of 0.05 in build_cloth, and y also gets -10 * h *
                // h, about -0.0028 at h = 1/60. It must be computed before q takes the old
                // position.
                const float v = (p[k] - q[k]) * 0.95f + p[k] + (k == 1 ? -10.0f * h * h : 0.0f);
                q[k] = p[k];
                p[k] = v;
            }
        }
        for (int it = 0; it < 10; ++it) {
            place(root);
            for (size_t j = 0; j < l->rest.size(); ++j) {
                const float* a = &pos[3 * l->link_a[j]];
                float* b = &pos[3 * l->link_b[j]];
                const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
                const float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                // Coincident ends give no direction and would divide by zero. This happens on the
                // first frame, when the free particles all start from the origin.
                if (!(sq > 0)) continue;
                const float len = std::sqrt(sq), r = l->rest[j];
                const float lo = r - r * 0.1f, hi = r + r * 0.05f;
                // Lengths inside the band are left alone, marked by -1, which cannot clash with a
                // real length because lo is positive. With r = 0.1 the band is 0.09 to 0.105, so a
                // length of 0.12 asks for 0.105.
                const float want = len < lo ? lo : (len > hi ? hi : -1.0f);
                if (want < 0) continue;
                // Only b moves, by 80 percent of the way, and later links in the same round see
                // the result: a length of 0.12 becomes 0.108. Pinned flags are not tested here; a
                // pinned b has a pinned a, and both sit at their rest distance, inside the band.
                for (int k = 0; k < 3; ++k) b[k] += (a[k] + d[k] / len * want - b[k]) * 0.8f;
            }
            for (int i = 0; i < n; ++i) {
                if (pinned[i]) continue;
                float* p = &pos[3 * i];
                float best[3];
                // Every sphere is tested against the same unmoved p, and only the push-out that
                // moves it farthest is applied. Starting at -1 lets even a push of zero length
                // count as a hit.
                float best_d = -1;
                for (size_t s = 0; s + 3 < world_sph.size(); s += 4) {
                    const float* c = &world_sph[s];
                    const float reach = c[3] + 0.02f;
                    float d[3] = {p[0] - c[0], p[1] - c[1], p[2] - c[2]};
                    const float sq = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                    if (!(sq < reach * reach)) continue;
                    // At the exact centre there is no direction, so inv is 0 and the particle
                    // stays where it is instead of becoming NaN.
                    const float inv = sq > 0 ? 1.0f / std::sqrt(sq) : 0.0f;
                    float e[3];
                    for (int k = 0; k < 3; ++k) e[k] = c[k] + d[k] * inv * reach;
                    const float dd = (e[0] - p[0]) * (e[0] - p[0]) + (e[1] - p[1]) * (e[1] - p[1]) + (e[2] - p[2]) * (e[2] - p[2]);
                    if (dd > best_d) best_d = dd, std::memcpy(best, e, 12);
                }
                // prev is set along with the position, so the push-out is not read as velocity in
                // the next Verlet step.
                if (best_d >= 0) std::memcpy(p, best, 12), std::memcpy(&prev[3 * i], best, 12);
            }
        }
        for (int i = 0; i < n; ++i) {
            float* p = &pos[3 * i];
            // The follow rate of 0.01 is scaled to the step: 0.01 at h = 1/60, 0.02 at 1/30. prev
            // is not touched, so this pull does carry into the next frame's velocity.
            const float s = h * 60.0f * 0.01f;
            for (int k = 0; k < 3; ++k) p[k] += (tgt[3 * i + k] - p[k]) * s;
            float* m = pose->world_matrix(1 + i);
            const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
            std::memcpy(m, rows, 64);
        }
    }
};

void run_ours(benchmark::State& state, int capes, Shape s) {
    Pose* pose = make_pose(1 + s.particles);
    std::vector<std::unique_ptr<ClothSystem>> cloths;
    for (int i = 0; i < capes; ++i) {
        cloths.push_back(std::make_unique<ClothSystem>());
        const Layout l = make_layout(s, 7u + static_cast<unsigned>(i));
        build_cloth(*cloths.back(), l, s);
        cloths.back()->reset_to_pose(pose);
    }
    float t = 0;
    for (auto _ : state) {
        float m[16];
        std::memcpy(m, kIdentity, 64);
        // The root swings by up to 0.01 along x, which keeps the targets moving from frame to
        // frame.
        m[12] = 0.01f * std::sin(t += 0.1f);
        pose->set_local_transform(0, m);
        pose->update_world_transforms();
        for (auto& c : cloths) c->update(nullptr, pose, 1.0f / 60.0f);
        benchmark::DoNotOptimize(pose->world_matrix(1));
    }
    Pose::free(pose);
}

void run_loop(benchmark::State& state, int capes, Shape s) {
    Pose* pose = make_pose(1 + s.particles);
    std::vector<Layout> layouts;
    for (int i = 0; i < capes; ++i) layouts.push_back(make_layout(s, 7u + static_cast<unsigned>(i)));
    std::vector<Scalar> loops(static_cast<size_t>(capes));
    for (int i = 0; i < capes; ++i) loops[i].init(layouts[i], s);
    float t = 0;
    for (auto _ : state) {
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[12] = 0.01f * std::sin(t += 0.1f);
        pose->set_local_transform(0, m);
        pose->update_world_transforms();
        // All capes share one pose. Each reads only joint 0 and overwrites the joints from 1 on,
        // so the capes do not affect each other and the last one's matrices remain.
        for (auto& c : loops) c.frame(pose, 1.0f / 60.0f);
        benchmark::DoNotOptimize(pose->world_matrix(1));
    }
    Pose::free(pose);
}

void BM_Cloth22Capes(benchmark::State& s) { run_ours(s, 22, {40, 150, 8}); }
void BM_Loop22Capes(benchmark::State& s) { run_loop(s, 22, {40, 150, 8}); }
// With 4000 links over 107 possible targets, each target gets 37 or 38 links from at most eight
// anchors, so many links repeat the same pair.
void BM_ClothWorstCase(benchmark::State& s) { run_ours(s, 1, {108, 4000, 32}); }
void BM_LoopWorstCase(benchmark::State& s) { run_loop(s, 1, {108, 4000, 32}); }

}  // namespace

BENCHMARK(BM_Cloth22Capes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Loop22Capes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClothWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoopWorstCase)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
