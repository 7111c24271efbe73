// The action icon: its background sprite and icon, and clicks answered only inside the rectangle
// of the last draw, edges included.
#include <gtest/gtest.h>

#include "tests/ui/widgets/widget_fixture.h"
#include "ui/controls/ui_action_icon.h"

namespace {

class ActionIconTest : public WidgetFixture {};

TEST_F(ActionIconTest, ClicksInsideTheDrawnRectangle) {
    run("a = UiActionIcon(env); a:set_layout(0, 10, 0, 20, 0, 40, 0, 30)");
    auto* icon = object<UiActionIcon>("a", g_ui_action_icon_class);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->icon_code, 13);
    EXPECT_TRUE(truth("a:pointer(20, 30, false, false, true) == nil"));  // before the first draw
    context_.atlas[612] = {612 / 1024.0f, 0, 613 / 1024.0f, 1 / 1024.0f};
    icon->draw_content(&context_, nullptr, nullptr);
    const DrawList2D& list = *icon->draw_list;
    ASSERT_GE(list.element_count(), 1);
    const ElementBox back = element_box(list, 0);
    EXPECT_EQ(back.x0, 10);
    EXPECT_EQ(back.y1, 50);
    struct Case {
        float x, y;
        bool click;
        bool handled;
    } cases[] = {
        {50, 50, true, true},     // right and bottom edges
        {10, 20, true, true},     // top-left corner
        {30, 30, false, false},   // inside without the click
        {51, 30, true, false},    // past the right edge
    };
    for (const Case& c : cases) {
        const std::string call = "return a:pointer(" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                 ", false, false, " + (c.click ? "true" : "false") + ")";
        run(call, 1);
        const bool handled = lua_isnumber(L, -1) && lua_tointeger(L, -1) == 19;
        const bool nothing = lua_isnoneornil(L, -1);
        lua_pop(L, 1);
        EXPECT_EQ(handled, c.handled) << call;
        EXPECT_EQ(nothing, !c.handled) << call;
    }
}

}  // namespace
