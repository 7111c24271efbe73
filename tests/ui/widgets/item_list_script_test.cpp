// An item list built from a script: kinds under a screen root, wrapping past a header, the
// recorded stripes, highlight and item layers, the 1-based script vocabulary and its checks.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/widgets/ui_item_list.h"
#include "ui/widgets/ui_list_item_kinds.h"
#include "ui/widgets/ui_screen_root.h"

namespace {

using ItemListScriptTest = WidgetFixture;

TEST_F(ItemListScriptTest, MenuUnderAScreenRootWrapsPastTheHeader) {
    run(R"(
        root = UiScreenRoot(env)
        menu = UiItemList(env)
        root:add_child(menu)
        menu:set_width(0, 600); menu:set_height(0, 380)
        header = UiHeaderItem(); header.name = "Options"
        label = UiLabelItem(); label.name = "Name"
        divider = UiDividerItem()
        slider = UiSliderItem(); slider.name = "Volume"; slider.value = 0.5; slider.shows_arrows = true
        stepper = UiStepperItem(); stepper.name = "Level"
        for _, item in ipairs({header, label, divider, slider, stepper}) do menu:add_item(item) end
        menu.selected = 2
        moved_back = menu:move_selection(-1)
    )");
    // From the label (the first selectable) -1 wraps past the header to the last entry.
    EXPECT_TRUE(truth("moved_back and menu.selected == 5"));
    run("menu:move_selection(1)");
    EXPECT_DOUBLE_EQ(number("menu.selected"), 2);
    run("menu:move_selection(1)");
    EXPECT_DOUBLE_EQ(number("menu.selected"), 4) << "the divider is skipped";
    EXPECT_TRUE(truth("menu:entry_at(1) == header and menu:entry_at(6) == nil and menu:entry_at(0) == nil"));
    EXPECT_TRUE(truth("menu:item_count() == 5 and menu.name == 'item_list'"));

    auto* menu = object<UiItemList>("menu", g_ui_item_list_class);
    auto* root = object<UiScreenRoot>("root", g_ui_screen_root_class);
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(root, nullptr);
    ScissorStack scissor;
    root->draw(&scissor, nullptr);
    const DrawList2D& dl = *menu->draw_list;
    // Row 0's stripe (even, 253) under the header's band (style 344), row 1's stripe (odd, 240)
    // under the label, ...; the selected slider: row fill, highlight 469, accent 108, then its
    // track and bars above them.
    std::vector<int32_t> styles;
    for (int32_t i = 0; i < dl.element_count(); ++i) styles.push_back(element_style(dl, i));
    auto find = [&](int32_t style) {
        for (size_t i = 0; i < styles.size(); ++i)
            if (styles[i] == style) return static_cast<int32_t>(i);
        return -1;
    };
    EXPECT_EQ(element_box(dl, 0).r, 253) << "row 0 stripe";
    EXPECT_EQ(styles[1], 344) << "the header's band over it";
    EXPECT_EQ(element_box(dl, 2).r, 240) << "row 1 stripe";
    const int32_t highlight = find(469);
    ASSERT_GE(highlight, 0);
    EXPECT_EQ(styles[static_cast<size_t>(highlight) + 1], 108);
    EXPECT_FLOAT_EQ(element_box(dl, highlight).y0, 3 * 38) << "the slider's row";
    EXPECT_GT(find(172), highlight) << "the slider's track above its highlight";
    EXPECT_GT(find(176), highlight) << "highlighted value bar";
    EXPECT_TRUE(menu->is_cache_valid());
    // Texts: the header caption in style 171, the others in 110 or 111 (the slider's highlighted).
    ASSERT_NE(dl.text_batch, nullptr);
    bool header_caption = false, slider_name = false;
    for (const auto& r : dl.text_batch->elements()) {
        if (r.text == "Options") header_caption = r.colour[0] == 171;
        if (r.text == "Volume") slider_name = r.colour[0] == 111;
    }
    EXPECT_TRUE(header_caption);
    EXPECT_TRUE(slider_name);

    // Script checks: insert positions 1 to count + 1, wrong argument types name the expected type.
    EXPECT_NE(run_error("menu:insert_item(UiLabelItem(), 7)").find("outside 1-6"), std::string::npos);
    run("menu:insert_item(UiLabelItem(), 6)");
    EXPECT_DOUBLE_EQ(number("menu:item_count()"), 6);
    EXPECT_NE(run_error("menu:add_item(root)").find("UiListItem"), std::string::npos);
    EXPECT_NE(run_error("menu:select_random(5)").find("Lcg31"), std::string::npos);
    run("menu:select_random(Lcg31(7))");
    EXPECT_TRUE(truth("menu.selected >= 1 and menu.selected <= 6"));
    EXPECT_TRUE(truth("menu:select_by_name('Volume') and menu.selected == 4 and not menu:select_by_name('None')"));
    run("menu.marked = 3; menu.highlight_mode = UiHighlightMode.steady");
    EXPECT_TRUE(truth("menu.marked == 3 and menu.highlight_mode == UiHighlightMode.steady"));
    run("menu.marked = nil; menu:clear_selection()");
    EXPECT_TRUE(truth("menu.marked == 0 and menu.selected == 0"));
    run("menu:clear_items(); root:dispose()");
    EXPECT_DOUBLE_EQ(number("menu:item_count()"), 0);
}

}  // namespace
