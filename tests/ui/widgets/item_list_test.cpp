// The scrolling list's selection, scroll layout, highlight and pointer reports, and the item
// list's rows, stripes, layers and cache, driven through the item list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/ui/draw_buffer.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_item.h"
#include "ui/widgets/ui_scroll_bar.h"

namespace {

// An entry that records what the list asked of it.
class RecordingItem : public UiListItem {
public:
    bool draw(const UiItemRow& row, bool highlighted) override {
        drawn.push_back({row.y, row.h});
        last_highlighted = highlighted;
        return final_draw;
    }
    void draw_selected_overlay(const UiItemRow&, float, float) override { ++selected_overlays; }
    void release_resources() override { ++released; }
    struct Row {
        float y, h;
    };
    std::vector<Row> drawn;
    bool last_highlighted = false;
    bool final_draw = true;
    int selected_overlays = 0;
    int released = 0;
};

class ItemListTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        list_ = new UiItemList(&env_);
        list_->set_width(0, 400);
        list_->set_height(0, 380);  // ten rows of 38
    }
    void TearDown() override {
        list_->dispose();
        list_->release();
        WidgetFixture::TearDown();
    }
    std::vector<RecordingItem*> fill(int n, std::vector<int> disabled = {}) {
        std::vector<RecordingItem*> out;
        for (int i = 0; i < n; ++i) {
            auto* item = new RecordingItem();
            for (int d : disabled)
                if (d == i) item->enabled = 0;
            list_->add_item(item);
            item->release();  // the list holds it
            out.push_back(item);
        }
        return out;
    }
    void draw() {
        ScissorStack scissor;
        list_->draw_content(&context_, &scissor, nullptr);
    }
    UiItemList* list_ = nullptr;
};

TEST_F(ItemListTest, MoveSelectionWrapsSkipsAndKeeps) {
    struct Case {
        int count;
        std::vector<int> disabled;
        bool wrap;
        int start, delta;
        int expected;
        bool changed;
    };
    const Case cases[] = {
        {5, {}, true, 4, 1, 0, true},     // last -> first
        {5, {}, true, 0, -1, 4, true},    // first -> last
        {5, {}, true, 2, 5, 2, false},    // mid-list: leaving the range keeps the selection
        {5, {}, true, 2, -5, 2, false},
        {5, {1}, true, 0, 1, 2, true},    // skips an unselectable item
        {5, {3, 4}, true, 2, 1, 0, true}, // runs past the end and wraps round
        {5, {2}, true, 2, 0, 3, true},    // delta 0 leaves an unselectable item forward
        {5, {}, false, 4, 1, 4, false},   // no wrap: stops at the end
        {5, {4}, false, 3, 1, 3, false},  // no wrap, stuck on an unselectable end: kept
        {5, {0}, false, 1, -1, 1, false},
    };
    for (const Case& c : cases) {
        list_->clear_items();
        fill(c.count, c.disabled);
        list_->wrap = c.wrap ? 1 : 0;
        list_->selected = c.start;
        EXPECT_EQ(list_->move_selection(c.delta), c.changed) << c.start << " " << c.delta;
        EXPECT_EQ(list_->selected, c.expected) << c.start << " " << c.delta;
    }
}

TEST_F(ItemListTest, NothingSelectableAndOutOfRangeIndices) {
    fill(3, {0, 1, 2});
    list_->refresh_selection();
    EXPECT_EQ(list_->selected, -1);
    EXPECT_FALSE(list_->move_selection(1));
    // Reads by a stored index outside the entries are checked.
    EXPECT_FALSE(list_->is_selectable(7));
    EXPECT_FALSE(list_->is_selectable(-1));
    list_->selected = 9;
    const PointerEventState press{10, 10, true, false, true, 0, false};
    EXPECT_EQ(list_->handle_pointer(L, &press, &list_->custom_pointer, 0), 0);
    // A selection far past the entries lays out as the end of the list (and does not hang).
    fill(30);
    list_->selected = 2000000000;
    list_->set_centre_selection(true);
    EXPECT_FLOAT_EQ(list_->update_scroll(0, 380, 38), 380 - 38 - 33 * 38);
    list_->set_clip_rect(NAN, 1e20f, -1e20f, 4.5f);
    EXPECT_EQ(list_->clip_x, 0);
    EXPECT_EQ(list_->clip_y, 2147483647);
    EXPECT_EQ(list_->clip_h, 4);
    int32_t state = 5;
    UiItemList empty(&env_);
    empty.select_random(state);
    EXPECT_EQ(state, 5);
    EXPECT_EQ(empty.selected, -1);
    EXPECT_EQ(empty.item_at(10), -1);
    empty.dispose();
}

TEST_F(ItemListTest, ScrollLayoutFitsCentresAndTweens) {
    fill(5);
    list_->selected = 3;
    // Everything fits: item 0 at the top, no scroll tween (only the fade).
    EXPECT_EQ(list_->update_scroll(100, 380, 38), 100);
    EXPECT_EQ(list_->tweens.count(), 1);
    list_->stop_scrolling();

    list_->clear_items();
    fill(30);
    list_->selected = 20;
    // Centre mode: the selected item sits at row vis/2; the first layout jumps (key -1).
    const float top = 100;
    const float y = list_->update_scroll(top, 380, 38);
    EXPECT_FLOAT_EQ(y, top + 5 * 38 - 20 * 38);
    EXPECT_EQ(list_->scroll_key, 20);
    list_->stop_scrolling();
    list_->scroll_key = 20;
    list_->select(21);
    EXPECT_FLOAT_EQ(list_->update_scroll(top, 380, 38), y) << "the scroll tween starts from the old position";
    EXPECT_EQ(list_->tweens.count(), 2);  // scroll and fade
    list_->update(1.0f);
    EXPECT_FLOAT_EQ(list_->update_scroll(top, 380, 38), y - 38);

    // Near the end the list is pushed down until its last item reaches the bottom edge.
    list_->stop_scrolling();
    list_->select(29);
    EXPECT_FLOAT_EQ(list_->update_scroll(top, 380, 38), top + 380 - 30 * 38);

    // Centre off: clamp(selected - vis / 2, 0, count - vis); the mode switch (-2) tweens.
    list_->stop_scrolling();
    list_->select(12);
    list_->set_centre_selection(false);
    EXPECT_EQ(list_->first_visible, 7);
    EXPECT_EQ(list_->scroll_key, -2);
    list_->select(28);
    list_->set_centre_selection(true);
    list_->set_centre_selection(false);
    EXPECT_EQ(list_->first_visible, 20);
    list_->tweens.clear();
    list_->update_scroll(top, 380, 38);
    EXPECT_EQ(list_->tweens.count(), 2);
    // A pitch of 0 never leaves the centring loop: the result is the top.
    list_->stop_scrolling();
    list_->set_centre_selection(true);
    EXPECT_EQ(list_->update_scroll(top, 380, 0), top);

    // Paging and rows.
    list_->set_centre_selection(false);
    list_->first_visible = 0;
    EXPECT_TRUE(list_->scroll_pages(0));
    EXPECT_FALSE(list_->scroll_rows(0));
    EXPECT_TRUE(list_->scroll_rows(3));
    EXPECT_EQ(list_->first_visible, 3);
    list_->scroll_to_row(100);
    EXPECT_EQ(list_->first_visible, 30 - 10);
}

TEST_F(ItemListTest, HighlightColoursFollowTheState) {
    struct Case {
        int32_t state;
        uint32_t colour;
    };
    const Case cases[] = {{-3, test_style_word(469)}, {0, test_style_word(469)}, {1, test_style_word(470)},
                          {2, test_style_word(471)}, {3, kUiNoStyleColour}};
    for (const Case& c : cases) {
        list_->draw_list->clear();
        list_->draw_highlight(&context_, 10, 20, 30, 40, 1.0f, 0.0f, c.state);
        ASSERT_EQ(list_->draw_list->element_count(), 2);
        const ElementBox b = element_box(*list_->draw_list, 0);
        uint32_t got;
        const uint8_t bytes[4] = {b.r, b.g, b.b, list_->draw_list->element(0).alpha};
        std::memcpy(&got, bytes, 4);
        EXPECT_EQ(got, c.colour) << c.state;
        EXPECT_EQ(element_style(*list_->draw_list, 1), 108);
        EXPECT_EQ(list_->highlight_element, 1);
    }
    // Steady mode halves the highlight; hidden draws it transparent.
    list_->set_highlight_mode(kHighlightSteady);
    list_->draw_list->clear();
    list_->draw_highlight(&context_, 0, 0, 10, 10, 1.0f, 0.0f, 0);
    EXPECT_EQ(element_box(*list_->draw_list, 0).a, 127);
}

TEST_F(ItemListTest, PointerReportsHoverIndexAndAction) {
    fill(5, {3});
    list_->selected = 0;
    list_->position = 0;
    const PointerEventState over{10, 38 * 2 + 5, false, false, true, 0, false};
    ASSERT_EQ(list_->on_pointer(L, &over), 1);
    lua_setglobal(L, "report");
    EXPECT_TRUE(truth("report.hover == true and report.index == 3 and report.action == true"));
    // Over an unselectable item only the action is reported.
    const PointerEventState disabled{10, 38 * 3 + 5, false, false, true, 0, false};
    ASSERT_EQ(list_->on_pointer(L, &disabled), 1);
    lua_setglobal(L, "report");
    EXPECT_TRUE(truth("report.hover == nil and report.index == nil and report.action == true"));
    const PointerEventState still{10, 38 * 3 + 5, false, false, false, 0, false};
    EXPECT_EQ(list_->on_pointer(L, &still), 0);
    // The wheel turns centre mode off and scrolls.
    list_->clear_items();
    fill(30);
    list_->selected = 0;
    const PointerEventState wheel{10, 10, false, false, false, 2, false};
    EXPECT_EQ(list_->on_pointer(L, &wheel), 0);
    EXPECT_FALSE(list_->centre_selection);
    EXPECT_EQ(list_->first_visible, 2);
}

TEST_F(ItemListTest, DrawsStripesHighlightAndRowHeights) {
    auto items = fill(3);
    items[1]->double_height = 1;
    items[2]->double_height = 1;
    items[2]->tall_row = 1;  // tall beats double
    list_->selected = 0;
    draw();
    ASSERT_EQ(items[0]->drawn.size(), 1u);
    EXPECT_FLOAT_EQ(items[0]->drawn[0].h, 38);
    EXPECT_FLOAT_EQ(items[1]->drawn[0].h, 76);
    EXPECT_FLOAT_EQ(items[2]->drawn[0].h, 38 * kTallRowFactor);
    EXPECT_TRUE(items[0]->last_highlighted);
    EXPECT_FALSE(items[1]->last_highlighted);
    EXPECT_EQ(items[0]->selected_overlays, 1);
    const DrawList2D& dl = *list_->draw_list;
    // Selected: row fill (variant colour a: white) + highlight 469 + accent 108; item 1: odd stripe.
    EXPECT_EQ(element_style(dl, 1), 469);
    EXPECT_EQ(element_style(dl, 2), 108);
    const ElementBox odd = element_box(dl, 3);
    EXPECT_EQ(odd.r, 240);
    EXPECT_FLOAT_EQ(odd.y1 - odd.y0, 76);
    // Entry 2 (even) then the rows below keep the parity: odd, even, ...
    const ElementBox even = element_box(dl, 4);
    EXPECT_EQ(even.r, 253);
    const float below = 38 + 76 + 57;
    const ElementBox first_below = element_box(dl, 5);
    EXPECT_FLOAT_EQ(first_below.y0, below);
    EXPECT_EQ(first_below.r, 240);
    EXPECT_EQ(element_box(dl, 6).r, 253);
    EXPECT_EQ(dl.element_count(), 5 + 6);  // ceil(171) .. 380 in rows of 38: 6 rows
    EXPECT_TRUE(list_->is_cache_valid());

    // Cached: a second draw rebuilds nothing; the accent follows the pulse.
    list_->pulse_level = 1.0f;
    draw();
    EXPECT_EQ(items[0]->drawn.size(), 1u);
    EXPECT_EQ(element_box(dl, 2).a, 255);
    // A variant change invalidates and recolours.
    PlayerService source;
    source.records.resize(2);
    source.records[1].nested.colour_variant = 2;
    source.current = 1;
    list_->variant_source = &source;
    list_->update(0.0f);
    draw();
    EXPECT_EQ(items[0]->drawn.size(), 2u);
    EXPECT_EQ(element_style(dl, 1), 471);
    list_->variant_source = nullptr;

    // One entry that is not final keeps the list rebuilding.
    items[1]->final_draw = false;
    list_->invalidate();
    draw();
    EXPECT_FALSE(list_->is_cache_valid());
    draw();
    EXPECT_EQ(items[1]->drawn.size(), 4u);
}

TEST_F(ItemListTest, EntriesTexturesReferencesAndRelease) {
    auto* a = new RecordingItem();
    auto* b = new RecordingItem();
    auto* texture = reinterpret_cast<NamedResourceHandle*>(0x10);
    list_->texture_a = texture;
    list_->add_item(a);
    list_->insert_item(b, 0);
    EXPECT_FALSE(list_->insert_item(b, 5));
    list_->texture_a = nullptr;
    EXPECT_EQ(a->list_texture_a, texture);
    EXPECT_EQ(b->list_texture_a, nullptr);
    EXPECT_EQ(list_->get_item(0), b);
    EXPECT_EQ(list_->get_item(2), nullptr);
    EXPECT_EQ(a->references(), 2);
    a->add_ref();
    list_->clear_items();
    EXPECT_EQ(a->released, 1);
    EXPECT_EQ(a->references(), 2);
    a->release();
    a->release();
    b->release();
}

}  // namespace
