// Render models: bounds, listeners, purges that leave no list pointing at an object, layer-slot
// masks, rebuilds of dirty layers and queued objects, and view export.
#include "render/render_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

namespace {

struct CountingRecorder final : DrawRecorder {
    std::vector<int32_t> slots;
    int storage[64] = {};
    const void* record(const RenderGroup&, int32_t slot, uint32_t, uint64_t* key) override {
        slots.push_back(slot);
        *key = 0;
        return &storage[slot];
    }
    void free_command(const void*) override {}
};

struct Listener final : RenderModelListener {
    int added = 0, removed = 0;
    void on_object_added(RenderObject*) override { ++added; }
    void on_object_removed(RenderObject*) override { ++removed; }
};

struct ModelFixture : ::testing::Test {
    Name scene{"scene"};
    RenderModel model{RenderModelDesc{scene.get(), 8, 32, 0, 4, 2}};
    RenderObject a, b;
    RenderGroup ga, gb;
    RenderSubpart sa, sb;
    Name marked{"prop_nobounds"};

    void SetUp() override {
        for (auto [o, g, s] : {std::tuple{&a, &ga, &sa}, std::tuple{&b, &gb, &sb}}) {
            o->group_count = 1;
            o->groups = g;
            g->subpart_count = 1;
            g->subparts = s;
            g->layer_mask = 0xF;
        }
        for (int k = 0; k < 3; ++k) {
            a.bounds_min[k] = -1, a.bounds_max[k] = 1;
            b.bounds_min[k] = 10, b.bounds_max[k] = 20;
        }
        b.name = marked.get();
        model.layer_slots[3].layer_bit = 0;
        model.layer_slots[5].layer_bit = 1;
        model.pass_table->passes[1].layer_slot = 3;
        model.pass_table->passes[2].layer_slot = 5;
    }
};

TEST_F(ModelFixture, BoundsListenersAndPurges) {
    Listener l;
    model.add_listener(&l);
    model.add_object(&a);
    model.add_object(&b);
    EXPECT_FLOAT_EQ(model.bounds_max[0], 1);  // the marked object stays out
    EXPECT_EQ(l.added, 2);
    a.add_key(1);
    b.add_key(1);
    ASSERT_EQ(model.dirty_objects.count, 2);
    model.named_objects = {&a, &b};
    model.delete_object(&a);
    int released = 0;
    static int* counter;
    counter = &released;
    model.purge_deleted([](RenderObject*) { ++*counter; });
    EXPECT_EQ(released, 1);
    EXPECT_EQ(l.removed, 1);
    EXPECT_EQ(model.dirty_objects.count, 1);
    EXPECT_EQ(model.dirty_objects.items[0], &b);
    EXPECT_EQ(model.objects, std::vector<RenderObject*>{&b});
    EXPECT_EQ(model.named_objects, std::vector<RenderObject*>{&b});
    model.remove_object(&a);  // absent: only the change count moves
    EXPECT_EQ(model.change_count, 4);
}

TEST_F(ModelFixture, CullSlotsStartClearedWithTheEmptyName) {
    NameHandle* empty = StringPool::instance().empty();
    for (int32_t i : {0, kModelCullSlots - 1}) {
        EXPECT_EQ(model.cull_slots[i].name, empty);
        EXPECT_EQ(model.cull_slots[i].words[0] | model.cull_slots[i].words[1] | model.cull_slots[i].words[2], 0u);
    }
    CullSlot slot;
    CullSlot::init(&slot);
    EXPECT_EQ(slot.name, empty);
    CullSlot::release(&slot);
    EXPECT_EQ(slot.name, nullptr);
}

TEST_F(ModelFixture, DirtyLayersRebuildOnlyTheirSlotsUnlessQueued) {
    EXPECT_EQ(model.layer_slots_for(0x3), (uint64_t{1} << 3) | (uint64_t{1} << 5));
    EXPECT_EQ(model.layer_slots_for(0x4), 0u);
    model.add_object(&a);
    model.add_object(&b);
    a.add_key(1);
    a.add_key(2);
    b.add_key(1);
    b.add_key(2);
    a.add_key(500);  // not a pass: ignored
    CountingRecorder rec;
    model.update_objects(rec);
    EXPECT_EQ(rec.slots.size(), 4u);
    EXPECT_EQ(sa.cached_count, 2);
    EXPECT_EQ(a.flags & 1, 0);
    rec.slots.clear();
    b.queue();
    model.dirty_layers = uint64_t{1} << 3;
    model.update_objects(rec);
    // a rebuilds only slot 3; b, queued, rebuilds both.
    EXPECT_EQ(rec.slots, (std::vector<int32_t>{3, 3, 5}));
    EXPECT_EQ(model.dirty_objects.count, 0);
}

TEST_F(ModelFixture, ExportViewChecksItsIndices) {
    auto table = std::make_unique<CullingTable>();
    model.pass_table->views[4].view_projection[0] = 7;
    EXPECT_TRUE(model.export_view(4, 2, table.get()));
    EXPECT_FLOAT_EQ(table->views[2].view_projection[0], 7);
    EXPECT_EQ(table->views[2].layer_mask, 1);
    EXPECT_FALSE(model.export_view(32, 0, table.get()));
    EXPECT_FALSE(model.export_view(0, 31, table.get()));
}

}  // namespace

#include "tests/render/render_test_support.h"

namespace {

class ObjectRelease : public RenderDeviceTest {};

TEST_F(ObjectRelease, ReleaseGivesBackBuffersDrawsAndOwnedBlocks) {
    ASSERT_NE(make(default_settings()), nullptr);
    uint8_t zeros[64] = {};
    RenderObject o;
    RenderGroup groups[2];
    RenderSubpart subparts[2];
    o.group_count = 2;
    o.groups = groups;
    for (int g = 0; g < 2; ++g) {
        groups[g].subpart_count = 1;
        groups[g].subparts = &subparts[g];
        groups[g].cb = device_->create_constant_buffer(test_name("cb"), zeros, 64, 0x85, 0);
    }
    groups[0].flags = 1;  // owns its buffer; group 1 borrows one
    o.cb_override = device_->create_constant_buffer(test_name("override"), zeros, 64, 0x85, 0);
    o.joint_mask = JointMask::create("o", 2);
    o.pose = Pose::create(2, 0);
    o.flags = 2;  // owns its pose
    CountingRecorder rec;
    subparts[0].update_draws(groups[0], 0x3, 0x3, rec);
    const ConstantBufferHandle borrowed = groups[1].cb;
    struct Freeing final : DrawRecorder {
        int freed = 0;
        const void* record(const RenderGroup&, int32_t, uint32_t, uint64_t*) override { return nullptr; }
        void free_command(const void*) override { ++freed; }
    } freeing;
    o.release(device_, freeing);
    EXPECT_EQ(freeing.freed, 2);
    EXPECT_EQ(subparts[0].cached_count, 0);
    EXPECT_EQ(groups[0].cb, 0);
    EXPECT_EQ(groups[1].cb, 0);
    EXPECT_EQ(o.cb_override, 0);
    EXPECT_EQ(o.joint_mask, nullptr);
    EXPECT_EQ(o.pose, nullptr);
    EXPECT_NE(device_->constant_buffer(borrowed), nullptr);  // not the object's to destroy
    device_->destroy_constant_buffer(borrowed);
}

}  // namespace
