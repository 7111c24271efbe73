// Generation handles, pooled shapes between joints and character body sets in a recording world.
#include "game/state/bodies/character_body_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "script/binding/transforms.h"

namespace {

// A handle holds the generation above kShift and the slot index below it. The generation counter
// belongs to the pool, not to a slot, so the second allocation gets generation 2 in slot 1.
TEST(GenHandlePool, HandlesCarryTheGenerationWhichWrapsToOne) {
    GenHandlePool& pool = g_gen_handle_pool;
    // The pool is global, so the lock is held for the whole test. The mutex is recursive, which
    // lets this thread lock it again inside a call.
    std::lock_guard<std::recursive_mutex> lock(shape_mutex());
    pool.init();
    int object = 0;
    const uint32_t first = pool.allocate(&object);
    EXPECT_EQ(first, (1u << GenHandlePool::kShift) | 0u);
    const uint32_t second = pool.allocate(&object);
    EXPECT_EQ(second, (2u << GenHandlePool::kShift) | 1u);
    EXPECT_EQ(pool.object_of(second), &object);
    pool.free(first);
    EXPECT_EQ(pool.object_of(first), nullptr);
    // Puts the counter at its last value, so the next allocation uses kMask and the counter wraps.
    // It wraps to 1 because generation 0 in slot 0 would give the handle 0.
    pool.generation = GenHandlePool::kMask;
    const uint32_t reused = pool.allocate(&object);  // slot 0 again, the largest generation
    EXPECT_EQ(reused, (GenHandlePool::kMask << GenHandlePool::kShift) | 0u);
    EXPECT_EQ(pool.generation, 1u);
    EXPECT_NE(reused, first);
    pool.free(first);  // a stale handle frees nothing
    EXPECT_EQ(pool.object_of(reused), &object);
    // The live objects are `second` and `reused`. The high-water mark is also 2, since the third
    // allocation took over slot 0 instead of opening a new slot.
    EXPECT_EQ(pool.live, 2);
    EXPECT_EQ(pool.high_water, 2);
    // Leaves the shared pool empty for the tests that run after this one.
    pool.init();
}

// Fills a matrix with the translation in elements 12 to 14. `axis` is the length of the first row,
// so a joint can carry a scale without any rotation.
void joint_at(float* m, float x, float y, float z, float axis = 1.0f) {
    const float id[16] = {axis, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    std::memcpy(m, id, sizeof id);
}

TEST(PooledShape, BetweenJointsSphereOrCapsule) {
    // Joint A is at the origin and B at x = bx. A distance up to the radius gives a sphere (kind
    // 1), and 1.0 with radius 1.0 is the boundary. Further apart gives a capsule (kind 3) whose
    // length includes both caps: 3 + 2 * 1 = 5, and 3 + 2 * 0.5 = 4.
    struct Case {
        float bx, scale;
        int32_t kind;
        float length;
    } cases[] = {{0.5f, 1.0f, 1, 0}, {1.0f, 1.0f, 1, 0}, {3.0f, 1.0f, 3, 5.0f}, {3.0f, 0.5f, 3, 4.0f}};
    for (const Case& c : cases) {
        float a[16], b[16];
        joint_at(a, 0, 0, 0, 1.0f);
        joint_at(b, c.bx, 0, 0);
        // The tests compare against a starting count, so they don't depend on the pool being
        // empty.
        const int32_t before = PooledShape::pool_live();
        PooledShape* ref = nullptr;
        PooledShape* s = PooledShape::create_between(&ref, a, b, c.scale, 0.7f, 0.2f, 3, -5);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->kind, c.kind) << c.bx;
        // The only reference is the one stored in `ref`, so replacing it below must free the
        // shape.
        EXPECT_EQ(s->ref_count, 1);
        EXPECT_EQ(s->tag.group, 3);
        EXPECT_EQ(s->tag.code, -5);
        EXPECT_FLOAT_EQ(s->material[0], 0.7f);
        if (c.kind == 3) {
            EXPECT_FLOAT_EQ(static_cast<CapsuleShape*>(s)->length, c.length);
            EXPECT_FLOAT_EQ(static_cast<CapsuleShape*>(s)->radius, c.scale);
        } else {
            EXPECT_FLOAT_EQ(static_cast<SphereShape*>(s)->radius, c.scale);
        }
        EXPECT_EQ(g_gen_handle_pool.object_of(s->handle), s);
        // Copied now because `s` may not be read once the next create call has released it.
        const uint32_t handle = s->handle;
        // The requested length 0.5 is shorter than two caps of radius 2.0, so it is raised to 4.0.
        PooledShape::create_kind3(&ref, 0.5f, 2.0f);  // replaces and releases the first
        EXPECT_EQ(g_gen_handle_pool.object_of(handle), nullptr);
        EXPECT_FLOAT_EQ(static_cast<CapsuleShape*>(ref)->length, 4.0f);  // at least 2r
        ref->release();
        EXPECT_EQ(PooledShape::pool_live(), before);
    }
}

TEST(PooledShape, FrameBetweenPoints) {
    float a[16], b[16], f[16];
    joint_at(a, 1, 2, 3);
    joint_at(b, 1, 2, 7);
    // A is (1, 2, 3) and B is (1, 2, 7), so the direction is (0, 0, 1) and the midpoint has z = (3
    // + 7) / 2 = 5.
    frame_between_points(f, a, b);
    EXPECT_FLOAT_EQ(f[8], 0);
    EXPECT_FLOAT_EQ(f[10], 1);  // the third row points from A to B
    EXPECT_FLOAT_EQ(f[14], 5);  // the midpoint
    EXPECT_FLOAT_EQ(f[15], 1);
    const float dot12 = f[0] * f[4] + f[1] * f[5] + f[2] * f[6];
    EXPECT_NEAR(dot12, 0, 1e-6);
    // The direction is (0, 7, -1), whose y is about 0.99 after normalising. A cross product with a
    // vertical reference would be close to zero, so the first row is checked for unit length.
    joint_at(b, 1, 9, 2);  // nearly vertical: the other reference vector
    frame_between_points(f, a, b);
    EXPECT_NEAR(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]), 1.0f, 1e-5);
    // Equal points give no direction. The result must then be an exact copy of A, all 16 floats.
    joint_at(b, 1, 2, 3);
    frame_between_points(f, a, b);
    EXPECT_EQ(std::memcmp(f, a, sizeof f), 0);
}

// Four threads make 200 create and release pairs each, and the live count must come back to where
// it started.
TEST(PooledShape, ThreadsShareThePools) {
    const int32_t before = PooledShape::pool_live();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                PooledShape* ref = nullptr;
                PooledShape::create_kind3(&ref, 1.0f, 0.1f);
                // A null ref is tolerated, so the test checks that creates and releases balance,
                // not that each create succeeds.
                if (ref) ref->release();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(PooledShape::pool_live(), before);
}

// A world that records its calls and keeps its bodies by name hash.
class RecordingWorld : public NamedBodyWorld {
public:
    // The map owns the bodies. The raw pointers returned by add_body stay good while other entries
    // come and go, and end when erase_body removes their own entry.
    std::map<uint32_t, std::unique_ptr<NamedBody>> bodies;
    int adds = 0, moves = 0, releases = 0;
    NamedBody* add_body(const char* name, const QuatTransform& t, int32_t, PooledShape* shape, float) override {
        ++adds;
        auto body = std::make_unique<NamedBody>();
        std::memset(body.get(), 0, sizeof *body);
        std::snprintf(body->name, sizeof body->name, "%s", name);
        std::memcpy(body->state.vectors[2], t.rotation, 16);
        std::memcpy(body->state.vectors[3], t.translation, 16);
        // The world takes its own reference. The body set drops the one it created, which is why
        // the tests find a ref_count of 1.
        shape->add_ref();
        body->shape = shape;
        // Taken before the move, which leaves `body` empty.
        NamedBody* p = body.get();
        bodies[BodyStateTable::name_hash(name)] = std::move(body);
        return p;
    }
    // Only the position is stored, which is enough for the test to see that a move happened.
    void move_state(BodyStateEntry& entry, const QuatTransform& t, float) override {
        ++moves;
        std::memcpy(entry.position, t.translation, 16);
    }
    void release_parts(NamedBody*) override { ++releases; }
    NamedBody* find_body(uint32_t h) override {
        auto it = bodies.find(h);
        return it == bodies.end() ? nullptr : it->second.get();
    }
    void erase_body(uint32_t h) override { bodies.erase(h); }
};

// Global because the report callback is a lambda without captures and can't reach the fixture.
std::vector<std::string> g_reports;

class BodySetTest : public testing::Test {
protected:
    RecordingWorld world;
    std::unique_ptr<BodyStateTable> states = std::make_unique<BodyStateTable>();
    CharacterBodySet set;
    float joints[27 * 16];
    BoneSegment segments[2];
    BodyAttachment attachment{};
    CharacterRig rig;
    // Id 12 stands at index 2, and that index is what the attachment's joint_slot becomes.
    int32_t pose_ids[4] = {0, 11, 12, 13};
    BodyPoseJoints pose{pose_ids, 4};
    BodySetOwner owner;
    int held = 0;
    BodySetReportFn saved = g_body_set_report;

    void SetUp() override {
        g_reports.clear();
        g_body_set_report = [](BodySetProblem, const char* name) { g_reports.push_back(name); };
        const char* bases[kBodySlotCount];
        // Row 2 belongs to the character set below, so slot 0 becomes the body "spine_2" and slot
        // 1 "hand_r_2".
        for (int s = 0; s < kBodySlotCount; ++s) bases[s] = s == 0 ? "spine" : s == 1 ? "hand_r" : "slot";
        body_names_set_row(2, bases);
        // With the table zeroed, only the three names below have a state entry. The lookups ignore
        // case: "SPINE_2" finds the hash of "spine_2".
        std::memset(states.get(), 0, sizeof *states);
        const char* state_names[] = {"spine_2", "hand_r_2", "bat_2"};
        for (int i = 0; i < 3; ++i) states->hashes[i] = BodyStateTable::name_hash(state_names[i]);
        // Joint j sits at x = j, so the distance between two joints is the difference of their
        // indices.
        for (int j = 0; j < 27; ++j) joint_at(joints + 16 * j, float(j), 0, 0, 0.25f);
        segments[0] = {StringPool::instance().intern("spine"), 0, 3, 7, 1.0f, {0.5f, 0.1f}};
        // Both ends are joint 5, so there is no distance and the shape is a sphere.
        segments[1] = {StringPool::instance().intern("hand_r"), 5, 5, 8, 2.0f, {0.4f, 0.0f}};
        attachment = {StringPool::instance().intern("BAT"), {0.9f, 0.3f}, 0x1234, 12, BodyAttachment::kUnresolved, &held};
        rig.joints = joints;
        rig.joint_count = 27;
        rig.segments = segments;
        rig.segment_count = 2;
        rig.attachments = &attachment;
        rig.attachment_count = 1;
        set.world = &world;
        set.character = 2;
    }
    void TearDown() override {
        // Goes first, while the world and the interned names still exist. Each name interned in
        // SetUp is then released once.
        set.release_all();
        for (BoneSegment& s : segments) name_release(s.name);
        name_release(attachment.name);
        body_names_clear();
        g_body_set_report = saved;
    }
};

TEST_F(BodySetTest, RebuildThenMoveWithoutNewShapes) {
    const int32_t shapes_before = PooledShape::pool_live();
    set.update(4, rig, pose, true, owner, *states, 0.1f);
    ASSERT_EQ(set.count, 3);
    // Two segments and one attachment.
    EXPECT_EQ(world.adds, 3);
    EXPECT_EQ(PooledShape::pool_live(), shapes_before + 3);  // held by the world's bodies only
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(set.bodies[i]->shape->ref_count, 1);
    BodyStateEntry* spine = states->find("SPINE_2");
    ASSERT_NE(spine, nullptr);
    EXPECT_EQ(spine->group, 4);
    EXPECT_EQ(spine->layer, 7);
    EXPECT_FLOAT_EQ(spine->position[0], 1.5f);  // the midpoint of joints 0 and 3
    EXPECT_FLOAT_EQ(spine->scale[1], 1.0f);
    EXPECT_EQ(set.bodies[0]->shape->kind, 3);  // 3 apart, radius 0.25
    EXPECT_EQ(set.bodies[1]->shape->kind, 1);  // one joint: no distance
    EXPECT_EQ(states->find("hand_r_2")->layer, 14);  // the owner is not enabled
    BodyStateEntry* bat = states->find("bat_2");
    // The layer is the low byte of the attachment's 0x1234, while the shape keeps the whole value
    // in ints[0].
    EXPECT_EQ(bat->layer, 0x34);
    EXPECT_EQ(attachment.joint_slot, 2);
    const PooledShape* bat_shape = set.bodies[2]->shape;
    EXPECT_EQ(bat_shape->kind, 4);
    EXPECT_EQ(static_cast<const ReferenceShape*>(bat_shape)->reference, &held);
    EXPECT_EQ(bat_shape->ints[0], 0x1234);
    // The code holds the upper 16 bits of the hash of the plain name, without "_2". It is a signed
    // field, so the cast keeps a set top bit from comparing as negative.
    EXPECT_EQ(static_cast<uint16_t>(bat_shape->tag.code), BodyStateTable::name_hash("bat") >> 16);

    // Moves joint 3 from x = 3 to x = 5. The group is unchanged, so the bodies are moved and no
    // shape is made; the midpoint becomes (0 + 5) / 2 = 2.5.
    joints[16 * 3 + 12] = 5.0f;
    set.update(4, rig, pose, true, owner, *states, 0.1f);
    EXPECT_EQ(world.adds, 3);
    EXPECT_EQ(world.moves, 3);
    EXPECT_EQ(PooledShape::pool_live(), shapes_before + 3);
    EXPECT_FLOAT_EQ(spine->position[0], 2.5f);

    set.update(5, rig, pose, false, owner, *states, 0.1f);  // another group rebuilds
    EXPECT_EQ(world.adds, 6);
    EXPECT_EQ(world.releases, 3);
    EXPECT_EQ(spine->layer, 8);
    // The dirty flag forces a rebuild even for the same group, and update clears it afterwards.
    rig.dirty = 1;
    set.update(5, rig, pose, false, owner, *states, 0.1f);
    EXPECT_EQ(world.adds, 9);
    EXPECT_EQ(rig.dirty, 0);
    set.release_all();
    EXPECT_EQ(set.count, 0);
    EXPECT_TRUE(world.bodies.empty());
    EXPECT_EQ(PooledShape::pool_live(), shapes_before);
    EXPECT_TRUE(g_reports.empty());
}

TEST_F(BodySetTest, BodiesWithoutStateEntriesOrRoomAreSkippedAndReported) {
    states->hashes[2] = 0;  // no entry for the attachment
    set.update(4, rig, pose, true, owner, *states, 0.1f);
    EXPECT_EQ(set.count, 2);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "BAT_2");
    // Body names come from the slot, not the segment, so 28 copies of "spine" fill slots named
    // "spine", "hand_r" and then "slot".
    std::vector<BoneSegment> many(28, segments[0]);
    rig.segments = many.data();
    rig.segment_count = 28;
    rig.attachment_count = 0;
    g_reports.clear();
    // The new group number forces a rebuild; the same group would only move the existing bodies.
    set.update(9, rig, pose, true, owner, *states, 0.1f);
    EXPECT_EQ(set.count, 2);  // slots 0 and 1 have state entries
    ASSERT_EQ(g_reports.size(), 26u);  // slots 2 to 26 have none, and a 28th body has no slot
    EXPECT_EQ(g_reports[0], "slot_2");
    // The 28th body has no slot to take a name from, so it is reported under its segment's name.
    EXPECT_EQ(g_reports[25], "spine");
}

}  // namespace
