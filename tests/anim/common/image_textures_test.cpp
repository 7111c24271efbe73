// Textures made from decoded images.
#include "anim/common/image_textures.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render/texture_resource.h"
#include "tests/render/execution_fixture.h"
#include "vector/image/image.h"

namespace {

// Turns decoded images into textures and follows the asynchronous requests that deliver such
// images. The texture test starts with an empty Image and gives pixels first to its thumbnail,
// then to its main picture, watching which one is used. In the request tests ImageRequest wraps a
// request from FakeLoader: each update counts down, and the last one writes a new Image through
// the pointer slot that came with the request. The loader counts cancels and deletions, so it must
// outlive its requests.
class ImageTextureTest : public ExecutionTest {
protected:
    void TearDown() override {
        image_.main.release();
        image_.thumbnail.release();
        // The table was built on device_, so it goes before the base fixture's teardown.
        table_.reset();
        ExecutionTest::TearDown();
    }
    static void fill(ImageData& d, int32_t w, int32_t h) {
        d.width = w;
        d.height = h;
        // A failed resize returns here, before memset could write to a buffer that is too small.
        // Each pixel takes four bytes.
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
    // The thumbnail keeps its pixels, so a width of 8 instead of 2 proves that the main picture
    // comes first.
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

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"
#include "vector/image/image_loader.h"

namespace {

// A loader whose requests complete after `polls` updates, delivering a 2 x 2 image.
struct FakeLoader : ImageLoader {
    struct Request : AsyncRequestInterface {
        FakeLoader* owner;
        Image** out;
        int32_t polls;
        int32_t state_ = kAsyncRequestPending;
        Request(FakeLoader* o, Image** slot, int32_t p) : owner(o), out(slot), polls(p) {}
        ~Request() override { ++owner->deleted; }
        bool update(float) override {
            // With polls at 2 the first update leaves 1 and the second reaches 0 and delivers.
            // Testing the state first keeps later updates from delivering a second image.
            if (state_ == kAsyncRequestPending && --polls <= 0) {
                // The fake keeps no pointer to the image and does not free it; it belongs to
                // whoever reads the slot.
                auto* image = static_cast<Image*>(engine_heap().allocate(sizeof(Image), 8));
                new (image) Image{};
                image->main.width = image->main.height = 2;
                EXPECT_TRUE(image->main.pixels.resize(16));
                *out = image;
                state_ = kAsyncRequestComplete;
            }
            // True means no longer pending, so a cancelled request also reports true.
            return state_ != kAsyncRequestPending;
        }
        int32_t state() const override { return state_; }
        AsyncRequestStatus result() const override { return {state_ == kAsyncRequestComplete ? 0 : 1, 0}; }
        bool cancel() override {
            // Counts each call, even on a finished request, so a count of 0 proves that cancel was
            // not called at all.
            ++owner->cancelled;
            if (state_ == kAsyncRequestPending) state_ = kAsyncRequestCancelled;
            return true;
        }
    };
    AsyncRequestInterface* start_request(const NameArg& name, Image** out) override {
        names.push_back(name.c_str());
        return new Request(this, out, polls);
    }
    int32_t polls = 2;
    int32_t cancelled = 0;
    int32_t deleted = 0;
    std::vector<std::string> names;
};

TEST(ImageRequestObject, DeliversAndDestroyingARunningRequestCancelsIt) {
    FakeLoader loader;
    {
        // The inner block destroys the request before the loader's counters are read.
        ImageRequest r(&loader, NameArg("face"));
        EXPECT_FALSE(r.update(0.1f));
        EXPECT_TRUE(r.update(0.1f));
        ASSERT_NE(r.image(), nullptr);
        AsyncRequestStatus s{};
        EXPECT_EQ(r.describe(&s)->code, 0);
    }
    EXPECT_EQ(loader.cancelled, 0);  // complete: not cancelled
    EXPECT_EQ(loader.deleted, 1);
    {
        ImageRequest running(&loader, NameArg("late"));
        // One update of the two needed, so the request is still pending when it is destroyed.
        EXPECT_FALSE(running.update(0.1f));
    }
    EXPECT_EQ(loader.cancelled, 1);
    EXPECT_EQ(loader.deleted, 2);
    EXPECT_EQ(loader.names, (std::vector<std::string>{"face", "late"}));
}

class ImageRequestScript : public ScriptFixture {};

TEST_F(ImageRequestScript, ScriptsPollTheRequestAndReadTheImage) {
    FakeLoader loader;
    LuaBinding::push_object(L, &g_image_loader_class.descriptor, &loader);
    lua_setglobal(L, "loader");
    run("r = ImageRequest(loader, 'crest')");
    EXPECT_TRUE(truth("r:image() == nil"));
    EXPECT_FALSE(truth("r:update(0.5)"));
    EXPECT_TRUE(truth("r:update(0.5)"));
    EXPECT_TRUE(truth("r:image() ~= nil"));
    run("r:dispose()");
    EXPECT_TRUE(truth("r:image() == nil"));
    EXPECT_EQ(loader.deleted, 1);
    // A plain table is not a loader, so the constructor raises an error.
    EXPECT_NE(run_error("ImageRequest({}, 'x')"), "");
    // Lua runs an object's finalizer in one collection and frees the object in a later one, hence
    // two calls.
    run("r = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(loader.deleted, 1);  // disposed once only
}

}  // namespace
