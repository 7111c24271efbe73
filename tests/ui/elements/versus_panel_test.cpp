// The versus panel: the selection steered by scripted input actions through its bindings, the
// binding rules, and the accent colours and badges its drawing chooses.
#include "ui/elements/versus_panel.h"

#include <gtest/gtest.h>

#include "online/player_service.h"
#include "platform/input/input_actions.h"
#include "tests/ui/widgets/widget_fixture.h"

namespace {

// Answers an event's action for one chosen source: the event carries the action as its input.
class ScriptedActions : public InputActionContext {
public:
    // No action is ever held down, so the panel can react only to events.
    bool action_active(const InputDeviceId&, uint8_t) override { return false; }
    bool event_has_action(const InputDeviceId& source, const InputEvent& event, uint8_t action, float) override {
        // The event's input number is compared with the action itself, so press(7) triggers action
        // 7 and nothing else, and only for a binding whose source index is active_index.
        return source.index == active_index && event.input == action;
    }
    int32_t active_index = 0;
};

InputDeviceId source_with_index(int32_t index) {
    InputDeviceId id = InputDeviceId::with_kind(1);
    id.index = index;
    return id;
}

// Sets up six player records whose source index equals their position, so a binding with
// player_index k listens to source k. Each press() puts one event in owner.input_state and runs
// one update, which makes every step of a test a single frame.
class VersusPanelTest : public WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        for (int32_t i = 0; i < 6; ++i) {
            PlayerServiceRecord r;
            r.input_source = source_with_index(i);
            players_.records.push_back(r);
        }
        env_.set(kPlayerServiceName, &players_);
        env_.set(kUiInputContextName, &actions_);
        run("owner = {}; panel = UiVersusPanel(env, owner); confirmed = {}; changes = 0 "
            "panel.on_confirm = function(i) confirmed[#confirmed + 1] = i end "
            "panel.on_change = function() changes = changes + 1 end "
            "function press(action) owner.input_state = InputEvent(action, 1); panel:update(0.016) end");
        panel_ = object<UiVersusPanel>("panel", g_ui_versus_panel_class);
        ASSERT_NE(panel_, nullptr);
    }
    void TearDown() override {
        // Disposes of the panel while players_ and actions_, whose addresses the environment was
        // given, still exist.
        run("panel:dispose(); panel = nil; owner = nil");
        WidgetFixture::TearDown();
    }
    PlayerService players_;
    ScriptedActions actions_;
    UiVersusPanel* panel_ = nullptr;
};

TEST_F(VersusPanelTest, ForcedToTheReferenceScreen) {
    EXPECT_FLOAT_EQ(panel_->width(), 1920.0f);
    EXPECT_FLOAT_EQ(panel_->height(), 1080.0f);
    EXPECT_EQ(panel_->no_selection, 1);
}

TEST_F(VersusPanelTest, ActionsMoveToggleAndConfirm) {
    run("assert(panel:add_binding{player_index = 0})");
    // Confirming needs neither an option nor selection_enabled.
    run("press(56)");
    EXPECT_TRUE(truth("#confirmed == 1 and confirmed[1] == 0")) << "confirm passes 0 without choice";
    // Three options take indexes 0 to 2, so moves wrap between 2 and 0.
    run("for _, k in ipairs{'a', 'b', 'c'} do panel:add_option(k, 0) end");
    run("press(7)");
    EXPECT_EQ(panel_->no_selection, 1) << "moves need selection_enabled";
    run("panel:set_selection_enabled(true); press(7)");
    EXPECT_EQ(panel_->no_selection, 0);
    EXPECT_EQ(panel_->selected_index, 2) << "right from no choice picks the last option";
    run("press(7)");
    EXPECT_EQ(panel_->selected_index, 0) << "and wraps";
    run("press(6)");
    EXPECT_EQ(panel_->selected_index, 2);
    run("press(4)");
    EXPECT_EQ(panel_->no_selection, 1) << "4 toggles to no choice";
    run("press(6)");
    EXPECT_EQ(panel_->selected_index, 0) << "left from no choice picks option 0";
    run("press(5); press(5)");
    EXPECT_EQ(panel_->no_selection, 0) << "5 toggles too, keeping the choice";
    EXPECT_EQ(panel_->selected_index, 0);
    run("panel:set_selection_enabled(false); press(4)");
    EXPECT_EQ(panel_->no_selection, 0) << "the toggle needs selection_enabled";
    // The move goes from option 0 to 1, so the confirmation passes 1 + 1 = 2. It is the second
    // entry, after the 0 from the start.
    run("panel:set_selection_enabled(true); press(7); press(56)");
    EXPECT_TRUE(truth("confirmed[2] == 2")) << "option k passes k + 1";
    // Five moves and three toggles got through. The move and the toggle pressed while selection
    // was disabled do not count, nor do the confirmations.
    EXPECT_DOUBLE_EQ(number("changes"), 8);
    // Only the bound source's actions count, and no input state counts as no action.
    actions_.active_index = 3;
    run("press(7)");
    EXPECT_EQ(panel_->selected_index, 1);
    actions_.active_index = 0;
    run("owner.input_state = nil; panel:update(0.016)");
    EXPECT_EQ(panel_->selected_index, 1);
    // Thirteen presses and one direct update make 14, each adding 0.016 s as 16000 microseconds.
    // Updates that changed nothing count as well.
    EXPECT_EQ(panel_->elapsed_us, 14 * 16000) << "whole microseconds per update";
    // The assignment itself is accepted; the error comes only when a confirmation tries to call
    // the value.
    run("panel.on_confirm = 5");
    EXPECT_NE(run_error("press(56)").find("function"), std::string::npos);
}

TEST_F(VersusPanelTest, BindingsRefuseDuplicatesAndAFifth) {
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(truth("panel:add_binding{player_index = " + std::to_string(i) + "} ~= nil"));
    // A refusal returns nil and raises no error, so scripts have to check the result.
    EXPECT_TRUE(truth("panel:add_binding{player_index = 4} == nil")) << "a fifth is refused";
    EXPECT_TRUE(truth("panel:add_binding{player_index = 1} == nil"));
    EXPECT_TRUE(truth("panel:add_binding{player_index = 99} == nil")) << "no such record";
    EXPECT_TRUE(truth("panel:add_binding{} == nil")) << "no source";
    EXPECT_EQ(panel_->binding_count, 4);
    run("b = nil");
    // A binding without a player is never dropped; one whose player has gone is.
    ActiveDeviceEntry entry{5, 1};
    // Player 5 has an active device entry and player 6 has none. Of the four bindings, 0 and 3
    // have no player and stay, 1 stays through the entry, and 2 is dropped.
    players_.records[2].device = &entry;
    players_.active_devices.entries.push_back(&entry);
    panel_->bindings[1].player_id = 5;
    panel_->bindings[2].player_id = 6;
    panel_->update(0.0f);
    ASSERT_EQ(panel_->binding_count, 3);
    EXPECT_EQ(panel_->bindings[1].player_id, 5);
    // Filling the gap with the last binding changes the order, so an index into bindings may name
    // another one after an update.
    EXPECT_EQ(panel_->bindings[2].input_source.index, 3) << "the last moved into the dropped place";
    // An entry still in the list but no longer active counts as gone, so binding 1 is dropped too.
    entry.active = 0;
    panel_->update(0.0f);
    EXPECT_EQ(panel_->binding_count, 2);
    // Option numbers start at 1 and number n sets bit n - 1, so 1 and 3 give 1 + 4 = 5. There is
    // room again because two bindings were dropped.
    run("panel:clear_options(); assert(panel:add_binding{player_index = 5, options = {1, 3}}.option_mask == 5)");
}

TEST_F(VersusPanelTest, AccentColoursAndBadges) {
    // Variants 0 to 2 pick consecutive style words, so 2 gives 469 + 2 and 475 + 2. A negative
    // variant falls back to 0, but one above 2 gets no style colour instead of the nearest.
    const struct {
        int32_t variant;
        uint32_t accent, locked;
    } cases[] = {
        {0, test_style_word(469), test_style_word(475)},
        {2, test_style_word(471), test_style_word(477)},
        {-3, test_style_word(469), test_style_word(475)},
        {3, kUiNoStyleColour, kUiNoStyleColour},
        {1000, kUiNoStyleColour, kUiNoStyleColour},
    };
    for (const auto& c : cases) {
        // Changed between draws with no other call, so drawing has to read the variant afresh each
        // time.
        players_.records[0].nested.colour_variant = c.variant;
        ScissorStack scissor;
        panel_->draw_content(&context_, &scissor, nullptr);
        EXPECT_EQ(panel_->accent_colour, c.accent) << c.variant;
        EXPECT_EQ(panel_->accent_colour_locked, c.locked) << c.variant;
        EXPECT_EQ(panel_->option_colour, 0xFFF0F0F0u);
    }
    // Numbers 1 to 4 show themselves, with styles 392 to 395. Everything outside that range, 0 and
    // negatives included, shares the dashes and style 396.
    const struct {
        int32_t n, style;
        const char* text;
    } badges[] = {{1, 392, "1"}, {4, 395, "4"}, {0, 396, "--"}, {5, 396, "--"}, {-1, 396, "--"}};
    for (const auto& b : badges) {
        char text[16];
        UiVersusPanel::badge_text(b.n, text, sizeof text);
        EXPECT_STREQ(text, b.text) << b.n;
        EXPECT_EQ(UiVersusPanel::badge_style(b.n), b.style) << b.n;
    }
    // A row-1 badge of -1 shows only when the other side's row 1 and this side's row 0 are set.
    run("panel:set_badges(1, 2, -1); panel:set_badges(2, 3, 1)");
    // The arguments are side, row 0, row 1. Side 1 has 2 in row 0 and side 2 has 1 in row 1, so
    // the -1 in side 1's row 1 is shown.
    EXPECT_TRUE(panel_->row1_badge_shown(true));
    run("panel:set_badges(1, -1, -1)");
    // Side 1's own row 0 is now unset, which hides the badge although side 2 is unchanged.
    EXPECT_FALSE(panel_->row1_badge_shown(true));
    run("panel:set_badges(1, 2, -1); panel:set_badges(2, 3, -1)");
    // With row 1 unset on both sides, neither shows a badge.
    EXPECT_FALSE(panel_->row1_badge_shown(true));
    EXPECT_FALSE(panel_->row1_badge_shown(false));
    run("panel:set_name(1, 'left side'); panel:set_show_details(true)");
    // The name is stored in capitals when it is set, before any drawing.
    EXPECT_STREQ(panel_->left_name->c_str(), "LEFT SIDE");
    ScissorStack scissor;
    panel_->invalidate();
    panel_->draw_content(&context_, &scissor, nullptr);
    EXPECT_GT(panel_->draw_list->element_count(), 0);
    // The plate sits at 780 on a 1080-high reference, scaled to the panel's height; here both are
    // 1080, so the result is 780.
    EXPECT_FLOAT_EQ(panel_->plate_top, 1080.0f * 780.0f / 1080.0f);
}

}  // namespace
