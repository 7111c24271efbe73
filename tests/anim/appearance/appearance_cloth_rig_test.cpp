// An appearance whose rig is a cloth host: the cape of the cloth test data is loaded for the
// pieces the definitions asked for, once per set of pieces, and the host follows the pieces; the
// rig's parameter table sets up its nodes, driven joints and look-at solver on every evaluation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "anim/appearance/appearance_cloth_rig.h"
#include "anim/cloth/cloth_host.h"
#include "anim/cloth/cloth_system.h"
#include "anim/rig/rig_kinds.h"
#include "appearance_fakes.h"
#include "game/data/rig/param_set.h"
#include "render/pose.h"
#include "script/modules/look_at_rig.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace appearance_test;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

class AppearanceClothRig : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        static const char* const kNames[] = {"root", "spine", "neck", "c1", "c2", "c3", "c4", "c5", "c6", "t2"};
        static const int16_t kParents[] = {-1, 0, 1, 0, 0, 0, 0, 0, 0, 0};
        pose = Pose::create(NameArg("hero"), 10, kNames, kParents, nullptr, false);
        ASSERT_NE(pose, nullptr);
        for (int j = 0; j < 10; ++j) pose->set_local_transform(j, kIdentity);
        pose->update_world_transforms();
        object.pose = pose;
    }
    void TearDown() override {
        drop();
        for (int32_t ref : refs) luaL_unref(L, LUA_REGISTRYINDEX, ref);
        host.clear();
        Pose::free(pose);
        ScriptFixture::TearDown();
    }
    int32_t cape_ref() {
        const std::string path = std::string(CLOTH_TEST_DATA) + "/cape.lua";
        EXPECT_EQ(luaL_loadfile(L, path.c_str()), 0);
        EXPECT_EQ(lua_pcall(L, 0, 1, 0), 0);
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        return refs.back();
    }
    int32_t text_ref(const std::string& code) {
        run("local V = Float4ValueA; return " + code, 1);
        refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
        return refs.back();
    }
    // Release comes before destruction, as for every appearance.
    void drop() {
        if (appearance) appearance->release();
        appearance.reset();
    }
    // An appearance over the rig, built once, with the model drawn over the pose.
    void make(ClothHostRig& rig) {
        drop();
        AppearanceSetup s;
        s.owner = &owner;
        s.environment = &environment;
        s.compositor_queue = &queue;
        s.rig = &rig;
        appearance = std::make_unique<CharacterAppearance>(s);
        owner.limit = 3;
        appearance->set_texts(appearance_test::text("kit", {}), appearance_test::text("kit", {}));
        ASSERT_TRUE(appearance->begin_rebuild());
        appearance->model->render_object = &object;
        name_release(appearance->model->name);
        appearance->model->name = StringPool::instance().intern("hero");  // the rig's pose takes it
    }
    void pieces(std::initializer_list<const char*> names) {
        appearance->cloth_names.clear();
        for (const char* n : names) {
            Name name(n);
            appearance->add_cloth_name(name.get());
        }
    }
    void evaluate() {
        appearance->on_rig_ready();
        appearance->evaluate_rig(L);
    }

    Pose* pose = nullptr;
    AppearanceRenderObject object;
    ClothHost host;
    FakeOwner owner;
    FakeEnvironment environment;
    AppearanceCompositorQueue queue;
    std::unique_ptr<CharacterAppearance> appearance;
    std::vector<int32_t> refs;
};

TEST_F(AppearanceClothRig, PiecesLoadTheDescriptionOnceAndTheHostFollowsThem) {
    ASSERT_TRUE(host.adopt_component(std::make_unique<ClothSystem>()));
    ClothSystem* cloth = host.components[0];
    ClothHostRig rig(&host, L, cape_ref(), pose);
    make(rig);
    Name broad("broad");
    float one = 1.0f;
    bool found = false;
    const int32_t slot = appearance->morph_weights.find_or_insert(NameArg(broad.get()), &found);
    appearance->morph_weights.key_at(slot) = name_add_ref(broad.get());
    std::memcpy(appearance->morph_weights.value_at(slot), &one, 4);
    ClothSkinSource skin;
    object.cloth_skin = &skin;
    pieces({"tail", "cape"});
    evaluate();
    EXPECT_EQ(rig.loads, 1);
    EXPECT_EQ(rig.load_errors, 0);
    EXPECT_EQ(cloth->particle_count, 8);  // six of the cape and two of the tail
    EXPECT_EQ(cloth->model_pose, pose);
    const ClothDefinition* def = host.definition_of(cloth);
    ASSERT_NE(def, nullptr);
    EXPECT_STREQ(def->name->c_str(), "hero");
    EXPECT_TRUE(cloth->is_settle_pending());
    EXPECT_TRUE(cloth->enabled);
    EXPECT_EQ(cloth->skin_source, &skin);  // the render object's: mesh colliders skin from it
    // The morph weight reached the load: the known morph moves particle 4 to its morphed place.
    const ClothParticle* p4 = cloth->find_particle(0, 4);
    ASSERT_NE(p4, nullptr);
    EXPECT_NEAR(p4->position[0], -0.3f, 1e-5);
    EXPECT_EQ(lua_gettop(L), 0);

    // The same pieces in another order: nothing is loaded again.
    cloth->clear_settle_request();
    pieces({"cape", "tail"});
    evaluate();
    EXPECT_EQ(rig.loads, 1);
    EXPECT_EQ(rig.reapplied, 1);
    EXPECT_EQ(host.definition_of(cloth), def);
    EXPECT_FALSE(cloth->is_settle_pending());
    // A render object without a source leaves the reapplied cloth without one.
    object.cloth_skin = nullptr;
    pieces({"tail", "cape"});
    evaluate();
    EXPECT_EQ(cloth->skin_source, nullptr);
    EXPECT_EQ(rig.loads, 1);
    // No pieces: the host's cloth is switched off.
    pieces({});
    evaluate();
    EXPECT_FALSE(cloth->enabled);
    EXPECT_EQ(appearance->cloth_hash, 0u);
}

TEST_F(AppearanceClothRig, AMalformedDescriptionIsCountedAndLeavesTheStackAsItWas) {
    ASSERT_TRUE(host.adopt_component(std::make_unique<ClothSystem>()));
    // A frame naming a particle the piece does not have raises the loader's script error.
    ClothHostRig rig(&host, L, text_ref("{ cape = { particles = { { id = 1 } }, frames = { { particle = 1 } } } }"), pose);
    make(rig);
    pieces({"cape"});
    evaluate();
    EXPECT_EQ(rig.loads, 0);
    EXPECT_EQ(rig.load_errors, 1);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(environment.notices, 1);  // the evaluation went on
    // Without a description nothing is loaded and nothing fails.
    ClothHostRig bare(&host, L, -1, pose);
    make(bare);
    pieces({"cape"});
    evaluate();
    EXPECT_EQ(bare.loads + bare.load_errors, 0);
}

// The parameter table of a rig: a channel node named as the render object's value, one joint it
// drives and a look-at configuration, read anew by every evaluation.
TEST_F(AppearanceClothRig, TheParameterTableSetsUpTheRigOnEveryEvaluation) {
    static const char* const kNames[] = {"root", "spine", "neck"};
    static const int16_t kParents[] = {-1, 0, 1};
    static const int16_t kChannels[] = {2, 0, 0};
    Pose* rig_pose = Pose::create(NameArg("hero"), 3, kNames, kParents, kChannels, false);
    ASSERT_NE(rig_pose, nullptr);
    for (int j = 0; j < 3; ++j) rig_pose->set_local_transform(j, kIdentity);
    rig_pose->update_world_transforms();
    const float channels[2] = {0.25f, 0.5f};
    std::memcpy(rig_pose->channel_values, channels, sizeof channels);

    RigNodePool entry_pool{};
    rig_entry_pool_init(entry_pool, 2);
    ParamSet set{};
    ParamTarget target{};
    set.init();
    target.init();
    NameHandle* type_name = StringPool::instance().intern("channels");
    const RigNodeRegistration regs[] = {{type_name, rig_channel_node_type(&entry_pool)}};
    set.assign(ParamSizes{{4, 4, 2, 2, 2, 2}}, &target, regs, 1);
    name_release(type_name);
    LookAtRig solver;
    LookTarget smoothed{}, raw{};
    const int32_t table = text_ref(R"({
        driver_setup = {
            source = {{type = "channels", name = "render_blend", phase = "later", target_joint = "root",
                       entries = {{id = 1}, {id = 2}}}},
            driven = {{joint = "spine", target = "spine", position = V(0, 0, 0, 0), rotation = V(0, 0, 0, 0),
                       drivers = {{source = "render_blend", entries = {
                           {id = 2, translation = V(0, 100, 0, 0), rotation = V(0, 0, 0, 0), scale = V(1, 1, 1, 1)}}}}}}},
        look_at = {joints = {aim_joint = "neck", origin_joint = "spine"},
                   look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0}}}})");
    ClothHostRig rig(&host, L, -1, rig_pose);
    rig.set_params(AppearanceRigParams{&set, &solver, {&smoothed, &raw}, table});
    make(rig);
    for (int round = 0; round < 2; ++round) {
        evaluate();
        EXPECT_EQ(appearance->script_errors, 0);
        EXPECT_EQ(entry_pool.live, 1) << round;  // each set-up replaces the last one's node
        const RigNode* node = set.find_node("render_blend");
        ASSERT_NE(node, nullptr);
        // The render object reads the node's output: the root's two channels.
        ASSERT_EQ(object.rig_value, reinterpret_cast<const float*>(static_cast<uint8_t*>(target.data.data) + node->data_offset));
        EXPECT_FLOAT_EQ(object.rig_value[0], 0.25f);
        EXPECT_FLOAT_EQ(object.rig_value[1], 0.5f);
        // Channel 2 at 0.5 lifts the spine and the neck with it by half a unit.
        EXPECT_NEAR(rig_pose->world_matrix(1)[13], 0.5f, 1e-5f);
        EXPECT_NEAR(rig_pose->world_matrix(2)[13], 0.5f, 1e-5f);
        EXPECT_EQ(solver.aim_joint, 2);
        EXPECT_EQ(solver.origin_joint, 1);
        EXPECT_EQ(raw.valid, 1);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // A malformed table is counted; the evaluation goes on to its end.
    const int32_t bad = text_ref("{look_at = {joints = {aim_joint = 1}}}");
    rig.set_params(AppearanceRigParams{&set, &solver, {&smoothed, &raw}, bad});
    evaluate();
    EXPECT_EQ(appearance->script_errors, 1);
    EXPECT_EQ(object.rig_value, nullptr);  // the set-up was undone before the bad entry
    EXPECT_EQ(environment.notices, 3);
    EXPECT_EQ(lua_gettop(L), 0);

    drop();
    set.destroy();
    target.release();
    EXPECT_EQ(entry_pool.live, 0);
    entry_pool.release();
    Pose::free(rig_pose);
}

}  // namespace
