// The pan and zoom motion shared by the image panel and the banner list, driven on the frame
// clock: zoom legs, pan leg times, a still picture for a pan without speed, the badge anchor,
// the window rewrite that checks its element, and the banner list's layout and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "script/binding/named_resource_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_banner_list.h"
#include "ui/widgets/ui_grid_view.h"
#include "ui/widgets/ui_image_panel.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

namespace {

class Picture final : public NamedResourceHandle {
public:
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return w; }
    int32_t height() const override { return h; }
    bool loaded = true;
    int32_t w = 1000, h = 500;
};

// Keeps one picture per name, made on the first request and shared by later ones. The map goes on
// owning a picture at zero references, so a test can reach it by name at any time through
// pictures.
class Pictures final : public NamedResourceService {
public:
    NamedResourceHandle* acquire(const char* name) override {
        auto& slot = pictures[name];
        if (!slot) {
            slot = std::make_unique<Picture>();
            slot->owner = this;
        }
        // Both the first request and repeats add a reference, so each acquire has to be paired
        // with a release to get back to zero.
        ++slot->references;
        return slot.get();
    }
    void release(NamedResourceHandle* handle) override { --handle->references; }
    std::map<std::string, std::unique_ptr<Picture>> pictures;
};

class PanZoomTest : public WidgetFixture {
protected:
    // The texture service goes into env_ before the script builds the panel and calls set_image
    // with env, because those calls end up in pictures_.acquire. panel_ is a borrowed pointer to
    // the object the script global holds.
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &pictures_);
        run("panel = UiImagePanel(env)");
        panel_ = object<UiImagePanel>("panel", g_ui_image_panel_class);
        ASSERT_NE(panel_, nullptr);
    }
    // The panel is disposed while the script state and pictures_ are still there to take its
    // handles back. panel_ must not be used after this.
    void TearDown() override {
        run("panel:dispose(); panel = nil");
        WidgetFixture::TearDown();
    }
    // Advances the panel in a 400 x 300 tile in exact quarter seconds.
    void frames(float seconds) {
        // A quarter is exact in binary, so the sum does not drift and the number of steps is
        // certain: frames(2.0f) makes 8 calls. frames(0) makes none, which is why a leg is started
        // with a direct zero-second step.
        for (float t = 0.0f; t < seconds; t += 0.25f) panel_->advance_in_cell(0.25f, 400.0f, 300.0f);
    }
    Pictures pictures_;
    UiImagePanel* panel_ = nullptr;
};

TEST_F(PanZoomTest, ZoomWidensThenNarrowsInLegsOfItsTime) {
    // The window is centred, so a share of 0.8 leaves (1 - 0.8) / 2 = 0.1 on either side: 0.1 to
    // 0.9. configure puts the window at zoom_to, and the first leg then widens it to zoom_from.
    run("panel:configure{mode = 'zoom', zoom_from = 1.0, zoom_to = 0.8, zoom_time = 4}");
    // Points into the panel's own motion, so later checks read the current window without fetching
    // it again. The order is left, top, right, bottom.
    const float* uv = panel_->motion.uv;
    EXPECT_NEAR(uv[0], 0.1f, 1e-6);
    EXPECT_NEAR(uv[2], 0.9f, 1e-6) << "the centre 80% at once";
    frames(1.0f);
    EXPECT_EQ(panel_->motion.transition, nullptr) << "no leg before the picture is set";
    run("panel:set_image(env, 'sky')");
    panel_->advance_in_cell(0.0f, 400.0f, 300.0f);  // starts the first leg
    frames(2.0f);
    // Halfway through the leg the edge need only lie between its two ends, so the check does not
    // depend on the shape of the easing.
    EXPECT_GT(uv[2], 0.9f);
    EXPECT_LT(uv[2], 1.0f);
    frames(2.0f);
    EXPECT_NEAR(uv[0], 0.0f, 1e-6) << "the whole picture after 4 s";
    EXPECT_NEAR(uv[3], 1.0f, 1e-6);
    // The finished leg leaves no transition behind. This zero-second step starts the way back, so
    // the 16 quarter steps that follow all count towards its 4 seconds.
    panel_->advance_in_cell(0.0f, 400.0f, 300.0f);
    frames(4.0f);
    EXPECT_NEAR(uv[1], 0.1f, 1e-5) << "and back to the centre 80% over the next 4";
}

TEST_F(PanZoomTest, PanLegTimesAndAStillPicture) {
    // Asking for the picture here creates its map entry, so its width can be set before the panel
    // sees it. The reference taken is the test's own, on top of the panel's.
    pictures_.acquire("wide");
    pictures_.pictures["wide"]->w = 1000;  // 600 px wider than the 400 px tile
    run("panel:set_image(env, 'wide'); panel:configure{mode = 'pan_x', window = 0.5, pan_speed = 100}");
    const float* uv = panel_->motion.uv;
    EXPECT_FLOAT_EQ(uv[0], 0.0f) << "the window starts at the start of the axis";
    EXPECT_FLOAT_EQ(uv[2], 0.5f);
    EXPECT_FLOAT_EQ(uv[1], kCrossSpan[0]);
    EXPECT_FLOAT_EQ(uv[3], kCrossSpan[1]);
    panel_->advance_in_cell(0.0f, 400.0f, 300.0f);
    ASSERT_NE(panel_->motion.transition, nullptr);
    // The leg time is the overhang divided by the speed: (1000 - 400) / 100 = 6 s. The height
    // would give (500 - 300) / 100 = 2 s, so this also shows that pan_x measures the width.
    EXPECT_FLOAT_EQ(panel_->motion.transition->duration, 6.0f);
    frames(6.0f);
    // A window of 0.5 can move until its right edge reaches 1, so its left edge stops at 1 - 0.5 =
    // 0.5.
    EXPECT_FLOAT_EQ(uv[0], 0.5f) << "the far end after one leg";
    EXPECT_EQ(panel_->motion.transition, nullptr);
    // The previous leg has ended, so a transition seen in this loop would be a new one. Dividing
    // the 600 px overhang by these speeds gives no usable time (infinite, or -120 s), so no leg
    // may start.
    for (float speed : {0.0f, -5.0f}) {
        panel_->motion.pan_speed = speed;
        for (int i = 0; i < 5; ++i) panel_->advance_in_cell(0.1f, 400.0f, 300.0f);
        EXPECT_EQ(panel_->motion.transition, nullptr) << speed;
        EXPECT_FLOAT_EQ(uv[0], 0.5f) << "the picture keeps still at speed " << speed;
    }
    run("panel:configure{window = 0.2}");
    EXPECT_EQ(panel_->motion.mode, kMotionPanX) << "a table without a mode changes nothing";
    EXPECT_FLOAT_EQ(panel_->motion.window, 0.5f);
}

TEST_F(PanZoomTest, BadgeAnchorAndWindowRewrite) {
    run("panel:set_image(env, 'main'); panel:set_badge(env, 'badge', Float2ValueA(1, 0), Float2ValueA(1, 0), Float2ValueA(1, 1), 1)");
    // The badge's entry exists once set_badge has acquired it, hence the size is set afterwards.
    // The 40 px wide box below shows that drawing uses this size and not the 1000 px the picture
    // had at set_badge.
    pictures_.pictures["badge"]->w = 40;
    pictures_.pictures["badge"]->h = 20;
    DrawList2D list(16, 0);
    // The picture is drawn first and becomes element 0, an index the panel remembers for
    // refresh_uv. The badge belongs to the overlay pass and follows as element 1.
    ASSERT_TRUE(panel_->draw_in_cell(&list, 100, 50, 400, 300, 1.0f, false));
    EXPECT_EQ(panel_->element_index, 0);
    panel_->draw_overlay_in_cell(&list, 100, 50, 400, 300, 1.0f, false);
    ASSERT_EQ(list.element_count(), 2);
    const ElementBox b = element_box(list, 1);
    EXPECT_FLOAT_EQ(b.x1, 500.0f) << "anchor and pivot (1, 1): bottom-right";
    EXPECT_FLOAT_EQ(b.y1, 350.0f);
    // The tile ends at x 100 + 400 = 500 and y 50 + 300 = 350. The badge ends there too, so its
    // left edge is 500 - 40 = 460.
    EXPECT_FLOAT_EQ(b.x0, 460.0f);
    // refresh_uv writes the element it drew, and nothing once the list no longer holds it.
    panel_->motion.uv[0] = 0.25f;
    panel_->refresh_uv(&list);
    EXPECT_FLOAT_EQ(list.element(0).vertices[0].u, 0.25f);
    // The panel still remembers index 0, but the list now holds no elements, so the index has to
    // be checked against the count before the write.
    list.clear();
    panel_->refresh_uv(&list);  // an index past the list is ignored
    pictures_.pictures["main"]->loaded = false;
    EXPECT_FALSE(panel_->draw_in_cell(&list, 0, 0, 10, 10, 1.0f, false)) << "not ready";
    EXPECT_EQ(list.element_count(), 0);
}

// ---- banner list

class BannerListTest : public PanZoomTest {
protected:
    void SetUp() override {
        PanZoomTest::SetUp();
        run("list = UiBannerList(env); list:set_layout(0, 0, 0, 0, 0, 600, 0, 0)");
        list_ = object<UiBannerList>("list", g_ui_banner_list_class);
        ASSERT_NE(list_, nullptr);
    }
    // The forced collection finalises the list and a banner handle left in b while the pictures
    // still exist. The base fixture's panel goes after that.
    void TearDown() override {
        run("list:dispose(); list = nil; b = nil; collectgarbage()");
        PanZoomTest::TearDown();
    }
    UiBannerList* list_ = nullptr;
};

TEST_F(BannerListTest, TwelveBannersAndTheirLayout) {
    EXPECT_FLOAT_EQ(list_->row_height, 48.0f);
    run("for i = 1, 12 do assert(list:add()) end");
    EXPECT_TRUE(truth("list:add() == nil")) << "nil after 12";
    // Script banner numbers start at 1, so 0 and 13 are both outside a full list of 12.
    EXPECT_TRUE(truth("list:banner(0) == nil and list:banner(13) == nil and list:banner(12) ~= nil"));
    run("list:clear(); for i = 1, 3 do list:add() end "
        "list:banner(1).lines = 2; list:banner(2).lines = 1; list:banner(3).lines = 1");
    // The C++ array counts from 0: banners[0] is the script's banner 1.
    list_->banners[0].extra_height = 100.0f;
    list_->banners[1].extra_height = 50.0f;
    // Banner 3 ignores the first two expansion areas: 2*48+14 + 48+14, then its own 48 + 6.
    EXPECT_DOUBLE_EQ(number("list:extra_top(3, 0)"), 96 + 14 + 48 + 14 + 48 + 6);
    // Three banners exist, so 9 adds up all of them with their full 14 px gaps: 110 + 62 + 62 =
    // 234, against 226 for banner 3 itself, whose last part is 6 and not 14.
    EXPECT_DOUBLE_EQ(number("list:extra_top(9, 0)"), 96 + 14 + 48 + 14 + 48 + 14) << "past the count: whole banners";
    EXPECT_DOUBLE_EQ(number("list:extra_top(-4, 0)"), 0);
    list_->banners[2].extra_height = -20.0f;
    // A banner with a positive expansion adds that expansion and 6 px more. Banner 3 at -20 adds
    // neither and counts as 48 + 14 = 62, for a total of 216 + 118 + 62 = 396.
    EXPECT_FLOAT_EQ(list_->height(), (96 + 14 + 6 + 100) + (48 + 14 + 6 + 50) + (48 + 14))
        << "a negative expansion does not grow the list";
    EXPECT_NE(run_error("list:extra_top(1, 'x')").find("number"), std::string::npos);
}

TEST_F(BannerListTest, SelectedBannerPansAndStaleHandlesFail) {
    run("b = list:add(); b:set_image(env, 'wide'); b:configure{mode = 'pan_y', window = 0.5, pan_speed = 100} "
        "b.title = 'One'; b.show_arrows = true");
    EXPECT_TRUE(truth("b.title == 'One' and b.show_arrows and b.lines == 1"));
    pictures_.pictures["wide"]->h = 248;  // 200 px taller than the 48 px banner: 2 s a leg
    list_->update(0.1f);
    EXPECT_EQ(list_->banners[0].motion.transition, nullptr) << "only the selected banner moves";
    list_->select(0);
    // As with the panel, a zero-second update starts the leg, and the eight quarter steps below
    // then cover its 2 seconds exactly.
    list_->update(0.0f);
    ASSERT_NE(list_->banners[0].motion.transition, nullptr);
    EXPECT_FLOAT_EQ(list_->banners[0].motion.transition->duration, 2.0f);
    for (int i = 0; i < 8; ++i) list_->update(0.25f);
    EXPECT_FLOAT_EQ(list_->banners[0].motion.uv[1], 0.5f);
    EXPECT_FLOAT_EQ(list_->arrow_level, 1.0f) << "arrows fade in for a banner that shows them";
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    EXPECT_GT(list_->draw_list->element_count(), 0);
    run("list:clear()");
    // The script still holds b after its banner was cleared. Writing through it has to raise an
    // error and not touch the array slot it used to name.
    EXPECT_NE(run_error("b.title = 'x'").find("no longer"), std::string::npos);
}

// The picture banners' column and frames, and the border: the selected picture banner's two
// three-part bars (the outer one at the pulse level), every other banner's outer frame.
TEST_F(BannerListTest, BordersAndFramesOfPictureBanners) {
    const int32_t sprites[] = {13, 14, 21, 22, 23, 26, 27, 28, 31, 32, 33, 34, 37, 38, 53, 55, 56};
    for (int32_t n : sprites) {
        // Sprite n starts at u = n / 128, a left edge no other sprite here shares, so an element
        // can be traced back to its sprite by texture position alone.
        const float u = static_cast<float>(n) / 128.0f;
        context_.atlas[n] = UiAtlasRect{u, 0.5f, u + 8.0f / kAtlasPixelScale, 0.5f + 4.0f / kAtlasPixelScale};
    }
    // Red and blue share no channel, so r = 200 or b = 200 on a vertex tells which of the two
    // styles coloured it.
    const uint8_t red[4] = {200, 0, 0, 255}, blue[4] = {0, 0, 200, 255};
    std::memcpy(&context_.style[2], red, 4);
    std::memcpy(&context_.style[9], blue, 4);
    // Banner 3 gets no picture, which leaves one selected picture banner, one unselected picture
    // banner and one plain banner to compare.
    run("for i = 1, 3 do list:add() end; list:banner(1):set_image(env, 'a'); list:banner(2):set_image(env, 'b')");
    list_->select(0);
    list_->banner_pulse_level = 0.5f;
    ScissorStack scissor;
    list_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& dl = *list_->draw_list;
    // Elements of atlas sprite n (found by their texture window), with their first vertex.
    auto of_sprite = [&](int32_t n) {
        std::vector<const Vertex2D*> out;
        for (int32_t i = 0; i < dl.element_count(); ++i) {
            const DrawElement2D& e = dl.element(i);
            float u = 1e9f;
            // The lowest u is the sprite's left edge even when the element is mirrored. The 1e-5
            // tolerance is far below the 1 / 128 step between sprites.
            for (int32_t v = 0; v < e.vertex_count; ++v) u = std::fmin(u, e.vertices[v].u);
            if (e.vertex_count > 0 && std::fabs(u - context_.atlas[n].left) < 1e-5f) out.push_back(&e.vertices[0]);
        }
        return out;
    };
    // Sprite 21, for example, has four corners on each of the two unselected banners, so 8. The
    // selected picture banner has the bars in place of that frame.
    const struct {
        int32_t sprite;
        size_t count;
    } expected[] = {
        {31, 1}, {32, 1}, {33, 1}, {26, 1}, {27, 1}, {28, 1},  // the selected picture banner's bars
        {21, 8},  // outer frame corners: the second picture banner and the plain banner
        {34, 6},  // inner frame corners of the two picture banners
        {13, 2},  // the filled column's end, one per picture banner
        {53, 6},  // the marker frame's two corners on every banner
    };
    for (const auto& c : expected) EXPECT_EQ(of_sprite(c.sprite).size(), c.count) << "sprite " << c.sprite;
    // A failed count in the loop above does not stop the test, so this one must, before element 0
    // is read.
    ASSERT_EQ(of_sprite(31).size(), 1u);
    EXPECT_EQ(of_sprite(31)[0]->r, 200);
    // Half of 255 is 127.5, cut to 127. The other bar, sprite 26, stays at 255 because the pulse
    // does not reach it.
    EXPECT_EQ(of_sprite(31)[0]->a, 127) << "the outer bar at the pulse level";
    EXPECT_EQ(of_sprite(26)[0]->a, 255);
    for (const Vertex2D* v : of_sprite(21)) EXPECT_EQ(v->b, 200) << "the frame in style 9";
}

}  // namespace

namespace {

TEST_F(PanZoomTest, PanelInAGridCellZoomsWhileTheCellHasTheCursor) {
    run("g = UiGridView(env); c = g:add_item(); c:set_cell(1, 1, 1, 1); p = UiImagePanel(env) "
        "p:set_image(env, 'sky'); p:configure{mode = 'zoom', zoom_from = 1.0, zoom_to = 0.5, zoom_time = 1} "
        "c:set_content_panel(p); g:select(1, 1)");
    auto* grid = object<UiNode>("g", g_ui_grid_view_class);
    auto* p = object<UiImagePanel>("p", g_ui_image_panel_class);
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(p, nullptr);
    // The centred half of the picture starts at (1 - 0.5) / 2 = 0.25. The leg out to the whole
    // picture then ends at 0.
    EXPECT_NEAR(p->motion.uv[0], 0.25f, 1e-6);
    grid->update(0.25f);  // the first leg starts
    for (int i = 0; i < 4; ++i) grid->update(0.25f);
    EXPECT_NEAR(p->motion.uv[0], 0.0f, 1e-6) << "the grid ran one whole leg";
    // The cell gives up the panel before the grid and the panel are disposed, each by its own
    // call. The globals are cleared last because those calls go through them.
    run("c:release_panels(); g:dispose(); p:dispose(); c = nil; p = nil; g = nil");
}

}  // namespace
