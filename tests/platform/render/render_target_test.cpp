// Render-target bindings against the headless device: which passes they make, what their clears
// send to the device, how texture references resolve; the shared full-screen resources; and the
// copy rules of texture descriptions.
#include <cstring>

#include "anim/named_resource.h"
#include "platform/render/fullscreen_resources.h"
#include "platform/render/named_texture_desc.h"
#include "platform/render/render_target_binding.h"
#include "render/render_views.h"
#include "script/binding/arena.h"
#include "tests/render/execution_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Most tests here give a RenderTargetBinding its targets, then ask begin_pass for a pass or let a
// clear run, and compare the outcome with texture handles or with the calls the device logged. The
// fixture installs a 64 by 32 target as the global main pass, which a binding without targets
// falls back to, and opens an arena scope that supplies passes and clear values. The full-screen
// tests first load a shader library with or without the needed program. The description test at
// the end uses neither device nor fixture.
class RenderTargetTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        main_target_ = target(64, 32);
        main_pass_ = CommandList::alloc_pass(nullptr);
        // Both counts are set together and must match the single colour slot filled on the next
        // line.
        main_pass_->colour_count = main_pass_->colour_count_again = 1;
        main_pass_->colours[0] = main_target_;
        g_render_system.main_pass = main_pass_;
        arena_.init(region_, sizeof(region_));
        scope_.begin(&arena_, 0);
    }
    void TearDown() override {
        scope_.end();
        engine_heap().free(main_pass_);
        // The global outlives the fixture, so it is reset once the pass is freed; otherwise a
        // later test would find a dangling pointer.
        g_render_system.main_pass = nullptr;
        ExecutionTest::TearDown();
    }
    TextureHandle target(uint32_t w, uint32_t h) {
        return device_->create_texture(test_name("rt"), kTextureRenderTarget | kTextureShaderResource, w, h, 1, 1, 3,
                                       nullptr, kNoTexture, nullptr);
    }
    TextureRef ref(TextureImage& image) { return TextureRef{&image, 1}; }

    TextureHandle main_target_ = kNoTexture;
    RenderPass* main_pass_ = nullptr;
    // Storage handed to arena_ in SetUp. As a member it outlives the scope, which TearDown ends
    // first.
    alignas(16) unsigned char region_[4096];
    Arena arena_;
    ArenaScope scope_;
};

TEST_F(RenderTargetTest, NoTargetUsesTheMainPassAndItsSize) {
    RenderTargetBinding b;
    CommandList list(device_, &scope_);
    // Read after the command list is built on the same scope, so anything the list takes is not
    // counted against begin_pass.
    const uint32_t used = scope_.used_bytes();
    EXPECT_EQ(b.begin_pass(&scope_, &list), main_pass_);
    EXPECT_EQ(scope_.used_bytes(), used) << "no pass may be made";
    EXPECT_EQ(b.full.width, 64);
    EXPECT_EQ(b.full.height, 32);
    EXPECT_EQ(b.main_handle, main_target_);
}

TEST_F(RenderTargetTest, SetTargetsSizesTheTargetAndQueuesTheDefaultClear) {
    TextureImageOwner owner{device_};
    // The index -1 names no entry in the owner's resource table, so only the cached handle can
    // resolve.
    TextureImage image{target(16, 8), -1, &owner};
    RenderTargetBinding b;
    b.set_rect(1, 2, 3, 4);
    // Setting targets discards the rectangle set just before, as rect_set shows below. A caller
    // who wants a rectangle must therefore call set_rect after set_targets.
    b.set_targets(device_, ref(image), TextureRef{});
    EXPECT_EQ(b.colour, image.cached);
    EXPECT_EQ(b.colour_set, 1);
    EXPECT_EQ(b.depth_set, 0);
    EXPECT_EQ(b.rect_set, 0);
    EXPECT_EQ(b.full.width, 16);
    EXPECT_EQ(b.full.height, 8);
    EXPECT_EQ(b.clear.pending, 1);
    EXPECT_EQ(b.clear.colour_kind, 2);
    EXPECT_EQ(b.clear.depth_kind, 2);
    EXPECT_EQ(b.clear.stencil_kind, 2);
    EXPECT_EQ(b.clear.depth_flag, 1);
    EXPECT_EQ(b.clear.depth, 0.0f);
    for (float c : b.clear.colour) EXPECT_EQ(c, 0.0f);

    // The encoded clear: depth, stencil and colour values, and no longer pending.
    ClearValues* v = b.take_clear(&scope_);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->flags, 0x13);
    EXPECT_EQ(v->target_binding, 1);
    EXPECT_EQ(b.clear.pending, 0);
    // A clear is handed out once: the first call reset pending, so the second has nothing to
    // encode and returns null.
    EXPECT_EQ(b.take_clear(&scope_), nullptr);

    // With no target of either kind the main target gives the size.
    b.set_targets(device_, TextureRef{}, TextureRef{});
    EXPECT_EQ(b.full.width, 64);

    // A reference to a missing texture binds nothing: the main pass is used.
    TextureImage missing{kNoTexture, -1, &owner};
    b.set_targets(device_, ref(missing), TextureRef{});
    EXPECT_EQ(b.colour_set, 0);
    CommandList list(device_, &scope_);
    EXPECT_EQ(b.begin_pass(&scope_, &list), main_pass_);
}

TEST_F(RenderTargetTest, RectangleOfTheWholeTargetIsNoRectangle) {
    TextureImageOwner owner{device_};
    TextureImage image{target(16, 8), -1, &owner};
    RenderTargetBinding b;
    b.set_targets(device_, ref(image), TextureRef{});
    CommandList list(device_, &scope_);

    // Lies inside the 16 by 8 target, reaching from 2 to 10 across and from 1 to 5 down, so it has
    // to be kept as a viewport.
    b.set_rect(2, 1, 8, 4);
    EXPECT_EQ(b.rect_set, 1);
    RenderPass* p = b.begin_pass(&scope_, &list);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p, main_pass_);
    EXPECT_EQ(p->colour_count, 1);
    EXPECT_EQ(p->colours[0], image.cached);
    EXPECT_EQ(p->depth.value, 0);
    EXPECT_EQ(p->has_viewport, 1);
    EXPECT_EQ(p->viewport_x, 2);
    EXPECT_EQ(p->viewport_y, 1);
    EXPECT_EQ(p->viewport_width, 8);
    EXPECT_EQ(p->viewport_height, 4);

    // Equal to the full size that set_targets recorded, so this call also removes the earlier
    // rectangle instead of storing a new one.
    b.set_rect(0, 0, 16, 8);
    EXPECT_EQ(b.rect_set, 0);
    p = b.begin_pass(&scope_, &list);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->has_viewport, 0) << "the whole target";
}

TEST_F(RenderTargetTest, ClearsReachTheDevice) {
    TextureImageOwner owner{device_};
    TextureImage image{target(16, 8), -1, &owner};
    RenderTargetBinding b;
    b.set_targets(device_, ref(image), TextureRef{});
    // Emptied after set_targets, so the counts below cover only what clear_colour sends.
    GpuControl::clear_log(immediate());
    b.clear_colour(device_, 0.25f, 0.5f, 0.75f, 1.0f);
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kClearRenderTargetView), 1u);
    for (const gpu::GpuCall& c : GpuControl::calls(immediate())) {
        // The log also holds other calls, such as the one that binds the targets, so the single
        // clear is picked out by its operation.
        if (c.op != GpuCallOp::kClearRenderTargetView) continue;
        EXPECT_EQ(c.values[0], 0.25f);
        EXPECT_EQ(c.values[1], 0.5f);
        EXPECT_EQ(c.values[2], 0.75f);
        EXPECT_EQ(c.values[3], 1.0f);
        EXPECT_EQ(c.objects.at(0), device_->texture(image.cached)->target_view);
    }
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 1u);
    EXPECT_EQ(b.colour_set, 0) << "the targets are consumed";
    EXPECT_EQ(b.clear.pending, 0);

    // Nothing pending: no device call, but the bound targets are still forgotten.
    b.set_targets(device_, ref(image), TextureRef{});
    // set_targets has just queued the default clear, so it is cancelled by hand to reach the case
    // with nothing pending.
    b.clear.pending = 0;
    GpuControl::clear_log(immediate());
    b.apply_clear(device_);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kClearRenderTargetView), 0u);
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 0u);
    EXPECT_EQ(b.colour_set, 0);
    EXPECT_EQ(b.depth_set, 0);
}

TEST_F(RenderTargetTest, TextureReferencesFallBackToTheNamedResource) {
    const TextureHandle live = target(4, 4);
    const TextureHandle stale = target(4, 4);
    const TextureHandle named = target(4, 4);
    device_->destroy_texture(stale);
    // Destruction is deferred: the handle stops resolving only after later frames have run. Four
    // rounds of deferred work and present are made here, and the assertion below confirms that the
    // handle is really stale before the cases rely on it.
    for (uint32_t i = 0; i < 4; ++i) device_->run_deferred(), device_->present(&window_, nullptr);
    ASSERT_EQ(device_->texture(stale), nullptr);

    NamedResource resource{nullptr, named};
    // The second slot is null on purpose. With a table of two, index 0 finds the resource, 1 finds
    // an empty slot, 2 is past the end and -1 is before the start.
    NamedResource* table[] = {&resource, nullptr};
    TextureImageOwner owner{device_, table, 2};
    struct Case {
        TextureHandle cached;
        int32_t index;
        TextureHandle expected;
    } cases[] = {
        {live, 0, live},     // a live cached handle wins
        {stale, 0, named},   // stale: the named resource
        {kNoTexture, 0, named},       // none cached
        {stale, 1, kNoTexture},       // no resource at the index
        {stale, 2, kNoTexture},       // index past the table
        {stale, -1, kNoTexture},
    };
    for (const Case& c : cases) {
        TextureImage image{c.cached, c.index, &owner};
        const TextureRefHandle h = texture_ref_handle(ref(image));
        // present stays 1 even where the handle comes out as kNoTexture: it says that the
        // reference names an image, not that a texture was found.
        EXPECT_EQ(h.present, 1);
        EXPECT_EQ(h.handle, c.expected) << c.cached.value << " " << c.index;
    }
    TextureImage image{live, 0, &owner};
    // Here the image has a live handle, yet a reference whose flag is 0 counts as absent, just
    // like one with a null image.
    EXPECT_EQ(texture_ref_handle(TextureRef{&image, 0}).present, 0);
    EXPECT_EQ(texture_ref_handle(TextureRef{nullptr, 1}).present, 0);
}

// The standard test library plus one technique under the name that the full-screen code looks up.
// The test for the missing program loads the same library without this addition, so the technique
// is the only difference between the two.
ShaderLibraryWriter fullscreen_library() {
    ShaderLibraryWriter w = test_library_writer();
    ShaderLibraryWriter::Technique t;
    t.name = kFullscreenProgramName;
    t.passes = {{{0x1, 1}, {0, 0}}};
    w.add_technique(t);
    return w;
}

TEST_F(RenderTargetTest, FullscreenResourcesNeedTheProgram) {
    ASSERT_EQ(load_library(test_library_writer()), 0);
    // Taken before the attempt and compared after it, to show that the missing program is noticed
    // before a buffer is created.
    const uint64_t buffers = GpuControl::call_count(gpu::GpuDeviceOp::kCreateBuffer);
    EXPECT_FALSE(create_fullscreen_resources(device_));
    EXPECT_EQ(g_fullscreen_state, nullptr);
    EXPECT_EQ(GpuControl::call_count(gpu::GpuDeviceOp::kCreateBuffer), buffers) << "nothing made";
}

TEST_F(RenderTargetTest, FullscreenResourcesHoldAnImmutableViewBuffer) {
    ASSERT_EQ(load_library(fullscreen_library()), 0);
    ASSERT_TRUE(create_fullscreen_resources(device_));
    ASSERT_NE(g_fullscreen_state, nullptr);
    const FullscreenResources& r = *g_fullscreen_state;
    EXPECT_NE(r.program, 0u);
    EXPECT_EQ(r.program, device_->find_program(library_name_hash(kFullscreenProgramName)));
    ASSERT_NE(device_->buffer(r.quad), nullptr);
    EXPECT_EQ(device_->buffer(r.quad)->size, sizeof(kFullscreenQuadVertices));

    ASSERT_TRUE(device_->constant_buffers.valid(r.view.value));
    ConstantBufferRecord* record = device_->constant_buffer(r.view);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 64, 0u);
    // Header and shadow bytes together fill 256 bytes, four times the 64-byte alignment checked
    // above. If the header grows, the room left for the shadow shrinks by as much.
    EXPECT_EQ(sizeof(ConstantBufferRecord) + record->size, 256u);
    ViewParams expected;
    // Built independently and used for both comparisons, so the CPU shadow and the native buffer
    // must each hold the same 240 bytes.
    ViewParams::make_ortho_rect(&expected, 0, 0, kFullscreenViewWidth, kFullscreenViewHeight);
    EXPECT_EQ(std::memcmp(record->shadow(), &expected, 240), 0);
    auto* native = static_cast<gpu::GpuBuffer*>(record->buffer);
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->desc().byte_width, 240u);
    // An immutable buffer takes its contents at creation and cannot be updated later, so the view
    // parameters have to be complete before it is made.
    EXPECT_EQ(native->desc().usage, gpu::kUsageImmutable);
    EXPECT_EQ(native->desc().bind_flags, gpu::kBindConstantBuffer);
    EXPECT_EQ(std::memcmp(native->data(), &expected, 240), 0);

    ASSERT_NE(r.state, nullptr);
    EXPECT_EQ(kKeyProgram.get(r.state->key), r.program);
    EXPECT_TRUE(create_fullscreen_resources(device_)) << "made once";
    // The same record address shows that the second call returned true without building the
    // resources again.
    EXPECT_EQ(device_->constant_buffer(r.view), record);
    // r was bound through g_fullscreen_state, which is null after this call, so r must not be used
    // from here on.
    release_fullscreen_resources(device_);
    EXPECT_EQ(g_fullscreen_state, nullptr);
}

TEST(NamedTextureDesc, DefaultsAndCopies) {
    NamedTextureDesc a;
    EXPECT_EQ(a.array_size, 1);
    EXPECT_EQ(a.sample_count, 1);
    EXPECT_EQ(a.width, 0);
    EXPECT_EQ(a.initial_data.length, 0);
    EXPECT_STREQ(a.name->c_str(), "");

    NamedTextureDesc b(NameArg("shadow_map"));
    b.width = 512;
    b.height = 256;
    b.flags[9] = 7;
    b.format = 24;
    b.values_d[1] = 99;
    b.flag = 1;
    uint8_t bytes[5] = {1, 2, 3, 4, 5};
    b.initial_data = {bytes, 5, 5, 0};  // not owned by b

    a = b;
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.width, 512);
    EXPECT_EQ(a.height, 256);
    EXPECT_EQ(a.flags[9], 7);
    EXPECT_EQ(a.format, 24);
    EXPECT_EQ(a.values_d[1], 99u);
    EXPECT_EQ(a.flag, 1);
    ASSERT_EQ(a.initial_data.length, 5);
    EXPECT_NE(a.initial_data.data, bytes) << "copied into its own buffer";
    EXPECT_EQ(a.initial_data.owned, 1);
    bytes[0] = 9;
    // The source array was changed to 9 after the copy. Still reading 1 proves that the bytes were
    // duplicated and not shared.
    EXPECT_EQ(a.initial_data.data[0], 1);
    // bytes is declared after b and so ends its life first; the borrowed pointer is dropped before
    // that happens.
    b.initial_data = {};
}

}  // namespace
