// The picture node showing a vector graphic: it holds the render target the renderer draws the
// graphic into at once (the renderer keeps no entry pointing at the graphic), shares it with other
// pictures of the same graphic, and gives every use back.
#include <gtest/gtest.h>

#include <memory>

#include "render/texture_resource.h"
#include "tests/render/render_test_support.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_image_file.h"
#include "vector/graphics/graphic_item.h"
#include "vector/graphics/graphics_script.h"
#include "vector/renderer/vector_renderer.h"

namespace {

class ImageGraphicTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        host::gpu::GpuControl::reset();
        device_ = RenderDevice::create(&window_, RenderWindowDesc{640, 360, 0}, default_settings());
        ASSERT_NE(device_, nullptr);
        table_ = std::make_unique<TextureResourceTable>(device_);
        renderer_ = std::make_unique<VectorRenderer>(table_.get());
        // A target size of its own, so the picture's size is seen to come from the renderer.
        renderer_->target_template.width = 96;
        renderer_->target_template.height = 48;
        env_.set(kEnvVectorRenderer, renderer_.get());
        graphic_.set_id(7);
    }
    void TearDown() override {
        run("m = nil; collectgarbage(); collectgarbage()");
        env_.set(kEnvVectorRenderer, nullptr);
        renderer_.reset();
        table_.reset();
        RenderDevice::destroy(device_);
        host::gpu::GpuControl::reset();
        WidgetFixture::TearDown();
    }

    TestWindow window_;
    RenderDevice* device_ = nullptr;
    std::unique_ptr<TextureResourceTable> table_;
    std::unique_ptr<VectorRenderer> renderer_;
    GraphicItem graphic_;
};

TEST_F(ImageGraphicTest, PicturesShareTheGraphicsTargetAndGiveItBack) {
    auto* a = new UiImageFile(&env_);
    a->load("ignored for graphics", &graphic_);
    ASSERT_NE(a->image, nullptr);
    TextureResource* target = a->image->texture_resource();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(renderer_->target_count, 0) << "drawn at once: no entry is left pointing at the graphic";
    EXPECT_EQ(table_->count(), 1);
    EXPECT_EQ(a->image->name, target->name->c_str());
    EXPECT_TRUE(a->is_ready());
    a->update(0.0f);
    EXPECT_FLOAT_EQ(a->width(), 96.0f) << "the size the target was made at";
    EXPECT_FLOAT_EQ(a->height(), 48.0f);
    ScissorStack scissor;
    a->draw_content(&context_, &scissor, nullptr);
    ASSERT_EQ(a->draw_list->element_count(), 1);
    EXPECT_EQ(a->draw_list->element(0).texture, target);

    // One use for each picture (the draw list took one more).
    auto* b = new UiImageFile(&env_);
    b->load(nullptr, &graphic_);
    EXPECT_EQ(b->image->texture_resource(), target) << "the same graphic: one target";
    EXPECT_EQ(table_->count(), 1);
    EXPECT_EQ(target->references, 3);
    a->dispose();
    a->release();
    EXPECT_EQ(target->references, 1);
    b->load("plain");  // no texture service here: the target is let go, nothing in its place
    EXPECT_EQ(b->image, nullptr);
    EXPECT_EQ(table_->count(), 0) << "the last use gave the target back";
    b->release();
}

TEST_F(ImageGraphicTest, WithoutARendererOrARoomyTableNoTexture) {
    env_.set(kEnvVectorRenderer, nullptr);
    UiImageFile lone(&env_);
    lone.load("x", &graphic_);
    EXPECT_EQ(lone.image, nullptr);
    EXPECT_FALSE(lone.is_ready());

    renderer_->target_capacity = 0;
    UiImageFile full(&env_);
    full.load("x", &graphic_);
    EXPECT_EQ(full.image, nullptr);
}

TEST_F(ImageGraphicTest, ScriptLoadTakesAGraphicItem) {
    push_graphic_item(L, &graphic_);
    lua_setglobal(L, "graphic");
    run("m = UiImageFile(env); m:load('x', graphic); h = m:get_image()");
    EXPECT_TRUE(truth("m:is_ready() and m.image_name == h.name and h.name ~= 'x'"));
    auto* m = object<UiImageFile>("m", g_ui_image_file_class);
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->image, nullptr);
    EXPECT_EQ(m->image->references, 2) << "the picture and the script value";
    EXPECT_EQ(m->image->texture_resource()->references, 1) << "the picture's handle alone";
    run("m:load('x', nil)");
    EXPECT_EQ(table_->count(), 1) << "the script value still holds the handle";
    run("h = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(table_->count(), 0);
    EXPECT_NE(run_error("m:load('x', 5)").find("GraphicItem"), std::string::npos);
}

}  // namespace
