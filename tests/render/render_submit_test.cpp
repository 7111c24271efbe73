// Render objects recording their own draws: the sort key of recorded bindings, cached draws per
// layer slot with direct, indirect and skinned arguments, rebuilds of some slots, and a scene
// recorded by its model, culled against two views and drawn in sorted order on the device.
#include <cstring>
#include <memory>
#include <vector>

#include "anim/skinned_mesh_buffers.h"
#include "render/command_list.h"
#include "render/render_model.h"
#include "render/render_object_job.h"
#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

std::vector<uint8_t> command_bytes(uint64_t key, size_t header, std::initializer_list<uint16_t> handles) {
    std::vector<uint8_t> c(header, 0);
    std::memcpy(c.data(), &key, 8);
    for (uint16_t h : handles) {
        c.push_back(static_cast<uint8_t>(h));
        c.push_back(static_cast<uint8_t>(h >> 8));
    }
    c.resize(c.size() + 8, 0);  // the argument words after the handles
    return c;
}

TEST(DrawSortKey, LowBitsMixTheResourceSetAndConstantBufferHashes) {
    // Vectors worked out apart from the engine: 1 sampler, 2 constant buffers, 1 resource set;
    // then a scissored command with one constant buffer and no resource sets.
    const uint64_t k1 = 0x0123456700009083ull;
    EXPECT_EQ(draw_sort_key(command_bytes(k1, 20, {0x0011, 0x0022, 0x0033, 0x0044}).data()), 0x012345670007b280ull);
    const uint64_t k2 = 0x0000000100100800ull;
    EXPECT_EQ(draw_sort_key(command_bytes(k2, 28, {0x0101, 0x0202}).data()), 0x0000000010017ff57ull);
    // Nothing bound: the command key itself.
    const uint64_t k3 = 0x0ABC000000000001ull;
    EXPECT_EQ(draw_sort_key(command_bytes(k3, 20, {}).data()), k3);
}

TEST(IndirectArgsBuffer, GivenBackEntriesAreTakenFirst) {
    std::vector<uint8_t> storage(3 * 24);
    IndirectArgsBuffer b;
    b.data = storage.data();
    b.capacity = 3 * 24;
    EXPECT_EQ(b.take(), 0u);
    EXPECT_EQ(b.take(), 24u);
    b.give_back(0);
    b.give_back(24);
    EXPECT_EQ(b.take(), 24u);  // the list head: the last given back
    EXPECT_EQ(b.take(), 0u);
    EXPECT_EQ(b.take(), 48u);
    EXPECT_EQ(b.take(), IndirectArgsBuffer::kEmpty);  // full
    b.give_back(7);                                    // not an entry's offset: ignored
    EXPECT_EQ(b.take(), IndirectArgsBuffer::kEmpty);
}

class RenderSubmitTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        const int32_t slot = load_library(test_library_writer());
        ASSERT_GE(slot, 0);
        technique_ = RenderStateBlock::create(nullptr, static_cast<int32_t>(render_program_ref(static_cast<uint32_t>(slot), 0)), 0, 0, 0,
                                              nullptr, nullptr, nullptr);
        model_ = std::make_unique<RenderModel>(device_, RenderModelDesc{});
        model_->shared_block = technique_;
        // Slot 0 draws directly, slot 34 through the first indirect buffer; both on layer bit 0.
        model_->layer_slots[0].layer_bit = 0;
        model_->layer_slots[kIndirectSlotA].layer_bit = 0;
        model_->pass_table->passes[5].layer_slot = 0;
        model_->pass_table->passes[6].layer_slot = kIndirectSlotA;
    }
    void TearDown() override {
        for (auto& o : objects_) {
            o->object.release(device_);
            JointMask::free(o->object.joint_mask);
            o->object.joint_mask = nullptr;
            Pose::free(o->pose);
        }
        objects_.clear();
        model_.reset();
        engine_heap().free(technique_);
        ExecutionTest::TearDown();
    }
    struct Object {
        Pose* pose = nullptr;
        RenderObject object;
        RenderGroup group;
        RenderSubpart subpart;
        float matrices[32] = {};
    };
    Object& add_object(std::initializer_list<int16_t> keys, uint32_t primitives, int32_t topology = 0) {
        auto o = std::make_unique<Object>();
        RenderObject& r = o->object;
        r.group_count = 1;
        r.groups = &o->group;
        r.max_subparts = 1;
        o->group.subpart_count = 1;
        o->group.subparts = &o->subpart;
        o->group.layer_mask = 1;
        o->group.topology = topology;
        o->group.matrix_record = o->matrices;
        o->subpart.primitive_count = primitives;
        o->subpart.start_index = 3;
        o->subpart.base_vertex = 2;
        model_->add_object(&r);
        for (int16_t k : keys) r.add_key(k);
        objects_.push_back(std::move(o));
        return *objects_.back();
    }
    const CachedDraw* draw_in(const RenderSubpart& s, int32_t slot) {
        for (int32_t i = 0; i < s.cached_count; ++i)
            if (s.draws[i].layer_slot == slot) return &s.draws[i];
        return nullptr;
    }
    static uint64_t key_of(const void* command) {
        uint64_t k;
        std::memcpy(&k, command, 8);
        return k;
    }

    RenderStateBlock* technique_ = nullptr;
    std::unique_ptr<RenderModel> model_;
    std::vector<std::unique_ptr<Object>> objects_;
};

TEST_F(RenderSubmitTest, QueuedObjectsRecordDirectAndIndirectDraws) {
    Object& o = add_object({5, 6}, 10, 1);  // a strip of 10 primitives: 12 indices
    o.subpart.index_buffer = BufferHandle(9);
    o.group.layer_key = 0;
    o.group.layer_sort_key = 0x77;
    ASSERT_EQ(model_->dirty_objects.count, 1);
    model_->update_objects();
    EXPECT_EQ(model_->dirty_objects.count, 0);
    EXPECT_EQ(o.object.flags & 1, 0);
    EXPECT_EQ(o.object.built_mask, 0xFFFFFFFFu);
    EXPECT_NE(o.object.command_list, nullptr);
    ASSERT_EQ(o.subpart.cached_count, 2);

    const CachedDraw* direct = draw_in(o.subpart, 0);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(kKeyDrawFunction.get(key_of(direct->command)), kDrawIndexed);
    EXPECT_EQ(direct->args_buffer, nullptr);
    EXPECT_EQ(direct->sort_key, 0x77u);  // the group's key on its own layer

    const CachedDraw* indirect = draw_in(o.subpart, kIndirectSlotA);
    ASSERT_NE(indirect, nullptr);
    EXPECT_EQ(kKeyDrawFunction.get(key_of(indirect->command)), kDrawIndexedIndirect);
    EXPECT_EQ(indirect->args_buffer, &model_->indirect_args_a);
    const uint32_t* args = model_->indirect_args_a.entry(indirect->args_offset);
    const uint32_t expected[5] = {12, 0, 3, 2, 0};  // instances are culling's to fill
    EXPECT_EQ(std::memcmp(args, expected, sizeof expected), 0);
}

TEST_F(RenderSubmitTest, RebuildsReplaceOnlyTheirSlotsAndDropSlotsThatNoLongerApply) {
    Object& o = add_object({5, 6}, 4);
    model_->update_objects();
    ASSERT_EQ(o.subpart.cached_count, 2);
    const void* direct = draw_in(o.subpart, 0)->command;
    auto drawn_count = [](const void* command) {
        uint32_t word;
        std::memcpy(&word, static_cast<const uint8_t*>(command) + 20, 4);  // nothing bound: arguments at 20
        return word & 0xFFFFFF;
    };
    ASSERT_EQ(drawn_count(direct), 12u);

    // Only slot 34's layer is dirty: the direct draw keeps what it recorded, the indirect one is
    // recorded anew in the entry it gave back.
    o.subpart.primitive_count = 6;
    model_->dirty_layers = uint64_t{1} << kIndirectSlotA;
    model_->update_objects();
    ASSERT_EQ(o.subpart.cached_count, 2);
    EXPECT_EQ(draw_in(o.subpart, 0)->command, direct);
    EXPECT_EQ(drawn_count(direct), 12u);
    const CachedDraw* indirect = draw_in(o.subpart, kIndirectSlotA);
    EXPECT_EQ(indirect->args_offset, 0u);
    EXPECT_EQ(model_->indirect_args_a.entry(0)[0], 18u);
    EXPECT_EQ(model_->indirect_args_a.top, 24u);

    // The group leaves layer 0: a rebuild of slot 0 alone drops the slot-34 draw too.
    o.group.layer_mask = 0;
    model_->rebuild_object(&o.object, 1);
    EXPECT_EQ(o.subpart.cached_count, 0);
    EXPECT_EQ(model_->indirect_args_a.free_head, 0u);

    // Without a technique in any block there is no program: nothing is recorded.
    o.group.layer_mask = 1;
    model_->shared_block = nullptr;
    model_->rebuild_object(&o.object, ~uint64_t{0});
    EXPECT_EQ(o.subpart.cached_count, 0);
    EXPECT_EQ(model_->indirect_args_a.free_head, 0u);  // the entry taken for the draw went back
    model_->shared_block = technique_;

    // Keys decide the slots; no key, no draw, but the object may be queued again.
    o.group.layer_mask = 1;
    o.object.remove_key(5);
    o.object.remove_key(6);
    o.object.built_mask = 0;
    model_->update_objects();
    EXPECT_EQ(o.subpart.cached_count, 0);
    EXPECT_EQ(o.object.built_mask, 0u);
    EXPECT_EQ(o.object.flags & 1, 0);
}

TEST_F(RenderSubmitTest, ConstantBuffersSkinnedGroupsAndFullBuffers) {
    Object& o = add_object({5}, 2);
    o.group.cb = ConstantBufferHandle(7);
    model_->update_objects();
    const CachedDraw* d = draw_in(o.subpart, 0);
    ASSERT_NE(d, nullptr);
    const uint64_t key = key_of(d->command);
    ASSERT_EQ(kKeyConstantBufferCount.get(key), 1u);  // cb as constant buffer 1
    EXPECT_EQ(kKeySamplerCount.get(key), 0u);
    uint16_t bound;
    std::memcpy(&bound, static_cast<const uint8_t*>(d->command) + 20, 2);
    EXPECT_EQ(bound, 7);
    // Its layer key differs from the slot's bit: the key comes from the recorded bindings.
    EXPECT_EQ(d->sort_key, draw_sort_key(static_cast<const uint8_t*>(d->command)));
    EXPECT_NE(d->sort_key, key);

    // A skinned group draws through its record of the skinning buffers.
    SkinnedMeshBuffers skin;
    std::vector<SkinDrawRecord> records(4);
    skin.records = records.data();
    skin.record_count = 4;
    skin.argument_buffer = BufferHandle(11);
    skin.skin_buffers[0] = BufferHandle(12);
    skin.skin_buffers[1] = BufferHandle(13);
    model_->skin_buffers = &skin;
    Object& s = add_object({5}, 5);
    s.group.skin_index = 2;
    s.subpart.index_buffer = BufferHandle(9);
    s.subpart.draw_flags = 0x19;
    model_->update_objects();
    const CachedDraw* sd = draw_in(s.subpart, 0);
    ASSERT_NE(sd, nullptr);
    EXPECT_EQ(kKeyDrawFunction.get(key_of(sd->command)), kDrawIndexedIndirect + 5);  // instanced
    EXPECT_EQ(records[2].index_count, 15u);
    EXPECT_EQ(records[2].start_index, 3u);
    EXPECT_EQ(records[2].base_vertex, 2);
    EXPECT_EQ(sd->draw_data[0], nullptr);  // skinned draws keep no out-pointers
    EXPECT_EQ(sd->args_entry[0], nullptr);
    model_->skin_buffers = nullptr;

    // With no indirect entry left, slot 34 is not drawn.
    model_->indirect_args_a.top = model_->indirect_args_a.capacity;
    Object& f = add_object({5, 6}, 1);
    model_->update_objects();
    EXPECT_EQ(f.subpart.cached_count, 1);
    EXPECT_EQ(draw_in(f.subpart, kIndirectSlotA), nullptr);
}

TEST_F(RenderSubmitTest, ARecordedSceneIsCulledSortedAndDrawn) {
    // Three objects along z: the model records their draws, the visibility job culls them against
    // two views, the pass is sorted back to front and run on the device.
    const float zs[3] = {2, 8, 5};
    for (int i = 0; i < 3; ++i) {
        Object& o = add_object({5}, static_cast<uint32_t>(i + 1));
        o.pose = Pose::create("o", 1, nullptr, nullptr, nullptr, false);
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[14] = zs[i];
        o.pose->set_local_transform(0, m);
        o.pose->update_world_transforms();
        o.object.pose = o.pose;
        o.object.joint_mask = JointMask::create("o", 1);
        o.object.joint_mask->selected = 1;
        const float box[8] = {-0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0};
        std::memcpy(o.object.joint_mask->local_box(0), box, 32);
        o.object.bounding_radius = 1;
        o.group.cb = constant_buffer();
        o.group.flags = 1;  // owns its cb
    }
    model_->update_objects();
    RenderPassTable& table = *model_->pass_table;
    RenderPassRecord& pass = table.passes[5];
    pass.parameter_first = 2;
    pass.parameter_capacity = 16;
    pass.view_mask = 0x3;
    pass.pass_kind = 1;
    pass.sort_view = 0;
    PassView& camera = table.views[0];
    camera.camera[2] = -1;
    camera.direction[2] = 1;
    camera.far_distance = 20;
    std::memcpy(camera.view_projection, kIdentity, 64);
    std::memcpy(camera.first_matrix, kIdentity, 64);
    auto culling = std::make_unique<CullingTable>();
    std::memset(culling.get(), 0, sizeof(CullingTable));
    culling->header[1] = 2;
    culling->header[2] = 1;
    for (int v = 0; v < 2; ++v) {
        ASSERT_TRUE(model_->export_view(0, v, culling.get()));
        CullView& c = culling->views[v];
        c.view_projection[0] = c.view_projection[5] = 0.5f;
        c.view_projection[10] = 0.1f;
        c.layer_mask = 0xFF;
    }
    UploadBatchPtr batch_block = make_upload_batch(8);
    ConstantUploadBatch& batch = *batch_block;
    for (auto& o : objects_) RenderObjectJob::run(o->object, table, culling.get(), batch, nullptr, 0, 0, nullptr, nullptr);
    ASSERT_EQ(pass.written(), 3);
    table.sort_pass(5);

    std::vector<uint8_t> region(1 << 14);
    Arena arena{};
    arena.init(region.data(), region.size());
    ArenaScope scope{};
    scope.begin(&arena, 0);
    {
        CommandList passes(device_, &scope);
        const TextureHandle t = texture(kTextureRenderTarget | kTextureShaderResource);
        RenderPass* rp = passes.begin_pass(1, nullptr, 1, &t, kNoTexture, nullptr, nullptr);
        GpuControl::clear_log(immediate());
        const PassParameterRange range = model_->pass_parameters(5);
        ASSERT_EQ(range.count, 3);
        ASSERT_EQ(range.stride, 16);
        ASSERT_EQ(range.commands, &table.parameters()[2].command);
        EXPECT_EQ(model_->pass_parameters(6).commands, nullptr);  // wrote nothing
        EXPECT_EQ(model_->pass_parameters(108).count, 0);
        const CommandPointers drawn{3, sizeof(PassParameter), reinterpret_cast<const uint8_t* const*>(range.commands)};
        ctx().run_graphics_pass(*rp, drawn, nullptr);
    }
    scope.end();
    std::vector<uint32_t> counts;
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kDraw) counts.push_back(c.count);
    EXPECT_EQ(counts, (std::vector<uint32_t>{6, 9, 3}));  // far (z 8), middle (z 5), near (z 2)
}

TEST_F(RenderSubmitTest, AListRecordingIntoAnArenaRecordsNothing) {
    Object& o = add_object({5}, 1);
    std::vector<uint8_t> region(1 << 12);
    Arena arena{};
    arena.init(region.data(), region.size());
    ArenaScope scope{};
    scope.begin(&arena, 0);
    {
        CommandList list(device_, &scope);
        SceneSubmit s;
        s.device = device_;
        s.shared_block = technique_;
        s.list = &list;
        s.layer_slots = model_->layer_slots;
        s.pass_table = model_->pass_table;
        o.object.submit(s, ~uint64_t{0});
    }
    scope.end();
    EXPECT_EQ(o.subpart.cached_count, 0);
    EXPECT_EQ(o.object.flags & 1, 0);
}

}  // namespace
