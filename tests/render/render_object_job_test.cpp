// Render objects and the scene's frame jobs: keys, view masks, levels of detail, transforms,
// draw appends and the payload checks.
#include "render/render_object_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "script/binding/heap.h"
#include "script/binding/kernel_chunk.h"
#include "script/binding/transforms.h"
#include "script/hosting/component_table.h"
#include "tests/render/render_test_support.h"

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(RenderObject, KeysQueueOnceAndStopAtTheirCapacity) {
    DirtyObjectList dirty;
    RenderObject o;
    o.dirty_objects = &dirty;
    EXPECT_TRUE(o.add_key(4));
    EXPECT_FALSE(o.add_key(4));
    EXPECT_TRUE(o.add_key(9));
    EXPECT_EQ(dirty.count, 1);  // queued once
    EXPECT_FALSE(o.remove_key(5));
    EXPECT_TRUE(o.remove_key(4));
    EXPECT_EQ(o.keys[0], 9);
    EXPECT_EQ(o.key_count, 1);
    for (int16_t k = 100; o.key_count < kRenderObjectMaxKeys; ++k) ASSERT_TRUE(o.add_key(k));
    EXPECT_FALSE(o.add_key(7));
    EXPECT_EQ(o.key_count, 96);
    engine_heap().free(dirty.items);
}

TEST(RenderObject, TopologyIndexCountsAndSubpartCapacity) {
    struct Case {
        int32_t topology;
        uint32_t primitives, indices;
    };
    for (const Case c : {Case{0, 10, 30}, Case{1, 10, 12}, Case{2, 10, 60}, Case{3, 10, 20}, Case{4, 10, 11}, Case{5, 10, 10}, Case{6, 10, 0}})
        EXPECT_EQ(topology_index_count(c.topology, c.primitives), c.indices) << c.topology;
    RenderSubpart sp;
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(sp.add_draw(CachedDraw{}));
    EXPECT_FALSE(sp.add_draw(CachedDraw{}));
}

// One object of two groups on joint 1 of a two-joint pose, three levels with one draw each in
// layer slot 5, a pass table and two views: view 0 sees the object, view 1 looks elsewhere.
struct Scene : ::testing::Test {
    Pose* pose = nullptr;
    RenderObject object;
    RenderGroup groups[2];
    RenderSubpart subparts[2][3];
    float object_matrices[32] = {};
    float group_matrices[2][32] = {};
    PassTablePtr table = make_pass_table(64);
    std::unique_ptr<CullingTable> culling = std::make_unique<CullingTable>();
    PassParameter* parameters = table->parameters();
    UploadBatchPtr batch_block = make_upload_batch(8);
    ConstantUploadBatch& batch = *batch_block;
    ConstantBufferHandle* handles = batch.handles();
    int commands[2][3] = {};

    void SetUp() override {
        const int16_t parents[] = {kInvalidJoint, 0};
        pose = Pose::create("scene", 2, nullptr, parents, nullptr, false);
        float m[16];
        std::memcpy(m, kIdentity, 64);
        m[14] = 0.5f;
        pose->set_local_transform(1, m);
        pose->update_world_transforms();
        object.pose = pose;
        object.joint_mask = JointMask::create("obj", 2);
        object.joint_mask->selected = 1;
        object.matrix_record = object_matrices;
        object.group_count = 2;
        object.groups = groups;
        object.max_subparts = 3;
        object.bounding_radius = 1;
        const float thresholds[4] = {0.5f, 0.2f, 0.1f, 0.0f};
        std::memcpy(object.lod_thresholds, thresholds, 16);
        object.add_key(3);
        for (int g = 0; g < 2; ++g) {
            groups[g].joint = 1;
            groups[g].mask_index = static_cast<uint16_t>(g);
            groups[g].cb = static_cast<ConstantBufferHandle>(10 + g);
            groups[g].subpart_count = 3;
            groups[g].subparts = subparts[g];
            groups[g].matrix_record = group_matrices[g];
            float* local = object.joint_mask->local_box(g);
            const float box[8] = {-0.25f, -0.25f, -0.25f, 0, 0.25f, 0.25f, 0.25f, 0};
            std::memcpy(local, box, 32);
            for (int l = 0; l < 3; ++l) {
                CachedDraw d{};
                d.layer_slot = 5;
                d.sort_key = 0xABCD000000000000ull + static_cast<uint64_t>(l);
                d.command = &commands[g][l];
                subparts[g][l].add_draw(d);
            }
        }
        RenderPassRecord& pass = table->passes[3];
        pass.layer_slot = 5;
        pass.parameter_first = 0;
        pass.parameter_capacity = 16;
        pass.view_mask = 1;
        PassView& v = table->views[0];
        const float camera[4] = {0, 0, -5, 1};
        std::memcpy(v.camera, camera, 16);
        std::memcpy(v.view_projection, kIdentity, 64);
        std::memcpy(v.first_matrix, kIdentity, 64);
        v.view_projection[11] = 1;  // w = z
        v.view_projection[15] = 0;
        v.far_distance = 10;
        std::memset(culling.get(), 0, sizeof(CullingTable));
        culling->header[1] = 2;
        culling->header[2] = 1;
        for (int i = 0; i < 2; ++i) {
            CullView& c = culling->views[i];
            std::memcpy(c.view_projection, kIdentity, 64);
            c.enabled = 1;
            c.layer_mask = 0xFF;
        }
        culling->views[1].view_projection[12] = 10;  // everything lands beyond x = w
    }
    void TearDown() override {
        JointMask::free(object.joint_mask);
        Pose::free(pose);
    }
    void run(const int32_t* forced = nullptr) {
        RenderObjectJob::run(object, *table, culling.get(), batch, forced, 0, 0, nullptr, nullptr);
    }
};

TEST_F(Scene, SpecialViewMasks) {
    object.cull_flags = 1;
    culling->header[1] = 3;
    EXPECT_EQ(RenderObjectJob::view_mask(object, culling.get()), 7u);
    object.cull_flags = 0;
    culling->header[1] = 0;
    EXPECT_EQ(RenderObjectJob::view_mask(object, culling.get()), 0xFFFFFFFFu);
    culling->header[1] = 2;
    culling->header[2] = 0;
    object.joint_mask->values()[0] = 0x1234;
    EXPECT_EQ(RenderObjectJob::view_mask(object, culling.get()), 0x80000000u);
    EXPECT_EQ(object.joint_mask->values()[0], 0x1234u);  // group masks untouched
}

TEST_F(Scene, GroupBoxesAreCulledPerView) {
    RenderObjectJob::update_bounds(object);
    EXPECT_FLOAT_EQ(object.joint_mask->world_box(0)[2], 0.25f);
    EXPECT_FLOAT_EQ(object.joint_mask->world_box(0)[6], 0.75f);
    EXPECT_EQ(RenderObjectJob::view_mask(object, culling.get()), 0x80000001u);
    EXPECT_EQ(object.joint_mask->values()[1], 0x80000001u);
    // The whole-object test of a box nobody sees still carries the done mark.
    object.cull_flags = 2;
    for (float& f : object.bounds_min) f += 100;
    for (float& f : object.bounds_max) f += 100;
    EXPECT_EQ(RenderObjectJob::view_mask(object, culling.get()), 0x80000000u);
}

TEST_F(Scene, LevelOfDetailBehindTheCameraAndForced) {
    float size = -1;
    table->views[0].camera[2] = 5;  // the object is behind this camera
    table->views[0].direction[2] = 1;
    EXPECT_EQ(RenderObjectJob::select_lod(object, *table, 0, nullptr, &size), 2);
    EXPECT_FLOAT_EQ(size, 0.0f);
    table->views[0].camera[2] = -5;
    const int32_t forced = 7;
    EXPECT_EQ(RenderObjectJob::select_lod(object, *table, 0, &forced, &size), 2);
    EXPECT_GT(size, 0.0f);
    object.max_subparts = 1;
    EXPECT_EQ(RenderObjectJob::select_lod(object, *table, 0, nullptr, &size), 0);
}

// The kernel takes the pass table and the upload batch as whole blocks: their sizes must follow
// from their capacities.
TEST_F(Scene, KernelChecksItsBlockSizes) {
    int32_t forced = -1;
    ComponentRef in[kJobInputCount] = {};
    in[kJobObject] = {sizeof(RenderObject), &object};
    in[kJobUploadBatch] = {static_cast<int64_t>(64 + 130 * 8), &batch};
    in[kJobPassTable] = {static_cast<int64_t>(19552 + 16 * 64), table.get()};
    in[kJobCullingTable] = {static_cast<int64_t>(sizeof(CullingTable)), culling.get()};
    in[kJobForcedLod] = {4, &forced};
    EntityContext context{};
    context.argument = RenderObjectJob::argument(0, 0);
    RenderObjectJob::kernel(0, &context, in, nullptr, nullptr);
    EXPECT_EQ(table->passes[3].written(), 2);
    in[kJobPassTable].size = static_cast<int64_t>(sizeof(RenderPassTable));  // the header without its vectors
    EXPECT_DEATH(RenderObjectJob::kernel(0, &context, in, nullptr, nullptr), "");
    in[kJobPassTable].size = static_cast<int64_t>(19552 + 16 * 64);
    in[kJobUploadBatch].size = static_cast<int64_t>(sizeof(ConstantUploadBatch));  // the header without its handles
    EXPECT_DEATH(RenderObjectJob::kernel(0, &context, in, nullptr, nullptr), "");
}

// Run in a chunk of the job system, the kernel keeps its appends on the thread until the chunk
// ends; what the passes, side records and upload batch then hold is what runs made one by one
// hold, including which entries a full pass, side array or batch drops.
TEST_F(Scene, AppendsLeftToTheChunkEndMatchAppendsMadeAtOnce) {
    PassSideRecord side_records[12];
    PassSideArray side;
    side.capacity = 12;
    side.records = side_records;
    RenderPassRecord& pass = table->passes[3];
    int32_t forced = 0;
    ComponentRef in[kJobInputCount] = {};
    in[kJobObject] = {sizeof(RenderObject), &object};
    batch.capacity = 6;  // the block's first six handles
    in[kJobUploadBatch] = {static_cast<int64_t>(ConstantUploadBatch::bytes_for(6)), &batch};
    in[kJobPassTable] = {static_cast<int64_t>(table->bytes()), table.get()};
    in[kJobCullingTable] = {static_cast<int64_t>(sizeof(CullingTable)), culling.get()};
    in[kJobForcedLod] = {4, &forced};
    EntityContext context{};
    context.argument = RenderObjectJob::argument(0, 0);
    struct Frame {
        int32_t written, sides, queued;
        std::vector<PassParameter> entries;
        std::vector<PassSideRecord> side_records;
        std::vector<ConstantBufferHandle> handles;
    };
    // Ten runs: levels 0, 1, 2 in turn, the whole-object box (a copy the job makes on its stack,
    // queuing no handle) in the first two, a different handle each run. The second group's box is
    // the larger, so that the object's box is its box.
    const float wide[8] = {-0.5f, -0.5f, -0.5f, 0, 0.5f, 0.5f, 0.5f, 0};
    std::memcpy(object.joint_mask->local_box(1), wide, 32);
    auto frame = [&](bool in_chunk) {
        table->reset_frame();  // detaches the side array
        pass.side_array = &side;
        side.count = 0;
        batch.count = 0;
        {
            std::unique_ptr<KernelChunkScope> scope(in_chunk ? new KernelChunkScope : nullptr);
            for (int i = 0; i < 10; ++i) {
                forced = i % 3;
                groups[0].cb = static_cast<ConstantBufferHandle>(20 + i);
                object.cull_flags = i < 2 ? 2 : 0;
                RenderObjectJob::kernel(0, &context, in, nullptr, nullptr);
            }
            if (in_chunk) {
                EXPECT_EQ(pass.written(), 0);  // nothing appended before the chunk ends
                EXPECT_EQ(batch.queued(), 0);
            }
        }
        Frame f{pass.written(), side.count.load(), batch.queued(), {}, {}, {}};
        f.entries.assign(parameters, parameters + f.written);
        f.side_records.assign(side_records, side_records + f.sides);
        f.handles.assign(batch.handles(), batch.handles() + f.queued);
        return f;
    };
    const Frame direct = frame(false);
    ASSERT_EQ(direct.written, 16);  // 20 entries, a slice of 16
    ASSERT_EQ(direct.sides, 12);
    ASSERT_EQ(direct.queued, 6);  // eight handles, room for six
    const Frame chunked = frame(true);
    ASSERT_EQ(chunked.written, direct.written);
    ASSERT_EQ(chunked.sides, direct.sides);
    ASSERT_EQ(chunked.queued, direct.queued);
    for (int32_t i = 0; i < direct.written; ++i) {
        EXPECT_EQ(chunked.entries[i].key, direct.entries[i].key) << i;
        EXPECT_EQ(chunked.entries[i].command, direct.entries[i].command) << i;
    }
    for (int32_t i = 0; i < direct.sides; ++i) {
        EXPECT_EQ(std::memcmp(chunked.side_records[i].box, direct.side_records[i].box, 32), 0) << i;
        EXPECT_EQ(chunked.side_records[i].args_offset, direct.side_records[i].args_offset) << i;
    }
    EXPECT_EQ(chunked.handles, direct.handles);
    // The levels cycle through the commands; the whole-object boxes differ from the group boxes.
    EXPECT_EQ(direct.entries[0].command, &commands[0][0]);
    EXPECT_EQ(direct.entries[2].command, &commands[0][1]);
    EXPECT_EQ(direct.handles[5].value, 27);
    EXPECT_EQ(direct.side_records[0].box[0], -0.5f);  // the object's box
    EXPECT_EQ(direct.side_records[4].box[0], -0.25f);  // the first group's
    pass.side_array = nullptr;
    batch.capacity = 8;
}

TEST_F(Scene, TwoGroupsOnOneJointWriteItOnceAndQueueOneHandle) {
    run();
    EXPECT_EQ(batch.queued(), 1);
    EXPECT_EQ(handles[0].value, 10);
    EXPECT_FLOAT_EQ(group_matrices[0][14], 0.5f);
    EXPECT_FLOAT_EQ(group_matrices[1][14], 0.0f);  // the second group's joint was done already
    // Both groups' draws of the chosen level reached pass 3, keys kept (kind 3).
    ASSERT_EQ(table->passes[3].written(), 2);
    EXPECT_EQ(parameters[0].key >> 48, 0xABCDu);
    EXPECT_GT(object.joint_mask->projected_size, 0.0f);
    EXPECT_EQ(object.joint_mask->frame_selected, 1);
}

TEST_F(Scene, SortModesAndFullPasses) {
    RenderPassRecord& pass = table->passes[3];
    struct Case {
        int32_t kind;
        uint8_t sort_view;
        uint64_t expect;
    };
    // Box centre z = 0.5, camera z = -5 looking along +z: depth 5.5, distance^2 30.25, far 10.
    const uint64_t k = 0xABCD000000000000ull + 1;
    uint32_t depth_bits;
    const float depth = 5.5f;
    std::memcpy(&depth_bits, &depth, 4);
    uint32_t height_bits;
    const float height = 0.0f;
    std::memcpy(&height_bits, &height, 4);
    const Case cases[] = {
        {3, kNoSortView, k},
        {1, kNoSortView, k},  // no sort view: the key stays
        {0, 0, (k >> 4) | (uint64_t{4} << 60)},  // 30.25 / 100 x 15 = 4.5
        {1, 0, (k >> 32) | (uint64_t{~depth_bits} << 32)},
        {2, kNoSortView, (k >> 32) | (uint64_t{height_bits} << 32)},
    };
    const int32_t forced = 1;
    for (const Case& c : cases) {
        table->reset_frame();
        batch.count = 0;
        pass.pass_kind = c.kind;
        pass.sort_view = c.sort_view;
        run(&forced);
        ASSERT_EQ(pass.written(), 2) << c.kind;
        EXPECT_EQ(parameters[0].key, c.expect) << c.kind;
        EXPECT_EQ(parameters[0].command, &commands[0][1]);
    }
    // A slice of one entry keeps the first draw and drops the second, its count restored.
    table->reset_frame();
    pass.parameter_capacity = 1;
    run(&forced);
    EXPECT_EQ(pass.written(), 1);
}

TEST_F(Scene, BadKeysUnselectedAndLevellessObjectsAreSkipped) {
    object.keys[0] = 200;  // beyond the pass table
    run();
    EXPECT_EQ(table->passes[3].written(), 0);
    object.keys[0] = 3;
    object.joint_mask->selected = 0;
    run();
    EXPECT_EQ(object.joint_mask->projected_size, 0.0f);
    EXPECT_EQ(batch.queued(), 1);  // only the first run queued
    object.joint_mask->selected = 1;
    object.max_subparts = 0;
    run();
    EXPECT_EQ(object.joint_mask->projected_size, 0.0f);
    EXPECT_EQ(table->passes[3].written(), 0);
}

TEST_F(Scene, SkinnedObjectsFollowTheSkinningAnswer) {
    int skin = 0;
    object.skin_data = &skin;
    object.cb_override = ConstantBufferHandle(33);
    pose->joint_flags()[1] = kJointBoundsFlag;
    g_skin_model = [](void*, Pose*, void*, JointMask*, RenderObject*, int32_t, void*) { return false; };
    run();
    EXPECT_EQ(batch.queued(), 0);
    EXPECT_EQ(table->passes[3].written(), 0);
    g_skin_model = [](void*, Pose*, void*, JointMask*, RenderObject*, int32_t, void*) { return true; };
    run();
    EXPECT_EQ(batch.queued(), 1);
    EXPECT_EQ(handles[0].value, 33);
    EXPECT_FLOAT_EQ(object.bounds_min[2], 0.5f);  // the flagged joint bounds the object
    EXPECT_EQ(table->passes[3].written(), 2);
    g_skin_model = nullptr;
    object.skin_data = nullptr;
}

TEST(ConstantUploadBatch, FullBatchUndoesItsAdd) {
    UploadBatchPtr b = make_upload_batch(1);
    EXPECT_TRUE(b->push(ConstantBufferHandle(5)));
    EXPECT_FALSE(b->push(ConstantBufferHandle(6)));
    EXPECT_EQ(b->queued(), 1);
    EXPECT_EQ(b->handles()[0].value, 5);
    // The block: count and capacity, 3 x 128 bytes of entry data from byte 64, then the handles.
    UploadBatchPtr c = make_upload_batch(3);
    EXPECT_EQ(c->bytes(), 454u);
    const auto* base = reinterpret_cast<const uint8_t*>(c.get());
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(c->handles()), base + 448);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(base) % 64, 0u);
    const ConstantBufferHandle in[4] = {ConstantBufferHandle(1), ConstantBufferHandle(2), ConstantBufferHandle(3), ConstantBufferHandle(4)};
    EXPECT_TRUE(c->push_many(in, 2));
    EXPECT_FALSE(c->push_many(in + 2, 2));  // one fits, one is dropped
    int32_t words[2];
    std::memcpy(words, base, 8);
    EXPECT_EQ(words[0], 3);  // count
    EXPECT_EQ(words[1], 3);  // capacity
    uint16_t last;
    std::memcpy(&last, base + 448 + 4, 2);
    EXPECT_EQ(last, 3);
}

TEST(PoseCopyJob, FollowsTheAnchorJointWithTheOffset) {
    const int16_t parents[] = {kInvalidJoint, 0};
    Pose* anchor = Pose::create("anchor", 2, nullptr, parents, nullptr, false);
    Pose* driven = Pose::create("driven", 1, nullptr, nullptr, nullptr, false);
    float m[16];
    std::memcpy(m, kIdentity, 64);
    m[12] = 1;
    m[13] = 2;
    anchor->set_local_transform(1, m);
    anchor->update_world_transforms();
    PoseCopyJobs jobs(1);
    QuatTransform offset = QuatTransform::identity();
    offset.translation[2] = 3;
    jobs.add(driven, anchor, 1, offset, true, true);
    const int64_t time[2] = {0, 0};
    ComponentRef in[2] = {{sizeof(PoseJob), &jobs.slots[0]}, {16, const_cast<int64_t*>(time)}};
    PoseCopyJob::kernel(0, nullptr, in, nullptr, nullptr);
    EXPECT_FLOAT_EQ(driven->world_matrix(0)[12], 1);
    EXPECT_FLOAT_EQ(driven->world_matrix(0)[13], 2);
    EXPECT_FLOAT_EQ(driven->world_matrix(0)[14], 3);
    EXPECT_EQ(driven->world_dirty, 0);
    ComponentRef bad[2] = {{sizeof(PoseJob), &jobs.slots[0]}, {8, const_cast<int64_t*>(time)}};
    EXPECT_DEATH(PoseCopyJob::kernel(0, nullptr, bad, nullptr, nullptr), "");
    // A slot whose pose changed size since it was filled is refused.
    jobs.slots[0].driven_size += 64;
    EXPECT_DEATH(PoseCopyJob::kernel(0, nullptr, in, nullptr, nullptr), "");
    jobs.slots[0].driven_size -= 64;
    jobs.remove(driven);
    Pose::free(anchor);
    Pose::free(driven);
}

TEST(QuatTransform, MatrixRoundTripAndComposition) {
    // 90 degrees about z, scale 2, translation (1, 2, 3).
    const float m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    const QuatTransform t = QuatTransform::from_matrix(m);
    EXPECT_NEAR(t.rotation[2], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(t.rotation[3], std::sqrt(0.5f), 1e-6);
    EXPECT_FLOAT_EQ(t.scale[0], 2);
    EXPECT_FLOAT_EQ(t.translation[2], 3);
    QuatTransform b = QuatTransform::identity();
    b.translation[0] = 1;
    const QuatTransform c = QuatTransform::compose(t, b);
    // (1, 0, 0) turned to (0, 1, 0), scaled by 2, moved by (1, 2, 3).
    EXPECT_NEAR(c.translation[0], 1, 1e-6);
    EXPECT_NEAR(c.translation[1], 4, 1e-6);
    const QuatTransform same = QuatTransform::compose(QuatTransform::identity(), t);
    EXPECT_NEAR(same.rotation[2], t.rotation[2], 1e-7);
    EXPECT_FLOAT_EQ(same.translation[1], 2);
}

}  // namespace

namespace {

struct LogRecorder final : DrawRecorder {
    std::vector<std::pair<int32_t, uint32_t>> recorded;
    std::vector<const void*> freed;
    int storage[64] = {};
    const void* record(const RenderGroup&, int32_t slot, uint32_t n, uint64_t* key) override {
        recorded.emplace_back(slot, n);
        *key = 100 + static_cast<uint64_t>(slot);
        return &storage[slot];
    }
    void free_command(const void* c) override { freed.push_back(c); }
};

TEST(RenderSubpart, DrawsFollowTheirSlotsAndStopAtNine) {
    RenderGroup group;
    group.topology = 1;  // strip
    RenderSubpart sp;
    sp.primitive_count = 10;
    LogRecorder rec;
    sp.update_draws(group, 0b1011, 0b1011, rec);
    ASSERT_EQ(sp.cached_count, 3);
    EXPECT_EQ(rec.recorded[0], std::make_pair(0, 12u));
    EXPECT_EQ(sp.draws[2].layer_slot, 3);
    EXPECT_EQ(sp.draws[2].sort_key, 103u);
    // Slot 1 no longer applies: its draw goes although only slot 5 is rebuilt.
    sp.update_draws(group, 0b101001, 0b100000, rec);
    ASSERT_EQ(sp.cached_count, 3);
    ASSERT_EQ(rec.freed.size(), 1u);
    EXPECT_EQ(rec.freed[0], &rec.storage[1]);
    for (int i = 0; i < sp.cached_count; ++i) EXPECT_NE(sp.draws[i].layer_slot, 1);
    // Twelve slots at once: nine are kept, the tenth command is given back.
    rec.freed.clear();
    sp.update_draws(group, 0xFFF, 0xFFF, rec);
    EXPECT_EQ(sp.cached_count, 9);
    EXPECT_EQ(rec.freed.size(), 3u + 1u);  // the three old draws, then the one that did not fit
}

}  // namespace

namespace {

TEST_F(Scene, InstancedGroupsCountWriteTheirRecordsOnceAndRespectCapacity) {
    SkinDrawRecord records[2] = {};
    SkinDrawArgs outputs[2] = {};
    float boxes[2][8] = {};
    int32_t slots[2] = {}, materials[2] = {};
    float matrices[1][16] = {};
    auto buffers = std::make_unique<SkinnedMeshBuffers>();
    buffers->record_count = 2;
    buffers->records = records;
    buffers->outputs = outputs;
    buffers->boxes = boxes;
    buffers->instance_slots = slots;
    buffers->material_indices = materials;
    buffers->instance_matrices = matrices;
    buffers->instance_capacity = 1;
    buffers->instance_base = 100;
    records[0].index_count = 36;
    records[1].index_count = 12;
    object.instanced = 1;
    groups[0].skin_index = 0;
    groups[1].skin_index = 1;
    groups[1].joint = 0;  // two joints, two matrices wanted, room for one
    RenderObjectJob::run(object, *table, culling.get(), batch, nullptr, 0, 0, nullptr, nullptr, buffers.get());
    EXPECT_EQ(buffers->instance_count.load(), 1);
    EXPECT_EQ(groups[0].instance_slot, 1);
    EXPECT_EQ(groups[1].instance_slot, 0);
    EXPECT_FLOAT_EQ(matrices[0][14], 0.5f);
    EXPECT_EQ(records[0].instances.load(), 1);
    EXPECT_EQ(groups[0].counted, 1);
    EXPECT_EQ(outputs[0].index_count, 36u);
    EXPECT_EQ(outputs[0].instance_count, 0u);  // the counter less one, never below zero
    EXPECT_EQ(outputs[1].start_instance, 1u);
    EXPECT_EQ(slots[0], 101);
    EXPECT_EQ(materials[0], -1);  // no material
    // Once the group drops out of the pass it gives its count back.
    object.joint_mask->enabled()[0] = 0;
    buffers->reset_frame();
    records[0].instances = 1;
    RenderObjectJob::run(object, *table, culling.get(), batch, nullptr, 0, 0, nullptr, nullptr, buffers.get());
    EXPECT_EQ(records[0].instances.load(), 0);
    EXPECT_EQ(groups[0].counted, 0);
    // A skin index beyond the records is drawn without instancing.
    object.joint_mask->enabled()[0] = 1;
    groups[0].skin_index = 7;
    table->reset_frame();
    RenderObjectJob::run(object, *table, culling.get(), batch, nullptr, 0, 0, nullptr, nullptr, buffers.get());
    EXPECT_EQ(table->passes[3].written(), 2);
}

}  // namespace
