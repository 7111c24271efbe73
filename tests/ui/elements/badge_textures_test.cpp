// Team badges through the vector renderer: the scene's graphic of the badge's shape id drawn at
// once into a target of the asked size, shared by equal requests and given back with the last use.
#include "ui/elements/badge_textures.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/texture_resource.h"
#include "tests/render/render_test_support.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "vector/renderer/vector_renderer.h"
#include "vector/scene/vector_scene.h"

namespace {

class BadgeTexturesTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        host::gpu::GpuControl::reset();
        device_ = RenderDevice::create(&window_, RenderWindowDesc{640, 360, 0}, default_settings());
        ASSERT_NE(device_, nullptr);
        table_ = std::make_unique<TextureResourceTable>(device_);
        renderer_ = std::make_unique<VectorRenderer>(table_.get());
        scene_ = std::make_unique<VectorScene>();
        scene_->table.slots[5].id = 5;
        scene_->table.slots[5].set_name("crest");
        scene_->table.present[0] |= 1u << 5;
    }
    void TearDown() override {
        scene_.reset();
        renderer_.reset();
        table_.reset();
        RenderDevice::destroy(device_);
        host::gpu::GpuControl::reset();
        WidgetFixture::TearDown();
    }
    TeamBadge badge(int32_t shape) {
        TeamBadge b;
        b.shape = shape;
        return b;
    }

    TestWindow window_;
    RenderDevice* device_ = nullptr;
    std::unique_ptr<TextureResourceTable> table_;
    std::unique_ptr<VectorRenderer> renderer_;
    std::unique_ptr<VectorScene> scene_;
};

TEST_F(BadgeTexturesTest, RendersTheScenesGraphicAtTheAskedSize) {
    VectorBadgeRenderer badges(renderer_.get());
    NamedResourceHandle* wide = badges.render_badge(badge(5), scene_.get(), kBadgeObjectName, kBadgeWidth, kBadgeHeight);
    ASSERT_NE(wide, nullptr);
    TextureResource* target = wide->texture_resource();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(renderer_->target_count, 0) << "drawn at once: no entry is left pointing at the graphic";
    EXPECT_EQ(wide->width(), 164);
    EXPECT_EQ(wide->height(), 64);
    EXPECT_EQ(wide->references, 1);
    EXPECT_EQ(table_->count(), 1);
    // The same graphic at the same size shares the target; another size is a target of its own.
    NamedResourceHandle* again = badges.render_badge(badge(5), scene_.get(), kBadgeObjectNameAlt, kBadgeWidth, kBadgeHeight);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->texture_resource(), target);
    EXPECT_EQ(table_->count(), 1);
    NamedResourceHandle* small = badges.render_badge(badge(5), scene_.get(), kBadgeObjectName, 32, 32);
    ASSERT_NE(small, nullptr);
    EXPECT_NE(small->texture_resource(), target);
    EXPECT_EQ(table_->count(), 2);
    named_resource_release(small);
    EXPECT_EQ(table_->count(), 1);
    named_resource_release(again);
    named_resource_release(wide);
    // The last use of each handle gave its target back.
    EXPECT_EQ(table_->count(), 0);
}

TEST_F(BadgeTexturesTest, NothingWithoutSceneGraphicOrRenderer) {
    VectorBadgeRenderer badges(renderer_.get());
    EXPECT_EQ(badges.render_badge(badge(6), scene_.get(), kBadgeObjectName, kBadgeWidth, kBadgeHeight), nullptr);
    EXPECT_EQ(badges.render_badge(badge(5), nullptr, kBadgeObjectName, kBadgeWidth, kBadgeHeight), nullptr);
    EXPECT_EQ(badges.render_badge(badge(5), scene_.get(), kBadgeObjectName, 0, kBadgeHeight), nullptr);
    EXPECT_EQ(renderer_->target_count, 0);
    VectorBadgeRenderer none(nullptr);
    EXPECT_EQ(none.render_badge(badge(5), scene_.get(), kBadgeObjectName, kBadgeWidth, kBadgeHeight), nullptr);
    none.clear_targets();
}

// A grid over the adapter keeps one use per drawn badge and gives all of them back.
TEST_F(BadgeTexturesTest, TeamGridHoldsAndReleasesBadgeTargets) {
    VectorBadgeRenderer badges(renderer_.get());
    env_.set(kEnvBadgeRenderer, &badges);
    TeamPlayerDatabase db;
    TeamRecord t;
    t.id0 = 1;
    t.info.word_a = 5;  // the badge's shape: the scene's graphic 5
    db.add_builtin(t);
    db.set_group(1, 1, {1, 1});
    auto* grid = new UiTeamGrid(&env_);
    grid->scene = scene_.get();
    grid->load_teams(db, 1, 1);
    ASSERT_EQ(grid->rows.size(), 2u);
    ASSERT_NE(grid->rows[0].badge_texture, nullptr);
    EXPECT_EQ(grid->rows[0].badge_texture->texture_resource(), grid->rows[1].badge_texture->texture_resource());
    grid->release();
    badges.clear_targets();
    EXPECT_EQ(table_->count(), 0);
    env_.set(kEnvBadgeRenderer, nullptr);
}

}  // namespace
