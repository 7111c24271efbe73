// Textures made from decoded images.
#include "anim/common/image_textures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/texture_resource.h"
#include "tests/render/execution_fixture.h"
#include "vector/image/image.h"

namespace {

class ImageTextureTest : public ExecutionTest {
protected:
    void TearDown() override {
        image_.main.release();
        image_.thumbnail.release();
        table_.reset();
        ExecutionTest::TearDown();
    }
    static void fill(ImageData& d, int32_t w, int32_t h) {
        d.width = w;
        d.height = h;
        ASSERT_TRUE(d.pixels.resize(w * h * 4));
        std::memset(d.pixels.data, 0x7F, static_cast<size_t>(w * h * 4));
    }
    Image image_{};
    std::unique_ptr<TextureResourceTable> table_;
};

TEST_F(ImageTextureTest, MainPixelsThenThumbnailElseNoTexture) {
    table_ = std::make_unique<TextureResourceTable>(device_);
    // Neither picture has pixels: the null texture.
    EXPECT_EQ(texture_from_image_impl(table_.get(), &image_, NameArg("none")), nullptr);
    EXPECT_EQ(table_->count(), 0);
    fill(image_.thumbnail, 2, 3);
    TextureResource* thumb = texture_from_image_impl(table_.get(), &image_, NameArg("thumb"));
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(device_->texture_info(thumb->texture).width, 2u);
    EXPECT_EQ(device_->texture_info(thumb->texture).height, 3u);
    fill(image_.main, 8, 4);
    TextureResource* main = texture_from_image_impl(table_.get(), &image_, NameArg("main"));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(device_->texture_info(main->texture).width, 8u);
    EXPECT_STREQ(main->name->c_str(), "main");
    // Pixels shorter than the size claims are refused, not read past.
    image_.main.width = 64;
    EXPECT_EQ(texture_from_image_impl(table_.get(), &image_, NameArg("short")), nullptr);
    table_->release(thumb);
    table_->release(main);
    EXPECT_EQ(texture_from_image_impl(nullptr, &image_, NameArg("x")), nullptr);
}

}  // namespace
