// A screen made from a script with every panel of this module and the frames, value panel and
// credits roll under one root, updated and drawn through the tree; each records its own list.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "game/records/match_state.h"
#include "tests/ui/widgets/widget_fixture.h"
#include "ui/elements/ui_containers.h"
#include "ui/widgets/ui_item_list.h"
#include "vector/draw_list_2d.h"

// Runs a whole screen through one root node: a script builds the panels, advances them for three
// seconds, and C++ then draws the tree with a single call. Each panel sits both under the root and
// in the Lua table w, which is how the C++ half finds it again by name. The order matters at both
// ends: textures are marked loaded before the draw, and the nodes are disposed of before the
// texture service goes away.
extern LuaBoundClass g_match_state_class;

namespace {

using PanelScreenTest = WidgetFixture;

TEST_F(PanelScreenTest, ScriptScreenRecordsEachPanel) {
    TestTextureService textures;
    env_.set(kEnvTextureService, &textures);
    const float s = 1.0f / 2048.0f;
    // These sprites share one 16/2048 square, so the test can tell that something was recorded but
    // not which sprite it was.
    for (int32_t n : {6, 21, 22, 23, 53, 55, 56, 70, 71, 72, 75, 78, 79}) context_.atlas[n] = {0, 0, 16 * s, 16 * s};
    // A match state with two sides for the banner.
    auto match = std::make_unique<MatchState>();
    // The team ids end up in the picture names: 11 and 22 are requested as side_picture_11 and
    // side_picture_22, the names loaded before the draw.
    match->sides[0].team_id = 11;
    match->sides[1].team_id = 22;
    std::snprintf(match->text32, sizeof match->text32, "%s", "Visitors");
    LuaBinding::push_object(L, &g_match_state_class.descriptor, match.get());
    lua_setglobal(L, "match");
    // The loop makes 12 steps of 0.25, exactly the 3 given to the countdown, and 0.25 adds up
    // without rounding, so is_expired holds right at the limit. The bar is ticked by its own call
    // beside root:update.
    run(R"(
        root = UiSprite(env); root:set_layout(0, 0, 0, 0, 0, 1920, 0, 1080)
        w = {}
        local function add(name, node) w[name] = node; root:add_child(node); return node end
        local stats = add('stats', UiStatsOverview(env)); stats:set_layout(0, 0, 0, 0, 0, 900, 0, 500)
        stats:set_level(env, 12, 30, 100)
        stats:set_stats(env, {valid = true, score = 150, count_a = 4, first_section_key = 'A', second_section_key = 'B'})
        local bar = add('countdown', UiCountdownBar(env)); bar:set_layout(0, 1000, 0, 0, 0, 0, 0, 0)
        bar.clock_format = true; bar:start(3)
        add('border', UiBorderFrame(env)):set_layout(0, 1000, 0, 100, 0, 200, 0, 80)
        add('outline', UiOutlineFrame(env)):set_layout(0, 1250, 0, 100, 0, 200, 0, 80)
        add('outer', UiOuterFrame(env)):set_layout(0, 1500, 0, 100, 0, 200, 0, 80)
        local value = add('value', UiValuePanel(env)); value:set_layout(0, 1000, 0, 300, 0, 400, 0, 0)
        value:set_row('Strike rate', '131.4')
        local flank = add('flanked', UiFlankedLabel(env)); flank:set_layout(0, 1000, 0, 400, 0, 400, 0, 40)
        flank:set_text('Player of the match')
        add('pulse', UiPulsingSprite(env, 0.2, 1, 0.9, 1.1, 0.5, 0.2, 0.5, 0.3)):set_layout(0, 1500, 0, 400, 0, 0, 0, 0)
        local icon = add('state', UiStateIcon(env)); icon:set_layout(0, 1600, 0, 500, 0, 64, 0, 64)
        icon:set_images('on', 'off'); icon:select_image(false, true)
        local content = add('content', UiContentBox(env)); content:set_layout(0, 1000, 0, 600, 0, 300, 0, 100)
        content:fit_content(); content:centre_content()
        local text = add('textbox', UiTextBox(env)); text:set_layout(0, 1000, 0, 700, 0, 300, 0, 40)
        text:set_text('Close of play')
        local roll = add('roll', UiCreditsRoll(env)); roll:set_layout(0, 0, 0, 600, 0, 600, 0, 400)
        roll:add_text('Producer', 5, 30); roll:add_image('logo', 32)
        assert(roll:start(200) > 0)
        local banner = add('banner', UiMatchBanner(env)); banner:set_layout(0, 1000, 0, 800, 0, 400, 0, 80)
        banner:load_entries(match)
        for i = 1, 12 do root:update(0.25); w.countdown:tick(0.25) end
        assert(w.countdown:is_expired())
    )");
    // The banner records nothing until both side pictures are ready, so without these loads its
    // cache would stay invalid and the loop below would fail.
    textures.load("logo");
    textures.load("side_picture_11");
    textures.load("side_picture_22");
    ScissorStack scissor;
    auto* root = object<UiNode>("root", g_ui_node_class);
    ASSERT_NE(root, nullptr);
    root->draw(&scissor, nullptr);
    for (const char* name : {"stats", "border", "outline", "outer", "value", "flanked", "pulse", "roll", "countdown", "banner"}) {
        auto* node = object<UiNode>((std::string("w.") + name).c_str(), g_ui_node_class);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_TRUE(node->is_cache_valid()) << name;
        // For these two only the valid cache is required, as texts go to the text batch and do not
        // add to element_count.
        const bool texts_only = std::string(name) == "stats" || std::string(name) == "roll";
        if (!texts_only) {
            EXPECT_GT(node->draw_list->element_count(), 0) << name << " records its elements";
        }
    }
    auto* icon = object<UiStateIcon>("w.state", g_ui_state_icon_class);
    // select_image(false, true) in the script must end on the second image. The element is counted
    // on the child node because the child draws the picture, which is why 'state' is not in the
    // loop above.
    EXPECT_EQ(icon->child_node->image, icon->second_image);
    EXPECT_EQ(icon->child_node->draw_list->element_count(), 1);
    // dispose comes first, then the globals are dropped and collected, so that the reference
    // counts below are final. The second collection picks up what finalizers of the first let go.
    run("root:dispose(); root = nil; w = nil; match = nil");
    run("collectgarbage(); collectgarbage()");
    EXPECT_EQ(textures.references("on"), 0);
    EXPECT_EQ(textures.references("logo"), 0);
    EXPECT_EQ(textures.references("side_picture_11"), 0);
    // textures is local to this test while env_ belongs to the fixture, so the pointer is cleared
    // before it would dangle.
    env_.set(kEnvTextureService, nullptr);
}

}  // namespace
