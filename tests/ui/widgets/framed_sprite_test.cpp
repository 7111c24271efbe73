// The framed sprite: the cut-corner and side-cut forms of the sprite, which frame piece the
// switches select, assign, and the script class.
#include <gtest/gtest.h>

#include <array>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_framed_sprite.h"

namespace {

class FramedSpriteTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        context_.atlas[363] = {0.25f, 0.25f, 0.5f, 0.5f};
        context_.atlas[52] = {0.0f, 0.0f, 16 / 2048.0f, 16 / 2048.0f};  // side cut 16
        context_.atlas[51] = {0.0f, 0.0f, 12 / 2048.0f, 12 / 2048.0f};  // edge c side 12
        context_.atlas[171] = {0.0f, 0.0f, 8 / 1024.0f, 8 / 1024.0f};   // edge thickness 8
        context_.atlas[172] = {0.0f, 0.0f, 6 / 1024.0f, 6 / 1024.0f};   // edge side 6
        context_.atlas[173] = {0.0f, 0.0f, 4 / 1024.0f, 4 / 1024.0f};
        context_.atlas[53] = {0.0f, 0.0f, 10 / 1024.0f, 10 / 1024.0f};
        context_.atlas[55] = {0.0f, 0.0f, 10 / 1024.0f, 4 / 1024.0f};   // list-item frame thickness 4
        context_.atlas[56] = {0.0f, 0.0f, 4 / 1024.0f, 10 / 1024.0f};
    }
    void draw(UiNode& node) {
        ScissorStack scissor;
        node.invalidate();
        node.draw_content(&context_, &scissor, nullptr);
    }
    static std::array<float, 4> box(const DrawList2D& list, int32_t i) {
        const ElementBox b = element_box(list, i);
        return {b.x0, b.y0, b.x1, b.y1};
    }
};

TEST_F(FramedSpriteTest, SpriteForms) {
    UiFramedSprite s(&env_);
    s.set_layout(0, 0, 0, 0, 0, 200, 0, 100);
    s.custom_colour = {1, 2, 3, 255};
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 1);
    EXPECT_EQ(box(*s.draw_list, 0), (std::array<float, 4>{0, 0, 200, 100}));
    EXPECT_EQ(element_box(*s.draw_list, 0).r, 1) << "the side-cut form is tinted";
    const DrawElement2D plain = s.draw_list->element(0);

    // A side cut puts a corner vertex 16 (the width of entry 52) in from an end.
    for (int which = 0; which < 2; ++which) {
        s.cut_b = which == 0;
        s.cut_a = which == 1;
        draw(s);
        const DrawElement2D& e = s.draw_list->element(0);
        bool cut_vertex = false;
        for (int32_t k = 0; k < e.vertex_count; ++k)
            cut_vertex |= e.vertices[k].x == 16.0f || e.vertices[k].x == 200.0f - 16.0f;
        EXPECT_TRUE(cut_vertex) << which;
    }
    bool plain_cut = false;
    for (int32_t k = 0; k < plain.vertex_count; ++k) plain_cut |= plain.vertices[k].x == 16.0f || plain.vertices[k].x == 184.0f;
    EXPECT_FALSE(plain_cut);

    // Cut corners ignore the custom colour; the cut size shapes the quad.
    s.cut_a = s.cut_b = 0;
    s.cut_corners = 1;
    s.cut_size = 25;
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 1);
    const ElementBox b = element_box(*s.draw_list, 0);
    EXPECT_EQ(b.r, 255);
    EXPECT_EQ(b.g, 255);
    const DrawElement2D& e = s.draw_list->element(0);
    bool corner = false;
    for (int32_t k = 0; k < e.vertex_count; ++k) corner |= e.vertices[k].x == 25.0f || e.vertices[k].x == 175.0f;
    EXPECT_TRUE(corner);
}

TEST_F(FramedSpriteTest, FrameSelection) {
    enum Kind { kNone, kEdgeA, kEdgeB, kEdgeC, kListPiece };
    struct Case {
        bool cut_a, cut_b, edge, edge_a, edge_c;
        Kind kind;
        std::array<float, 4> first;  // the frame's first element
    };
    const Case cases[] = {
        // Edge frame a: its bottom edge ends short by the side value (16 with cut_b).
        {false, true, true, true, false, kEdgeA, {0, 92, 184, 100}},
        {false, false, true, true, true, kEdgeA, {0, 92, 200, 100}},
        // Edge frame c: its corner square is the side value (12, the width of entry 51, with cut_a).
        {true, false, true, false, true, kEdgeC, {0, 0, 12, 12}},
        // An edge frame without a variant draws none.
        {true, true, true, false, false, kNone, {}},
        // Without an edge frame: cut_b alone gives frame b, anything else the list-item piece.
        {false, true, false, false, false, kEdgeB, {0, 0, 200, 8}},
        {true, true, false, false, false, kListPiece, {-4, -4, 6, 6}},
        {false, false, false, true, true, kListPiece, {-4, -4, 6, 6}},
        {true, false, false, false, false, kListPiece, {-4, -4, 6, 6}},
    };
    const int32_t counts[] = {0, 4, 5, 4, -1};
    for (const Case& c : cases) {
        UiFramedSprite s(&env_);
        s.set_layout(0, 0, 0, 0, 0, 200, 0, 100);
        s.item_flag_4 = 1;
        s.frame_value = 0.5f;
        s.cut_a = c.cut_a;
        s.cut_b = c.cut_b;
        s.edge_frame = c.edge;
        s.edge_frame_a = c.edge_a;
        s.edge_frame_c = c.edge_c;
        draw(s);
        const int32_t frame = s.draw_list->element_count() - 1;
        const std::string what = std::to_string(c.kind) + " a" + std::to_string(c.cut_a) + " b" + std::to_string(c.cut_b);
        if (c.kind == kNone) {
            EXPECT_EQ(frame, 0) << what;
            continue;
        }
        if (counts[c.kind] > 0) EXPECT_EQ(frame, counts[c.kind]) << what;
        else EXPECT_GT(frame, 5) << what;
        ASSERT_GE(frame, 1);
        EXPECT_EQ(box(*s.draw_list, 1), c.first) << what;
        // The frame draws at the frame value, the sprite at the node's opacity.
        EXPECT_NEAR(element_box(*s.draw_list, 1).a, 127, 1) << what;
        EXPECT_EQ(element_box(*s.draw_list, 0).a, 255);
    }
    // No frame without item_flag_4.
    UiFramedSprite s(&env_);
    s.set_layout(0, 0, 0, 0, 0, 200, 0, 100);
    draw(s);
    EXPECT_EQ(s.draw_list->element_count(), 1);
}

TEST_F(FramedSpriteTest, AssignAndScriptClass) {
    run(R"(
        a = UiFramedSprite(env)
        a.sprite_id = 12; a.cut_size = 4; a.cut_corners = true; a.item_flag_4 = true; a.frame_value = 0.25
        a.custom_colour = Colour32(9, 8, 7, 255); a.flip = 1
        b = UiFramedSprite(env)
        b:assign(a)
    )");
    EXPECT_TRUE(truth("b.sprite_id == UiSpriteId[12] and b.cut_size == 4 and b.cut_corners and b.item_flag_4"));
    EXPECT_TRUE(truth("b.frame_value == 0.25 and b.custom_colour.r == 9 and not b.edge_frame"));
    auto* b = object<UiFramedSprite>("b", g_ui_framed_sprite_class);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->flip, 1);
    EXPECT_TRUE(truth("UiFramedSprite(env).sprite_id == UiSpriteId[363]"));
    EXPECT_NE(run_error("a.sprite_id = 900").find("outside"), std::string::npos);
    EXPECT_NE(run_error("a:assign(5)").find("UiFramedSprite"), std::string::npos);

    // The layout comes along with the fields.
    UiFramedSprite src(&env_), dst(&env_);
    src.set_layout(0, 30, 0, 40, 0, 120, 0, 60);
    src.cut_b = 1;
    dst.assign(src);
    EXPECT_FLOAT_EQ(dst.width(), 120);
    EXPECT_FLOAT_EQ(dst.height(), 60);
    EXPECT_EQ(dst.cut_b, 1);
    draw(dst);
    EXPECT_EQ(box(*dst.draw_list, 0), box(*[&] { draw(src); return src.draw_list; }(), 0));
}

}  // namespace
