/*
 * Exercises a GPU device whose resources hold real bytes, whose contexts log their calls, and
 * whose adapters, failures, query delay and clock are set through one control object. The fixture
 * creates a device, swap chain and context for each of its tests and collects created objects in a
 * list. At the end it releases them and compares the number of live objects with the number before
 * creation, so a leaked reference fails the test. Creation tests look at result codes and null
 * outputs; context tests clear, copy or map and then read the bytes or the call log. The control
 * state is shared between tests, so the fixture resets it on both sides of each one.
 */
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <cstring>

#include "host/gpu/gpu_device.h"
#include "host/testing/gpu_control.h"

namespace gpu = host::gpu;
using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// A test that creates an object must either pass it to hold or release it itself, exactly once.
// Doing neither leaves the live count too high in TearDown; doing both releases a reference the
// test no longer owns.
class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        GpuControl::reset();
        // Taken before the device exists, so the comparison in TearDown also covers the device,
        // the swap chain and the context.
        live_ = GpuControl::live_objects();
        gpu::SwapChainDesc sc{};
        // The sides differ (64 by 32), so a mix-up of width and height shows in the tests that
        // read the back buffer.
        sc.buffer_desc = {64, 32, {0, 0}, gpu::kFormatR8G8B8A8Unorm, 0, 0};
        sc.sample_desc = {1, 0};
        sc.buffer_usage = gpu::kUsageRenderTargetOutput;
        sc.buffer_count = 2;
        sc.output_window = &window_;
        sc.windowed = 1;
        ASSERT_EQ(gpu::create_device_and_swap_chain(nullptr, gpu::kDriverHardware, nullptr, 0, nullptr, 0, gpu::kSdkVersion,
                                                    &sc, &swap_, &device_, &level_, &ctx_),
                  host::kOk);
    }
    void TearDown() override {
        // The order matters: releasing the held references does not free an object that is still
        // bound, because the context keeps its own reference. Clearing the state drops those
        // bindings before the live objects are counted.
        for (auto* o : held_) o->release();
        ctx_->clear_state();
        ctx_->release();
        swap_->release();
        device_->release();
        EXPECT_EQ(GpuControl::live_objects(), live_);
        GpuControl::reset();
    }
    // Takes over the caller's reference until TearDown and hands the pointer back for use in an
    // expression. Null is skipped, so the output of a failed creation can be passed without a
    // check.
    template <typename T>
    T* hold(T* o) {
        if (o) held_.push_back(o);
        return o;
    }
    // Drops the result code: a refused description shows up as a null return, because b starts
    // null and nothing is held. Without data a null initialiser is passed, not one with a null
    // pointer inside, so creation sees that no contents were given.
    gpu::GpuBuffer* buffer(uint32_t size, uint32_t usage, uint32_t bind, uint32_t cpu, const void* data = nullptr, uint32_t misc = 0,
                           uint32_t stride = 0) {
        gpu::BufferDesc d{size, usage, bind, cpu, misc, stride};
        gpu::SubresourceData init{data, size, 0};
        gpu::GpuBuffer* b = nullptr;
        device_->create_buffer(&d, data ? &init : nullptr, &b);
        return hold(b);
    }
    // Makes a single-sampled texture without initial contents; as with buffer, a refused
    // description comes back as null. Passing 0 for mips asks for the full chain, which is 5
    // levels for 16 by 16.
    gpu::GpuTexture2d* texture(uint32_t w, uint32_t h, uint32_t format, uint32_t bind, uint32_t usage = gpu::kUsageDefault,
                               uint32_t cpu = 0, uint32_t mips = 1, uint32_t array = 1, uint32_t misc = 0) {
        gpu::Texture2dDesc d{w, h, mips, array, format, {1, 0}, usage, bind, cpu, misc};
        gpu::GpuTexture2d* t = nullptr;
        device_->create_texture_2d(&d, nullptr, &t);
        return hold(t);
    }

    // Its address serves as the non-null output window of the swap chain; the value is not read
    // here.
    int window_ = 0;
    int64_t live_ = 0;
    gpu::SwapChain* swap_ = nullptr;
    gpu::GpuDevice* device_ = nullptr;
    gpu::GpuDeviceContext* ctx_ = nullptr;
    uint32_t level_ = 0;
    // Owns one reference for each entry, released in the order the objects were added.
    std::vector<host::RefCounted*> held_;
};

}  // namespace

TEST_F(GpuTest, DeviceTakesTheFirstRequestedLevelTheAdapterReaches) {
    EXPECT_EQ(level_, gpu::kFeatureLevel11_0);  // the default list starts at 11_0
    EXPECT_EQ(device_->get_feature_level(), gpu::kFeatureLevel11_0);
    // get_buffer hands out a reference of its own, so the buffer is released here although the
    // swap chain still owns it.
    gpu::GpuTexture2d* bb = nullptr;
    ASSERT_EQ(swap_->get_buffer(0, &bb), host::kOk);
    EXPECT_EQ(bb->desc().width, 64u);
    EXPECT_EQ(bb->bind_flags(), gpu::kBindRenderTarget);
    bb->release();
    // Index 1 is refused although the swap chain was created with two buffers.
    EXPECT_EQ(swap_->get_buffer(1, &bb), gpu::kDxgiErrorInvalidCall);
}

// Does without the fixture, because the adapter has to be replaced before a device is created. It
// therefore resets the control state itself at both ends.
TEST(GpuDisplay, CreationFailsWithoutAReachableLevelAndLeavesNothing) {
    GpuControl::reset();
    const int64_t live = GpuControl::live_objects();
    GpuControl::set_adapters({GpuControl::make_adapter_desc(u"Old", 1, 1 << 20)}, {gpu::kFeatureLevel10_0});
    // Both requested levels lie above the adapter's 10_0, so the whole list is tried without a
    // match.
    const uint32_t levels[] = {gpu::kFeatureLevel11_0, gpu::kFeatureLevel10_1};
    gpu::GpuDevice* d = nullptr;
    gpu::GpuDeviceContext* c = nullptr;
    uint32_t level = 0;
    EXPECT_EQ(gpu::create_device_and_swap_chain(nullptr, gpu::kDriverHardware, nullptr, 0, levels, 2, gpu::kSdkVersion,
                                                nullptr, nullptr, &d, &level, &c),
              gpu::kDxgiErrorUnsupported);
    EXPECT_EQ(d, nullptr);
    // A failed creation must not leave a half-built device or context behind.
    EXPECT_EQ(GpuControl::live_objects(), live);
    // A null adapter needs the hardware driver type; an explicit one the unknown type.
    EXPECT_EQ(gpu::create_device_and_swap_chain(nullptr, gpu::kDriverUnknown, nullptr, 0, levels, 2, gpu::kSdkVersion, nullptr,
                                                nullptr, &d, &level, &c),
              host::kErrorInvalidArg);
    gpu::GpuAdapter* a = nullptr;
    ASSERT_EQ(gpu::enumerate_adapters(0, &a), host::kOk);
    a->release();
    // One adapter was installed, so index 1 is past the end. The output, which still held the
    // released adapter, must come back null.
    EXPECT_EQ(gpu::enumerate_adapters(1, &a), gpu::kDxgiErrorNotFound);
    EXPECT_EQ(a, nullptr);
    GpuControl::reset();
}

TEST_F(GpuTest, PresentPopsScriptedResultsAndCountsFrames) {
    // Queues one result: the first present takes it and the second, finding none left, succeeds.
    // The failed present still counts as a frame, which is why two are expected below.
    GpuControl::script_present(gpu::kDxgiErrorDeviceRemoved);
    EXPECT_EQ(swap_->present(1, 0), gpu::kDxgiErrorDeviceRemoved);
    EXPECT_EQ(swap_->present(0, 0), host::kOk);
    EXPECT_EQ(swap_->presented_frames(), 2u);
    EXPECT_EQ(GpuControl::call_count(gpu::GpuDeviceOp::kPresent), 2u);
}

TEST_F(GpuTest, InjectedFailuresSkipThenFail) {
    // The last two arguments let one call through and then fail one, so of the three creations
    // below just the second fails.
    GpuControl::fail(gpu::GpuDeviceOp::kCreateBlendState, host::kErrorOutOfMemory, 1, 1);
    gpu::BlendDesc d{};
    gpu::GpuBlendState* s = nullptr;
    EXPECT_EQ(device_->create_blend_state(&d, &s), host::kOk);
    hold(s);
    EXPECT_EQ(device_->create_blend_state(&d, &s), host::kErrorOutOfMemory);
    // Before the failed call s still pointed to the first state, so null here shows that a failed
    // creation overwrites its output. The first state is not lost, as it was already held.
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(device_->create_blend_state(&d, &s), host::kOk);
    hold(s);
}

TEST_F(GpuTest, BufferDescriptionsAreValidated) {
    // The description lists size, usage, bind flags, CPU access, misc flags and structure stride.
    // data tells whether initial contents are passed, and ok whether creation must succeed.
    // Several rows are near copies of an accepted one, so that a single rule decides: 65552 is
    // 65536 + 16, still a multiple of 16, and fails on size alone, while 240 bytes hold exactly 20
    // structures of 12.
    struct Case {
        gpu::BufferDesc desc;
        bool data;
        bool ok;
    } cases[] = {
        {{256, gpu::kUsageDynamic, gpu::kBindConstantBuffer, gpu::kCpuAccessWrite, 0, 0}, false, true},
        {{250, gpu::kUsageDynamic, gpu::kBindConstantBuffer, gpu::kCpuAccessWrite, 0, 0}, false, false},  // not a multiple of 16
        {{65552, gpu::kUsageDefault, gpu::kBindConstantBuffer, 0, 0, 0}, false, false},                    // over 64 KiB
        {{256, gpu::kUsageDefault, gpu::kBindConstantBuffer | gpu::kBindVertexBuffer, 0, 0, 0}, false, false},
        {{256, gpu::kUsageImmutable, gpu::kBindVertexBuffer, 0, 0, 0}, false, false},                       // no data
        {{256, gpu::kUsageImmutable, gpu::kBindVertexBuffer, 0, 0, 0}, true, true},
        {{256, gpu::kUsageDefault, gpu::kBindVertexBuffer, gpu::kCpuAccessWrite, 0, 0}, false, false},
        {{256, gpu::kUsageDynamic, gpu::kBindVertexBuffer, gpu::kCpuAccessRead, 0, 0}, false, false},
        {{256, gpu::kUsageStaging, gpu::kBindVertexBuffer, gpu::kCpuAccessRead, 0, 0}, false, false},
        {{256, gpu::kUsageStaging, 0, gpu::kCpuAccessRead, 0, 0}, false, true},
        {{256, gpu::kUsageDefault, gpu::kBindShaderResource, 0, gpu::kMiscBufferStructured, 12}, false, false},  // 256 % 12
        {{240, gpu::kUsageDefault, gpu::kBindShaderResource, 0, gpu::kMiscBufferStructured, 12}, false, true},
        {{0, gpu::kUsageDefault, gpu::kBindVertexBuffer, 0, 0, 0}, false, false},
        {{256, gpu::kUsageDefault, gpu::kBindDepthStencil, 0, 0, 0}, false, false},
    };
    // As large as the biggest size in the table, so the initial data is never shorter than the
    // buffer described.
    std::vector<uint8_t> bytes(65552);
    for (size_t i = 0; i < std::size(cases); ++i) {
        gpu::SubresourceData init{bytes.data(), 0, 0};
        gpu::GpuBuffer* b = nullptr;
        host::HResult hr = device_->create_buffer(&cases[i].desc, cases[i].data ? &init : nullptr, &b);
        EXPECT_EQ(host::succeeded(hr), cases[i].ok) << "case " << i;
        // The pointer must agree with the result code: a refused description leaves null, an
        // accepted one gives an object for hold.
        EXPECT_EQ(b != nullptr, cases[i].ok) << "case " << i;
        hold(b);
    }
    EXPECT_FALSE(device_->debug_messages().empty());
}

TEST_F(GpuTest, TextureAndViewDescriptionsAreValidated) {
    // A typeless format can serve both as depth target and as shader resource, since each view
    // names its own typed format. The typed depth format two lines down is refused for the same
    // pair of binds.
    EXPECT_NE(texture(16, 16, gpu::kFormatR24G8Typeless, gpu::kBindDepthStencil | gpu::kBindShaderResource), nullptr);
    EXPECT_EQ(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindDepthStencil), nullptr);
    EXPECT_EQ(texture(16, 16, gpu::kFormatD24UnormS8Uint, gpu::kBindDepthStencil | gpu::kBindShaderResource), nullptr);
    EXPECT_EQ(texture(16, 16, gpu::kFormatBc1Unorm, gpu::kBindRenderTarget), nullptr);
    // 16 halves to 8, 4, 2 and 1, which makes 5 levels, so 6 is one too many; 0 in the next call
    // asks for the full chain and is accepted.
    EXPECT_EQ(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource, gpu::kUsageDefault, 0, 6), nullptr);  // 5 max
    EXPECT_NE(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource, gpu::kUsageDefault, 0, 0), nullptr);
    // A cube needs its slices in groups of six faces, and four do not make one.
    EXPECT_EQ(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource, gpu::kUsageDefault, 0, 1, 4,
                      gpu::kMiscTextureCube),
              nullptr);
    // Mip generation renders into the lower levels, so it needs the render target bind as well as
    // the shader resource bind given here.
    EXPECT_EQ(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource, gpu::kUsageDefault, 0, 0, 1,
                      gpu::kMiscGenerateMips),
              nullptr);
    // A dynamic texture may have just one mip level; this one asks for two.
    EXPECT_EQ(texture(16, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource, gpu::kUsageDynamic, gpu::kCpuAccessWrite, 2),
              nullptr);
    EXPECT_EQ(texture(0, 16, gpu::kFormatR8G8B8A8Unorm, gpu::kBindShaderResource), nullptr);
    EXPECT_EQ(texture(16, 16, 200, gpu::kBindShaderResource), nullptr);

    // Five mips and two slices in a typeless format, so that the views below can differ in format,
    // mip range and slice range.
    gpu::GpuTexture2d* t = texture(16, 16, gpu::kFormatR8G8B8A8Typeless, gpu::kBindShaderResource | gpu::kBindRenderTarget,
                                   gpu::kUsageDefault, 0, 0, 2);
    ASSERT_NE(t, nullptr);
    // The four numbers are first mip, mip count, first slice and slice count. A count of
    // 0xFFFFFFFF means all that remain, here mips 1 to 4. Mips are numbered from 0, so {3, 3}
    // would need mip 5 while the last is 4.
    struct ViewCase {
        gpu::ShaderResourceViewDesc desc;
        bool ok;
    } views[] = {
        {{gpu::kFormatR8G8B8A8Unorm, gpu::kSrvTexture2dArray, {0, 5, 0, 2}}, true},
        {{gpu::kFormatR8G8B8A8UnormSrgb, gpu::kSrvTexture2dArray, {1, 0xFFFFFFFFu, 1, 1}}, true},
        {{gpu::kFormatR8G8B8A8Typeless, gpu::kSrvTexture2dArray, {0, 1, 0, 1}}, false},  // typeless view
        {{gpu::kFormatB8G8R8A8Unorm, gpu::kSrvTexture2dArray, {0, 1, 0, 1}}, false},     // another family
        {{gpu::kFormatR8G8B8A8Unorm, gpu::kSrvTexture2dArray, {3, 3, 0, 1}}, false},     // mips 3-5 of 5
        {{gpu::kFormatR8G8B8A8Unorm, gpu::kSrvTexture2dArray, {0, 1, 1, 2}}, false},     // slices 1-2 of 2
        {{gpu::kFormatR8G8B8A8Unorm, gpu::kSrvTextureCube, {0, 1, 0, 0}}, false},        // not a cube
        {{gpu::kFormatR8G8B8A8Unorm, gpu::kSrvTexture3d, {0, 1, 0, 0}}, false},
    };
    for (size_t i = 0; i < std::size(views); ++i) {
        gpu::GpuShaderResourceView* v = nullptr;
        EXPECT_EQ(host::succeeded(device_->create_shader_resource_view(t, &views[i].desc, &v)), views[i].ok) << "view " << i;
        hold(v);
    }
    // Without a description a view takes its format and range from the texture itself, so what the
    // texture was created with decides both results below.
    gpu::GpuDepthStencilView* dsv = nullptr;
    EXPECT_EQ(device_->create_depth_stencil_view(t, nullptr, &dsv), host::kErrorInvalidArg);  // no depth bind
    gpu::GpuRenderTargetView* rtv = nullptr;
    EXPECT_EQ(device_->create_render_target_view(t, nullptr, &rtv), host::kErrorInvalidArg);  // typeless resource format
}

TEST_F(GpuTest, MapFollowsUsageRulesAndDiscardGivesFreshMemory) {
    const uint8_t data[16] = {1, 2, 3, 4};
    gpu::GpuBuffer* dyn = buffer(16, gpu::kUsageDynamic, gpu::kBindVertexBuffer, gpu::kCpuAccessWrite);
    gpu::GpuBuffer* def = buffer(16, gpu::kUsageDefault, gpu::kBindVertexBuffer, 0, data);
    gpu::GpuBuffer* staging = buffer(16, gpu::kUsageStaging, 0, gpu::kCpuAccessRead);
    gpu::MappedSubresource m;
    // A default-usage buffer has no CPU access, so it cannot be mapped. The data pointer is
    // expected to be null after the refusal, leaving the caller nothing to read through.
    EXPECT_EQ(ctx_->map(def, 0, gpu::kMapRead, 0, &m), host::kErrorInvalidArg);
    EXPECT_EQ(m.data, nullptr);
    // A dynamic buffer must be mapped with discard or no-overwrite; a plain write is refused.
    EXPECT_EQ(ctx_->map(dyn, 0, gpu::kMapWrite, 0, &m), host::kErrorInvalidArg);
    ASSERT_EQ(ctx_->map(dyn, 0, gpu::kMapWriteDiscard, 0, &m), host::kOk);
    // The fill pattern makes code that counts on the old contents after a discard read wrong
    // values instead of passing by luck.
    EXPECT_EQ(static_cast<uint8_t*>(m.data)[0], 0xCD);  // undefined after a discard
    std::memcpy(m.data, data, 16);
    EXPECT_EQ(ctx_->map(dyn, 0, gpu::kMapWriteNoOverwrite, 0, &m), host::kErrorInvalidArg);  // already mapped
    ctx_->unmap(dyn, 0);
    ASSERT_EQ(ctx_->map(dyn, 0, gpu::kMapWriteNoOverwrite, 0, &m), host::kOk);
    EXPECT_EQ(static_cast<uint8_t*>(m.data)[3], 4);  // no-overwrite keeps the bytes
    ctx_->unmap(dyn, 0);
    // One discard succeeded, so the version is 1; neither the no-overwrite map nor the refused
    // ones raised it.
    EXPECT_EQ(dyn->subresource(0).version, 1u);

    // The default buffer cannot be mapped, so its bytes are read by way of a staging copy.
    ctx_->copy_resource(staging, def);
    ASSERT_EQ(ctx_->map(staging, 0, gpu::kMapRead, 0, &m), host::kOk);
    EXPECT_EQ(0, std::memcmp(m.data, data, 16));
    ctx_->unmap(staging, 0);
}

TEST_F(GpuTest, ClearsAndCopiesWriteRealBytes) {
    gpu::GpuTexture2d* t = texture(4, 4, gpu::kFormatR8G8B8A8Unorm, gpu::kBindRenderTarget);
    gpu::GpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device_->create_render_target_view(t, nullptr, &rtv), host::kOk);
    hold(rtv);
    // 0.5 * 255 is 127.5, which rounds to the 128 expected in the blue byte.
    const float colour[4] = {1.0f, 0.0f, 0.5f, 1.0f};
    ctx_->clear_render_target_view(rtv, colour);
    // The texture takes 4 * 4 * 4 = 64 bytes, so bytes 60 to 63 are its last texel; checking that
    // one shows that the clear reached the end.
    const uint8_t* p = t->subresource(0).bytes.data();
    EXPECT_EQ(p[60], 255);
    EXPECT_EQ(p[61], 0);
    EXPECT_EQ(p[62], 128);
    EXPECT_EQ(p[63], 255);

    gpu::GpuTexture2d* depth = texture(4, 4, gpu::kFormatR24G8Typeless, gpu::kBindDepthStencil);
    gpu::DepthStencilViewDesc dd{gpu::kFormatD24UnormS8Uint, gpu::kDsvTexture2d, 0, {0, 0, 0}};
    gpu::GpuDepthStencilView* dsv = nullptr;
    ASSERT_EQ(device_->create_depth_stencil_view(depth, &dd, &dsv), host::kOk);
    hold(dsv);
    ctx_->clear_depth_stencil_view(dsv, gpu::kClearDepth | gpu::kClearStencil, 1.0f, 0x7F);
    uint32_t word;
    std::memcpy(&word, depth->subresource(0).bytes.data(), 4);
    // Depth fills the low 24 bits and stencil the top 8: 1.0 becomes 0xFFFFFF and 0x7F sits above
    // it.
    EXPECT_EQ(word, 0x7FFFFFFFu);

    gpu::GpuBuffer* src = buffer(16, gpu::kUsageDefault, gpu::kBindShaderResource, 0, "0123456789abcdef");
    gpu::GpuBuffer* dst = buffer(16, gpu::kUsageDefault, gpu::kBindShaderResource, 0);
    // For buffers the box counts bytes and its right end is exclusive: 4 to 10 takes the six bytes
    // "456789", which land at offset 2.
    gpu::Box box{4, 0, 0, 10, 1, 1};
    ctx_->copy_subresource_region(dst, 0, 2, 0, 0, src, 0, &box);
    EXPECT_EQ(std::memcmp(dst->data() + 2, "456789", 6), 0);
    EXPECT_EQ(dst->data()[0], 0);
    // A destination offset that wraps past 32 bits is outside the destination, not an offset into it.
    ctx_->copy_subresource_region(dst, 0, 0xFFFFFFFEu, 0, 0, src, 0, &box);
    // In 32 bits 0xFFFFFFFE + 6 comes to 4, which looks as if it ended inside the 16 bytes. The
    // bytes of the earlier copy must therefore be unchanged.
    EXPECT_EQ(std::memcmp(dst->data() + 2, "456789", 6), 0);
    EXPECT_EQ(dst->data()[0], 0);

    gpu::GpuBuffer* uav_buffer = buffer(16, gpu::kUsageDefault, gpu::kBindUnorderedAccess, 0, nullptr,
                                        gpu::kMiscBufferAllowRawViews);
    // A raw view needs the typeless 32-bit format and a buffer created with the raw-views flag.
    // Four elements of 4 bytes span all 16 bytes.
    gpu::UnorderedAccessViewDesc ud{gpu::kFormatR32Typeless, gpu::kUavBuffer, {0, 4, gpu::kBufferUavRaw}};
    gpu::GpuUnorderedAccessView* uav = nullptr;
    ASSERT_EQ(device_->create_unordered_access_view(uav_buffer, &ud, &uav), host::kOk);
    hold(uav);
    const uint32_t values[4] = {0xA5A5A5A5u, 0, 0, 0};
    ctx_->clear_unordered_access_view_uint(uav, values);
    // Offset 12 is the last element. It holds the first clear value although values[3] is 0, since
    // a one-channel view takes just the first value and repeats it for each element.
    std::memcpy(&word, uav_buffer->data() + 12, 4);
    EXPECT_EQ(word, 0xA5A5A5A5u);
}

// A clear of a target nothing has written yet is kept as a value until the bytes are first
// looked at; what any later reader sees is the same as with every byte written at the clear.
TEST_F(GpuTest, ClearsOfFreshTargetsReadAsWrittenBytes) {
    // Reads a four-byte texel from mip 0 by its index; in these 8-wide textures texel (x, y) is y
    // * 8 + x. In the colour words red is the low byte and alpha the high one.
    const auto word_at = [](const gpu::GpuResource* r, size_t texel) {
        uint32_t w;
        std::memcpy(&w, r->subresource(0).bytes.data() + 4 * texel, 4);
        return w;
    };
    gpu::GpuTexture2d* colour = texture(8, 4, gpu::kFormatR8G8B8A8Unorm, gpu::kBindRenderTarget);
    gpu::GpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device_->create_render_target_view(colour, nullptr, &rtv), host::kOk);
    hold(rtv);
    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    // Alpha is 0 here, so the cleared word is 0x0000FF00; the opaque blue gives 0xFFFF0000.
    const float green[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    ctx_->clear_render_target_view(rtv, blue);
    ctx_->clear_render_target_view(rtv, green);  // a second clear replaces the first
    // Written texels (a 2x1 box at (3, 2)) sit among cleared ones.
    const uint32_t written[2] = {0x11223344u, 0x55667788u};
    gpu::Box box{3, 2, 0, 5, 3, 1};
    // The row pitch of 8 bytes is two texels, the width of the box.
    ctx_->update_subresource(colour, 0, &box, written, 8, 0);
    EXPECT_EQ(word_at(colour, 0), 0x0000FF00u);
    EXPECT_EQ(word_at(colour, 2 * 8 + 2), 0x0000FF00u);
    EXPECT_EQ(word_at(colour, 2 * 8 + 3), 0x11223344u);
    EXPECT_EQ(word_at(colour, 2 * 8 + 4), 0x55667788u);
    EXPECT_EQ(word_at(colour, 31), 0x0000FF00u);
    // After the bytes were written, a clear writes every byte again.
    ctx_->clear_render_target_view(rtv, blue);
    // Indexes 19 and 20 are the two texels written above; the new clear must cover them as well.
    for (size_t i : {size_t{0}, size_t{2 * 8 + 3}, size_t{2 * 8 + 4}, size_t{31}}) EXPECT_EQ(word_at(colour, i), 0xFFFF0000u) << i;

    // Depth and stencil cleared apart keep the other part: stencil 0x5A, then depth 1 (0xFFFFFF).
    gpu::GpuTexture2d* depth = texture(8, 4, gpu::kFormatR24G8Typeless, gpu::kBindDepthStencil);
    gpu::DepthStencilViewDesc dd{gpu::kFormatD24UnormS8Uint, gpu::kDsvTexture2d, 0, {0, 0, 0}};
    gpu::GpuDepthStencilView* dsv = nullptr;
    ASSERT_EQ(device_->create_depth_stencil_view(depth, &dd, &dsv), host::kOk);
    hold(dsv);
    // The flags choose which part is cleared. The unused argument in each call, depth 0.0 here and
    // stencil 0 in the next, would spoil the expected 0x5AFFFFFF if it were applied.
    ctx_->clear_depth_stencil_view(dsv, gpu::kClearStencil, 0.0f, 0x5A);
    ctx_->clear_depth_stencil_view(dsv, gpu::kClearDepth, 1.0f, 0);
    // A copy taken before anything looked at the bytes holds the cleared values too.
    gpu::GpuTexture2d* copy = texture(8, 4, gpu::kFormatR24G8Typeless, gpu::kBindDepthStencil);
    ctx_->copy_resource(copy, depth);
    for (const gpu::GpuResource* r : {static_cast<gpu::GpuResource*>(depth), static_cast<gpu::GpuResource*>(copy)}) {
        EXPECT_EQ(word_at(r, 0), 0x5AFFFFFFu);
        EXPECT_EQ(word_at(r, 31), 0x5AFFFFFFu);
    }
    // A clear to zero over a target that was read stays written.
    ctx_->clear_depth_stencil_view(dsv, gpu::kClearDepth | gpu::kClearStencil, 0.0f, 0);
    EXPECT_EQ(word_at(depth, 17), 0u);
    // The copy has its own bytes, so clearing the source afterwards does not change it.
    EXPECT_EQ(word_at(copy, 17), 0x5AFFFFFFu);
}

TEST_F(GpuTest, EveryCallIsLoggedAndDrawsSnapshotThePipeline) {
    gpu::GpuBuffer* vb = buffer(64, gpu::kUsageDefault, gpu::kBindVertexBuffer, 0);
    gpu::BlendDesc bd{};
    gpu::GpuBlendState* blend = nullptr;
    ASSERT_EQ(device_->create_blend_state(&bd, &blend), host::kOk);
    hold(blend);
    // Drops what was logged before, so that the call indices checked below count from the first
    // binding call.
    GpuControl::clear_log(ctx_);
    const uint32_t stride = 16, offset = 0;
    ctx_->ia_set_vertex_buffers(0, 1, &vb, &stride, &offset);
    ctx_->om_set_blend_state(blend, nullptr, 0xFFFFFFFFu);
    ctx_->ia_set_primitive_topology(gpu::kTopologyTriangleList);
    ctx_->draw(3, 0);
    ctx_->om_set_blend_state(nullptr, nullptr, 0xFFFFFFFFu);
    ctx_->draw(6, 3);
    EXPECT_EQ(GpuControl::ops(ctx_),
              (std::vector<GpuCallOp>{GpuCallOp::kIaSetVertexBuffers, GpuCallOp::kOmSetBlendState, GpuCallOp::kIaSetPrimitiveTopology,
                                      GpuCallOp::kDraw, GpuCallOp::kOmSetBlendState, GpuCallOp::kDraw}));
    const auto& snaps = GpuControl::snapshots(ctx_);
    ASSERT_EQ(snaps.size(), 2u);
    // Indices start at 0: three state calls come first, so the first draw is entry 3 and the
    // second is entry 5.
    EXPECT_EQ(snaps[0].call_index, 3u);
    // The blend state was unbound after this draw, so finding it here shows that a snapshot keeps
    // the state as it was at its own draw.
    EXPECT_EQ(snaps[0].state.blend, blend);
    EXPECT_EQ(snaps[0].state.vertex_buffers[0], vb);
    EXPECT_EQ(snaps[0].state.vertex_strides[0], 16u);
    EXPECT_EQ(snaps[0].state.topology, gpu::kTopologyTriangleList);
    EXPECT_EQ(snaps[1].state.blend, nullptr);
    EXPECT_EQ(GpuControl::calls(ctx_)[5].count, 6u);
    EXPECT_STREQ(gpu::gpu_call_name(GpuCallOp::kPsSetShaderResources), "PsSetShaderResources");
    // Translates an operation of one shader stage into the same operation of another, here from
    // pixel to compute.
    EXPECT_EQ(gpu::stage_op(GpuCallOp::kPsSetSamplers, gpu::kStageCompute), GpuCallOp::kCsSetSamplers);
}

TEST_F(GpuTest, BoundObjectsStayAliveUntilUnbound) {
    gpu::BlendDesc bd{};
    gpu::GpuBlendState* blend = nullptr;
    ASSERT_EQ(device_->create_blend_state(&bd, &blend), host::kOk);
    // The state is not passed to hold, because this test gives up its own reference below and
    // leaves the binding as the last one.
    ctx_->om_set_blend_state(blend, nullptr, 0xFFFFFFFFu);
    // Counts blend states alone, so the fixture's other objects do not affect the comparison.
    const int64_t live = GpuControl::live_objects(gpu::GpuObjectKind::kBlendState);
    blend->release();
    EXPECT_EQ(GpuControl::live_objects(gpu::GpuObjectKind::kBlendState), live);
    ctx_->clear_state();
    EXPECT_EQ(GpuControl::live_objects(gpu::GpuObjectKind::kBlendState), live - 1);
}

TEST_F(GpuTest, DeferredContextsRecordAndReplayOnExecute) {
    gpu::GpuDeviceContext* deferred = nullptr;
    ASSERT_EQ(device_->create_deferred_context(0, &deferred), host::kOk);
    hold(deferred);
    gpu::GpuTexture2d* t = texture(2, 2, gpu::kFormatR32Float, gpu::kBindRenderTarget);
    gpu::GpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device_->create_render_target_view(t, nullptr, &rtv), host::kOk);
    hold(rtv);
    const float value[4] = {2.5f, 0, 0, 0};
    // Recorded, not carried out: the texture must still read 0.0 until the list is executed on the
    // immediate context.
    deferred->clear_render_target_view(rtv, value);
    deferred->draw(3, 0);
    float first;
    std::memcpy(&first, t->subresource(0).bytes.data(), 4);
    EXPECT_EQ(first, 0.0f);  // not yet executed
    gpu::GpuCommandList* list = nullptr;
    ASSERT_EQ(deferred->finish_command_list(0, &list), host::kOk);
    hold(list);
    // The deferred context's log and snapshots can still be read after its commands have been
    // moved into a list.
    EXPECT_EQ(GpuControl::count(deferred, GpuCallOp::kDraw), 1u);
    EXPECT_EQ(GpuControl::snapshots(deferred).size(), 1u);
    // Leaves the execute call as entry 0, followed by the two recorded commands, which gives the
    // three entries expected below.
    GpuControl::clear_log(ctx_);
    ctx_->execute_command_list(list, 0);
    std::memcpy(&first, t->subresource(0).bytes.data(), 4);
    EXPECT_EQ(first, 2.5f);
    const auto& calls = GpuControl::calls(ctx_);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].op, GpuCallOp::kExecuteCommandList);
    EXPECT_EQ(calls[1].op, GpuCallOp::kClearRenderTargetView);
    EXPECT_TRUE(calls[1].replayed);
    EXPECT_EQ(calls[2].op, GpuCallOp::kDraw);
    gpu::MappedSubresource m;
    // The immediate context records nothing into a list, so it has none to finish.
    EXPECT_EQ(ctx_->finish_command_list(0, &list), gpu::kDxgiErrorInvalidCall);
    gpu::GpuBuffer* staging = buffer(16, gpu::kUsageStaging, 0, gpu::kCpuAccessRead);
    // A deferred context cannot map for reading, since the commands that would produce the data
    // have not run yet.
    EXPECT_EQ(deferred->map(staging, 0, gpu::kMapRead, 0, &m), host::kErrorInvalidArg);
}

TEST_F(GpuTest, QueriesReadTheVirtualClockWhenReady) {
    gpu::QueryDesc qd{gpu::kQueryTimestamp, 0};
    gpu::GpuQuery* q = nullptr;
    ASSERT_EQ(device_->create_query(&qd, &q), host::kOk);
    hold(q);
    gpu::QueryDesc dd{gpu::kQueryTimestampDisjoint, 0};
    gpu::GpuQuery* disjoint = nullptr;
    ASSERT_EQ(device_->create_query(&dd, &disjoint), host::kOk);
    hold(disjoint);
    uint64_t ticks = 0;
    EXPECT_EQ(ctx_->get_data(q, &ticks, 8, 0), host::kFalse);  // never ended
    // With a latency of 1 the first get_data after the end reports not ready and the second
    // delivers the result.
    GpuControl::set_query_latency(1);
    GpuControl::advance_gpu_clock(1234);
    // A disjoint query spans a range and needs both begin and end, whereas a timestamp marks one
    // moment and is just ended.
    ctx_->begin(disjoint);
    ctx_->end(q);
    ctx_->end(disjoint);
    EXPECT_EQ(ctx_->get_data(q, &ticks, 8, 0), host::kFalse);
    EXPECT_EQ(ctx_->get_data(q, &ticks, 8, 0), host::kOk);
    EXPECT_EQ(ticks, 1234u);
    gpu::QueryDataTimestampDisjoint d{};
    // Each query has its own delay, so this first read uses up the one of the disjoint query and
    // its result is ignored.
    ctx_->get_data(disjoint, &d, sizeof(d), 0);
    EXPECT_EQ(ctx_->get_data(disjoint, &d, sizeof(d), 0), host::kOk);
    // At this frequency a tick is one nanosecond, so the 1234 ticks above stand for 1234 ns.
    EXPECT_EQ(d.frequency, 1000000000u);
    EXPECT_EQ(d.disjoint, 0);
    // A timestamp takes 8 bytes, so a 4-byte destination is refused rather than partly filled.
    EXPECT_EQ(ctx_->get_data(q, &ticks, 4, 0), host::kErrorInvalidArg);
}

TEST_F(GpuTest, FeatureSupportIsScripted) {
    // The two arguments differ, so swapping the two answers in the reply would be noticed.
    GpuControl::set_threading(true, false);
    gpu::FeatureDataOptions2 o2{};
    o2.rovs_supported = 1;
    GpuControl::set_options2(o2);
    gpu::FeatureDataThreading t{};
    ASSERT_EQ(device_->check_feature_support(gpu::kFeatureThreading, &t, sizeof(t)), host::kOk);
    EXPECT_EQ(t.driver_concurrent_creates, 1);
    EXPECT_EQ(t.driver_command_lists, 0);
    gpu::FeatureDataOptions2 r{};
    ASSERT_EQ(device_->check_feature_support(gpu::kFeatureD3d11Options2, &r, sizeof(r)), host::kOk);
    EXPECT_EQ(r.rovs_supported, 1);
    // The size passed must match the structure of the feature asked for.
    EXPECT_EQ(device_->check_feature_support(gpu::kFeatureD3d11Options2, &r, 4), host::kErrorInvalidArg);
}

TEST(GpuFormats, LayoutFacts) {
    // Block formats round up to whole 4 by 4 blocks: 5 texels need 2 blocks of 8 bytes, which is
    // 16. The BC3 slice below has 2 * 2 blocks of 16 bytes, which is 64.
    EXPECT_EQ(gpu::format_row_bytes(gpu::kFormatBc1Unorm, 5), 16u);
    EXPECT_EQ(gpu::format_slice_bytes(gpu::kFormatBc3Unorm, 8, 8), 64u);
    // This format stores texels in pairs of 4 bytes, so 3 texels take 2 pairs. With one bit per
    // texel, 9 texels below take 2 bytes.
    EXPECT_EQ(gpu::format_row_bytes(gpu::kFormatR8G8B8G8Unorm, 3), 8u);
    EXPECT_EQ(gpu::format_row_bytes(gpu::kFormatR1Unorm, 9), 2u);
    // The family is the typeless format that a typed one belongs to; a view may reinterpret a
    // typeless texture within its family but not across families.
    EXPECT_EQ(gpu::format_info(gpu::kFormatD24UnormS8Uint).family, uint32_t{gpu::kFormatR24G8Typeless});
    EXPECT_EQ(gpu::format_info(gpu::kFormatB8G8R8A8Unorm).family, uint32_t{gpu::kFormatB8G8R8A8Typeless});
    EXPECT_FALSE(gpu::format_known(100));
    EXPECT_EQ(gpu::format_info(116).bits, 0u);
}

// The written file decodes (with the image library's own decoder) to the back buffer's exact
// pixels, in RGBA order whatever the buffer's channel order.
TEST_F(GpuTest, BackBufferWritesAsPng) {
    gpu::GpuTexture2d* bb = nullptr;
    ASSERT_EQ(swap_->get_buffer(0, &bb), host::kOk);
    hold(bb);
    gpu::GpuRenderTargetView* rtv = nullptr;
    ASSERT_EQ(device_->create_render_target_view(bb, nullptr, &rtv), host::kOk);
    hold(rtv);
    const float red[4] = {1, 0, 0, 1};
    ctx_->clear_render_target_view(rtv, red);
    const std::string path = ::testing::TempDir() + "gpu_back_buffer.png";
    ASSERT_TRUE(GpuControl::write_back_buffer_png(swap_, path.c_str()));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> file;
    uint8_t chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) file.insert(file.end(), chunk, chunk + n);
    std::fclose(f);
    // Removed before the contents are checked, so a failing check below leaves no file behind.
    std::remove(path.c_str());
    ASSERT_GE(file.size(), 8u);
    EXPECT_EQ(0, std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8));
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels in the output, while channels reports what the file
    // itself stores; the check for 4 below therefore shows that alpha was written.
    uint8_t* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    EXPECT_EQ(channels, 4);
    // Counts bad pixels and reports them once, instead of up to 64 * 32 = 2048 separate failures.
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) {
        const uint8_t* p = pixels + 4 * i;
        wrong += (p[0] != 255 || p[1] != 0 || p[2] != 0 || p[3] != 255) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
    stbi_image_free(pixels);
    // No texture: nothing is written.
    EXPECT_FALSE(GpuControl::write_png(nullptr, path.c_str()));
}

// Resource blocks small and large (the large from fresh pages) start zeroed, keep what is written
// to them and carry it through copies and moves.
TEST(GpuResourceBytes, BlocksOfEverySizeStartZeroAndCopy) {
    for (size_t size : {size_t{1}, size_t{16383}, size_t{16384}, size_t{98304}, size_t{200001}}) {
        SCOPED_TRACE(size);
        gpu::ResourceBytes a(size);
        ASSERT_EQ(a.size(), size);
        uint8_t texel[4] = {9, 9, 9, 9};
        // Asked before any byte is touched. The 9s show that the call fills in the texel itself;
        // with a texel size of 1 just the first byte is looked at.
        EXPECT_TRUE(a.known_texel(texel, 1));
        EXPECT_EQ(texel[0], 0);
        size_t nonzero = 0;
        for (uint8_t b : a) nonzero += b != 0;
        EXPECT_EQ(nonzero, 0u);
        a[0] = 1;
        a[size - 1] = 2;
        gpu::ResourceBytes copy(a);
        // Starts at another size, so the assignment has to replace the size as well as the
        // contents.
        gpu::ResourceBytes assigned(3);
        assigned = a;
        gpu::ResourceBytes moved(std::move(copy));
        // copy is left out because its contents were moved away; a is checked again to show that
        // copying from it changed nothing.
        for (const gpu::ResourceBytes* r : {&a, &assigned, &moved}) {
            ASSERT_EQ(r->size(), size);
            EXPECT_EQ((*r)[size - 1], 2);
            // With a single byte the first and last positions are the same, so the later write of
            // 2 wins.
            EXPECT_EQ((*r)[0], size == 1 ? 2 : 1);
        }
    }
}
