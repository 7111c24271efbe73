// The pivot sprite and the sprite strip: natural sizes, what a rebuild shows and the strip's
// script colours.
#include <gtest/gtest.h>

#include <array>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_pivot_sprite.h"

namespace {

// Puts two sprites of known pixel size into the shared context, so each expected box below can be
// worked out by hand from layout, scale, pivot and turn.
class PivotSpriteTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // Dividing by 2048 turns pixels into atlas fractions. Entry 41 starts at 0.5, so its 8 x
        // 24 size comes out right only from the difference of its corners.
        context_.atlas[40] = {0.0f, 0.0f, 32 / 2048.0f, 16 / 2048.0f};  // 32 x 16
        context_.atlas[41] = {0.5f, 0.5f, 0.5f + 8 / 2048.0f, 0.5f + 24 / 2048.0f};  // 8 x 24
    }
    // Each draw starts with an empty scissor stack. It goes through the cached path, so a change
    // shows only if something has dropped the cache since the last draw.
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
};

TEST_F(PivotSpriteTest, PivotSpriteSizeAndTurn) {
    UiPivotSprite p(&env_);
    EXPECT_EQ(p.width(), 0.0f);
    EXPECT_EQ(p.height(), 0.0f);
    draw(p);
    EXPECT_EQ(p.draw_list->element_count(), 0) << "no sprite yet";
    // Drawing nothing still counts as a finished build. The next draw shows the sprite with no
    // invalidate() call, so the setters in between have to drop the cache.
    EXPECT_TRUE(p.is_cache_valid());

    p.set_layout(0, 100, 0, 50, 0, 0, 0, 0);
    p.set_sprite(40);
    EXPECT_EQ(p.width(), 32.0f);
    EXPECT_EQ(p.height(), 16.0f);
    p.set_scale(2.0f);
    draw(p);
    ASSERT_EQ(p.draw_list->element_count(), 1);
    ElementBox b = element_box(*p.draw_list, 0);
    // 64 x 32 grown about the box centre: floor(100 - 32 * 0.5), floor(50 - 16 * 0.5).
    EXPECT_EQ((std::array<float, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<float, 4>{84, 42, 148, 74}));

    // Half a turn about the bottom centre (116, 66): the sprite hangs below it.
    p.set_scale(1.0f);
    // The unscaled sprite spans x 100..132 and y 50..66. Turned about y 66 it covers 66..82, while
    // x is symmetric about 116 and stays put.
    p.set_rotation(180.0f);
    draw(p);
    b = element_box(*p.draw_list, 0);
    EXPECT_NEAR(b.x0, 100.0f, 1e-3f);
    EXPECT_NEAR(b.y0, 66.0f, 1e-3f);
    EXPECT_NEAR(b.y1, 82.0f, 1e-3f);
    // Unlike the scale and rotation setters, this one leaves the cache valid, so the old box is
    // expected until invalidate().
    p.set_pivot(0.5f, 0.0f);
    draw(p);
    EXPECT_NEAR(element_box(*p.draw_list, 0).y0, 66.0f, 1e-3f) << "set_pivot waits for a rebuild";
    p.invalidate();
    draw(p);
    b = element_box(*p.draw_list, 0);
    // About the top centre (116, 50): the sprite stands above it.
    EXPECT_NEAR(b.x0, 100.0f, 1e-3f);
    // The rows 50..66 turned about y 50 land on 34..50.
    EXPECT_NEAR(b.y0, 34.0f, 1e-3f);
    EXPECT_NEAR(b.y1, 50.0f, 1e-3f);
    p.clear_sprite();
    draw(p);
    EXPECT_EQ(p.draw_list->element_count(), 0);
}

TEST_F(PivotSpriteTest, StripSizesAndPlaces) {
    UiSpriteStrip s(&env_);
    s.set_layout(0, 10, 0, 20, 0, 0, 0, 0);
    // A width or height of -1 takes the sprite's natural size, so the entries measure 32 x 16, 8 x
    // 24 and the given 10 x 4.
    s.add(40, 0xFF0000FFu, -1, -1, 0, false);
    s.add(41, 0xFF00FF00u, -1, -1, 0, false);
    s.add(40, 0xFFFF0000u, 10, 4, 0, true);
    EXPECT_EQ(s.width(), 50.0f) << "a row: the sum of the widths";
    EXPECT_EQ(s.height(), 24.0f) << "a row: the tallest";
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 3);
    struct Box {
        float x0, y0, x1, y1;
    };
    // Left edges add up the widths: 10, 10 + 32 = 42, 42 + 8 = 50. The first two hang from the top
    // at 20; the last is bottom aligned, so its top is 20 + 24 - 4 = 40.
    const Box row[] = {{10, 20, 42, 36}, {42, 20, 50, 44}, {50, 40, 60, 44}};
    for (int32_t i = 0; i < 3; ++i) {
        const ElementBox b = element_box(*s.draw_list, i);
        EXPECT_EQ((std::array<float, 4>{b.x0, b.y0, b.x1, b.y1}),
                  (std::array<float, 4>{row[i].x0, row[i].y0, row[i].x1, row[i].y1}))
            << i;
    }
    EXPECT_EQ(element_box(*s.draw_list, 1).g, 0xFF);

    // The sizes follow the field at once: the widest is 32 and the heights add to 16 + 24 + 4 =
    // 44. The drawing keeps the old row until invalidate().
    s.horizontal = 0;
    EXPECT_EQ(s.width(), 32.0f) << "a column: the widest";
    EXPECT_EQ(s.height(), 44.0f) << "a column: the sum of the heights";
    s.add(41, 0, -1, -1, 0, false);
    draw(s);
    EXPECT_EQ(s.draw_list->element_count(), 3) << "added entries wait for a rebuild";
    s.invalidate();
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 4);
    // The second entry of the column starts below the first: 20 + 16 = 36.
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 1).y0, 36.0f);
}

TEST_F(PivotSpriteTest, StripScriptColours) {
    run(R"(
        s = UiSpriteStrip(env)
        s:add_sprite(40)
        s:add_sprite(40, 9, 5, nil, nil, true)
        local v = Vec4(); v:set(1, 0.5, 0.25, 1.5); s:add_sprite_coloured(41, v)
        p = UiPivotSprite(env)
        p:set_image(40)
        p:set_pivot(0.25, 0.75)
    )");
    auto* s = object<UiSpriteStrip>("s", g_ui_sprite_strip_class);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->entries.size(), 3u);
    EXPECT_EQ(s->entries[0].colour, kStripDefaultColour);
    // The script's 9 is a style index; the entry stores the colour word found for it.
    EXPECT_EQ(s->entries[1].colour, test_style_word(9));
    EXPECT_EQ(s->entries[1].width, 5.0f);
    EXPECT_EQ(s->entries[1].height, 16.0f) << "nil takes the natural height";
    EXPECT_TRUE(s->entries[1].bottom_align);
    // 255, 127, 63 and 382 kept to its low byte (126), the first component lowest.
    EXPECT_EQ(s->entries[2].colour, 0x7E3F7FFFu);
    EXPECT_EQ(s->entries[2].height, 24.0f);
    auto* p = object<UiPivotSprite>("p", g_ui_pivot_sprite_class);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->sprite, 40);
    EXPECT_EQ((std::array<float, 2>{p->pivot_x, p->pivot_y}), (std::array<float, 2>{0.25f, 0.75f}));
    EXPECT_NE(run_error("s:add_sprite_coloured(40, 3)").find("Vec4"), std::string::npos);
    // Comes last because the script lets both objects go here, and the C++ pointers must not be
    // used afterwards.
    run("s:dispose(); p:dispose(); s = nil; p = nil");
}

}  // namespace
