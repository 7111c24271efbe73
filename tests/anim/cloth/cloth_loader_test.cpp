// Loading cloth descriptions: the cape of the test data through a host onto a moving skeleton,
// small inline descriptions for link order, shared ids, errors and capacities, and the morph
// update.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "anim/cloth/cloth_host.h"
#include "anim/cloth/cloth_system.h"
#include "render/pose.h"
#include "render/pose_jobs.h"
#include "script/binding/stack_ref.h"
#include "scene/records/name_array_utilities.h"
#include "tests/support/script_fixture.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

float distance(const float* a, const float* b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

#define EXPECT_XYZ(v, x, y, z)          \
    do {                                \
        EXPECT_NEAR((v)[0], (x), 1e-5); \
        EXPECT_NEAR((v)[1], (y), 1e-5); \
        EXPECT_NEAR((v)[2], (z), 1e-5); \
    } while (0)

class ClothLoadTest : public ScriptFixture {
protected:
    // root(0) at the origin; spine(1) one up; neck(2) half a unit above the spine; the cloth
    // joints c1..c6 (3..8) and t2 (9) under the root.
    static constexpr int kSpine = 1, kNeck = 2, kC4 = 6, kT2 = 9;

    void SetUp() override {
        ScriptFixture::SetUp();
        static const char* const kNames[] = {"root", "spine", "neck", "c1", "c2", "c3", "c4", "c5", "c6", "t2"};
        static const int16_t kParents[] = {-1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        pose = Pose::create(NameArg("hero"), 10, kNames, kParents, nullptr, false);
        ASSERT_NE(pose, nullptr);
        for (int j = 0; j < 10; ++j) pose->set_local_transform(j, kIdentity);
        set_translation(kSpine, 0, 1, 0);
        set_translation(kNeck, 0, 0.5f, 0);
        pose->update_world_transforms();
    }
    void TearDown() override {
        Pose::free(pose);
        ScriptFixture::TearDown();
    }
    void set_translation(int joint, float x, float y, float z) {
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[12] = x, m[13] = y, m[14] = z;
        pose->set_local_transform(joint, m);
    }
    void move_root(float x, float y, float z) {
        set_translation(0, x, y, z);
        pose->update_world_transforms();
    }
    // Pushes the cape description.
    void push_cape() {
        const std::string path = std::string(CLOTH_TEST_DATA) + "/cape.lua";
        ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
    }
    // Runs f under a protected call with the value on top of the stack at index 1 of f's stack;
    // the error text or "". The value is popped.
    std::string protect(const std::function<void(const LuaStackRef&)>& f) {
        lua_pushlightuserdata(L, const_cast<std::function<void(const LuaStackRef&)>*>(&f));
        lua_pushcclosure(L, [](lua_State* s) -> int {
            (*static_cast<const std::function<void(const LuaStackRef&)>*>(lua_touserdata(s, lua_upvalueindex(1))))(LuaStackRef{s, 1});
            return 0;
        }, 1);
        lua_insert(L, -2);
        if (lua_pcall(L, 1, 0, 0) == 0) return "";
        std::string e = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return e;
    }
    std::string load(ClothSystem& cloth, const ClothPieceNames& pieces, ClothDefinition* def = nullptr) {
        return protect([&](const LuaStackRef& d) { cloth.load_definition(nullptr, d, &weights, &pieces, def, pose); });
    }
    std::string load_text(ClothSystem& cloth, const std::string& text, const ClothPieceNames& pieces, ClothDefinition* def = nullptr) {
        run("local V = Float4ValueA; return " + text, 1);
        return load(cloth, pieces, def);
    }
    std::string load_cape(ClothSystem& cloth, ClothDefinition* def = nullptr) {
        push_cape();
        return load(cloth, cape_pieces, def);
    }

    Pose* pose = nullptr;
    MorphWeights weights;
    ClothPieceNames cape_pieces{"cape", "tail"};
};

TEST_F(ClothLoadTest, CapeParticlesBonesMorphsAndPins) {
    weights.set("broad", 1.0f);
    weights.set("tall", 1.0f);
    auto cloth = std::make_unique<ClothSystem>();
    ClothDefinition def;
    ASSERT_EQ(load_cape(*cloth, &def), "");
    EXPECT_EQ(cloth->report.total(), 0);
    ASSERT_EQ(cloth->particle_count, 8);
    EXPECT_EQ(cloth->root_joint, 0);
    EXPECT_EQ(cloth->model_pose, pose);
    EXPECT_EQ(cloth->definition, &def);

    // Pinned: no links key, an empty list, links with pinned = true; free: links without pins.
    const bool pinned[8] = {true, true, true, false, false, false, true, false};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(cloth->particles[i].pinned, pinned[i]) << i;
    ClothParticle* p4 = cloth->find_particle(0, 4);
    ASSERT_NE(p4, nullptr);
    // The known morph moves it by its full offset, the unknown one not at all.
    EXPECT_XYZ(p4->position, -0.3f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->bind_position, -0.3f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->previous, -0.3f, 1.0f, -0.2f);
    ASSERT_EQ(p4->influence_count, 2);
    EXPECT_FLOAT_EQ(p4->influences[0].weight + p4->influences[1].weight, 1.0f);
    EXPECT_FLOAT_EQ(p4->follow, 0.2f * 0.5f);
    EXPECT_FLOAT_EQ(p4->gravity, 10.0f);
    EXPECT_FLOAT_EQ(p4->damping, 0.02f);
    EXPECT_FLOAT_EQ(p4->collider.radius, 0.05f);
    EXPECT_XYZ(p4->collider.position(), -0.3f, 1.0f, -0.2f);
    // The spine influence's inverse bind takes the spine's height off.
    const ClothInfluence& spine = p4->influences[0].joint == kSpine ? p4->influences[0] : p4->influences[1];
    EXPECT_FLOAT_EQ(spine.inverse_bind[13], -1.0f);

    EXPECT_FLOAT_EQ(cloth->piece_values_a[0], 0.5f);
    EXPECT_FLOAT_EQ(cloth->piece_values_b[0], 2.0f);
    EXPECT_FLOAT_EQ(cloth->piece_values_a[1], 1.0f);
    EXPECT_FLOAT_EQ(cloth->root_motion_factor, 0.85f);  // the tail, read last, has the default
    EXPECT_EQ(def.pieces[0].option_flags, kClothOptionWind | kClothOptionEditable);
    EXPECT_STREQ(def.pieces[1].name->c_str(), "tail");
    ASSERT_EQ(def.presets[0].count, 3);
    int found = 0;
    for (int i = 0; i < 3; ++i) {
        const std::string n = def.presets[0].presets[i].name->c_str();
        found += n == "vertical" || n == "horizontal" || n == "slack";
        EXPECT_EQ(def.presets[0].presets[i].preset_id, i);
    }
    EXPECT_EQ(found, 3);
    def.release();
}

TEST_F(ClothLoadTest, CapeLinksFramesAndColliders) {
    weights.set("broad", 1.0f);
    weights.set("tall", 1.0f);
    auto cloth = std::make_unique<ClothSystem>();
    ClothDefinition def;
    ASSERT_EQ(load_cape(*cloth, &def), "");

    // Vertical (level 1) before horizontal (2); the vertical order list {6, 4} puts 5 first; the
    // stiffness-0 preset made none.
    ASSERT_EQ(cloth->link_count, 6);
    const int32_t targets[6] = {5, 6, 4, 5, 6, 12};
    const int32_t anchors[6] = {2, 3, 1, 4, 5, 11};
    for (int i = 0; i < 6; ++i) {
        const ClothLink& l = cloth->links[i];
        EXPECT_EQ(l.target_id, targets[i]) << i;
        EXPECT_EQ(l.anchor_id, anchors[i]) << i;
        const ClothParticle* a = cloth->find_particle(l.piece, l.anchor_id);
        const ClothParticle* b = cloth->find_particle(l.piece, l.target_id);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(l.anchor, a->position);
        EXPECT_EQ(l.target, b->position);
        EXPECT_NEAR(l.rest_length, distance(a->position, b->position), 1e-6);
    }
    EXPECT_NEAR(cloth->links[2].rest_length, std::sqrt(0.01f + 0.25f), 1e-6);
    EXPECT_FLOAT_EQ(cloth->links[0].stiffness, 0.9f);
    EXPECT_FLOAT_EQ(cloth->links[0].extra4, 4.0f);
    EXPECT_STREQ(cloth->links[0].preset_name->c_str(), "vertical");
    EXPECT_EQ(cloth->links[5].piece, 1);
    EXPECT_EQ(def.link_anchors.count, 6);

    ClothParticle* p4 = cloth->find_particle(0, 4);
    EXPECT_EQ(p4->joint, kC4);
    EXPECT_EQ(p4->parent, cloth->find_particle(0, 1));
    ASSERT_EQ(p4->pair_count, 1);
    EXPECT_EQ(p4->pairs[0].a, cloth->find_particle(0, 5));
    EXPECT_XYZ(p4->frame_axis, 1, 0, 0);
    // Snapping moves framed particles (only) onto their joints.
    pose->world_matrix(kC4)[12] = 7.0f;
    cloth->snap_framed_particles(pose);
    EXPECT_XYZ(p4->position, 7.0f, 0.0f, 0.0f);
    EXPECT_XYZ(cloth->find_particle(0, 1)->position, -0.2f, 1.5f, -0.2f);
    EXPECT_EQ(cloth->find_particle(1, 12)->joint, kT2);
    EXPECT_EQ(cloth->find_particle(1, 12)->parent, cloth->find_particle(1, 11));

    // Spheres first (the later one at slot 0), then capsule, fixed and mesh in order.
    const ClothColliderGroup& g = cloth->colliders[0];
    ASSERT_EQ(g.count, 5);
    EXPECT_EQ(g.sphere_count, 2);
    const int32_t types[5] = {0, 0, 1, 2, 3};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(g.slots[i].collider->type, types[i]) << i;
    const auto* head = static_cast<const SphereCollider*>(g.slots[0].collider);
    EXPECT_FLOAT_EQ(head->radius, (0.12f + 0.2f) / 2);
    EXPECT_XYZ(head->position(), 0, 1.5f + 0.2f, 0);
    EXPECT_XYZ(g.slots[1].collider->position(), 0, 1, -0.1f);
    const auto* torso = static_cast<const CapsuleCollider*>(g.slots[2].collider);
    EXPECT_FLOAT_EQ(torso->radius, (0.1f + 0.2f + 0.3f) / 3);
    EXPECT_FLOAT_EQ(torso->length, 1.0f);
    EXPECT_EQ(g.slots[2].joint, kSpine);
    // The fixed kind is made on a joint the pose lacks, with identity transforms.
    EXPECT_EQ(cloth->extra_collider, g.slots[3].collider);
    EXPECT_EQ(std::memcmp(g.slots[3].collider->world, kIdentity, 64), 0);
    EXPECT_FLOAT_EQ(static_cast<const ClothCollider240*>(g.slots[3].collider)->radius, 5.0f);
    EXPECT_EQ(static_cast<const ClothMeshCollider*>(g.slots[4].collider)->window.capacity, kMeshColliderVertexBytes);
    EXPECT_EQ(cloth->colliders[1].count, 1);
    EXPECT_EQ(cloth->colliders[1].slots[0].collider->index, 1);
    def.release();
}

// A fake shape for the mesh collider: ready when told, counting what it makes and gets back.
struct FakeShape : RigShapeInstance {
    void get_bounds(const float t[16], float min[4], float max[4]) const override {
        for (int k = 0; k < 4; ++k) min[k] = t[12 + k] - 1, max[k] = t[12 + k] + 1;
    }
    void draw(void*, const float*, const float*, float) const override {}
};
struct FakeSource : RigShapeSource {
    bool is_ready = false;
    int made = 0, handed_back = 0;
    bool ready() const override { return is_ready; }
    RigShapeInstance* make_instance() override {
        ++made;
        auto* s = new FakeShape;
        s->add_ref();
        return s;
    }
    void hand_back() override { ++handed_back; }
};

TEST(ClothMeshColliderTest, InstanceMadeOnceTheSourceIsReady) {
    FakeSource source;
    {
        ClothMeshCollider c(4, &source);
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[12] = 5;
        c.set_world_transform(m);
        EXPECT_EQ(c.shape.instance, nullptr);
        float lo[4], hi[4];
        c.get_bounds(lo, hi);
        EXPECT_EQ(lo[0], 0.0f);
        EXPECT_EQ(hi[0], 0.0f);
        source.is_ready = true;
        c.set_world_transform(m);  // makes the instance; the matrix is not stored yet
        ASSERT_NE(c.shape.instance, nullptr);
        EXPECT_EQ(c.shape.instance->references, 1);
        EXPECT_EQ(c.shape.instance->mode_a, 7);
        EXPECT_EQ(c.shape.instance->transform[12], 0.0f);
        c.set_world_transform(m);
        EXPECT_EQ(c.shape.instance->transform[12], 5.0f);
        c.get_bounds(lo, hi);
        EXPECT_EQ(lo[0], 4.0f);
        EXPECT_EQ(hi[0], 6.0f);
        EXPECT_EQ(source.made, 1);
        ASSERT_NE(c.mask, nullptr);
        EXPECT_EQ(c.mask->count, 4);
    }
    EXPECT_EQ(source.handed_back, 1);
}

TEST_F(ClothLoadTest, HostSettlesCollidesAndDrivesJoints) {
    ClothHost host;
    ASSERT_TRUE(host.adopt_component(std::make_unique<ClothSystem>()));
    push_cape();
    ASSERT_EQ(protect([&](const LuaStackRef& d) { host.attach_definitions(nullptr, d, &weights, &cape_pieces, pose); }), "");
    ClothSystem* cloth = host.components[0];
    ClothDefinition* def = host.definition_of(cloth);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(cloth->definition, def);
    EXPECT_STREQ(def->name->c_str(), "hero");
    ASSERT_EQ(cloth->particle_count, 8);

    host.set_enabled(true);
    host.request_settle_all();
    ObjectPtrArray pending;
    pending.init(-1);
    ASSERT_TRUE(host.collect_settle_pending(pending));
    ASSERT_EQ(pending.count, 1);
    EXPECT_EQ(pending.as<ClothSystem*>(0), cloth);
    pending.release();
    cloth->settle(nullptr, pose, 1.0f / 60);
    EXPECT_FALSE(cloth->is_settle_pending());

    // The hanging middle particle starts inside the back sphere and the torso capsule: the
    // settle pushes it out behind them (the follow step after the collisions draws it back in
    // by a tenth of the way toward its rest point, 0.1 from the sphere's centre).
    const ClothParticle* p5 = cloth->find_particle(0, 5);
    const float* back = cloth->colliders[0].slots[1].collider->position();
    EXPECT_GT(distance(p5->position, back), 0.18f);
    EXPECT_LT(p5->position[2], -0.2f);

    // Walking: the pinned shoulders ride on their bones and every framed particle writes its
    // position into its joint's world matrix.
    for (int f = 1; f <= 20; ++f) {
        move_root(0.02f * f, 0, 0);
        cloth->update(nullptr, pose, 1.0f / 60);
    }
    const ClothParticle* p1 = cloth->find_particle(0, 1);
    EXPECT_XYZ(p1->position, -0.2f + 0.4f, 1.5f, -0.2f);
    for (int id : {4, 5, 6}) {
        const ClothParticle* p = cloth->find_particle(0, id);
        EXPECT_XYZ(pose->world_matrix(p->joint) + 12, p->position[0], p->position[1], p->position[2]);
        EXPECT_GT(p->position[0], 0.0f) << "carried along with the root";
        EXPECT_LT(p->position[1], 1.2f) << "still hanging";
    }
    const ClothParticle* p12 = cloth->find_particle(1, 12);
    EXPECT_XYZ(pose->world_matrix(kT2) + 12, p12->position[0], p12->position[1], p12->position[2]);

    // Attaching again keeps the definition; clear deletes the owned component.
    push_cape();
    ASSERT_EQ(protect([&](const LuaStackRef& d) { host.attach_definitions(nullptr, d, &weights, &cape_pieces, pose); }), "");
    EXPECT_EQ(host.definition_of(cloth), def);
    EXPECT_EQ(host.definitions->count, 1);
    host.clear();
    EXPECT_EQ(host.count(), 0);
    EXPECT_EQ(host.definitions, nullptr);
}

TEST_F(ClothLoadTest, HostSettleRequestsAndBorrowedComponents) {
    ClothSystem a, b;
    {
        ClothHost host;
        ASSERT_TRUE(host.add_component(&a));
        ASSERT_TRUE(host.add_component(&b));
        b.request_settle();
        host.request_settle_all();
        EXPECT_TRUE(a.is_settle_pending());
        EXPECT_TRUE(b.is_settle_pending());
        a.clear_settle_request();
        b.clear_settle_request();
        ObjectPtrArray pending;
        pending.init(-1);
        EXPECT_FALSE(host.collect_settle_pending(pending));
        pending.release();
        // Two definitions: the map grows while the second is made and the first stays found.
        run("return {}", 1);
        ASSERT_EQ(protect([&](const LuaStackRef& d) { host.attach_definitions(nullptr, d, &weights, &cape_pieces, pose); }), "");
        EXPECT_EQ(a.definition, host.definition_of(&a));
        EXPECT_EQ(b.definition, host.definition_of(&b));
        EXPECT_NE(a.definition, b.definition);
    }
    // The borrowed components outlive the host.
    EXPECT_EQ(a.particle_count, 0);
}

TEST_F(ClothLoadTest, LinksSortByLevelThenByOrderList) {
    auto cloth = std::make_unique<ClothSystem>();
    ClothPieceNames pieces{"p"};
    const std::string e = load_text(*cloth, R"({ p = {
        order = { bo = { 3 } },
        presets = {
          a = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1, level = 2 },
          b = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1, level = 1, order = "bo" },
          z = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 0, level = 1 } },
        particles = {
          { id = 1 },
          { id = 2, links = { { preset = "a", anchor = 1 }, { preset = "z", anchor = 1 }, { preset = "none", anchor = 1 } } },
          { id = 3, links = { { preset = "b", anchor = 1 }, "not a table", { preset = "b" } } },
          { id = 4, links = { { preset = "a", anchor = 1 } } },
          { id = 5, links = { { preset = "b", anchor = 1 } } },
          { id = 6, links = { { preset = "b", anchor = 1 } } },
          { position = V(1, 1, 1, 0) } } } })",
                                  pieces);
    ASSERT_EQ(e, "");
    EXPECT_EQ(cloth->particle_count, 6);  // the entry without an id is skipped
    ASSERT_EQ(cloth->link_count, 5);
    // Level 1 (b) links 3, 5, 6 in creation order; the list names 3 only, so 5 and 6 come first.
    const int32_t targets[5] = {5, 6, 3, 2, 4};
    const int32_t values[5] = {1, 1, 1, 2, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(cloth->links[i].target_id, targets[i]) << i;
        EXPECT_EQ(cloth->links[i].preset_value, values[i]) << i;
    }
    EXPECT_TRUE(cloth->find_particle(0, 1)->pinned);
    EXPECT_FALSE(cloth->find_particle(0, 2)->pinned);
}

// Levels that leave gaps: each level's links are ordered among themselves, by the list of their
// own preset, however far apart the levels are and beyond the piece's preset count.
TEST_F(ClothLoadTest, EachLevelSortsItsOwnLinks) {
    auto cloth = std::make_unique<ClothSystem>();
    ClothPieceNames pieces{"p"};
    const std::string e = load_text(*cloth, R"({ p = {
        order = { lo = { 3 }, hi = { 4, 2 } },
        presets = {
          a = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1, level = 1, order = "lo" },
          b = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1, level = 3, order = "hi" } },
        particles = {
          { id = 1 },
          { id = 2, links = { { preset = "b", anchor = 1 } } },
          { id = 3, links = { { preset = "a", anchor = 1 } } },
          { id = 4, links = { { preset = "b", anchor = 1 } } },
          { id = 5, links = { { preset = "a", anchor = 1 } } } } } })",
                                  pieces);
    ASSERT_EQ(e, "");
    ASSERT_EQ(cloth->link_count, 4);
    const int32_t targets[4] = {5, 3, 4, 2};
    const int32_t levels[4] = {1, 1, 3, 3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cloth->links[i].target_id, targets[i]) << i;
        EXPECT_EQ(cloth->links[i].preset_value, levels[i]) << i;
    }
}

TEST_F(ClothLoadTest, SharedIdsBindWithinTheirPiece) {
    auto cloth = std::make_unique<ClothSystem>();
    ClothPieceNames pieces{"a", "b"};
    const std::string piece = R"({
        presets = { s = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1, level = 1 } },
        particles = { { id = 1, position = V(%X, 0, 0, 0) }, { id = 2, position = V(%X, -1, 0, 0), links = { { preset = "s", anchor = 1 } } } },
        frames = { { particle = 2, joint = "c1", parent = 1, axis = V(0, 1, 0, 0) } } })";
    auto with_x = [&](const char* x) {
        std::string s = piece;
        for (size_t at; (at = s.find("%X")) != std::string::npos;) s.replace(at, 2, x);
        return s;
    };
    ASSERT_EQ(load_text(*cloth, "{ a = " + with_x("1") + ", b = " + with_x("2") + " }", pieces), "");
    ASSERT_EQ(cloth->particle_count, 4);
    ASSERT_EQ(cloth->link_count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cloth->links[i].anchor, cloth->find_particle(i, 1)->position);
        EXPECT_EQ(cloth->links[i].target, cloth->find_particle(i, 2)->position);
    }
    // Each frame entry claims the first particle 2 not framed yet; the parent is in its piece.
    for (int i = 0; i < 2; ++i) {
        ClothParticle* p = cloth->find_particle(i, 2);
        EXPECT_EQ(p->joint, 3);
        EXPECT_EQ(p->parent, cloth->find_particle(i, 1));
    }
}

TEST_F(ClothLoadTest, NoListedPiecesGivesAnEmptyCloth) {
    auto cloth = std::make_unique<ClothSystem>();
    push_cape();
    ClothPieceNames other{"skirt"};
    ASSERT_EQ(load(*cloth, other), "");
    EXPECT_EQ(cloth->particle_count, 0);
    EXPECT_EQ(cloth->link_count, 0);
    EXPECT_EQ(cloth->colliders[0].count, 0);
    EXPECT_EQ(cloth->root_joint, 0);
    // A second load replaces the first one's records.
    push_cape();
    ASSERT_EQ(load(*cloth, cape_pieces), "");
    push_cape();
    ASSERT_EQ(load(*cloth, cape_pieces), "");
    EXPECT_EQ(cloth->particle_count, 8);
    EXPECT_EQ(cloth->colliders[0].count, 5);
}

TEST_F(ClothLoadTest, RequiredKeysRaiseScriptErrors) {
    struct Case {
        const char* piece;
        const char* key;
    };
    const Case cases[] = {
        {"presets = { s = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, level = 1 } }",
         "stiffness"},
        {"presets = { s = { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0, extra5 = 0, stiffness = 1 } }",
         "level"},
        {"colliders = { { label = 'x' } }", "bone"},
        {"colliders = { { bone = 'root' } }", "label"},
        {"colliders = { { bone = 'root', label = 'm', kind = 'mesh' } }", "mesh_name"},
        {"colliders = { { bone = 'root', label = 'x', radius = 'big' } }", "radius"},
        {"colliders = { { bone = 'root', label = 'x', morphs = { { radius = 1 } } } }", "morph"},
        {"particles = { { id = 'one' } }", "id"},
        {"particles = { { id = 1, pinned = 1 } }", "pinned"},
        {"particles = { { id = 1 } }, frames = { { particle = 1, parent = 1, axis = V(1, 0, 0, 0) } }", "joint"},
        {"particles = { { id = 1 } }, frames = { { particle = 1, joint = 'c1', parent = 1 } }", "axis"},
    };
    for (const Case& c : cases) {
        auto cloth = std::make_unique<ClothSystem>();
        ClothPieceNames pieces{"p"};
        const std::string e = load_text(*cloth, std::string("{ p = { ") + c.piece + " } }", pieces);
        EXPECT_NE(e.find(c.key), std::string::npos) << c.piece << " -> " << e;
    }
    // What was read before the error stays: the particles of a description whose frame fails.
    auto cloth = std::make_unique<ClothSystem>();
    ClothPieceNames pieces{"p"};
    EXPECT_NE(load_text(*cloth, "{ p = { particles = { { id = 1 }, { id = 2 } }, frames = { { particle = 1 } } } }", pieces), "");
    EXPECT_EQ(cloth->particle_count, 2);
}

TEST_F(ClothLoadTest, CapacitiesDropAndReport) {
    auto cloth = std::make_unique<ClothSystem>();
    ClothPieceNames pieces{"p", "q"};
    run(R"(
        local V = Float4ValueA
        local preset = function(level) return { stretch = 0, compress = 0, extra1 = 0, extra2 = 0, extra3 = 0, extra4 = 0,
                                                extra5 = 0, stiffness = 1, level = level } end
        local p = { presets = {}, particles = {}, colliders = {}, frames = {} }
        for i = 1, 16 do p.presets["s" .. i] = preset(i) end
        local bones = {}
        for i = 1, 14 do bones[i] = { root = 1 / 14 } end
        p.particles[1] = { id = 1, bones = bones }
        for i = 2, 110 do p.particles[i] = { id = i } end
        for i = 1, 33 do p.colliders[i] = { bone = "spine", label = "s" .. i, radius = 0.1 } end
        local pairs = {}
        for i = 1, 7 do pairs[i] = { 2, 3 } end
        p.frames[1] = { particle = 1, joint = "c1", parent = 2, axis = V(1, 0, 0, 0), pairs = pairs }
        p.frames[2] = { particle = 500, joint = "c2", parent = 1, axis = V(1, 0, 0, 0) }
        local q = { colliders = { { bone = "nowhere", label = "a" }, { bone = "nowhere", label = "b", kind = "capsule" },
                                  { bone = "nowhere", label = "c", kind = "mesh", mesh_name = "m" } } }
        return { p = p, q = q })",
        1);
    ClothDefinition def;
    ASSERT_EQ(load(*cloth, pieces, &def), "");
    EXPECT_EQ(cloth->particle_count, 108);
    EXPECT_EQ(cloth->report.dropped_particles, 2);
    EXPECT_EQ(def.presets[0].count, 15);
    EXPECT_EQ(cloth->report.dropped_presets, 1);
    EXPECT_EQ(cloth->particles[0].influence_count, 13);
    EXPECT_EQ(cloth->report.dropped_influences, 1);
    EXPECT_EQ(cloth->colliders[0].count, 32);
    EXPECT_EQ(cloth->colliders[0].sphere_count, 32);
    EXPECT_EQ(cloth->report.dropped_colliders, 1);
    EXPECT_EQ(cloth->particles[0].pair_count, 6);
    EXPECT_EQ(cloth->report.dropped_pairs, 1);
    EXPECT_EQ(cloth->report.skipped_frames, 1);
    EXPECT_EQ(cloth->colliders[1].count, 0);
    EXPECT_EQ(cloth->report.colliders_without_joint, 3);
    def.release();
}

TEST_F(ClothLoadTest, MorphUpdateAveragesAgainstTheCurrentValues) {
    weights.set("broad", 1.0f);
    weights.set("tall", 1.0f);
    auto cloth = std::make_unique<ClothSystem>();
    ASSERT_EQ(load_cape(*cloth), "");
    // Saved state: every particle one unit to the right; the spine's world matrix only.
    ClothSavedPosition positions[8] = {};
    for (int i = 0; i < 8; ++i) {
        positions[i].id = cloth->particles[i].id;
        positions[i].piece = cloth->particles[i].piece;
        std::memcpy(positions[i].position, cloth->particles[i].position, 16);
        positions[i].position[0] += 1.0f;
    }
    SavedJointMatrix spine{};
    spine.joint = kSpine;
    std::memcpy(spine.matrix, pose->world_matrix(kSpine), 64);
    const ClothSavedPositions saved{8, 8, positions};
    const ClothSavedMatrices matrices{1, 1, &spine};
    auto morph = [&](const ClothSavedPositions* s) {
        push_cape();
        return protect([&](const LuaStackRef& d) { cloth->apply_morphs(d, &weights, &cape_pieces, s, &matrices, pose); });
    };

    ASSERT_EQ(morph(&saved), "");
    const ClothColliderGroup& g = cloth->colliders[0];
    const auto* torso = static_cast<const CapsuleCollider*>(g.slots[2].collider);
    EXPECT_FLOAT_EQ(torso->radius, ((0.1f + 0.2f) / 2 + 0.3f) / 2);
    EXPECT_XYZ(torso->position(), 0, 1, 0);
    // The head's joint has no saved matrix: it keeps its load values.
    EXPECT_FLOAT_EQ(static_cast<const SphereCollider*>(g.slots[0].collider)->radius, 0.16f);
    const ClothParticle* p4 = cloth->find_particle(0, 4);
    EXPECT_XYZ(p4->bind_position, -0.3f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->position, 0.7f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->previous, 0.7f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->collider.position(), 0.7f, 1.0f, -0.2f);

    // All weights 0: base values, bind positions without morphs; no saved positions: the
    // particles stay where they are.
    weights.set("broad", 0.0f);
    weights.set("tall", 0.0f);
    ASSERT_EQ(morph(nullptr), "");
    EXPECT_FLOAT_EQ(torso->radius, 0.1f);
    EXPECT_XYZ(p4->bind_position, -0.2f, 1.0f, -0.2f);
    EXPECT_XYZ(p4->position, 0.7f, 1.0f, -0.2f);
    const ClothLink& v4 = cloth->links[2];
    EXPECT_NEAR(v4.rest_length, 0.5f, 1e-6);
}

// The export is what a morph update takes back: particle records in particle order, then a joint
// matrix per collider slot, group by group, each with its collider's piece.
TEST_F(ClothLoadTest, ExportedTransformsRestoreTheClothThroughAMorphUpdate) {
    auto cloth = std::make_unique<ClothSystem>();
    ASSERT_EQ(load_cape(*cloth), "");
    ASSERT_EQ(cloth->particle_count, 8);
    move_root(1, 0, 0);
    for (int32_t i = 0; i < cloth->particle_count; ++i) cloth->particles[i].position[2] += 0.5f;

    ClothSavedPosition positions[16] = {};
    SavedJointMatrix matrices[16] = {};
    ClothSavedPositions saved{0, 16, positions};
    ClothSavedMatrices joints{0, 16, matrices};
    cloth->export_transforms(pose, &saved, &joints);
    ASSERT_EQ(saved.count, 8);
    const struct {
        int32_t id, piece;
        float x, y, z;
    } kParticles[] = {{1, 0, -0.2f, 1.5f, 0.3f}, {4, 0, -0.2f, 1.0f, 0.3f}, {11, 1, 0, 0.6f, 0.35f}, {12, 1, 0, 0.3f, 0.35f}};
    for (const auto& want : kParticles) {
        const ClothSavedPosition* got = nullptr;
        for (int32_t k = 0; k < saved.count; ++k)
            if (positions[k].id == want.id && positions[k].piece == want.piece) got = &positions[k];
        ASSERT_NE(got, nullptr) << want.id;
        EXPECT_XYZ(got->position, want.x, want.y, want.z);
    }
    // Group 0: the head on the neck, the back and the torso on the spine, the ground on no joint
    // (the identity), the body on the root; group 1: the hips on the root.
    const struct {
        int32_t joint, piece;
        float x, y, z;
    } kColliders[] = {{kNeck, 0, 1, 1.5f, 0}, {kSpine, 0, 1, 1, 0}, {kSpine, 0, 1, 1, 0}, {-1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 1, 1, 0, 0}};
    ASSERT_EQ(joints.count, 6);
    for (int32_t k = 0; k < 6; ++k) {
        EXPECT_EQ(matrices[k].joint, kColliders[k].joint) << k;
        EXPECT_EQ(matrices[k].second, kColliders[k].piece) << k;
        EXPECT_XYZ(matrices[k].matrix + 12, kColliders[k].x, kColliders[k].y, kColliders[k].z);
        EXPECT_FLOAT_EQ(matrices[k].matrix[0], 1.0f) << k;
    }

    // A cloth loaded anew stands where its description puts it; the morph update with the export
    // moves every particle back.
    auto again = std::make_unique<ClothSystem>();
    ASSERT_EQ(load_cape(*again), "");
    EXPECT_NEAR(again->find_particle(0, 4)->position[2], -0.2f, 1e-5);
    push_cape();
    ASSERT_EQ(protect([&](const LuaStackRef& d) { again->apply_morphs(d, &weights, &cape_pieces, &saved, &joints, pose); }), "");
    for (int32_t i = 0; i < cloth->particle_count; ++i) {
        const ClothParticle& p = cloth->particles[i];
        EXPECT_XYZ(again->find_particle(p.piece, p.id)->position, p.position[0], p.position[1], p.position[2]);
    }

    // Full arrays drop the further records and keep what they hold.
    ClothSavedPositions small{0, 3, positions};
    ClothSavedMatrices one{6, 6, matrices};
    matrices[5].joint = 77;
    cloth->export_transforms(pose, &small, &one);
    EXPECT_EQ(small.count, 3);
    EXPECT_EQ(one.count, 6);
    EXPECT_EQ(matrices[5].joint, 77);
}

// One name per particle, in particle order: its joint's name in the pose, the empty name where the
// particle has no joint of the pose.
TEST_F(ClothLoadTest, JointNamesFollowTheParticles) {
    auto cloth = std::make_unique<ClothSystem>();
    ASSERT_EQ(load_cape(*cloth), "");
    PointerArray names{};
    names.init(-1);
    ASSERT_TRUE(cloth->collect_joint_names(pose, names));
    ASSERT_EQ(names.count, cloth->particle_count);
    std::string joined;
    for (int32_t i = 0; i < names.count; ++i) {
        auto* name = static_cast<NameHandle*>(names.pointer(i));
        ASSERT_NE(name, nullptr);
        joined += std::to_string(cloth->particles[i].id) + "=" + name->c_str() + " ";
        name_release(name);
    }
    EXPECT_EQ(joined, "1= 2= 3= 4=c4 5=c5 6=c6 11= 12=t2 ");
    names.release();
}

}  // namespace
