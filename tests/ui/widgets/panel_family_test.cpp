// The framed panel's two passes: where each atlas piece lands for either side of the header, which
// tints the passes take, and when each pass rebuilds.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "render/texture_resource.h"
#include "script/binding/named_resource_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_framed_panel.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// Piece N sits at u = N / 1024 in the test atlas, so an element's lowest u names its piece.
struct PieceSize {
    // The atlas index, which also fixes the u where the piece starts and so how placed()
    // recognises it.
    int32_t id;
    // Natural size in pixels on a 2048 px atlas. A pass may stretch a piece: 83 is 100 wide here
    // but is drawn 150 wide to fill the header width.
    float w, h;
};
constexpr PieceSize kPieces[] = {{83, 100, 40}, {84, 20, 40}, {85, 10, 24}, {73, 60, 16}, {74, 12, 16}, {75, 8, 10},
                                 {21, 14, 14},  {22, 6, 8},   {70, 5, 8},   {71, 8, 6},   {23, 8, 4}};

// What one drawn element turned out to be: its atlas piece, whether it was flipped left to right,
// and its box on screen.
struct Placed {
    int32_t piece;  // -1: a fill
    bool mirrored;
    float x0, y0, x1, y1;
};

// Names the piece by the lowest u among the vertices, which flipping does not change. Then it
// compares the u found at the leftmost x: if that is above the lowest u, the piece is mirrored. An
// element that matches no piece is a fill and is not reported as mirrored.
Placed placed(const DrawList2D& list, int32_t i) {
    const DrawElement2D& e = list.element(i);
    const ElementBox b = element_box(list, i);
    float umin = e.vertices[0].u, u_at_left = e.vertices[0].u, xmin = e.vertices[0].x;
    for (int32_t k = 1; k < e.vertex_count; ++k) {
        umin = std::min(umin, e.vertices[k].u);
        if (e.vertices[k].x < xmin || (e.vertices[k].x == xmin && e.vertices[k].u < u_at_left)) {
            xmin = e.vertices[k].x;
            u_at_left = e.vertices[k].u;
        }
    }
    int32_t piece = -1;
    for (const PieceSize& p : kPieces)
        if (std::abs(umin - p.id / 1024.0f) < 1e-6f) piece = p.id;
    return {piece, piece >= 0 && u_at_left > umin + 1e-6f, b.x0, b.y0, b.x1, b.y1};
}

// Checks pieces, flips and boxes in drawing order, so the order of want matters. Boxes are
// compared exactly, which works because the expected coordinates are whole pixels. A wrong count
// ends this helper but not the test that called it.
void expect_layout(const DrawList2D& list, const std::vector<Placed>& want) {
    ASSERT_EQ(list.element_count(), static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const Placed got = placed(list, static_cast<int32_t>(i));
        EXPECT_EQ(got.piece, want[i].piece) << "element " << i;
        EXPECT_EQ(got.mirrored, want[i].mirrored) << "element " << i;
        EXPECT_EQ((std::array<float, 4>{got.x0, got.y0, got.x1, got.y1}),
                  (std::array<float, 4>{want[i].x0, want[i].y0, want[i].x1, want[i].y1}))
            << "element " << i << " piece " << want[i].piece;
    }
}

// Starts out not loaded, and gives no texture until a test sets loaded, so a panel can be drawn
// both before and after its image is ready.
class FakeImage final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return 64; }
    int32_t height() const override { return 32; }
    TextureResource* texture_resource() const override { return loaded ? const_cast<TextureResource*>(&texture) : nullptr; }
    bool loaded = false;
    TextureResource texture;
};

// Hands out the same image whatever the name, so its reference count is the total of all handles
// currently held.
class FakeImages final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        image.name = name;
        image.owner = this;
        ++image.references;
        return &image;
    }
    void release(NamedResourceHandle* h) override { --h->references; }
    FakeImage image;
};

class PanelFamilyTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        for (const PieceSize& p : kPieces) {
            // Pieces overlap in the atlas: 83 is 100 px wide, while piece 84 starts just 2 px
            // further on (1 / 1024 of 2048). The left edge alone identifies a piece, not the area
            // it covers.
            const float u = p.id / 1024.0f;
            context_.atlas[p.id] = {u, 0.0f, u + p.w / 2048.0f, p.h / 2048.0f};
        }
        env_.set(kEnvTextureService, static_cast<NamedResourceService*>(&images_));
    }
    // Runs the content pass, which fills the node's draw_list. frame() below runs the overlay
    // pass, which the framed panel writes to its separate frame_list.
    void content(UiNode& node) {
        node.draw_content(&context_, &scissor_, nullptr);
    }
    void frame(UiNode& node) { node.draw_overlay(&context_, &scissor_, nullptr); }

    FakeImages images_;
    ScissorStack scissor_;
};

TEST_F(PanelFamilyTest, FramedPanelContentPassOnEitherSide) {
    UiFramedPanel panel(&env_);
    // The panel covers x 100 to 700 and y 50 to 350. Its 40 px high header ends at y 90, and the
    // 24 px high bar shares that bottom edge, so it starts at 66.
    panel.set_layout(0, 100, 0, 50, 0, 600, 0, 300);
    panel.header_width = 150;
    content(panel);
    // Bar width M = 600 - 150 - 20 = 430.
    expect_layout(*panel.draw_list, {{83, false, 100, 50, 250, 90},
                                     {84, false, 250, 50, 270, 90},
                                     {85, false, 270, 66, 700, 90},
                                     {-1, false, 100, 90, 700, 350}});
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(element_style(*panel.draw_list, i), 196);

    // With the header on the right, the pieces run in reverse from left to right: bar 100 to 530,
    // mirrored joint to 550, block to 700. The fill below them does not move.
    panel.header_on_left = 0;
    content(panel);
    EXPECT_EQ(placed(*panel.draw_list, 0).piece, 83) << "a member write does not invalidate";
    panel.invalidate();
    content(panel);
    expect_layout(*panel.draw_list, {{85, false, 100, 66, 530, 90},
                                     {84, true, 530, 50, 550, 90},
                                     {83, false, 550, 50, 700, 90},
                                     {-1, false, 100, 90, 700, 350}});

    // No invalidate() is needed here: unlike a plain member write, setting or clearing the colour
    // marks the panel for redrawing by itself.
    panel.set_panel_colour({9, 8, 7, 200});
    content(panel);
    const ElementBox b = element_box(*panel.draw_list, 3);
    EXPECT_EQ((std::array<uint8_t, 4>{b.r, b.g, b.b, b.a}), (std::array<uint8_t, 4>{9, 8, 7, 200}));
    panel.clear_panel_colour();
    content(panel);
    EXPECT_EQ(element_style(*panel.draw_list, 0), 196);
}

TEST_F(PanelFamilyTest, FramedPanelFramePassPiecesAndTints) {
    UiFramedPanel panel(&env_);
    panel.set_layout(0, 100, 0, 50, 0, 600, 0, 300);
    panel.header_width = 150;
    // The title adds no element of its own: the 14 expected below are the header pieces, the band
    // and the frame.
    panel.set_title("Scores");
    frame(panel);
    // Band height floor(300 * 0.25 - 40) = 35; top bar floor(600 - 150 - 12) = 438; sides from
    // floor(50 + 12) = 62 (left) and 50 + 16 - 12 = 54 (right).
    expect_layout(*panel.frame_list, {{83, false, 100, 50, 250, 90},
                                      {84, false, 250, 50, 270, 90},
                                      {85, false, 270, 66, 700, 90},
                                      {-1, false, 100, 90, 700, 125},
                                      {21, false, 86, 48, 100, 62},
                                      {73, false, 100, 50, 250, 66},
                                      {74, false, 250, 50, 262, 66},
                                      {75, false, 262, 56, 700, 66},
                                      {21, true, 700, 46, 714, 60},
                                      {22, false, 94, 62, 100, 350},
                                      {70, false, 100, 62, 105, 350},
                                      {22, true, 700, 54, 706, 350},
                                      {70, true, 695, 54, 700, 350},
                                      {71, false, 105, 344, 695, 350}});
    // The frame pass repeats the header pieces and adds its band in style 198, where the content
    // pass uses 196.
    EXPECT_EQ(element_style(*panel.frame_list, 0), 198);
    EXPECT_EQ(element_style(*panel.frame_list, 3), 198);
    // Element 4 is the first corner, which sits outside the panel's box and takes the outer tint.
    // Element 5 is the first piece of the top edge, inside the box, and takes the inner one.
    const ElementBox corner = element_box(*panel.frame_list, 4), top = element_box(*panel.frame_list, 5);
    EXPECT_EQ((std::array<uint8_t, 3>{corner.r, corner.g, corner.b}),
              (std::array<uint8_t, 3>{kFrameTintOuter.r, kFrameTintOuter.g, kFrameTintOuter.b}));
    EXPECT_EQ((std::array<uint8_t, 3>{top.r, top.g, top.b}),
              (std::array<uint8_t, 3>{kFrameTintInner.r, kFrameTintInner.g, kFrameTintInner.b}));
    EXPECT_EQ(panel.draw_list->element_count(), 0) << "the frame pass keeps to its own list";

    // Mirrored top: the bar first, then the mirrored joint, the block and the corner at the far edge.
    panel.header_on_left = 0;
    panel.invalidate();
    frame(panel);
    // The 438 px bar now starts at the panel's left edge and ends at 538, the 12 px joint ends at
    // 550 and the 150 px block at 700, where the corner follows.
    const std::vector<Placed> top_mirrored = {{75, false, 100, 56, 538, 66},
                                              {74, true, 538, 50, 550, 66},
                                              {73, false, 550, 50, 700, 66},
                                              {21, true, 700, 50, 714, 64}};
    for (size_t i = 0; i < top_mirrored.size(); ++i) {
        // Elements 0 to 3 are the header and the band, so the top edge starts at index 4 and the
        // left side follows it at index 8.
        const Placed got = placed(*panel.frame_list, static_cast<int32_t>(4 + i));
        EXPECT_EQ(got.piece, top_mirrored[i].piece);
        EXPECT_EQ(got.mirrored, top_mirrored[i].mirrored);
        EXPECT_EQ((std::array<float, 2>{got.x0, got.y0}), (std::array<float, 2>{top_mirrored[i].x0, top_mirrored[i].y0}));
    }
    EXPECT_EQ(placed(*panel.frame_list, 8).y0, 54.0f) << "the left side now starts below the joint";
}

TEST_F(PanelFamilyTest, FramedPanelRedrawsAndHoldsItsReferences) {
    UiFramedPanel panel(&env_);
    panel.set_layout(0, 0, 0, 0, 0, 400, 0, 200);
    panel.set_title("Same");
    // Kept to compare by address: the same interned text must leave the panel with this very
    // handle.
    NameHandle* held = panel.title;
    content(panel);
    frame(panel);
    ASSERT_TRUE(panel.is_cache_valid());
    panel.set_title("Same");
    EXPECT_EQ(panel.title, held) << "the same interned text keeps its reference";
    // The setter does not skip equal text when it comes to redrawing: both passes lose their
    // cached lists, so both are rebuilt on the next draw.
    EXPECT_FALSE(panel.cache_valid) << "but still redraws";
    EXPECT_FALSE(panel.cache_valid_b);

    // An image not loaded yet draws nothing until it is and the node is redrawn.
    panel.set_body_image("crest");
    EXPECT_EQ(images_.image.references, 1);
    content(panel);
    EXPECT_EQ(panel.draw_list->element_count(), 4);
    images_.image.loaded = true;
    // Loading by itself does not mark the panel as changed, so the four cached elements are reused
    // until invalidate() forces a rebuild.
    content(panel);
    EXPECT_EQ(panel.draw_list->element_count(), 4) << "cached";
    panel.invalidate();
    content(panel);
    ASSERT_EQ(panel.draw_list->element_count(), 5);
    const ElementBox img = element_box(*panel.draw_list, 4);
    // The image is drawn at its natural 64 x 32, directly under the 40 px header of a panel at the
    // origin: y 40 to 72.
    EXPECT_EQ((std::array<float, 4>{img.x0, img.y0, img.x1, img.y1}), (std::array<float, 4>{0, 40, 64, 72}));
    panel.set_body_image("crest");
    // Setting the name again takes a new reference and gives one back, so the count stays at 1 and
    // does not climb to 2.
    EXPECT_EQ(images_.image.references, 1) << "the old handle is released";
    // Disposing must return the image's last reference right away, while the panel object itself
    // is still in scope.
    panel.dispose();
    EXPECT_EQ(images_.image.references, 0);
}

TEST_F(PanelFamilyTest, FramedPanelScript) {
    run(R"(
        p = UiFramedPanel(env)
        assert(p.header_on_left == true and p.header_width == 316)
        p.header_width = 120
        p:set_title("Squad")
        p:set_panel_colour(Colour32(1, 2, 3, 4))
        p:clear_second_colour()
        p:set_body_image("crest")
    )");
    // Reads the C++ object behind the script value, to show that the script calls above reached
    // its real fields.
    auto* p = object<UiFramedPanel>("p", g_ui_framed_panel_class);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->header_width, 120.0f);
    EXPECT_STREQ(p->title->c_str(), "Squad");
    // Still set after clear_second_colour, so the two colours are switched on and off
    // independently.
    EXPECT_EQ(p->use_colour, 1);
    EXPECT_EQ(p->colour.a, 4);
    EXPECT_EQ(images_.image.references, 1);
    EXPECT_NE(run_error("p:set_panel_colour(3)").find("Colour32"), std::string::npos);
    run("p:dispose(); p = nil");
}

}  // namespace
