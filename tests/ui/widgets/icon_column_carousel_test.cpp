// The icon column (moves past locked entries, colours from the variant, pointer reports, emphasis)
// and the carousel (places around the selected item, wrap, detached items).
#include <gtest/gtest.h>

#include "tests/ui/widgets/counting_textures.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_carousel.h"
#include "ui/widgets/ui_icon_column.h"
#include "ui/widgets/ui_item_list.h"

namespace {

// A player service with one record whose colour variant the tests set.
struct Variant : PlayerService {
    Variant() { records.resize(1); }
    void set(int32_t v) { records[0].nested.colour_variant = v; }
};

class IconColumnTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        env_.set(kVariantSourceName, &variant_);
        run("c = UiIconColumn(env); c.cell_width = 80; c.cell_height = 40");
        run("for i = 1, 5 do c:add_item(i == 5, 'e' .. i, 'icon' .. i, i == 2 and 'over' or nil) end");
        column_ = object<UiIconColumn>("c", g_ui_icon_column_class);
    }
    CountingTextures textures_;
    Variant variant_;
    UiIconColumn* column_ = nullptr;
};

TEST_F(IconColumnTest, MovesSkipLockedEntriesAndWrap) {
    struct Case {
        int from, delta, to;  // 1-based, 0 = none
    } cases[] = {
        {1, -1, 4},  // wraps to 5, locked, on to 4
        {5, 2, 1},   // past the end goes to the first entry
        {3, 1, 4},
        {4, 1, 1},   // 5 is locked: on past the end to 1
        {0, 1, 1},   // from no selection
    };
    for (const Case& c : cases) {
        column_->selected = c.from - 1;
        EXPECT_TRUE(truth("c:move_selection(" + std::to_string(c.delta) + ")"));
        EXPECT_EQ(number("c.selected"), c.to) << c.from << " by " << c.delta;
    }
    run("c:clear_items(); for i = 1, 3 do c:add_item(true, 'l', 'i') end; c.selected = 0; c:move_selection(1)");
    EXPECT_EQ(number("c.selected"), 0);  // all locked: nothing after one wrap
    run("c.selected = 9");
    EXPECT_EQ(number("c.selected"), 0);  // past the entries: nothing
    run("c:clear_items(); c:refresh_selection()");
    EXPECT_EQ(number("c.selected"), 0);
    EXPECT_EQ(column_->tweens.count(), 0);
}

TEST_F(IconColumnTest, SelectionPopsTheEmphasisAndClearingDropsTheTweens) {
    run("c.selected = 2");
    EXPECT_FLOAT_EQ(static_cast<float>(number("c:emphasis_at(1)")), 0.75f);
    EXPECT_EQ(column_->tweens.count(), 2);
    column_->update(kEntryIconMargin);
    column_->update(kEntryIconMargin);
    column_->update(0.01f);
    EXPECT_FLOAT_EQ(static_cast<float>(number("c:emphasis_at(2)")), 1.0f);
    run("c.selected = 3");  // the old entry falls back while the new one rises
    run("c:clear_items(); c:add_item(false, 'x', 'y')");
    column_->update(1.0f);  // no tween is left pointing at a dropped entry
    EXPECT_EQ(column_->tweens.count(), 0);
    EXPECT_EQ(textures_.live(), 1);
    run("c:dispose()");
    EXPECT_EQ(textures_.live(), 0);
    EXPECT_EQ(textures_.over_released, 0);
}

TEST_F(IconColumnTest, DrawsTheSelectedLastAndRecoloursWithTheVariant) {
    run("c.selected = 3");
    ScissorStack scissor;
    column_->draw_content(&context_, &scissor, nullptr);
    const DrawList2D& list = *column_->draw_list;
    // The backgrounds: variant 0's second id for the others, the third for the selected entry.
    std::vector<int32_t> fills;
    for (int32_t i = 0; i < list.element_count(); ++i)
        if (element_box(list, i).x1 - element_box(list, i).x0 == 80.0f && element_style(list, i) >= 469) fills.push_back(element_style(list, i));
    ASSERT_FALSE(fills.empty());
    EXPECT_EQ(fills.back(), 475);  // the selected entry comes last
    EXPECT_EQ(std::count(fills.begin(), fills.end(), 472), 4);
    variant_.set(1);  // no script call: the next draw follows the new variant
    column_->draw_content(&context_, &scissor, nullptr);
    fills.clear();
    for (int32_t i = 0; i < list.element_count(); ++i)
        if (element_box(list, i).x1 - element_box(list, i).x0 == 80.0f && element_style(list, i) >= 469) fills.push_back(element_style(list, i));
    EXPECT_EQ(std::count(fills.begin(), fills.end(), 473), 4);
}

TEST_F(IconColumnTest, PointerReportsWithoutSelecting) {
    run("c:set_layout(0, 0, 0, 0, 0, 80, 0, 0); c.row_spacing = 10; c.selected = 1");
    auto report = [&](float y, bool second) {
        PointerEventState e{10, y, false, second, false, 0, false};
        const int32_t handled = column_->on_pointer(L, &e);
        if (handled) lua_setglobal(L, "r");
        return handled;
    };
    EXPECT_EQ(report(60, false), 1);  // entry 2 (0-based 1): hover
    EXPECT_TRUE(truth("r.hover and r.index == 2 and not r.action"));
    EXPECT_EQ(report(20, false), 0);  // the selected entry without the button
    EXPECT_EQ(report(20, true), 1);
    EXPECT_TRUE(truth("not r.hover and r.action and r.index == 1"));
    EXPECT_EQ(report(230, true), 0);  // the locked entry 5
    EXPECT_EQ(number("c.selected"), 1);
    run("c.cell_height = 0; c.row_spacing = 0");
    EXPECT_EQ(report(0, true), 0);  // no step: nothing to point at
}

class CarouselTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        env_.set(kEnvTextureService, &textures_);
        run("k = UiCarousel(env); k:set_layout(0, 0, 0, 0, 0, 600, 0, 100)");
        run("for i = 1, 7 do k:add_item('a' .. i, 'b' .. i) end");
        carousel_ = object<UiCarousel>("k", g_ui_carousel_class);
    }
    // The place of every item after a layout.
    std::vector<int> places() {
        carousel_->layout();
        std::vector<int> out;
        for (UiCarouselItem* item : carousel_->items) out.push_back(item->place);
        return out;
    }
    CountingTextures textures_;
    UiCarousel* carousel_ = nullptr;
};

TEST_F(CarouselTest, PlacesItemsAroundTheSelectedOne) {
    struct Case {
        int visible;
        std::vector<int> places;
    } cases[] = {
        {5, {2, 3, 4, 5, 5, 0, 1}},  // 5 and 6 left, 0 centre, 1 and 2 right, 3 and 4 hidden
        {4, {2, 3, 5, 5, 5, 5, 1}},  // shows 3
        {2, {2, 3, 5, 5, 5, 5, 5}},  // stays 2, below the minimum: the left side stays empty
        {0, {2, 5, 5, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        run("k.visible_count = " + std::to_string(c.visible) + "; k:refresh_selection()");
        EXPECT_EQ(places(), c.places) << c.visible;
    }
    // With 2 shown the centre lies at a third of the width and its neighbour at two thirds.
    run("k.visible_count = 2; k:refresh_selection()");
    places();
    EXPECT_FLOAT_EQ(carousel_->items[0]->x_offset, 200.0f);
    EXPECT_FLOAT_EQ(carousel_->items[1]->x_offset, 400.0f);
    EXPECT_FLOAT_EQ(carousel_->items[0]->scale, 0.85f);
    EXPECT_FLOAT_EQ(carousel_->items[1]->scale, 0.7f);
    EXPECT_EQ(carousel_->items[0]->draw_phase, 3);
    EXPECT_FLOAT_EQ(carousel_->items[2]->alpha, 0.0f);
}

TEST_F(CarouselTest, MovesWrapAndClearingDetachesTheItems) {
    run("k.visible_count = 5; k:move_selection(-1)");
    EXPECT_EQ(number("k.selected"), 0);  // -1 stored
    EXPECT_EQ(places()[6], 2);           // the last item in the centre
    EXPECT_EQ(carousel_->tweens.count(), 2);
    run("k:refresh_selection()");
    EXPECT_EQ(number("k.selected"), 1);
    run("k.selected = 1");  // the current index: no new pops, a new layout
    EXPECT_EQ(carousel_->laid_out, 0);
    run("k:set_highlight(true)");
    EXPECT_EQ(carousel_->items[3]->highlight, 1);
    EXPECT_EQ(carousel_->child_count(), 7);
    run("k:clear_items()");
    EXPECT_EQ(carousel_->child_count(), 0);
    carousel_->layout();  // no items: nothing placed
    EXPECT_EQ(textures_.live(), 0);
}

}  // namespace
