// The selector label: where its text and arrows stand for each alignment, the arrow pulses and
// when it rebuilds.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_selector_label.h"

namespace {

class SelectorLabelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        context_.atlas[kSelectorArrowSprite] = {0.125f, 0.0f, 0.125f + 16 / 2048.0f, 12 / 2048.0f};  // 16 x 12
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
};

TEST_F(SelectorLabelTest, ArrowsFollowTheAlignedText) {
    UiSelectorLabel s(&env_);
    s.set_layout(0, 100, 0, 50, 0, 200, 0, 40);
    s.set_text("Medium");
    // Measured with the context that also draws, so the expected places hold whatever the width of
    // the text is.
    const float m = context_.measure_text("Medium", 0, 1.0f);
    ASSERT_GT(m, 0.0f);
    struct Case {
        int32_t halign;
        float tx;
    };
    // The box runs from x 100 to 300. Alignment 0 starts at its left edge, 1 and 2 centre on 200,
    // and 3 and 4 end at 300. A value outside 0..4 puts the text at 0, not at the box's own left
    // edge.
    for (const Case& c : {Case{0, 100}, Case{1, std::floor(200 - m / 2)}, Case{2, std::floor(200 - m / 2)},
                          Case{3, std::floor(300 - m)}, Case{4, std::floor(300 - m)}, Case{5, 0}, Case{-1, 0}}) {
        s.halign = c.halign;
        // halign is a plain field, so writing it does not drop the cache; without this call the
        // previous case would be drawn again.
        s.invalidate();
        draw(s);
        ASSERT_EQ(s.draw_list->element_count(), 2);
        const ElementBox left = element_box(*s.draw_list, 0), right = element_box(*s.draw_list, 1);
        // Arrow top floor(40 * 0.5 + 50 - 6 - 8) = 56; the arrows stand a gap of 8 off the text.
        EXPECT_EQ((std::array<float, 4>{left.x0, left.y0, left.x1, left.y1}),
                  (std::array<float, 4>{c.tx - 24, 56, c.tx - 8, 68}))
            << "halign " << c.halign;
        EXPECT_FLOAT_EQ(right.x0, c.tx + m + 8) << "halign " << c.halign;
    }
    // The right arrow is the left one mirrored.
    const DrawElement2D& r = s.draw_list->element(1);
    // Finds the leftmost vertex by position instead of relying on vertex order. Mirrored, it
    // carries the sprite's right-hand u; unmirrored it would carry 0.125.
    float u_at_left = 0, xmin = 1e9f;
    for (int32_t k = 0; k < r.vertex_count; ++k)
        if (r.vertices[k].x < xmin) xmin = r.vertices[k].x, u_at_left = r.vertices[k].u;
    EXPECT_FLOAT_EQ(u_at_left, 0.125f + 16 / 2048.0f);

    s.show_ends = 0;
    s.invalidate();
    draw(s);
    EXPECT_EQ(s.draw_list->element_count(), 0) << "the text alone (in the text batch)";
}

TEST_F(SelectorLabelTest, SameTextRedrawsAndPulsesGoOutAndBack) {
    UiSelectorLabel s(&env_);
    s.set_layout(0, 0, 0, 0, 0, 200, 0, 40);
    s.set_text("A");
    // Setting an equal text must keep this very handle and still drop the cache, so the label
    // redraws.
    NameHandle* held = s.text;
    draw(s);
    ASSERT_TRUE(s.is_cache_valid());
    s.set_text("A");
    EXPECT_EQ(s.text, held);
    EXPECT_FALSE(s.is_cache_valid());

    draw(s);
    // Taken before the pulse as the resting place. No invalidate() follows, so the moved arrow
    // also shows that update() dropped the cache.
    const float left_before = element_box(*s.draw_list, 0).x0;
    s.pulse_left();
    s.update(0.1f);
    EXPECT_FLOAT_EQ(s.left_offset, -6.0f);
    draw(s);
    EXPECT_FLOAT_EQ(element_box(*s.draw_list, 0).x0, left_before - 6) << "the update invalidated";
    // The pulse takes 0.1 s out to -6 and 0.1 s back, so after 0.2 s the offset is 0 again. The
    // right arrow rests at 0 too.
    s.update(0.1f);
    EXPECT_FLOAT_EQ(s.left_offset, 0.0f);
    EXPECT_FLOAT_EQ(s.right_offset, 0.0f);
}

TEST_F(SelectorLabelTest, Script) {
    run(R"(
        s = UiSelectorLabel(env)
        s:set_text("Hard")
        s.halign = 3
        s.v_position = 0.25
        s.show_ends = false
        s:pulse_right()
    )");
    auto* s = object<UiSelectorLabel>("s", g_ui_selector_label_class);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->text->c_str(), "Hard");
    EXPECT_EQ(s->halign, 3);
    EXPECT_FLOAT_EQ(s->v_position, 0.25f);
    EXPECT_EQ(s->show_ends, 0);
    // No update has run yet, so both halves of the pulse, out and back, are still queued.
    EXPECT_EQ(s->tweens.count(), 2);
    EXPECT_NE(run_error("s:set_text({})").find("string"), std::string::npos);
    run("s:dispose(); s = nil");
}

}  // namespace
