#pragma once
// The scrolling ticker: shows a list of items in an offset stack panel of its template and scrolls
// them upward one item at a time. A storyboard animates the control's progress over a time that
// depends on the first item's height and the speed; each progress change moves the panel's start
// offset; when a scroll completes the first item is dropped, the next item of the source is
// appended and the next scroll starts. When the list runs empty the control clears its running
// flag and raises its finished event. An optional start delay runs a second storyboard before the
// running flag is set.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"
#include "ui/viewmodels/custom_panel.h"

extern FwProperty* g_fw_prop_ticker_progress;        // float, kTickerRestProgress
extern FwProperty* g_fw_prop_ticker_running;         // bool, false
extern FwProperty* g_fw_prop_ticker_speed;           // float, kTickerDefaultSpeed (height units a second)
extern FwProperty* g_fw_prop_ticker_foreground;      // object, null (for the template)
extern FwProperty* g_fw_prop_ticker_background;      // object, null (for the template)
extern FwProperty* g_fw_prop_ticker_items_source;    // collection, null
extern FwProperty* g_fw_prop_ticker_displayed_items; // collection, null; flags 1
extern FwProperty* g_fw_prop_ticker_start_delay;     // optional time span, empty
extern FwEventId g_fw_event_ticker_finished;         // routing 1

// Progress at rest (and where a scroll ends); the animation's first value; the speed default; the
// factor from seconds to milliseconds.
constexpr float kTickerRestProgress = 1.0f;
constexpr float kTickerDeceleration = 0.0f;
constexpr float kTickerDefaultSpeed = 50.0f;
constexpr float kTickerMillisecondsPerSecond = 1000.0f;
constexpr int64_t kTicksPerMillisecond = 10000;
// The displayed list holds the source's first items up to this index.
constexpr int32_t kTickerLastShownIndex = 50;

class FwCustomControlB final : public FwControlBase {
public:
    FwCustomControlB();
    ~FwCustomControlB() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    static constexpr const char* kPanelPart = "PART_Items";
    static constexpr const char* kScrollTimelineName = "TickerScroll";
    static constexpr const char* kDelayTimelineName = "TickerDelay";

    // Finds the offset stack panel of the template.
    void on_template_applied() override;
    void on_detach();
    void start_scroll(float distance);
    float first_item_extent();
    void refill_items(FwCollection* source);
    void stop_delay();
    void on_scroll_completed(FwStoryboard*);
    void on_delay_completed(FwStoryboard*);
    void on_control_event(FwObject* sender, void* args);
    void on_progress_changed(float value);
    void on_running_changed(bool value);

    FwCollection* displayed_items() { return fw_cast<FwCollection>(fw_get_object_value(this, g_fw_prop_ticker_displayed_items)); }
    FwCollection* items_source() { return fw_cast<FwCollection>(fw_get_object_value(this, g_fw_prop_ticker_items_source)); }

    int32_t item_cursor = 0;
    float cached_extent = 0.0f;
    uint8_t extent_measured = 0;
    FwOffsetStackPanel* panel = nullptr;  // found in the template; not counted
    uint8_t clearing_running = 0;
    FwPtr<FwStoryboard> scroll_timeline;
    FwPtr<FwStoryboard> delay_timeline;
    FwPtr<FwFloatAnimation> animation;

private:
    void set_offset(float value);
};

FwObject* fw_custom_control_b_create();
