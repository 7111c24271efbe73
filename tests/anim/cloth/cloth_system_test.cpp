// The cloth step: integration, links, collisions, frames, root motion, the countdown and the
// pre-roll, on a small skeleton whose root the tests move.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "anim/cloth/cloth_system.h"
#include "geometry/capsule_contact.h"
#include "script/binding/name_handle.h"
#include "script/binding/arena.h"
#include "tests/anim/skinning/skin_writer.h"
#include "render/pose.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class ClothTest : public ::testing::Test {
protected:
    // root(0); bone(1) two units below it; p0..p2 (2-4) the cloth joints under the root.
    void SetUp() override {
        static const char* const kNames[] = {"root", "bone", "p0", "p1", "p2"};
        static const int16_t kParents[] = {-1, 0, 0, 0, 0};
        pose = Pose::create(NameArg("cape"), 5, kNames, kParents, nullptr, false);
        ASSERT_NE(pose, nullptr);
        for (int j = 0; j < 5; ++j) pose->set_local_transform(j, kIdentity);
        float down[16];
        std::memcpy(down, kIdentity, 64);
        down[13] = -2.0f;
        pose->set_local_transform(1, down);
        pose->update_world_transforms();
        cloth = std::make_unique<ClothSystem>();
    }
    void TearDown() override {
        cloth.reset();
        Pose::free(pose);
    }
    // A particle carried by the root at bind position (x, y, z), writing joint 2 + its index.
    ClothParticle* particle(float x, float y, float z) {
        ClothParticle* p = cloth->add_particle();
        p->bind_position[0] = x, p->bind_position[1] = y, p->bind_position[2] = z, p->bind_position[3] = 1;
        p->add_influence(0, 1.0f, kIdentity);
        p->joint = static_cast<int16_t>(2 + cloth->particle_count - 1);
        return p;
    }
    void move_root(float x, float y, float z) {
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[12] = x, m[13] = y, m[14] = z;
        pose->set_local_transform(0, m);
        pose->update_world_transforms();
    }
    SphereCollider* add_sphere(int piece, float radius, float x, float y, float z) {
        auto* s = new SphereCollider(radius);
        s->local[12] = x, s->local[13] = y, s->local[14] = z;
        ClothColliderSlot slot{};
        slot.collider = s;
        slot.joint = 0;
        cloth->colliders[piece].insert_slot(slot, 0);
        ++cloth->colliders[piece].sphere_count;
        return s;
    }

    Pose* pose = nullptr;
    std::unique_ptr<ClothSystem> cloth;
};

}  // namespace

TEST_F(ClothTest, DefaultsAndCapacities) {
    EXPECT_EQ(cloth->particle_capacity, 108);
    EXPECT_EQ(cloth->link_capacity, 4000);
    EXPECT_EQ(cloth->colliders[7].capacity, 32);
    EXPECT_FLOAT_EQ(cloth->root_motion_factor, 0.85f);
    EXPECT_FLOAT_EQ(cloth->settle_time, 0.55f);
    EXPECT_FALSE(cloth->enabled);
    EXPECT_TRUE(cloth->simulating);
    EXPECT_EQ(cloth->countdown, -1);
    ClothParticle* p = particle(0, 0, 0);
    EXPECT_FLOAT_EQ(p->gravity, 10.0f);
    EXPECT_FLOAT_EQ(p->last_step, 1.0f / 120.0f);
    EXPECT_FLOAT_EQ(cloth->add_link()->boost, 0.09f);
    // Full arrays take nothing more.
    while (cloth->add_particle()) {}
    EXPECT_EQ(cloth->particle_count, 108);
    for (int i = 1; i < 13; ++i) EXPECT_TRUE(p->add_influence(0, 1, kIdentity));
    EXPECT_FALSE(p->add_influence(0, 1, kIdentity));
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(p->add_pair(p, p));
    EXPECT_FALSE(p->add_pair(p, p));
}

// The slots are not written when the system is made: every particle and link handed out is fully
// made then, whatever the memory under the system held, and again after the arrays are cleared.
TEST_F(ClothTest, SlotsAreMadeWhenHandedOutOverDirtyMemory) {
    alignas(ClothSystem) static unsigned char storage[sizeof(ClothSystem)];
    std::memset(storage, 0xA5, sizeof storage);
    auto* dirty = new (storage) ClothSystem();
    EXPECT_EQ(dirty->particle_count, 0);
    EXPECT_EQ(dirty->link_count, 0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ClothParticle* p = dirty->add_particle();
        ASSERT_EQ(p, &dirty->particles[0]);
        EXPECT_EQ(p->influence_count, 0);
        EXPECT_EQ(p->pair_count, 0);
        EXPECT_EQ(p->parent, nullptr);
        EXPECT_EQ(p->joint, -1);
        EXPECT_FALSE(p->pinned);
        const float axis[4] = {0, 0, 1, 0};
        EXPECT_EQ(std::memcmp(p->frame_axis, axis, sizeof axis), 0);
        const float zero[4] = {0, 0, 0, 0};
        EXPECT_EQ(std::memcmp(p->position, zero, sizeof zero), 0);
        EXPECT_FLOAT_EQ(p->scale_word, 1.0f);
        EXPECT_FLOAT_EQ(p->gravity, 10.0f);
        // The collider is a live object: its bounds are reached through its class at run time.
        p->collider.radius = 2.0f;
        RigComponent* volatile collider = &p->collider;
        float lo[4], hi[4];
        collider->get_bounds(lo, hi);
        EXPECT_FLOAT_EQ(hi[0] - lo[0], 4.0f);
        ClothLink* l = dirty->add_link();
        ASSERT_EQ(l, &dirty->links[0]);
        EXPECT_EQ(l->anchor, nullptr);
        EXPECT_EQ(l->preset_name, nullptr);
        EXPECT_FLOAT_EQ(l->rest_length, 0.0f);
        EXPECT_FLOAT_EQ(l->boost, 0.09f);
        l->preset_name = StringPool::instance().intern("stiff", 5);
        dirty->clear_links();
        dirty->clear_particles();
    }
    dirty->~ClothSystem();
}

TEST_F(ClothTest, DisabledOrEmptyClothLeavesThePoseAlone) {
    particle(1, 0, 0);
    float before[16];
    std::memcpy(before, pose->world_matrix(2), 64);
    cloth->update(nullptr, pose, 0.016f);
    EXPECT_EQ(std::memcmp(before, pose->world_matrix(2), 64), 0);
    EXPECT_EQ(cloth->frame_count, 0);
    ClothSystem empty;
    empty.set_enabled(true);
    empty.update(nullptr, pose, 0.016f);
    EXPECT_EQ(empty.frame_count, 0);
}

TEST_F(ClothTest, ZeroStepUsesNoGravityAndLaterStepsFall) {
    ClothParticle* p = particle(1, 0, 0);
    cloth->set_enabled(true);
    cloth->reset_to_pose(pose);
    cloth->update(nullptr, pose, 0.0f);
    EXPECT_EQ(cloth->frame_count, 0);
    EXPECT_FLOAT_EQ(p->position[1], 0.0f);
    // A particle resting exactly on its target is left alone; one just off it falls.
    cloth->update(nullptr, pose, 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(p->position[1], 0.0f);
    p->position[0] = p->previous[0] = 1.001f;
    cloth->update(nullptr, pose, 1.0f / 60.0f);
    EXPECT_EQ(cloth->frame_count, 2);
    EXPECT_LT(p->position[1], 0.0f);
    // The particle's frame lands in its joint: row 3 is its position.
    EXPECT_FLOAT_EQ(pose->world_matrix(2)[13], p->position[1]);
    EXPECT_FLOAT_EQ(pose->world_matrix(2)[15], 1.0f);
}

TEST_F(ClothTest, CountdownFollowsThePoseThenSimulatesAndAsksASettle) {
    ClothParticle* p = particle(1, 0, 0);
    cloth->set_enabled(true);
    cloth->set_simulating(false, 500000);
    for (int i = 0; i < 4; ++i) {
        cloth->update(nullptr, pose, 0.1f);
        EXPECT_FALSE(cloth->simulating) << i;
        EXPECT_FLOAT_EQ(p->position[1], 0.0f) << i;  // on the skinned position: no gravity
        EXPECT_FALSE(cloth->is_settle_pending());
    }
    cloth->update(nullptr, pose, 0.1f);
    EXPECT_TRUE(cloth->simulating);
    EXPECT_EQ(cloth->countdown, -1);
    EXPECT_TRUE(cloth->is_settle_pending());
}

TEST_F(ClothTest, LinksMoveOnlyTheirTargetInArrayOrderAndOnlyOutsideTheirRange) {
    float a[4] = {0, 0, 0, 0}, b[4] = {3, 0, 0, 0}, c[4] = {0, 0, 0, 0};
    ClothLink* l1 = cloth->add_link();
    *l1 = ClothLink{};
    l1->anchor = a, l1->target = b, l1->rest_length = 1, l1->stretch = 0.5f, l1->stiffness = 1;
    ClothLink* l2 = cloth->add_link();
    l2->anchor = c, l2->target = b, l2->rest_length = 1, l2->compress = 0.1f, l2->stretch = 0.1f, l2->stiffness = 0.5f;
    ClothLink* l3 = cloth->add_link();  // an unbound end is skipped
    l3->anchor = a, l3->rest_length = 5, l3->stiffness = 1;
    cloth->solve_links();
    // First to the upper bound 1.5, then half way from 1.5 toward 1.1.
    EXPECT_FLOAT_EQ(b[0], 1.3f);
    EXPECT_FLOAT_EQ(a[0], 0.0f);
    // Within [rest (1 - c), rest (1 + s)] nothing moves.
    b[0] = 1.05f;
    cloth->solve_links();
    EXPECT_FLOAT_EQ(b[0], 1.05f);
    // A boosted link corrects by (1 + boost) x stiffness, clamped to 1.
    l1->stiffness = 0.0f;  // out of the way
    l2->boosted = true;
    l2->boost = 4.0f;
    b[0] = 0.5f;
    cloth->solve_links();
    EXPECT_FLOAT_EQ(b[0], 0.9f);
}

// Links between particles run over the compact copy, link by link after a round that moved
// many and four at a time after one that moved few; both must give what a plain in-order solve
// gives. The reference here keeps its own positions and its own arithmetic.
TEST_F(ClothTest, ParticleLinksMatchAPlainInOrderSolveOverManyRounds) {
    constexpr int kN = 30;
    struct Ref {
        int a, b;
        float rest, compress, stretch, stiffness;
    };
    std::vector<Ref> refs;
    float ref_pos[kN][3];
    uint32_t seed = 12345;
    auto noise = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    };
    for (int i = 0; i < kN; ++i) {
        ClothParticle* p = particle(0, 0, 0);
        // Most links start inside their band, every seventh particle far out of it: the early
        // rounds move many links, the later ones few.
        const float jolt = i % 7 == 3 ? 0.8f : 0.02f;
        const float x = static_cast<float>(i) + jolt * noise(), y = jolt * noise(), z = 0.5f * jolt * noise();
        p->position[0] = ref_pos[i][0] = x, p->position[1] = ref_pos[i][1] = y, p->position[2] = ref_pos[i][2] = z;
        p->position[3] = 1.0f;
    }
    for (int i = 1; i < kN; ++i)
        for (int back = 1; back <= 2 && i - back >= 0; ++back) {
            const Ref r{i - back, i, static_cast<float>(back), 0.1f, 0.05f * static_cast<float>(back), 0.6f + 0.1f * back};
            ClothLink* l = cloth->add_link();
            l->anchor = cloth->particles[r.a].position, l->target = cloth->particles[r.b].position;
            l->rest_length = r.rest, l->compress = r.compress, l->stretch = r.stretch, l->stiffness = r.stiffness;
            refs.push_back(r);
            if (i == kN / 2) cloth->add_link()->anchor = cloth->particles[0].position;  // unbound: skipped
        }
    for (int round = 0; round < 40; ++round) {
        cloth->solve_links();
        for (const Ref& r : refs) {
            float d[3], sq = 0;
            for (int k = 0; k < 3; ++k) d[k] = ref_pos[r.b][k] - ref_pos[r.a][k], sq += d[k] * d[k];
            const float len = std::sqrt(sq), lo = r.rest * (1 - r.compress), hi = r.rest * (1 + r.stretch);
            if (!(sq > 0) || (len >= lo && len <= hi)) continue;
            const float want = len < lo ? lo : hi;
            for (int k = 0; k < 3; ++k) ref_pos[r.b][k] += (ref_pos[r.a][k] + d[k] / len * want - ref_pos[r.b][k]) * r.stiffness;
        }
        for (int i = 0; i < kN; ++i)
            for (int k = 0; k < 3; ++k) ASSERT_NEAR(cloth->particles[i].position[k], ref_pos[i][k], 2e-4f) << round << " " << i;
    }
    // The rounds end with every link inside its band (the four-at-a-time test had its turn).
    for (const Ref& r : refs) {
        float sq = 0;
        for (int k = 0; k < 3; ++k) sq += (ref_pos[r.b][k] - ref_pos[r.a][k]) * (ref_pos[r.b][k] - ref_pos[r.a][k]);
        EXPECT_LE(std::sqrt(sq), r.rest * (1 + r.stretch) + 1e-3f);
    }
    EXPECT_EQ(cloth->particles[0].position[3], 1.0f);
}

// The compact copy is made anew for every solve: a link given other ends, or ends that are no
// longer particles, between two solves acts on its new ends.
TEST_F(ClothTest, LinksGivenNewEndsBetweenSolvesActOnThem) {
    ClothParticle* p0 = particle(0, 0, 0);
    ClothParticle* p1 = particle(3, 0, 0);
    ClothParticle* p2 = particle(0, 4, 0);
    for (ClothParticle* p : {p0, p1, p2}) std::memcpy(p->position, p->bind_position, 16);
    ClothLink* l = cloth->add_link();
    l->anchor = p0->position, l->target = p1->position, l->rest_length = 1, l->stiffness = 1;
    cloth->solve_links();
    EXPECT_FLOAT_EQ(p1->position[0], 1.0f);
    l->target = p2->position;  // same anchor, another moved end
    cloth->solve_links();
    EXPECT_FLOAT_EQ(p1->position[0], 1.0f);
    EXPECT_FLOAT_EQ(p2->position[1], 1.0f);
    l->anchor = p1->position, l->target = p0->position;  // ends swapped over to other particles
    cloth->solve_links();
    EXPECT_NEAR(p0->position[0], 0.0f, 1e-6f);  // already at rest length 1 from p1
    p0->position[0] = -2.0f;
    cloth->solve_links();
    EXPECT_NEAR(p0->position[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p1->position[0], 1.0f);
    float outside[4] = {1, 3, 0, 1};  // an end that is no particle: solved in place
    l->anchor = outside, l->target = p2->position;
    cloth->solve_links();
    // One unit from (1, 3) toward (0, 1): (1 - 1 / sqrt 5, 3 - 2 / sqrt 5).
    EXPECT_NEAR(p2->position[0], 0.552786f, 1e-5f);
    EXPECT_NEAR(p2->position[1], 2.105573f, 1e-5f);
}

// A frame's rounds alternate the links and the sphere push-outs, each seeing what the other
// moved, over the compact positions and (with a link end that is no particle) in place alike.
// The particles start on their targets, so the step leaves them there and only the rounds move
// them; the reference keeps its own positions and arithmetic.
TEST_F(ClothTest, FrameRoundsAlternateLinksAndPushOutsOnEitherPath) {
    constexpr int kN = 6;
    const float bind[kN][3] = {{0, 0, 0}, {0.3f, -0.6f, 0}, {0.6f, -0.7f, 0.1f}, {0.9f, -0.8f, 0.15f}, {1.2f, -0.9f, 0.2f}, {1.5f, -1.0f, 0.25f}};
    const int link_ends[][2] = {{0, 1}, {1, 2}, {2, 3}, {0, 3}, {3, 4}, {4, 5}, {2, 5}};
    const float spheres[2][4] = {{0.15f, -0.2f, 0.0f, 0.1f}, {0.3f, -0.25f, 0.05f, 0.12f}};
    for (const bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "in place" : "compact");
        cloth = std::make_unique<ClothSystem>();
        for (int i = 0; i < kN; ++i) {
            ClothParticle* p = particle(bind[i][0], bind[i][1], bind[i][2]);
            p->joint = kInvalidJoint;
            p->collider.radius = 0.05f;
            p->pinned = i == 0;
        }
        for (const auto& e : link_ends) {
            ClothLink* l = cloth->add_link();
            l->anchor = cloth->particles[e[0]].position, l->target = cloth->particles[e[1]].position;
            l->rest_length = 0.2f, l->compress = 0.1f, l->stretch = 0.05f, l->stiffness = 0.7f;
        }
        float stray[4] = {5, 5, 5, 1};
        if (in_place) {  // no stiffness: it moves nothing, but no compact copy can hold it
            ClothLink* l = cloth->add_link();
            l->anchor = stray, l->target = cloth->particles[4].position, l->rest_length = 1.0f;
        }
        for (const auto& s : spheres) add_sphere(0, s[3], s[0], s[1], s[2]);
        cloth->set_enabled(true);
        cloth->reset_to_pose(pose);

        float ref[kN][3];
        std::memcpy(ref, bind, sizeof(ref));
        int pushes = 0, late_pushes = 0;
        for (int round = 0; round < kClothIterations; ++round) {
            for (const auto& e : link_ends) {
                float d[3], sq = 0;
                for (int k = 0; k < 3; ++k) d[k] = ref[e[1]][k] - ref[e[0]][k], sq += d[k] * d[k];
                const float len = std::sqrt(sq), lo = 0.2f * 0.9f, hi = 0.2f * 1.05f;
                if (!(sq > 0) || (len >= lo && len <= hi)) continue;
                const float want = len < lo ? lo : hi;
                for (int k = 0; k < 3; ++k) ref[e[1]][k] += (ref[e[0]][k] + d[k] / len * want - ref[e[1]][k]) * 0.7f;
            }
            for (int i = 1; i < kN; ++i) {
                float best[3], best_d2 = -1;
                for (const auto& s : spheres) {
                    float d[3], sq = 0;
                    for (int k = 0; k < 3; ++k) d[k] = ref[i][k] - s[k], sq += d[k] * d[k];
                    const float reach = s[3] + 0.05f;
                    if (!(sq < reach * reach)) continue;
                    float point[3], d2 = 0;
                    for (int k = 0; k < 3; ++k) point[k] = s[k] + d[k] / std::sqrt(sq) * reach;
                    for (int k = 0; k < 3; ++k) d2 += (point[k] - ref[i][k]) * (point[k] - ref[i][k]);
                    if (d2 > best_d2) best_d2 = d2, std::memcpy(best, point, 12);
                }
                if (best_d2 < 0) continue;
                std::memcpy(ref[i], best, 12);
                ++pushes;
                late_pushes += round >= kClothIterations / 2;
            }
        }
        // The spheres push in the later rounds too, after the links have moved particles again.
        EXPECT_GT(pushes, 20);
        EXPECT_GT(late_pushes, 0);
        cloth->update(nullptr, pose, 1.0f / 60.0f);
        for (int i = 0; i < kN; ++i) {
            const ClothParticle& p = cloth->particles[i];
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.position[k], ref[i][k], 2e-4f) << i << " " << k;
            EXPECT_EQ(p.position[3], 1.0f) << i;
            for (int k = 0; k < 3; ++k) EXPECT_EQ(p.collider.position()[k], p.position[k]) << i;
        }
    }
}

TEST_F(ClothTest, FarthestPushOutWinsAndPinnedParticlesStayOnTarget) {
    ClothParticle* p = particle(0, 0, 0);
    p->collider.radius = 0.1f;
    add_sphere(0, 0.5f, 0.3f, 0, 0);   // push-out to x = -0.3
    add_sphere(0, 1.0f, -0.2f, 0, 0);  // push-out to x = 0.9
    cloth->update_colliders(nullptr, pose);
    EXPECT_EQ(cloth->colliders[0].sphere_count, 2);
    cloth->resolve_collisions();
    EXPECT_TRUE(p->collided);
    EXPECT_NEAR(p->position[0], 0.9f, 1e-6f);
    EXPECT_EQ(p->previous[0], p->position[0]);
    // Pinned: collisions skip it; integration puts it on its target.
    p->pinned = true;
    p->position[0] = 0.0f;
    cloth->resolve_collisions();
    EXPECT_EQ(p->position[0], 0.0f);
    p->target[0] = 2.0f;
    cloth->integrate(0.01f, false);
    EXPECT_EQ(p->position[0], 2.0f);
}

TEST_F(ClothTest, CapsulesGetTheirEndsAndPushParticlesOut) {
    auto* cap = new CapsuleCollider(2.0f, 0.1f);
    cap->scale = 2.0f;
    ClothColliderSlot slot{};
    slot.collider = cap;
    slot.joint = 0;
    ASSERT_NE(cloth->colliders[1].insert_slot(slot, 0), nullptr);
    // A sphere inserted in front of it goes first.
    add_sphere(1, 0.1f, 50, 0, 0);
    ASSERT_EQ(cloth->colliders[1].slots[1].collider, cap);
    cloth->update_colliders(nullptr, pose);
    const ClothColliderSlot& s = cloth->colliders[1].slots[1];
    EXPECT_FLOAT_EQ(s.end_a[1], -1.0f);
    EXPECT_FLOAT_EQ(s.end_b[1], 1.0f);
    EXPECT_FLOAT_EQ(s.radius, 0.2f);
    ClothParticle* p = particle(0.25f, 0.5f, 0);
    p->piece = 1;
    p->collider.radius = 0.1f;
    std::memcpy(p->position, p->bind_position, 16);
    cloth->resolve_collisions();
    EXPECT_NEAR(p->position[0], 0.3f, 1e-6f);  // capsule radius 0.2 plus the particle's 0.1
    EXPECT_NEAR(p->position[1], 0.5f, 1e-6f);
}

// A mesh collider is skinned anew at every placement: its collision part (the sixth level) of
// each mesh block into its own vertex window, the entries copied into the collider. Without a
// frame context or a skin source it keeps no collision meshes.
TEST_F(ClothTest, MeshCollidersTakeFreshlySkinnedCollisionMeshes) {
    auto* mesh = new ClothMeshCollider(pose->joint_count);
    ClothColliderSlot slot{};
    slot.collider = mesh;
    slot.joint = 0;
    cloth->colliders[0].insert_slot(slot, 0);

    // Two vertices carried by the bone (two units below the root), one influence each.
    std::vector<SkinVertexDesc> verts(2);
    for (int v = 0; v < 2; ++v) {
        SkinVertexDesc& d = verts[static_cast<size_t>(v)];
        d = SkinVertexDesc{};
        d.influences = 1;
        d.position[0] = 0.5f + static_cast<float>(v), d.position[1] = 1.0f, d.position[2] = -0.25f;
        d.normal[1] = 1.0f;
        d.weights[0] = 65535;
        d.bones[0] = 1;
    }
    std::vector<unsigned char> bytes = write_skin_mesh(verts);
    const uint16_t indices[3] = {0, 1, 0};
    SkinPart parts[6] = {};
    parts[5] = {2, 3, indices, reinterpret_cast<const SkinMesh*>(bytes.data()), nullptr, 0, 0, 0};
    SkinMeshBlock blocks[2] = {{6, parts}, {1, parts}};  // the second has no collision level
    SkinBox boxes[4];
    SkinBounds bounds{2, boxes, boxes + 2};
    SkinnedModelFields fields{};
    fields.mesh_count = 2;
    fields.blocks = blocks;
    AlignedBytes binding(4 + 2 * 2 + 64 + 2 * 64);
    auto* b = reinterpret_cast<SkinBinding*>(binding.data);
    b->count = 2;
    const_cast<int16_t*>(b->joints())[0] = 0;
    const_cast<int16_t*>(b->joints())[1] = 1;
    float* bind = const_cast<float*>(b->bind_matrices());
    std::memcpy(bind, kIdentity, 64);
    std::memcpy(bind + 16, kIdentity, 64);
    const ClothSkinSource source{b, &bounds, &fields};

    alignas(64) static unsigned char memory[8192];
    Arena arena;
    arena.init(memory, sizeof memory);
    ArenaScope scope;
    scope.begin(&arena, 0);

    cloth->update_colliders(&scope, pose);  // no skin source yet
    EXPECT_EQ(mesh->entry_count, 0);
    cloth->skin_source = &source;
    move_root(1, 0, 0);
    for (int round = 0; round < 2; ++round) {  // the second starts from an emptied window
        cloth->update_colliders(&scope, pose);
        ASSERT_EQ(mesh->entry_count, 1);
        EXPECT_EQ(mesh->window.count, 64);
        const CollisionMeshEntry& e = mesh->entries[0];
        EXPECT_EQ(e.mesh_index, 0);
        EXPECT_EQ(e.vertex_count, 2);
        EXPECT_EQ(e.index_count, 3);
        EXPECT_EQ(e.index_data, indices);
        ASSERT_EQ(reinterpret_cast<const unsigned char*>(e.vertices), mesh->window.block);
        // Relative to the root's world position: the bone's offset (0, -2, 0) added.
        EXPECT_NEAR(e.vertices[1].position[0], 1.5f, 1e-5f);
        EXPECT_NEAR(e.vertices[1].position[1], -1.0f, 1e-5f);
        EXPECT_NEAR(e.vertices[1].position[2], -0.25f, 1e-5f);
    }
    cloth->update_colliders(nullptr, pose);  // no frame context: nothing kept
    EXPECT_EQ(mesh->entry_count, 0);
    EXPECT_EQ(mesh->window.count, 0);
    scope.end();
}

TEST_F(ClothTest, CapsuleSphereContactGivesSurfacePointAndNormal) {
    const float a[4] = {0, -1, 0, 0}, b[4] = {0, 1, 0, 0};
    const struct {
        float c[4];
        bool hit;
        float surface[3];
        float normal[3];
    } cases[] = {{{0.25f, 0.5f, 0, 0}, true, {0.2f, 0.5f, 0}, {1, 0, 0}},
                 {{0, 1.2f, 0, 0}, true, {0, 1.2f, 0}, {0, 1, 0}},  // past the end: the cap
                 {{0.31f, 0, 0, 0}, false, {}, {}},
                 {{0, 0, 0, 0}, true, {0.2f, 0, 0}, {1, 0, 0}}};
    for (const auto& c : cases) {
        float closest[4], surface[4], normal[4];
        ASSERT_EQ(capsule_sphere_contact(c.c, 0.1f, a, b, 0.2f, closest, surface, normal), c.hit) << c.c[0] << c.c[1];
        if (!c.hit) continue;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(surface[k], c.surface[k], 1e-6f) << k;
            EXPECT_NEAR(normal[k], c.normal[k], 1e-6f) << k;
        }
    }
}

TEST_F(ClothTest, RootMotionCarriesMostOfAStepAndAllOfAJump) {
    ClothParticle* free = particle(1, 0, 0);
    ClothParticle* pinned = particle(0, 0, 1);
    pinned->pinned = true;
    cloth->set_enabled(true);
    cloth->reset_to_pose(pose);
    cloth->apply_root_motion(pose);  // the reference starts here
    move_root(0.5f, 0, 0);
    cloth->apply_root_motion(pose);
    EXPECT_NEAR(free->position[0], 1.0f + 0.85f * 0.5f, 1e-6f);
    EXPECT_NEAR(free->previous[0], 1.0f + 0.85f * 0.5f, 1e-6f);  // velocity unchanged
    EXPECT_FALSE(cloth->is_settle_pending());
    move_root(10.5f, 0, 0);
    cloth->apply_root_motion(pose);
    EXPECT_NEAR(free->position[0], 1.0f + 0.85f * 0.5f + 10.0f, 1e-5f);
    EXPECT_NEAR(pinned->position[0], 10.5f, 1e-6f);  // snapped to its skinned place
    EXPECT_NEAR(pinned->position[2], 1.0f, 1e-6f);
    EXPECT_TRUE(cloth->is_settle_pending());
    EXPECT_FLOAT_EQ(cloth->root_matrix[12], 10.5f);
}

TEST_F(ClothTest, SettleRunsUntilTheTimeIsUsedAndNeverWithoutAStep) {
    particle(1, 0, 0);
    cloth->set_enabled(true);
    cloth->request_settle();
    cloth->settle(nullptr, pose, 0.1f);
    EXPECT_EQ(cloth->frame_count, 6);
    EXPECT_FLOAT_EQ(cloth->settle_time, 0.55f);
    EXPECT_FALSE(cloth->is_settle_pending());
    cloth->request_settle();
    cloth->settle(nullptr, pose, 0.0f);
    EXPECT_EQ(cloth->frame_count, 6);
    EXPECT_FALSE(cloth->is_settle_pending());
}

TEST_F(ClothTest, PairsAndParentGiveTheWrittenFrame) {
    ClothParticle* p = particle(0, 0, 0);
    ClothParticle* up = particle(0, 1, 0);
    ClothParticle* side = particle(1, 0, 0);
    ClothParticle* front = particle(0, 0, 1);
    (void)front;
    p->parent = up;
    p->add_pair(side, up);
    p->add_pair(side, nullptr);  // an incomplete pair adds nothing
    for (ClothParticle* q : {p, up, side}) std::memcpy(q->position, q->bind_position, 16);
    p->target[0] = p->target[1] = p->target[2] = 0;
    p->follow_and_write_joint(pose, 0.0f);
    const float* m = pose->world_matrix(2);
    // X toward the parent (+y); Y = (p - side) x (p - up) = (-1, 0, 0) x (0, -1, 0) = +z; Z = X x Y = +x.
    const float x[3] = {0, 1, 0}, y[3] = {0, 0, 1}, z[3] = {1, 0, 0};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(m[k], x[k], 1e-6f) << k;
        EXPECT_NEAR(m[4 + k], y[k], 1e-6f) << k;
        EXPECT_NEAR(m[8 + k], z[k], 1e-6f) << k;
    }
}

TEST_F(ClothTest, DestroyingDeletesEachColliderOnce) {
    static int deleted = 0;
    struct Counted : SphereCollider {
        ~Counted() override { ++deleted; }
    };
    for (int i = 0; i < 3; ++i) {
        ClothColliderSlot slot{};
        slot.collider = new Counted();
        cloth->colliders[i % 2].insert_slot(slot, 0);
    }
    cloth->extra_collider = cloth->colliders[0].slots[0].collider;
    cloth->destroy_colliders();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(cloth->extra_collider, nullptr);
    EXPECT_EQ(cloth->colliders[0].count, 0);
    cloth.reset();
    EXPECT_EQ(deleted, 3);
}

TEST_F(ClothTest, FrozenClothOnlyWritesHeldFrames) {
    ClothParticle* free = particle(1, 0, 0);
    ClothParticle* pinned = particle(0, 0, 1);
    pinned->pinned = true;
    cloth->set_enabled(true);
    cloth->reset_to_pose(pose);
    free->position[0] = 3.0f;
    move_root(0, 5, 0);
    cloth->freeze();
    cloth->update(nullptr, pose, 0.1f);
    EXPECT_EQ(cloth->frame_count, 0);  // no step ran
    EXPECT_FLOAT_EQ(free->position[0], 3.0f);
    EXPECT_FLOAT_EQ(pose->world_matrix(2)[12], 3.0f);  // the held position
    EXPECT_FLOAT_EQ(pose->world_matrix(3)[13], 5.0f);  // pinned: its skinned place
    EXPECT_FLOAT_EQ(pose->world_matrix(3)[5], 1.0f);   // no pairs: the joint's own axes stay
    cloth->unfreeze();
    cloth->update(nullptr, pose, 0.1f);
    EXPECT_EQ(cloth->frame_count, 1);
}
