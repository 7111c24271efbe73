/*
 * Checks that activating a caption overlay installs its atlas texture in the UI context, that a
 * repeat leaves it unchanged, and that draws do not pile up entries in the text batch. The fixture
 * puts a texture service into the context and the environment into a registry before a test body
 * runs. The tests hand the overlay this registry, or an empty one to see what happens without an
 * environment.
 */
#include <gtest/gtest.h>

#include "platform/services/service_registry.h"
#include "script/hosting/caption_overlay.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/core/ui_context.h"

namespace {

class CaptionOverlayTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        context_.texture_service = &textures_;
        services_.set(kUiEnvironmentService, &env_);
    }
    void TearDown() override {
        // Takes the atlas out while the base fixture is still set up, so the context keeps no
        // handle past the test.
        context_.install_atlas_texture(nullptr);
        WidgetFixture::TearDown();
    }
    void activate(CaptionOverlay& scene) {
        scene.activate(LuaStackRef{L, 0}, &services_, nullptr, LuaStackRef{L, 0}, LuaStackRef{L, 0});
    }
    TestTextureService textures_;
    ServiceRegistry services_;
};

TEST_F(CaptionOverlayTest, SecondActivationKeepsTheAtlasUnchanged) {
    CaptionOverlay scene;
    EXPECT_STREQ(scene.type_name(), "CaptionOverlay");
    context_.atlas_changed = false;
    activate(scene);
    EXPECT_TRUE(context_.atlas_changed);
    ASSERT_NE(context_.atlas_texture, nullptr);
    EXPECT_EQ(context_.atlas_texture->name, kCaptionAtlasTexture);
    NamedResourceHandle* first = context_.atlas_texture;

    context_.atlas_changed = false;
    activate(scene);
    EXPECT_FALSE(context_.atlas_changed) << "the same texture again";
    EXPECT_EQ(context_.atlas_texture, first);
    EXPECT_EQ(first->references, 1) << "the previous reference was given back";
}

TEST_F(CaptionOverlayTest, NoEnvironmentNoChangeAndDrawsLayOutAnew) {
    CaptionOverlay scene;
    ServiceRegistry empty;
    NamedResourceHandle* const before = context_.atlas_texture;
    scene.activate(LuaStackRef{L, 0}, &empty, nullptr, LuaStackRef{L, 0}, LuaStackRef{L, 0});
    EXPECT_EQ(context_.atlas_texture, before);
    scene.draw(&services_, nullptr, nullptr, nullptr);
    // A draw that appended to the last one's entries would raise the count above this baseline.
    const int32_t after_one = context_.text_batch->entry_count();
    scene.draw(&services_, nullptr, nullptr, nullptr);
    scene.draw(&empty, nullptr, nullptr, nullptr);  // no environment: nothing drawn
    EXPECT_EQ(context_.text_batch->entry_count(), after_one) << "nothing is kept between draws";
}

}  // namespace
