// Draw lists flushed frame after frame on the headless device: a list whose elements and
// surroundings are unchanged copies the draws it kept instead of recording them, and draws from
// the previous frame's upload while the ring still holds it; anything the draws depend on that
// changes makes the list record afresh. Either way it draws exactly what a new list would.
#include <cstring>
#include <functional>
#include <vector>

#include "platform/render/render_target_binding.h"
#include "tests/vector/draw_list_fixture.h"

using gpu::GpuCallOp;
using gpu::GpuControl;

namespace {

constexpr UvRect kUv{0.0f, 0.0f, 1.0f, 1.0f};
constexpr Colour32 kWhite{255, 255, 255, 255};

template <typename T>
void append(std::vector<uint8_t>& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

class DrawListReplayTest : public InterfaceDrawTest {
protected:
    void SetUp() override {
        InterfaceDrawTest::SetUp();
        image_ = TextureImage{target(64, 32), -1, &owner_};
        owner_.device = device_;
        buffer_ = std::make_unique<DrawBuffer>("ui", 1 << 16);
        buffer_->fill(&image_);
        icon_ = textures_->adopt("icon", device_->create_texture(test_name("icon"), kTextureShaderResource, 4, 4, 1, 1,
                                                                0, nullptr, kNoTexture, nullptr));
        pending_ = textures_->adopt("pending", kNoTexture);
        second_sampler_ = static_cast<uint16_t>(
            device_->get_sampler_state(SamplerDesc{1, 1, 0, 3, 3, 3, 1, 0, 255, 0, {0, 0, 0, 0}, 0}));
    }
    void TearDown() override {
        g_interface_sampler = 0;
        buffer_.reset();
        textures_->release(icon_);
        textures_->release(pending_);
        other_material_.reset();
        InterfaceDrawTest::TearDown();
    }

    // A textured rectangle, a cut shape on the second sampler and an element whose texture is
    // still loading.
    void build(DrawList2D& list) {
        list.add_quad(icon_, 10, 20, 100, 50, kUv, kQuadRect, 0, Colour32{10, 20, 30, 200}, 1.0f, 1, 0, 0.5f, 0.5f);
        list.add_quad(nullptr, 40, 8, 30, 30, kUv, kQuadCutBottomLeft, 4, kWhite, 1.0f, 2, 1, 0.5f, 0.5f);
        list.add_quad(pending_, 0, 0, 8, 8, kUv, kQuadRect, 0, kWhite, 1.0f, 1, 0, 0.5f, 0.5f);
    }

    // Runs what was flushed since the last frame and ends the frame: per draw, what the device
    // drew (vertex bytes, not their place in the ring) and everything bound for it.
    std::vector<uint8_t> run_frame() {
        GpuControl::clear_log(immediate());
        buffer_->flush();
        std::vector<uint8_t> out;
        const auto& snaps = GpuControl::snapshots(immediate());
        std::vector<const gpu::GpuCall*> draws;
        for (const gpu::GpuCall& c : GpuControl::calls(immediate()))
            if (c.op == GpuCallOp::kDraw) draws.push_back(&c);
        EXPECT_EQ(snaps.size(), draws.size());
        for (size_t i = 0; i < draws.size() && i < snaps.size(); ++i) {
            const gpu::PipelineState& s = snaps[i].state;
            append(out, draws[i]->count);
            const uint32_t stride = s.vertex_strides[0];
            const uint8_t* v = s.vertex_buffers[0]->data() + s.vertex_offsets[0] + draws[i]->start * stride;
            out.insert(out.end(), v, v + draws[i]->count * stride);
            append(out, s.vertex_buffers[0]);
            append(out, stride);
            append(out, s.stages);
            append(out, s.input_layout);
            append(out, s.topology);
            append(out, s.blend);
            append(out, s.depth_stencil);
            append(out, s.rasterizer);
            append(out, s.scissor_count);
            append(out, s.scissors[0]);
            append(out, s.render_targets[0]);
        }
        draws_ = draws.size();
        buffer_->release_blocks();
        buffer_->release_batches();
        buffer_->scope->reset();
        ring_.end_frame(device_);
        return out;
    }

    TextureImageOwner owner_{};
    TextureImage image_{};
    std::unique_ptr<DrawBuffer> buffer_;
    TextureResource* icon_ = nullptr;
    TextureResource* pending_ = nullptr;
    uint16_t second_sampler_ = 0;
    std::unique_ptr<MaterialInstance> other_material_;
    size_t draws_ = 0;
};

TEST_F(DrawListReplayTest, UnchangedListsReplayWhatTheyRecordedOverTheLastUploadTheRingHolds) {
    g_interface_sampler = second_sampler_;
    DrawList2D list(&env_, 4, 0), fresh(&env_, 4, 0);
    build(list);
    build(fresh);
    ScissorStack scissor(device_);
    ASSERT_TRUE(scissor.push(5, 6, 500, 400));
    // Frames are compared with frames that follow the same draws, since what a frame binds
    // stays bound into the next.
    list.flush("", &scissor, buffer_.get());
    run_frame();
    EXPECT_EQ(list.replayed, 0u);
    const uint64_t uploaded = ring_.write;
    list.flush("", &scissor, buffer_.get());
    EXPECT_EQ(ring_.write, uploaded) << "no upload while the ring holds the last one";
    const std::vector<uint8_t> replayed = run_frame();
    EXPECT_EQ(list.replayed, 1u);
    ASSERT_EQ(draws_, 2u) << "the loading texture's element is not drawn";

    fresh.flush("", &scissor, buffer_.get());
    EXPECT_EQ(run_frame(), replayed) << "a new list draws the same";
    // Two frames on, the ring may hand the first upload out again: the list uploads anew, then
    // draws from that upload.
    for (uint32_t frame = 3; frame <= 4; ++frame) {
        const uint64_t before = ring_.write;
        list.flush("", &scissor, buffer_.get());
        if (frame == 3) {
            EXPECT_NE(ring_.write, before) << "uploaded again";
        } else {
            EXPECT_EQ(ring_.write, before);
        }
        EXPECT_EQ(run_frame(), replayed) << "frame " << frame;
    }
    EXPECT_EQ(list.replayed, 3u);
    EXPECT_EQ(list.draw_counter, 8);
    // Each flush asks for the material of every blend its drawn elements use, once.
    EXPECT_EQ(materials_.blends, (std::vector<int32_t>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    list.clear();
    fresh.clear();
}

TEST_F(DrawListReplayTest, AnyChangeTheDrawsDependOnRecordsAfreshAndDrawsWhatANewListDraws) {
    struct Case {
        const char* what;
        std::function<void(DrawList2D&)> change_list;  // done to the kept list and to the new one
        std::function<void(ScissorStack&)> change_world;  // done once
        bool shows;  // the frame differs from the one before the change
    };
    const Case cases[] = {
        {"alpha set in place", [](DrawList2D& l) { l.set_element_alpha(0, 0.5f); }, nullptr, true},
        {"a vertex written in place", [](DrawList2D& l) { l.element(1).vertices[2].x += 3.0f; }, nullptr, true},
        {"cleared and built the same again",
         [this](DrawList2D& l) {
             l.clear();
             build(l);
         },
         nullptr, false},
        {"clip moved", nullptr,
         [](ScissorStack& s) {
             s.pop();
             ASSERT_TRUE(s.push(0, 0, 300, 300));
         },
         true},
        {"second sampler changed", nullptr, [](ScissorStack&) { g_interface_sampler = 0; }, true},
        {"texture finished loading", nullptr, [this](ScissorStack&) { pending_->texture = icon_->texture; }, true},
        {"blend's material swapped", nullptr,
         [this](ScissorStack&) {
             other_material_ = std::make_unique<MaterialInstance>(nullptr, "opaque", "ui other", false);
             materials_.material = other_material_.get();
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_interface_sampler = second_sampler_;
        materials_.material = material_.get();
        ScissorStack scissor(device_);
        ASSERT_TRUE(scissor.push(5, 6, 500, 400));
        DrawList2D list(&env_, 4, 0);
        build(list);
        list.flush("", &scissor, buffer_.get());
        run_frame();
        list.flush("", &scissor, buffer_.get());
        const std::vector<uint8_t> before = run_frame();
        ASSERT_EQ(list.replayed, 1u);

        if (c.change_list) c.change_list(list);
        if (c.change_world) c.change_world(scissor);
        list.flush("", &scissor, buffer_.get());
        run_frame();
        EXPECT_EQ(list.replayed, 1u) << "recorded, not replayed";
        // The new record is kept in turn; compared one frame on, after a frame of the same draws.
        list.flush("", &scissor, buffer_.get());
        const std::vector<uint8_t> changed = run_frame();
        EXPECT_EQ(list.replayed, 2u);
        if (c.shows) {
            EXPECT_NE(changed, before);
        }
        DrawList2D fresh(&env_, 4, 0);
        build(fresh);
        if (c.change_list) c.change_list(fresh);
        fresh.flush("", &scissor, buffer_.get());
        EXPECT_EQ(run_frame(), changed) << "as a new list draws";
        list.clear();
        fresh.clear();
        pending_->texture = kNoTexture;  // the loading resource never owns the icon's texture
    }
}

}  // namespace
