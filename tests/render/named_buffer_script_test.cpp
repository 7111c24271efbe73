// The NamedBuffer script class on the headless device: a script-made buffer holds segment count
// segments of the element size rounded up to 32 bytes, moves through them, and gives its device
// buffer back on release or, when the script drops it unreleased, on collection.
#include <gtest/gtest.h>

#include "render/render_model.h"
#include "render/upload_ring.h"
#include "tests/render/render_test_support.h"
#include "tests/support/script_fixture.h"

// Each test runs Lua text against a headless device published as the global "device", then looks
// at the native NamedBuffer behind the script value and at the number of live device objects. The
// fixture counts those objects once the device exists, so a script's buffer shows as live + 1 and
// its end as a return to live. Ending a buffer only queues its device object, so a test calls
// pass_frames before it expects the count to fall.
extern LuaBoundClass g_named_buffer_class;

namespace {

struct NamedBufferScript : ScriptFixture {
    TestWindow window;
    RenderDevice* device = nullptr;
    int64_t live = 0;

    void SetUp() override {
        ScriptFixture::SetUp();
        host::gpu::GpuControl::reset();
        device = RenderDevice::create(&window, RenderWindowDesc{64, 64, 0}, default_settings());
        ASSERT_NE(device, nullptr);
        LuaBinding::push_object(L, &g_render_device_class.descriptor, device);
        lua_setglobal(L, "device");
        live = host::gpu::GpuControl::live_objects();
    }
    void TearDown() override {
        // The script side goes first, because its globals still name the device destroyed on the
        // next line.
        ScriptFixture::TearDown();
        RenderDevice::destroy(device);
        host::gpu::GpuControl::reset();
    }
    // The script's buffer (the class's object begins with the engine's NamedBuffer).
    const NamedBuffer* buffer(const char* name) { return global<const NamedBuffer>(name, g_named_buffer_class); }
    // Runs the device's releases whose frames have passed.
    void pass_frames() {
        device->frame_counter = device->release_frame();
        device->run_deferred();
    }
};

TEST_F(NamedBufferScript, SegmentsOfTheRoundedElementSizeWrapAround) {
    run("b = NamedBuffer(device, 40, 3, 1, 'particle segments for each frame')");
    const NamedBuffer* b = buffer("b");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->buffer.value, 0);
    // 40 bytes round up to 64, the next multiple of 32, and three such segments make the 192 bytes
    // below.
    EXPECT_EQ(b->segment_size, 64u);
    EXPECT_EQ(device->buffer(b->buffer)->size, 192u);
    EXPECT_STREQ(b->name, "particle segments for each fram");  // 31 characters kept
    // The offset starts at 0, so the third step would reach 192, the end of the buffer, and goes
    // back to 0 instead.
    for (uint32_t expected : {64u, 128u, 0u}) {
        EXPECT_EQ(number("b:next_segment()"), 0);
        EXPECT_EQ(b->segment_offset, expected);
    }
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live + 1);
    // The second release finds the handle already cleared and must do nothing: the count has to
    // end at exactly live.
    run("b:release(device) b:release(device)");
    EXPECT_EQ(b->buffer.value, 0);
    pass_frames();
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live);
}

TEST_F(NamedBufferScript, AnUnreleasedBufferGoesWithItsValue) {
    run("b = NamedBuffer(device, 16, 2, 1, 'dropped')");
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live + 1);
    run("b = nil");
    collect();
    pass_frames();
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live);
}

TEST_F(NamedBufferScript, ArgumentsOutsideTheirRangesAreRefused) {
    // In the fourth case each argument is at its own upper limit and only the product is too
    // large. That product is 2^36, which would wrap to 0 in 32 bits, so the check needs wider
    // arithmetic.
    const struct {
        const char* code;
        const char* error;
    } cases[] = {
        {"NamedBuffer(7, 16, 2, 1, 'x')", "RenderDevice expected, got number"},
        {"NamedBuffer(device, 0, 2, 1, 'x')", "integer from 1 to 16777216 expected, got 0"},
        {"NamedBuffer(device, 16, 0, 1, 'x')", "integer from 1 to 4096 expected, got 0"},
        {"NamedBuffer(device, 16777216, 4096, 1, 'x')", "4096 segments of 16777216 bytes exceed 268435456 bytes"},
        {"NamedBuffer(device, 16, 2, 2^40, 'x')", "expected, got 1099511627776"},
        {"NamedBuffer(device, 16, 2, 1)", "string expected, got nil"},
        {"NamedBuffer(device, 16, 2, 1, 'x'):release(io.stdout)", "RenderDevice expected, got userdata"},
    };
    for (const auto& c : cases) EXPECT_NE(run_error(c.code).find(c.error), std::string::npos) << c.code << ": " << last_script_error();
    // The last case makes a valid buffer before its release call fails, so that buffer has to be
    // collected before the count is compared.
    collect();
    pass_frames();
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live);
}

}  // namespace
