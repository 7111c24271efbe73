// Texture region copies and single-draw passes on the headless device.
#include <cstring>

#include "game/data/rig/texture_region.h"
#include "platform/render/fullscreen_resources.h"
#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Both inclusive ends are scaled from the reference resolution to a 64x32 texture, and the size is
// then taken as end - start + 1. In the third case x 4 to 7 on a width of 32 becomes 8 to 14,
// which is 7 pixels wide and not 8, because the ends are mapped rather than the span.
TEST(TextureRegionPixels, MapsTheReferenceResolutionToTheTexture) {
    const struct {
        // Inputs pair the ends by axis (x0, x1, y0, y1), while the expected value lists corners
        // first (x0, y0, x1, y1) and then the size. Mixing the two orders would still compile.
        int32_t rw, rh, x0, x1, y0, y1;
        TextureRegionPixels expected;
    } cases[] = {
        {64, 32, 0, 63, 0, 31, {0, 0, 63, 31, 64, 32}},   // the whole texture
        {64, 32, 0, 0, 0, 0, {0, 0, 0, 0, 1, 1}},         // one pixel
        {32, 16, 4, 7, 2, 3, {8, 4, 14, 6, 7, 3}},        // half the resolution: twice the pixels
        {128, 64, 10, 20, 10, 20, {5, 5, 10, 10, 6, 6}},  // double: rounded half
    };
    for (const auto& c : cases) {
        const TextureRegionPixels p = texture_region_pixels(64, 32, c.rw, c.rh, c.x0, c.x1, c.y0, c.y1);
        EXPECT_EQ(p.x0, c.expected.x0) << c.rw;
        EXPECT_EQ(p.y0, c.expected.y0) << c.rw;
        EXPECT_EQ(p.x1, c.expected.x1) << c.rw;
        EXPECT_EQ(p.y1, c.expected.y1) << c.rw;
        EXPECT_EQ(p.width, c.expected.width) << c.rw;
        EXPECT_EQ(p.height, c.expected.height) << c.rw;
    }
}

// Programs 2 and 3 sample resource slots 0-2 (registers 0, 2, 4) with pixel shaders 0 and 1.
GraphicsProgram sampling_program(int32_t pixel) {
    GraphicsProgram p = test_program(pixel);
    // Bits 0 to 2: the three resource slots the program samples.
    p.resource_set_masks[0] = 0x7;
    p.resource_set_union = 0x7;
    p.resource_set_bases = 0x210;
    p.resource_set_counts = 0;
    // 0x15 sets bits 0, 2 and 4, the registers those slots map to. The tests below index
    // shader_resources by register, not by slot.
    p.shader_resource_masks[0] = 0x15;
    return p;
}

// Loads a library holding the resample and pass techniques, makes a 64x32 source and opens an
// arena scope for the passes. Tests of render_pass_to_texture also call share_pass_program first,
// since that path takes its program from the shared full-screen state.
class TextureRegionTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ShaderLibraryWriter w = test_library_writer();
        const uint32_t p0 = w.add_program(sampling_program(0));
        const uint32_t p1 = w.add_program(sampling_program(1));
        // Both technique names get the same two programs, p1 under 0x1 and p0 under 0, so either
        // lookup finds a program that samples.
        for (const char* name : {TextureRegionTools::kResampleProgram, TextureRegionTools::kPassProgram}) {
            ShaderLibraryWriter::Technique t;
            t.name = name;
            t.passes = {{{0x1, static_cast<int32_t>(p1)}, {0, static_cast<int32_t>(p0)}}};
            w.add_technique(t);
        }
        ASSERT_EQ(load_library(w), 0);
        source_ = device_->create_texture(test_name("src"), kTextureShaderResource | kTextureRenderTarget, 64, 32, 1, 1, 3,
                                          nullptr, kNoTexture, nullptr);
        ASSERT_NE(source_.value, 0);
        // The arena works inside region_, so it has to be initialised before the scope opens on
        // it.
        arena_.init(region_.data(), region_.size());
        scope_.begin(&arena_, 0);
    }
    void TearDown() override {
        // Closed while the arena and its bytes still exist.
        scope_.end();
        // The global points at a member of this fixture; left set, it would dangle into the next
        // test.
        g_fullscreen_state = nullptr;
        // share_pass_program allocates this block and leaves freeing it to TearDown.
        engine_heap().free(shared_.state);
        ExecutionTest::TearDown();
    }
    std::vector<const gpu::PipelineSnapshot*> draw_snapshots() {
        std::vector<const gpu::PipelineSnapshot*> out;
        for (const gpu::PipelineSnapshot& s : GpuControl::snapshots(immediate()))
            if (s.op == GpuCallOp::kDraw) out.push_back(&s);
        return out;
    }
    // Snapshots record native views, so handles are turned into views before comparing.
    const gpu::GpuShaderResourceView* view_of(TextureHandle t) { return device_->texture(t)->shader_view; }
    // The shared full-screen block carries the pass program.
    void share_pass_program() {
        // The program is found by the hash of its name, so the library must be loaded first, as
        // SetUp does.
        shared_.state = RenderStateBlock::create(
            nullptr, static_cast<int32_t>(device_->find_program(library_name_hash(TextureRegionTools::kPassProgram))), 0, 0,
            0, nullptr, nullptr, nullptr);
        g_fullscreen_state = &shared_;
    }

    TextureHandle source_ = kNoTexture;
    // 1 << 18 is 262144 bytes. The arena was given a bare pointer to them, so the vector must not
    // be resized while the scope is open.
    std::vector<uint8_t> region_ = std::vector<uint8_t>(1 << 18);
    Arena arena_{};
    ArenaScope scope_{};
    FullscreenResources shared_{};
};

// The inclusive ranges 0 to 63 and 0 to 31 cover the 64x32 source exactly, so no resampling is
// needed and the result keeps its size and format.
TEST_F(TextureRegionTest, WholeTextureTakesThePlainCopy) {
    GpuControl::clear_log(immediate());
    TextureCopyRef ref{};
    copy_texture_region(&ref, ctx(), source_, 64, 32, 0, 63, 0, 31, 64, 32);
    ASSERT_NE(ref.handle.value, 0);
    const TextureInfo info = device_->texture_info(ref.handle);
    EXPECT_EQ(info.width, 64u);
    EXPECT_EQ(info.height, 32u);
    EXPECT_EQ(info.format, 3u);
    // With a frame latency of 2 at frame 10 the stamp would be 13, one frame past the latency
    // window.
    EXPECT_EQ(ref.frame_stamp, device_->frame() + device_->frame_latency + 1);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kCopyResource), 1u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kDraw), 0u);
    // The copy belongs to the caller, so the test destroys it.
    device_->destroy_texture(ref.handle);
}

// A region smaller than the source takes two steps: a draw samples the source into a staging
// target, and a resource copy moves that into the result.
TEST_F(TextureRegionTest, RegionIsResampledThroughADrawAndCopied) {
    GpuControl::clear_log(immediate());
    TextureCopyRef ref{};
    copy_texture_region(&ref, ctx(), source_, 64, 32, 0, 0, 0, 0, 64, 32);
    ASSERT_NE(ref.handle.value, 0);
    EXPECT_EQ(device_->texture_info(ref.handle).width, 1u);
    EXPECT_EQ(device_->texture_info(ref.handle).height, 1u);
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(snaps[0]->state.stages[gpu::kStagePixel].shader_resources[0], view_of(source_));
    // The draw wrote a staging target, which was then copied into the result.
    const gpu::GpuCall* copy = nullptr;
    // Keeps the last resource copy in the log, the one that should fill the result.
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kCopyResource) copy = &c;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->objects.size(), 2u);
    // Object 0 is the destination and object 1 the source. A source other than the original
    // texture shows that the copy came from the staging target.
    EXPECT_EQ(copy->objects[0], device_->texture(ref.handle)->resource);
    EXPECT_NE(copy->objects[1], device_->texture(source_)->resource);
    EXPECT_NE(snaps[0]->state.render_targets[0], nullptr);
    device_->destroy_texture(ref.handle);

    // An empty region makes nothing.
    copy_texture_region(&ref, ctx(), source_, 64, 32, 10, 5, 0, 0, 64, 32);
    // ref still held the destroyed handle from the copy above, so 0 shows that an empty region (x
    // from 10 back to 5) resets the reference instead of leaving it stale.
    EXPECT_EQ(ref.handle.value, 0);
}

TEST_F(TextureRegionTest, DepthSourceBindsSlotOneInPassKindOne) {
    share_pass_program();
    const TextureHandle depth = device_->create_texture(test_name("depth"), kTextureDepthStencil | kTextureShaderResource,
                                                        64, 32, 1, 1, 26, nullptr, kNoTexture, nullptr);
    ASSERT_NE(depth.value, 0);
    const TextureHandle target = device_->create_texture(test_name("target"), kTextureRenderTarget | kTextureShaderResource,
                                                         64, 32, 1, 1, 3, nullptr, kNoTexture, nullptr);
    // A depth texture goes to slot 1, which is register 2, with pass kind 1; a colour texture goes
    // to slot 0, register 0, with kind 0.
    const struct {
        TextureHandle source;
        int register_index;
        uint8_t kind;
    } cases[] = {{depth, 2, 1}, {source_, 0, 0}};
    for (const auto& c : cases) {
        GpuControl::clear_log(immediate());
        // Clears the bindings of the previous case; otherwise the depth view could linger in
        // register 2 and fail the null check for the colour source.
        ctx().reset_state();
        const RenderPass* pass =
            render_pass_to_texture(ctx(), &scope_, target, c.source, kNoTexture, BlendDesc{}, nullptr, nullptr, nullptr, nullptr, 0);
        ASSERT_NE(pass, nullptr);
        EXPECT_EQ(pass->kind, c.kind);
        const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
        ASSERT_EQ(snaps.size(), 1u) << c.register_index;
        const gpu::StageBindings& ps = snaps[0]->state.stages[gpu::kStagePixel];
        EXPECT_EQ(ps.shader_resources[c.register_index], view_of(c.source));
        // 2 - register_index swaps 0 and 2, so this looks at the register the other kind of source
        // would use.
        EXPECT_EQ(ps.shader_resources[2 - c.register_index], nullptr);
        EXPECT_EQ(snaps[0]->state.render_targets[0], device_->texture(target)->target_view);
    }
    device_->destroy_texture(depth);
    device_->destroy_texture(target);
}

// Two sources and a rectangle in one pass: the second source lands in slot 2, register 4, and the
// rectangle makes the pass fill in and bind the shared view block.
TEST_F(TextureRegionTest, SecondSourceAndRectangleSelectVariantsAndTheViewBlock) {
    share_pass_program();
    // The block starts out zeroed, so non-zero bounds read back later must have been written by
    // the pass.
    uint8_t zeros[240] = {};
    shared_.view = device_->create_constant_buffer(test_name("view"), zeros, 240, 0x85, kNoConstantBuffer);
    ASSERT_NE(shared_.view, kNoConstantBuffer);
    const TextureHandle second = device_->create_texture(test_name("second"), kTextureShaderResource, 8, 8, 1, 1, 3, nullptr,
                                                         kNoTexture, nullptr);
    const PassRect rect{16, 32, 8, 16};
    render_pass_to_texture(ctx(), &scope_, kNoTexture, source_, second, BlendDesc{}, nullptr, &rect, nullptr, nullptr, 0);
    const std::vector<const gpu::PipelineSnapshot*> snaps = draw_snapshots();
    ASSERT_EQ(snaps.size(), 1u);
    const gpu::StageBindings& ps = snaps[0]->state.stages[gpu::kStagePixel];
    EXPECT_EQ(ps.shader_resources[0], view_of(source_));
    EXPECT_EQ(ps.shader_resources[4], view_of(second));
    EXPECT_EQ(ps.constant_buffers[0], device_->constant_buffer(shared_.view)->buffer);
    // Bytes 192-207: (c / W, c / H, (x + width - d) / W, (y + height - d) / H).
    float bounds[4];
    // Read from the buffer's shadow bytes; 192 + 16 = 208 stays within the 240 allocated.
    std::memcpy(bounds, device_->constant_buffer(shared_.view)->shadow() + 192, 16);
    // Both insets are half a pixel: 0.5 / 64 = 0.0078125 and 0.5 / 32 = 0.015625 for the lower
    // pair, 47.5 / 64 = 0.7421875 and 23.5 / 32 = 0.734375 for the upper. The lower pair does not
    // depend on the rectangle's origin.
    const float expected[4] = {0.5f / 64, 0.5f / 32, (16 + 32 - 0.5f) / 64, (8 + 16 - 0.5f) / 32};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(bounds[k], expected[k]) << k;
    // TearDown frees the shared state block but not this view buffer, so the test that made it
    // destroys it.
    device_->destroy_constant_buffer(shared_.view);
    device_->destroy_texture(second);
}

}  // namespace
