// Timed panels: the clock digits, the show/open/hide/close cycle with the view's animations, the
// script handler and the completion command, the mode; and the registry that keeps panels by name
// (select, hide, forwarding to the current panel, the entry limit) with its script class.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "objects/program/fw_element.h"
#include "script/binding/fatal_error.h"
#include "script/binding/script_state.h"
#include "tests/support/script_fixture.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/timed_panels.h"

namespace {

using Names = std::vector<std::string>;
using Panel = ViewModelTimedPanel;

// Takes over the creation reference, so the pointer returned is the only owner until a registry, a
// cache or another pointer adds its own.
FwPtr<Panel> new_panel() { return FwPtr<Panel>::adopt(fw_new<Panel>()); }
std::string str(const FwString& s) { return std::string(s.c_str(), s.length); }
// Digits in display order, so that 2 minutes 5 seconds reads as 0, 2, 0, 5.
Names clock_of(const Panel& p) {
    return {str(p.minutes_tens), str(p.minutes_units), str(p.seconds_tens), str(p.seconds_units)};
}

TEST(TimedPanel, ClockDigits) {
    auto p = new_panel();
    ChangeLog log;
    log.watch(p.get());
    const struct {
        float seconds;
        Names digits;
    } cases[] = {{125.9f, {"0", "2", "0", "5"}},   {6000.0f, {"9", "9", "0", "0"}}, {59.99f, {"0", "0", "5", "9"}},
                 {-125.0f, {"0", "-2", "0", "-5"}}, {-0.5f, {"0", "0", "0", "0"}},  {671.0f, {"1", "1", "1", "1"}}};
    for (const auto& c : cases) {
        // The fraction is dropped towards zero: 125.9 counts as 125, and -0.5 as 0. Minutes stop
        // at 99, so 6000 seconds, which is 100 minutes, shows 99 and 00. A negative time carries
        // its sign on the units digits: -125 gives 0, -2, 0, -5.
        p->set_clock(c.seconds);
        EXPECT_EQ(clock_of(*p), c.digits) << c.seconds;
        // All four names are raised on each call, even for a digit that stays the same, as the
        // tens of minutes do between -125 and -0.5.
        EXPECT_EQ(log.take(), (Names{Panel::kMinutesTensMember, Panel::kMinutesUnitsMember, Panel::kSecondsTensMember,
                                     Panel::kSecondsUnitsMember}));
    }
}

TEST(TimedPanel, ModeTextAndNotifications) {
    auto p = new_panel();
    // No text table is loaded: the key's lookup reports it missing.
    EXPECT_EQ(str(p->mode_text), "MISSING:PNL_MODE");
    ChangeLog log;
    log.watch(p.get());
    // Both states are switched on by hand so that the difference between the modes shows: mode off
    // leaves them alone, mode on turns them off.
    p->state_a = p->state_b = Panel::kOn;
    p->set_mode(false);
    EXPECT_EQ(str(p->mode_text), "MISSING:PNL_MODE");
    EXPECT_EQ(log.take(), (Names{Panel::kModeMember, Panel::kAltTextMember, Panel::kModeTextBMember, Panel::kModeOnMember}));
    EXPECT_EQ(p->state_a, Panel::kOn);
    p->set_mode(true);
    EXPECT_EQ(str(p->mode_text), std::string("MISSING:PNL_MODE ") + Panel::kAltTextSecond);
    // Turning the mode on raises the two states and the mode text first, then the same four names
    // as turning it off.
    EXPECT_EQ(log.take(), (Names{Panel::kStateAMember, Panel::kStateBMember, Panel::kModeTextMember, Panel::kModeMember,
                                 Panel::kAltTextMember, Panel::kModeTextBMember, Panel::kModeOnMember}));
    EXPECT_EQ(p->state_a, Panel::kOff);
    EXPECT_TRUE(p->get_mode_on());
    // The panel's own alternative text is the first one here, although the mode text has just been
    // built with the second.
    EXPECT_EQ(std::string(p->get_alt_text()), Panel::kAltTextFirst);
    p->toggle_alt_text();
    EXPECT_EQ(std::string(p->get_alt_text()), Panel::kAltTextSecond);
}

// A loaded view with the two animations as resources of its root.
struct View {
    // The root holds the only lasting references to both storyboards. The constructor releases its
    // own after adding them, so the plain pointers open and close stay valid only as long as the
    // root does.
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    FwStoryboard* open = fw_new<FwStoryboard>();
    FwStoryboard* close = fw_new<FwStoryboard>();
    View() {
        root->add_resource(Panel::kOpenAnimation, open);
        root->add_resource(Panel::kCloseAnimation, close);
        open->release();
        close->release();
    }
};

// Records the argument of each execution in order. The pointers are not owned.
struct CommandLog {
    std::vector<FwObject*> arguments;
    void on_execute(FwObject* argument) { arguments.push_back(argument); }
};

TEST(TimedPanel, ShowOpenHideCloseCycle) {
    NamedResourceCache cache;
    View view;
    auto p = new_panel();
    // Does by hand what the registry's add_panel does, linking panel and cache entry to each
    // other, then completes the entry with the view so that the animations can be found.
    NamedResourceCacheEntry* entry = cache.add_entry("views/score", p.get(), TimedPanelRegistry::kCacheList, 0);
    cache.complete(entry, view.root.get());
    p->resource_entry = entry;
    CommandLog done;
    p->forward_command = FwPtr<FwCommand>::adopt(fw_new<FwCommand>(FwCommandDelegate::member<&CommandLog::on_execute>(&done)));
    p->set_visible(false);
    p->panel_text_a.assign("runs", 4);
    ChangeLog log;
    log.watch(p.get());

    // A panel that is not shown ignores hide, so its text must survive; a real hide clears it, as
    // checked further down.
    p->hide();  // ready: nothing
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(str(p->panel_text_a), "runs");

    // Showing moves the state from 1 to 2 and the phase to opening. The open animation is started
    // only by the open step that follows.
    p->show();
    EXPECT_EQ(p->state, 2);
    EXPECT_EQ(p->phase, Panel::kOpening);
    EXPECT_TRUE(p->get_visible());
    EXPECT_EQ(p->state_a, Panel::kOn);
    EXPECT_EQ(p->state_b, Panel::kOn);
    Names shown = log.take();
    ASSERT_GE(shown.size(), 2u);
    // Only the last two names are fixed. Whatever show raises before them is left open, so the
    // test does not depend on that order.
    EXPECT_EQ((Names{shown.end() - 2, shown.end()}), (Names{Panel::kStateAMember, Panel::kStateBMember}));
    p->show();  // shown already: nothing
    EXPECT_TRUE(log.take().empty());

    p->open_step();
    EXPECT_EQ(p->phase, Panel::kSettled);
    EXPECT_TRUE(view.open->active);
    EXPECT_FALSE(view.close->active);

    // The close step counts only in the closing phase. Here the panel is settled, so the state
    // stays 2 and the command does not run.
    p->close_step(nullptr);  // not closing: nothing
    EXPECT_EQ(p->state, 2);
    EXPECT_TRUE(done.arguments.empty());

    // Gives hide some digits to clear. The notifications of this call are then thrown away so that
    // the next check sees those of hide alone.
    p->set_clock(61.0f);
    log.take();
    p->hide();
    EXPECT_EQ(p->phase, Panel::kClosing);
    // The text and the four digits are emptied as well, but no names of their own are raised for
    // them.
    EXPECT_EQ(log.take(), (Names{ViewModelBase::kHandlerPulseMember, ViewModelBase::kHandlerPulseMember,
                                 Panel::kStateCMember, Panel::kStateAMember, Panel::kStateBMember}));
    EXPECT_EQ(p->state_a, Panel::kOff);
    EXPECT_EQ(str(p->panel_text_a), "");
    EXPECT_EQ(clock_of(*p), (Names{"", "", "", ""}));

    FwObject* argument = p.get();
    // Ends the cycle: the state returns to 1, the close animation starts, and the step's argument
    // is passed on unchanged to the forward command.
    p->close_step(argument);
    EXPECT_EQ(p->state, 1);
    EXPECT_EQ(p->phase, Panel::kSettled);
    EXPECT_TRUE(view.close->active);
    EXPECT_EQ(done.arguments, (std::vector<FwObject*>{argument}));
    EXPECT_FALSE(p->get_visible());
    EXPECT_EQ(log.take().front(), ViewModelBase::kStateMember);
    // The command points at the log on this stack frame, which is destroyed before the panel, so
    // it is dropped first. The entry pointer is cleared before the cache that owns the entry is
    // emptied.
    p->forward_command.reset();
    p->resource_entry = nullptr;
    cache.clear();
}

TEST(TimedPanelRegistry, SelectHideAndForward) {
    NamedResourceCache cache;
    TimedPanelRegistry registry(&cache);
    registry.add_panel(NameArg("score"), "views/score", 2);
    registry.add_panel(NameArg("clock"), "views/clock", 1);
    ASSERT_EQ(cache.list(TimedPanelRegistry::kCacheList).size(), 2u);
    // The clock was added second but has order 1 against the score's 2, so it comes first in the
    // list.
    EXPECT_EQ(std::string(cache.list(3)[0]->name->c_str()), "views/clock");  // ordered by order
    TimedPanelRegistry::SlotValue* score = registry.find(NameArg("score"));
    ASSERT_NE(score, nullptr);
    Panel* panel = score->panel;
    EXPECT_EQ(panel->state, 1);
    EXPECT_FALSE(panel->get_visible());
    EXPECT_EQ(score->entry->source, panel);
    EXPECT_EQ(panel->resource_entry, score->entry);
    EXPECT_EQ(panel->ref_count(), 2);  // the registry's and the cache's

    // Unknown names: nothing.
    registry.select(NameArg("nothing"));
    EXPECT_EQ(registry.current_panel, nullptr);
    EXPECT_FALSE(registry.is_settled(NameArg("nothing")));
    registry.set_clock(30.0f);  // no current panel

    registry.select(NameArg("score"));
    EXPECT_EQ(registry.current_panel, panel);
    EXPECT_EQ(registry.current_entry, score->entry);
    EXPECT_FALSE(registry.is_settled(NameArg("score")));  // opening until its open step
    // Called by hand, as nothing else in this test finishes the opening; until then is_settled is
    // false.
    panel->open_step();
    EXPECT_TRUE(registry.is_settled(NameArg("score")));
    registry.set_clock(75.0f);
    EXPECT_EQ(clock_of(*panel), (Names{"0", "1", "1", "5"}));
    const Name runs("runs");
    registry.set_text_a(runs.get());
    EXPECT_EQ(str(panel->panel_text_a), "runs");
    registry.set_state_c(true);
    EXPECT_EQ(panel->state_c, Panel::kOn);
    registry.toggle_alt_text();
    EXPECT_EQ(panel->alt_text_on, 0);

    // Already active: neither shown again nor made current.
    ChangeLog log;
    // Watches the score panel from before the clock is selected, so the empty log below also shows
    // that selecting one panel does not touch another that is already shown.
    log.watch(panel);
    registry.select(NameArg("clock"));
    Panel* clock = registry.current_panel;
    EXPECT_NE(clock, panel);
    registry.select_if_inactive(NameArg("score"));
    EXPECT_EQ(registry.current_panel, clock);
    EXPECT_TRUE(log.take().empty());

    // Closes each shown panel, not just the current one: the score is closed although the clock
    // had become current.
    registry.hide_all();
    EXPECT_EQ(registry.current_panel, nullptr);
    EXPECT_EQ(panel->phase, Panel::kClosing);
    EXPECT_EQ(clock->phase, Panel::kClosing);
    EXPECT_FALSE(panel->get_visible());
    log.take();
    // With no current panel the forwarding calls and hide_current do nothing. The score's digits
    // stay empty, as the hide left them.
    registry.set_clock(10.0f);
    registry.set_state_a(true);
    registry.hide_current();
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(str(panel->seconds_units), "");
}

TEST(TimedPanelRegistry, SameNameTwiceKeepsTheSecondPanel) {
    NamedResourceCache cache;
    TimedPanelRegistry registry(&cache);
    registry.add_panel(NameArg("score"), "views/a", 0);
    // Takes a reference of its own, so the replaced panel can still be examined after the registry
    // has let go of it.
    FwPtr<Panel> first(registry.find(NameArg("score"))->panel);
    registry.add_panel(NameArg("score"), "views/b", 0);
    EXPECT_EQ(registry.count(), 1);
    TimedPanelRegistry::SlotValue* v = registry.find(NameArg("score"));
    EXPECT_NE(v->panel, first.get());
    EXPECT_EQ(std::string(v->entry->name->c_str()), "views/b");
    // Replacing a name does not remove the first panel's entry from the cache, which goes on
    // holding that panel until the cache is cleared.
    EXPECT_EQ(first->ref_count(), 2);  // the test's and the cache's: the registry let go of it
    registry.clear();
    EXPECT_EQ(registry.count(), 0);
    EXPECT_EQ(registry.find(NameArg("score")), nullptr);
    cache.clear();
}

TEST(TimedPanelRegistry, NewNamePastTheLimitStops) {
    NamedResourceCache cache;
    TimedPanelRegistry registry(&cache, 2);
    registry.add_panel(NameArg("a"), "v", 0);
    registry.add_panel(NameArg("b"), "v", 0);
    // A full registry still accepts a name it already holds, since replacing takes no new slot.
    EXPECT_TRUE(registry.can_add(NameArg("a")));
    EXPECT_FALSE(registry.can_add(NameArg("c")));
    // Past the limit the C++ call ends the process, so a caller must ask can_add first. The death
    // test runs the call in a child process and leaves this one running.
    EXPECT_DEATH(registry.add_panel(NameArg("c"), "v", 0), "");
}

TEST(TimedPanelRegistry, ConcurrentForwardingIsSerialised) {
    NamedResourceCache cache;
    TimedPanelRegistry registry(&cache);
    registry.add_panel(NameArg("score"), "views/score", 0);
    registry.select(NameArg("score"));
    Panel* panel = registry.current_panel;
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) {
        threads.emplace_back([&registry, k] {
            for (int i = 0; i < 200; ++i) {
                // Thread k writes k minutes and k seconds, for example 183 seconds for k = 3,
                // which shows as 3 and 3. Digits mixed from two threads' writes could differ.
                registry.set_clock(static_cast<float>(60 * k + k));
                registry.toggle_alt_text();
            }
        });
    }
    // The panel is read without a lock below, so all threads must have finished first.
    for (std::thread& t : threads) t.join();
    // Each clock write is whole: minutes and seconds come from the same call.
    const std::string m = str(panel->minutes_units);
    EXPECT_EQ(m, str(panel->seconds_units));
    // An even number of toggles brings the flag back to its starting value of 1; a lost one could
    // leave it at 0.
    EXPECT_EQ(panel->alt_text_on, 1);  // 800 toggles
}

class PanelScripts : public ScriptFixture {};

TEST_F(PanelScripts, AScriptDrivesPanelsThroughTheRegistry) {
    NamedResourceCache cache;
    // Room for three: the script adds two, a later call fills the last place, and the one after
    // that must be refused.
    TimedPanelRegistry registry(&cache, 3);
    push_timed_panel_registry(L, &registry);
    lua_setglobal(L, "panels");
    // The setters all reach the score, which is current at that point. The clock is not active
    // yet, so select_if_inactive makes it current, and hide_current then closes the clock while
    // the score keeps its text and digits.
    run(R"(
        panels:add_panel("score", "views/score", 4)
        panels:add_panel("clock", "views/clock", 1)
        panels:select("score")
        settled = panels:is_settled("score")
        panels:set_clock(125.9)
        panels:set_text_a("Runs")
        panels:set_text_b("Wickets")
        panels:set_state_c(true)
        panels:set_mode(true)
        panels:toggle_alt_text()
        panels:select_if_inactive("clock")
        panels:hide_current()
    )");
    // Read by the script right after select, while the panel is still opening.
    EXPECT_FALSE(truth("settled"));
    Panel* clock = registry.find(NameArg("clock"))->panel;
    Panel* score = registry.find(NameArg("score"))->panel;
    EXPECT_EQ(registry.current_panel, clock);
    EXPECT_EQ(clock->phase, Panel::kClosing);
    EXPECT_EQ(str(score->panel_text_b), "Wickets");
    EXPECT_EQ(clock_of(*score), (Names{"0", "2", "0", "5"}));
    EXPECT_EQ(score->mode, Panel::kOn);
    EXPECT_EQ(score->alt_text_on, 0);
    run("panels:hide_all()");
    EXPECT_EQ(registry.current_panel, nullptr);
    // The score is now closing, which does not count as settled any more than opening does.
    EXPECT_FALSE(truth("panels:is_settled('score')"));
    // One more name past the limit is refused as a script error; nothing is made.
    run("panels:add_panel('extra', 'views/x', 0)");
    const std::string error = run_error("panels:add_panel('more', 'views/y', 0)");
    EXPECT_NE(error.find("no room"), std::string::npos) << error;
    EXPECT_EQ(registry.count(), 3);
    // The refusal comes before anything is put in the cache, so its list stays as long as the
    // registry.
    EXPECT_EQ(cache.list(TimedPanelRegistry::kCacheList).size(), 3u);
    run("panels:add_panel('score', 'views/z', 0)");  // a name already present still fits
    EXPECT_NE(run_error("panels:select({})").find("string"), std::string::npos);
    // The registry goes first, then the cache that holds the other reference to each panel.
    registry.clear();
    cache.clear();
}

// A panel made by a script works without a registry, a cache entry or a view, as long as only its
// setters are used.
TEST_F(PanelScripts, APanelOfItsOwn) {
    run(R"(
        p = ViewModelTimedPanel()
        p:set_text_a("Over")
        p:set_clock(6000)
        p:set_state_a(true)
        p:set_state_b(false)
        p:set_mode(false)
    )");
    // The pointer is borrowed from the script global p, which keeps the panel alive during the
    // checks.
    lua_getglobal(L, "p");
    auto* p = static_cast<Panel*>(
        static_cast<FwObject*>(LuaBinding::to_native(L, &g_view_model_timed_panel_class.descriptor, -1, nullptr)));
    lua_pop(L, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(str(p->panel_text_a), "Over");
    EXPECT_EQ(clock_of(*p), (Names{"9", "9", "0", "0"}));
    EXPECT_EQ(p->state_a, Panel::kOn);
    EXPECT_EQ(p->state_b, Panel::kOff);
    EXPECT_EQ(p->mode, Panel::kOff);
    EXPECT_NE(run_error("p:set_clock('soon')").find("number"), std::string::npos);
}

}  // namespace
