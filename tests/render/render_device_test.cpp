/*
 * Drives the render device against a headless GPU and checks the objects it builds, the calls it
 * issues and the memory and handles it gives back. GpuControl stands on the platform side: it
 * supplies adapters, forces failures and present results, and records calls and live objects.
 * Adapters and forced levels must be set before make(), while call logs are cleared or counted
 * after it so that creation work does not mix in. Frames advance only through present(), which
 * also runs releases that have come due, so the lifetime tests step the device one present at a
 * time.
 */
#include <cstring>
#include <thread>

#include "render_test_support.h"
#include "script/binding/heap.h"
#include "script/binding/fatal_error.h"

namespace gpu = host::gpu;
using gpu::GpuCallOp;
using gpu::GpuControl;
using gpu::GpuDeviceOp;

TEST_F(RenderDeviceTest, CreatesSwapChainFromTheWindowAndSettings) {
    RenderSettings s = default_settings();
    ASSERT_NE(make(s, 800, 600), nullptr);
    gpu::SwapChainDesc d;
    device_->swap_chain->get_desc(&d);
    EXPECT_EQ(d.buffer_desc.width, 800u);
    EXPECT_EQ(d.buffer_desc.height, 600u);
    EXPECT_EQ(d.buffer_desc.format, 28u);  // R8G8B8A8_UNORM
    EXPECT_EQ(d.buffer_count, 2u);
    EXPECT_EQ(d.buffer_usage, 0x20u);
    EXPECT_EQ(d.windowed, 1);
    EXPECT_EQ(d.flags, 2u);
    EXPECT_EQ(device_->caps.feature_level, 80);
    EXPECT_EQ(device_->caps.caps, (1u << 15) | (1u << 17) | 0x3u);
    EXPECT_EQ(device_->context_count, 7u);
    EXPECT_EQ(device_->back_buffer->flags, 9u);
    // The back buffer takes the first texture slot; handle values are the slot index plus one.
    EXPECT_EQ(device_->textures.handle_of(device_->back_buffer).value, 1u);
    EXPECT_STREQ(device_->adapter_description->c_str(), "Headless Graphics Adapter");
    // 2 GiB of video memory: 2048 MiB, 85 % and 55 % of it.
    EXPECT_EQ(device_->adapter_memory.words[0], 2048u);
    // Fractions are dropped: 85 % of 2048 is 1740.8 and 55 % is 1126.4.
    EXPECT_EQ(device_->adapter_memory.words[1], 1740u);
    EXPECT_EQ(device_->adapter_memory.words[2], 1126u);
}

TEST_F(RenderDeviceTest, ContextCountsAreClampedToThePool) {
    RenderSettings s = default_settings();
    // The three requests lie above the pool's limits of 3, 2 and 2. They are reduced rather than
    // refused, and the 7 deferred contexts counted below are the sum of the reduced numbers.
    s.graphics_context_count = 9;
    s.compute_context_count = 5;
    s.small_context_count = 4;
    ASSERT_NE(make(s), nullptr);
    EXPECT_EQ(device_->context_pool->graphics.count, 3u);
    EXPECT_EQ(device_->context_pool->compute.count, 2u);
    EXPECT_EQ(device_->context_pool->small.count, 2u);
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kCreateDeferredContext), 7u);
    RenderContext* g = device_->context_pool->acquire(4);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->kind, 4);
    EXPECT_EQ(g->context->get_type(), gpu::kContextDeferred);
    device_->context_pool->release(g);
}

// The two kinds of level use different scales: adapter_level is a platform constant, whereas
// min_level and expected are the device's own numbers, in which 10_1 is 65 and 10_0 is 64.
struct FallbackCase {
    uint32_t adapter_level;
    int32_t min_level;
    int32_t expected;  // 0: no device
};

class FeatureLevelFallback : public RenderDeviceTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(FeatureLevelFallback, TakesTheHighestRequestedLevelAtOrAboveTheMinimum) {
    const FallbackCase& c = GetParam();
    GpuControl::set_adapters({GpuControl::make_adapter_desc(u"Adapter", 7, 1ull << 30)}, {c.adapter_level});
    RenderSettings s = default_settings();
    s.min_feature_level = c.min_level;
    RenderDevice* d = make(s);
    if (c.expected == 0) {
        EXPECT_EQ(d, nullptr);
        // A refused device must leave nothing behind, so the number of live GPU objects is
        // compared with the one the fixture holds from before.
        EXPECT_EQ(GpuControl::live_objects(), live_before_);
    } else {
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caps.feature_level, c.expected);
    }
}

// An 11_1 adapter still ends at 80. The 10_1 adapter passes with a minimum of 32 but not with 80,
// and 9_3 gives no device even with the lowest minimum used here.
INSTANTIATE_TEST_SUITE_P(Levels, FeatureLevelFallback,
                         ::testing::Values(FallbackCase{gpu::kFeatureLevel11_1, 32, 80}, FallbackCase{gpu::kFeatureLevel10_1, 32, 65},
                                           FallbackCase{gpu::kFeatureLevel10_0, 32, 64}, FallbackCase{gpu::kFeatureLevel10_1, 80, 0},
                                           FallbackCase{gpu::kFeatureLevel9_3, 32, 0},
                                           // Nothing requested: the platform's default list gives 11_0, below 82.
                                           FallbackCase{gpu::kFeatureLevel11_1, 82, 0}));

TEST_F(RenderDeviceTest, ObtainedLevelBelowTheMinimumReleasesEverything) {
    // Unlike a limited adapter, this fixes the level that creation obtains, here one below the
    // minimum of 64. Whatever was created up to that check has to be released again, which the
    // object count confirms.
    GpuControl::force_feature_level(gpu::kFeatureLevel9_1);
    RenderSettings s = default_settings();
    s.min_feature_level = 64;
    EXPECT_EQ(make(s), nullptr);
    EXPECT_EQ(GpuControl::live_objects(), live_before_);
}

TEST_F(RenderDeviceTest, AdapterChosenByLuidAndItsOutputMadeFullScreen) {
    // The second LUID does not fit into 32 bits; cut down to its low half it would be 0x22 and no
    // longer equal the adapter's.
    GpuControl::set_adapters({GpuControl::make_adapter_desc(u"First", 0x11, 1ull << 30),
                              GpuControl::make_adapter_desc(u"Second \u00e9", 0x500000022ull, 3ull << 30, 0x10DE, 9)},
                             {gpu::kFeatureLevel11_1, gpu::kFeatureLevel11_1});
    RenderSettings s = default_settings();
    s.adapter_luid = 0x500000022ull;
    // Called directly because the third member of the window description asks for full screen. The
    // result goes into device_, where make would also put it.
    device_ = RenderDevice::create(&window_, RenderWindowDesc{640, 480, 1}, s);
    ASSERT_NE(device_, nullptr);
    // The adapter name arrives as UTF-16 and is kept as UTF-8, so U+00E9 becomes the two bytes C3
    // A9.
    EXPECT_STREQ(device_->adapter_description->c_str(), "Second \xc3\xa9");
    EXPECT_EQ(device_->caps.vendor_id, 0x10DEu);
    EXPECT_EQ(device_->caps.device_id, 9u);
    EXPECT_EQ(device_->swap_chain->fullscreen(), 1);
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kEnumOutputs), 1u);
}

TEST_F(RenderDeviceTest, UnknownLuidUsesTheDefaultAdapter) {
    GpuControl::set_adapters({GpuControl::make_adapter_desc(u"First", 0x11, 1ull << 30),
                              GpuControl::make_adapter_desc(u"Second", 0x22, 1ull << 30)},
                             {gpu::kFeatureLevel11_1, gpu::kFeatureLevel11_1});
    RenderSettings s = default_settings();
    s.adapter_luid = 0x99;
    ASSERT_NE(make(s), nullptr);
    // A LUID that matches no adapter is not an error: creation goes on with the first adapter, and
    // no outputs are enumerated for this windowed device.
    EXPECT_STREQ(device_->adapter_description->c_str(), "First");
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kEnumOutputs), 0u);
}

TEST_F(RenderDeviceTest, PresentFinishesTheFrameWithExactlyTheseCalls) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Drops what creation recorded, so the exact list below contains only the calls of this one
    // present.
    GpuControl::clear_log(immediate());
    device_->present(&window_, nullptr);
    // The order matters as well as the set of calls. Direct3D 11 does not let a resource be bound
    // for reading and as a target at once, and here the shader resources of each graphics stage
    // are set before every change of targets.
    const std::vector<GpuCallOp> expected = {
        // Nothing drew into the back buffer: it is cleared and bound.
        GpuCallOp::kClearRenderTargetView, GpuCallOp::kPsSetShaderResources, GpuCallOp::kVsSetShaderResources,
        GpuCallOp::kHsSetShaderResources, GpuCallOp::kDsSetShaderResources, GpuCallOp::kGsSetShaderResources,
        GpuCallOp::kOmSetRenderTargets, GpuCallOp::kRsSetViewports,
        // Then every target is unbound, and the state reset after presenting.
        GpuCallOp::kPsSetShaderResources, GpuCallOp::kVsSetShaderResources, GpuCallOp::kHsSetShaderResources,
        GpuCallOp::kDsSetShaderResources, GpuCallOp::kGsSetShaderResources, GpuCallOp::kOmSetRenderTargets,
        GpuCallOp::kClearState};
    EXPECT_EQ(GpuControl::ops(immediate()), expected) << GpuControl::describe(immediate());
    const auto& calls = GpuControl::calls(immediate());
    EXPECT_EQ(calls[0].objects[0], device_->back_buffer->target_view);
    // The indices follow the list above: 6 binds the back buffer as the one target, 7 sets the
    // viewport with its width in values[2], and 13 is the second target call, whose count of 0
    // unbinds everything.
    EXPECT_EQ(calls[6].count, 1u);
    EXPECT_EQ(calls[7].values[2], 1280.0f);
    EXPECT_EQ(calls[13].count, 0u);
    EXPECT_EQ(device_->frame(), 1u);
    // The context's own counter runs one ahead of the device's frame number.
    EXPECT_EQ(device_->immediate->frame_count, 2u);
    EXPECT_EQ(device_->swap_chain->presented_frames(), 1u);
    // The cleared back buffer holds black.
    const auto& bytes = static_cast<gpu::GpuResource*>(device_->back_buffer->resource)->subresource(0).bytes;
    // Or-ing the four bytes shows that alpha is cleared to 0 as well as the colours.
    EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
}

TEST_F(RenderDeviceTest, SyncIntervalFollowsTheWindowsVsyncFlag) {
    ASSERT_NE(make(default_settings()), nullptr);
    // An interval passed by pointer is used as given, and a null pointer means 1. Both hold only
    // while the window wants vsync: once that is 0, the last present ignores the 3 and uses 0.
    uint32_t interval = 3;
    device_->present(&window_, &interval);
    EXPECT_EQ(device_->swap_chain->last_sync_interval(), 3u);
    device_->present(&window_, nullptr);
    EXPECT_EQ(device_->swap_chain->last_sync_interval(), 1u);
    window_.display_.vsync = 0;
    device_->present(&window_, &interval);
    EXPECT_EQ(device_->swap_chain->last_sync_interval(), 0u);
}

TEST_F(RenderDeviceTest, RemovedDeviceAsksForTheReasonAndGoesOn) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Scripted results are used up in order, one for each present: the first reports removal, the
    // second an occluded window.
    GpuControl::script_present(gpu::kDxgiErrorDeviceRemoved);
    GpuControl::script_present(gpu::kDxgiStatusOccluded);
    GpuControl::set_device_removed_reason(gpu::kDxgiErrorDeviceHung);
    device_->present(&window_, nullptr);
    device_->present(&window_, nullptr);
    // Only the removal asks for a reason; occlusion does not. The frame counter advances after
    // both, so deferred releases keep moving.
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kGetDeviceRemovedReason), 1u);
    EXPECT_EQ(device_->frame(), 2u);
}

TEST_F(RenderDeviceTest, ResetDeviceAtPresentIsFatal) {
    ASSERT_NE(make(default_settings()), nullptr);
    // The statement runs in a child process, so neither the scripted result nor the abort reaches
    // this one.
    EXPECT_DEATH(
        {
            GpuControl::script_present(gpu::kDxgiErrorDeviceReset);
            device_->present(&window_, nullptr);
        },
        "");
}

TEST_F(RenderDeviceTest, DestroyedTextureIsReleasedAtFramePlusLatencyPlusOne) {
    ASSERT_NE(make(default_settings()), nullptr);
    device_->present(&window_, nullptr);  // frame 1
    // Taken after creation because the device owns textures of its own; only the difference
    // matters.
    const int64_t textures_before = GpuControl::live_objects(gpu::GpuObjectKind::kTexture2d);
    TextureHandle t = device_->create_texture(test_name("t"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr, kNoTexture, nullptr);
    ASSERT_NE(t.value, 0);
    EXPECT_EQ(GpuControl::live_objects(gpu::GpuObjectKind::kTexture2d), textures_before + 1);
    const int64_t memory = device_->gpu_memory();
    device_->destroy_texture(t);  // released in frame 1: runs when the counter reaches 1 + 2 + 1
    // Until the counter reaches 4, both the handle and the GPU object must survive, since frames
    // already submitted may still use the texture. Destroying it twice as early would pass no
    // check in this loop.
    for (uint32_t frame = 2; frame <= 3; ++frame) {
        device_->present(&window_, nullptr);
        EXPECT_NE(device_->texture(t), nullptr) << "frame " << frame;
        EXPECT_EQ(GpuControl::live_objects(gpu::GpuObjectKind::kTexture2d), textures_before + 1);
    }
    device_->present(&window_, nullptr);
    EXPECT_EQ(device_->frame(), 4u);
    EXPECT_EQ(device_->texture(t), nullptr);
    EXPECT_EQ(GpuControl::live_objects(gpu::GpuObjectKind::kTexture2d), textures_before);
    // The 4 x 4 texture holds 64 bytes of pixels but is accounted for as 65536, and the same
    // amount is taken back.
    EXPECT_EQ(device_->gpu_memory(), memory - 65536);
    // The handle no longer resolves, so the slot is read directly at value minus one; freeing it
    // once has left its generation at 1.
    EXPECT_EQ(device_->textures.at(t.value - 1).generation, 1u);
}

TEST_F(RenderDeviceTest, FullDeferredRingKeepsTheJobsItCannotHold) {
    RenderSettings s = default_settings();
    s.deferred_queue_capacity = 4;
    ASSERT_NE(make(s), nullptr);
    std::vector<TextureHandle> handles;
    for (int i = 0; i < 6; ++i)
        handles.push_back(device_->create_texture(test_name("t"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr, kNoTexture, nullptr));
    // Six jobs meet a ring of four, so two find no room and must be kept elsewhere until they can
    // run.
    for (TextureHandle h : handles) device_->destroy_texture(h);
    // The jobs are queued in frame 0 and come due at 0 + 2 + 1 = 3, so four presents leave one
    // frame to spare.
    for (int i = 0; i < 4; ++i) device_->present(&window_, nullptr);
    for (TextureHandle h : handles) EXPECT_EQ(device_->texture(h), nullptr);
}

TEST_F(RenderDeviceTest, DeferredJobsQueuedFromManyThreadsAllRun) {
    RenderSettings s = default_settings();
    // Four threads queue 100 jobs each, and 400 fit well within this capacity; the test is about
    // concurrent queuing, not about a full ring.
    s.deferred_queue_capacity = 1024;
    ASSERT_NE(make(s), nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) device_->defer_free(engine_heap().allocate(16), nullptr);
        });
    // The threads must be finished before the blocks are counted, or later allocations would
    // distort the difference. The expected drop is 400 jobs times two blocks.
    for (auto& t : threads) t.join();
    const int64_t blocks = engine_heap().live_blocks();
    for (int i = 0; i < 4; ++i) device_->present(&window_, nullptr);
    EXPECT_EQ(engine_heap().live_blocks(), blocks - 800);  // each job and its block
}

TEST_F(RenderDeviceTest, ParityTexturesSwapTheirObjectsEachPresent) {
    ASSERT_NE(make(default_settings()), nullptr);
    TextureEntry* a = device_->texture(device_->parity_textures[0]);
    TextureEntry* b = device_->texture(device_->parity_textures[1]);
    ASSERT_TRUE(a && b);
    // The pointers are saved before presenting. The entries and their handles stay where they are;
    // the resource and its view move together from one entry to the other.
    gpu::GpuResource* ra = a->resource;
    gpu::GpuResource* rb = b->resource;
    auto* va = a->shader_view;
    device_->present(&window_, nullptr);
    EXPECT_EQ(a->resource, rb);
    EXPECT_EQ(b->resource, ra);
    EXPECT_EQ(b->shader_view, va);
    // Texel (0,0) is green; (1,0) green with alpha; (2,0) magenta. The odd texture is the inverse.
    const uint8_t* even = ra->subresource(0).bytes.data();
    uint32_t t0, t1, t2, o0;
    // Read as little-endian words, the bytes are R, G, B, A from the lowest up: 0x0000FF00 is
    // green with alpha 0. The inverse flips alpha too, giving 0xFFFF00FF.
    std::memcpy(&t0, even, 4);
    std::memcpy(&t1, even + 4, 4);
    std::memcpy(&t2, even + 8, 4);
    std::memcpy(&o0, rb->subresource(0).bytes.data(), 4);
    EXPECT_EQ(t0, 0x0000FF00u);
    EXPECT_EQ(t1, 0xFF00FF00u);
    EXPECT_EQ(t2, 0x00FF00FFu);
    EXPECT_EQ(o0, ~0x0000FF00u);
}

struct LetterboxCase {
    uint32_t width, height;
    bool active;
    float x, y, w, h;
};

class Letterbox : public RenderDeviceTest, public ::testing::WithParamInterface<LetterboxCase> {};

TEST_P(Letterbox, FixesA16By9Viewport) {
    const LetterboxCase& c = GetParam();
    RenderSettings s = default_settings();
    s.letterbox_16_9 = 1;
    ASSERT_NE(make(s, c.width, c.height), nullptr);
    const RenderContext* ctx = device_->immediate;
    EXPECT_EQ(ctx->back_buffer_viewport_active, c.active ? 1 : 0);
    // Without a fixed viewport its fields carry no expectation, so the zeros in the table are not
    // compared.
    if (!c.active) return;
    // Exact float comparison works here because the expected edges and sizes are whole numbers.
    EXPECT_EQ(ctx->back_buffer_viewport.top_left_x, c.x);
    EXPECT_EQ(ctx->back_buffer_viewport.top_left_y, c.y);
    EXPECT_EQ(ctx->back_buffer_viewport.width, c.w);
    EXPECT_EQ(ctx->back_buffer_viewport.height, c.h);
    EXPECT_EQ(ctx->back_buffer_viewport.max_depth, 1.0f);
}

// Sizes and offsets are cut to whole pixels. For 1400 x 800 the height 787.5 becomes 787 and the
// bar (800 - 787) / 2 = 6.5 becomes 6. For 1024 x 768 the height is 576 and each bar 96. The 2560
// x 1080 window is too wide instead: 1080 * 16 / 9 = 1920 leaves 320 on either side.
INSTANTIATE_TEST_SUITE_P(Aspects, Letterbox,
                         ::testing::Values(
                             // Exactly at the first threshold (7:4): bars above and below, 1400 * 9 / 16 = 787.
                             LetterboxCase{1400, 800, true, 0, 6, 1400, 787},
                             LetterboxCase{1024, 768, true, 0, 96, 1024, 576},
                             LetterboxCase{1920, 1080, false, 0, 0, 0, 0},
                             LetterboxCase{2560, 1080, true, 320, 0, 1920, 1080}));

TEST_F(RenderDeviceTest, LetterboxedFrameEndClearsTheWholeBackBufferAndSetsTheFixedViewport) {
    RenderSettings s = default_settings();
    s.letterbox_16_9 = 1;
    ASSERT_NE(make(s, 1024, 768), nullptr);
    GpuControl::clear_log(immediate());
    device_->present(&window_, nullptr);
    const auto& calls = GpuControl::calls(immediate());
    // Clearing a render target view ignores the viewport, so this one clear also covers the bars.
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kClearRenderTargetView), 1u);
    // Guards the fixed index 7 below, the viewport call of the frame end.
    ASSERT_GE(calls.size(), 8u);
    EXPECT_EQ(calls[7].op, GpuCallOp::kRsSetViewports);
    EXPECT_EQ(calls[7].values[1], 96.0f);
    EXPECT_EQ(calls[7].values[3], 576.0f);
}

TEST_F(RenderDeviceTest, BackBufferIsHandedOutOnce) {
    ASSERT_NE(make(default_settings(), 320, 200), nullptr);
    // Flags 9 and the window's size match the back buffer, so the request is answered with its
    // handle, 1, instead of a new texture.
    TextureHandle first = device_->create_texture(test_name("bb"), 9, 320, 200, 1, 1, 0, nullptr, kNoTexture, nullptr);
    EXPECT_EQ(first.value, 1u);
    // While the back buffer is out, the same request has to create a separate texture; two owners
    // of handle 1 would each be able to give it back.
    TextureHandle second = device_->create_texture(test_name("bb"), 9, 320, 200, 1, 1, 0, nullptr, kNoTexture, nullptr);
    EXPECT_NE(second.value, 1u);
    ASSERT_NE(device_->texture(second), nullptr);
    EXPECT_NE(device_->texture(second)->resource, device_->back_buffer->resource);
    // Destroying handle 1 only marks the back buffer as available again. It is not released, so
    // the next matching request receives it once more.
    device_->destroy_texture(first);
    EXPECT_EQ(device_->back_buffer_handed_out, 0);
    EXPECT_EQ(device_->create_texture(test_name("bb"), 9, 320, 200, 1, 1, 0, nullptr, kNoTexture, nullptr).value, 1u);
}

TEST_F(RenderDeviceTest, TextureInfoOfNoHandleIsEmpty) {
    ASSERT_NE(make(default_settings()), nullptr);
    TextureInfo i = device_->texture_info(kNoTexture);
    // Or-ing the fields makes a single nonzero one fail the check.
    EXPECT_EQ(i.width | i.height | i.depth | i.mips | i.array_size | i.format | i.flags | i.multisample, 0u);
    EXPECT_EQ(i.resource, nullptr);
}

TEST_F(RenderDeviceTest, TextureFlagsMapOntoTheDeviceDescription) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Each row pairs requested flags and format with the description that reaches the device.
    // Format 26 gains a depth-stencil binding that its flags never ask for, CPU write access makes
    // the texture dynamic, and CPU read access makes it a staging texture without bindings.
    struct Case {
        uint32_t flags;
        PixelFormat format;
        uint32_t usage, bind, misc, state;
    } cases[] = {
        {kTextureShaderResource, 0, gpu::kUsageDefault, gpu::kBindShaderResource, 0, 1},
        {kTextureRenderTarget | kTextureShaderResource, 0, gpu::kUsageDefault, gpu::kBindRenderTarget | gpu::kBindShaderResource, 0, 3},
        {kTextureShaderResource, 26, gpu::kUsageDefault, gpu::kBindShaderResource | gpu::kBindDepthStencil, 0, 4},
        {kTextureShaderResource | kTextureCpuWrite, 0, gpu::kUsageDynamic, gpu::kBindShaderResource, 0, 1},
        {kTextureCpuRead, 0, gpu::kUsageStaging, 0, 0, 1},
        {kTextureShaderResource | kTextureCube, 0, gpu::kUsageDefault, gpu::kBindShaderResource, gpu::kMiscTextureCube, 1},
        {kTextureRenderTarget | kTextureShaderResource | kTextureMipChain | kTextureGenerateMips, 0, gpu::kUsageDefault,
         gpu::kBindRenderTarget | gpu::kBindShaderResource, gpu::kMiscGenerateMips, 3},
    };
    for (const Case& c : cases) {
        // The mip count is passed as 0: with the mip-chain flag this yields the full chain, 16, 8,
        // 4, 2, 1, which is the 5 checked below.
        TextureHandle h = device_->create_texture(test_name("t"), c.flags, 16, 16, 1, 0, c.format, nullptr, kNoTexture, nullptr);
        ASSERT_NE(h.value, 0) << c.flags;
        const TextureEntry* e = device_->texture(h);
        ASSERT_NE(e->resource, nullptr) << "flags 0x" << std::hex << c.flags;
        const auto& d = static_cast<gpu::GpuTexture2d*>(e->resource)->desc();
        EXPECT_EQ(d.usage, c.usage) << std::hex << c.flags;
        EXPECT_EQ(d.bind_flags, c.bind) << std::hex << c.flags;
        EXPECT_EQ(d.misc_flags, c.misc) << std::hex << c.flags;
        EXPECT_EQ(e->initial_state, c.state) << std::hex << c.flags;
        // Depth and shader views need different formats of the same bits, D32 and R32 float. The
        // texture itself must therefore be typeless, since a typed one could not carry both views.
        if (c.format == 26) {
            ASSERT_NE(e->depth_view, nullptr);
            gpu::DepthStencilViewDesc v;
            e->depth_view->get_desc(&v);
            EXPECT_EQ(v.format, gpu::kFormatD32Float);
            gpu::ShaderResourceViewDesc sv;
            e->shader_view->get_desc(&sv);
            EXPECT_EQ(sv.format, gpu::kFormatR32Float);
            EXPECT_EQ(d.format, gpu::kFormatR32Typeless);
        }
        if (c.flags & kTextureCube) {
            // One cube requested with depth 1 becomes six array slices.
            EXPECT_EQ(d.array_size, 6u);
            gpu::ShaderResourceViewDesc sv;
            e->shader_view->get_desc(&sv);
            EXPECT_EQ(sv.view_dimension, gpu::kSrvTextureCube);
        }
        if (c.flags & kTextureMipChain) {
            EXPECT_EQ(e->mips, 5u);
        }
    }
    // A depth-stencil request on a colour format gives no handle.
    EXPECT_EQ(device_->create_texture(test_name("bad"), kTextureDepthStencil, 4, 4, 1, 1, 0, nullptr, kNoTexture, nullptr).value, 0u);
}

TEST_F(RenderDeviceTest, CompressedInitialDataUsesBlockRows) {
    ASSERT_NE(make(default_settings()), nullptr);
    // An 8 x 8 BC1 image is 2 x 2 blocks of 8 bytes. The row pitch thus covers a row of blocks, 16
    // bytes, and not a row of texels.
    uint8_t blocks[2 * 2 * 8];
    for (size_t i = 0; i < sizeof(blocks); ++i) blocks[i] = static_cast<uint8_t>(i);
    TextureHandle h = device_->create_texture(test_name("bc1"), kTextureShaderResource, 8, 8, 1, 1, 38, blocks, kNoTexture, nullptr);
    const TextureEntry* e = device_->texture(h);
    ASSERT_NE(e->resource, nullptr);
    const gpu::Subresource& s = e->resource->subresource(0);
    EXPECT_EQ(s.row_pitch, 16u);
    EXPECT_EQ(0, std::memcmp(s.bytes.data(), blocks, sizeof(blocks)));
}

TEST_F(RenderDeviceTest, FailedCreationStillGivesAHandleWithoutObjects) {
    ASSERT_NE(make(default_settings()), nullptr);
    GpuControl::fail(GpuDeviceOp::kCreateTexture2d, host::kErrorOutOfMemory);
    TextureHandle h = device_->create_texture(test_name("t"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr, kNoTexture, nullptr);
    // The handle stays valid after the device refuses the texture, so callers have to check the
    // entry's resource as well as the handle.
    ASSERT_NE(h.value, 0u);
    EXPECT_EQ(device_->texture(h)->resource, nullptr);
    EXPECT_EQ(device_->texture(h)->shader_view, nullptr);
    // With no GPU object to protect, the slot is freed at once, without the wait for later frames
    // that a created texture goes through.
    device_->destroy_texture(h);
    EXPECT_EQ(device_->texture(h), nullptr);  // nothing to wait for
}

TEST_F(RenderDeviceTest, TexelsForATextureOfSeveralSubresourcesAreRefused) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Texels describe one subresource; a 4x4 mip chain has 3 and a cube 6, so neither is created.
    uint32_t texels[16 * 6] = {};
    // The unchanged count shows that the requests are turned down before the device is asked, not
    // by a failed creation.
    const uint64_t creates = GpuControl::call_count(GpuDeviceOp::kCreateTexture2d);
    TextureHandle chain =
        device_->create_texture(test_name("chain"), kTextureShaderResource | kTextureMipChain, 4, 4, 1, 0, 0, texels, kNoTexture, nullptr);
    TextureHandle cube = device_->create_texture(test_name("cube"), kTextureShaderResource | kTextureCube, 4, 4, 1, 1, 0, texels,
                                                 kNoTexture, nullptr);
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kCreateTexture2d), creates);
    for (TextureHandle h : {chain, cube}) {
        ASSERT_NE(h.value, 0u);
        EXPECT_EQ(device_->texture(h)->resource, nullptr);
        EXPECT_EQ(device_->texture(h)->shader_view, nullptr);
    }
    // The entry is filled in although nothing was created: 4, 2, 1 makes three mips.
    EXPECT_EQ(device_->texture(chain)->mips, 3u);
    // One mip and one slice with texels is created from them.
    TextureHandle flat = device_->create_texture(test_name("flat"), kTextureShaderResource, 4, 4, 1, 1, 0, texels, kNoTexture, nullptr);
    ASSERT_NE(device_->texture(flat)->resource, nullptr);
    for (TextureHandle h : {chain, cube, flat}) device_->destroy_texture(h);
}

TEST_F(RenderDeviceTest, AliasViewsOneSliceOfItsParent) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Four slices of 32 x 32 with a mip count of 0, which gives the full chain of 6 levels.
    TextureHandle parent = device_->create_texture(test_name("arr"), kTextureRenderTarget | kTextureShaderResource |
                                                                          kTextureArray | kTextureMipChain,
                                                   32, 32, 4, 0, 0, nullptr, kNoTexture, nullptr);
    // The alias starts at slice 2 and mip 1. Width and height are given at the parent's full size,
    // so 32 becomes 16 in the entry, and the request for 9 mips is cut to the 5 that remain.
    TextureHandle alias = device_->create_texture_alias(test_name("slice"), parent, 2, 1,
                                                        kTextureRenderTarget | kTextureShaderResource, 32, 32, 9, 0, kNoTexture);
    const TextureEntry* e = device_->texture(alias);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 16u);
    EXPECT_EQ(e->mips, 5u);  // clamped to the parent's 6 mips from mip 1
    EXPECT_EQ(e->flags & kTextureAlias, kTextureAlias);
    EXPECT_EQ(e->parent, parent);
    // The alias has no storage of its own, so its memory counts as 0; the parent already accounts
    // for it.
    EXPECT_EQ(e->memory_estimate, 0u);
    ASSERT_NE(e->target_view, nullptr);
    EXPECT_EQ(e->target_view->first_slice(), 2u);
    EXPECT_EQ(e->target_view->first_mip(), 1u);
    EXPECT_EQ(e->target_view->slice_count(), 1u);
    device_->destroy_texture(alias);
    device_->destroy_texture(parent);
}

TEST_F(RenderDeviceTest, BufferHandlesAreHandedOutInOrderAndReusedLastInFirstOut) {
    ASSERT_NE(make(default_settings()), nullptr);
    BufferFormatDesc none{};
    auto make_buffer = [&] { return device_->create_buffer(test_name("b"), nullptr, 100, kBufferVertex, 0, none, kNoBuffer); };
    const int64_t memory = device_->gpu_memory();
    EXPECT_EQ(make_buffer().value, 1u);
    // The 100-byte buffer is charged as 65536 bytes, like the small texture above.
    EXPECT_EQ(device_->gpu_memory(), memory + 65536);
    EXPECT_EQ(make_buffer().value, 2u);
    EXPECT_EQ(make_buffer().value, 3u);
    // Freed as 2 then 3, the slots come back as 3 then 2. No present lies in between, so a
    // buffer's handle can be reused straight away, unlike that of a created texture.
    device_->destroy_buffer(BufferHandle(2));
    device_->destroy_buffer(BufferHandle(3));
    EXPECT_EQ(make_buffer().value, 3u);
    EXPECT_EQ(make_buffer().value, 2u);
}

TEST_F(RenderDeviceTest, BufferFlagsMapOntoTheDeviceDescription) {
    ASSERT_NE(make(default_settings()), nullptr);
    // Each row lists a request and the description expected from it. The last format member is the
    // element stride, which reaches the device only for the structured buffer; indirect arguments
    // get a stride of 4 without asking. View flags say which views must exist, and a plain vertex
    // buffer has neither.
    struct Case {
        uint32_t bind, access;
        BufferFormatDesc format;
        uint32_t usage, cpu, d3d_bind, misc, stride;
        bool srv, uav;
    } cases[] = {
        {kBufferVertex, 0, {}, gpu::kUsageDefault, 0, gpu::kBindVertexBuffer, 0, 0, false, false},  // no data: GPU read + CPU write default
        {kBufferVertex, 0x14, {}, gpu::kUsageDynamic, gpu::kCpuAccessWrite, gpu::kBindVertexBuffer, 0, 0, false, false},
        {kBufferShaderResource | kBufferStructured, 0, {2, 0, 16}, gpu::kUsageDefault, 0, gpu::kBindShaderResource,
         gpu::kMiscBufferStructured, 16, true, false},
        {kBufferShaderResource | kBufferUnorderedAccess | kBufferRaw, 0, {}, gpu::kUsageDefault, 0,
         gpu::kBindShaderResource | gpu::kBindUnorderedAccess, gpu::kMiscBufferAllowRawViews, 0, true, true},
        {kBufferShaderResource, 0, {1, 44, 0}, gpu::kUsageDefault, 0, gpu::kBindShaderResource, 0, 0, true, false},
        {kBufferIndirectArgs | kBufferUnorderedAccess | kBufferRaw, 0, {}, gpu::kUsageDefault, 0, gpu::kBindUnorderedAccess,
         gpu::kMiscBufferAllowRawViews | gpu::kMiscDrawIndirectArgs, 4, false, true},
    };
    for (const Case& c : cases) {
        // 256 bytes is a multiple of the 16-byte stride, as a structured buffer requires.
        BufferHandle h = device_->create_buffer(test_name("b"), nullptr, 256, c.bind, c.access, c.format, kNoBuffer);
        const BufferEntry* e = device_->buffer(h);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->buffer, nullptr) << std::hex << c.bind;
        const gpu::BufferDesc& d = e->buffer->desc();
        EXPECT_EQ(d.usage, c.usage) << std::hex << c.bind;
        EXPECT_EQ(d.cpu_access_flags, c.cpu) << std::hex << c.bind;
        EXPECT_EQ(d.bind_flags, c.d3d_bind) << std::hex << c.bind;
        EXPECT_EQ(d.misc_flags, c.misc) << std::hex << c.bind;
        EXPECT_EQ(d.structure_byte_stride, c.stride) << std::hex << c.bind;
        EXPECT_EQ(e->shader_view != nullptr, c.srv) << std::hex << c.bind;
        EXPECT_EQ(e->unordered_view != nullptr, c.uav) << std::hex << c.bind;
    }
}

TEST_F(RenderDeviceTest, CpuOnlyBufferKeepsItsBytesOnTheHeap) {
    ASSERT_NE(make(default_settings()), nullptr);
    const char data[8] = "payload";
    // Without bind flags there is no GPU buffer and no charge to GPU memory; the bytes live in
    // cpu_block instead. The size of 8 includes the terminator, which the string comparison below
    // depends on.
    BufferHandle h = device_->create_buffer(test_name("cpu"), data, 8, 0, 0, BufferFormatDesc{}, kNoBuffer);
    const BufferEntry* e = device_->buffer(h);
    EXPECT_EQ(e->bind_flags, 0u);
    EXPECT_EQ(e->memory_estimate, 0u);
    EXPECT_STREQ(static_cast<const char*>(e->cpu_block), "payload");
    device_->destroy_buffer(h);
}

TEST_F(RenderDeviceTest, ConstantBufferRecreatedWithoutDataKeepsItsGpuBuffer) {
    ASSERT_NE(make(default_settings()), nullptr);
    ConstantBufferHandle h = device_->create_constant_buffer(test_name("cb"), nullptr, 20, 0, kNoConstantBuffer);
    ASSERT_NE(h, kNoConstantBuffer);
    ConstantBufferRecord* r = device_->constant_buffer(h);
    ASSERT_NE(r, nullptr);
    // Constant buffer sizes are multiples of 16 bytes, so 20 is rounded up to 32.
    EXPECT_EQ(r->size, 32u);
    EXPECT_EQ(r->flags, 12u);
    gpu::GpuBuffer* b = r->buffer;
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->desc().usage, gpu::kUsageDynamic);
    EXPECT_EQ(b->desc().cpu_access_flags, gpu::kCpuAccessWrite);
    // 30 bytes also round to 32, so the existing GPU buffer still fits and is kept under the same
    // handle.
    EXPECT_EQ(device_->create_constant_buffer(test_name("cb"), nullptr, 30, 12, h), h);
    EXPECT_EQ(device_->constant_buffer(h)->buffer, b);
    const uint8_t data[48] = {7};
    EXPECT_EQ(device_->create_constant_buffer(test_name("cb"), data, 48, 12, h), h);
    // With new data and a larger size only the handle is promised to stay; the buffer behind it
    // may be another one, hence the check for non-null alone.
    EXPECT_NE(device_->constant_buffer(h)->buffer, nullptr);
    EXPECT_EQ(device_->constant_buffer(h)->shadow()[0], 7);
    device_->destroy_constant_buffer(h);
    EXPECT_EQ(device_->constant_buffer(h), nullptr);
}

TEST_F(RenderDeviceTest, ResourceSetsCopyTheirSourcesAndPadWithZero) {
    ASSERT_NE(make(default_settings()), nullptr);
    const uint16_t src[3] = {5, 6, 7};
    // Four entries are asked for but three sources given, so the last one must read as 0.
    ResourceSetHandle h = device_->create_resource_set(4, 3, src, kNoResourceSet);
    ResourceSetRecord* r = device_->resource_set(h);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, 4u);
    EXPECT_EQ(r->handles()[2], 7u);
    EXPECT_EQ(r->handles()[3], 0u);
    // Recreating under an existing handle may change the count: the same handle now names a set of
    // two.
    EXPECT_EQ(device_->create_resource_set(2, 1, src, h), h);
    EXPECT_EQ(device_->resource_set(h)->count, 2u);
    device_->destroy_resource_set(h);
}

TEST_F(RenderDeviceTest, DefaultStateBlockNamesBlendDepthAndRasterizer) {
    ASSERT_NE(make(default_settings()), nullptr);
    RenderStateKeyFields f = render_key_unpack(device_->default_block->key);
    // The key stores ids counted from 1, with 0 for an unset part such as the program here. Id 1
    // therefore belongs to element 0 of the value tables read below.
    EXPECT_EQ(f.blend, 1u);
    EXPECT_EQ(f.depth_stencil, 1u);
    EXPECT_EQ(f.rasterizer, 1u);
    EXPECT_EQ(f.program, 0u);
    EXPECT_EQ(device_->default_state->combined->key, device_->default_block->key);
    const DepthStencilKeyValue& ds = device_->depth_stencil_keys.value<DepthStencilKeyValue>(0);
    gpu::DepthStencilDesc d;
    ds.state->get_desc(&d);
    // The default depth test passes equal or larger values, so nearer surfaces are expected to
    // carry the larger depth.
    EXPECT_EQ(d.depth_func, gpu::kComparisonGreaterEqual);
    EXPECT_EQ(d.depth_write_mask, gpu::kDepthWriteAll);
    const RasterizerValue& rv = device_->rasterizers.value<RasterizerValue>(0);
    gpu::RasterizerDesc r;
    // A rasterizer entry holds several variants of one description; number 3 is the one with both
    // scissor and multisampling turned on.
    rv.variants[3]->get_desc(&r);
    EXPECT_EQ(r.cull_mode, gpu::kCullBack);
    EXPECT_EQ(r.fill_mode, gpu::kFillSolid);
    EXPECT_EQ(r.scissor_enable, 1);
    EXPECT_EQ(r.multisample_enable, 1);
    EXPECT_EQ(r.front_counter_clockwise, 1);
    EXPECT_EQ(r.depth_clip_enable, 1);
}

TEST_F(RenderDeviceTest, ResourceCreationMakesExactlyTheDeviceCallsItNeeds) {
    ASSERT_NE(make(default_settings()), nullptr);
    // The positions are texture, shader view, target view, depth view, unordered view; the
    // expected lists below rely on this order.
    auto counts = [] {
        return std::vector<uint64_t>{GpuControl::call_count(GpuDeviceOp::kCreateTexture2d),
                                     GpuControl::call_count(GpuDeviceOp::kCreateShaderResourceView),
                                     GpuControl::call_count(GpuDeviceOp::kCreateRenderTargetView),
                                     GpuControl::call_count(GpuDeviceOp::kCreateDepthStencilView),
                                     GpuControl::call_count(GpuDeviceOp::kCreateUnorderedAccessView)};
    };
    auto delta = [&](const std::vector<uint64_t>& before) {
        std::vector<uint64_t> now = counts();
        for (size_t i = 0; i < now.size(); ++i) now[i] -= before[i];
        return now;
    };
    std::vector<uint64_t> before = counts();
    device_->create_texture(test_name("rt"), kTextureRenderTarget | kTextureShaderResource, 8, 8, 1, 1, 0, nullptr, kNoTexture, nullptr);
    EXPECT_EQ(delta(before), (std::vector<uint64_t>{1, 1, 1, 0, 0}));
    before = counts();
    device_->create_texture(test_name("depth"), kTextureShaderResource, 8, 8, 1, 1, 24, nullptr, kNoTexture, nullptr);
    // Format 24 brings a depth view along even though only shader access was requested.
    EXPECT_EQ(delta(before), (std::vector<uint64_t>{1, 1, 0, 1, 0}));
    before = counts();
    device_->create_texture(test_name("uav"), kTextureUnorderedAccess, 8, 8, 1, 1, 44, nullptr, kNoTexture, nullptr);
    EXPECT_EQ(delta(before), (std::vector<uint64_t>{1, 0, 0, 0, 1}));
    before = counts();
    device_->create_texture(test_name("borrowed"), kTextureBorrowed | kTextureShaderResource, 8, 8, 1, 1, 0, nullptr, kNoTexture, nullptr);
    // A borrowed texture reserves an entry without touching the device, so no creation call of any
    // kind may appear.
    EXPECT_EQ(delta(before), (std::vector<uint64_t>{0, 0, 0, 0, 0}));
}

TEST_F(RenderDeviceTest, PooledContextsAreResetAsTheirKindAsks) {
    ASSERT_NE(make(default_settings()), nullptr);
    // The logs are read straight after creation, before any context has been used, so they show
    // nothing but the initial reset.
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GpuControl::ops(device_->context_pool->graphics.contexts[i]->context),
                  (std::vector<GpuCallOp>{GpuCallOp::kClearState}));
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(GpuControl::ops(device_->context_pool->compute.contexts[i]->context),
                  (std::vector<GpuCallOp>{GpuCallOp::kClearState}));
        EXPECT_TRUE(GpuControl::ops(device_->context_pool->small.contexts[i]->context).empty());
    }
    // Context indices run from 1 in creation order: graphics, small, compute.
    EXPECT_EQ(device_->context_pool->graphics.contexts[0]->context_index, 1u);
    EXPECT_EQ(device_->context_pool->small.contexts[0]->context_index, 4u);
    EXPECT_EQ(device_->context_pool->compute.contexts[1]->context_index, 7u);
    // 4 MiB x latency 2 x 7 contexts are counted up front.
    EXPECT_GE(device_->gpu_memory(), int64_t{4 << 20} * 2 * 7);
}

TEST_F(RenderDeviceTest, RasterizerVariantsAreCreatedOnceAcrossThreads) {
    ASSERT_NE(make(default_settings()), nullptr);
    const uint64_t before = GpuControl::call_count(GpuDeviceOp::kCreateRasterizerState);
    RasterizerDesc r{};
    r.cull = 1;
    r.fill = 2;
    r.slope_scaled_depth_bias = 1.5f;
    uint32_t ids[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            RenderStateBuilder b{};
            b.device = device_;
            ids[t] = b.rasterizer_id(r);
        });
    for (auto& t : threads) t.join();
    for (uint32_t id : ids) EXPECT_EQ(id, ids[0]);
    // One rasterizer has four variants, so four creations mean that a single thread built the
    // entry and the others found it. A second build would raise the count to 8.
    EXPECT_EQ(GpuControl::call_count(GpuDeviceOp::kCreateRasterizerState), before + 4);
}

TEST_F(RenderDeviceTest, CubeAliasOfACubeArrayViewsOneWholeCube) {
    ASSERT_NE(make(default_settings()), nullptr);
    TextureHandle parent = device_->create_texture(test_name("cubes"), kTextureShaderResource | kTextureRenderTarget |
                                                                           kTextureCube | kTextureArray,
                                                   16, 16, 2, 1, 0, nullptr, kNoTexture, nullptr);
    ASSERT_NE(device_->texture(parent)->resource, nullptr);
    // The depth of 2 counts cubes, and each has six faces.
    EXPECT_EQ(device_->texture(parent)->resource->array_size(), 12u);
    // For a cube alias the slice argument also counts cubes, so 1 selects the faces from 6 to 11.
    TextureHandle alias = device_->create_texture_alias(test_name("cube 1"), parent, 1, 0,
                                                        kTextureShaderResource | kTextureRenderTarget | kTextureCube, 16, 16, 1,
                                                        0, kNoTexture);
    const TextureEntry* e = device_->texture(alias);
    ASSERT_NE(e->shader_view, nullptr);
    gpu::ShaderResourceViewDesc v;
    e->shader_view->get_desc(&v);
    // A plain cube view in Direct3D 11 has no field for a first face, so even a single cube inside
    // an array needs the cube-array view.
    EXPECT_EQ(v.view_dimension, gpu::kSrvTextureCubeArray);
    EXPECT_EQ(v.range[2], 6u);  // first face
    EXPECT_EQ(v.range[3], 1u);  // one cube
    ASSERT_NE(e->target_view, nullptr);
    EXPECT_EQ(e->target_view->first_slice(), 6u);
    // The target view counts faces, hence 6, where the shader view above counts whole cubes, hence
    // 1.
    EXPECT_EQ(e->target_view->slice_count(), 6u);
}

TEST_F(RenderDeviceTest, DestructionGivesBackEveryHeapBlock) {
    // A first device warms the process-wide name pool.
    RenderDevice::destroy(make(default_settings()));
    device_ = nullptr;
    // Counted only after the first device is gone, so names kept for the life of the process are
    // already part of the baseline.
    const int64_t blocks = engine_heap().live_blocks();
    ASSERT_NE(make(default_settings()), nullptr);
    TextureHandle t = device_->create_texture(test_name("t"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr, kNoTexture, nullptr);
    // The buffer, the constant buffer and the resource set are never destroyed by the test, so the
    // device has to free them when it goes.
    device_->create_buffer(test_name("b"), nullptr, 64, 0, 0, BufferFormatDesc{}, kNoBuffer);
    device_->create_constant_buffer(test_name("c"), nullptr, 64, 0, kNoConstantBuffer);
    const uint16_t set[1] = {resource_slot(t)};
    device_->create_resource_set(1, 1, set, kNoResourceSet);
    device_->destroy_texture(t);  // still waiting for its frame when the device goes
    // The texture was released in frame 0 and comes due at frame 3. A single present leaves its
    // job queued, which makes destruction deal with pending work.
    device_->present(&window_, nullptr);
    RenderDevice::destroy(device_);
    device_ = nullptr;
    EXPECT_EQ(engine_heap().live_blocks(), blocks);
}
