// The per-frame instance buffer set: its buffers, the matrix-set binding, and the begin and end
// of frame on the headless device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "anim/skinned_mesh_buffers.h"
#include "anim/skinning/skin_buffers.h"
#include "host/testing/gpu_control.h"
#include "tests/render/execution_fixture.h"

namespace {

using host::gpu::GpuCallOp;
using host::gpu::GpuControl;

// Takes one instance buffer set through its life on the headless device: init, begin of frame, end
// of frame and release. Begin of frame is DoubleBufferedStream::swap_and_map and end of frame is
// the equally named call on DoubleBufferedStream20, so the two are told apart by class alone. The
// fixture loads a library with the skinned technique before init, because the matrix binding
// follows that technique's group, and releases the set while the device still exists. The tests
// then compare mapped pointers and staged bytes with the device's own buffer memory.
class SkinnedMeshBuffersTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = "skinned";
        t.passes = {{{0x1, 0}}};
        // Slot B first, so a binding by position instead of by name shows.
        t.groups = {{kSkinnedInstanceLayout, 0, {{kSkinnedMatrixSlotB, 0}, {kSkinnedMatrixSlotA, 1}}}};
        w.add_technique(t);
        ASSERT_GE(load_library(w), 0);
        set_ = std::make_unique<SkinnedMeshBuffers>();
        SkinnedMeshBuffers::init(set_.get(), 0);
    }
    void TearDown() override {
        // Needs device_, so it runs before the base teardown. It also follows tests that released
        // the set themselves, so release has to accept an emptied set.
        SkinnedMeshBuffers::release(set_.get(), device_);
        set_.reset();
        ExecutionTest::TearDown();
    }
    // Direct view of a buffer's storage, so that a mapped pointer can be checked by address and a
    // copy by content.
    uint8_t* gpu_bytes(BufferHandle h) { return device_->buffer(h)->buffer->data(); }
    std::unique_ptr<SkinnedMeshBuffers> set_;
};

TEST_F(SkinnedMeshBuffersTest, InitCreatesTheNineBuffersAndBindsTheMatrixSetsByName) {
    SkinnedMeshBuffers& s = *set_;
    struct Expected {
        BufferHandle handle;
        uint32_t size, bind, stride;
    };
    // Upload buffers hold two halves and their GPU targets one: 163840 = 2 x 81920 and 32768 = 2 x
    // 16384. The sizes follow from 4096 slots per half: 20 bytes of arguments, 4 of stream, 64 of
    // matrix and 32 of slot record each.
    const Expected table[] = {
        {s.argument_upload, 163840, 0x1, 0},  {s.argument_buffer, 81920, 0x400 | 0x80 | 0x20 | 0x8, 0},
        {s.stream_uploads[0], 32768, 0x1, 0}, {s.skin_buffers[0], 16384, 0x80 | 0x20 | 0x1, 0},
        {s.stream_uploads[1], 32768, 0x1, 0}, {s.skin_buffers[1], 16384, 0x80 | 0x20 | 0x1, 0},
        {s.matrix_sets[0], 524288, 0x40 | 0x8, 64}, {s.matrix_sets[1], 524288, 0x40 | 0x8, 64},
        {s.slot_records, 262144, 0x40 | 0x8, 32},
    };
    for (const Expected& e : table) {
        ASSERT_NE(e.handle.value, 0);
        const BufferEntry* b = device_->buffer(e.handle);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->size, e.size);
        EXPECT_EQ(b->bind_flags, e.bind);
        EXPECT_EQ(b->format.stride, e.stride);
    }
    ASSERT_NE(s.records, nullptr);
    ASSERT_NE(s.outputs, nullptr);
    ASSERT_NE(s.boxes, nullptr);
    ASSERT_NE(s.spare_words, nullptr);
    ASSERT_EQ(s.binding.count, 2u);
    // The group lists slot B first, so handle 0 must be matrix_sets[1]; binding in array order
    // would swap the two sets.
    EXPECT_EQ(s.binding.handles[0], s.matrix_sets[1].value | 0x8000);
    EXPECT_EQ(s.binding.handles[1], s.matrix_sets[0].value | 0x8000);
    // Nothing mapped before the first frame.
    EXPECT_EQ(s.instance_capacity, 0);
    EXPECT_EQ(s.instance_slots, nullptr);
}

TEST_F(SkinnedMeshBuffersTest, BeginOfFrameAlternatesHalvesAndPublishesAnEmptyView) {
    SkinnedMeshBuffers& s = *set_;
    for (int frame = 0; frame < 3; ++frame) {
        // Leftovers of an earlier frame, so the zeros checked below come from a reset in begin and
        // not from fresh memory.
        s.instance_count = 9;
        s.claim(5);
        ASSERT_TRUE(DoubleBufferedStream::swap_and_map(&s));
        const int32_t half = frame % 2 == 0 ? 1 : 0;
        EXPECT_EQ(s.half, half);
        // Counted in slots, while the window offsets below are bytes: slot 4096 is byte 4096 x 4 =
        // 16384 of a stream and byte 4096 x 64 = 262144 of matrix set A.
        EXPECT_EQ(s.instance_base, 4096 * half);
        EXPECT_EQ(s.instance_capacity, 4096);
        EXPECT_EQ(s.instance_count.load(), 0);
        for (const auto& w : s.written) EXPECT_EQ(w.load(), 0u);
        // Stream and matrix-A windows sit in this frame's half; matrix window B always at 0.
        EXPECT_EQ(s.window_maps[0].offset, 16384u * half);
        EXPECT_EQ(s.window_maps[1].offset, 16384u * half);
        EXPECT_EQ(s.window_maps[2].offset, 262144u * half);
        EXPECT_EQ(s.window_maps[3].offset, 0u);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(s.instance_slots), gpu_bytes(s.stream_uploads[0]) + 16384u * half);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(s.instance_matrices), gpu_bytes(s.matrix_sets[0]) + 262144u * half);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(s.instance_matrices_b), gpu_bytes(s.matrix_sets[1]));
        DoubleBufferedStream20::swap_and_map(&s);
        EXPECT_EQ(s.instance_slots, nullptr);  // the view ends with the frame
    }
}

TEST_F(SkinnedMeshBuffersTest, EndOfFrameStagesUsedSlotsAndCopiesTheHalfToTheGpuBuffers) {
    SkinnedMeshBuffers& s = *set_;
    ASSERT_TRUE(DoubleBufferedStream::swap_and_map(&s));  // half 1
    // Limits what is staged: 2 records x 20 bytes give the 40 bytes compared below.
    s.record_count = 2;
    s.outputs[0] = {36, 3, 0, 0, 0};
    s.outputs[1] = {12, 1, 36, 4, 1};
    s.outputs[2] = {99, 99, 99, 99, 99};  // beyond the used slots: not staged
    for (int i = 0; i < 8; ++i) s.boxes[1][i] = static_cast<float>(i);
    // The mapped views already start at this frame's half, so the index is 1 and not 4097.
    s.instance_slots[1] = 4097;
    s.material_indices[1] = 7;
    const auto* ctx = device_->immediate->context;
    const size_t copies = GpuControl::count(ctx, GpuCallOp::kCopySubresourceRegion);
    DoubleBufferedStream20::swap_and_map(&s);
    EXPECT_EQ(GpuControl::count(ctx, GpuCallOp::kCopySubresourceRegion), copies + 3);

    const uint8_t* upload = gpu_bytes(s.argument_upload) + 81920;  // half 1
    EXPECT_EQ(std::memcmp(upload, s.outputs, 40), 0);
    uint32_t word = 0;
    std::memcpy(&word, upload + 40, 4);
    // Byte 40 is where record 2 would start; a zero there shows that the 99s were not staged.
    EXPECT_EQ(word, 0u);
    const uint8_t* records = gpu_bytes(s.slot_records) + 131072;
    EXPECT_EQ(std::memcmp(records + 32, s.boxes[1], 32), 0);
    // The GPU buffers received the half from their start.
    EXPECT_EQ(std::memcmp(gpu_bytes(s.argument_buffer), upload, 40), 0);
    int32_t v = 0;
    // The target holds a single half, so slot 1 is at byte 4 whichever half was mapped.
    std::memcpy(&v, gpu_bytes(s.skin_buffers[0]) + 4, 4);
    EXPECT_EQ(v, 4097);
    std::memcpy(&v, gpu_bytes(s.skin_buffers[1]) + 4, 4);
    EXPECT_EQ(v, 7);
}

TEST_F(SkinnedMeshBuffersTest, EndOfFrameWithNoUsedSlotsStillCopiesTheThreeHalves) {
    SkinnedMeshBuffers& s = *set_;
    ASSERT_TRUE(DoubleBufferedStream::swap_and_map(&s));
    const auto* ctx = device_->immediate->context;
    const size_t copies = GpuControl::count(ctx, GpuCallOp::kCopySubresourceRegion);
    DoubleBufferedStream20::swap_and_map(&s);
    // The copy count does not depend on record_count: the arguments and both streams are still
    // copied.
    EXPECT_EQ(GpuControl::count(ctx, GpuCallOp::kCopySubresourceRegion), copies + 3);
    // A second end of frame without a begin has nothing mapped and does nothing.
    DoubleBufferedStream20::swap_and_map(&s);
    EXPECT_EQ(GpuControl::count(ctx, GpuCallOp::kCopySubresourceRegion), copies + 3);
}

TEST_F(SkinnedMeshBuffersTest, ReleaseWhileMappedUnmapsAndFreesEverything) {
    SkinnedMeshBuffers& s = *set_;
    ASSERT_TRUE(DoubleBufferedStream::swap_and_map(&s));
    // No end of frame has run, so release has to close the open mapping itself before the buffers
    // go.
    SkinnedMeshBuffers::release(&s, device_);
    EXPECT_EQ(s.argument_buffer.value, 0);
    EXPECT_EQ(s.matrix_sets[1].value, 0);
    EXPECT_EQ(s.records, nullptr);
    EXPECT_EQ(s.binding.handles, nullptr);
    EXPECT_FALSE(s.frame_mapped);
    // A second release finds nothing left.
    SkinnedMeshBuffers::release(&s, device_);
}

TEST(SkinnedMeshBuffersNoDevice, BeginOfFrameRefusesAndPublishesNoWindows) {
    // Neither init nor begin takes a device, so clearing this global is how the test denies them
    // one.
    g_render_system.device = nullptr;
    SkinnedMeshBuffers s;
    SkinnedMeshBuffers::init(&s, 0);
    EXPECT_FALSE(DoubleBufferedStream::swap_and_map(&s));
    EXPECT_EQ(s.instance_capacity, 0);
    EXPECT_EQ(s.instance_slots, nullptr);
    // An end after a refused begin must be harmless, and release must clear the CPU arrays even
    // with a null device.
    DoubleBufferedStream20::swap_and_map(&s);
    SkinnedMeshBuffers::release(&s, nullptr);
    EXPECT_EQ(s.outputs, nullptr);
}

}  // namespace
