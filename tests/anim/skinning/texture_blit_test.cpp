// The texture filter pass on the headless device: its parameters, when it leaves a texture alone,
// and the copy cache of forced mode.
#include "anim/skinning/texture_blit.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/constant_blocks.h"
#include "render/resource_registry.h"
#include "tests/render/execution_fixture.h"

namespace {

ShaderLibraryWriter filter_library() {
    ShaderLibraryWriter w = test_library_writer();
    const uint32_t cb = w.add_constant_buffer(0x85, std::vector<uint8_t>(16, 0));
    ShaderLibraryWriter::Technique t;
    t.name = TextureBlit::kTechnique;
    t.passes = {{{0, 0}}};
    t.layouts = {{TextureBlit::kConstants, 0, cb, {{"scale", 0}, {"STRENGTH", 4}, {"Bias", 8}}}};
    t.groups = {{TextureBlit::kInputs, 0, {{"source", 0}}}};
    w.add_technique(t);
    return w;
}

class TextureBlitTest : public ExecutionTest {
protected:
    void SetUp() override {
        ExecutionTest::SetUp();
        ASSERT_GE(load_library(filter_library()), 0);
        TextureBlit::reset();
    }
    void TearDown() override {
        TextureBlit::reset();
        for (NamedResource* r : held_) NamedResource::release(&registry_, r);
        held_.clear();
        ExecutionTest::TearDown();
    }
    // A named resource with a 16 x 8 texture; the test holds one reference, the caller gets one.
    NamedResource* source(const char* name) {
        NamedResource* r = NamedResource::find_or_load(&registry_, name);
        r->texture = device_->create_texture(test_name(name), kTextureShaderResource, 16, 8, 1, 1, 3, nullptr, kNoTexture, nullptr);
        r->width = 16;
        r->height = 8;
        held_.push_back(r);
        return NamedResource::find_or_load(&registry_, name);
    }
    NamedResource* keep(NamedResource* r) {
        held_.push_back(r);
        return r;
    }
    float param(uint32_t offset) {
        float v;
        std::memcpy(&v, TextureBlit::constants().data + offset, 4);
        return v;
    }
    size_t draws() { return gpu::GpuControl::count(immediate(), gpu::GpuCallOp::kDraw); }

    ResourceRegistry registry_{nullptr};
    std::vector<NamedResource*> held_;
};

TEST_F(TextureBlitTest, SetupWritesTheThreeParametersOnce) {
    TextureBlit::setup(device_, 0.5f, 3.0f, 8.0f);
    ASSERT_NE(TextureBlit::constants().data, nullptr);
    EXPECT_FLOAT_EQ(param(0), 0.5f);    // 1 / (2 x 0.5 + 1)
    EXPECT_FLOAT_EQ(param(4), 3.0f);    // v
    EXPECT_FLOAT_EQ(param(8), 0.125f);  // 1 / 8
    TextureBlit::setup(device_, 2.0f, 1.0f, 1.0f);  // done before: nothing changes
    EXPECT_FLOAT_EQ(param(0), 0.5f);
}

TEST_F(TextureBlitTest, OffModeLeavesTexturesAloneOrDrawsAnUncachedCopy) {
    // d equal to C1 (a = 0): the input comes back undrawn.
    TextureBlit::setup(device_, 0.0f, 1.0f, 1.0f);
    gpu::GpuControl::clear_log(immediate());
    NamedResource* s = source("plain");
    EXPECT_EQ(keep(TextureBlit::run(s, &registry_, false)), s);
    EXPECT_EQ(draws(), 0u);

    TextureBlit::reset();
    TextureBlit::setup(device_, 1.0f, 1.0f, 1.0f);
    NamedResource* t = source("banner");
    EXPECT_EQ(keep(TextureBlit::run(t, &registry_, true)), t);  // the caller's flag: left alone
    NamedResource* u = source("badge");
    NamedResource* copy = keep(TextureBlit::run(u, &registry_, false));
    ASSERT_NE(copy, u);
    EXPECT_STREQ(copy->name->c_str(), "badge_filtered");
    EXPECT_EQ(device_->texture_info(copy->texture).width, 16u);
    EXPECT_EQ(device_->texture_info(copy->texture).height, 8u);
    EXPECT_EQ(draws(), 1u);
    EXPECT_EQ(TextureBlit::cache_count(), 0);  // made, drawn and dropped in the one call
    // The caller's reference is the copy's last: its texture goes with it, the source's stays.
    const TextureHandle made = copy->texture;
    held_.pop_back();
    NamedResource::release(&registry_, copy);
    device_->frame_counter = device_->release_frame();  // once the frames in flight are past
    device_->run_deferred();
    EXPECT_EQ(device_->texture_info(made).resource, nullptr);
    EXPECT_NE(device_->texture_info(u->texture).resource, nullptr);
}

TEST_F(TextureBlitTest, ForcedModeReusesTwoCachedCopiesAndDrawsAThirdUncached) {
    TextureBlit::setup(device_, 1.0f, 1.0f, 1.0f);
    TextureBlit::set_forced(true);
    gpu::GpuControl::clear_log(immediate());
    NamedResource* first = keep(TextureBlit::run(source("a"), &registry_, false));
    NamedResource* again = keep(TextureBlit::run(source("a"), &registry_, false));
    EXPECT_EQ(first, again);
    EXPECT_EQ(TextureBlit::cache_count(), 1);
    EXPECT_EQ(TextureBlit::cache()[0].uses, 2);
    keep(TextureBlit::run(source("b"), &registry_, false));
    NamedResource* third = keep(TextureBlit::run(source("c"), &registry_, false));
    EXPECT_STREQ(third->name->c_str(), "c_filtered");
    EXPECT_EQ(TextureBlit::cache_count(), 2);  // no entry past the second
    EXPECT_EQ(draws(), 4u);
    TextureBlit::set_forced(false);
}

}  // namespace
