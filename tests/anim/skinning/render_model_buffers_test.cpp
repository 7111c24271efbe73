// A render model's skinning device buffers, made through the hooks this module installs.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <utility>

#include "anim/skinned_mesh_buffers.h"
#include "anim/skinning/skin_buffers.h"
#include "host/testing/gpu_control.h"
#include "render/render_model.h"
#include "render/upload_ring.h"
#include "script/binding/name_handle.h"
#include "tests/render/render_test_support.h"

namespace {

using gpu::GpuObjectKind;
using host::gpu::GpuCallOp;
using host::gpu::GpuControl;

// Starts a default device for each test, since the buffers under test are created on it. The name
// is a member so that it outlives the models described by desc().
class ModelSkinBuffers : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
    }
    RenderModelDesc desc() {
        RenderModelDesc d;
        d.name = name_.get();
        return d;
    }
    Name name_{"crowd"};
};

// Follows one model through creation, reset, a repeated reset and destruction, comparing the count
// of live device buffers with the one taken before it existed.
TEST_F(ModelSkinBuffers, MadeAtTheirSizesAndUnderTheIndirectArguments) {
    const int64_t buffers_before = GpuControl::live_objects(GpuObjectKind::kBuffer);
    {
        RenderModel m(device_, desc());
        ASSERT_NE(m.skin_output_a, nullptr);
        ASSERT_NE(m.skin_output_b, nullptr);
        ASSERT_NE(m.streaming_args_a, nullptr);
        ASSERT_NE(m.streaming_args_b, nullptr);
        // Output buffers: two of capacity x 48 bytes each.
        const std::pair<const SkinOutputBuffer*, uint32_t> outputs[] = {{m.skin_output_a, 16834u}, {m.skin_output_b, 2048u}};
        for (auto [out, elements] : outputs)
            for (BufferHandle h : out->buffers) {
                ASSERT_NE(device_->buffer(h), nullptr);
                EXPECT_EQ(device_->buffer(h)->size, elements * 48u);
            }
        // Rings: their staging blocks hold the model's entries, their targets are what draws read.
        const std::tuple<const StreamingVertexBuffer*, const IndirectArgsBuffer*, uint32_t> rings[] = {
            {m.streaming_args_a, &m.indirect_args_a, 8192u}, {m.streaming_args_b, &m.indirect_args_b, 2048u}};
        for (auto [ring, args, records] : rings) {
            // Draw entries are written directly into the ring's staging memory, so no copy is
            // needed between taking an entry and flushing it.
            EXPECT_EQ(args->data, ring->staging);
            EXPECT_EQ(args->capacity, records * 24u);
            EXPECT_EQ(args->buffer, ring->target);
            ASSERT_NE(device_->buffer(ring->target), nullptr);
            // The target is twice the staged size because it holds two segments used in turn: 2 x
            // 8192 x 24 = 393216 bytes for the larger ring.
            EXPECT_EQ(device_->buffer(ring->target)->size, 2u * records * 24u);
        }
        // The instanced set is made with them and is the one the draws use.
        ASSERT_NE(m.owned_skin_buffers, nullptr);
        // The two pointers are equal while the model uses the set it made itself. An owner may
        // point skin_buffers elsewhere, which a later test does.
        EXPECT_EQ(m.skin_buffers, m.owned_skin_buffers);
        EXPECT_EQ(m.skin_buffers->device, device_);
        EXPECT_NE(m.skin_buffers->argument_buffer.value, 0);
        EXPECT_GT(GpuControl::live_objects(GpuObjectKind::kBuffer), buffers_before + 8);

        m.reset();
        EXPECT_EQ(m.skin_output_a, nullptr);
        EXPECT_EQ(m.streaming_args_b, nullptr);
        EXPECT_EQ(m.skin_buffers, nullptr);
        EXPECT_EQ(m.indirect_args_a.data, nullptr);
        EXPECT_EQ(m.indirect_args_a.buffer.value, 0);
        // Entries cannot be taken from a released model; a give-back does nothing.
        EXPECT_EQ(m.indirect_args_a.take(), IndirectArgsBuffer::kEmpty);
        m.indirect_args_a.give_back(0);
        // Checked while the model is still alive, so it is reset and not the destructor that
        // returned the buffers. The check after the block shows that destruction does not return
        // them twice.
        EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), buffers_before);
        m.reset();  // a second reset finds nothing to give back
    }
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), buffers_before);
}

TEST_F(ModelSkinBuffers, DestroyedWithoutResetGivesThemBackAndUnmapsAMappedOutput) {
    const int64_t buffers_before = GpuControl::live_objects(GpuObjectKind::kBuffer);
    const size_t unmaps = GpuControl::count(immediate(), GpuCallOp::kUnmap);
    {
        RenderModel m(device_, desc());
        // Leaves the output mapped on purpose, so the destructor has to unmap it before giving the
        // buffer back. Exactly one more unmap is expected.
        SkinOutputBuffer::flip_and_map(m.skin_output_a);
        ASSERT_NE(m.skin_output_a->mapped, nullptr);
    }
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kUnmap), unmaps + 1);
    EXPECT_EQ(GpuControl::live_objects(GpuObjectKind::kBuffer), buffers_before);
}

TEST_F(ModelSkinBuffers, FlushCopiesTakenEntriesOfBothRingsToTheirTargets) {
    RenderModel m(device_, desc());
    const uint32_t at = m.indirect_args_a.take();
    ASSERT_EQ(at, 0u);
    const uint32_t words[5] = {36, 1, 0, 0, 0};
    // Five words are 20 of an entry's 24 bytes; the last four are not written here.
    std::memcpy(m.indirect_args_a.entry(at), words, sizeof words);
    // The written entry is the ring's staged data.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(m.streaming_args_a->staging)[0], 36u);
    const size_t copies = GpuControl::count(immediate(), GpuCallOp::kCopySubresourceRegion);
    // The flush stages both rings whole, however few entries were taken: 10240 x 24 = 245760
    // bytes, although one entry is in use.
    EXPECT_EQ(m.flush_indirect_args(), static_cast<int32_t>((8192 + 2048) * 24));
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopySubresourceRegion), copies + 2);
    // The next frame goes to the other segment of each ring.
    EXPECT_EQ(m.streaming_args_a->upload->segment_offset, 8192u * 24u);
    m.reset();
    // After a reset there are no rings left, and flushing is a call that copies nothing and
    // reports 0.
    EXPECT_EQ(m.flush_indirect_args(), 0);
}

TEST_F(ModelSkinBuffers, AnOwnersInstancedSetIsKept) {
    // Declared outside the block so that it outlives the model, whose destructor runs with
    // skin_buffers still pointing at it.
    SkinnedMeshBuffers own;  // filled by hand: nothing on the device
    {
        RenderModel m(device_, desc());
        // The model's own set stays reachable through owned_skin_buffers, so reset can release
        // that one and leave the replacement pointer alone.
        m.skin_buffers = &own;
        m.reset();
        EXPECT_EQ(m.skin_buffers, &own);
        EXPECT_EQ(m.owned_skin_buffers, nullptr);
    }
}

TEST(ModelSkinBuffersNoDevice, KeepsItsEntriesOnTheCpu) {
    Name name{"cpu"};
    RenderModelDesc d;
    d.name = name.get();
    RenderModel m(nullptr, d);
    EXPECT_EQ(m.skin_output_a, nullptr);
    EXPECT_EQ(m.skin_buffers, nullptr);
    // Without a device there is no ring to stage into, yet entries can still be taken and written,
    // at the same capacity as with one.
    ASSERT_NE(m.indirect_args_a.data, nullptr);
    EXPECT_EQ(m.indirect_args_a.capacity, 8192u * 24u);
    EXPECT_EQ(m.indirect_args_a.take(), 0u);
    EXPECT_EQ(m.flush_indirect_args(), 0);
    m.reset();
    // Differs from a model with a device, where reset clears data along with the ring that it
    // pointed into.
    EXPECT_NE(m.indirect_args_a.data, nullptr);
}

}  // namespace
