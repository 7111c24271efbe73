// A small scene end to end on the headless device: render objects record their cached draws into
// a command list, the visibility job culls them against two views and appends their draws to a
// pass, the pass is sorted back to front and run, and the draws reach the device in that order.
#include <algorithm>
#include <memory>
#include <vector>

#include "render/render_object_job.h"
#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Records each slot's draw with program 0: `primitive_count` triangles.
struct ListRecorder final : DrawRecorder {
    CommandList* list;
    explicit ListRecorder(CommandList* l) : list(l) {}
    const void* record(const RenderGroup& group, int32_t, uint32_t index_count, uint64_t* key) override {
        DrawState s{};
        s.key = kKeyProgram.put(0, render_program_ref(0, 0));
        s.signature = 0xABCD;
        *key = group.layer_sort_key;
        return list->add_draw(DrawDesc{index_count / 3, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}, s);
    }
    void free_command(const void*) override {}  // arena memory
};

class SceneFrameTest : public ExecutionTest {
protected:
    struct Object {
        Pose* pose;
        RenderObject object;
        RenderGroup group;
        RenderSubpart subpart;
        float matrices[32];
    };

    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_EQ(load_library(test_library_writer()), 0);
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
        list_ = std::make_unique<CommandList>(device_, &scope_);
    }
    void TearDown() override {
        for (auto& o : objects_) {
            JointMask::free(o->object.joint_mask);
            Pose::free(o->pose);
        }
        list_.reset();
        scope_.end();
        ExecutionTest::TearDown();
    }
    // An object of one group at (x, 0, z) whose single level draws `triangles` triangles in slot 0.
    void add_object(float x, float z, uint32_t triangles) {
        auto o = std::make_unique<Object>();
        o->pose = Pose::create("o", 1, nullptr, nullptr, nullptr, false);
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[12] = x;
        m[14] = z;
        o->pose->set_local_transform(0, m);
        o->pose->update_world_transforms();
        RenderObject& r = o->object;
        r.pose = o->pose;
        r.joint_mask = JointMask::create("o", 1);
        r.joint_mask->selected = 1;
        const float box[8] = {-0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0};
        std::memcpy(r.joint_mask->local_box(0), box, 32);
        r.group_count = 1;
        r.groups = &o->group;
        r.max_subparts = 1;
        r.bounding_radius = 1;
        r.add_key(0);
        o->group.subpart_count = 1;
        o->group.subparts = &o->subpart;
        o->group.matrix_record = o->matrices;
        o->group.cb = constant_buffer();
        o->subpart.primitive_count = triangles;
        ListRecorder recorder(list_.get());
        o->subpart.update_draws(o->group, 0x1, 0x1, recorder);
        objects_.push_back(std::move(o));
    }
    std::unique_ptr<CommandList> list_;
    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 16);
    Arena arena_{};
    ArenaScope scope_{};
    std::vector<std::unique_ptr<Object>> objects_;
};

TEST_F(SceneFrameTest, CulledObjectsReachThePassBackToFront) {
    add_object(0, 2, 1);   // near
    add_object(0, 8, 2);   // far
    add_object(50, 5, 3);  // outside both views
    add_object(0, 5, 4);   // middle, seen by view 1 only
    PassTablePtr table = make_pass_table(16);
    PassParameter* parameters = table->parameters();
    RenderPassRecord& pass = table->passes[0];
    pass.layer_slot = 0;
    pass.parameter_first = 0;
    pass.parameter_capacity = 16;
    pass.view_mask = 0x3;
    pass.pass_kind = 1;  // back to front from view 0's camera
    pass.sort_view = 0;
    PassView& camera = table->views[0];
    camera.camera[2] = -1;
    camera.direction[2] = 1;
    camera.far_distance = 20;
    std::memcpy(camera.view_projection, kIdentity, 64);
    camera.view_projection[11] = 1;  // w = z
    camera.view_projection[15] = 0;
    std::memcpy(camera.first_matrix, kIdentity, 64);
    // View 0 sees x, y in [-2, 2] and z in [0, 10]; view 1 the same but the middle object only.
    auto culling = std::make_unique<CullingTable>();
    std::memset(culling.get(), 0, sizeof(CullingTable));
    culling->header[1] = 2;
    culling->header[2] = 1;
    for (int v = 0; v < 2; ++v) {
        CullView& c = culling->views[v];
        std::memcpy(c.view_projection, kIdentity, 64);
        c.view_projection[0] = c.view_projection[5] = 0.5f;
        c.view_projection[10] = 0.1f;
        c.enabled = 1;
        c.layer_mask = 0xFF;
    }
    objects_[3]->object.layer_mask = 0x2;
    culling->views[0].layer_mask = 0x1;  // the middle object is on a layer only view 1 shows
    UploadBatchPtr batch_block = make_upload_batch(8);
    ConstantUploadBatch& batch = *batch_block;
    for (auto& o : objects_) RenderObjectJob::run(o->object, *table, culling.get(), batch, nullptr, 0, 0, nullptr, nullptr);
    EXPECT_EQ(objects_[2]->object.joint_mask->values()[0], 0x80000000u);
    EXPECT_EQ(objects_[3]->object.joint_mask->values()[0], 0x80000002u);
    EXPECT_LT(objects_[3]->object.joint_mask->projected_size, 0.0f);  // not in the main view
    ASSERT_EQ(pass.written(), 3);
    EXPECT_EQ(batch.queued(), 4);  // every computed mask is non-zero: all four write their matrices
    table->sort_pass(0);

    const TextureHandle t = texture(kTextureRenderTarget | kTextureShaderResource);
    RenderPass* rp = list_->begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
    GpuControl::clear_log(immediate());
    ctx().run_graphics_pass(*rp, CommandPointers{3, sizeof(PassParameter), reinterpret_cast<const uint8_t* const*>(&parameters[0].command)},
                            nullptr);
    std::vector<uint32_t> counts;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kDraw) counts.push_back(c.count);
    EXPECT_EQ(counts, (std::vector<uint32_t>{6, 12, 3}));  // far, middle, near
}

}  // namespace
