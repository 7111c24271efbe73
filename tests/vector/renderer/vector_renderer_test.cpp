// The vector renderer on the headless device: graphics of a test-written graphics file, shapes
// built in code and the worked example drawn into named targets through the convex and stencil
// pipelines, with mips regenerated; the target table, presets, opacity, the hide switch, bands
// and streams that end early or run past their bytes; pictures of graphics drawn at once and the
// side pictures of a match built from a side's graphics.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/services/service_registry.h"
#include "render/texture_resource.h"
#include "tests/render/execution_fixture.h"
#include "tests/vector/support/memory_files.h"
#include "tests/vector/support/path_stream_writer.h"
#include "script/binding/named_resource_service.h"
#include "vector/graphics/graphic_item.h"
#include "vector/graphics/graphic_sets.h"
#include "vector/renderer/side_pictures.h"
#include "vector/renderer/target_handle.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/shapes/vector_shape.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Each test feeds command streams to a real VectorRenderer and then reads the headless device's
// log: calls lists the operations, and snapshots holds the pipeline state at each draw. Clearing
// the log just before the step under test makes the counts refer to that step alone.
class VectorRendererTest : public ExecutionTest {
protected:
    void SetUp() override {
        // The execution fixture's device, with room for a full table of graphic targets.
        RenderDeviceTest::SetUp();
        // One test keeps 128 targets alive at once, on top of whatever textures the device and
        // renderer need.
        RenderSettings settings = default_settings();
        settings.texture_capacity = 512;
        ASSERT_NE(make(settings), nullptr);
        g_render_system.device = device_;
        g_render_system.shader_library = nullptr;
        // The technique named kVgProgramName is put into the loaded library before create_vg is
        // called. The grandparent's SetUp was called directly, so the device and library globals
        // are filled in here as well.
        ShaderLibraryWriter w = test_library_writer();
        ShaderLibraryWriter::Technique t;
        t.name = kVgProgramName;
        t.passes = {{{0x1, 1}, {0, 0}}};
        w.add_technique(t);
        ASSERT_EQ(load_library(w), 0);
        textures_ = std::make_unique<TextureResourceTable>(device_);
        renderer_ = std::make_unique<VectorRenderer>(textures_.get());
        ASSERT_TRUE(renderer_->create_vg(device_));
        env_.set(kVectorRenderDeviceName, device_);
    }
    void TearDown() override {
        // The renderer holds a pointer to the texture table and goes first, then the table, then
        // the streams, and the device last. The hide switch is a global, so it is reset here too:
        // a failed assertion in the middle of a test would otherwise leave it on for the next one.
        renderer_.reset();
        textures_.reset();
        for (GraphicData* d : owned_) GraphicData::release(d);
        g_hide_user_graphics = 0;
        ExecutionTest::TearDown();
    }
    // The fixture owns the returned copy and releases it in TearDown, so a test must not release
    // it or hand it to a call that takes ownership.
    GraphicData* data(const std::vector<uint8_t>& bytes) {
        owned_.push_back(GraphicData::copy_of(bytes.data(), static_cast<uint32_t>(bytes.size())));
        return owned_.back();
    }
    // The mip flag is needed because the renderer regenerates mips after drawing, even when
    // nothing was drawn.
    TextureHandle target(uint32_t w, uint32_t h) {
        return device_->create_texture(test_name("vr"), kTextureRenderTarget | kTextureShaderResource | kTextureGenerateMips,
                                       w, h, 1, 0, 0, nullptr, kNoTexture, nullptr);
    }
    // The pointers refer to entries of the device's log, so use them before the log is cleared or
    // more calls are recorded.
    std::vector<const gpu::GpuCall*> calls_of(GpuCallOp op) {
        std::vector<const gpu::GpuCall*> out;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == op) out.push_back(&c);
        return out;
    }
    // Both kinds of draw are counted because fills mix them: the cover quad of a stencil fill is a
    // plain draw, while other geometry may be indexed.
    size_t draws() { return calls_of(GpuCallOp::kDraw).size() + calls_of(GpuCallOp::kDrawIndexed).size(); }
    // The paint block last uploaded (the paint of the last fill drawn).
    VgUniforms last_paint() {
        // The shadow holds the raw bytes of the latest upload only. In a stream with several fills
        // the earlier paints can no longer be read here.
        VgUniforms u;
        std::memcpy(&u, device_->constant_buffer(renderer_->vg_view->target.uniform_block)->shadow(), sizeof u);
        return u;
    }
    // Runs a stream with a centred pivot, no rotation, unit scale and a transparent black clear
    // colour. The result tells whether the stream reached its end command, not whether anything
    // was drawn.
    bool run(const std::vector<uint8_t>& bytes, TextureHandle t, float opacity = 1.0f, bool skip = false) {
        const float clear[4] = {0, 0, 0, 0};
        return renderer_->run(device_, data(bytes), t, kNoTexture, true, {0.5f, 0.5f}, 0, {1, 1}, opacity, skip, nullptr, clear);
    }

    std::unique_ptr<TextureResourceTable> textures_;
    std::unique_ptr<VectorRenderer> renderer_;
    ServiceRegistry env_;
    std::vector<GraphicData*> owned_;
};

TEST_F(VectorRendererTest, GraphicsFromAFileRenderIntoNamedTargetsThroughBothPipelines) {
    // Graphic 7: one square (convex); graphic 8: two squares in one fill (stencil).
    StreamWriter two;
    // Both outlines are recorded before the single solid paint, so they form one fill with two
    // contours. That is what sends this graphic through the stencil pipeline, while the lone
    // square takes the convex one.
    two.op(2).move(100, 100).op(13).line(900, 100).line(900, 900).line(100, 900).op(3);
    two.move(2000, 2000).op(13).line(3000, 2000).line(3000, 3000).line(2000, 3000).op(3);
    two.solid(0, 255, 0, 255).op(7).op(9);
    MemoryFiles files;
    files.files[GraphicTable::kFilePath] = GraphicsFileWriter().build(
        {{7, "square", 0, StreamWriter().square(0, 0, 30000, 30000, 255, 0, 0, 255).end()}, {8, "pair", 0, two.end()}}, {});
    ServiceRegistry registry;
    registry.set(GraphicTable::kFileSystemName, static_cast<FileSystem*>(&files));
    GraphicTable table;
    table.load_file(&registry);
    ASSERT_NE(table.get(7), nullptr);
    ASSERT_NE(table.get(8), nullptr);

    TextureResource* t7 = renderer_->target_for_item(table.get(7));
    ASSERT_NE(t7, nullptr);
    EXPECT_EQ(renderer_->target_for_item(table.get(7)), t7) << "the same item twice: one entry";
    EXPECT_EQ(renderer_->target_count, 1);
    // Each request adds a reference for its caller, and the table holds one more for its entry,
    // hence 2 + 1 = 3. The caller must release once per request, not once per item.
    EXPECT_EQ(t7->references, 3) << "two for the callers, one for the table";
    TextureResource* t8 = renderer_->target_for_item(table.get(8));
    ASSERT_NE(t8, nullptr);
    EXPECT_EQ(device_->texture_info(texture_resource_handle(t8)).width, 1024u);

    GpuControl::clear_log(immediate());
    // Draws the queued targets in the order they were requested and then empties the table,
    // dropping its references. The textures survive only through the references the test still
    // holds.
    renderer_->render_all(device_);
    EXPECT_EQ(renderer_->target_count, 0);
    const auto& snaps = GpuControl::snapshots(immediate());
    // Graphic 7 is a single convex draw at index 0. Graphic 8 needs one stencil draw for each of
    // its two contours at 1 and 2, then the cover at 3, which makes four snapshots.
    ASSERT_EQ(snaps.size(), 1u + 3u) << "one convex draw, then two stencil draws and a cover";
    EXPECT_FALSE(snaps[0].state.depth_stencil->desc().stencil_enable);
    EXPECT_TRUE(snaps[1].state.depth_stencil->desc().stencil_enable);
    EXPECT_EQ(snaps[3].op, GpuCallOp::kDraw) << "the cover quad";
    const auto mips = calls_of(GpuCallOp::kGenerateMips);
    // Mips are regenerated once per target, not once per draw, so four draws give two calls.
    ASSERT_EQ(mips.size(), 2u);
    EXPECT_EQ(mips[0]->objects[0], device_->texture(texture_resource_handle(t7))->shader_view);
    // The colour target of the draws is the item's texture.
    EXPECT_EQ(snaps[0].state.render_targets[0], device_->texture(texture_resource_handle(t7))->target_view);
    // Two requests for graphic 7 and one for graphic 8 are paid back here. A missing or extra
    // release would show in the count below.
    textures_->release(t7);
    textures_->release(t7);
    textures_->release(t8);
    EXPECT_EQ(textures_->count(), 0) << "the callers' references were the last";
}

TEST_F(VectorRendererTest, TheTargetTableHoldsOneHundredTwentyEight) {
    // The vector gets its full size at once because the target table keeps pointers to the items,
    // and growing it later would move them.
    std::vector<GraphicItem> items(129);
    GraphicData* d = data(StreamWriter().end());
    for (int32_t i = 0; i < 129; ++i) {
        // Target names carry the item id, so distinct ids give 129 distinct names even though the
        // items share one stream.
        items[static_cast<size_t>(i)].id = 2000 + i;
        items[static_cast<size_t>(i)].data = d;
    }
    NamedTextureDesc small = renderer_->target_template;
    small.width = small.height = 4;
    for (int32_t i = 0; i < 128; ++i) {
        TextureResource* t = renderer_->named_target(&items[static_cast<size_t>(i)], d, nullptr, 0, small, false);
        ASSERT_NE(t, nullptr) << i;
        // The caller's reference is given back at once, and the table's own reference keeps the
        // texture alive. That is why 128 textures still exist after the loop.
        textures_->release(t);
    }
    // The table is full at 128, so this request returns null. An extra stream passes to the
    // renderer with the call even when the request is refused, so the caller has nothing to free.
    EXPECT_EQ(renderer_->named_target(&items[128], d, GraphicData::empty_graphic(), 0, small, false), nullptr)
        << "the 129th name; its extra stream is freed";
    EXPECT_EQ(renderer_->target_count, 128);
    EXPECT_EQ(textures_->count(), 128) << "nothing made for the refused name";
    // Removing entry 5 shifts the rest down by one, so the entry for items[6] is now found at
    // index 5. An index kept across a removal points at another target.
    renderer_->remove_target(renderer_->targets[5].texture);
    EXPECT_EQ(renderer_->target_count, 127);
    EXPECT_EQ(renderer_->targets[5].item, &items[6]) << "later entries move down";
    renderer_->clear_targets();
    EXPECT_EQ(textures_->count(), 0);
}

TEST_F(VectorRendererTest, PresetsByKind) {
    struct Case {
        const char* kind;
        int32_t w, h;
    };
    // A keyword may stand inside a longer kind, as in "my_ribbon" and "a_fullscreen_b". A longer
    // kind need not inherit a size, though: "scorecard" gives 480 by 302, while "scorecard2" gets
    // the same 1024 by 1024 as the empty kind.
    const Case cases[] = {{"banner_top", 128, 256}, {"scorecard", 480, 302}, {"scorecard2", 1024, 1024},
                          {"tag", 82, 32},          {"my_ribbon", 155, 50}, {"pennant_b", 230, 120},
                          {"emblem1", 170, 189},    {"poster", 525, 605},   {"a_fullscreen_b", 800, 1080},
                          {"", 1024, 1024}};
    for (const Case& c : cases) {
        const NamedTextureDesc d = renderer_->preset_for_kind(c.kind);
        EXPECT_EQ(d.width, c.w) << c.kind;
        EXPECT_EQ(d.height, c.h) << c.kind;
        EXPECT_EQ(d.format, 16);
    }
}

TEST_F(VectorRendererTest, TheEmptyGraphicClearsAndDrawsNothing) {
    const TextureHandle t = target(64, 64);
    GpuControl::clear_log(immediate());
    EXPECT_TRUE(run(StreamWriter().end(), t));
    EXPECT_EQ(draws(), 0u);
    // The clear and the mip pass do not depend on there being a fill, so an empty graphic still
    // wipes old contents from the target and its smaller levels.
    EXPECT_EQ(calls_of(GpuCallOp::kClearRenderTargetView).size(), 1u);
    EXPECT_EQ(calls_of(GpuCallOp::kGenerateMips).size(), 1u);
}

TEST_F(VectorRendererTest, OpacityHalvesPaintsButNotFadeMasks) {
    const TextureHandle t = target(64, 64);
    ASSERT_TRUE(run(StreamWriter().square(0, 0, 1000, 1000, 255, 255, 255, 200).end(), t, 0.5f));
    // An alpha of 200 at half opacity becomes 100 before it is scaled to the range 0 to 1.
    EXPECT_FLOAT_EQ(last_paint().inner_colour[3], 100.0f / 255.0f);

    StreamWriter g;
    g.op(2).move(0, 0).op(13).line(1000, 0).line(1000, 1000).line(0, 1000).op(3);
    g.op(15).colour(255, 0, 0, 255).colour(0, 0, 255, 101).point(0, 0).point(1000, 0).op(7).op(9);
    ASSERT_TRUE(run(g.end(), t, 0.5f));
    // Scaled alphas are cut down to whole bytes, not rounded: 255 * 0.5 = 127.5 gives 127, and 101
    // * 0.5 = 50.5 gives 50. Both ends of the gradient are scaled.
    EXPECT_FLOAT_EQ(last_paint().inner_colour[3], 127.0f / 255.0f);
    EXPECT_FLOAT_EQ(last_paint().outer_colour[3], 50.0f / 255.0f);

    GpuControl::clear_log(immediate());
    ASSERT_TRUE(run(fade_square_example(), t, 0.5f)) << "the worked example ends with the end command";
    // Opacity is left out of a mask's own paint, so alpha stays at 1 even though the run was given
    // 0.5.
    EXPECT_FLOAT_EQ(last_paint().inner_colour[3], 1.0f) << "the mask keeps its full strength";
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 1u);
    // Only the alpha bit is set in the write mask, so this draw leaves the target's colour
    // channels alone.
    EXPECT_EQ(snaps[0].state.blend->desc().render_target[0].render_target_write_mask, 0x8) << "the mask pipeline";
}

TEST_F(VectorRendererTest, UserGraphicsHideButStillRegenerateMips) {
    GraphicItem item;
    item.id = 3000;
    // The switch affects items carrying this flag, so both the flag and g_hide_user_graphics are
    // needed for the draw to be skipped.
    item.set_user_flag(true);
    item.data = data(StreamWriter().square(0, 0, 1000, 1000, 1, 2, 3, 255).end());
    TextureResource* t = textures_->create("user", 64, 64, kTextureFormatColour);
    g_hide_user_graphics = 1;
    GpuControl::clear_log(immediate());
    renderer_->render_item(&env_, &item, t, true, {0.5f, 0.5f}, 0, {1, 1}, 1);
    EXPECT_EQ(draws(), 0u);
    EXPECT_EQ(calls_of(GpuCallOp::kGenerateMips).size(), 1u);
    g_hide_user_graphics = 0;
    renderer_->render_item(&env_, &item, t, true, {0.5f, 0.5f}, 0, {1, 1}, 1);
    // The log was not cleared between the two calls, so this is a running total: none while
    // hidden, one once shown.
    EXPECT_EQ(draws(), 1u);
    textures_->release(t);
}

TEST_F(VectorRendererTest, ScenesDrawIntoBandsAndOnlyTheFirstClears) {
    const TextureHandle t = target(256, 512);
    GraphicData* a = data(StreamWriter().square(0, 0, 60000, 60000, 255, 0, 0, 255).end());
    GraphicData* b = data(StreamWriter().square(0, 0, 60000, 60000, 0, 0, 255, 255).end());
    const GraphicData* streams[2] = {a, b};
    // The streams, pivots, angles and scales are parallel arrays, with entry i of each describing
    // band i.
    const VgPoint2 pivots[2] = {{0, 0}, {0, 0}}, scales[2] = {{1, 1}, {1, 1}};
    const float angles[2] = {0, 0};
    const float clear[4] = {0, 0, 0, 1};
    GpuControl::clear_log(immediate());
    // With a band count of 2, the 512-row target is split into bands of 512 / 2 = 256 rows, so the
    // second viewport starts at y = 256. One clear covers both, since clearing again for the
    // second band would wipe the first.
    EXPECT_TRUE(renderer_->render_scene(device_, streams, pivots, angles, scales, 2, 2.0f, clear, t));
    EXPECT_EQ(calls_of(GpuCallOp::kClearRenderTargetView).size(), 1u);
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 2u);
    EXPECT_EQ(snaps[0].state.viewports[0].top_left_y, 0.0f);
    EXPECT_EQ(snaps[0].state.viewports[0].height, 256.0f);
    EXPECT_EQ(snaps[1].state.viewports[0].top_left_y, 256.0f);
    EXPECT_EQ(snaps[1].state.viewports[0].width, 256.0f);

    // A null stream counts against the result; no bands draws nothing; an empty list clears.
    const GraphicData* with_null[2] = {a, nullptr};
    // Two streams are announced and one is null, so the result is false even though the other
    // stream is whole.
    EXPECT_FALSE(renderer_->render_scene(device_, with_null, pivots, angles, scales, 2, 2.0f, clear, t));
    GpuControl::clear_log(immediate());
    EXPECT_FALSE(renderer_->render_scene(device_, streams, pivots, angles, scales, 2, 0.0f, clear, t));
    EXPECT_EQ(draws(), 0u);
    GpuControl::clear_log(immediate());
    // Zero streams is a valid request, unlike zero bands: it returns true, and the target is still
    // cleared and its mips regenerated.
    EXPECT_TRUE(renderer_->render_scene(device_, streams, pivots, angles, scales, 0, 2.0f, clear, t));
    EXPECT_EQ(calls_of(GpuCallOp::kClearRenderTargetView).size(), 1u);
    EXPECT_EQ(calls_of(GpuCallOp::kGenerateMips).size(), 1u);
}

TEST_F(VectorRendererTest, StreamsThatEndEarlyOrRunPastTheirBytes) {
    const TextureHandle t = target(64, 64);
    // No end command: what was recorded is drawn, the result is false.
    std::vector<uint8_t> open_ended = StreamWriter().square(0, 0, 1000, 1000, 9, 9, 9, 255).bytes;
    GpuControl::clear_log(immediate());
    // The bytes were taken without calling end(), so the stream stops after its fill. A false
    // result therefore does not mean an untouched target.
    EXPECT_FALSE(run(open_ended, t));
    EXPECT_EQ(draws(), 1u);
    // A command cut in its operands is not read.
    std::vector<uint8_t> cut = StreamWriter().bytes;
    // The line command is followed by a single byte, too few for its operands. The interpreter
    // stops there and reports false.
    cut.push_back(kOpLineTo);
    cut.push_back(0x01);
    EXPECT_FALSE(run(cut, t));
    // used beyond capacity is never trusted.
    GraphicData* d = data(StreamWriter().end());
    // The count now claims 1000 bytes while the copy holds far fewer. The result is still true,
    // because the end command lies within the bytes really stored.
    d->used = 1000;
    const float clear[4] = {};
    EXPECT_TRUE(renderer_->run(device_, d, t, kNoTexture, false, {0.5f, 0.5f}, 0, {1, 1}, 1, false, nullptr, clear));
}

TEST_F(VectorRendererTest, ExtraStreamsAreSplicedOnlyWhenBothAreWhole) {
    GraphicItem item;
    item.id = 1100;
    item.data = data(StreamWriter().square(0, 0, 1000, 1000, 255, 0, 0, 255).end());
    NamedTextureDesc small = renderer_->target_template;
    small.width = small.height = 16;
    const std::vector<uint8_t> b = StreamWriter().square(2000, 2000, 3000, 3000, 0, 0, 255, 255).end();
    // The extra stream is a fresh copy made outside data(), because the target entry takes
    // ownership of it. Passing a fixture-owned stream here would release it twice.
    TextureResource* t = renderer_->named_target(&item, item.data, GraphicData::copy_of(b.data(), static_cast<uint32_t>(b.size())),
                                                 0, small, false);
    ASSERT_NE(t, nullptr);
    // The same item with another extra stream is another target.
    const std::vector<uint8_t> broken = {kOpLineTo, 0x00, 0x01};  // no frame command: not whole
    // Entries are told apart by item and extra stream together, so this becomes the second entry,
    // at index 1.
    TextureResource* u = renderer_->named_target(&item, item.data,
                                                 GraphicData::copy_of(broken.data(), static_cast<uint32_t>(broken.size())), 0,
                                                 small, false);
    ASSERT_NE(u, nullptr);
    EXPECT_NE(u, t);
    GpuControl::clear_log(immediate());
    // Drawing a single entry leaves it in the table, unlike render_all, so index 1 still names the
    // second target below.
    renderer_->render_target(device_, renderer_->targets[0]);
    EXPECT_EQ(draws(), 2u) << "the stream and its extra, one fill each";
    GpuControl::clear_log(immediate());
    renderer_->render_target(device_, renderer_->targets[1]);
    EXPECT_EQ(draws(), 1u) << "a broken extra is left out";
    // The table gives up its references and the extra streams first, and the two releases after it
    // then return the callers' own references.
    renderer_->clear_targets();
    textures_->release(t);
    textures_->release(u);
}

TEST_F(VectorRendererTest, ShapesBuiltInCodeAndFillsRender) {
    VectorShape shape;
    shape.byte_budget = 8192;
    shape.move_to(100, 100, 0);
    ASSERT_TRUE(shape.line_to(4000, 100, 0));
    ASSERT_TRUE(shape.bezier_to({4000, 4000}, {4500, 1000}, {4500, 3000}, 0));
    ASSERT_TRUE(shape.line_to(100, 4000, 0));
    // The outline has both straight and curved edges, so curve handling is covered too. The call
    // stores the target it drew into in shape.render_target.
    vector_shape_render_to_target(shape, &env_, renderer_.get());
    ASSERT_NE(shape.render_target, nullptr);
    EXPECT_EQ(device_->texture_info(texture_resource_handle(shape.render_target)).width, 128u);

    TextureResource* t = textures_->create("filled", 32, 32, kTextureFormatColour);
    const float green[4] = {0, 1, 0, 1};
    GpuControl::clear_log(immediate());
    // The fill is an ordinary draw with a solid paint, which is why its colour can be read back
    // from the paint block as inner_colour.
    renderer_->fill_target(&env_, t, green);
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(calls_of(GpuCallOp::kClearRenderTargetView).size(), 0u) << "a fill does not clear";
    EXPECT_FLOAT_EQ(last_paint().inner_colour[1], 1.0f);
    textures_->release(t);
}

// A picture is drawn when it is made and leaves no entry pointing at its item; an entry a caller
// queued for the same target stays and is drawn too.
TEST_F(VectorRendererTest, APictureOfAGraphicIsDrawnAtOnceAndLeavesNoEntry) {
    GraphicItem item;
    item.id = 31;
    item.data = data(StreamWriter().square(0, 0, 30000, 30000, 255, 0, 0, 255).end());
    NamedTextureDesc size = renderer_->target_template;
    size.width = 40;
    size.height = 20;
    GpuControl::clear_log(immediate());
    NamedResourceHandle* picture = render_graphic_picture(renderer_.get(), &item, size, "crest");
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(draws(), 1u);
    // The entry must be gone by the time the call returns: it would point at the caller's item,
    // which may not outlive the picture.
    EXPECT_EQ(renderer_->target_count, 0);
    EXPECT_EQ(picture->name, "crest");
    EXPECT_EQ(picture->width(), 40);
    EXPECT_EQ(picture->height(), 20);
    EXPECT_TRUE(picture->is_loaded());
    named_resource_release(picture);
    EXPECT_EQ(textures_->count(), 0) << "the picture's last use gave the target back";

    TextureResource* queued = renderer_->target_for_item(&item);
    GpuControl::clear_log(immediate());
    picture = render_graphic_picture(renderer_.get(), &item, renderer_->target_template, nullptr);
    ASSERT_NE(picture, nullptr);
    // The item and size match the queued target, so the picture shares that texture instead of
    // making a second one.
    EXPECT_EQ(picture->texture_resource(), queued);
    EXPECT_EQ(picture->name, queued->name->c_str()) << "without a name of its own, the target's";
    // The single draw is the one made for the picture. The queued entry has not been used up and
    // would be drawn again by a later render_all.
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(renderer_->target_count, 1) << "the queued entry stays";
    named_resource_release(picture);
    renderer_->clear_targets();
    textures_->release(queued);

    // A null renderer, a null item or a zero width yields null and no picture.
    EXPECT_EQ(render_graphic_picture(nullptr, &item, size, "x"), nullptr);
    EXPECT_EQ(render_graphic_picture(renderer_.get(), nullptr, size, "x"), nullptr);
    size.width = 0;
    EXPECT_EQ(render_graphic_picture(renderer_.get(), &item, size, "x"), nullptr);
}

// A side's picture is its graphic for its team id, else its first graphic, else the named texture
// of its team from the resource service.
TEST_F(VectorRendererTest, ASidesPictureIsItsTeamsGraphicElseItsFirstElseItsTexture) {
    // Stands in for the texture service. Each acquire returns a new handle with one reference, and
    // release deletes it when the count reaches zero, ignoring null.
    struct Names final : NamedResourceService {
        NamedResourceHandle* acquire(const char* name) override {
            struct Handle final : NamedResourceHandle {
                bool is_loaded() const override { return true; }
            };
            auto* h = new Handle;
            h->name = name;
            h->owner = this;
            h->references = 1;
            return h;
        }
        void release(NamedResourceHandle* handle) override {
            if (handle && --handle->references <= 0) delete handle;
        }
    } names;
    const std::vector<uint8_t> square = StreamWriter().square(0, 0, 30000, 30000, 0, 0, 255, 255).end();
    auto graphics = std::make_unique<GraphicSet666>();
    auto empty = std::make_unique<GraphicSet666>();
    graphics->set(3, *data(square));
    graphics->set(12, *data(square));
    // Team 12 has a graphic and shows it. Team 99 has none, so the set's first graphic, number 3,
    // is shown. Drawing needs a renderer, so team 12 without one falls back to the named texture,
    // as do an empty set and a null set.
    struct Case {
        const GraphicSet666* set;
        int32_t team;
        bool renderer;
        const char* shows;  // part of the picture's target name, or the texture name
    } cases[] = {
        {graphics.get(), 12, true, "_12_"},  // the team's own graphic (target names carry the item id)
        {graphics.get(), 99, true, "_3_"},   // no graphic of the team: the first one
        {empty.get(), 99, true, "side_picture_99"},
        {graphics.get(), 12, false, "side_picture_12"},
        {nullptr, 5, true, "side_picture_5"},
    };
    for (const Case& c : cases) {
        NamedResourceHandle* picture = nullptr;
        const SidePictureData side{c.team};
        render_side_picture(c.set, c.renderer ? renderer_.get() : nullptr, &names, &side, &picture);
        ASSERT_NE(picture, nullptr) << c.shows;
        // Only a drawn picture has a texture resource behind it, and its target's name tells which
        // graphic was chosen. A picture from the service is known by its own name.
        const std::string shown = picture->texture_resource() ? picture->texture_resource()->name->c_str() : picture->name;
        EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
        if (picture->texture_resource()) {
            // This is the width that PresetsByKind expects for "emblem1", so the picture takes its
            // size from the kind and not from the default template.
            EXPECT_EQ(picture->width(), 170) << "the emblem kind's size";
        }
        // A second call gives the old picture back before making the new one.
        render_side_picture(c.set, c.renderer ? renderer_.get() : nullptr, &names, &side, &picture);
        named_resource_release(picture);
    }
    // Each case made two pictures but released only the second by hand. The count reaches zero
    // only if the second call released the first.
    EXPECT_EQ(textures_->count(), 0);
    NamedResourceHandle* none = nullptr;
    render_side_picture(graphics.get(), renderer_.get(), nullptr, nullptr, &none);
    EXPECT_EQ(none, nullptr) << "no side data, no picture";
}

}  // namespace
