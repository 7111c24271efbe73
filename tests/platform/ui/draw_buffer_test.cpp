// The draw buffer on the headless device: the passes it fills for texture targets and the back
// buffer, the order in which a flush sends layers and text batches, and the limits of its layer
// arrays.
#include <cstring>
#include <vector>

#include "anim/named_resource.h"
#include "platform/render/render_target_binding.h"
#include "platform/ui/draw_buffer.h"
#include "platform/ui/text_run_batch.h"
#include "tests/render/execution_fixture.h"
#include "vector/draw_list_2d.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

// Extends the execution fixture with a loaded library and one constant buffer, which the draws
// made by draw() bind. The library has to be loaded in SetUp because draw() refers to a program in
// it.
class DrawBufferTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_EQ(load_library(test_library_writer()), 0);
        cb_ = constant_buffer();
        ASSERT_NE(cb_, kNoConstantBuffer);
    }
    TextureHandle target(uint32_t w, uint32_t h) {
        return device_->create_texture(test_name("rt"), kTextureRenderTarget | kTextureShaderResource, w, h, 1, 1, 3,
                                       nullptr, kNoTexture, nullptr);
    }
    // A draw of `triangles` triangles recorded in the buffer's frame scope.
    const uint8_t* draw(DrawBuffer& buffer, uint32_t triangles) {
        // The command is recorded in the buffer's own scope, and a flush resets the buffer for the
        // next frame. The tests therefore call this after fill and before flush, and use each
        // returned pointer for one frame only.
        CommandList list(device_, buffer.scope);
        DrawState s{};
        s.key = kKeyProgram.put(0, render_program_ref(0, 0));
        // The mask and the array go together: bit 0 says that slot 0 holds a buffer.
        s.bindings.constant_buffer_mask = 0x1;
        s.bindings.constant_buffers[0] = cb_.value;
        s.signature = 0xABCD;
        return list.add_draw(DrawDesc{triangles, 0, 0, kNoBuffer, 0, 0, kDrawNonIndexed, kPrimitiveTriangleList}, s);
    }
    // Draw calls logged so far, with their vertex counts.
    std::vector<uint32_t> draws() {
        // The log keeps the order of the calls, so the result shows both how many draws were sent
        // and in which sequence. Callers clear the log just before a flush to see that flush
        // alone.
        std::vector<uint32_t> out;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == GpuCallOp::kDraw) out.push_back(c.count);
        return out;
    }

    ConstantBufferHandle cb_ = kNoConstantBuffer;
    ScissorStack scissor_;
};

TEST_F(DrawBufferTest, TextureTargetLayersAndTextFlushInOrder) {
    TextureImageOwner owner{device_};
    // With index -1 the image names no entry of the owner's table, so the pass takes the handle
    // stored in the image itself.
    TextureImage image{target(32, 16), -1, &owner};
    DrawBuffer buffer("to texture", 8192);
    EXPECT_STREQ(buffer.label(), "to texture");
    buffer.fill(&image);
    ASSERT_NE(buffer.pass, nullptr);
    EXPECT_EQ(buffer.pass->colour_count, 1);
    EXPECT_EQ(buffer.pass->colour_count_again, 1);
    EXPECT_EQ(buffer.pass->colours[0], image.cached);
    EXPECT_EQ(buffer.pass->colour_formats[0], device_->texture(image.cached)->format);
    EXPECT_EQ(buffer.pass->depth_format, 255);
    EXPECT_EQ(buffer.pass->has_viewport, 0) << "the whole target";
    EXPECT_EQ(buffer.pass_options, nullptr);

    // Layer 0: two draws and a text batch; layer 1: one draw of a list that asks for its own layer.
    TextRunBatch text;
    text.add("score", 1, 2);
    std::vector<size_t> seen;
    struct Probe {
        gpu::GpuDeviceContext* context;
        std::vector<size_t>* seen;
    } probe{immediate(), &seen};
    // The lambda captures nothing and gets its state through renderer_user. It notes how many
    // draws the log holds at the moment the batch renders, which places the text among the draws
    // without a log entry of its own.
    text.renderer = [](void* user, const std::vector<TextRunBatch::Element>& elements) {
        auto* p = static_cast<Probe*>(user);
        EXPECT_EQ(elements.size(), 1u);
        p->seen->push_back(GpuControl::count(p->context, GpuCallOp::kDraw));
    };
    text.renderer_user = &probe;

    DrawList2D first(16, 16), second(16, 16);
    // Only the first list carries a batch, so the batch belongs to layer 0 and the slot for layer
    // 1 stays null. The batch array runs parallel to the layer array.
    first.text_batch = &text;
    ASSERT_TRUE(first.add_command(draw(buffer, 1)));
    ASSERT_TRUE(first.add_command(draw(buffer, 2)));
    first.flush(&scissor_, &buffer);
    // Without this flag the second list, having no batch of its own, would join the last layer and
    // its draw would come before the text.
    second.begins_segment = 1;
    ASSERT_TRUE(second.add_command(draw(buffer, 3)));
    second.flush(&scissor_, &buffer);
    ASSERT_EQ(buffer.layer_count, 2);
    ASSERT_EQ(buffer.batch_count, 2);
    EXPECT_EQ(buffer.batches[0], &text);
    EXPECT_EQ(buffer.batches[1], nullptr);
    EXPECT_EQ(first.command_count(), 0) << "a flushed list is empty";

    GpuControl::clear_log(immediate());
    buffer.flush();
    // Triangle lists of 1, 2 and 3 triangles log 3, 6 and 9 vertices, in the order they were
    // recorded across the two layers.
    EXPECT_EQ(draws(), (std::vector<uint32_t>{3, 6, 9}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 2u) << "the text batch renders after its own layer, before the next";
    // Both layers begin the pass; the second finds the targets already bound.
    const auto& calls = GpuControl::calls(immediate());
    ASSERT_FALSE(calls.empty());
    // Counts how often targets are bound: two layers share one pass, and binding them again for
    // the second would give 2.
    size_t targets = 0;
    for (const gpu::GpuCall& c : calls) {
        if (c.op != GpuCallOp::kOmSetRenderTargets) continue;
        ++targets;
        ASSERT_FALSE(c.objects.empty());
        EXPECT_EQ(c.objects[0], device_->texture(image.cached)->target_view);
    }
    EXPECT_EQ(targets, 1u);

    // Reset for the next frame.
    EXPECT_EQ(buffer.layer_count, 0);
    EXPECT_EQ(buffer.batch_count, 0);
    EXPECT_EQ(buffer.pass, nullptr);
    EXPECT_EQ(buffer.arena.cursor, buffer.arena.start);
    EXPECT_EQ(buffer.layers[0].data, nullptr) << "layer storage is freed each flush";
}

TEST_F(DrawBufferTest, BackBufferPassUsesTheDeviceViewport) {
    DrawBuffer buffer("back", 4096);
    // The pass stores handles while the device holds a pointer to its back buffer, so the handle
    // is looked up for the comparison.
    const TextureHandle back = device_->textures.handle_of(device_->back_buffer);
    // While the device viewport is inactive, the pass covers the whole 1280 by 720 back buffer
    // with a depth range of 0 to 1.
    device_->immediate->back_buffer_viewport_active = 0;
    buffer.fill(nullptr);
    ASSERT_NE(buffer.pass, nullptr);
    const RenderPass& p = *buffer.pass;
    EXPECT_EQ(p.colour_count, 1);
    EXPECT_EQ(p.colours[0], back);
    EXPECT_EQ(p.has_viewport, 1);
    EXPECT_EQ(p.viewport_x, 0);
    EXPECT_EQ(p.viewport_y, 0);
    EXPECT_EQ(p.viewport_width, 1280);
    EXPECT_EQ(p.viewport_height, 720);
    EXPECT_EQ(p.min_depth, 0.0f);
    EXPECT_EQ(p.max_depth, 1.0f);
    EXPECT_EQ(buffer.pass_options, nullptr);
    DrawList2D list(4, 4);
    ASSERT_TRUE(list.add_command(draw(buffer, 2)));
    list.flush(&scissor_, &buffer);
    GpuControl::clear_log(immediate());
    buffer.flush();
    EXPECT_EQ(draws(), (std::vector<uint32_t>{6}));
    ASSERT_EQ(GpuControl::count(immediate(), GpuCallOp::kOmSetRenderTargets), 1u);
    for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
        if (c.op == GpuCallOp::kOmSetRenderTargets) {
            EXPECT_EQ(c.objects.at(0), device_->back_buffer->target_view);
        }

    // A letterboxed device viewport is cut toward zero; its own depth range is kept.
    device_->immediate->back_buffer_viewport = {10.9f, 20.5f, 100.99f, 50.2f, 0.25f, 0.75f};
    // Set before fill, since fill is what copies the viewport into the pass. Each field is cut by
    // itself: x 10.9 becomes 10 and width 100.99 becomes 100, so the right edge is 110, not the
    // 111 that cutting the sum 111.89 would give.
    device_->immediate->back_buffer_viewport_active = 1;
    buffer.fill(nullptr);
    EXPECT_EQ(buffer.pass->viewport_x, 10);
    EXPECT_EQ(buffer.pass->viewport_y, 20);
    EXPECT_EQ(buffer.pass->viewport_width, 100);
    EXPECT_EQ(buffer.pass->viewport_height, 50);
    EXPECT_EQ(buffer.pass->min_depth, 0.25f);
    EXPECT_EQ(buffer.pass->max_depth, 0.75f);
    device_->immediate->back_buffer_viewport_active = 0;
    buffer.flush();
}

// An image can name its texture in two ways: through an index into the owner's resource table, or
// by the handle it stores. The index wins when there is one, and an image with neither still gets
// a pass, just without a colour target.
TEST_F(DrawBufferTest, TargetsResolveThroughTheirNamedResource) {
    const TextureHandle named = target(8, 8);
    NamedResource resource{nullptr, named};
    NamedResource* table[] = {&resource};
    TextureImageOwner owner{device_, table, 1};
    DrawBuffer buffer("targets", 4096);

    // The stored handle is deliberately wrong, 20 past the real one, so the pass can only be right
    // if index 0 was looked up in the owner's table.
    TextureImage stale{TextureHandle(static_cast<uint16_t>(named.value + 20)), 0, &owner};
    buffer.fill(&stale);
    EXPECT_EQ(buffer.pass->colour_count, 1);
    EXPECT_EQ(buffer.pass->colours[0], named);
    buffer.flush();

    TextureImage none{kNoTexture, -1, &owner};
    buffer.fill(&none);
    EXPECT_EQ(buffer.pass->colour_count, 0) << "no colour target";
    EXPECT_EQ(buffer.pass->depth_format, 255);
    buffer.flush();
}

TEST_F(DrawBufferTest, EmptyLayersBeginNoPassButRenderTheirText) {
    TextureImageOwner owner{device_};
    TextureImage image{target(8, 8), -1, &owner};
    DrawBuffer buffer("text only", 4096);
    TextRunBatch text;
    DrawList2D list(4, 4);
    list.text_batch = &text;

    // A flush with no layers only resets.
    buffer.fill(&image);
    GpuControl::clear_log(immediate());
    buffer.flush();
    EXPECT_TRUE(GpuControl::calls(immediate()).empty());
    EXPECT_EQ(buffer.arena.cursor, buffer.arena.start);

    buffer.fill(&image);
    // The list has no commands, yet its text batch is enough to make a layer. That layer begins no
    // pass, because there is nothing to draw and nothing to clear.
    list.flush(&scissor_, &buffer);
    GpuControl::clear_log(immediate());
    buffer.flush();
    EXPECT_TRUE(GpuControl::calls(immediate()).empty()) << "no commands, no pass options: no pass";
    EXPECT_EQ(text.render_count, 1u);

    // With pass options the empty layer begins the pass, and the options' clear is sent.
    ClearDesc clear{2, {0, 0, 0, 0}, 0, 0.0f, 0, 0, 0};
    // The encoded options stay allocated until the test frees them through the engine heap, so
    // they must outlive the flush that sends the clear.
    ClearValues* options = encode_clear_values(nullptr, clear);
    g_render_system.texture_target_options = options;
    buffer.fill(&image);
    // The options are picked up during fill, so the global has to be set before it.
    EXPECT_EQ(buffer.pass_options, options);
    list.flush(&scissor_, &buffer);
    GpuControl::clear_log(immediate());
    buffer.flush();
    EXPECT_EQ(GpuControl::count(immediate(), GpuCallOp::kClearRenderTargetView), 1u);
    EXPECT_EQ(text.render_count, 2u);
    // The global is cleared before the block is freed, so that a later fill cannot pick up a
    // dangling pointer.
    g_render_system.texture_target_options = nullptr;
    engine_heap().free(options);
}

TEST_F(DrawBufferTest, LayersBeyondCapacityAreRefused) {
    DrawBuffer buffer("full", 4096);
    buffer.fill(nullptr);
    TextRunBatch text;
    DrawList2D list(4, 4);
    list.text_batch = &text;
    // A list with a batch of its own takes a new layer at each flush, even when it is empty, so
    // flushing the same list over and over fills the arrays exactly.
    for (int32_t i = 0; i < DrawBuffer::kLayerCapacity; ++i) list.flush(&scissor_, &buffer);
    EXPECT_EQ(buffer.layer_count, DrawBuffer::kLayerCapacity);
    EXPECT_EQ(list.refused, 0u);
    // One flush too many changes nothing in the buffer; the list's refused counter is the only
    // trace of it.
    list.flush(&scissor_, &buffer);
    EXPECT_EQ(list.refused, 1u);
    EXPECT_EQ(buffer.layer_count, DrawBuffer::kLayerCapacity);
    EXPECT_EQ(buffer.batch_count, DrawBuffer::kLayerCapacity);
    // A list without a batch of its own still joins the last layer.
    DrawList2D plain(4, 4);
    ASSERT_TRUE(plain.add_command(draw(buffer, 1)));
    plain.flush(&scissor_, &buffer);
    EXPECT_EQ(plain.refused, 0u);
    EXPECT_EQ(buffer.layers[DrawBuffer::kLayerCapacity - 1].count, 1);
    buffer.flush();
    // The same batch sits in each layer and so renders once per layer. The refused flush adds no
    // render.
    EXPECT_EQ(text.render_count, static_cast<uint32_t>(DrawBuffer::kLayerCapacity));
}

}  // namespace

namespace {

// Logs its id when released and does not delete itself, so it can live on the stack.
struct Released : Releasable {
    std::vector<int>* order;
    int id;
    Released(std::vector<int>* o, int i) : order(o), id(i) {}
    void release() override { order->push_back(id); }
};

// Logs from its destructor, not from a release call: a 2 in the order means that the last
// reference is gone.
struct CountedObject : host::RefCounted {
    std::vector<int>* order;
    explicit CountedObject(std::vector<int>* o) : order(o) {}
    ~CountedObject() override { order->push_back(2); }
};

TEST(RenderViewRecord, ReleasesThirdSecondFirst) {
    std::vector<int> order;
    Released first(&order, 1), third(&order, 3);
    // release_view_record takes the record over: the test allocates a new one for the second case
    // and frees neither itself.
    auto* record = static_cast<RenderViewRecord*>(engine_heap().allocate(sizeof(RenderViewRecord)));
    *record = {7, &first, new CountedObject(&order), &third};
    release_view_record(record);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));

    order.clear();
    // Null members are skipped, and the one that is set is still released.
    record = static_cast<RenderViewRecord*>(engine_heap().allocate(sizeof(RenderViewRecord)));
    *record = {7, nullptr, nullptr, &third};
    release_view_record(record);
    EXPECT_EQ(order, (std::vector<int>{3}));
}

}  // namespace
