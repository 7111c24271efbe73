// The scrolling ticker on storyboards that the test completes: the scroll duration, progress
// moving the panel, rotation of the displayed list, draining, the finished event, the start
// delay, and the faults handled soundly (no speed, no displayed list).
#include <gtest/gtest.h>

#include <vector>

#include "objects/core/fw_assert.h"
#include "ui/viewmodels/selector_controls.h"
#include "ui/viewmodels/ticker_control.h"

namespace {

struct TickerRig {
    FwPtr<FwCustomControlB> ticker = FwPtr<FwCustomControlB>::adopt(static_cast<FwCustomControlB*>(fw_custom_control_b_create()));
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    FwOffsetStackPanel* panel = fw_new<FwOffsetStackPanel>();
    std::vector<FwPtr<FwObject>> keep;
    FwPtr<FwCollection> source = FwPtr<FwCollection>::adopt(fw_new<FwCollection>());
    int finished = 0;
    void on_finished(FwObject*, void* args) {
        EXPECT_EQ(static_cast<FwControlEventArgs*>(args)->source, ticker.get());
        // The list is already empty when the event is raised.
        FwCollection* shown = ticker->displayed_items();
        EXPECT_TRUE(!shown || shown->count() == 0);
        finished += 1;
    }
    explicit TickerRig(int items, bool with_panel = true) {
        if (with_panel) {
            fw_element_set_name(panel, FwCustomControlB::kPanelPart);
            root->add_child(panel);
            for (int i = 0; i < 2; ++i) {
                FwElement* row = fw_new<FwElement>();
                row->set_size(300.0f, 20.0f);
                panel->add_child(row);
                row->release();
            }
        }
        panel->release();
        ticker->component_root = root.get();
        ticker->on_template_applied();
        for (int i = 0; i < items; ++i) {
            keep.push_back(FwPtr<FwObject>::adopt(fw_new<FwPropertyObject>()));
            source->add(keep.back().get());
        }
        fw_event_add_handler(ticker.get(), &g_fw_event_ticker_finished, FwRoutedHandler::member<&TickerRig::on_finished>(this));
    }
    ~TickerRig() {
        fw_event_remove_handler(ticker.get(), &g_fw_event_ticker_finished, FwRoutedHandler::member<&TickerRig::on_finished>(this));
        ticker->component_root = nullptr;
    }
    void start() {
        FwValue::set_object(ticker.get(), g_fw_prop_ticker_items_source, source.get());
        FwValue::set_bool(ticker.get(), g_fw_prop_ticker_running, true);
    }
    bool running() { return FwValue::get_bool(ticker.get(), g_fw_prop_ticker_running); }
    int64_t duration() {
        return FwProgramValue::get_duration(ticker->animation.get(), g_fw_prop_animation_duration).span.ticks;
    }
    float offset() { return FwValue::get_float(panel, g_fw_prop_scroll_offset); }
    uint32_t shown() {
        FwCollection* c = ticker->displayed_items();
        return c ? c->count() : 0;
    }
    // Runs the scroll storyboard to its end.
    void complete_scroll() { ticker->scroll_timeline->advance(duration()); }
};

TEST(Ticker, OneItemScrollsOnceThenFinishes) {
    TickerRig rig(1);
    rig.start();
    EXPECT_TRUE(rig.ticker->scroll_timeline->active);
    // 20 units at the default 50 a second: 400 ms in 100-ns ticks.
    EXPECT_EQ(rig.duration(), 4'000'000);
    rig.ticker->scroll_timeline->advance(2'000'000);
    EXPECT_FLOAT_EQ(rig.offset(), -10.0f);  // progress one half of the first item's height
    rig.ticker->scroll_timeline->advance(2'000'000);
    EXPECT_EQ(rig.finished, 1);
    EXPECT_FALSE(rig.running());
    EXPECT_EQ(rig.shown(), 0u);  // the guard kept the stop from refilling
    EXPECT_FALSE(rig.ticker->scroll_timeline->active);
    // Stopping by hand refills and resets the offset.
    FwValue::set_bool(rig.ticker.get(), g_fw_prop_ticker_running, true);
    FwValue::set_bool(rig.ticker.get(), g_fw_prop_ticker_running, false);
    EXPECT_EQ(rig.shown(), 1u);
    EXPECT_FLOAT_EQ(rig.offset(), 0.0f);
    EXPECT_EQ(rig.finished, 1);
}

TEST(Ticker, SixtyItemsShowFiftyOneAndRotate) {
    TickerRig rig(60);
    rig.start();
    EXPECT_EQ(rig.shown(), 51u);
    FwCollection* shown = rig.ticker->displayed_items();
    EXPECT_EQ(shown->at(50), rig.keep[50].get());
    rig.complete_scroll();
    EXPECT_EQ(rig.shown(), 51u);
    EXPECT_EQ(rig.ticker->displayed_items()->at(0), rig.keep[1].get());
    EXPECT_EQ(rig.ticker->displayed_items()->at(50), rig.keep[51].get());
    int completions = 1;
    while (rig.running() && completions < 200) {
        rig.complete_scroll();
        ++completions;
        if (completions == 9) {
            EXPECT_EQ(rig.ticker->displayed_items()->at(50), rig.keep[59].get());
        }
        if (completions == 10) {
            EXPECT_EQ(rig.shown(), 50u);  // the source is used up: the list drains
        }
    }
    EXPECT_EQ(completions, 60);
    EXPECT_EQ(rig.finished, 1);
}

TEST(Ticker, DurationsAndProgressAtRest) {
    const struct {
        float height, speed;
        int64_t ticks;
    } cases[] = {{20.0f, 50.0f, 4'000'000}, {33.0f, 7.0f, 47'140'000}, {1.0f, 3000.0f, 0}};
    for (const auto& c : cases) {
        TickerRig rig(2);
        rig.panel->child_at(0)->set_size(300.0f, c.height);
        FwValue::set_float(rig.ticker.get(), g_fw_prop_ticker_speed, c.speed);
        rig.start();
        EXPECT_EQ(rig.duration(), c.ticks) << c.height << " / " << c.speed;
    }
    TickerRig rig(2);
    rig.start();
    FwValue::set_float(rig.panel, g_fw_prop_scroll_offset, -7.0f);
    FwValue::set_float(rig.ticker.get(), g_fw_prop_ticker_progress, 0.5f);
    EXPECT_FLOAT_EQ(rig.offset(), -10.0f);
    FwValue::set_float(rig.panel, g_fw_prop_scroll_offset, -7.0f);
    FwValue::set_float(rig.ticker.get(), g_fw_prop_ticker_progress, kTickerRestProgress);
    EXPECT_FLOAT_EQ(rig.offset(), -7.0f);
}

TEST(Ticker, StartDelaySetsRunningUnlessRunningComesFirst) {
    TickerRig rig(3);
    FwValue::set_object(rig.ticker.get(), g_fw_prop_ticker_items_source, rig.source.get());
    FwProgramValue::set_optional(rig.ticker.get(), g_fw_prop_ticker_start_delay,
                                 FwOptional<FwTimeSpan>{1, FwTimeSpan{5'000'000}});
    fw_event_raise(rig.ticker.get(), &g_fw_event_ready, nullptr);
    ASSERT_NE(rig.ticker->delay_timeline.get(), nullptr);
    EXPECT_NE(fw_find_resource(rig.ticker.get(), FwCustomControlB::kDelayTimelineName), nullptr);
    rig.ticker->delay_timeline->advance(4'000'000);
    EXPECT_FALSE(rig.running());
    rig.ticker->delay_timeline->advance(1'000'000);
    EXPECT_TRUE(rig.running());
    EXPECT_EQ(rig.ticker->delay_timeline.get(), nullptr);
    EXPECT_EQ(fw_find_resource(rig.ticker.get(), FwCustomControlB::kDelayTimelineName), nullptr);
    EXPECT_TRUE(rig.ticker->scroll_timeline->active);

    // Running set by other code during the delay stops it; its completion never runs.
    TickerRig early(3);
    FwValue::set_object(early.ticker.get(), g_fw_prop_ticker_items_source, early.source.get());
    FwProgramValue::set_optional(early.ticker.get(), g_fw_prop_ticker_start_delay,
                                 FwOptional<FwTimeSpan>{1, FwTimeSpan{5'000'000}});
    fw_event_raise(early.ticker.get(), &g_fw_event_ready, nullptr);
    FwPtr<FwStoryboard> delay = early.ticker->delay_timeline;
    FwValue::set_bool(early.ticker.get(), g_fw_prop_ticker_running, true);
    EXPECT_EQ(early.ticker->delay_timeline.get(), nullptr);
    EXPECT_FALSE(delay->active);
    FwValue::set_bool(early.ticker.get(), g_fw_prop_ticker_running, false);
    delay->active = 1;  // even a storyboard forced on again no longer reaches the control
    delay->advance(5'000'000);
    EXPECT_FALSE(early.running());
}

int g_reports = 0;
void count_reports(const char*, int32_t, const char*) { ++g_reports; }

TEST(Ticker, FaultsAreHandledSoundly) {
    // No speed above 0: no scroll starts.
    TickerRig still(2);
    FwValue::set_float(still.ticker.get(), g_fw_prop_ticker_speed, 0.0f);
    still.start();
    EXPECT_FALSE(still.ticker->scroll_timeline->active);
    EXPECT_TRUE(still.running());

    // A scroll completing with no displayed list counts it as empty: finished, not running.
    TickerRig bare(1);
    bare.start();
    FwValue::set_object(bare.ticker.get(), g_fw_prop_ticker_displayed_items, nullptr);
    auto saved = g_fw_assert_hook;
    g_fw_assert_hook = count_reports;
    g_reports = 0;
    bare.complete_scroll();
    g_fw_assert_hook = saved;
    EXPECT_EQ(g_reports, 1);
    EXPECT_EQ(bare.finished, 1);
    EXPECT_FALSE(bare.running());

    // Without a panel the running flag and the list still change; nothing scrolls.
    TickerRig blind(2, false);
    blind.start();
    EXPECT_TRUE(blind.running());
    EXPECT_EQ(blind.shown(), 2u);
    EXPECT_FALSE(blind.ticker->scroll_timeline->active);
}

}  // namespace
