// The badge label: where marker and background stand at either end, the fitted text size and
// which setters invalidate.
#include <gtest/gtest.h>

#include <array>

#include "ui/core/ui_skin_pieces.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_badge_label.h"

namespace {

class BadgeLabelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // At 2048 px per atlas unit both ring sprites are 20 px square, which gives the 20 px
        // marker in the boxes below. The two differ only in their place in the atlas.
        context_.atlas[kBadgeRingSprite] = {0.0f, 0.0f, 20 / 2048.0f, 20 / 2048.0f};
        context_.atlas[kBadgeRingSpriteAlt] = {0.25f, 0.0f, 0.25f + 20 / 2048.0f, 20 / 2048.0f};
        // The piece's own width does not show in the expected boxes, because the background is
        // stretched over what the marker leaves free.
        context_.atlas[kUiSkinPieceAtlasBase + kBadgeBackgroundPiece] = {0.5f, 0.5f, 0.51f, 0.51f};
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
    }
    // Returns the corners as one array, so a single comparison covers all four edges exactly.
    static std::array<float, 4> box(const DrawList2D& list, int32_t i) {
        const ElementBox b = element_box(list, i);
        return {b.x0, b.y0, b.x1, b.y1};
    }
};

TEST_F(BadgeLabelTest, MarkerAndBackgroundAtEitherEnd) {
    UiBadgeLabel b(&env_);
    // A node of 200 x 40 at the origin: 20 px high pieces centred in it run from (40 - 20) / 2 =
    // 10 to 30.
    b.set_layout(0, 0, 0, 0, 0, 200, 0, 40);
    draw(b);
    // No marker: the background still leaves the marker's 20 px free at the right end.
    ASSERT_GE(b.draw_list->element_count(), 1);
    EXPECT_EQ(box(*b.draw_list, b.draw_list->element_count() - 1), (std::array<float, 4>{0, 10, 180, 30}));

    b.set_show_marker(true);
    b.set_marker_colour({1, 2, 3, 255});
    draw(b);
    ASSERT_GE(b.draw_list->element_count(), 3);
    // The marker comes first in the list, its square and then the ring, and the background is the
    // last element. At the right end the marker starts at 200 - 20 = 180, exactly where the
    // background stops.
    EXPECT_EQ(box(*b.draw_list, 0), (std::array<float, 4>{180, 10, 200, 30}));
    EXPECT_EQ(element_box(*b.draw_list, 0).r, 1);
    EXPECT_EQ(box(*b.draw_list, 1), (std::array<float, 4>{180, 10, 200, 30})) << "the ring over the square";

    b.set_marker_left(true);
    draw(b);
    EXPECT_EQ(box(*b.draw_list, 0), (std::array<float, 4>{0, 10, 20, 30}));
    EXPECT_EQ(box(*b.draw_list, b.draw_list->element_count() - 1), (std::array<float, 4>{20, 10, 200, 30}));
    EXPECT_FLOAT_EQ(b.drawn_text_x, 20.0f) << "edge and text margins from the left";
}

TEST_F(BadgeLabelTest, WideTextShrinksButKeepsItsPlace) {
    UiBadgeLabel b(&env_);
    b.set_layout(0, 0, 0, 0, 0, 400, 0, 40);
    b.set_label("Short");
    draw(b);
    EXPECT_FLOAT_EQ(b.drawn_text_size, 1.0f);
    const char* wide = "A very long caption for a badge";
    const float tw = context_.measure_text(wide, kBadgeFont, 1.0f);
    // Both bounds are needed for the checks below: the text must be too wide at size 1, or nothing
    // would shrink, and must fit before the smallest size is reached, or the fitted width could
    // stay above 200.
    ASSERT_GT(tw, 200.0f);
    ASSERT_LT(tw * kBadgeMinTextSize, 200.0f) << "fits above the smallest size";
    b.set_max_width(200.0f);
    b.set_label(wide);
    draw(b);
    EXPECT_LT(b.drawn_text_size, 1.0f);
    EXPECT_LE(context_.measure_text(wide, kBadgeFont, b.drawn_text_size), 200.0f);
    // tw is measured at size 1. With tw = 250, for example, the text would start at 400 - 250 - 20
    // - 10 = 120, although it is drawn at most 200 wide.
    EXPECT_FLOAT_EQ(b.drawn_text_x, 400 - tw - 20 - 10) << "placed by the unfitted width";
}

TEST_F(BadgeLabelTest, WhichSettersInvalidate) {
    UiBadgeLabel b(&env_);
    b.set_label("x");
    struct Case {
        const char* what;
        void (*apply)(UiBadgeLabel&);
        bool invalidates;
    };
    // The cases run in order on one label, so a "same" value is what construction, the set_label
    // above or an earlier case left behind. The last two setters invalidate even when the value
    // does not change.
    const Case cases[] = {
        {"same max width", [](UiBadgeLabel& l) { l.set_max_width(1920.0f); }, false},
        {"new max width", [](UiBadgeLabel& l) { l.set_max_width(100.0f); }, true},
        {"same show flag", [](UiBadgeLabel& l) { l.set_show_marker(false); }, false},
        {"same variant", [](UiBadgeLabel& l) { l.set_marker_variant(false); }, false},
        {"same label", [](UiBadgeLabel& l) { l.set_label("x"); }, false},
        {"same marker side", [](UiBadgeLabel& l) { l.set_marker_left(false); }, true},
        {"same flag a", [](UiBadgeLabel& l) { l.set_badge_flag_a(false); }, true},
    };
    // Drawing first makes the cache valid again, so an invalid cache afterwards can only come from
    // the setter of this case.
    for (const Case& c : cases) {
        draw(b);
        ASSERT_TRUE(b.is_cache_valid());
        c.apply(b);
        EXPECT_EQ(!b.is_cache_valid(), c.invalidates) << c.what;
    }
}

TEST_F(BadgeLabelTest, Script) {
    run(R"(
        b = UiBadgeLabel(env)
        b:set_label("Captain")
        b:set_show_marker(true)
        b:set_marker_colour(Colour32(5, 6, 7, 8))
        b.edge_margin = 4
        b.extra_colour = Colour32(9, 9, 9, 9)
        assert(b.extra_colour.a == 9)
    )");
    auto* b = object<UiBadgeLabel>("b", g_ui_badge_label_class);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->text->c_str(), "Captain");
    EXPECT_EQ(b->show_marker, 1);
    EXPECT_EQ(b->marker_colour.a, 8);
    EXPECT_FLOAT_EQ(b->edge_margin, 4.0f);
    // A colour member refuses a plain number, and the error names the type it expects.
    EXPECT_NE(run_error("b.extra_colour = 3").find("Colour32"), std::string::npos);
    run("b:dispose(); b = nil");
}

}  // namespace
