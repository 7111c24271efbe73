// Material binding on the headless device: the parameter set written at attach, the per-frame
// colour, key-joint and joint-matrix constants, and detaching.
#include <gtest/gtest.h>

#include <cstring>
#include <new>

#include "appearance_fakes.h"
#include "render/material.h"
#include "render/pose.h"
#include "tests/render/execution_fixture.h"

namespace {

using namespace appearance_test;

// Attaches materials to an appearance on the headless device and reads the written constants back
// out of their blocks. SetUp loads a shader library with one technique, "char", whose three
// layouts hold the colour and gloss, the key joints and the joint matrix. Materials come from
// material(), which records them in made_, and word() looks a parameter up by name and copies its
// first float. TearDown runs in a fixed order: the appearance lets go of its bindings first, then
// the materials are destroyed, then the material system, then the device.
class AppearanceMaterials : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t mat = w.add_constant_buffer(0x85, std::vector<uint8_t>(32, 0));
        const uint32_t keys = w.add_constant_buffer(0x85, std::vector<uint8_t>(48, 0));
        const uint32_t mtx = w.add_constant_buffer(0x85, std::vector<uint8_t>(64, 0));
        ShaderLibraryWriter::Technique t;
        t.name = "char";
        t.passes = {{}, {{0x1, 0}}};
        std::vector<std::pair<std::string, uint32_t>> key_params;
        // Nine floats four bytes apart take offsets 0 to 32, so the last one ends at byte 36,
        // inside the 48-byte buffer.
        for (int i = 0; i < 9; ++i) key_params.push_back({kKeyJointConstantNames[i], 4u * i});
        t.layouts = {{"Material", 4, mat, {{"tint_colour", 0}, {"gloss", 16}}},
                     {"KeyJoints", 5, keys, key_params},
                     {"JointMatrix", 6, mtx, {{"joint_matrix", 0}}}};
        t.groups = {{"surface", 0, {{"colour_mask", 0}, {"diffuse", 1}}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        material_system_init(device_);
        // The slots hold 0.1, 0.2 and so on to 0.7, all different, so a value read back tells
        // which slot it came from.
        for (int i = 0; i < 7; ++i) r.appearance->colour_slots[i] = 0.1f * static_cast<float>(i + 1);
    }
    void TearDown() override {
        r.appearance->release();
        r.appearance.reset();
        for (MaterialInstance* m : made_) {
            // The instance was built by placement new in engine heap memory, so its destructor is
            // called by hand before the block is freed.
            m->~MaterialInstance();
            engine_heap().free(m);
        }
        material_system_shutdown(device_);
        ExecutionTest::TearDown();
    }
    MaterialInstance* material(const char* n) {
        void* p = engine_heap().allocate(sizeof(MaterialInstance), 16);
        auto* m = new (p) MaterialInstance(nullptr, NameArg("char"), NameArg(n), false);
        made_.push_back(m);
        // EXPECT rather than ASSERT, because gtest's fatal checks need a function that returns
        // void.
        EXPECT_TRUE(m->ensure_bound());
        return m;
    }
    // Follows the parameter to its block and byte offset, 16 for gloss. A parameter that isn't
    // found gives -1, a value that no check here expects.
    float word(MaterialInstance* m, const char* param) {
        const MaterialInstance::ParamRef p = m->find_param(param);
        if (!p.param) return -1.0f;
        float f;
        std::memcpy(&f, m->constant_blocks.items[p.block].block->data + p.param->byte_offset, 4);
        return f;
    }
    Rig r;
    std::vector<MaterialInstance*> made_;
};

TEST_F(AppearanceMaterials, AttachWritesColourAndParamSetAndRegistersBindings) {
    CharacterAppearance& a = *r.appearance;
    MaterialParamSet* set = a.param_set("body");
    NamePairArray* scalars = set->scalars("body");  // the group keyed by the material's own name
    ScalarParam* gloss = scalars->append();
    gloss->name = StringPool::instance().intern("gloss");
    gloss->value = 0.9f;

    MaterialInstance* body = material("body");
    a.attach_material(ctx(), "body", body);
    EXPECT_FLOAT_EQ(word(body, "tint_colour"), 0.1f);  // colour slot 0
    EXPECT_FLOAT_EQ(word(body, "gloss"), 0.9f);
    EXPECT_EQ(a.colour_bindings.count, 1);
    EXPECT_EQ(a.colour_bindings.items[0].slots[3], 5);
    EXPECT_EQ(a.matrix_bindings.count, 1);
    EXPECT_EQ(a.key_joint_material, body);

    // another attach name gets no colour; no param set means no values
    MaterialInstance* shoes = material("shoes");
    a.attach_material(ctx(), "shoes", shoes);
    EXPECT_EQ(a.colour_bindings.count, 1);
    EXPECT_FLOAT_EQ(word(shoes, "gloss"), 0.0f);
    // Shoes gets a matrix binding although it got no colour binding, so the two counts part here.
    EXPECT_EQ(a.matrix_bindings.count, 2);

    // the same material twice registers twice; one detach removes every binding of it
    a.attach_material(ctx(), "kit", body);
    EXPECT_EQ(a.colour_bindings.count, 2);
    EXPECT_EQ(a.matrix_bindings.count, 3);
    a.detach_material(body);
    EXPECT_EQ(a.colour_bindings.count, 0);
    EXPECT_EQ(a.matrix_bindings.count, 1);
    EXPECT_EQ(a.matrix_bindings.items[0].material, shoes);
    EXPECT_EQ(a.key_joint_material, nullptr);
    ASSERT_EQ(a.materials.size(), 2u);  // only the first entry of body went
    // The list held body, shoes, body, and one detach takes one entry, so body needs a second call
    // before the list can empty.
    a.detach_material(body);
    a.detach_material(shoes);
    EXPECT_TRUE(a.materials.empty());
}

TEST_F(AppearanceMaterials, FullColourBindingsDropTheExtra) {
    CharacterAppearance& a = *r.appearance;
    MaterialInstance* body = material("body");
    for (int i = 0; i < 17; ++i) a.attach_material(ctx(), "skin", body);
    EXPECT_EQ(a.colour_bindings.count, 16);
    EXPECT_EQ(a.matrix_bindings.count, 8);
    // Both kinds of binding feed one counter: 17 colour attempts for 16 places drop 1, and 17
    // matrix attempts for 8 places drop 9.
    EXPECT_EQ(a.dropped_items, 1 + 9);
    for (int i = 0; i < 17; ++i) a.detach_material(body);
}

TEST_F(AppearanceMaterials, UpdateWritesKeyJointsAndJointMatrix) {
    CharacterAppearance& a = *r.appearance;
    MaterialInstance* body = material("body");
    a.attach_material(ctx(), "body", body);
    // Attach has already written 0.1, so a new slot value with the dirty flag set shows whether
    // update writes the colour again.
    a.colour_slots[0] = 0.75f;
    a.colour_dirty = 1;

    static const char* const kNames[] = {"root", "a", "b", "c"};
    static const int16_t kParents[] = {-1, 0, 0, 0};
    Pose* pose = Pose::create(NameArg("p"), 4, kNames, kParents, nullptr, false);
    const float kId[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int j = 0; j < 4; ++j) {
        float m[16];
        std::memcpy(m, kId, 64);
        // Elements 12 to 14 are the translation, so joint 2 sits at (2.5, 20, -2) in its parent's
        // space and the root itself is moved by 0.5.
        m[12] = static_cast<float>(j) + 0.5f, m[13] = 10.0f * j, m[14] = -1.0f * j;
        pose->set_local_transform(j, m);
    }
    pose->update_world_transforms();
    // joint 2 carries the hash of key joint 0 and joint 3 that of key joint 1; key joint 2 matches none
    auto set_hash = [&](int j, uint32_t h) { std::memcpy(reinterpret_cast<uint8_t*>(pose->joints() + j) + 8, &h, 4); };
    // Overwriting the hashes makes the match independent of the names "a", "b" and "c".
    set_hash(2, 0x4148d87du);
    set_hash(3, 0x3e48d3c4u);
    AppearanceRenderObject object;
    object.pose = pose;
    // Taking the joints straight from this list would give key joint 0 an x of 3.5, not the 2.5
    // expected below.
    object.joints[0] = 3, object.joints[1] = 2, object.joints[2] = 1;

    a.update(ctx(), pose);  // no model: nothing
    EXPECT_FLOAT_EQ(word(body, "tint_colour"), 0.1f);

    a.set_texts(text("kit", {}), text("kit", {}));
    r.owner.limit = 2;
    ASSERT_TRUE(a.begin_rebuild());
    a.model->render_object = &object;
    a.joint_index = 3;
    a.update(ctx(), pose);
    EXPECT_FLOAT_EQ(word(body, "tint_colour"), 0.75f);
    EXPECT_EQ(a.colour_dirty, 0);
    // This is the joint's local x. Its world x would be 2.5 + 0.5 = 3.0.
    EXPECT_FLOAT_EQ(word(body, "key0_x"), 2.5f);   // joint 2
    EXPECT_FLOAT_EQ(word(body, "key0_y"), 20.0f);
    EXPECT_FLOAT_EQ(word(body, "key1_x"), 3.5f);   // joint 3
    EXPECT_FLOAT_EQ(word(body, "key2_x"), 0.5f);   // no match: joint 0
    EXPECT_FLOAT_EQ(a.joint_matrix[12], 4.0f);     // joint 3's world translation: 3.5 on the root's 0.5
    EXPECT_FLOAT_EQ(word(body, "joint_matrix"), 1.0f);
    // The render object lives on this test's stack, while the model stays until TearDown, so the
    // link must be cut here.
    a.model->render_object = nullptr;
    a.detach_material(body);
    Pose::free(pose);
}

}  // namespace
