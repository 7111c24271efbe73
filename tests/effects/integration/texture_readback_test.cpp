// Texture readback requests on the headless device: the latency, cancel, release, and the pixel
// copy of a CPU-readable texture.
#include <cstring>

#include "effects/integration/texture_readback.h"
#include "script/binding/byte_block.h"
#include "tests/render/execution_fixture.h"

namespace {

class ReadbackTest : public ExecutionTest {};

// The ready frame is the counter at construction plus the latency plus one. With a latency of 2 it
// would be 7 + 2 + 1 = 10: still pending at 9, complete at 10. Nothing but the device's frame
// counter moves it; the time passed to update() has no part in it.
TEST_F(ReadbackTest, PendingUntilTheLatencyHasPassedThenCompleteOrCancelled) {
    device_->frame_counter = 7;
    const uint32_t latency = device_->frame_latency;
    TextureReadback r(device_, 0);
    EXPECT_EQ(r.ready_frame, static_cast<int32_t>(7 + latency + 1));
    device_->frame_counter = 7 + latency;
    EXPECT_EQ(r.state(), kAsyncRequestPending);
    EXPECT_FALSE(r.update(0.1f));
    device_->frame_counter = 7 + latency + 1;
    EXPECT_EQ(r.state(), kAsyncRequestComplete);
    EXPECT_TRUE(r.update(0.1f));
    EXPECT_EQ(r.result().code, 0);
    EXPECT_EQ(r.result().detail, 0);
    // Made after the counter has moved on, so its own ready frame is again latency + 1 ahead and
    // cancel() meets a pending request. update() then returns true: it means finished, not
    // succeeded, and the result code tells the two apart.
    TextureReadback c(device_, 0);
    EXPECT_TRUE(c.cancel());
    EXPECT_EQ(c.state(), kAsyncRequestCancelled);
    EXPECT_TRUE(c.update(0.0f));
    EXPECT_EQ(c.result().code, kCancelledRequestStatus.code);
}

TEST_F(ReadbackTest, ReadPixelsCopiesRowsAndReleaseDestroysTheTextureOnce) {
    uint8_t pixels[4 * 2 * 4];
    // The largest value is 31 * 3 + 1 = 94, so no byte wraps and all 32 differ; a swapped row or
    // channel would show.
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<uint8_t>(i * 3 + 1);
    const TextureHandle t = device_->create_texture(test_name("readback"), kTextureCpuRead, 4, 2, 1, 1, 3, pixels, kNoTexture, nullptr);
    ASSERT_NE(t.value, 0);
    TextureReadback r(device_, t.value);
    OwnedBuffer out;
    out.init();
    uint32_t w = 0, h = 0;
    r.read_pixels(device_->immediate, &out, &w, &h);
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(h, 2u);
    ASSERT_EQ(out.size, 32);
    EXPECT_EQ(std::memcmp(out.data, pixels, sizeof pixels), 0);
    r.release();
    EXPECT_EQ(r.texture, 0);
    r.release();  // nothing more to destroy
    out.reset();
    // w and h still hold 4 and 2 from the first read, so the zeros prove that a request without a
    // texture writes both.
    r.read_pixels(device_->immediate, &out, &w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(out.size, 0);
    out.reset();
}

}  // namespace
