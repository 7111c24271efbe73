// The countdown bar (its texts, fill share, when it paints and when a tick redraws) and the
// pulsing sprite (its centred scaling, still pulses and that it updates only its own tweens).
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/ui_countdown_bar.h"
#include "ui/elements/ui_pulsing_sprite.h"
#include "ui/widgets/ui_widget_constants.h"
#include "vector/draw_list_2d.h"

namespace {

// Clock texts drop the fraction, so 125.7 gives 02:05. Minutes stop at 99 while the seconds carry
// on: 7259 s is 120 min 59 s and reads 99:59. Without the clock the text is whole seconds plus
// one, so 0 reads "1".
TEST(CountdownValues, TextsAndFillShare) {
    struct TextCase {
        float remaining;
        bool clock;
        const char* text;
    } texts[] = {{125.7f, true, "02:05"}, {6000.0f, true, "99:00"}, {7259.0f, true, "99:59"},
                 {9.0f, true, "00:09"},   {0.0f, false, "1"},       {41.0f, false, "42"}};
    for (const TextCase& c : texts) EXPECT_EQ(countdown_text(c.remaining, c.clock), c.text) << c.remaining;

    // The share stays within 0 to 1, and a zero or negative total gives 0 instead of a division.
    struct FillCase {
        float remaining, total, share;
    } fills[] = {{5, 10, 0.5f}, {5, 0, 0}, {5, -4, 0}, {30, 10, 1}, {-2, 10, 0}};
    for (const FillCase& c : fills)
        EXPECT_FLOAT_EQ(countdown_fraction(c.remaining, c.total), c.share) << c.remaining << "/" << c.total;
}

class CountdownTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        run("bar = UiCountdownBar(env); bar:set_layout(0, 100, 0, 40, 0, 0, 0, 0)");
        bar_ = object<UiCountdownBar>("bar", g_ui_countdown_bar_class);
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        // The script global holds the bar, so it is dropped before the base teardown; bar_ must
        // not be used after this.
        run("bar = nil");
        WidgetFixture::TearDown();
    }
    // A repaint replaces the earlier elements, so the count is that of the latest drawing, not a
    // running sum.
    int32_t draw() {
        ScissorStack scissor;
        bar_->draw_content(&context_, &scissor, nullptr);
        return bar_->draw_list->element_count();
    }
    UiCountdownBar* bar_ = nullptr;
};

TEST_F(CountdownTest, PaintsOnlyOnceGivenATime) {
    EXPECT_EQ(draw(), 0);
    // A negative time is stored as 0 but still counts as a time given, which is enough to paint
    // the empty bar.
    run("bar:set_time(-3, 10)");
    EXPECT_FLOAT_EQ(bar_->remaining, 0.0f);
    EXPECT_EQ(draw(), 1);  // the empty bar only
    run("bar:start(20)");
    ASSERT_EQ(draw(), 2);
    // Element 0 is the empty bar and element 1 the fill over it; start(20) sets remaining and
    // total alike, hence the equal widths.
    const ElementBox empty = element_box(*bar_->draw_list, 0), fill = element_box(*bar_->draw_list, 1);
    EXPECT_FLOAT_EQ(fill.x1 - fill.x0, 300.0f);  // remaining 0 is empty, remaining = total full
    EXPECT_FLOAT_EQ(empty.x1 - empty.x0, 300.0f);
    EXPECT_GT(empty.y0, 40.0f);  // below the text
    EXPECT_EQ(element_style(*bar_->draw_list, 1), kCountdownFillStyle);
}

TEST_F(CountdownTest, TickStopsAtZeroAndThenStopsRedrawing) {
    run("bar:start(10); bar:tick(4)");
    EXPECT_FLOAT_EQ(bar_->remaining, 6.0f);
    ASSERT_EQ(draw(), 2);
    const ElementBox fill = element_box(*bar_->draw_list, 1);
    // 6 of 10 seconds are left: 0.6 * 300 = 180.
    EXPECT_NEAR(fill.x1 - fill.x0, 180.0f, 1e-3f);
    run("assert(not bar:is_expired()); bar:tick(25); assert(bar:is_expired())");
    EXPECT_FLOAT_EQ(bar_->remaining, 0.0f);
    // This redraw makes the cache valid again, so the next check shows that a tick at zero leaves
    // it alone.
    draw();
    run("bar:tick(1)");
    EXPECT_TRUE(bar_->is_cache_valid());

    // The text switch waits for the next redraw; without text the bar sits at the node's top.
    run("bar:set_show_text(false)");
    EXPECT_TRUE(bar_->is_cache_valid());
    // Setting a time forces the redraw in which the hidden text takes effect.
    run("bar:set_time(5, 10)");
    ASSERT_EQ(draw(), 2);
    EXPECT_FLOAT_EQ(element_box(*bar_->draw_list, 0).y0, 40.0f);
}

class PulsingSpriteTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        context_.atlas[6] = {0.0f, 0.0f, 40.0f / kAtlasPixelScale, 20.0f / kAtlasPixelScale};  // 40 x 20 px
    }
    void TearDown() override {
        run("s = nil");
        WidgetFixture::TearDown();
    }
    // The first two numbers in args are the ends of the alpha pulse and the next two the ends of
    // the scale pulse. The result is borrowed from the script global s and goes stale once s is
    // cleared.
    UiPulsingSprite* make(const char* args) {
        run(std::string("s = UiPulsingSprite(env, ") + args + "); s:set_layout(0, 100, 0, 200, 0, 40, 0, 20)");
        return object<UiPulsingSprite>("s", g_ui_pulsing_sprite_class);
    }
    ElementBox draw(UiPulsingSprite* s) {
        ScissorStack scissor;
        s->draw_content(&context_, &scissor, nullptr);
        // This can't be an ASSERT, which needs a function returning void.
        EXPECT_EQ(s->draw_list->element_count(), 1);
        return element_box(*s->draw_list, 0);
    }
};

TEST_F(PulsingSpriteTest, ScalesAboutItsCentre) {
    // Scale 0 at both ends collapses the quad to its centre: 100 + 40 / 2 = 120 and 200 + 20 / 2 =
    // 210.
    UiPulsingSprite* s = make("1, 1, 0, 0, 0.5, 0.5, 0.5, 0.5");
    ASSERT_NE(s, nullptr);
    EXPECT_FLOAT_EQ(s->width_offset, 40.0f);  // sized from the sprite at construction
    EXPECT_FLOAT_EQ(s->height_offset, 20.0f);
    const ElementBox b = draw(s);
    EXPECT_FLOAT_EQ(b.x0, 120.0f);
    EXPECT_FLOAT_EQ(b.x1, 120.0f);
    EXPECT_FLOAT_EQ(b.y0, 210.0f);
    EXPECT_FLOAT_EQ(b.y1, 210.0f);

    // The drawn size follows the sprite, not the node's size; equal ends keep it still.
    run("s = nil");
    s = make("0.5, 0.5, 2, 2, 0.3, 0.2, 0.3, 0.2");
    s->set_width(0.0f, 999.0f);
    for (float dt : {0.0f, 0.1f, 0.35f, 0.6f}) {
        s->update(dt);
        const ElementBox e = draw(s);
        // Scale 2 makes 40 x 20 into 80 x 40 about the same centre, so the left edge is 120 - 40 =
        // 80. The alpha 0.5 * 255 = 127.5 is cut to 127.
        EXPECT_FLOAT_EQ(e.x0, 100.0f - 20.0f);
        EXPECT_FLOAT_EQ(e.x1 - e.x0, 80.0f);
        EXPECT_FLOAT_EQ(e.y1 - e.y0, 40.0f);
        EXPECT_EQ(e.a, 127);
    }
}

TEST_F(PulsingSpriteTest, UpdateDrivesTheLevelsButNotTheChildren) {
    UiPulsingSprite* s = make("0, 1, 1, 1, 1, 0, 1, 0");
    auto* child = new UiNode(&env_, 4, 0);
    child->set_alpha(0.0f);
    // This tween would have moved the child's alpha by the 0.5 step if update reached the
    // children.
    child->tween_alpha(0.0f, 1.0f, 0.0f, 1.0f, 0);
    s->add_child(child);
    s->update(0.5f);
    EXPECT_GT(s->alpha_level, 0.0f);
    EXPECT_FALSE(s->is_cache_valid());
    EXPECT_FLOAT_EQ(child->alpha, 0.0f);
    child->release();
}

}  // namespace
