// Model resources of the scene registry: model files read by name, built on the headless device,
// shared by name and freed with their last reference.
#include "render/model_resource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "render/command_list.h"
#include "render/render_model.h"
#include "render/skinned_model.h"
#include "tests/render/render_test_support.h"

namespace gpu = host::gpu;

namespace {

// Mesh 0: two streams of six vertices, used from vertex 2, 6 indices (32-bit), level 1; mesh 1:
// one stream, no indices.
std::vector<uint8_t> model_file() {
    ModelBlobWriter w;
    // The sizes give the vertex counts: 144 / 24 and 72 / 12 are both 6 for the first geometry,
    // and 64 / 16 is 4 for the second, of which mesh b uses 3.
    w.geometries = {{"plain", {{std::vector<uint8_t>(144, 1), 24, 1, 0}, {std::vector<uint8_t>(72, 2), 12, 1, 0}}},
                    {"plain", {{std::vector<uint8_t>(64, 3), 16, 1, 0}}}};
    w.index_lists = {{std::vector<uint8_t>(24, 0), 4}};
    w.bounds = {{-1, -2, -3, 1, 2, 3}, {0, 0, 0, 5, 6, 7}};
    // "Root" gives no matrices; "Spine" is its child and has two. The first one starts with 2, the
    // value the joint matrix test looks for.
    w.binds = {{"Root", -1, {}, {}},
               {"Spine", 0, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 4, 0, 1}}};
    ModelBlobWriter::Mesh a;
    a.index_list = 0;
    a.index_count = 6;
    a.index_format = 1;
    a.vertex_count = 4;
    // Starting at vertex 2 with 4 vertices reaches exactly the end of the six in each stream.
    a.first_vertex = 2;
    // This word comes back as the level of the built sub-mesh.
    a.word_a = 1;
    a.skin_record = -1;
    ModelBlobWriter::Mesh b;
    b.geometry = 1;
    b.bounds = 1;
    b.vertex_count = 3;
    b.skin_record = -1;
    w.meshes = {a, b};
    return w.build();
}

class ModelResourceTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
        registry_ = std::make_unique<ResourceRegistry>(&files_);
        registry_->set_device(device_);
        files_.add_file("models/bat.mdl", model_file());
    }
    void TearDown() override {
        // Goes before the device, because model resources still in the registry own device
        // buffers.
        registry_.reset();
        RenderDeviceTest::TearDown();
    }
    // get_or_create() does not count the caller, so the reference is added here. Each successful
    // call needs one release() through the registry.
    ModelResource* acquire(const char* name) {
        auto* r = static_cast<ModelResource*>(registry_->get_or_create({nullptr, name}, {0x01010101u, 0}, 0));
        if (r) r->add_ref();
        return r;
    }
    // Counts live buffers of the whole process, so tests compare it with a value taken earlier and
    // not with a fixed number.
    int64_t buffers() const { return gpu::GpuControl::live_objects(gpu::GpuObjectKind::kBuffer); }

    MemoryFileReadService files_;
    std::unique_ptr<ResourceRegistry> registry_;
};

TEST_F(ModelResourceTest, LoadsByNameAndGivesSkeletonJointMatricesAndSubMeshes) {
    files_.set_polls_until_done(2);
    const int64_t before = buffers();
    ModelResource* r = acquire("models/bat.mdl");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->state, kModelStateReading);
    EXPECT_EQ(r->skeleton(), nullptr);
    // ready() also drives the read: with two polls set, the first two calls return false and the
    // third builds the model. An extra call before this point would shift the sequence.
    EXPECT_FALSE(r->ready());
    EXPECT_FALSE(r->ready());
    ASSERT_TRUE(r->ready());
    EXPECT_EQ(r->state, kModelStateLoaded);

    Pose* pose = r->skeleton();
    ASSERT_NE(pose, nullptr);
    EXPECT_EQ(pose->joint_count, 2);
    // Found although the file spells it "Spine": joint names are matched without case.
    EXPECT_EQ(pose->find_joint("spine"), 1);

    ASSERT_EQ(r->joint_matrix_count(), 2);
    EXPECT_STREQ(r->joint_matrix_name(1), "Spine");
    EXPECT_FLOAT_EQ(r->joint_matrix(1)[0], 2);
    // One past the last joint gives null, not a neighbouring matrix; sub_mesh() below does the
    // same.
    EXPECT_EQ(r->joint_matrix(2), nullptr);

    ASSERT_EQ(r->sub_mesh_count(), 2);
    const ModelSubMeshRecord* a = r->sub_mesh(0);
    EXPECT_EQ(a->lod, 1);
    EXPECT_FLOAT_EQ(a->box_min[1], -2);
    EXPECT_FLOAT_EQ(a->box_max[2], 3);
    ASSERT_EQ(a->binding_count, 3);  // two streams and the index buffer
    EXPECT_EQ(a->stream_count, 2);
    // Stream buffers come first and the index buffer follows them, at index 2 here.
    EXPECT_NE(a->bindings[0], 0);
    EXPECT_NE(a->bindings[2], 0);
    EXPECT_EQ(a->offsets[0], 48u);  // stride 24 x first vertex 2
    EXPECT_EQ(a->offsets[1], 24u);
    EXPECT_EQ(a->draw_kind, kDrawIndexed);
    EXPECT_EQ(a->index_32bit, 1);
    // Six indices and one instance, then zeros. The first vertex, 2, does not appear because the
    // stream offsets already include it; putting it here as well would shift the mesh twice.
    const uint32_t indexed[5] = {6, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(a->draw_args, indexed, sizeof indexed), 0);
    const ModelSubMeshRecord* b = r->sub_mesh(1);
    EXPECT_EQ(b->binding_count, 1);
    EXPECT_EQ(b->draw_kind, kDrawNonIndexed);
    EXPECT_EQ(b->draw_args[0], 3u);
    EXPECT_FLOAT_EQ(b->box_max[0], 5);
    EXPECT_EQ(r->sub_mesh(2), nullptr);
    EXPECT_EQ(buffers(), before + 4);  // three streams, one index buffer

    registry_->release(r);
    EXPECT_EQ(registry_->scene_resource_count(), 0);
    EXPECT_EQ(buffers(), before);
    EXPECT_EQ(files_.open_reads(), 0u);
}

TEST_F(ModelResourceTest, TheSameNameSharesOneResourceUntilTheLastRelease) {
    ModelResource* a = acquire("models/bat.mdl");
    ModelResource* b = acquire("models/bat.mdl");
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->count.load(), 2);
    ASSERT_TRUE(a->ready());
    // Both pointers name one object, so the first release only lowers the count and b stays
    // usable. The second frees it, and neither may be used after that.
    registry_->release(a);
    EXPECT_EQ(registry_->scene_resource_count(), 1);
    EXPECT_NE(b->skeleton(), nullptr);
    registry_->release(b);
    EXPECT_EQ(registry_->scene_resource_count(), 0);
}

TEST_F(ModelResourceTest, UnusableFilesFailAndBuildNothing) {
    std::vector<uint8_t> cut = model_file();
    // Half the file is enough to be read but not to be valid, so this failure comes from checking
    // the contents and not from reading.
    cut.resize(cut.size() / 2);
    files_.add_file("models/cut.mdl", cut);
    files_.add_file("models/broken.mdl", model_file());
    files_.fail("models/broken.mdl");
    const int64_t before = buffers();
    for (const char* name : {"models/missing.mdl", "models/cut.mdl", "models/broken.mdl"}) {
        SCOPED_TRACE(name);
        ModelResource* r = acquire(name);
        // Even a missing file gives a resource. Failure is known only after ready() and shows in
        // the state, and the reference still has to be released.
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->ready());
        EXPECT_EQ(r->state, kModelStateFailed);
        EXPECT_EQ(r->skeleton(), nullptr);
        EXPECT_EQ(r->sub_mesh_count(), 0);
        registry_->release(r);
    }
    // A registry without a device cannot build the model either.
    registry_->set_device(nullptr);
    ModelResource* r = acquire("models/bat.mdl");
    EXPECT_FALSE(r->ready());
    EXPECT_EQ(r->state, kModelStateFailed);
    registry_->release(r);
    EXPECT_EQ(buffers(), before);
    EXPECT_EQ(files_.open_reads(), 0u);
}

TEST_F(ModelResourceTest, PurgedObjectsGiveTheirAttachedModelsBack) {
    ModelResource* r = acquire("models/bat.mdl");
    ASSERT_TRUE(r->ready());
    RenderModel scene{RenderModelDesc{}};
    RenderObject object;
    scene.add_object(&object);
    ASSERT_TRUE(object.attach_model(registry_.get(), r));
    EXPECT_EQ(r->count.load(), 2);
    // Attaching took a second reference, so the model survives the caller letting go of its own.
    registry_->release(r);  // the object's reference keeps it
    EXPECT_EQ(registry_->scene_resource_count(), 1);
    // Starts at 1 because one place is already taken. The same model may fill every place, and
    // each attachment holds its own reference.
    for (int i = 1; i < kRenderObjectAttachments; ++i) ASSERT_TRUE(object.attach_model(registry_.get(), r));
    EXPECT_FALSE(object.attach_model(registry_.get(), r));  // all 31 used
    scene.delete_object(&object);
    // Deleting only marks the object; the purge returns its references. All 31 must come back for
    // the registry to end up empty.
    scene.purge_deleted(nullptr);
    EXPECT_EQ(registry_->scene_resource_count(), 0);
    EXPECT_EQ(object.attachments[0].model, nullptr);
}

TEST_F(ModelResourceTest, ARegistryDestroyedWithAReadInFlightClosesIt) {
    // The read needs five polls and ready() is never called, so it is certain to be unfinished
    // when the registry goes.
    files_.set_polls_until_done(5);
    ASSERT_NE(acquire("models/bat.mdl"), nullptr);
    // The resource's reference was never released, so closing the read is left entirely to the
    // registry's destruction.
    registry_.reset();
    EXPECT_EQ(files_.open_reads(), 0u);
}


}  // namespace
