/*
 * Runs the ticker as a loop of storyboard runs. Setting the running property leads to
 * start_scroll, the animation writes the progress property, on_progress_changed turns that into a
 * panel offset, and on_scroll_completed starts the next run or ends the loop. item_cursor links
 * refill_items, which fills the displayed list, to on_scroll_completed, which extends it.
 * Scrolling needs the panel that on_template_applied looks up; while it is null the lists are
 * still kept but nothing moves. clearing_running marks a running flag cleared by the control
 * itself, which must not be handled as a stop from outside.
 */
#include "ui/viewmodels/ticker_control.h"

#include <algorithm>
#include <cmath>

#include "objects/core/fw_assert.h"
#include "objects/program/fw_values.h"
#include "ui/viewmodels/selector_controls.h"

// The property globals stay null until type() has declared them, so code that reads them has to
// run after it.
FwProperty* g_fw_prop_ticker_progress = nullptr;
FwProperty* g_fw_prop_ticker_running = nullptr;
FwProperty* g_fw_prop_ticker_speed = nullptr;
FwProperty* g_fw_prop_ticker_foreground = nullptr;
FwProperty* g_fw_prop_ticker_background = nullptr;
FwProperty* g_fw_prop_ticker_items_source = nullptr;
FwProperty* g_fw_prop_ticker_displayed_items = nullptr;
FwProperty* g_fw_prop_ticker_start_delay = nullptr;
FwEventId g_fw_event_ticker_finished{};

namespace {
// These are handed to fw_assert_failed as fixed values, so the reported place does not move when
// lines are added or removed here.
constexpr const char kCollectionSource[] = "objects/core/fw_collection.cpp";
constexpr int32_t kEmptyListLine = 31;
constexpr int32_t kMissingIdLine = 69;
constexpr int32_t kFinishedRouting = 1;

// The cast is unchecked: o must be a FwCustomControlB, which holds for the change callbacks
// declared in type().
FwCustomControlB* ticker(FwObject* o) { return static_cast<FwCustomControlB*>(o); }
}  // namespace

FwCustomControlB::FwCustomControlB() {
    // Has to come first: it fills g_fw_prop_ticker_progress, which is dereferenced below to build
    // the animation's target path.
    type();
    scroll_timeline = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
    animation = FwPtr<FwFloatAnimation>::adopt(fw_new<FwFloatAnimation>());
    FwProgramValue::set_optional(animation.get(), g_fw_prop_animation_p1, FwOptional<float>{1, kTickerDeceleration});
    // Progress runs from 0 up to the rest value 1. The duration is left out here because it
    // depends on the item height and speed, so start_scroll sets it before each run.
    FwProgramValue::set_optional(animation.get(), g_fw_prop_animation_from, FwOptional<float>{1, 0.0f});
    FwProgramValue::set_optional(animation.get(), g_fw_prop_animation_to, FwOptional<float>{1, kTickerRestProgress});
    auto path = FwPtr<FwPropertyPath>::adopt(fw_new<FwPropertyPath>(g_fw_prop_ticker_progress->name_text()));
    fw_animation_set_target_path(animation.get(), path.get());
    fw_collection_add(scroll_timeline->children(), animation.get());
    scroll_timeline->completed.add(FwDelegate<void(FwStoryboard*)>::member<&FwCustomControlB::on_scroll_completed>(this));
    add_resource(kScrollTimelineName, scroll_timeline.get());
    fw_event_add_handler(this, &g_fw_event_ready, FwRoutedHandler::member<&FwCustomControlB::on_control_event>(this));
}

FwCustomControlB::~FwCustomControlB() {
    if (scroll_timeline) {
        // The delegate carries this control's address. It is removed before the pointers are
        // dropped, since a storyboard kept alive by another reference would otherwise call into a
        // destroyed control.
        scroll_timeline->completed.remove(
            FwDelegate<void(FwStoryboard*)>::member<&FwCustomControlB::on_scroll_completed>(this));
    }
    if (delay_timeline) {
        delay_timeline->completed.remove(
            FwDelegate<void(FwStoryboard*)>::member<&FwCustomControlB::on_delay_completed>(this));
    }
    animation.reset();
    delay_timeline.reset();
    scroll_timeline.reset();
}

// Declares the properties and the finished event once, with s_type as the cache. Only progress,
// running and the items source have change callbacks; speed and start delay are read when needed,
// so a new speed counts from the next start_scroll and leaves a scroll under way as it is.
FwType* FwCustomControlB::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlB", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwCustomControlB::type());
        const float rest = kTickerRestProgress;
        const float speed = kTickerDefaultSpeed;
        const uint8_t no = 0;
        FwObject* none = nullptr;
        const FwOptional<FwTimeSpan> no_delay{};
        fw_declare_property(t, &g_fw_prop_ticker_progress, "Progress", fw_type_float_value(), new FwFloatTraits(),
                            &rest, [](FwObject* o, const FwPropertyChangedArgs& a) {
                                ticker(o)->on_progress_changed(*static_cast<const float*>(a.new_value));
                            });
        fw_declare_property(t, &g_fw_prop_ticker_running, "IsRunning", fw_type_bool_value(), new FwBoolTraits(), &no,
                            [](FwObject* o, const FwPropertyChangedArgs& a) {
                                ticker(o)->on_running_changed(*static_cast<const uint8_t*>(a.new_value) != 0);
                            });
        fw_declare_property(t, &g_fw_prop_ticker_speed, "Speed", fw_type_float_value(), new FwFloatTraits(), &speed,
                            nullptr);
        fw_declare_property(t, &g_fw_prop_ticker_foreground, "Foreground", fw_core_object_type(), new FwObjectTraits(),
                            &none, nullptr);
        fw_declare_property(t, &g_fw_prop_ticker_background, "Background", fw_core_object_type(), new FwObjectTraits(),
                            &none, nullptr);
        // A new source refills the displayed list at once, whether or not the ticker is running.
        fw_declare_property(t, &g_fw_prop_ticker_items_source, "ItemsSource", FwCollection::type(),
                            new FwObjectTraits(FwCollection::type()), &none,
                            [](FwObject* o, const FwPropertyChangedArgs& a) {
                                ticker(o)->refill_items(
                                    fw_cast<FwCollection>(*static_cast<FwObject* const*>(a.new_value)));
                            });
        fw_declare_property(t, &g_fw_prop_ticker_displayed_items, "DisplayedItems", FwCollection::type(),
                            new FwObjectTraits(FwCollection::type()), &none, nullptr, 1);
        fw_declare_scroll_offset(t);
        fw_declare_property(t, &g_fw_prop_ticker_start_delay, "StartDelay", fw_type_optional_timespan(),
                            new FwOptionalTimeSpanTraits(), &no_delay, nullptr);
        fw_event_declare(t, &g_fw_event_ticker_finished, "Finished", kFinishedRouting);
    });
}

void FwCustomControlB::on_template_applied() {
    // The lookup is repeated for each applied template, so panel follows the newest one. Without a
    // component root it becomes null, which first_item_extent, set_offset and start_scroll all
    // accept.
    panel = component_root ? fw_cast<FwOffsetStackPanel>(fw_find_named(component_root, kPanelPart)) : nullptr;
}

// An absent or empty panel counts as height 0, so callers need no check of their own.
float FwCustomControlB::first_item_extent() {
    if (!panel || panel->child_count() == 0) return 0.0f;
    return panel->child_at(0)->height;
}

void FwCustomControlB::set_offset(float value) {
    if (panel) FwValue::set_float(panel, g_fw_prop_scroll_offset, value);
}

// Sets the duration from distance and speed, then begins the storyboard. A distance of 25 at speed
// 50 gives 25 / 50 * 1000 = 500 milliseconds, or 5,000,000 ticks. The offset goes back to 0 before
// the speed is checked, so the panel is realigned even when no scroll starts.
void FwCustomControlB::start_scroll(float distance) {
    if (!panel) return;
    set_offset(0.0f);
    const float speed = FwValue::get_float(this, g_fw_prop_ticker_speed);
    // A speed that is not above 0 (or not a number) would give no finite duration: no scroll.
    if (!(speed > 0.0f)) return;
    const double milliseconds = std::trunc(static_cast<double>(distance) / speed * kTickerMillisecondsPerSecond);
    // Keeps the cast to int32_t below in range; converting a double that does not fit is undefined
    // in C++.
    if (!std::isfinite(milliseconds) || std::fabs(milliseconds) > 2147483647.0) return;
    const int64_t ticks = static_cast<int64_t>(static_cast<int32_t>(milliseconds)) * kTicksPerMillisecond;
    FwProgramValue::set_duration(animation.get(), g_fw_prop_animation_duration,
                                 FwDuration{kFwDurationTimeSpan, FwTimeSpan{ticks}});
    scroll_timeline->begin(this, false);
}

void FwCustomControlB::on_progress_changed(float x) {
    // Skips exactly the rest value, so the last offset stands until start_scroll resets it after
    // the first item is dropped. With a height of 40, progress 0.25 gives an offset of -10.
    if (x < kTickerRestProgress || x > kTickerRestProgress) set_offset(-(first_item_extent() * x));
}

void FwCustomControlB::on_scroll_completed(FwStoryboard*) {
    FwCollection* shown = displayed_items();
    if (!shown || shown->count() == 0) {
        // Nothing to drop: the list counts as empty.
        fw_assert_failed(kCollectionSource, kEmptyListLine, 0, "displayed items not empty");
    } else {
        shown->remove_at(0);
    }
    if (!shown || shown->count() == 0) {
        // The guard makes on_running_changed return at once. Without it, clearing the flag would
        // stop the storyboard and refill the list that has just run out.
        clearing_running = 1;
        FwValue::set_bool(this, g_fw_prop_ticker_running, false);
        clearing_running = 0;
        FwControlEventArgs args{this, &g_fw_event_ticker_finished, 0};
        fw_event_raise(this, &g_fw_event_ticker_finished, &args);
        return;
    }
    // The cursor keeps growing past the end of the source. From then on nothing is appended, and
    // the list shrinks by one item per scroll until it is empty.
    item_cursor += 1;
    FwCollection* source = items_source();
    if (source && item_cursor >= 0 && static_cast<uint32_t>(item_cursor) < source->count()) {
        shown->add(source->at(static_cast<uint32_t>(item_cursor)));
    }
    // The height is read again because the item now in first place may differ from the one
    // dropped.
    start_scroll(first_item_extent());
}

// Rebuilds the displayed list from the start of the source. A null or empty source sets the
// property to null and leaves item_cursor alone.
void FwCustomControlB::refill_items(FwCollection* source) {
    if (!source || source->count() == 0) {
        FwValue::set_object(this, g_fw_prop_ticker_displayed_items, nullptr);
        return;
    }
    auto shown = FwPtr<FwCollection>::adopt(fw_new<FwCollection>());
    // item_cursor is the index of the last source item shown. A source of 3 gives 2, and a source
    // of 60 gives 50, so 51 items are shown at first.
    item_cursor = std::min(static_cast<int32_t>(source->count()) - 1, kTickerLastShownIndex);
    for (int32_t i = 0; i <= item_cursor; ++i) shown->add(source->at(static_cast<uint32_t>(i)));
    if (!g_fw_prop_ticker_displayed_items) {
        fw_assert_failed("objects/core/fw_property.cpp", kMissingIdLine, 0, "displayed items registered");
        return;
    }
    FwValue::set_object(this, g_fw_prop_ticker_displayed_items, shown.get());
}

// Stopping rewinds: the list is refilled from the first source item and the offset returns to 0.
// Starting keeps a list that still has items and refills only an empty one.
void FwCustomControlB::on_running_changed(bool value) {
    if (clearing_running) return;
    if (!value) {
        scroll_timeline->stop(this);
        refill_items(items_source());
        set_offset(0.0f);
        return;
    }
    if (delay_timeline && delay_timeline->active) {
        // A start from outside overrides a pending delay, which would otherwise set the running
        // flag again later.
        delay_timeline->stop(this);
        stop_delay();
    }
    FwCollection* shown = displayed_items();
    if (!shown || shown->count() == 0) refill_items(items_source());
    if (panel) {
        // The first height is measured once and reused for later starts until on_detach clears it;
        // follow-up scrolls measure for themselves.
        if (!extent_measured) {
            cached_extent = first_item_extent();
            extent_measured = 1;
        }
        start_scroll(cached_extent);
    }
}

void FwCustomControlB::on_control_event(FwObject*, void*) {
    const FwOptional<FwTimeSpan> delay = FwProgramValue::get_optional_timespan(this, g_fw_prop_ticker_start_delay);
    if (!delay.has_value) return;
    // The old delay storyboard is taken down first, because the new one is registered under the
    // same resource name.
    if (delay_timeline) stop_delay();
    delay_timeline = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
    // One animation of no property carries the delay's length.
    auto wait = FwPtr<FwFloatAnimation>::adopt(fw_new<FwFloatAnimation>());
    FwProgramValue::set_duration(wait.get(), g_fw_prop_animation_duration, FwDuration{kFwDurationTimeSpan, delay.value});
    fw_collection_add(delay_timeline->children(), wait.get());
    delay_timeline->completed.add(FwDelegate<void(FwStoryboard*)>::member<&FwCustomControlB::on_delay_completed>(this));
    add_resource(kDelayTimelineName, delay_timeline.get());
    delay_timeline->begin(this, false);
}

void FwCustomControlB::on_delay_completed(FwStoryboard*) {
    // The delay is cleared before the flag is set, so on_running_changed finds no delay left to
    // cancel.
    stop_delay();
    FwValue::set_bool(this, g_fw_prop_ticker_running, true);
}

// Undoes what on_control_event set up: the run, the handler and the resource entry. The pointer
// goes last because the steps before it use it.
void FwCustomControlB::stop_delay() {
    if (!delay_timeline) return;
    delay_timeline->stop(this);
    delay_timeline->completed.remove(FwDelegate<void(FwStoryboard*)>::member<&FwCustomControlB::on_delay_completed>(this));
    remove_resource(kDelayTimelineName);
    delay_timeline.reset();
}

void FwCustomControlB::on_detach() {
    if (scroll_timeline->active) scroll_timeline->stop(this);
    if (delay_timeline && delay_timeline->active) delay_timeline->stop(this);
    // The panel is not counted, so the pointer must not outlive the template. The measured height
    // goes with it, and the next start measures the new panel.
    panel = nullptr;
    extent_measured = 0;
    cached_extent = 0.0f;
}

FwObject* fw_custom_control_b_create() { return fw_new<FwCustomControlB>(); }

namespace {
const FwTypeRegistration s_ticker_type([] { FwCustomControlB::type(); });
}  // namespace
