// The engine's character rig: its skeleton and cloth pieces read from a character file, malformed
// files refused with their reason, the pieces loaded into its cloth host by name and the cloth
// settled and stepped on the rig's pose.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "anim/appearance/engine_character_rig.h"
#include "render/pose.h"
#include "tests/support/script_fixture.h"

namespace {

class EngineRig : public ScriptFixture {
protected:
    bool load(const std::string& text) { return rig.load(L, text.data(), text.size(), "@character.lua", &error); }
    // The pieces handed over as an appearance's rig evaluation hands them.
    void attach(std::initializer_list<const char*> pieces) {
        std::vector<Name> names;
        std::vector<NameHandle*> handles;
        for (const char* p : pieces) {
            names.emplace_back(p);
            handles.push_back(names.back().get());
        }
        AppearanceClothContext context;
        context.model_pose = rig.pose();
        rig.rig()->attach_cloth(handles.data(), static_cast<int32_t>(handles.size()), context);
        rig.rig()->set_cloth_enabled(!handles.empty());
    }
    void TearDown() override {
        rig.unload();
        ScriptFixture::TearDown();
    }

    EngineCharacterRig rig;
    std::string error;
};

TEST_F(EngineRig, MalformedFilesAreRefusedWithTheirReasonAndLeaveTheRigWithoutCloth) {
    const struct {
        const char* text;
        const char* reason;
    } kCases[] = {
        {"return {", "character.lua"},
        {"local none return none.skeleton", "attempt to index local 'none'"},
        // The chunk sees Float4ValueA and nothing else of the script state.
        {"os.exit(3)", "os"},
        {"return 5", "a table expected as the file's result"},
        {"return {pieces = {}}", "skeleton: a list of joints expected"},
        {"return {skeleton = {}, pieces = {}}", "skeleton: a list of 1 to 256 joints expected"},
        {"return {skeleton = {'root'}, pieces = {}}", "skeleton[1]: a table expected"},
        {"return {skeleton = {{parent = 'root'}}, pieces = {}}", "skeleton[1]: a joint name expected"},
        {"return {skeleton = {{name = 'a'}, {name = 'a', parent = 'a'}}, pieces = {}}", "skeleton[2]: the joint 'a' is named twice"},
        {"return {skeleton = {{name = 'a', parent = 'b'}, {name = 'b'}}, pieces = {}}",
         "skeleton[1]: the parent 'b' is not a joint before it"},
        {"return {skeleton = {{name = 'a'}, {name = 'b', parent = 1}}, pieces = {}}", "skeleton[2]: the parent is named by a string"},
        {"return {skeleton = {{name = 'a', position = {0, 1, 0, 0}}}, pieces = {}}", "skeleton[1]: the position is a Float4ValueA"},
        {"return {skeleton = {{name = 'a'}}}", "pieces: a table of cloth pieces expected"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EngineCharacterRig fresh;
        error.clear();
        EXPECT_FALSE(fresh.load(L, c.text, std::strlen(c.text), "@character.lua", &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(fresh.pose(), nullptr);
        EXPECT_EQ(fresh.rig()->pose(), nullptr);
        EXPECT_EQ(lua_gettop(L), 0);
    }
    // A refused file leaves no global behind either.
    run("assert(Float4ValueA ~= nil and skeleton == nil and pieces == nil)");
}

std::string shipped_character() {
    std::ifstream in(std::string(ENGINE_DATA) + "/cloth/character.lua");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(EngineRig, TheShippedCharacterLoadsItsPiecesByNameAndTheClothHangsFromTheRigsPose) {
    ASSERT_TRUE(load(shipped_character())) << error;
    Pose* pose = rig.pose();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(rig.rig()->pose(), pose);
    EXPECT_FALSE(load(shipped_character()));  // one skeleton for the rig's life
    // Offsets from the parents: the spine 0.3 above the hip, the hip 1 above the root.
    const int16_t spine = pose->find_joint("spine");
    ASSERT_TRUE(pose->valid_joint(spine));
    EXPECT_FLOAT_EQ(pose->world_matrix(spine)[13], 1.3f);

    attach({"cape"});
    ClothSystem* cloth = rig.cloth();
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(cloth->particle_count, 4);
    EXPECT_EQ(cloth->report.total(), 0);  // every joint, collider and frame of the cape found
    EXPECT_TRUE(cloth->is_settle_pending());
    attach({"cape", "sash"});
    EXPECT_EQ(cloth->particle_count, 6);
    EXPECT_EQ(cloth->report.total(), 0);
    EXPECT_EQ(lua_gettop(L), 0);

    // The first step settles the cloth, the next ones step it: the hanging particle's frame is
    // written into its joint, which leaves the spine's place for the particle's.
    const int16_t cape_l = pose->find_joint("cape_l");
    ASSERT_TRUE(pose->valid_joint(cape_l));
    EXPECT_FLOAT_EQ(pose->world_matrix(cape_l)[12], 0.0f);
    rig.step(1.0f / 60.0f);
    EXPECT_FALSE(cloth->is_settle_pending());
    for (int i = 0; i < 10; ++i) rig.step(1.0f / 60.0f);
    const ClothParticle* hanging = cloth->find_particle(0, 3);
    ASSERT_NE(hanging, nullptr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(std::isfinite(hanging->position[k])) << k;
        EXPECT_NEAR(pose->world_matrix(cape_l)[12 + k], hanging->position[k], 1e-4f) << k;
    }
    EXPECT_LT(pose->world_matrix(cape_l)[12], -0.1f);  // the cape's left edge, not the spine

    // Given back, the rig loads nothing more and keeps what it has.
    rig.unload();
    attach({"sash"});
    EXPECT_EQ(cloth->particle_count, 6);
}

}  // namespace
