// CPU-written textures: changes bracketed by begin and end, uploads into a device texture of the
// headless device, and the script class.
#include <gtest/gtest.h>

#include <cstring>

#include "render/pixel_texture_script.h"
#include "tests/render/render_test_support.h"
#include "tests/support/script_fixture.h"

namespace {

// The tests follow a pixel from CPU memory to the device: begin_update opens a change, the caller
// writes through pixel_buffer, and end_update closes the change and uploads it if given a device.
// Without a device the region stays pending until a later upload. device_pixels reads the
// texture's first subresource, so bytes can be compared on the far side. The script tests drive
// the same class from Lua, first with no device running and then with one set in g_render_system,
// where a single set_pixel call reaches the texture.
const host::gpu::Subresource& device_pixels(RenderDevice* device, TextureHandle handle) {
    return device->texture(handle)->resource->subresource(0);
}

class PixelTextureTest : public RenderDeviceTest {};

TEST_F(PixelTextureTest, ChangesUploadIntoOneDeviceTexture) {
    RenderDevice* device = make(default_settings());
    ASSERT_NE(device, nullptr);
    PixelTexture t;
    ASSERT_TRUE(t.create(3, 2));
    // 3 x 2 pixels of 4 bytes are 24 bytes, all zero in a new texture.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(t.pixel_buffer()[i], 0) << i;

    // Without a device the change waits, its region pending.
    ASSERT_TRUE(t.begin_update());
    EXPECT_FALSE(t.begin_update());  // one change at a time
    t.pixel_buffer()[0] = 9;
    // False means that nothing was uploaded, not that the change was lost: changed() stays true.
    EXPECT_FALSE(t.end_update(nullptr));
    EXPECT_TRUE(t.changed());
    EXPECT_EQ(t.texture().value, 0);
    // Only one byte was written, yet the pending region is the whole 3 x 2 texture, with its end
    // coordinates exclusive.
    EXPECT_EQ(t.pending_x1, 3);
    EXPECT_EQ(t.pending_y1, 2);

    ASSERT_TRUE(t.upload(device));
    ASSERT_NE(t.texture().value, 0);
    EXPECT_FALSE(t.changed());
    EXPECT_EQ(t.pending_x1, 0);
    EXPECT_EQ(t.pending_y1, 0);
    const TextureHandle first = t.texture();
    EXPECT_EQ(device->texture_info(first).width, 3u);
    EXPECT_EQ(device->texture_info(first).height, 2u);
    EXPECT_EQ(device_pixels(device, first).bytes[0], 9);

    // A later change reaches the same device texture; row 1 starts 12 bytes in.
    ASSERT_TRUE(t.begin_update());
    std::memset(t.pixel_buffer() + 12, 200, 12);
    EXPECT_TRUE(t.end_update(device));
    EXPECT_EQ(t.texture(), first);
    // The explicit upload was the first and end_update the second.
    EXPECT_EQ(t.upload_count(), 2u);
    // Device rows lie row_pitch bytes apart, which need not be the 12 bytes of a CPU row, so row 1
    // is found through the pitch. Byte 11 is the last of row 0 and must stay 0.
    const host::gpu::Subresource& s = device_pixels(device, first);
    EXPECT_EQ(s.bytes[static_cast<size_t>(s.row_pitch)], 200);
    EXPECT_EQ(s.bytes[static_cast<size_t>(s.row_pitch) + 11], 200);
    EXPECT_EQ(s.bytes[11], 0);
    EXPECT_TRUE(t.upload(device));  // nothing pending

    t.release(device);
    EXPECT_EQ(t.texture().value, 0);
}

TEST(PixelTexture, RefusesSizesOutsideTheLimits) {
    // Each pair has one bad side: zero, negative, or one past the limit of 4096.
    for (const auto& [w, h] : {std::pair{0, 4}, {4, -1}, {4097, 1}, {1, 4097}}) {
        PixelTexture t;
        EXPECT_FALSE(t.create(w, h)) << w << " x " << h;
        EXPECT_EQ(t.pixel_buffer(), nullptr);
        // A change can be opened even when create failed; it is end_update that reports there is
        // nothing to send.
        ASSERT_TRUE(t.begin_update());
        EXPECT_FALSE(t.end_update(nullptr));
        EXPECT_FALSE(t.changed());  // no pixels, nothing to upload
    }
}

class PixelTextureScript : public ScriptFixture {};

TEST_F(PixelTextureScript, PixelsSizesAndErrors) {
    run("t = PixelTexture(4, 3)");
    EXPECT_EQ(number("t.width"), 4);
    EXPECT_EQ(number("t.height"), 3);
    // select counts all four channels, while the comparison with 0 sees only the first. (3, 2) is
    // the last pixel of a 4 x 3 texture.
    EXPECT_TRUE(truth("select('#', t:pixel(0, 0)) == 4 and t:pixel(3, 2) == 0"));
    EXPECT_FALSE(truth("t:set_pixel(3, 2, 1, 2, 3, 255)"));  // no device runs: the change waits
    EXPECT_TRUE(truth("t.changed"));
    run("a, b, c, d = t:pixel(3, 2)");
    EXPECT_TRUE(truth("a == 1 and b == 2 and c == 3 and d == 255"));
    EXPECT_EQ(number("t.texture"), 0);
    // These cover sizes out of range, a fraction, a string, coordinates just outside the texture,
    // a channel above 255 and a missing fourth channel.
    for (const char* bad : {"PixelTexture(0, 4)", "PixelTexture(4, 4097)", "PixelTexture(2.5, 4)",
                            "PixelTexture('x', 4)", "t:pixel(4, 0)", "t:pixel(0, -1)", "t:set_pixel(0, 0, 256, 0, 0, 0)",
                            "t:set_pixel(0, 0, 0, 0, 0)"})
        EXPECT_FALSE(run_error(std::string("return ") + bad).empty()) << bad;
}

class PixelTextureScriptOnDevice : public RenderDeviceTest {};

TEST_F(PixelTextureScriptOnDevice, UploadsOnTheRunningDeviceAndReleasesOnCollection) {
    RenderDevice* device = make(default_settings());
    ASSERT_NE(device, nullptr);
    // The script calls pass no device, so the running one must be set here before they run.
    g_render_system.device = device;
    ScriptState::reset_for_tests();
    lua_State* L = ScriptState::create();
    ASSERT_NE(L, nullptr);
    ScriptState::bring_up(L);
    const int64_t live = host::gpu::GpuControl::live_objects();
    ASSERT_TRUE(script_run_string(L, "t = PixelTexture(2, 2) ok = t:set_pixel(1, 1, 7, 8, 9, 10)", "=test", 0));
    lua_getglobal(L, "ok");
    EXPECT_TRUE(lua_toboolean(L, -1));
    lua_getglobal(L, "t");
    // The pointer stays good after the pop because the global t still holds the value; it must not
    // be used once t is set to nil below.
    auto* t = pixel_texture_arg(L, -1);
    lua_pop(L, 2);
    ASSERT_NE(t->texture().value, 0);
    // Pixel (1, 1) is one row pitch plus one 4-byte pixel in, and 7 is its first channel.
    EXPECT_EQ(device_pixels(device, t->texture()).bytes[static_cast<size_t>(device_pixels(device, t->texture()).row_pitch) + 4], 7);
    EXPECT_GT(host::gpu::GpuControl::live_objects(), live);
    ASSERT_TRUE(script_run_string(L, "t = nil collectgarbage()", "=test", 0));
    // The texture went with its script value, once the frames in flight are past.
    device->frame_counter = device->release_frame();
    device->run_deferred();
    EXPECT_EQ(host::gpu::GpuControl::live_objects(), live);
    ScriptState::close(L);
    // The global outlives this test, so it must not keep pointing at the fixture's device.
    g_render_system.device = nullptr;
}

}  // namespace
