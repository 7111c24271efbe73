// The context's further sprite services (rotated, explicit-UV, ring and icon draws), the skin's
// composite pieces (capped bar, highlight, frames, column, outline, list-item texts), and the
// script side: contexts made from an environment, the texture module and the style sub-table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "tests/support/script_fixture.h"
#include "tests/ui/support/skin_writers.h"
#include "ui/controls/text_batch_entry.h"
#include "ui/controls/text_render_batch.h"
#include "ui/core/ui_context.h"
#include "ui/core/ui_node.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/core/ui_texture_module.h"
#include "script/binding/stack_ref.h"
#include "vector/draw_list_2d.h"

namespace {

constexpr Colour32 kWhite{255, 255, 255, 255};
constexpr float kPx = 1.0f / kUiAtlasPageSize;

struct Box {
    float x0, y0, x1, y1;
};
Box box_of(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    Box out{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t v = 0; v < e.vertex_count; ++v) {
        out.x0 = std::fmin(out.x0, e.vertices[v].x);
        out.y0 = std::fmin(out.y0, e.vertices[v].y);
        out.x1 = std::fmax(out.x1, e.vertices[v].x);
        out.y1 = std::fmax(out.y1, e.vertices[v].y);
    }
    return out;
}
void expect_box(const DrawList2D& list, int32_t i, float x, float y, float w, float h) {
    const Box b = box_of(list, i);
    EXPECT_NEAR(b.x0, x, 1e-3f) << "element " << i;
    EXPECT_NEAR(b.y0, y, 1e-3f) << "element " << i;
    EXPECT_NEAR(b.x1 - b.x0, w, 1e-3f) << "element " << i;
    EXPECT_NEAR(b.y1 - b.y0, h, 1e-3f) << "element " << i;
}
// The UV at the vertex at the element's top-left corner.
std::pair<float, float> uv_top_left(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    const Box b = box_of(list, i);
    for (int32_t v = 0; v < e.vertex_count; ++v)
        if (e.vertices[v].x == b.x0 && e.vertices[v].y == b.y0) return {e.vertices[v].u, e.vertices[v].v};
    return {-1, -1};
}
const Vertex2D& first_vertex(const DrawList2D& list, int32_t i) { return list.element(i).vertices[0]; }

// A pixel-sized atlas rectangle at (u, v) in pixels.
UiAtlasRect px_rect(float u, float v, float w, float h) { return {u * kPx, v * kPx, (u + w) * kPx, (v + h) * kPx}; }

TEST(UiSpriteServices, RotatedExplicitRingAndIconDraws) {
    UiContext ctx;
    ctx.atlas[9] = {0.1f, 0.2f, 0.3f, 0.4f};
    DrawList2D list(16, 0);
    // A quarter turn about the centre of a 40 x 20 box at (10, 20) stands it up around (30, 30).
    ASSERT_EQ(ctx.draw_sprite_flipped(&list, 9, kFlipMirrorX, 10, 20, 40, 20, kWhite, 1.0f, 90.0f, 0.5f, 0.5f), 0);
    expect_box(list, 0, 20, 10, 20, 40);
    // Unrotated, the flip shows in the UVs; a pivot at the top-left keeps the box in place.
    ASSERT_EQ(ctx.draw_sprite_flipped(&list, 9, kFlipMirrorX, 10, 20, 40, 20, kWhite, 1.0f, 0.0f, 0.0f, 0.0f), 1);
    expect_box(list, 1, 10, 20, 40, 20);
    EXPECT_FLOAT_EQ(uv_top_left(list, 1).first, 0.3f);
    EXPECT_EQ(ctx.draw_sprite_flipped(&list, 834, 0, 0, 0, 1, 1, kWhite, 1.0f, 0, 0.5f, 0.5f), -1);

    ASSERT_EQ(ctx.draw_font_quad(&list, {0.5f, 0.25f, 0.75f, 0.5f}, 0, 0, 8, 8, 0.0f, kWhite, 1.0f), 2);
    EXPECT_FLOAT_EQ(uv_top_left(list, 2).first, 0.5f);
    EXPECT_FLOAT_EQ(uv_top_left(list, 2).second, 0.25f);

    // The ring segment samples the sprite's own rectangle, never flipped.
    ASSERT_EQ(ctx.draw_sprite_arc(&list, 9, 50, 50, 20, 20, 0.0f, 180.0f, kWhite, 1.0f), 3);
    const DrawElement2D& arc = list.element(3);
    ASSERT_GT(arc.vertex_count, 0);
    for (int32_t v = 0; v < arc.vertex_count; ++v) {
        EXPECT_GE(arc.vertices[v].u, 0.1f - 1e-5f);
        EXPECT_LE(arc.vertices[v].u, 0.3f + 1e-5f);
    }
    EXPECT_EQ(ctx.draw_sprite_arc(&list, 834, 50, 50, 20, 20, 0.0f, 180.0f, kWhite, 1.0f), -1);

    // Shaped sprites cut their corners; unshaped ones with a cut of 0 stay plain rectangles.
    DrawList2D shapes(4, 0);
    ctx.draw_sprite_va(&shapes, 9, 0, 0, 0, 40, 40, 0.0f, kWhite, 1.0f, false, 0, 0.0f);
    ctx.draw_sprite_va(&shapes, 9, 0, 0, 0, 40, 40, 5.0f, kWhite, 1.0f, true, 0, 5.0f);
    auto has_inner_x = [&](int32_t i) {
        const DrawElement2D& e = shapes.element(i);
        for (int32_t v = 0; v < e.vertex_count; ++v)
            if (e.vertices[v].x != 0.0f && e.vertices[v].x != 40.0f) return true;
        return false;
    };
    EXPECT_FALSE(has_inner_x(0));
    EXPECT_TRUE(has_inner_x(1));

    // Icons come from the icon rectangles; two-part icon 46 draws two elements, codes past 57 none.
    ctx.icon_rects[41] = {0.1f, 0.1f, 0.2f, 0.2f};
    ctx.icon_rects[42] = {0.3f, 0.3f, 0.4f, 0.4f};
    DrawList2D icons(4, 0);
    EXPECT_EQ(ctx.draw_icon_atlas(&icons, 46, 0, 0, 64, 32, 1.0f), 1);
    EXPECT_FLOAT_EQ(uv_top_left(icons, 1).first, 0.3f);
    EXPECT_EQ(ctx.draw_icon_atlas(&icons, 58, 0, 0, 64, 32, 1.0f), -1);
    EXPECT_EQ(icons.element_count(), 2);
}

TEST(UiSkinDraws, HighlightSweepWindowAndAlpha) {
    DrawList2D list(2, 0);
    const UiHighlightSweep sweep{0.5f, 0.2f, 0.6f, 0.1f, 0.9f};
    ASSERT_EQ(ui_draw_highlight_sweep(sweep, &list, 10, 20, 0.5f, 30, 40, nullptr, 0.5f), 0);
    expect_box(list, 0, 10, 20, 30, 40);
    const auto uv = uv_top_left(list, 0);
    EXPECT_FLOAT_EQ(uv.first, 0.4f);  // 0.2 + (0.6 - 0.2) x 0.5
    EXPECT_FLOAT_EQ(uv.second, 0.1f);
    float u_max = 0;
    for (int32_t v = 0; v < list.element(0).vertex_count; ++v) u_max = std::fmax(u_max, list.element(0).vertices[v].u);
    EXPECT_FLOAT_EQ(u_max, 0.8f);  // window width 1 - 0.6
    const Vertex2D& v = first_vertex(list, 0);
    EXPECT_EQ(v.r, 255);
    EXPECT_EQ(v.a, 63);  // trunc(0.5 x 0.5 x 255)
}

// The list-item highlight's window is 1 - end + start wide (the sweep's is 1 - end), at alpha x
// factor in white.
TEST(UiSkinDraws, ListItemHighlightWindowAndAlpha) {
    DrawList2D list(2, 0);
    UiPanImage pan;
    pan.pan_phase = 0.5f;
    pan.pan_start = 0.2f;
    pan.pan_end = 0.6f;
    pan.pan_v0 = 0.1f;
    pan.pan_v1 = 0.9f;
    UiContext ctx;
    ASSERT_EQ(ctx.draw_list_item_highlight(pan, &list, 10, 20, 0.5f, 30, 40, nullptr, 0.5f), 0);
    expect_box(list, 0, 10, 20, 30, 40);
    EXPECT_FLOAT_EQ(uv_top_left(list, 0).first, 0.4f);  // 0.2 + (0.6 - 0.2) x 0.5
    EXPECT_FLOAT_EQ(uv_top_left(list, 0).second, 0.1f);
    float u_max = 0, v_max = 0;
    for (int32_t v = 0; v < list.element(0).vertex_count; ++v) {
        u_max = std::fmax(u_max, list.element(0).vertices[v].u);
        v_max = std::fmax(v_max, list.element(0).vertices[v].v);
    }
    EXPECT_FLOAT_EQ(u_max, 1.0f);  // 0.4 + 1 - 0.6 + 0.2
    EXPECT_FLOAT_EQ(v_max, 0.9f);
    EXPECT_EQ(first_vertex(list, 0).g, 255);
    EXPECT_EQ(first_vertex(list, 0).a, 63);  // trunc(0.5 x 0.5 x 255)
}

// Caps at their sprite width (2048 pixels a UV span) but at most half the bar each, the middle
// stretched between them; a sprite number outside the atlas draws nothing and takes no width.
TEST(UiSkinDraws, ThreePartBarCapsAndMiddle) {
    UiContext ctx;
    const float s = 1.0f / 2048.0f;
    ctx.atlas[31] = {0, 0, 12 * s, 8 * s};
    ctx.atlas[32] = {0.5f, 0, 0.5f + 4 * s, 8 * s};
    ctx.atlas[33] = {0.25f, 0, 0.25f + 20 * s, 8 * s};
    const Colour32 teal{0, 128, 128, 255};
    const struct {
        float w;
        float left, middle, right;
    } cases[] = {{100, 12, 68, 20}, {30, 12, 3, 15}, {16, 8, 0, 8}};
    for (const auto& c : cases) {
        DrawList2D list(4, 0);
        ASSERT_EQ(ctx.draw_three_part_bar(&list, 10, 5, c.w, 30, teal, 0.5f, 31, 32, 33), 2) << c.w;
        expect_box(list, 0, 10, 5, c.left, 30);
        expect_box(list, 2, 10 + c.w - c.right, 5, c.right, 30);
        if (c.middle > 0) expect_box(list, 1, 10 + c.left, 5, c.middle, 30);
        EXPECT_EQ(first_vertex(list, 1).g, 128);
        EXPECT_EQ(first_vertex(list, 1).a, 127);
    }
    DrawList2D odd(4, 0);
    ctx.draw_three_part_bar(&odd, 0, 0, 100, 30, teal, 1.0f, 31, 32, kUiAtlasCount);
    ASSERT_EQ(odd.element_count(), 2);
    expect_box(odd, 1, 12, 0, 88, 30);  // the middle runs to the end without a right cap
}

// The option boxes: the box in the caller's colour, the overlay in the skin colour over it.
TEST(UiSkinDraws, SkinnedBoxAndOverlay) {
    UiContext ctx;
    const float s = 1.0f / 1024.0f;
    ctx.atlas[kUiSkinPieceAtlasBase + 27] = {0, 0, 16 * s, 16 * s};
    ctx.atlas[kUiSkinPieceAtlasBase + UiSkin::kOverlayKind] = {0.5f, 0.5f, 0.5f + 16 * s, 0.5f + 16 * s};
    DrawList2D list(4, 0);
    const Colour32 green{0, 200, 0, 255};
    EXPECT_EQ(UiSkin::draw_box(27, &list, ctx, green, 5, 6, 70, 20, 1.0f, 0.0f, 3), 1);
    EXPECT_EQ(UiSkin::draw_box_overlay(&list, ctx, 5, 6, 70, 20, 0.5f), 1);
    ASSERT_EQ(list.element_count(), 2);
    expect_box(list, 1, 5, 6, 70, 20);
    EXPECT_EQ(first_vertex(list, 0).g, 200);
    EXPECT_EQ(first_vertex(list, 1).r, 255);
    EXPECT_FLOAT_EQ(uv_top_left(list, 1).first, 0.5f);
    EXPECT_EQ(UiSkin::draw_box(28, &list, ctx, green, 5, 6, 70, 20, 1.0f, 0.0f, 3), 0) << "no kind 28";
}

TEST(UiSkinDraws, CappedBarSizesColoursAndCaps) {
    UiContext ctx;
    ctx.atlas[114] = px_rect(0, 0, 100, 10);
    ctx.atlas[5] = px_rect(200, 0, 6, 8);
    const uint8_t teal[4] = {0, 128, 128, 255};
    std::memcpy(&ctx.style[7], teal, 4);

    const struct {
        float fraction;
        float fill_width;
    } cases[] = {{0.5f, 50}, {0.0f, 0}, {1.5f, 150}, {0.333f, 33}};
    for (const auto& c : cases) {
        DrawList2D list(8, 0);
        ASSERT_EQ(ctx.draw_capped_bar(&list, 10, 20, 0, 0, 1.0f, c.fraction, 0, 0, false, 0, 0), 1) << c.fraction;
        expect_box(list, 0, 10, 20, 100 + kUiIconPadding, 10 + kUiIconPadding);
        expect_box(list, 1, 10 + kUiBarInset, 20 + kUiBarInset, c.fill_width, 10 - kUiBarInset);
    }

    // Overrides above 0 size the bar; style ids above 0 colour it, caps keep the default fill colour.
    DrawList2D list(8, 0);
    ASSERT_EQ(ctx.draw_capped_bar(&list, 10, 20, 60, 12, 1.0f, 1.0f, 7, 0, true, 1, 2), 3);
    expect_box(list, 0, 10, 20, 60 + kUiIconPadding, 12 + kUiIconPadding);
    EXPECT_EQ(first_vertex(list, 0).g, 128);
    EXPECT_EQ(first_vertex(list, 1).r, kUiBarFill.r);
    EXPECT_EQ(first_vertex(list, 1).b, kUiBarFill.b);
    const float cap_top = std::floor(20 + (12 + kUiIconPadding) * 0.5f - 4);
    expect_box(list, 2, std::floor(10 - kUiIconPadding - 6 + 1), cap_top, 6, 8);
    expect_box(list, 3, std::floor(10 + 60 + 2 * kUiIconPadding + 2), cap_top, 6, 8);
    for (int32_t i : {2, 3}) {
        EXPECT_EQ(first_vertex(list, i).r, kUiBarFill.r);
        EXPECT_EQ(first_vertex(list, i).g, kUiBarFill.g);
    }
    EXPECT_FLOAT_EQ(uv_top_left(list, 3).first, 206 * kPx) << "right cap mirrored";
    // An id past the style table keeps the default like 0 does.
    DrawList2D past(4, 0);
    ctx.draw_capped_bar(&past, 0, 0, 0, 0, 1.0f, 1.0f, kUiStyleCount, 0, false, 0, 0);
    EXPECT_EQ(first_vertex(past, 0).r, kUiBarBackground.r);
}

TEST(UiSkinDraws, InnerFrameAndFilledColumn) {
    UiContext ctx;
    ctx.atlas[34] = px_rect(0, 0, 6, 5);
    ctx.atlas[37] = px_rect(10, 0, 3, 4);
    ctx.atlas[38] = px_rect(20, 0, 4, 2);
    DrawList2D a(8, 0);
    ASSERT_EQ(ctx.draw_list_item_piece_a(&a, 10, 20, 1.0f, 100, 50), 6);
    // Top-left, top edge, top-right, bottom-left, bottom edge, left edge, right edge.
    expect_box(a, 0, 10, 20, 6, 5);
    expect_box(a, 1, 16, 20, 88, 2);
    expect_box(a, 2, 104, 20, 6, 5);
    expect_box(a, 3, 10, 65, 6, 5);
    expect_box(a, 4, 16, 68, 94, 2);  // runs to the right end: the bottom-right corner is square
    expect_box(a, 5, 10, 25, 3, 40);
    expect_box(a, 6, 107, 25, 3, 45);  // runs to the bottom
    EXPECT_FLOAT_EQ(uv_top_left(a, 2).first, 6 * kPx) << "top-right corner mirrored";
    EXPECT_FLOAT_EQ(uv_top_left(a, 3).second, 5 * kPx) << "bottom-left corner mirrored";

    ctx.atlas[13] = px_rect(0, 10, 8, 6);
    ctx.atlas[14] = px_rect(0, 20, 8, 1);
    const struct {
        float fraction;
        int32_t elements;
        float body, end_top, end_height;
    } cases[] = {{0.5f, 2, 14, 14, 6}, {0.1f, 1, 0, 0, 4}, {-1.0f, 2, 34, 34, 6}, {0.15f, 1, 0, 0, 6}};
    for (const auto& c : cases) {
        DrawList2D b(4, 0);
        ASSERT_EQ(ctx.draw_list_item_piece_b(&b, 0, 0, 1.0f, 8, 40, c.fraction), c.elements - 1) << c.fraction;
        if (c.elements == 2) expect_box(b, 0, 0, 0, 8, c.body);
        expect_box(b, c.elements - 1, 0, c.end_top, 8, c.end_height);
        EXPECT_FLOAT_EQ(uv_top_left(b, c.elements - 1).second, 10 * kPx) << "the end piece is rectangle 13";
    }
}

// Every element of a frame drawn around (x, y, w, h) stays clear of the box's inside.
void expect_outside(const DrawList2D& list, float x, float y, float w, float h) {
    for (int32_t i = 0; i < list.element_count(); ++i) {
        const Box b = box_of(list, i);
        const bool clear = b.x1 <= x + 1e-3f || b.x0 >= x + w - 1e-3f || b.y1 <= y + 1e-3f || b.y0 >= y + h - 1e-3f;
        EXPECT_TRUE(clear) << "element " << i << " at " << b.x0 << "," << b.y0 << " " << b.x1 << "," << b.y1;
    }
}

TEST(UiSkinDraws, OuterFramesLieAroundTheBox) {
    UiContext ctx;
    for (int32_t i : {21, 26, 31}) ctx.atlas[i] = px_rect(static_cast<float>(i), 0, 7, 5);
    for (int32_t i : {22, 27, 32}) ctx.atlas[i] = px_rect(static_cast<float>(i), 10, 3, 9);
    for (int32_t i : {23, 28, 33}) ctx.atlas[i] = px_rect(static_cast<float>(i), 20, 9, 4);
    const Colour32 red{200, 10, 10, 255};
    const struct {
        const char* name;
        int32_t corner;
        int32_t (UiContext::*draw)(DrawList2D*, float, float, float, float, float, Colour32) const;
    } frames[] = {{"d", 21, &UiContext::draw_list_item_piece_d},
                  {"set a", 31, &UiContext::draw_frame_set_a},
                  {"set b", 26, &UiContext::draw_frame_set_b}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.name);
        DrawList2D list(16, 0);
        ASSERT_EQ((ctx.*f.draw)(&list, 10, 20, 1.0f, 100, 50, red), 7);
        expect_outside(list, 10, 20, 100, 50);
        EXPECT_EQ(first_vertex(list, 3).r, 200);
        // Each corner touches the box at one of its corners with the corner sprite's size.
        int32_t corners = 0;
        for (int32_t i = 0; i < 8; ++i) {
            const Box b = box_of(list, i);
            if (b.x1 - b.x0 == 7.0f && b.y1 - b.y0 == 5.0f) ++corners;
        }
        EXPECT_EQ(corners, 4);
    }
    // The sprite frame's corner is authored for the bottom left: drawn there as it is, and
    // mirrored top to bottom at the top left.
    DrawList2D list(16, 0);
    ctx.draw_frame_set_a(&list, 10, 20, 1.0f, 100, 50, kWhite);
    expect_box(list, 3, 3, 70, 7, 5);
    EXPECT_FLOAT_EQ(uv_top_left(list, 3).second, 0.0f);
    expect_box(list, 0, 3, 15, 7, 5);
    EXPECT_FLOAT_EQ(uv_top_left(list, 0).second, 5 * kPx);
    EXPECT_FLOAT_EQ(uv_top_left(list, 0).first, 31 * kPx);
    EXPECT_EQ(ctx.draw_sprite_frame(&list, 0, 0, 1, 1, kWhite, 1.0f, 834, 32, 33), -1);
}

TEST(UiSkinDraws, RectOutlineBars) {
    UiContext ctx;
    DrawList2D list(4, 0);
    ASSERT_EQ(ctx.draw_rect_outline(&list, 10, 20, 1.0f, 100, 50, 3, kWhite), 3);
    expect_box(list, 0, 10, 20, 3, 50);
    expect_box(list, 1, 107, 20, 3, 50);
    expect_box(list, 2, 13, 20, 94, 3);
    expect_box(list, 3, 13, 67, 94, 3);
}

// Fonts 14 and 16 are the fixed-metric face at base size 20: each code point 10 wide at size
// factor 1, lines 24 high.
class UiItemTextsTest : public testing::Test {
protected:
    FixedMetricFace fixed;
    UiContext ctx;
    UiTargetSize target{1920, 1080};
    void SetUp() override {
        font_faces::add("Fixed", &fixed);
        std::vector<std::pair<std::string, int32_t>> fonts(17, {"Fixed", 20});
        auto list = write_font_list(fonts);
        ASSERT_TRUE(ctx.load_fonts(list.data(), list.size()));
        const uint8_t normal[4] = {1, 2, 3, 255}, active[4] = {4, 5, 6, 255};
        std::memcpy(&ctx.style[479], normal, 4);
        std::memcpy(&ctx.style[482], active, 4);
        ctx.atlas[39] = px_rect(0, 0, 2, 3);
        ctx.atlas[40] = px_rect(10, 0, 5, 3);
        ctx.atlas[41] = px_rect(20, 0, 2, 3);
        ctx.atlas[42] = px_rect(30, 0, 6, 4);
    }
    void TearDown() override { font_faces::remove("Fixed"); }

    UiItemTexts item(std::string* title, std::string* secondary, bool* wrapped) const {
        UiItemTexts t;
        t.title = title;
        t.secondary = secondary;
        t.wrapped = wrapped;
        t.x = 50;
        t.box_top = 100;
        t.box_height = 60;
        t.item_width = 200;
        t.secondary_width = 200;
        t.bottom_margin = 5;
        t.gap = 3;
        t.variant = 1;
        return t;
    }
    static const std::vector<TextRenderBatch::Element>& runs(const DrawList2D& list) {
        return list.text_batch->elements();
    }
};

TEST_F(UiItemTextsTest, InactiveItemDrawsOnlyItsTitle) {
    std::string title = "abcd", secondary = "xy";
    bool wrapped = false;
    DrawList2D list(8, 0);
    ctx.draw_list_item_texts(&target, &list, item(&title, &secondary, &wrapped));
    ASSERT_EQ(runs(list).size(), 1u);
    const auto& r = runs(list)[0];
    EXPECT_EQ(r.text, "abcd");
    EXPECT_EQ(r.font_index, 14);
    EXPECT_FLOAT_EQ(r.x * 1920.0f, 50 + kUiItemInsetFactor);
    EXPECT_FLOAT_EQ(r.y * 1080.0f, 100 + 60 - 5 - 24 - (24 + 3) * 0.0f);
    EXPECT_EQ(r.colour[0], 1) << "normal colour 478 + 1";
    EXPECT_EQ(list.element_count(), 0);
}

TEST_F(UiItemTextsTest, ActiveItemPlacesSecondaryAndUnderline) {
    std::string title = "abcd", secondary = "xy\nz";
    bool wrapped = true;
    UiItemTexts t = item(&title, &secondary, &wrapped);
    t.active = true;
    t.underline = true;
    t.underline_position = 0.5f;
    t.secondary_alpha = 0.5f;
    t.secondary_anchor = 0.0f;  // the title moves up by the secondary block and the gap
    DrawList2D list(8, 0);
    ctx.draw_list_item_texts(&target, &list, t);
    ASSERT_EQ(runs(list).size(), 2u);
    const float title_top = 100 + 60 - 5 - 24 - (48 + 3);
    EXPECT_FLOAT_EQ(runs(list)[0].y * 1080.0f, title_top);
    EXPECT_EQ(runs(list)[0].colour[0], 4) << "active colour 481 + 1";
    EXPECT_EQ(runs(list)[1].text, "xy\nz");
    EXPECT_EQ(runs(list)[1].font_index, 16);
    EXPECT_FLOAT_EQ(runs(list)[1].y * 1080.0f, 100 + 60 - 5 - 48);
    EXPECT_EQ(runs(list)[1].colour[3], 127) << "alpha x secondary alpha";

    // With a secondary block the underline is rectangles 39 and 40 and the stretched 41.
    ASSERT_EQ(list.element_count(), 3);
    const float inset = kUiItemInsetFactor, y = title_top + 24 * 0.5f, head = 40 + kUiIconPadding;
    expect_box(list, 0, 50 + inset, y, head, 3);
    expect_box(list, 1, 50 + inset + head, y, 5, 3);
    expect_box(list, 2, 50 + inset + head + 5, y, std::floor(200 - 2 * inset - 5 - head), 3);
}

TEST_F(UiItemTextsTest, UnderlineEndsInItsCapWithoutSecondaryText) {
    std::string title = "abcd";
    UiItemTexts t = item(&title, nullptr, nullptr);
    t.active = true;
    t.underline = true;
    t.bar_fill = 0.5f;
    t.layout_mode = 7;
    DrawList2D list(8, 0);
    ctx.draw_list_item_texts(&target, &list, t);
    ASSERT_EQ(runs(list).size(), 1u);
    const float title_top = 100 + 5 * kUiItemMode7Factor;
    EXPECT_FLOAT_EQ(runs(list)[0].y * 1080.0f, title_top);
    ASSERT_EQ(list.element_count(), 4);
    const float inset = kUiItemInsetFactor, head = 40 + kUiIconPadding;
    const float rest = std::floor((200 - 2 * inset - 5 - head) * 0.5f);
    const float body = rest + kUiItemUnderlineAdjust - 6;
    const float x41 = 50 + inset + head + 5;
    expect_box(list, 2, x41, title_top + 24, body, 3);
    expect_box(list, 3, x41 + body, title_top + 24, 6, 4);
}

TEST_F(UiItemTextsTest, TitlesFitAndSecondaryTextsWrapOnce) {
    // 100 wide at size 1 into 200 - margin 20 = 180: fits; into 100 - 20 = 80 it shrinks.
    std::string title = "abcdefghij", secondary = "aaaa bbbb cccc dddd eeee ffff";
    bool wrapped = false;
    UiItemTexts t = item(&title, &secondary, &wrapped);
    t.item_width = 100;
    t.secondary_width = 100;
    DrawList2D list(8, 0);
    ctx.draw_list_item_texts(&target, &list, t);
    ASSERT_EQ(runs(list).size(), 1u);
    EXPECT_EQ(title, "abcdefghij");
    const float size = runs(list)[0].size / 20.0f;
    EXPECT_LT(size * 100.0f, 80.0f);
    EXPECT_GT(size * 100.0f, 70.0f);
    // Wrapped into 100 - 20 = 80 (8 code points a line) once, and kept.
    EXPECT_TRUE(wrapped);
    EXPECT_NE(secondary.find('\n'), std::string::npos);
    const std::string once = secondary;
    ctx.draw_list_item_texts(&target, &list, t);
    EXPECT_EQ(secondary, once);
    // Layout mode 1 fits the secondary size instead and leaves the text as it is.
    std::string other = "aaaa bbbb cccc";
    bool other_wrapped = false;
    UiItemTexts m = item(&title, &other, &other_wrapped);
    m.layout_mode = 1;
    ctx.draw_list_item_texts(&target, &list, m);
    EXPECT_FALSE(other_wrapped);
    EXPECT_EQ(other, "aaaa bbbb cccc");
}

// --- script side ------------------------------------------------------------------------------

class UiContextScript : public ScriptFixture {
protected:
    TestTextureService textures;
    UiEnvironment env;
    void SetUp() override {
        ScriptFixture::SetUp();
        env.set(kEnvTextureService, &textures);
        LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &env);
        lua_setglobal(L, "env");
    }
};

TEST_F(UiContextScript, ContextTakesTheEnvironmentsServices) {
    run("ctx = UiContext(env); ctx:set_icon_texture('icons')");
    EXPECT_EQ(textures.references("icons"), 1);
    run("ctx:release_resources()");
    EXPECT_EQ(textures.references("icons"), 0);
    run("bare = UiContext()");
    EXPECT_FALSE(truth("bare:is_ready()"));
    EXPECT_NE(run_error("UiContext(5)").find("ServiceEnvironment"), std::string::npos);
}

TEST_F(UiContextScript, TextureModuleMakesNamedTextures) {
    run("t = UiTextures.create(env, 'target', 64, 32, true)");
    EXPECT_EQ(text("t.name"), "target");
    EXPECT_FALSE(truth("t.ready"));
    const NamedTextureDesc& d = textures.made;
    EXPECT_EQ(d.width, 64);
    EXPECT_EQ(d.height, 32);
    EXPECT_EQ(d.array_size, 1);
    EXPECT_EQ(d.sample_count, 1);
    EXPECT_EQ(d.format, 34);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(d.flags[i], i == 7 ? 1 : 0) << "flag byte " << i;
    EXPECT_EQ(textures.references("target"), 1);
    textures.load("target");
    EXPECT_TRUE(truth("t.ready"));
    run("UiTextures.create(env, 'plain', 8, 8, false)");
    EXPECT_EQ(textures.made.format, 0);
    // The value gives its reference back when collected.
    run("t = nil; collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures.references("target"), 0);
    EXPECT_NE(run_error("UiTextures.create(env, 'x', 0, 8)").find("outside"), std::string::npos);
    EXPECT_NE(run_error("UiTextures.create(5, 'x', 8, 8)").find("ServiceEnvironment"), std::string::npos);
    UiEnvironment empty;
    LuaBinding::push_object(L, &g_ui_environment_class.descriptor, &empty);
    lua_setglobal(L, "empty");
    EXPECT_TRUE(truth("UiTextures.create(empty, 'x', 8, 8) == nil"));
}

TEST_F(UiContextScript, StyleSubTableReference) {
    int slot = LUA_NOREF;
    const int top = lua_gettop(L);
    run("plain = {a = {1, 2, 3, 4}}");
    lua_getglobal(L, "plain");
    ui_style_subtable_ref(LuaStackRef{L, lua_gettop(L)}, &slot);
    EXPECT_EQ(slot, LUA_NOREF);
    lua_pop(L, 1);

    run(std::string("first = {") + kUiExtraStyleTable + " = {tag = 1}}; second = {" + kUiExtraStyleTable +
        " = {tag = 2}}");
    for (const char* name : {"first", "second"}) {
        lua_getglobal(L, name);
        ui_style_subtable_ref(LuaStackRef{L, lua_gettop(L)}, &slot);
        lua_pop(L, 1);
        ASSERT_NE(slot, LUA_NOREF);
        lua_rawgeti(L, LUA_REGISTRYINDEX, slot);
        lua_getfield(L, -1, "tag");
        EXPECT_EQ(lua_tointeger(L, -1), name[0] == 'f' ? 1 : 2);
        lua_pop(L, 2);
    }
    EXPECT_EQ(lua_gettop(L), top);
    luaL_unref(L, LUA_REGISTRYINDEX, slot);
}

}  // namespace

namespace {

TEST(UiSkinDraws, OuterFrameCPiecesAndGuardedSizes) {
    UiContext ctx;
    ctx.atlas[53] = px_rect(0, 0, 8, 6);
    ctx.atlas[55] = px_rect(10, 0, 10, 3);
    ctx.atlas[56] = px_rect(30, 0, 2, 4);
    DrawList2D list(8, 0);
    ASSERT_EQ(ctx.draw_list_item_piece_c(&list, 20, 30, 100, 50, 1.0f), 5);
    expect_box(list, 0, 17, 27, 8, 6);     // top-left corner
    expect_box(list, 1, 25, 27, 98, 3);    // top edge
    expect_box(list, 2, 115, 77, 8, 6);    // bottom-right corner
    expect_box(list, 3, 18, 80, 100, 3);   // bottom edge
    expect_box(list, 4, 18, 34, 2, 54);    // left edge
    expect_box(list, 5, 120, 28, 2, 56);   // right edge
    EXPECT_FLOAT_EQ(uv_top_left(list, 2).first, 8 * kPx) << "bottom-right corner turned a half turn";
    EXPECT_FLOAT_EQ(uv_top_left(list, 2).second, 6 * kPx);

    // A corner wider than the box leaves the top edge a negative width: drawn 1 wide.
    ctx.atlas[53] = px_rect(0, 0, 20, 6);
    DrawList2D narrow(8, 0);
    ctx.draw_list_item_piece_c(&narrow, 20, 30, 0, 50, 1.0f);
    expect_box(narrow, 1, 37, 27, 1, 3);
    // Without a top edge piece the top edge has no width.
    ctx.atlas[55] = px_rect(10, 0, 0, 3);
    DrawList2D none(8, 0);
    ctx.draw_list_item_piece_c(&none, 20, 30, 100, 50, 1.0f);
    EXPECT_FLOAT_EQ(box_of(none, 1).x1 - box_of(none, 1).x0, 0.0f);
}

}  // namespace
