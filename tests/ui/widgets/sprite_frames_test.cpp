// Sprite frames: where each piece of the three frame classes lands for the sides switched on,
// which pieces mirror, that members wait for a rebuild and that rotation becomes a corner cut.
#include <gtest/gtest.h>

#include <vector>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_dial.h"
#include "ui/widgets/ui_sprite_frames.h"
#include "vector/draw_list_2d.h"

namespace {

// Sprite sizes in pixels, set through their UV spans.
constexpr float kCornerW = 16, kCornerH = 12, kEdgeH = 6, kEdgeW = 4;
constexpr float kX = 100, kY = 50, kW = 200, kH = 100;

class SpriteFrameTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        const float s = 1.0f / kAtlasPixelScale;
        for (int32_t corner : {79, 72, 21}) context_.atlas[corner] = {0.25f, 0.5f, 0.25f + kCornerW * s, 0.5f + kCornerH * s};
        for (int32_t edge : {75, 71, 23}) context_.atlas[edge] = {0.0f, 0.0f, 32 * s, kEdgeH * s};
        for (int32_t edge : {78, 70, 22}) context_.atlas[edge] = {0.0f, 0.0f, kEdgeW * s, 32 * s};
    }
    void TearDown() override {
        run("frame:dispose(); frame = nil");
        WidgetFixture::TearDown();
    }
    // Makes `frame` of the class at (kX, kY, kW, kH) with the script settings, and draws it.
    UiNode* make(const char* cls, LuaBoundClass& bound, const std::string& settings) {
        run(std::string("frame = ") + cls + "(env); frame:set_layout(0, 100, 0, 50, 0, 200, 0, 100)\n" + settings);
        UiNode* node = object<UiNode>("frame", bound);
        draw(node);
        return node;
    }
    void draw(UiNode* node) {
        ScissorStack scissor;
        node->draw_content(&context_, &scissor, nullptr);
    }
    static std::vector<ElementBox> boxes(UiNode* node) {
        std::vector<ElementBox> out;
        for (int32_t i = 0; i < node->draw_list->element_count(); ++i) out.push_back(element_box(*node->draw_list, i));
        return out;
    }
    static void expect_box(const ElementBox& b, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(b.x0, x);
        EXPECT_FLOAT_EQ(b.y0, y);
        EXPECT_FLOAT_EQ(b.x1, x + w);
        EXPECT_FLOAT_EQ(b.y1, y + h);
    }
    // True when the element's texture rows run bottom to top (mirrored vertically).
    static bool mirrored_v(const DrawList2D& list, int32_t i) {
        const DrawElement2D& e = list.element(i);
        float v_top = 0, v_bottom = 0, y_top = 1e9f, y_bottom = -1e9f;
        for (int32_t k = 0; k < e.vertex_count; ++k) {
            if (e.vertices[k].y < y_top) y_top = e.vertices[k].y, v_top = e.vertices[k].v;
            if (e.vertices[k].y > y_bottom) y_bottom = e.vertices[k].y, v_bottom = e.vertices[k].v;
        }
        return v_top > v_bottom;
    }
};

constexpr const char* kAllOff = "frame.left = false; frame.right = false; frame.top = false; frame.bottom = false";

TEST_F(SpriteFrameTest, AllSidesOffAddsNothing) {
    struct Case {
        const char* cls;
        LuaBoundClass* bound;
    } cases[] = {{"UiBorderFrame", &g_ui_border_frame_class},
                 {"UiOutlineFrame", &g_ui_outline_frame_class},
                 {"UiOuterFrame", &g_ui_outer_frame_class}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        const bool has_corners = c.bound != &g_ui_outer_frame_class;
        UiNode* node = make(c.cls, *c.bound, std::string(kAllOff) + (has_corners ? "; frame.corners = true" : ""));
        EXPECT_EQ(node->draw_list->element_count(), 0);
        EXPECT_TRUE(node->is_cache_valid());
        run("frame:dispose(); frame = nil");
    }
    run("frame = UiOuterFrame(env)");  // for TearDown
}

TEST_F(SpriteFrameTest, BorderFrameStandsTheOverlapOutsideTheRectangle) {
    const float O = kUiEdgeOverlap;
    UiNode* node = make("UiBorderFrame", g_ui_border_frame_class, "");
    auto b = boxes(node);
    ASSERT_EQ(b.size(), 8u);  // four corners, four edges
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const auto& e : b) x0 = std::min(x0, e.x0), y0 = std::min(y0, e.y0), x1 = std::max(x1, e.x1), y1 = std::max(y1, e.y1);
    EXPECT_FLOAT_EQ(x0, kX - O);
    EXPECT_FLOAT_EQ(y0, kY - O);
    EXPECT_FLOAT_EQ(x1, kX + kW + O);
    EXPECT_FLOAT_EQ(y1, kY + kH + O);
    // Top row: corner, edge between the corners, corner.
    expect_box(b[0], kX - O, kY - O, kCornerW, kCornerH);
    expect_box(b[1], kX + kCornerW - O, kY - O, kW - 2 * (kCornerW - O), kEdgeH);
    // Left side runs from under the top corner to the bottom corner.
    expect_box(b[3], kX - O, kY + kCornerH - O, kEdgeW, kH - 2 * (kCornerH - O));
    // Bottom edge between the two bottom corners.
    expect_box(b[7], kX + kCornerW - O, kY + kH - kEdgeH + O, kW - 2 * (kCornerW - O), kEdgeH);

    run("frame:dispose(); frame = nil");
    node = make("UiBorderFrame", g_ui_border_frame_class, "frame.left = false; frame.right = false; frame.bottom = false");
    b = boxes(node);
    ASSERT_EQ(b.size(), 1u);  // only the top edge, spanning the width, no corner
    expect_box(b[0], kX, kY - O, kW, kEdgeH);
}

TEST_F(SpriteFrameTest, OutlineWithoutCornersMirrorsTheTopAndSpansSidesBetweenEdges) {
    UiNode* node = make("UiOutlineFrame", g_ui_outline_frame_class, "");
    auto b = boxes(node);
    ASSERT_EQ(b.size(), 4u);
    expect_box(b[0], kX, kY, kW, kEdgeH);
    expect_box(b[1], kX, kY + kH - kEdgeH, kW, kEdgeH);
    EXPECT_TRUE(mirrored_v(*node->draw_list, 0));
    EXPECT_FALSE(mirrored_v(*node->draw_list, 1));
    expect_box(b[2], kX, kY + kEdgeH, kEdgeW, kH - 2 * kEdgeH);
    expect_box(b[3], kX + kW - kEdgeW, kY + kEdgeH, kEdgeW, kH - 2 * kEdgeH);
}

TEST_F(SpriteFrameTest, OutlineCornersAndOutset) {
    UiNode* node = make("UiOutlineFrame", g_ui_outline_frame_class, "frame.corners = true; frame.right = false");
    auto b = boxes(node);
    ASSERT_EQ(b.size(), 7u);  // three pieces per row, the left side
    expect_box(b[2], kX + kCornerW, kY, kW - 2 * kCornerW, kEdgeH);
    expect_box(b[6], kX, kY + kCornerH, kEdgeW, kH - 2 * kCornerH);

    run("frame:dispose(); frame = nil");
    node = make("UiOutlineFrame", g_ui_outline_frame_class, "frame.outset = true");
    b = boxes(node);
    ASSERT_EQ(b.size(), 4u);
    expect_box(b[0], kX - kEdgeW, kY - kEdgeH, kW + 2 * kEdgeW, kEdgeH);
    expect_box(b[1], kX - kEdgeW, kY + kH, kW + 2 * kEdgeW, kEdgeH);
    expect_box(b[2], kX - kEdgeW, kY, kEdgeW, kH);
    expect_box(b[3], kX + kW, kY, kEdgeW, kH);
}

TEST_F(SpriteFrameTest, OuterFrameNeverOverlapsTheNode) {
    for (const char* settings : {"", "frame.left = false; frame.right = false"}) {
        SCOPED_TRACE(settings);
        UiNode* node = make("UiOuterFrame", g_ui_outer_frame_class, settings);
        const auto b = boxes(node);
        EXPECT_EQ(b.size(), settings[0] ? 2u : 8u);
        for (const auto& e : b) {
            const bool apart = e.x1 <= kX || e.x0 >= kX + kW || e.y1 <= kY || e.y0 >= kY + kH;
            EXPECT_TRUE(apart) << e.x0 << "," << e.y0 << " " << e.x1 << "," << e.y1;
        }
        run("frame:dispose(); frame = nil");
    }
    // The default colour is the alternative list text colour, at the node's alpha.
    UiNode* node = make("UiOuterFrame", g_ui_outer_frame_class, "");
    node->set_alpha(0.5f);
    node->invalidate();
    draw(node);
    const ElementBox e = element_box(*node->draw_list, 0);
    EXPECT_EQ(e.r, 0x60);
    EXPECT_EQ(e.a, 127);
}

TEST_F(SpriteFrameTest, MembersWaitForARebuildAndRotationCutsCorners) {
    UiNode* node = make("UiBorderFrame", g_ui_border_frame_class, "");
    run("frame.top = false");
    draw(node);
    EXPECT_EQ(node->draw_list->element_count(), 8);  // cached
    node->invalidate();
    draw(node);
    EXPECT_EQ(node->draw_list->element_count(), 5);  // left and right sides with bottom corners, bottom edge

    // The world rotation reaches the border's pieces as a corner cut, not the outer frame's.
    for (auto [cls, bound, cut] : {std::tuple{"UiBorderFrame", &g_ui_border_frame_class, true},
                                   std::tuple{"UiOuterFrame", &g_ui_outer_frame_class, false}}) {
        SCOPED_TRACE(cls);
        run("frame:dispose(); frame = nil");
        node = make(cls, *bound, "");
        const DrawElement2D plain = node->draw_list->element(0);
        run("frame.rotation = 6");
        node->invalidate();
        draw(node);
        const DrawElement2D& turned = node->draw_list->element(0);
        bool same = plain.vertex_count == turned.vertex_count;
        for (int32_t k = 0; same && k < plain.vertex_count; ++k)
            same = plain.vertices[k].x == turned.vertices[k].x && plain.vertices[k].y == turned.vertices[k].y;
        EXPECT_EQ(same, !cut);
    }
}

}  // namespace
