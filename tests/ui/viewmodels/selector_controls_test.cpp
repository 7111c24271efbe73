// The cycling selector (index modulo the item count, its command's event), and the two
// colour-forwarding controls (colour into the paint, the toggle's visual states).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/program/fw_paint.h"
#include "ui/viewmodels/selector_controls.h"

namespace {

using Names = std::vector<std::string>;

// Keeps a copy of the arguments of each event, since the pointer passed in is only relied on
// during the call.
struct EventLog {
    std::vector<FwControlEventArgs> seen;
    void on_event(FwObject*, void* args) { seen.push_back(*static_cast<FwControlEventArgs*>(args)); }
    // The handler points at this log, so it must be removed before the log is destroyed. Each call
    // builds a new handler for the same object and method, which is what lets the removal name the
    // one that was added.
    FwRoutedHandler handler() { return FwRoutedHandler::member<&EventLog::on_event>(this); }
};

// Fills a collection with n distinct objects and keeps a reference to each in keep. keep[i] thus
// stays valid for comparing addresses even after the selector has been given another collection.
// With n of 0 the collection exists but is empty.
FwPtr<SelectorItemCollection> items_of(std::vector<FwPtr<FwObject>>& keep, int n) {
    auto c = FwPtr<SelectorItemCollection>::adopt(static_cast<SelectorItemCollection*>(selector_item_collection_create()));
    for (int i = 0; i < n; ++i) {
        keep.push_back(FwPtr<FwObject>::adopt(fw_new<FwPropertyObject>()));
        c->add(keep.back().get());
    }
    return c;
}

FwObject* selected(FwCyclingSelector* s) { return fw_get_object_value(s, g_fw_prop_selector_selected); }

TEST(CyclingSelector, IndexWrapsOverTheItems) {
    auto s = FwPtr<FwCyclingSelector>::adopt(static_cast<FwCyclingSelector*>(fw_cycling_selector_create()));
    std::vector<FwPtr<FwObject>> keep;
    auto three = items_of(keep, 3);
    FwValue::set_object(s.get(), g_fw_prop_selector_items, three.get());
    EXPECT_EQ(selected(s.get()), nullptr);  // changing the items alone selects nothing
    // Index 0 is the default (no change), so it comes last.
    const struct {
        int32_t index;
        size_t item;
    } steps[] = {{1, 1}, {2, 2}, {3, 0}, {4, 1}, {0, 0}, {4, 1}};
    // Over three items, index 3 gives 3 % 3 = 0 and index 4 gives 4 % 3 = 1. The last step leaves
    // item 1 selected, so the negative index that follows would show up if it moved the selection
    // to the first or the last item.
    for (const auto& step : steps) {
        FwValue::set_int(s.get(), g_fw_prop_selector_index, step.index);
        EXPECT_EQ(selected(s.get()), keep[step.item].get()) << "index " << step.index;
    }
    // A negative index keeps the selection.
    FwValue::set_int(s.get(), g_fw_prop_selector_index, -1);
    EXPECT_EQ(selected(s.get()), keep[1].get());
    // New items take effect at the next index change.
    std::vector<FwPtr<FwObject>> keep_b;
    auto two = items_of(keep_b, 2);
    FwValue::set_object(s.get(), g_fw_prop_selector_items, two.get());
    EXPECT_EQ(selected(s.get()), keep[1].get());
    // Now counted over two items: 3 % 2 = 1, the second of the new ones.
    FwValue::set_int(s.get(), g_fw_prop_selector_index, 3);
    EXPECT_EQ(selected(s.get()), keep_b[1].get());
}

TEST(CyclingSelector, EmptyItemsSelectNothing) {
    auto s = FwPtr<FwCyclingSelector>::adopt(static_cast<FwCyclingSelector*>(fw_cycling_selector_create()));
    FwValue::set_int(s.get(), g_fw_prop_selector_index, 2);  // no collection at all
    EXPECT_EQ(selected(s.get()), nullptr);
    std::vector<FwPtr<FwObject>> keep;
    auto none = items_of(keep, 0);
    FwValue::set_object(s.get(), g_fw_prop_selector_items, none.get());
    // A different index from the 2 above, because setting an equal value is no change and would
    // not run the selection at all. The empty collection must be caught before the modulo, as a
    // remainder by zero is undefined.
    FwValue::set_int(s.get(), g_fw_prop_selector_index, 4);
    EXPECT_EQ(selected(s.get()), nullptr);
}

TEST(CyclingSelector, CommandRaisesTheEventOnceNotHandled) {
    auto s = FwPtr<FwCyclingSelector>::adopt(static_cast<FwCyclingSelector*>(fw_cycling_selector_create()));
    EventLog log;
    fw_event_add_handler(s.get(), &g_fw_event_selector_command, log.handler());
    ASSERT_NE(s->command_interface(), nullptr);
    s->command_interface()->execute(nullptr);
    // Fatal, because the lines below index the first entry.
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].source, s.get());
    EXPECT_EQ(log.seen[0].event, &g_fw_event_selector_command);
    // The event must arrive unmarked, so that handlers can still decide to mark it.
    EXPECT_EQ(log.seen[0].handled, 0);
    s->command_interface()->execute(nullptr);
    EXPECT_EQ(log.seen.size(), 2u);
    // The log is declared after the selector and so is destroyed first; without this the selector
    // would still hold a handler pointing at it.
    fw_event_remove_handler(s.get(), &g_fw_event_selector_command, log.handler());
}

// The control's own paint, read back through its colour property.
FwColourValue paint_colour(FwObject* control, FwProperty* paint_property) {
    FwObject* paint = fw_get_object_value(control, paint_property);
    // Not the fatal form, because that returns without a value and does not compile in a function
    // that has a result.
    EXPECT_NE(paint, nullptr);
    return FwPaint::colour_of(paint);
}

TEST(ColourControls, ColourReachesThePaint) {
    auto c = FwPtr<FwCustomControlC>::adopt(static_cast<FwCustomControlC*>(fw_custom_control_c_create()));
    auto t = FwPtr<FwToggleControl>::adopt(static_cast<FwToggleControl*>(fw_toggle_control_create()));
    // Both controls must behave alike, so a case names only the control, its colour property and
    // its paint property, and the loop runs the same checks on each.
    struct Case {
        FwObject* control;
        FwProperty* colour;
        FwProperty* paint;
    } cases[] = {{c.get(), g_fw_prop_colour_control_colour, g_fw_prop_colour_control_paint},
                 {t.get(), g_fw_prop_toggle_colour, g_fw_prop_toggle_paint}};
    for (const Case& k : cases) {
        // Red, green and blue differ, so swapped channels would be noticed. All the parts are
        // exact in binary, which allows comparing them with plain equality.
        const FwColourValue blue{0.25f, 0.5f, 0.75f, 0.5f};
        fw_set_value_defaulted(k.control, k.colour, &blue);
        const FwColourValue got = paint_colour(k.control, k.paint);
        EXPECT_EQ(got.r, 0.25f);
        EXPECT_EQ(got.g, 0.5f);
        EXPECT_EQ(got.b, 0.75f);
        EXPECT_EQ(got.a, 0.5f);
        // A replaced paint receives the following colours; the old one keeps what it had.
        FwObject* old_paint = fw_get_object_value(k.control, k.paint);
        // The control gives up its reference when the paint is replaced. This extra one keeps the
        // old paint alive until its colour has been read again; the release below pairs with it.
        old_paint->add_ref();
        auto fresh = FwPtr<FwPaint>::adopt(fw_paint_create(fw_mem_alloc(sizeof(FwPaint))));
        FwValue::set_object(k.control, k.paint, fresh.get());
        const FwColourValue red{1.0f, 0.0f, 0.0f, 1.0f};
        fw_set_value_defaulted(k.control, k.colour, &red);
        EXPECT_EQ(fresh->colour().r, 1.0f);
        // Still the 0.25 of the blue, where the red written since would have given 1.
        EXPECT_EQ(FwPaint::colour_of(old_paint).r, 0.25f);
        old_paint->release();
        // Without a paint the colour write is skipped.
        FwValue::set_object(k.control, k.paint, nullptr);
        const FwColourValue green{0.0f, 1.0f, 0.0f, 1.0f};
        fw_set_value_defaulted(k.control, k.colour, &green);
        // The green would have set this to 1. It stays at the 0 left by the red, since the paint
        // is no longer attached to the control.
        EXPECT_EQ(fresh->colour().g, 0.0f);
    }
}

TEST(ColourControls, CommandControlRaisesItsEventAndAppliesOnTemplate) {
    auto c = FwPtr<FwCustomControlC>::adopt(static_cast<FwCustomControlC*>(fw_custom_control_c_create()));
    EventLog log;
    fw_event_add_handler(c.get(), &g_fw_event_colour_control_command, log.handler());
    static_cast<FwCommandInterface*>(c->command.get())->execute(nullptr);
    ASSERT_EQ(log.seen.size(), 1u);
    EXPECT_EQ(log.seen[0].source, c.get());
    EXPECT_EQ(log.seen[0].handled, 0);
    fw_event_remove_handler(c.get(), &g_fw_event_colour_control_command, log.handler());
    // A paint swapped in by a definition learns the colour when the template applies.
    auto fresh = FwPtr<FwPaint>::adopt(fw_paint_create(fw_mem_alloc(sizeof(FwPaint))));
    const FwColourValue grey{0.5f, 0.5f, 0.5f, 1.0f};
    // The colour is set while the control still has its first paint, and only then is the paint
    // swapped. The fresh paint has therefore missed the change and still reads 0.
    fw_set_value_defaulted(c.get(), g_fw_prop_colour_control_colour, &grey);
    FwValue::set_object(c.get(), g_fw_prop_colour_control_paint, fresh.get());
    EXPECT_EQ(fresh->colour().r, 0.0f);
    // Pushes the current colour into whatever paint the control has now, which takes the fresh one
    // from 0 to 0.5.
    c->on_template_applied();
    EXPECT_EQ(fresh->colour().r, 0.5f);
}

// A toggle with an element to act as its state root, recording each state the root enters. A
// leading ~ marks a switch made with transitions. The root's delegate points at this object, so a
// rig must not be copied or moved.
struct ToggleRig {
    FwPtr<FwToggleControl> control = FwPtr<FwToggleControl>::adopt(fw_new<FwToggleControl>());
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    Names states;
    void on_state(FwElement*, FwSymbol state, bool transitions) {
        states.push_back(std::string(transitions ? "~" : "") + fw_symbol_text(state));
    }
    ToggleRig() {
        root->state_changed.add(FwDelegate<void(FwElement*, FwSymbol, bool)>::member<&ToggleRig::on_state>(this));
    }
    // Members are destroyed in reverse order, so the root would go before the control. Clearing
    // the link first keeps the control from pointing at a root that is gone.
    ~ToggleRig() { control->component_root = nullptr; }
};

TEST(ToggleControl, StatesFollowTheFlag) {
    ToggleRig rig;
    EXPECT_TRUE(FwValue::get_bool(rig.control.get(), g_fw_prop_toggle_state));
    EXPECT_FALSE(FwValue::get_bool(rig.control.get(), g_fw_prop_toggle_second));
    // Without a state root nothing is switched.
    FwValue::set_bool(rig.control.get(), g_fw_prop_toggle_state, false);
    FwValue::set_bool(rig.control.get(), g_fw_prop_toggle_state, true);
    EXPECT_TRUE(rig.states.empty());
    rig.control->component_root = rig.root.get();
    // The root has to be set first. Applying the template enters the state for the current flag at
    // once, without transitions, hence the name without a ~.
    rig.control->on_template_applied();
    EXPECT_EQ(rig.states, (Names{FwToggleControl::kOnState}));
    FwValue::set_bool(rig.control.get(), g_fw_prop_toggle_state, true);  // unchanged: nothing
    FwValue::set_bool(rig.control.get(), g_fw_prop_toggle_state, false);
    // The record is never cleared, so an entry added by the unchanged write would appear between
    // these two. A change of the flag, unlike the template, switches with transitions.
    EXPECT_EQ(rig.states, (Names{FwToggleControl::kOnState, std::string("~") + FwToggleControl::kOffState}));
    EXPECT_EQ(rig.control->command.get(), nullptr);
}

}  // namespace
