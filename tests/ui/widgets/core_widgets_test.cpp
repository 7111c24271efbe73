// The plain drawing widgets: the scroll bar's thumb, the sprite and the fill rectangle, checked
// through the rectangles, UVs and colours their draw lists record.
#include <gtest/gtest.h>

#include <array>

#include "geometry/random.h"
#include "script/binding/named_resource_service.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_fill_rect.h"
#include "ui/widgets/ui_input_icon.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_progress_bar.h"
#include "ui/widgets/ui_scroll_bar.h"
#include "ui/core/ui_skin_pieces.h"
#include "ui/widgets/ui_skin_panel.h"
#include "ui/widgets/ui_sprite.h"

namespace {

class CoreWidgetsTest : public WidgetFixture {
protected:
    // Draws a node's content the way the tree does, with a marker command that the flush consumes.
    void draw(UiNode& node) {
        static const uint8_t marker[4] = {};
        // Gives every draw something to flush, even when a cached node records nothing new. A
        // count of 0 afterwards shows that draw_content did flush.
        node.draw_list->add_command(marker);
        ScissorStack scissor;
        node.draw_content(&context_, &scissor, nullptr);
        EXPECT_EQ(node.draw_list->command_count(), 0) << "every draw flushes";
    }
};

// ---- scroll bar

TEST_F(CoreWidgetsTest, ScrollBarRangeAndThumb) {
    UiScrollBar bar(&env_);
    bar.set_layout(0, 10, 0, 20, 0, 8, 0, 100);
    // Position 10 with 11 rows, 1 of them visible, leaves 11 - 1 = 10 steps. The thumb gets 1/11
    // of the 100 px track, about 9.09 px, and each step moves it by the same length.
    bar.set_range(10, 11, 1, false);
    EXPECT_EQ(bar.steps, 10);
    EXPECT_FLOAT_EQ(bar.step_length, 100.0f / 11.0f);
    draw(bar);
    ASSERT_EQ(bar.draw_list->element_count(), 1);
    ElementBox b = element_box(*bar.draw_list, 0);
    EXPECT_FLOAT_EQ(b.y1, 120.0f) << "position 10 of 10 ends at the bottom of the track";
    EXPECT_NEAR(b.y1 - b.y0, 100.0f / 11.0f, 1e-4);
    EXPECT_FLOAT_EQ(b.x0, 10.0f);
    EXPECT_FLOAT_EQ(b.x1, 18.0f);
    EXPECT_EQ(element_style(*bar.draw_list, 0), 118);
    EXPECT_EQ(bar.tweens.count(), 0) << "the first draw places the thumb without a tween";

    // A share shorter than the minimum: the thumb keeps 6 px and the steps shrink to fit.
    bar.set_range(200, 101, 1, false);
    EXPECT_EQ(bar.position, 100) << "clamped to steps";
    // The plain share of the track would be 100 / 101 = 0.99 px. Raising the thumb to 6 px costs
    // 5.01 px of travel, so a step is 94.99 / 101, about 0.94 px, instead of 0.99.
    const float u = 1.0f / 101.0f;
    EXPECT_FLOAT_EQ(bar.step_length, u * (100.0f - (6.0f - u * 100.0f)));
    bar.set_range(-3, 101, 1, false);
    EXPECT_EQ(bar.position, -3) << "a negative position is kept";

    // Nothing to scroll: no thumb, no tweens, no paging.
    bar.tween_alpha(0, 1, 0, 1, 0);
    // All 4 rows are visible, so 4 - 4 leaves no steps, and the bar drops what it was showing or
    // animating.
    bar.set_range(0, 4, 4, false);
    EXPECT_EQ(bar.steps, 0);
    EXPECT_EQ(bar.last_position, -1);
    // The alpha tween started just above is gone as well, not only the thumb's own tweens.
    EXPECT_EQ(bar.tweens.count(), 0);
    draw(bar);
    EXPECT_EQ(bar.draw_list->element_count(), 0);
    // Drawing nothing still makes the cache valid, so an empty bar is not rebuilt every frame.
    EXPECT_TRUE(bar.is_cache_valid());
    EXPECT_EQ(bar.page_direction(50), 0);
    bar.dispose();
}

TEST_F(CoreWidgetsTest, ScrollBarTweenJumpAndPaging) {
    UiScrollBar bar(&env_);
    bar.set_layout(0, 0, 0, 0, 0, 8, 0, 100);
    bar.set_range(0, 11, 1, false);
    draw(bar);
    // Thumb 100/11 long at 0: its centre floor(4.54) = 4.
    EXPECT_EQ(bar.page_direction(3.9f), -1);
    // The centre itself counts as the forward side, so 3.9 pages back and 4.0 already pages
    // forward.
    EXPECT_EQ(bar.page_direction(4.0f), 1);

    // The draw before this one matters: it records where the thumb stands, and the tween made by
    // the next draw starts there.
    bar.set_range(5, 11, 1, false);
    draw(bar);
    ASSERT_EQ(bar.tweens.count(), 1);
    EXPECT_FLOAT_EQ(element_box(*bar.draw_list, 0).y0, 0.0f) << "the tween starts at the last drawn place";
    // Running slightly past the duration ends the tween at its target, which is 5 steps of 100 /
    // 11, about 45.45.
    bar.update(bar.duration + 0.01f);
    EXPECT_FLOAT_EQ(bar.thumb_offset, 500.0f / 11.0f);

    bar.set_range(2, 11, 1, true);
    draw(bar);
    EXPECT_FLOAT_EQ(element_box(*bar.draw_list, 0).y0, 200.0f / 11.0f) << "a jump places the thumb at once";
    EXPECT_GE(bar.tweens.count(), 1) << "the tween is still made";
    bar.dispose();

    // The three members written here are open to scripts, while steps is not bound and reads as
    // nil.
    run("b = UiScrollBar(env); b.min_thumb_length = 9; b.duration = 0.5; b.easing = UiEasing[5]");
    EXPECT_TRUE(truth("b.min_thumb_length == 9 and b.duration == 0.5 and b.easing == UiEasing[5] and b.steps == nil"));
    run("b:dispose(); b = nil");
}

// ---- sprite

TEST_F(CoreWidgetsTest, SpriteDrawsNaturalSizeTintAndFlip) {
    context_.atlas[5] = {0.25f, 0.5f, 0.3f, 0.525f};  // 102.4 x 51.2 px at 2048 per unit
    UiSprite s(&env_);
    s.set_layout(0, 7, 0, 9, 0, 0, 0, 0);
    draw(s);
    EXPECT_EQ(s.draw_list->element_count(), 0) << "a new sprite has none";
    EXPECT_TRUE(s.is_cache_valid());
    EXPECT_FLOAT_EQ(s.width(), 0.0f);

    // set_image also gives the node the natural size of the sprite: (0.3 - 0.25) * 2048 = 102.4
    // wide and (0.525 - 0.5) * 2048 = 51.2 high.
    s.set_image(5);
    EXPECT_NEAR(s.width(), 102.4f, 1e-3);
    EXPECT_NEAR(s.height(), 51.2f, 1e-3);
    draw(s);
    ASSERT_EQ(s.draw_list->element_count(), 1);
    ElementBox b = element_box(*s.draw_list, 0);
    EXPECT_FLOAT_EQ(b.x0, 7.0f);
    // The quad is cut down to whole pixels, 102 x 51, while width and height keep the fraction.
    EXPECT_FLOAT_EQ(b.x1, 7.0f + 102.0f);
    EXPECT_FLOAT_EQ(b.y1, 9.0f + 51.0f);
    EXPECT_EQ((std::array<uint8_t, 4>{b.r, b.g, b.b, b.a}), (std::array<uint8_t, 4>{255, 255, 255, 255}));

    // A style colour, then an own colour from 0-1 components (0.5 -> 127, truncated).
    s.set_colour(40);
    draw(s);
    EXPECT_EQ(element_style(*s.draw_list, 0), 40);
    const float c[4] = {0.5f, 1.0f, 0.0f, 0.2f};
    s.set_custom_colour(c);
    // Setting an own colour also takes the style id out, so the two are never both in effect after
    // this call.
    EXPECT_EQ(s.colour, kUiNoStyle);
    uint32_t word;
    std::memcpy(&word, &s.custom_colour, 4);
    // The lowest byte is r: 0.5 * 255 = 127.5 is cut to 7F, then 1 gives FF, 0 gives 00, and 0.2 *
    // 255 = 51 gives 33 in the highest byte.
    EXPECT_EQ(word, 0x33'00'FF'7Fu);

    // Scale 2 about the unscaled place; both mirrors swap u and v.
    s.set_width(0, 40);
    s.set_height(0, 20);
    s.set_scale(2.0f);
    // 3 mirrors both axes. flip is a plain member, so the sprite has to be invalidated by hand for
    // the next draw to use it.
    s.flip = 3;
    s.invalidate();
    draw(s);
    b = element_box(*s.draw_list, 0);
    // The 40 x 20 place at 7, 9 has its centre at 27, 19. Scaled by 2 about that centre, it runs
    // from -13 to 67 and from -1 to 39.
    EXPECT_FLOAT_EQ(b.x0, 7.0f - 20.0f);
    EXPECT_FLOAT_EQ(b.x1, 7.0f + 60.0f);
    EXPECT_FLOAT_EQ(b.y0, 9.0f - 10.0f);
    const DrawElement2D& e = s.draw_list->element(0);
    float umin = 1, vmin = 1;
    int32_t at_min = -1;
    for (int32_t k = 0; k < e.vertex_count; ++k) {
        umin = std::min(umin, e.vertices[k].u);
        vmin = std::min(vmin, e.vertices[k].v);
        // Finds the vertex at the top-left corner. The exact comparison works because the box
        // edges come from these same vertices; the assertion below keeps -1 from being used as an
        // index.
        if (e.vertices[k].x == b.x0 && e.vertices[k].y == b.y0) at_min = k;
    }
    ASSERT_GE(at_min, 0);
    EXPECT_FLOAT_EQ(e.vertices[at_min].u, 0.3f) << "top-left corner shows the right edge";
    EXPECT_FLOAT_EQ(e.vertices[at_min].v, 0.525f) << "and the bottom edge";

    // A half turn about the anchor ratios: the top-left anchor swings the 80 x 40 quad up and left.
    s.flip = 0;
    s.set_rotation(180.0f);
    s.invalidate();
    draw(s);
    b = element_box(*s.draw_list, 0);
    // The turn is about the scaled corner at -13, -1, so the quad covers -93 to -13 across and -41
    // to -1 down.
    EXPECT_NEAR(b.x0, -13.0f - 80.0f, 1e-3);
    EXPECT_NEAR(b.y1, -1.0f, 1e-3);
    s.set_anchor(0.5f, 0.5f);
    s.invalidate();
    draw(s);
    b = element_box(*s.draw_list, 0);
    // The anchors also place the node (half its 80 x 40 up and left); about its centre the half
    // turn covers that place exactly.
    EXPECT_NEAR(b.x0, -13.0f - 40.0f, 1e-3);
    EXPECT_NEAR(b.x1, -13.0f + 40.0f, 1e-3);
    EXPECT_NEAR(b.y0, -1.0f - 20.0f, 1e-3);
    EXPECT_NEAR(b.y1, -1.0f + 20.0f, 1e-3);
    s.set_rotation(0.0f);

    // Clip rectangle, truncated toward zero.
    s.set_clip(1.9f, -2.5f, 30.2f, 40.0f);
    // Truncation turns -2.5 into -2, where rounding down would give -3.
    draw(s);
    EXPECT_TRUE(s.draw_list->clip_enabled);
    EXPECT_EQ((std::array<int32_t, 4>{s.draw_list->clip[0], s.draw_list->clip[1], s.draw_list->clip[2],
                                      s.draw_list->clip[3]}),
              (std::array<int32_t, 4>{1, -2, 30, 40}));
    s.dispose();
}

TEST_F(CoreWidgetsTest, SpriteRebuildRulesAndScript) {
    // Sprite 6 is twice as wide as sprite 5, so the drawn width tells which of the two the last
    // rebuild used.
    context_.atlas[5] = {0.0f, 0.0f, 0.01f, 0.01f};
    context_.atlas[6] = {0.0f, 0.0f, 0.02f, 0.02f};
    run("s = UiSprite(env); s:set_image(UiSpriteId[5])");
    auto* s = object<UiSprite>("s", g_ui_sprite_class);
    ASSERT_NE(s, nullptr);
    draw(*s);
    ASSERT_EQ(s->draw_list->element_count(), 1);
    const float first_width = element_box(*s->draw_list, 0).x1;
    run("s.sprite = UiSpriteId[6]");
    draw(*s);
    EXPECT_FLOAT_EQ(element_box(*s->draw_list, 0).x1, first_width) << "a member write does not redraw";
    // The flag is cleared right after the draw. Left on, it would rebuild the sprite in every
    // later draw and hide whether a setter had invalidated it.
    context_.atlas_changed = true;
    draw(*s);
    context_.atlas_changed = false;
    EXPECT_GT(element_box(*s->draw_list, 0).x1, first_width) << "an atlas change rebuilds a cached sprite";

    // The write to sprite alone would leave the cached quad in place; the set_colour after it
    // causes the rebuild that meets the bad index. The style check below uses set_image in the
    // same way.
    run("s.sprite = 900; s:set_colour(UiStyleId[3])");
    draw(*s);
    EXPECT_EQ(s->draw_list->element_count(), 0) << "a sprite outside the atlas draws nothing";
    run("s.colour = 600; s:set_image(UiSpriteId[6])");
    draw(*s);
    EXPECT_EQ(s->draw_list->element_count(), 0) << "a style outside the table draws nothing";
    // The own colour replaces the style id 600, so the sprite is drawn again although that id was
    // never corrected.
    run("local v = Vec4(); v:set(1, 0, 0, 1); s:set_custom_colour(v)");
    draw(*s);
    ASSERT_EQ(s->draw_list->element_count(), 1);
    EXPECT_EQ(element_box(*s->draw_list, 0).r, 255);
    EXPECT_NE(run_error("s:set_custom_colour(3)").find("Vec4"), std::string::npos);
    EXPECT_NE(run_error("s:set_clip(1, 2, 'x', 4)").find("number"), std::string::npos);
    run("s:dispose(); s = nil");
}

// ---- fill rectangle

class FakeImage final : public NamedResourceHandle {
public:
    // The test flips this to play an image that is still loading and then arrives.
    bool is_loaded() const override { return loaded; }
    int32_t width() const override { return 200; }
    int32_t height() const override { return 100; }
    bool loaded = false;
};

// Answers every name with the same image and counts its uses, so a test can see whether a widget
// gives back what it acquired.
class FakeResources final : public NamedResourceService {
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

TEST_F(CoreWidgetsTest, FillColourSpriteAndRandomise) {
    UiFillRect f(&env_);
    f.set_layout(0, 4, 0, 6, 0, 50, 0, 30);
    f.custom_colour = {1, 2, 3, 77};
    draw(f);
    ASSERT_EQ(f.draw_list->element_count(), 1);
    ElementBox b = element_box(*f.draw_list, 0);
    EXPECT_EQ((std::array<float, 4>{b.x0, b.y0, b.x1, b.y1}), (std::array<float, 4>{4, 6, 54, 36}));
    EXPECT_EQ((std::array<uint8_t, 4>{b.r, b.g, b.b, b.a}), (std::array<uint8_t, 4>{1, 2, 3, 77}));
    f.set_colour(9);
    draw(f);
    EXPECT_EQ(element_box(*f.draw_list, 0).r, 1) << "set_colour does not invalidate";
    // The cached quad kept the old colour until here; only this rebuild picks up the style.
    f.invalidate();
    draw(f);
    EXPECT_EQ(element_style(*f.draw_list, 0), 9) << "a style id wins over the own colour";

    // Ten steps of 20 over the three low bytes, chosen by the state mod 3.
    f.custom_colour = {250, 0, 0, 77};
    // Seeds the rectangle and the replay below with the same state, so the expected sums come from
    // the same sequence of numbers.
    f.random_state = 12345;
    int32_t state = 12345;
    int32_t added[3] = {};
    for (int32_t i = 0; i < 10; ++i) {
        // The state is advanced before it picks a byte. Picking first would use the seed itself
        // and shift every choice by one.
        state = lcg31_step(state);
        added[state % 3] += 20;
    }
    f.randomise_colour();
    // Starting at 250, a single step of 20 already gives 270, which wraps to 14 without carrying
    // into g.
    EXPECT_EQ(f.custom_colour.r, static_cast<uint8_t>(250 + added[0])) << "each byte wraps on its own";
    EXPECT_EQ(f.custom_colour.g, added[1]);
    EXPECT_EQ(f.custom_colour.b, added[2]);
    EXPECT_EQ(added[0] + added[1] + added[2], 200);
    EXPECT_EQ(f.custom_colour.a, 77);
    f.dispose();

    // A sprite value kept by reference: changing the script's value shows on the next rebuild.
    context_.atlas[12] = {0.1f, 0.2f, 0.3f, 0.4f};
    run("f = UiFillRect(env); f:set_width(0, 10); f:set_height(0, 10); f.sprite_ref = UiSpriteId[12]");
    auto* fp = object<UiFillRect>("f", g_ui_fill_rect_class);
    // Full collections before the draw check that the rectangle keeps the script value alive:
    // drawing must still find sprite 12 afterwards.
    run("collectgarbage(); collectgarbage()");
    draw(*fp);
    ASSERT_EQ(fp->draw_list->element_count(), 1);
    const DrawElement2D& e = fp->draw_list->element(0);
    float u1 = 0;
    for (int32_t k = 0; k < e.vertex_count; ++k) u1 = std::max(u1, e.vertices[k].u);
    EXPECT_FLOAT_EQ(u1, 0.3f);
    EXPECT_TRUE(truth("f.sprite_ref == UiSpriteId[12]"));
    // The member refers to a sprite value, so a bare number is refused; nil, used next, clears it.
    EXPECT_NE(run_error("f.sprite_ref = 5").find("UiSpriteId"), std::string::npos);
    run("f.sprite_ref = nil; f:set_pivot(0, 1); f:randomise_colour(); assert(f:is_loaded() == false)");
    run("UiFillRect.stub_setup(env, f); UiFillRect.stub_setup_rect(env, f, 1, 2, 3, 4, 5, 6, 7, 8)");
    EXPECT_NE(run_error("UiFillRect.stub_setup_rect(env, f, 1)").find("number"), std::string::npos);
    run("f:dispose(); f = nil");
}

TEST_F(CoreWidgetsTest, PlainFillsTurnWithTheNodeCutShapesDoNot) {
    auto* parent = new UiFillRect(&env_);
    auto* f = new UiFillRect(&env_);
    parent->add_child(f);
    // The rotations of parent and child add up: 30 + 60 = 90 degrees, the quarter turn expected
    // for shape 0. Shape 1 stays at the unturned 100 x 50.
    parent->rotation = 30.0f;
    f->rotation = 60.0f;
    f->set_layout(0, 0, 0, 0, 0, 100, 0, 50);
    f->custom_colour = {1, 2, 3, 255};
    struct Case {
        int32_t shape;
        std::array<float, 4> box;
    };
    // A quarter turn of 100 x 50 about its centre (the default pivot) covers 25..75 x -25..75.
    for (const Case& c : {Case{0, {25, -25, 75, 75}}, Case{1, {0, 0, 100, 50}}}) {
        f->shape = c.shape;
        f->invalidate();
        draw(*f);
        ASSERT_EQ(f->draw_list->element_count(), 1) << c.shape;
        const ElementBox b = element_box(*f->draw_list, 0);
        EXPECT_NEAR(b.x0, c.box[0], 1e-3) << c.shape;
        EXPECT_NEAR(b.y0, c.box[1], 1e-3) << c.shape;
        EXPECT_NEAR(b.x1, c.box[2], 1e-3) << c.shape;
        EXPECT_NEAR(b.y1, c.box[3], 1e-3) << c.shape;
    }
    parent->dispose();
    // The test still holds the reference from each new, so the child needs a release of its own
    // although it was added to the parent.
    f->release();
    parent->release();
}

TEST_F(CoreWidgetsTest, FillImageRepeatsAtPixelSize) {
    FakeResources resources;
    env_.set(kEnvTextureService, &resources);
    struct Case {
        float w, h, u1, v1;
    };
    // The image is 200 x 100 px, so a 100 x 50 rectangle shows half of it each way, and 400 x 200
    // repeats it twice each way.
    for (const Case c : {Case{100, 50, 0.5f, 0.5f}, Case{400, 200, 2.0f, 2.0f}}) {
        UiFillRect f(&env_);
        f.set_layout(0, 0, 0, 0, 0, c.w, 0, c.h);
        f.set_image("pitch.jpg");
        EXPECT_EQ(resources.image.references, 1);
        // The second round finds the image still loaded from the first, so the loading state has
        // to be set again.
        resources.image.loaded = false;
        draw(f);
        EXPECT_EQ(f.draw_list->element_count(), 0) << "still loading: nothing";
        EXPECT_FALSE(f.is_cache_valid()) << "and tried again next frame";
        resources.image.loaded = true;
        draw(f);
        ASSERT_EQ(f.draw_list->element_count(), 1);
        const DrawElement2D& e = f.draw_list->element(0);
        float u1 = 0, v1 = 0;
        for (int32_t k = 0; k < e.vertex_count; ++k) {
            u1 = std::max(u1, e.vertices[k].u);
            v1 = std::max(v1, e.vertices[k].v);
        }
        EXPECT_FLOAT_EQ(u1, c.u1);
        EXPECT_FLOAT_EQ(v1, c.v1);
        f.dispose();
        EXPECT_EQ(resources.image.references, 0) << "dispose releases the image";
    }
    // resources ends with this test, so the environment must not keep a pointer to it.
    env_.set(kEnvTextureService, nullptr);
}

// ---- progress bar

TEST_F(CoreWidgetsTest, ProgressBarSizesFillsAndPulses) {
    context_.atlas[114] = {0.0f, 0.0f, 0.1f, 0.005f};  // a 204.8 x 10.24 px track
    UiProgressBar bar(&env_);
    bar.set_layout(0, 30, 0, 40, 0, 0, 0, 0);
    EXPECT_NEAR(bar.track_length(), 204.8f, 1e-3) << "a new bar sizes from the track sprite";
    // The node is wider than its track by a fixed margin for the end pieces.
    EXPECT_NEAR(bar.width(), 204.8f + kBarEndMargin, 1e-3);
    EXPECT_FLOAT_EQ(bar.fill_width(), 0.0f);

    struct Case {
        float progress;
        int32_t elements;  // track, fill (if any), two ends
        float fill;
    };
    // An explicit length and thickness take the place of the sprite's size from here on.
    bar.length = 100;
    bar.thickness = 6;
    // Progress is clamped for drawing: 3.0 fills the same 100 px as 1.0, and -0.5 leaves no fill
    // at all, so the list has one element less.
    for (const Case c : {Case{0.25f, 4, 25}, Case{1.0f, 4, 100}, Case{3.0f, 4, 100}, Case{-0.5f, 3, 0}}) {
        bar.set_progress(c.progress);
        draw(bar);
        ASSERT_EQ(bar.draw_list->element_count(), c.elements) << c.progress;
        const ElementBox track = element_box(*bar.draw_list, 0);
        // The track starts a fixed inset to the right of the node at 30 and is 100 long; its 6 px
        // thickness runs from 40 to 46.
        EXPECT_EQ((std::array<float, 4>{track.x0, track.y0, track.x1, track.y1}),
                  (std::array<float, 4>{30 + kBarEndInset, 40, 130 + kBarEndInset, 46}));
        EXPECT_EQ(element_style(*bar.draw_list, 0), kBarTrackStyle) << "colour 0 keeps the painter's own";
        if (c.fill > 0) {
            const ElementBox fill = element_box(*bar.draw_list, 1);
            EXPECT_FLOAT_EQ(fill.x1 - fill.x0, c.fill) << c.progress;
            EXPECT_EQ(element_style(*bar.draw_list, 1), kBarFillStyle);
        }
    }
    // A style other than 0 replaces the painter's own. Without the two end pieces only the track
    // and the fill remain of the four elements.
    bar.back_colour = 12;
    bar.show_ends = 0;
    bar.set_progress(0.5f);
    draw(bar);
    EXPECT_EQ(bar.draw_list->element_count(), 2);
    EXPECT_EQ(element_style(*bar.draw_list, 0), 12);

    // A pulse moves the start piece out by its target and back within two halves.
    bar.pulse_start();
    // One tween moves the piece out and a second brings it back.
    EXPECT_EQ(bar.tweens.count(), 2);
    bar.update(kBarPulseSeconds);
    EXPECT_NEAR(bar.start_offset, kBarStartPulse, 1e-4);
    // The second half runs slightly over its time, so rounding cannot leave the piece just short
    // of its place.
    bar.update(kBarPulseSeconds * 1.01f);
    EXPECT_NEAR(bar.start_offset, 0.0f, 1e-4);
    EXPECT_FALSE(bar.is_cache_valid()) << "a running pulse redraws";
    bar.dispose();
}

TEST_F(CoreWidgetsTest, ProgressBarPointerFractions) {
    run("b = UiProgressBar(env); b.length = 100; b:set_layout(0, 50, 0, 10, 0, 0, 0, 0) "
        "function press(x, down) return b:pointer(x, 15, down, false, false, 0, false) end");
    // The fraction is measured along the track and clamped inside the node: 104 gives (104 - 54) /
    // 100 = 0.5, 52 gives 0 and 157.9 gives 1. At 160 the pointer is outside the node, and without
    // a press nothing is handled.
    struct Case {
        float x;
        bool down;
        // Script text that is pasted into the condition, which is why the numbers are strings
        // here.
        const char* expect;  // nil: not handled
    };
    // The track runs from 54 to 154; the node from 50 to 158.
    for (const Case c : {Case{52, true, "0"}, Case{54, true, "0"}, Case{104, true, "0.5"}, Case{155, true, "1"}, Case{157.9f, true, "1"},
                         Case{160, true, "nil"}, Case{100, false, "nil"}}) {
        const std::string call = "press(" + std::to_string(c.x) + ", " + (c.down ? "true" : "false") + ")";
        if (std::string(c.expect) == "nil") {
            EXPECT_TRUE(truth(call + " == nil")) << c.x;
        } else {
            EXPECT_TRUE(truth(call + ".pressed == true and math.abs(" + call + ".value - " + c.expect + ") < 1e-6")) << c.x;
        }
    }
    // After all these presses the progress is still 0: pointer only reports the fraction and
    // leaves applying it to the caller.
    EXPECT_TRUE(truth("b:bar_metric() == 8 and b:get_progress() == 0 and b:fill_width() == 0"));
    EXPECT_NE(run_error("b:set_progress('x')").find("number"), std::string::npos);
    run("b:dispose(); b = nil");
}

// ---- input icon

// The union of every element a list holds (two-part icons draw two quads).
std::array<float, 4> union_box(const DrawList2D& list) {
    // Starts inside out, so the first element sets all four edges. A list without elements returns
    // the inverted box, which cannot match an expected one.
    std::array<float, 4> u{1e9f, 1e9f, -1e9f, -1e9f};
    for (int32_t i = 0; i < list.element_count(); ++i) {
        const ElementBox b = element_box(list, i);
        u = {std::min(u[0], b.x0), std::min(u[1], b.y0), std::max(u[2], b.x1), std::max(u[3], b.y1)};
    }
    return u;
}

TEST_F(CoreWidgetsTest, InputIconNaturalSizeAndRebuilds) {
    run("i = UiInputIcon(env); i:set_layout(0, 10, 0, 20, 0, 0, 0, 0)");
    auto* icon = object<UiInputIcon>("i", g_ui_input_icon_class);
    ASSERT_NE(icon, nullptr);
    run("i:set_input(3)");
    draw(*icon);
    // With a size of 0 in the layout the icon's own size is used, so the box ends at 10 + 32 = 42
    // and 20 + 32 = 52.
    EXPECT_EQ(union_box(*icon->draw_list), (std::array<float, 4>{10, 20, 42, 52})) << "32 x 32 natural size";
    run("i:set_input(45)");
    draw(*icon);
    EXPECT_EQ(union_box(*icon->draw_list)[2], 10.0f + kUiIcon45Width) << "a wider icon is drawn wider";
    run("i:set_input(InputAction.action_200)");
    EXPECT_EQ(icon->icon, 56) << "an action without its own icon shows the default one";
    // Covers both sides of the range, a number with a fraction and a value of another type; each
    // is refused with the name of the expected type.
    for (const char* bad : {"i:set_input(256)", "i:set_input(-1)", "i:set_input(2.5)", "i:set_input('x')"})
        EXPECT_NE(run_error(bad).find("InputAction"), std::string::npos) << bad;
    // Goes back to the narrow icon, so the next checks can tell a rebuild by the right edge moving
    // away from 42.
    run("i:set_input(3)");
    draw(*icon);
    run("i.icon = UiIcon[45]");
    draw(*icon);
    EXPECT_EQ(union_box(*icon->draw_list)[2], 42.0f) << "a member write does not redraw";
    context_.atlas_changed = true;
    draw(*icon);
    context_.atlas_changed = false;
    EXPECT_EQ(union_box(*icon->draw_list)[2], 10.0f + kUiIcon45Width) << "an atlas change does";
    // The layout now holds 16 x 8, which replaces the natural 32 x 32: 10 + 16 = 26 and 20 + 8 =
    // 28.
    run("i:set_layout(0, 10, 0, 20, 0, 16, 0, 8); i:set_input(3)");
    draw(*icon);
    EXPECT_EQ(union_box(*icon->draw_list), (std::array<float, 4>{10, 20, 26, 28})) << "an explicit size wins";
    EXPECT_NE(run_error("i:set_input(300)").find("0-255"), std::string::npos);
    run("i:dispose(); i = nil");
}

// ---- skin panel

TEST_F(CoreWidgetsTest, SkinPanelPiecesColoursAndSharedFill) {
    // The right edges of the two pieces lie at u 0.3 and 0.6, so the largest u in the quad tells
    // which piece was drawn.
    context_.atlas[kUiSkinPieceAtlasBase + 18] = {0.1f, 0.2f, 0.3f, 0.4f};
    context_.atlas[kUiSkinPieceAtlasBase + 27] = {0.5f, 0.5f, 0.6f, 0.6f};
    run("p = UiSkinPanel(env); p:set_layout(0, 5, 0, 6, 0, 40, 0, 30)");
    auto* p = object<UiSkinPanel>("p", g_ui_skin_panel_class);
    ASSERT_NE(p, nullptr);
    // Set by hand before the draw, since a flag that was 0 already could not show whether the
    // panel had cleared it.
    p->draw_list->begins_segment = 1;
    draw(*p);
    ASSERT_EQ(p->draw_list->element_count(), 1);
    EXPECT_EQ(element_box(*p->draw_list, 0).x1, 45.0f);
    EXPECT_EQ(p->draw_list->begins_segment, 1) << "separate_batch off leaves the flag as it was";
    // Fetches the element anew on each call, because every rebuild records the quad again.
    const auto u_max = [&] {
        const DrawElement2D& e = p->draw_list->element(0);
        float u = 0;
        for (int32_t k = 0; k < e.vertex_count; ++k) u = std::max(u, e.vertices[k].u);
        return u;
    };
    EXPECT_FLOAT_EQ(u_max(), 0.3f) << "piece 18 by default";

    run("local c = Colour32(); c.r = 9; p:set_custom_colour(c)");
    draw(*p);
    EXPECT_EQ(element_box(*p->draw_list, 0).r, 255) << "no redraw of a cached panel";
    run("p:invalidate()");
    draw(*p);
    EXPECT_EQ(element_box(*p->draw_list, 0).r, 9);

    // Members written from a script do not redraw the panel, so the explicit invalidate is what
    // makes piece 27 appear.
    run("p.piece = UiSkinPiece[27]; p.piece_mode = UiSkinPieceMode[4]; p:invalidate()");
    draw(*p);
    EXPECT_FLOAT_EQ(u_max(), 0.6f);
    EXPECT_NE(run_error("p.piece = 28").find("outside 0-27"), std::string::npos);
    EXPECT_NE(run_error("p.piece_mode = 5").find("outside 0-4"), std::string::npos);

    // copy_from shares the fill, which stays a child of the panel that made it.
    run("p:add_fill(); q = UiSkinPanel(env); q:copy_from(p)");
    auto* q = object<UiSkinPanel>("q", g_ui_skin_panel_class);
    ASSERT_NE(p->fill, nullptr);
    EXPECT_EQ(q->fill, p->fill);
    EXPECT_EQ(p->child_count(), 1);
    EXPECT_EQ(q->child_count(), 0);
    // copy_from also takes over the layout, here the width of 40 given to p.
    EXPECT_EQ(q->width_offset, 40.0f);
    EXPECT_FLOAT_EQ(p->fill->width(), 40.0f) << "the fill covers the panel";
    EXPECT_TRUE(truth("q.fill ~= nil and p:is_loaded()"));
    // Dropping the shared fill from q does not need p, which made it and still has it as a child.
    run("q.fill = nil");
    EXPECT_EQ(q->fill, nullptr);
    EXPECT_NE(run_error("q.fill = p").find("UiFillRect"), std::string::npos);
    run("p:dispose(); q:dispose(); p = nil; q = nil");
}

}  // namespace
