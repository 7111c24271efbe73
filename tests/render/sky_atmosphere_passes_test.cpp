// The sky atmosphere feature's recorded passes: what each frame runs on the device, by the call
// log and the per-draw pipeline snapshots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "geometry/random.h"
#include "host/testing/thread_control.h"
#include "host/thread/thread.h"
#include "script/binding/time_ids.h"

#include "render/sky_atmosphere.h"
#include "tests/render/execution_fixture.h"

namespace {

using Sky = SkyAtmosphereFeature;

// A library with the sky technique (six passes, program i for pass i), the scattering technique
// (one pass) and the noise technique (four passes: volume A, volume B, small map, large map).
ShaderLibraryWriter sky_library() {
    ShaderLibraryWriter w;
    w.add_shader(kLibraryPixel, {'p', 's'});
    w.add_shader(kLibraryVertex, {'v', 's'});
    w.add_shader(kLibraryCompute, {'c', 's'});
    const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(16, 0));
    ShaderLibraryWriter::Technique sky;
    sky.name = Sky::kSkyTechnique;
    sky.layouts = {{"Atmosphere", 0, cb, {}}, {"Layer", 1, cb, {}}, {"Scale", 2, cb, {}}, {"Time", 3, cb, {}}};
    sky.groups = {{"Tables", 0, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"e", 4}}},
                  {"Noise", 1, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}},
                  {"Composite", 2, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}}}};
    for (int32_t p = 0; p < 6; ++p) {
        w.add_program(ShaderLibraryWriter::make_program(0, 0));
        sky.passes.push_back({{0, p}});
    }
    w.add_technique(sky);
    ComputeProgram cp{};
    cp.shader = 0;
    for (int i = 0; i < 5; ++i) w.add_compute_program(cp);
    ShaderLibraryWriter::Technique scattering;
    scattering.name = Sky::kScatteringTechnique;
    scattering.passes = {{{0, 0}}};
    scattering.groups = {{"ScatteringInput", 0, {{"a", 0}}}, {"ScatteringOutput", 1, {{"a", 0}}}};
    w.add_technique(scattering, true);
    ShaderLibraryWriter::Technique noise;
    noise.name = Sky::kNoiseTechnique;
    noise.passes = {{{0, 1}}, {{0, 2}}, {{0, 3}}, {{0, 4}}};
    noise.layouts = {{"MapParams", 0, cb, {}}};
    noise.groups = {{"NoiseOutput", 0, {{"a", 0}, {"b", 1}, {"c", 2}}}, {"MapOutput", 1, {{"a", 0}}}};
    w.add_technique(noise, true);
    return w;
}

class SkyPassTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_GE(load_library(sky_library()), 0);
        target_ = device_->create_texture(test_name("target"), 3, 64, 32, 1, 1, 22, nullptr, kNoTexture, nullptr);
        ASSERT_NE(target_.value, 0);
    }
    void TearDown() override {
        sky_.release(device_);
        device_->destroy_texture(target_);
        ExecutionTest::TearDown();
    }
    struct Frame {
        size_t draws, dispatches, mips;
        std::vector<std::vector<uint64_t>> groups;
    };
    Frame frame() {
        gpu::GpuControl::clear_log(immediate());
        const uint16_t viewport[4] = {0, 64, 0, 32};
        sky_.render_layer(ctx(), kNoTexture, viewport);
        sky_.render(ctx(), target_, viewport);
        Frame f{gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kDraw), gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kDispatch),
                gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kGenerateMips), {}};
        for (const gpu::GpuCall& c : gpu::GpuControl::calls(immediate()))
            if (c.op == gpu::GpuCallOp::kDispatch) f.groups.push_back({c.args[0], c.args[1], c.args[2]});
        return f;
    }
    Sky sky_;
    TextureHandle target_ = kNoTexture;
};

TEST_F(SkyPassTest, FramesRecomputeOnlyWhatChanged) {
    gpu::GpuControl::clear_log(immediate());
    sky_.create(device_, 1, 64, 32);
    // Creation clears five colour targets (two histories, quarter sky, two layers) and the depth.
    EXPECT_EQ(gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kClearRenderTargetView), 5u);
    EXPECT_EQ(gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kClearDepthStencilView), 1u);
    ASSERT_TRUE(sky_.created);
    // First frame: noise A, B, small map, large map and multiple scattering; layer, transmittance,
    // sky view, quarter atmosphere and composite; the mips of both noise volumes.
    const Frame first = frame();
    EXPECT_EQ(first.dispatches, 5u);
    const std::vector<std::vector<uint64_t>> groups = {{16, 16, 128}, {4, 4, 32}, {16, 16, 1}, {64, 64, 1}, {32, 32, 1}};
    EXPECT_EQ(first.groups, groups);
    EXPECT_EQ(first.mips, 2u);
    EXPECT_EQ(first.draws, 5u);
    EXPECT_FALSE(sky_.regenerate_noise || sky_.regenerate_map || sky_.tables_dirty || sky_.sky_view_dirty);

    // Unchanged sun and haze: layer, quarter atmosphere and composite only.
    const Frame second = frame();
    EXPECT_EQ(second.dispatches, 0u);
    EXPECT_EQ(second.mips, 0u);
    EXPECT_EQ(second.draws, 3u);

    // A sun change: the sky view again, no transmittance or scattering.
    SkyAtmosphereBlock block{};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float sun[4] = {0.0f, 0.7f, 0.7f, 0.0f};
    const float camera[3] = {0.0f, 10.0f, 0.0f};
    sky_.fill_atmosphere_block(block, identity, sun, camera);
    const Frame moved = frame();
    EXPECT_EQ(moved.dispatches, 0u);
    EXPECT_EQ(moved.draws, 4u);
    const auto& snaps = gpu::GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 4u);
    // Layer at the quarter size, then the sky view at the table size.
    EXPECT_EQ(snaps[0].state.viewports[0].width, 16.0f);
    EXPECT_EQ(snaps[0].state.viewports[0].height, 8.0f);
    EXPECT_EQ(snaps[1].state.viewports[0].width, 192.0f);
    EXPECT_EQ(snaps[1].state.viewports[0].height, 108.0f);

    // A haze change: all three tables.
    sky_.set_haze(1.5f);
    const Frame hazy = frame();
    EXPECT_EQ(hazy.dispatches, 1u);
    EXPECT_EQ(hazy.draws, 5u);
}

TEST_F(SkyPassTest, BlocksAndSlotSetsAreFoundAndFilled) {
    // 2.5 s after the clock's base: seed 2,500,000 microseconds.
    const PerfClockBase saved = perf_clock_base();
    host::testing::use_virtual_clock(1000);
    perf_clock_set_base(1000, host::perf_frequency());
    host::testing::advance_virtual_clock(25000000);
    sky_.create(device_, 1, 64, 32);
    for (uint32_t b = 0; b < Sky::kBlockCount; ++b) {
        SCOPED_TRACE(b);
        EXPECT_NE(sky_.blocks[b].handle, kNoConstantBuffer);
        EXPECT_EQ(sky_.blocks[b].size, (Sky::kBlockSizes[b] + 15) & ~15u);  // whole registers
    }
    for (uint32_t i = 0; i < Sky::kSetCount; ++i) EXPECT_NE(sky_.sets[i].set, kNoResourceSet) << i;
    const TextureHandle given = texture();
    const uint16_t viewport[4] = {0, 64, 0, 32};
    sky_.render_layer(ctx(), given, viewport);
    // The layer's tables: transmittance, multiple scattering, the given texture, sky view, volume.
    const std::vector<uint16_t> tables(sky_.sets[Sky::kSetTables].handles, sky_.sets[Sky::kSetTables].handles + 5);
    const std::vector<uint16_t> want = {sky_.textures[Sky::kTransmittance].value, sky_.textures[Sky::kMultiScattering].value,
                                        given.value, sky_.textures[Sky::kSkyView].value,
                                        sky_.textures[Sky::kAerialPerspective].value};
    EXPECT_EQ(tables, want);
    sky_.render(ctx(), target_, viewport);
    host::testing::use_real_clock();
    perf_clock_set_base(saved.base, saved.frequency);

    // The map's random word from one generator step of the seed.
    float random;
    std::memcpy(&random, sky_.blocks[Sky::kBlockMap].data + 16, 4);
    EXPECT_FLOAT_EQ(random, static_cast<float>(lcg31_step(2500000) / 2147483648.0));
    EXPECT_NE(lcg31_step(2500000), lcg31_step(2500001));
    // Composite of frame 0 (history 0): history 1, quarter sky, layer 1, layer 0.
    const uint16_t* c = sky_.sets[Sky::kSetComposite].handles;
    EXPECT_EQ(c[0], sky_.textures[Sky::kHistory1].value);
    EXPECT_EQ(c[1], sky_.textures[Sky::kQuarterSky].value);
    EXPECT_EQ(c[2], sky_.textures[Sky::kLayer1].value);
    EXPECT_EQ(c[3], sky_.textures[Sky::kLayer0].value);
    const uint16_t* n = sky_.sets[Sky::kSetNoise].handles;
    EXPECT_EQ(n[2], sky_.textures[Sky::kLargeMap].value);
    device_->destroy_texture(given);
}

TEST_F(SkyPassTest, UpdateUploadsTheTimeAndLayerBlocks) {
    sky_.create(device_, 2, 64, 32);
    // View: identity rotation with a translation; projection diag(2, 3, 1, 1).
    const float view1[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const float view2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, -9, 3, 1, 1};
    const float proj[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float camera[3] = {0, 10, 0};
    const uint16_t first_target[4] = {0, 64, 0, 32};
    const uint16_t second_target[4] = {0, 128, 0, 64};
    sky_.update(ctx(), 0.016f, view1, proj, camera, nullptr, first_target);
    SkyLayerBlock l;
    std::memcpy(&l, sky_.blocks[Sky::kBlockLayer].data, sizeof(l));
    EXPECT_FLOAT_EQ(l.inverse_target[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(l.inverse_target[1], 1.0f / 32);
    EXPECT_FLOAT_EQ(l.inverse_quarter[0], 1.0f / 16);
    EXPECT_FLOAT_EQ(l.divisor, 4.0f);
    int32_t steps[2];
    std::memcpy(steps, sky_.blocks[Sky::kBlockTime].data + 56, 8);
    EXPECT_EQ(steps[0], 74);
    EXPECT_EQ(steps[1], 106);

    // Next frame: the camera-relative view-projection goes from diag(2, 3, 1, 1) to
    // diag(4, 6, 2, 1), so the reprojection is diag(1/2, 1/2, 1/2, 1); the translations play no part.
    sky_.render_layer(ctx(), kNoTexture, second_target);
    sky_.render(ctx(), target_, second_target);
    sky_.update(ctx(), 0.016f, view2, proj, camera, nullptr, second_target);
    std::memcpy(&l, sky_.blocks[Sky::kBlockLayer].data, sizeof(l));
    const float want[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(l.reprojection[i], want[i], 1e-6f) << i;
    EXPECT_EQ(l.jitter_index[0], 1);
    EXPECT_EQ(l.jitter_index[1], 1);
    EXPECT_FLOAT_EQ(l.jitter[0], Sky::jitter_table()[1][0]);
    EXPECT_FLOAT_EQ(l.inverse_target[0], 1.0f / 128);
    EXPECT_FLOAT_EQ(l.inverse_previous_target[0], 1.0f / 64);
    EXPECT_FLOAT_EQ(l.inverse_previous_target[1], 1.0f / 32);

    const float value[2] = {0.75f, 0.5f};
    sky_.set_render_scale(0.5f, 0.25f);
    sky_.upload_scale(ctx(), value);
    float scale[4];
    std::memcpy(scale, sky_.blocks[Sky::kBlockScale].data, sizeof(scale));
    EXPECT_EQ(scale[0], 0.5f);
    EXPECT_EQ(scale[1], 0.25f);
    EXPECT_EQ(scale[2], 0.75f);
    EXPECT_EQ(scale[3], 0.5f);
}

TEST_F(SkyPassTest, SixteenFramesCycleJitterAndHistory) {
    sky_.create(device_, 0, 64, 32);
    const void* last_history = nullptr;
    const void* last_layer = nullptr;
    for (int32_t f = 0; f < 16; ++f) {
        EXPECT_EQ(sky_.jitter_index(), f);
        EXPECT_EQ(sky_.history_index, f & 1);
        frame();
        // The composite writes the caller's target and the history of this frame.
        const auto& snaps = gpu::GpuControl::snapshots(immediate());
        ASSERT_FALSE(snaps.empty());
        const gpu::PipelineState& s = snaps.back().state;
        EXPECT_NE(s.render_targets[0], nullptr);
        EXPECT_NE(s.render_targets[1], nullptr);
        // History and layer targets alternate from frame to frame.
        EXPECT_NE(s.render_targets[1], last_history);
        last_history = s.render_targets[1];
        EXPECT_NE(snaps.front().state.render_targets[0], last_layer);
        last_layer = snaps.front().state.render_targets[0];
        EXPECT_EQ(snaps.back().state.viewports[0].width, 64.0f);
    }
    EXPECT_EQ(sky_.jitter_index(), 0);
    EXPECT_EQ(sky_.frame_counter, 16);
}

TEST_F(SkyPassTest, NothingRunsBeforeCreateOrAfterRelease) {
    const uint16_t viewport[4] = {0, 64, 0, 32};
    gpu::GpuControl::clear_log(immediate());
    sky_.render_layer(ctx(), kNoTexture, viewport);
    sky_.render(ctx(), target_, viewport);
    sky_.render_into_pass(ctx(), target_, kNoTexture, viewport);
    EXPECT_TRUE(gpu::GpuControl::calls(immediate()).empty());
    EXPECT_EQ(sky_.frame_counter, 0);

    const int64_t live = gpu::GpuControl::live_objects();
    sky_.create(device_, 2, 64, 32);
    frame();
    sky_.release(device_);
    gpu::GpuControl::clear_log(immediate());
    sky_.render(ctx(), target_, viewport);
    EXPECT_TRUE(gpu::GpuControl::calls(immediate()).empty());
    // Releases run after the frames in flight; then no device object of the feature is left.
    for (uint32_t i = 0; i < device_->frame_latency + 2; ++i) device_->present(&window_, nullptr);
    EXPECT_EQ(gpu::GpuControl::live_objects(), live);
}

TEST_F(SkyPassTest, IntoPassDrawsTheSkyViewAndTheSkyOnTheCallersTargets) {
    sky_.create(device_, 1, 64, 32);
    frame();
    const uint16_t viewport[4] = {0, 64, 0, 32};
    gpu::GpuControl::clear_log(immediate());
    sky_.render_into_pass(ctx(), target_, kNoTexture, viewport);
    EXPECT_EQ(gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kDispatch), 0u);
    const auto& snaps = gpu::GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 2u);  // sky view, then the sky
    EXPECT_EQ(snaps[0].state.viewports[0].width, 192.0f);
    EXPECT_EQ(snaps[1].state.viewports[0].width, 64.0f);
    EXPECT_EQ(snaps[1].state.depth_stencil_view, nullptr);
}

}  // namespace
