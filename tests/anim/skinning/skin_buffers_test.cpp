// The skinning output buffers and the streaming upload ring on the headless device.
#include "anim/skinning/skin_buffers.h"

#include <gtest/gtest.h>

#include "host/testing/gpu_control.h"
#include "render/pose.h"
#include "render/upload_ring.h"
#include "tests/render/render_test_support.h"

namespace {

using host::gpu::GpuCallOp;
using host::gpu::GpuControl;

// Each test gets a device with default settings before its body runs; the assertion stops the test
// early if none could be made.
class SkinBuffersTest : public RenderDeviceTest {
protected:
    void SetUp() override {
        RenderDeviceTest::SetUp();
        ASSERT_NE(make(default_settings()), nullptr);
    }
};

// One buffer of the pair is mapped while the other keeps the previous frame's output, so a flip
// has to change the index before mapping.
TEST_F(SkinBuffersTest, OutputBuffersAlternateAndMapWhole) {
    for (int32_t elements : {kSkinOutputLargeElements, kSkinOutputSmallElements}) {
        SkinOutputBuffer b;
        SkinOutputBuffer::init(&b, device_, elements);
        ASSERT_NE(b.buffers[0].value, 0);
        ASSERT_NE(b.buffers[1].value, 0);
        for (BufferHandle h : b.buffers) {
            EXPECT_EQ(device_->buffer(h)->size, static_cast<uint32_t>(elements) * 48u);
            EXPECT_EQ(device_->buffer(h)->bind_flags, 0x48u);
            EXPECT_EQ(device_->buffer(h)->format.stride, 48u);
        }
        EXPECT_EQ(kSkinOutputLargeElements, 16834);
        for (int frame = 0; frame < 3; ++frame) {
            // A leftover fill count, set to show that flipping starts the new buffer empty.
            b.used = 77;
            SkinOutputBuffer::flip_and_map(&b);
            // The index starts at 0 and flips before mapping, so frames 0, 1 and 2 use buffers 1,
            // 0 and 1.
            EXPECT_EQ(b.index, frame % 2 == 0 ? 1 : 0);
            EXPECT_EQ(b.used, 0);
            ASSERT_NE(b.mapped, nullptr);
            EXPECT_EQ(b.mapping.size, static_cast<uint32_t>(elements) * 48u);
            // Unmapped within the frame, so the next flip and the final release find neither
            // buffer mapped.
            device_->immediate->unmap_buffer(&b.mapping, b.buffers[b.index]);
        }
        SkinOutputBuffer::release(&b);
        EXPECT_EQ(b.buffers[0].value, 0);
    }
}

// flush appends the staged block to the ring's current segment, behind whatever other writers
// reserved there, and then moves on to the other segment.
TEST_F(SkinBuffersTest, FlushCopiesTheStagedRecordsBehindOtherWriters) {
    StreamingVertexBuffer s;
    StreamingVertexBuffer::init(&s, device_, 0, kStreamingSmallRecords);
    EXPECT_EQ(s.size, 2048 * 24);
    EXPECT_EQ(s.fill_marker, 0xfefefefeu);
    EXPECT_EQ(device_->buffer(s.target)->size, 2u * 2048u * 24u);
    EXPECT_EQ(s.upload->segment_size, 2048u * 24u);
    const auto* immediate_ctx = device_->immediate->context;
    const size_t copies = GpuControl::count(immediate_ctx, GpuCallOp::kCopySubresourceRegion);
    // Nothing reserved by others: exactly the staged size.
    EXPECT_EQ(StreamingVertexBuffer::flush(&s), s.size);
    EXPECT_EQ(GpuControl::count(immediate_ctx, GpuCallOp::kCopySubresourceRegion), copies + 1);
    EXPECT_EQ(s.upload->segment_offset, 2048u * 24u);  // the ring moved on
    // Another writer took 100 bytes: the staged block no longer fits and is not counted.
    s.upload->used = 100;
    EXPECT_EQ(StreamingVertexBuffer::flush(&s), 100);
    EXPECT_EQ(s.upload->segment_offset, 0u);
    StreamingVertexBuffer::release(&s, device_);
    EXPECT_EQ(s.target.value, 0);
}

TEST(SkinBufferAccessors, WorldMatrixAndPointerPair) {
    Pose* p = Pose::create(3, 3);
    EXPECT_EQ(pose_world_matrix(p, 0), p->world_matrix(0));
    EXPECT_EQ(pose_world_matrix(p, 2), p->world_matrix(2));
    Pose::free(p);
    int a = 0, b = 0;
    void* pair[2] = {&a, &b};
    // Returns its argument after clearing both pointers, so the call can be used inside an
    // expression. The objects pointed to are not touched.
    EXPECT_EQ(ptr_pair_clear(pair), pair);
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);
}

}  // namespace
