// Interface draw lists: element geometry of every quad shape and of radial wipes, the scissor
// stack's scaling and intersection, texture references, and flushes into a draw buffer on the
// headless device (segments, scissors, vertices and text batches in the call log).
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/render/render_target_binding.h"
#include "platform/ui/text_run_batch.h"
#include "tests/vector/draw_list_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

constexpr UvRect kUv{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Colour32 kWhite{255, 255, 255, 255};

struct XY {
    float x, y;
};

void expect_positions(const DrawElement2D& e, const std::vector<XY>& want, const char* what) {
    ASSERT_EQ(e.vertex_count, static_cast<int32_t>(want.size())) << what;
    EXPECT_EQ(e.primitive_count, e.vertex_count - 2) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(e.vertices[i].x, want[i].x, 1e-4) << what << " vertex " << i;
        EXPECT_NEAR(e.vertices[i].y, want[i].y, 1e-4) << what << " vertex " << i;
    }
}

TEST(DrawElementGeometry, EveryShapeInStripOrderWithLinearTextureCoordinates) {
    // Rectangle (10, 20) to (110, 70), cuts e = 5 and f = 8.
    struct Case {
        int32_t shape;
        bool shaped;
        std::vector<XY> want;
    };
    const std::vector<Case> cases = {
        {kQuadRect, false, {{10, 20}, {110, 20}, {10, 70}, {110, 70}}},
        // Both lower corners are cut by add_quad's one cut: e = f = 5.
        {kQuadCutBottomCorners, false, {{110, 20}, {110, 65}, {10, 20}, {105, 70}, {10, 65}, {15, 70}}},
        {kQuadCutBottomLeft, false, {{110, 20}, {10, 20}, {110, 70}, {10, 65}, {15, 70}}},
        {kQuadCutBottomRight, false, {{110, 20}, {10, 20}, {110, 65}, {10, 70}, {105, 70}}},
        {kQuadCutBottomRightTopLeft, true, {{105, 70}, {10, 70}, {110, 65}, {10, 28}, {110, 20}, {18, 20}}},
        {kQuadCutBottomLeftTopRight, true, {{15, 70}, {110, 70}, {10, 65}, {110, 28}, {10, 20}, {102, 20}}},
        {kQuadTab, true, {{110, 20}, {15, 20}, {110, 62}, {15, 62}, {102, 70}, {10, 70}}},
        {kQuadCutTopLeft, false, {{10, 70}, {110, 70}, {10, 25}, {110, 20}, {15, 20}}},
    };
    DrawList2D list(nullptr, 4, 0);
    const UvRect uv{0.25f, 0.5f, 0.75f, 1.0f};
    for (const Case& c : cases) {
        list.clear();
        const int32_t i = c.shaped ? list.add_shaped_quad(nullptr, 10, 20, 100, 50, uv, c.shape, 5, 8, kWhite, 1.0f, 0)
                                   : list.add_quad(nullptr, 10, 20, 100, 50, uv, c.shape, c.shape == 0 ? 0.0f : 5.0f,
                                                   kWhite, 1.0f, 0, 0, 0.5f, 0.5f);
        ASSERT_EQ(i, 0);
        const DrawElement2D& e = list.element(0);
        expect_positions(e, c.want, "shape");
        for (int32_t k = 0; k < e.vertex_count; ++k) {
            EXPECT_NEAR(e.vertices[k].u, 0.25f + (e.vertices[k].x - 10) / 100 * 0.5f, 1e-5) << "shape " << c.shape;
            EXPECT_NEAR(e.vertices[k].v, 0.5f + (e.vertices[k].y - 20) / 50 * 0.5f, 1e-5) << "shape " << c.shape;
        }
    }
}

TEST(DrawElementGeometry, WrongAdderForAShapeGivesAnEmptyElement) {
    DrawList2D list(nullptr, 4, 0);
    EXPECT_EQ(list.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadTab, 2, kWhite, 1, 0, 0, 0.5f, 0.5f), 0);
    EXPECT_EQ(list.add_shaped_quad(nullptr, 0, 0, 10, 10, kUv, kQuadCutTopLeft, 2, 2, kWhite, 1, 0), 1);
    EXPECT_EQ(list.element(0).vertex_count, 0);
    EXPECT_EQ(list.element(1).vertex_count, 0);
}

TEST(DrawElementGeometry, RotationTurnsAboutThePivotAndAlphaScales) {
    DrawList2D list(nullptr, 4, 0);
    // 90 degrees about the centre (60, 45) of a 100 x 50 rectangle.
    list.add_quad(nullptr, 10, 20, 100, 50, kUv, kQuadRect, 90.0f, Colour32{1, 2, 3, 200}, 0.5f, 2, 5, 0.5f, 0.5f);
    expect_positions(list.element(0), {{85, -5}, {85, 95}, {35, -5}, {35, 95}}, "rotated");
    EXPECT_EQ(list.element(0).vertices[1].u, 1.0f) << "texture coordinates stay those of the corner";
    EXPECT_EQ(list.element(0).vertices[3].a, 100) << "alpha 200 x 0.5";
    EXPECT_EQ(list.element(0).alpha, 200);
    EXPECT_EQ(list.element(0).blend, 2);
    EXPECT_EQ(list.element(0).draw_flags, 5);

    // A tiny angle is nearly no rotation; a NaN angle is none.
    list.add_quad(nullptr, 10, 20, 100, 50, kUv, kQuadRect, 1e-4f, kWhite, 1.0f, 0, 0, 0.5f, 0.5f);
    list.add_quad(nullptr, 10, 20, 100, 50, kUv, kQuadRect, std::nanf(""), kWhite, 1.0f, 0, 0, 0.5f, 0.5f);
    const std::vector<XY> plain = {{10, 20}, {110, 20}, {10, 70}, {110, 70}};
    for (int32_t i = 1; i <= 2; ++i)
        for (int32_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(list.element(i).vertices[k].x, plain[static_cast<size_t>(k)].x, 1e-3);
            EXPECT_NEAR(list.element(i).vertices[k].y, plain[static_cast<size_t>(k)].y, 1e-3);
        }

    list.set_element_alpha(0, 0.25f);
    EXPECT_EQ(list.element(0).vertices[0].a, 50) << "the element's own alpha times the opacity";
    list.set_element_alpha(7, 0.25f);  // outside the list: nothing happens
}

TEST(DrawElementGeometry, RadialWipes) {
    DrawElement2D e{};
    // Start equal to end: a one-degree sliver of three vertices, not a full rectangle.
    e.set_arc(0, 0, 100, 100, 30, 30, kUv, kWhite);
    EXPECT_EQ(e.vertex_count, 3);
    EXPECT_EQ(e.primitive_count, 1);
    // n = 0: centre, START, END. The centre sits at the wipe's centre and the middle of the UVs.
    EXPECT_NEAR(e.vertices[0].x, 0, 1e-5);
    EXPECT_NEAR(e.vertices[0].y, 0, 1e-5);
    EXPECT_NEAR(e.vertices[0].u, 0.5f, 1e-6);
    EXPECT_NEAR(e.vertices[0].v, 0.5f, 1e-6);

    e.set_arc(200, 100, 100, 60, 0, 360, kUv, kWhite);
    EXPECT_EQ(e.vertex_count, 7) << "a full sweep passes all four corners";

    // A quarter: start 0, end -90 -> s = 0, e = 90; one corner (45) passed.
    e.set_arc(0, 0, 100, 100, 0, -90, kUv, kWhite);
    ASSERT_EQ(e.vertex_count, 4);
    // Polygon A, END, centre, START; slots 3..0 take END? slot 3 (odd) from the back: START,
    // slot 2 (even) from the front: A, slot 1: centre, slot 0: END.
    // Rotation R = base (-90) + start (0) -> 270 degrees: (x, y) -> (y, -x).
    // START = edge(0) = (50, 0) -> (0, -50); A = (50, -50) -> (-50, -50); END = edge(90) = (0, -50) -> (-50, 0).
    expect_positions(e, {{-50, 0}, {0, 0}, {-50, -50}, {0, -50}}, "quarter");
    EXPECT_NEAR(e.vertices[2].u, 1.0f, 1e-6) << "A keeps its local (u1, v1)";
    EXPECT_NEAR(e.vertices[2].v, 1.0f, 1e-6);
}

TEST(ScissorStackTest, ScalesCanvasUnitsAndIntersectsNestedRectangles) {
    ScissorStack stack;
    EXPECT_EQ(stack.scale_x, 1.0f);
    stack.scale_x = stack.scale_y = 2.0f;  // a target twice the canvas size
    ASSERT_TRUE(stack.push(100, 50, 400, 300));
    ASSERT_TRUE(stack.push(300, 0, 400, 100));
    const ScissorStack::Entry* top = stack.top();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->x, 600);
    EXPECT_EQ(top->y, 100);
    EXPECT_EQ(top->width, 400);  // right edges 1000 and 1400
    EXPECT_EQ(top->height, 100);  // bottom edges 700 and 200
    EXPECT_EQ(top->enabled, 1);
    ASSERT_TRUE(stack.push(0, 0, 10, 10));  // disjoint: empty
    EXPECT_LE(stack.top()->width, 0);
    for (int32_t i = 0; i < 20; ++i) ASSERT_TRUE(stack.push(0, 0, 1, 1)) << "the stack grows past its first 8";
    EXPECT_EQ(stack.count, 23);
    stack.pop();
    EXPECT_EQ(stack.count, 22);
}

class DrawListFlushTest : public InterfaceDrawTest {
protected:
    void SetUp() override {
        InterfaceDrawTest::SetUp();
        image_ = TextureImage{target(64, 32), -1, &owner_};
        owner_.device = device_;
        buffer_ = std::make_unique<DrawBuffer>("ui", 1 << 16);
        buffer_->fill(&image_);
    }
    void TearDown() override {
        buffer_.reset();
        InterfaceDrawTest::TearDown();
    }
    TextureImageOwner owner_{};
    TextureImage image_{};
    std::unique_ptr<DrawBuffer> buffer_;
};

TEST_F(DrawListFlushTest, ElementsBecomeClippedStripDrawsWithTheirTextureAndVertices) {
    const TextureHandle tex = device_->create_texture(test_name("icon"), kTextureShaderResource, 4, 4, 1, 1, 0, nullptr, kNoTexture,
                                                      nullptr);
    TextureResource* icon = textures_->adopt("icon", tex);
    DrawList2D list(&env_, 8, 3);
    ASSERT_EQ(list.render_device, device_);
    list.add_quad(icon, 10, 20, 100, 50, kUv, kQuadRect, 0, Colour32{10, 20, 30, 255}, 1.0f, 1, 0, 0.5f, 0.5f);
    list.add_quad(nullptr, 0, 0, 8, 8, kUv, kQuadCutBottomLeft, 2, kWhite, 1.0f, 2, 0, 0.5f, 0.5f);
    list.add_quad(nullptr, 0, 0, 8, 8, kUv, kQuadTab, 2, kWhite, 1.0f, 0, 0, 0.5f, 0.5f);  // 0 vertices: skipped
    EXPECT_EQ(icon->references, 2);

    ScissorStack scissor(device_);  // 1280 x 720: two thirds of the canvas
    ASSERT_TRUE(scissor.push(30, 61, 300, 151));
    list.flush("ui", &scissor, buffer_.get());
    EXPECT_EQ(scissor.count, 1);
    ASSERT_EQ(buffer_->layer_count, 1);
    EXPECT_EQ(buffer_->layers[0].count, 2) << "one command per drawable element";
    EXPECT_EQ(materials_.blends, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(list.element_count(), 3) << "elements stay until the next clear";

    GpuControl::clear_log(immediate());
    buffer_->flush();
    const auto draws = calls_of(GpuCallOp::kDraw);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0]->count, 4u);
    EXPECT_EQ(draws[1]->count, 5u);
    const auto topologies = calls_of(GpuCallOp::kIaSetPrimitiveTopology);
    ASSERT_FALSE(topologies.empty());
    EXPECT_EQ(topologies[0]->args[0], 5u) << "triangle strips";
    // The clip in pixels: floor(30 x 2/3) = 20, floor(61 x 2/3) = 40, 200 wide, floor(151 x 2/3) = 100 high.
    const auto scissors = calls_of(GpuCallOp::kRsSetScissorRects);
    ASSERT_FALSE(scissors.empty());
    EXPECT_EQ(scissors[0]->args[0], 20u);
    EXPECT_EQ(scissors[0]->args[1], 40u);
    EXPECT_EQ(scissors[0]->args[2], 220u);
    EXPECT_EQ(scissors[0]->args[3], 140u);
    // The icon's view is bound for the first draw.
    bool icon_bound = false;
    for (const gpu::GpuCall* c : calls_of(GpuCallOp::kPsSetShaderResources))
        for (const void* o : c->objects) icon_bound |= o == device_->texture(tex)->shader_view;
    EXPECT_TRUE(icon_bound);
    // The vertices sit in the upload ring's buffer, 20 bytes each, where the first stream points.
    const auto streams = calls_of(GpuCallOp::kIaSetVertexBuffers);
    ASSERT_FALSE(streams.empty());
    ASSERT_FALSE(streams[0]->objects.empty());
    auto* vb = static_cast<gpu::GpuBuffer*>(const_cast<void*>(streams[0]->objects[0]));
    EXPECT_EQ(vb, device_->buffer(ring_.buffer)->buffer);
    const gpu::PipelineSnapshot& first = GpuControl::snapshots(immediate()).at(GpuControl::snapshots(immediate()).size() - 2);
    EXPECT_EQ(first.state.vertex_strides[0], 20u);
    Vertex2D v[4];
    std::memcpy(v, vb->data() + first.state.vertex_offsets[0], sizeof v);
    EXPECT_EQ(v[3].x, 110.0f);
    EXPECT_EQ(v[3].y, 70.0f);
    EXPECT_EQ(v[3].r, 10);
    EXPECT_EQ(v[3].b, 30);

    list.clear();
    EXPECT_EQ(icon->references, 1) << "add then clear leaves the count where it was";
    textures_->release(icon);
}

TEST_F(DrawListFlushTest, DrawFlagBitsZeroAndTwoBindTheSecondSampler) {
    g_interface_sampler = static_cast<uint16_t>(device_->get_sampler_state(SamplerDesc{1, 1, 0, 3, 3, 3, 1, 0, 255, 0, {0, 0, 0, 0}, 0}));
    ASSERT_NE(g_interface_sampler, 0);
    DrawList2D list(&env_, 4, 0);
    for (int32_t flags : {0, 1, 4, 2})
        list.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, flags, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    list.flush("", &scissor, buffer_.get());
    GpuControl::clear_log(immediate());
    buffer_->flush();
    const auto& snaps = GpuControl::snapshots(immediate());
    ASSERT_EQ(snaps.size(), 4u);
    const void* second[4];
    for (size_t i = 0; i < 4; ++i) second[i] = snaps[i].state.stages[gpu::kStagePixel].samplers[g_interface_sampler_slot];
    EXPECT_NE(second[1], nullptr) << "bit 0";
    EXPECT_EQ(second[1], second[2]) << "bit 2 binds the same sampler";
    EXPECT_NE(second[0], second[1]) << "no flag: not the interface's second sampler";
    // One upload for the list: each draw starts at its element's first vertex (the third shares
    // the second's state and is recorded like it).
    std::vector<uint32_t> starts;
    for (const gpu::GpuCall* c : calls_of(GpuCallOp::kDraw)) {
        EXPECT_EQ(c->count, 4u);
        starts.push_back(c->start);
    }
    EXPECT_EQ(starts, (std::vector<uint32_t>{0, 4, 8, 12}));
    g_interface_sampler = 0;
}

TEST_F(DrawListFlushTest, ClipsThatLeaveNothingAndUnreadyTexturesDrawNothing) {
    TextureResource* pending = textures_->adopt("pending", kNoTexture);  // no texture yet: not ready
    DrawList2D list(&env_, 4, 0);
    list.add_quad(pending, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    list.flush("", &scissor, buffer_.get());
    EXPECT_EQ(buffer_->layers[0].count, 0) << "the unready texture's element is skipped";

    // The list's own clip, disjoint from the stack's top: nothing drawn, the stack as found.
    list.clear();
    list.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    ASSERT_TRUE(scissor.push(0, 0, 30, 30));
    list.clip_enabled = 1;
    list.clip[0] = 600;
    list.clip[1] = 600;
    list.clip[2] = list.clip[3] = 30;
    list.flush("", &scissor, buffer_.get());
    EXPECT_EQ(scissor.count, 1);
    EXPECT_EQ(buffer_->layers[buffer_->layer_count - 1].count, 0);
    // The same clip inside the top entry draws.
    list.clip_enabled = 1;
    list.clip[0] = list.clip[1] = 3;
    list.flush("", &scissor, buffer_.get());
    EXPECT_EQ(scissor.count, 1);
    EXPECT_EQ(buffer_->layers[buffer_->layer_count - 1].count, 1);
    list.clear();
    textures_->release(pending);
}

TEST_F(DrawListFlushTest, ListsJoiningASegmentKeepEveryEarlierCommandInOrder) {
    // Pre-recorded commands are appended as they stand, so their addresses show the order.
    static const uint8_t marks[12] = {};
    ScissorStack scissor(device_);
    ASSERT_TRUE(scissor.push(0, 0, 300, 300));
    std::vector<const uint8_t*> expected;
    for (int32_t list_index = 0, next = 0; list_index < 4; ++list_index) {
        DrawList2D list(&env_, 4, 0);
        for (int32_t k = 0; k <= list_index; ++k) {  // 1, 2, 3, 4 commands: the segment grows past each doubling
            ASSERT_TRUE(list.add_command(&marks[next]));
            expected.push_back(&marks[next++]);
        }
        list.flush("", &scissor, buffer_.get());
    }
    ASSERT_EQ(buffer_->layer_count, 1);
    const DynArray8& segment = buffer_->layers[0];
    ASSERT_EQ(segment.count, 10);
    for (int32_t i = 0; i < segment.count; ++i) EXPECT_EQ(segment.as<const uint8_t*>(i), expected[i]) << i;
    buffer_->release_blocks();
}

TEST_F(DrawListFlushTest, TextRunsOpenTheirOwnSegmentAndRenderAfterItsDraws) {
    DrawList2D quads(&env_, 4, 0), text(&env_, 4, 0), after(&env_, 4, 0);
    quads.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    text.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    ASSERT_TRUE(scissor.push(0, 0, 300, 300));
    text.add_text_glyphs("4 for 21", 5, 6, 18, 2, Colour32{1, 2, 3, 4}, nullptr, nullptr, &scissor);
    ASSERT_NE(text.text_batch, nullptr);
    EXPECT_EQ(text.text_batch->clip[2], 200) << "the batch takes the stack's top entry";
    EXPECT_EQ(text.text_batch->canvas_width, 1920);
    after.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);

    quads.flush("", &scissor, buffer_.get());
    text.flush("", &scissor, buffer_.get());
    after.flush("", &scissor, buffer_.get());
    ASSERT_EQ(buffer_->layer_count, 2) << "the text list opens a segment, the next joins it";
    EXPECT_EQ(buffer_->batches[0], nullptr);
    EXPECT_EQ(buffer_->batches[1], text.text_batch);
    EXPECT_EQ(buffer_->layers[1].count, 2);

    std::vector<size_t> seen;
    struct Probe {
        gpu::GpuDeviceContext* context;
        std::vector<size_t>* seen;
    } probe{immediate(), &seen};
    text.text_batch->renderer = [](void* user, const std::vector<TextRunBatch::Element>& runs) {
        auto* p = static_cast<Probe*>(user);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].text, "4 for 21");
        EXPECT_EQ(runs[0].font_index, 2);
        p->seen->push_back(GpuControl::count(p->context, GpuCallOp::kDraw));
    };
    text.text_batch->renderer_user = &probe;
    GpuControl::clear_log(immediate());
    buffer_->flush();
    EXPECT_EQ(seen, (std::vector<size_t>{3})) << "the runs render after their segment's draws";

    text.clear();
    EXPECT_EQ(text.text_batch->visible(), 0u) << "clear hides the runs and keeps the batch";
}

TEST_F(DrawListFlushTest, AListFlushedFrameAfterFrameDrawsEachFramesOwnUpload) {
    // A cached list flushed on every frame keeps its recorder between flushes; what it recorded
    // for an earlier frame (in an arena reset since) must never stand for this frame's upload.
    DrawList2D cached(&env_, 4, 0), other(&env_, 4, 0);
    cached.add_quad(nullptr, 10, 20, 30, 40, kUv, kQuadRect, 0, Colour32{1, 2, 3, 255}, 1, 0, 0, 0.5f, 0.5f);
    other.add_quad(nullptr, 500, 600, 7, 8, kUv, kQuadRect, 0, Colour32{9, 9, 9, 255}, 1, 0, 0, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    for (int32_t frame = 0; frame < 3; ++frame) {
        // From the second frame on another list goes first, so the cached list's vertices move.
        for (int32_t k = 0; k < frame; ++k) other.flush("", &scissor, buffer_.get());
        cached.flush("", &scissor, buffer_.get());
        GpuControl::clear_log(immediate());
        buffer_->flush();
        const auto& snaps = GpuControl::snapshots(immediate());
        ASSERT_EQ(snaps.size(), static_cast<size_t>(frame + 1)) << frame;
        const auto streams = calls_of(GpuCallOp::kIaSetVertexBuffers);
        ASSERT_FALSE(streams.empty());
        auto* vb = static_cast<gpu::GpuBuffer*>(const_cast<void*>(streams.back()->objects[0]));
        const auto draws = calls_of(GpuCallOp::kDraw);
        ASSERT_EQ(draws.size(), static_cast<size_t>(frame + 1));
        Vertex2D v[4];
        std::memcpy(v, vb->data() + snaps.back().state.vertex_offsets[0] + draws.back()->start * sizeof(Vertex2D),
                    sizeof v);
        EXPECT_EQ(v[0].x, 10.0f) << frame;
        EXPECT_EQ(v[3].x, 40.0f) << frame;
        EXPECT_EQ(v[3].y, 60.0f) << frame;
        EXPECT_EQ(v[3].g, 2) << frame;
        buffer_->release_blocks();
        buffer_->release_batches();
        buffer_->scope->reset();
    }
}

// A heap that refuses every block of at least `limit` bytes (an arena's next chunk, say).
struct LargeBlockRefusingHeap : Heap {
    Heap* rest = nullptr;
    size_t limit = 0;
    void* allocate(size_t size, size_t alignment) override {
        return size >= limit ? nullptr : rest->allocate(size, alignment);
    }
    void free(void* block) override { rest->free(block); }
};

// The buffer's 64 KiB arena holds one list's draw but not the 4000 of another, and its next chunk
// (64 KiB or more) is refused: recording and replaying those draws are refused, and nothing of
// the refused flush stays in the buffer (the segment it opened, its commands, its counts).
TEST_F(DrawListFlushTest, AFlushTheArenaHasNoRoomForLeavesNothingInTheBuffer) {
    DrawList2D small(&env_, 1, 0), large(&env_, 4000, 0);
    small.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    large.begins_segment = 1;
    large.clip_enabled = 1;
    large.clip[2] = large.clip[3] = 50;
    for (int32_t i = 0; i < 4000; ++i) large.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    ASSERT_TRUE(small.flush("", &scissor, buffer_.get()));
    LargeBlockRefusingHeap heap;
    heap.rest = engine_context().heap;
    heap.limit = 65536;
    auto refused_flush = [&](const char* what) {
        engine_context().heap = &heap;
        testing::internal::CaptureStderr();
        const bool drawn = large.flush("", &scissor, buffer_.get());
        const std::string said = testing::internal::GetCapturedStderr();
        engine_context().heap = heap.rest;
        EXPECT_FALSE(drawn) << what;
        EXPECT_NE(said.find("draw buffer: its arena has no room for the draws of a draw list of 4000 elements; the list "
                            "is dropped"),
                  std::string::npos)
            << what << ": " << said;
        EXPECT_EQ(scissor.count, 0) << what << ": the list's clip is popped";
    };
    refused_flush("recorded");
    EXPECT_EQ(large.refused, 1u);
    EXPECT_EQ(large.draw_counter, 0);
    ASSERT_EQ(buffer_->layer_count, 1);
    EXPECT_EQ(buffer_->batch_count, 1);
    EXPECT_EQ(buffer_->layers[0].count, 1);

    ASSERT_TRUE(large.flush("", &scissor, buffer_.get()));
    ASSERT_EQ(buffer_->layer_count, 2);
    EXPECT_EQ(buffer_->layers[1].count, 4000);
    EXPECT_EQ(large.draw_counter, 4000);

    refused_flush("replayed");
    EXPECT_EQ(large.refused, 2u);
    EXPECT_EQ(large.replayed, 0u);
    EXPECT_EQ(large.draw_counter, 4000);
    ASSERT_EQ(buffer_->layer_count, 2);
    EXPECT_EQ(buffer_->layers[1].count, 4000);

    ASSERT_TRUE(large.flush("", &scissor, buffer_.get()));
    EXPECT_EQ(large.replayed, 1u);
    EXPECT_EQ(buffer_->layer_count, 3);
    buffer_->release_blocks();
}

TEST_F(DrawListFlushTest, ABufferWithoutAFreeSegmentDropsTheListAndPopsItsClip) {
    DrawList2D list(&env_, 4, 0);
    list.begins_segment = 1;
    list.add_quad(nullptr, 0, 0, 10, 10, kUv, kQuadRect, 0, kWhite, 1, 0, 0, 0.5f, 0.5f);
    ScissorStack scissor(device_);
    for (int32_t i = 0; i < DrawBuffer::kLayerCapacity; ++i) list.flush("", &scissor, buffer_.get());
    ASSERT_EQ(buffer_->layer_count, DrawBuffer::kLayerCapacity);
    list.clip_enabled = 1;
    list.clip[2] = list.clip[3] = 50;
    list.flush("", &scissor, buffer_.get());
    EXPECT_EQ(list.refused, 1u);
    EXPECT_EQ(scissor.count, 0);
    EXPECT_EQ(buffer_->layer_count, DrawBuffer::kLayerCapacity);
}

}  // namespace
