// Render models: bounds, listeners, purges that leave no list pointing at an object, layer-slot
// masks, rebuilds of dirty layers and queued objects, and view export.
#include "render/render_model.h"

#include "anim/skinned_mesh_buffers.h"
#include "render/render_object_job.h"
#include "render/render_state.h"
#include "render/upload_ring.h"
#include "script/binding/registries.h"
#include "script/hosting/component_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// Stands in for a real draw recorder: it logs the slots in call order and returns an address
// inside its own array, so each slot has its own non-null command. A slot must be below 64 to stay
// inside the array, and freeing does nothing because nothing is allocated.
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

// Counts callbacks so that a test can tell a missing call from a repeated one. The model is handed
// a plain pointer to it, so a listener has to be removed, or told the model is gone, before it
// leaves scope.
struct Listener final : RenderModelListener {
    int added = 0, removed = 0, gone = 0;
    void on_object_added(RenderObject*) override { ++added; }
    void on_object_removed(RenderObject*) override { ++removed; }
    void on_model_gone(RenderModel*) override { ++gone; }
};

// Two objects, each with one group and one subpart, and a model with two mapped layer slots. The
// scene name is declared before the model because members are built in that order and the model's
// description takes its handle.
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
            // Layer bits 0 to 3 are set, so both layers mapped below apply to both groups.
            g->layer_mask = 0xF;
        }
        for (int k = 0; k < 3; ++k) {
            // The boxes differ so that the model's bounds show which objects counted: a maximum of
            // 1 means a alone, 20 would mean that b was included.
            a.bounds_min[k] = -1, a.bounds_max[k] = 1;
            b.bounds_min[k] = 10, b.bounds_max[k] = 20;
        }
        b.name = marked.get();
        // Two mappings meet here. Slot 3 carries layer bit 0 and slot 5 layer bit 1, while passes
        // 1 and 2 draw from slots 3 and 5. Adding key 1 to an object therefore leads to slot 3,
        // and key 2 to slot 5.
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
    // Adding a key also queues the object, which puts both into the dirty list that the purge has
    // to clean.
    a.add_key(1);
    b.add_key(1);
    ASSERT_EQ(model.dirty_objects.count, 2);
    // Filled by hand so that this list, too, holds a pointer to the object about to be purged.
    model.named_objects = {&a, &b};
    model.delete_object(&a);
    int released = 0;
    // The lambda below captures nothing, and such a lambda can still reach a static local. The
    // count goes through this pointer for that reason.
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
    // Four changes: two adds, the deletion of a carried through its purge, and the removal of an
    // object that was no longer there.
    EXPECT_EQ(model.change_count, 4);
    // The listener lives in the test body and the model in the fixture, which outlives it. Left
    // registered, it would be called through a dangling pointer when the model is destroyed.
    model.remove_listener(&l);  // the listener goes before the model
    EXPECT_EQ(l.gone, 0);
}

// A model that is reset, or destroyed, tells each listener it still has that it is gone, once, and
// calls none of them after.
TEST_F(ModelFixture, AResetOrDestroyedModelTellsItsListenersOnce) {
    Listener kept, removed;
    model.add_listener(&kept);
    model.add_listener(&removed);
    model.remove_listener(&removed);
    model.reset();
    EXPECT_EQ(kept.gone, 1);
    EXPECT_EQ(removed.gone, 0);
    // A reset model still accepts objects, and the listener's count staying at 0 shows that the
    // reset dropped it from the list as well as notifying it.
    model.add_object(&a);
    EXPECT_EQ(kept.added, 0);
    // Declared outside the block so that it is still alive when the inner model's destructor calls
    // it.
    Listener last;
    {
        RenderModel other{RenderModelDesc{scene.get(), 8, 32, 0, 4, 2}};
        other.add_listener(&last);
    }
    EXPECT_EQ(last.gone, 1);
}

TEST_F(ModelFixture, CullSlotsStartClearedWithTheEmptyName) {
    NameHandle* empty = StringPool::instance().empty();
    for (int32_t i : {0, kModelCullSlots - 1}) {
        EXPECT_EQ(model.cull_slots[i].name, empty);
        // The three words are joined by OR, so one comparison fails if a bit is set in any of
        // them.
        EXPECT_EQ(model.cull_slots[i].words[0] | model.cull_slots[i].words[1] | model.cull_slots[i].words[2], 0u);
    }
    CullSlot slot;
    CullSlot::init(&slot);
    EXPECT_EQ(slot.name, empty);
    CullSlot::release(&slot);
    EXPECT_EQ(slot.name, nullptr);
}

TEST_F(ModelFixture, DirtyLayersRebuildOnlyTheirSlotsUnlessQueued) {
    // Mask 0x3 holds layer bits 0 and 1, which gives slots 3 and 5, or 0x28. Mask 0x4 asks for
    // layer bit 2, which no slot carries, so the answer is empty.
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
    // Two objects with two slots each make four recordings, and the ignored key adds none.
    EXPECT_EQ(rec.slots.size(), 4u);
    EXPECT_EQ(sa.cached_count, 2);
    EXPECT_EQ(a.flags & 1, 0);
    rec.slots.clear();
    b.queue();
    // This mask is indexed by slot, not by layer bit: bit 3 means slot 3, although that slot's
    // layer bit is 0.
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
    // The first index selects a view of the pass table, which ends at 31; the second selects the
    // place in the culling table, where 31 is already refused.
    EXPECT_FALSE(model.export_view(32, 0, table.get()));
    EXPECT_FALSE(model.export_view(0, 31, table.get()));
}

// The pass table is one block that other code reads by byte offset: the values below are its
// documented initial state, read back through raw bytes.
// The scene's four frame jobs are listed at start-up; the model's job rebuilds what is queued and
// checks the size of the model it is given.
TEST_F(ModelFixture, ModelJobIsListedAndRebuildsQueuedObjects) {
    int listed = 0;
    // The whole list is scanned without stopping at a match, so a job type that is missing lowers
    // the total and one listed twice raises it.
    for (int32_t i = 0; i < g_job_type_list.count; ++i)
        for (const JobTypeDescriptor* d : {&kRenderModelUpdateJobType, &kRenderObjectJobType, &kPoseCopyJobType, &kPoseWorldJobType})
            listed += g_job_type_list.entries[i] == d;
    EXPECT_EQ(listed, 4);
    model.add_object(&a);
    a.add_key(1);
    ASSERT_EQ(model.dirty_objects.count, 1);
    ComponentRef in[1] = {{static_cast<int64_t>(sizeof(RenderModel)), &model}};
    RenderModelUpdateJob::kernel(0, nullptr, in, nullptr, nullptr);
    EXPECT_EQ(model.dirty_objects.count, 0);
    EXPECT_EQ(a.flags & 1, 0);
    // The size no longer equals that of a render model, so the kernel must abort. The death check
    // runs the call in a child process, which leaves this process's model as it was.
    in[0].size = 64;
    EXPECT_DEATH(RenderModelUpdateJob::kernel(0, nullptr, in, nullptr, nullptr), "");
}

// The offsets add up as follows: 108 passes of 48 bytes end at 5184, 32 views of 448 bytes run
// from 5200 to 19536, and parameters start at 19552. Three parameters of 16 bytes bring the block
// to 19600. Changing a size or a capacity moves what follows it.
TEST(PassTableBlock, InitialStateAtItsByteOffsets) {
    RenderPassTable* t = RenderPassTable::create(3);
    const auto* bytes = reinterpret_cast<const uint8_t*>(t);
    auto i32 = [&](size_t at) {
        int32_t v;
        // Copying the bytes out reads the value without breaking the aliasing rules that a cast
        // pointer would.
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    auto f32 = [&](size_t at) {
        float v;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    EXPECT_EQ(t->bytes(), 19600u);
    // The first and last passes are checked, so a wrong stride or an initialisation loop that
    // stops early shows up at 107.
    for (size_t pass : {size_t{0}, size_t{107}}) {
        const size_t at = pass * 48;
        EXPECT_EQ(i32(at + 0), 3) << pass;    // sort mode
        EXPECT_EQ(i32(at + 4), 36) << pass;   // no layer slot
        EXPECT_EQ(i32(at + 8), -1) << pass;   // no parameter slice
        EXPECT_EQ(i32(at + 12), 0) << pass;
        EXPECT_EQ(i32(at + 16), 0) << pass;
        EXPECT_EQ(bytes[at + 28], 0) << pass;  // sort view 0
        EXPECT_EQ(i32(at + 32), 0) << pass;    // no side array
    }
    EXPECT_EQ(bytes[5184], 0);
    for (size_t view : {size_t{0}, size_t{31}}) {
        const size_t at = 5200 + view * 448;
        EXPECT_FLOAT_EQ(f32(at + 152), 1.0f) << view;  // direction z
        EXPECT_FLOAT_EQ(f32(at + 160), 1.0f) << view;  // far distance
        EXPECT_EQ(i32(at + 432), 0) << view;           // flag word
    }
    EXPECT_EQ(i32(19536), 3);
    EXPECT_EQ(i32(19540), 0);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->parameters()), bytes + 19552);
    for (size_t k = 19552; k < 19600; ++k) ASSERT_EQ(bytes[k], 0) << k;

    PassSideArray side;
    side.count = 5;
    t->passes[7].side_array = &side;
    t->passes[7].parameter_count = 9;
    // The reset has to clear the side array's count through the pass's pointer before it drops
    // that pointer; both effects are checked below.
    t->reset_frame();
    EXPECT_EQ(t->passes[7].written(), 0);
    EXPECT_EQ(t->passes[7].side_array, nullptr);
    EXPECT_EQ(side.count.load(), 0);
    RenderPassTable::destroy(t);
}

TEST(PassTableViews, CopyKeepsTheTwelveBytesAfterTheFlagWord) {
    PassView src, dst;
    // The two fill patterns differ, so each byte of the result tells whether it came from the
    // source or was left alone. The flag word is at 432, so the copied part ends at 436.
    std::memset(static_cast<void*>(&src), 0x11, sizeof(src));
    std::memset(static_cast<void*>(&dst), 0xAB, sizeof(dst));
    src.flags = 0x9;
    EXPECT_EQ(RenderModel::copy_view(&dst, &src), &dst);
    const auto* d = reinterpret_cast<const uint8_t*>(&dst);
    EXPECT_EQ(std::memcmp(d, &src, 436), 0);
    for (int k = 436; k < 448; ++k) EXPECT_EQ(d[k], 0xAB) << k;
}

TEST(PassTableViews, ComputedProjectionAndRebuiltFirstMatrix) {
    RenderPassTable* t = RenderPassTable::create(0);
    PassView& v = t->views[1];
    // view: scale 2; projection: translate (1, 2, 3). view x projection has 2 on the diagonal and
    // the translation in row 3.
    for (int k = 0; k < 3; ++k) v.view[5 * k] = 2;
    // Only the scale and the translation are set, so the expected result relies on both matrices
    // starting as identity. The order matters too: view times projection leaves the translation at
    // (1, 2, 3), while the reverse would scale it to (2, 4, 6).
    v.projection[12] = 1, v.projection[13] = 2, v.projection[14] = 3;
    // A value that the product never contains, so that a stored matrix and a computed one cannot
    // be confused.
    for (float& f : v.view_projection) f = 5;
    v.flags = kViewComputedProjection;
    const float expected[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
    float out[16];
    v.view_projection_matrix(out);
    for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(out[k], expected[k]) << k;
    EXPECT_FLOAT_EQ(v.view_projection[0], 5);  // not stored back
    v.flags = 0;
    v.view_projection_matrix(out);
    EXPECT_FLOAT_EQ(out[0], 5);

    // A view that looks along +y with z up: its world matrix (the inverse) has up = (0, 0, 1).
    const float look[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    std::memcpy(v.view, look, 64);
    // Both bits are set to show that the rebuild clears its own and leaves the other. The view is
    // a pure rotation, so its inverse is its transpose, and row 1 of the result is column 1 of the
    // view: (0, 0, 1).
    v.flags = kViewRebuildFirstMatrix | kViewComputedProjection;
    float row[4];
    v.first_matrix_row(1, row);
    EXPECT_FLOAT_EQ(row[0], 0);
    EXPECT_FLOAT_EQ(row[1], 0);
    EXPECT_FLOAT_EQ(row[2], 1);
    EXPECT_EQ(v.flags, kViewComputedProjection);  // rebuilt once, the bit cleared
    // Row 1, column 2 is element 4 x 1 + 2 = 6, so the rebuilt matrix was stored and not just
    // returned.
    EXPECT_FLOAT_EQ(v.first_matrix[6], 1);
    v.first_matrix[6] = 4;  // a clear bit reads the stored matrix
    v.first_matrix_row(1, row);
    EXPECT_FLOAT_EQ(row[2], 4);
    RenderPassTable::destroy(t);
}

// Visibility jobs on several workers meet a view whose first matrix is due: each gets the rebuilt
// row, one of them stores it.
TEST(PassTableViews, ConcurrentRebuildsAgree) {
    RenderPassTable* t = RenderPassTable::create(0);
    // Thread timing varies, so the race is repeated to give different interleavings a chance.
    for (int round = 0; round < 50; ++round) {
        PassView& v = t->views[0];
        // A worker that read the stored matrix too early would get 0 in row[2], which the check
        // against 1 counts as wrong.
        std::memset(v.first_matrix, 0, 64);
        const float look[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};
        std::memcpy(v.view, look, 64);
        v.flags = kViewRebuildFirstMatrix;
        std::atomic<int> wrong{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w)
            workers.emplace_back([&] {
                float row[4];
                v.first_matrix_row(1, row);
                if (row[2] != 1.0f) ++wrong;
            });
        // The workers hold references to locals of this round, and the flags and matrix are read
        // plainly below, so all of them must have finished first.
        for (std::thread& w : workers) w.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(v.flags, 0u);
        EXPECT_FLOAT_EQ(v.first_matrix[6], 1);
    }
    RenderPassTable::destroy(t);
}

TEST_F(ModelFixture, ExportedViewUsesTheComputedProjection) {
    auto table = std::make_unique<CullingTable>();
    PassView& v = model.pass_table->views[6];
    v.view[0] = 3;
    v.flags = kViewComputedProjection;
    ASSERT_TRUE(model.export_view(6, 0, table.get()));
    EXPECT_FLOAT_EQ(table->views[0].view_projection[0], 3);
    // The export computes the product, 3 times the identity's 1, into the culling table and leaves
    // the source view's stored matrix untouched.
    EXPECT_FLOAT_EQ(v.view_projection[0], 0);
}

TEST_F(ModelFixture, CurrentViewFollowsTheSelectedIndex) {
    model.selected_view = 5;
    EXPECT_EQ(model.current_view(), &model.pass_table->views[5]);
    // One past the last view gives null, not a pointer beyond the array.
    model.selected_view = 32;
    EXPECT_EQ(model.current_view(), nullptr);
    // The model's own blocks: a cleared pose-data block, a buffer record named after the model.
    for (size_t k = 0; k < RenderModel::kPoseDataBytes; ++k) ASSERT_EQ(model.pose_data[k], 0) << k;
    EXPECT_STREQ(model.model_buffer->name, "scene");
    EXPECT_EQ(model.model_buffer->buffer.value, 0);  // no device
}

TEST_F(ModelFixture, SkinBlockBindsTheSkinningSetInItsSlot) {
    EXPECT_EQ(model.build_skin_block(), nullptr);  // no skinning buffers
    SkinnedMeshBuffers buffers;
    buffers.binding_slot = 2;
    buffers.binding.set = ResourceSetHandle(0x123);
    model.skin_buffers = &buffers;
    const RenderStateBlock* block = model.build_skin_block();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(buffers.state_block, block);
    uint64_t key = 0;
    const ScissorRect* scissor = nullptr;
    FeatureBits features{};
    DrawBindings bindings{};
    // Combining this one block exposes what it binds: slot 2 becomes bit 2 of the resource set
    // mask, and the set's handle lands at index 2.
    RenderStateBlock::combine_keys(&key, 1, &block, &scissor, &features, bindings);
    EXPECT_EQ(bindings.resource_set_mask, 1u << 2);
    EXPECT_EQ(bindings.resource_sets[2], 0x123);
    EXPECT_EQ(bindings.constant_buffer_mask, 0);
    const RenderStateBlock* again = model.build_skin_block();  // rebuilt: the old block is freed
    EXPECT_EQ(buffers.state_block, again);
    // The buffers are a local that dies before the fixture's model, so the model must let go of
    // them here.
    model.skin_buffers = nullptr;
}

}  // namespace

#include "tests/render/render_test_support.h"

namespace {

class ModelBuffer : public RenderDeviceTest {};

TEST_F(ModelBuffer, MadeFromTheDescriptionAndGoneAfterReset) {
    ASSERT_NE(make(default_settings()), nullptr);
    // The text is 26 letters, 4 digits and a two-byte character. A cut after 31 bytes would leave
    // half of that character, so the stored name ends at 30.
    Name name{"abcdefghijklmnopqrstuvwxyz0123\xc3\xa9"};  // 32 bytes, the last character two of them
    RenderModelDesc desc{name.get(), 4, 8, 0, 2, 2, 40, 3};
    {
        // The inner scope destroys the model after its explicit reset and while the device still
        // exists, so the destructor also meets a model whose buffer is already gone.
        RenderModel model(device_, desc);
        const BufferHandle handle = model.model_buffer->buffer;
        ASSERT_NE(handle.value, 0);
        ASSERT_NE(device_->buffer(handle), nullptr);
        EXPECT_EQ(device_->buffer(handle)->size, 3u * 64u);  // 40 rounded up to 64, three segments
        EXPECT_EQ(device_->buffer(handle)->bind_flags, 1u);
        EXPECT_STREQ(model.model_buffer->name, "abcdefghijklmnopqrstuvwxyz0123");  // the cut character dropped whole
        model.reset();
        EXPECT_EQ(model.model_buffer->buffer.value, 0);
    }
}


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
        groups[g].cb = device_->create_constant_buffer(test_name("cb"), zeros, 64, 0x85, kNoConstantBuffer);
    }
    groups[0].flags = 1;  // owns its buffer; group 1 borrows one
    o.cb_override = device_->create_constant_buffer(test_name("override"), zeros, 64, 0x85, kNoConstantBuffer);
    o.joint_mask = JointMask::create("o", 2);
    o.pose = Pose::create(2, 0);
    o.flags = 2;  // owns its pose
    CountingRecorder rec;
    // Mask 0x3 records slots 0 and 1 for the first group's subpart, which are the two commands
    // that release must free. The second subpart has none.
    subparts[0].update_draws(groups[0], 0x3, 0x3, rec);
    // Saved beforehand because release overwrites the handle in the group, whether or not the
    // group owns the buffer.
    const ConstantBufferHandle borrowed = groups[1].cb;
    // A second recorder, so that the frees counted are those made by release alone and not any
    // from building the draws.
    struct Freeing final : DrawRecorder {
        int freed = 0;
        const void* record(const RenderGroup&, int32_t, uint32_t, uint64_t*) override { return nullptr; }
        void free_command(const void*) override { ++freed; }
    } freeing;
    o.release(device_, freeing);
    EXPECT_EQ(freeing.freed, 2);
    EXPECT_EQ(subparts[0].cached_count, 0);
    EXPECT_EQ(groups[0].cb, kNoConstantBuffer);
    EXPECT_EQ(groups[1].cb, kNoConstantBuffer);
    EXPECT_EQ(o.cb_override, kNoConstantBuffer);
    EXPECT_EQ(o.joint_mask, nullptr);
    EXPECT_EQ(o.pose, nullptr);
    EXPECT_NE(device_->constant_buffer(borrowed), nullptr);  // not the object's to destroy
    // Release only forgot the borrowed buffer, so the test that created it destroys it.
    device_->destroy_constant_buffer(borrowed);
}

}  // namespace
