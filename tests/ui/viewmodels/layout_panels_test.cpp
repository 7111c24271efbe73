// The custom panel's layout for a driving value (main child, items by index, the direction rule,
// the deferred arrange), its measure and arrange, and the proportional and offset stack panels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ui/viewmodels/custom_panel.h"

namespace {

// A positioner whose results show which size and value they were computed from.
class StubPositioner final : public FwItemPositioner {
public:
    // The two opacities are constants that differ, so a swap between main child and item would
    // show.
    float item_scalar(float) const override { return 0.25f; }
    float main_scalar(float) const override { return 0.75f; }
    // The main offsets depend on both value and size: for value 0.5 and width 220, x is 1.5 * 220
    // = 330. The added 1 in offset_y keeps y different from zero even at value 0.
    float offset_x(float v, FwTransitionSize s) const override { return (v + 1.0f) * s.w; }
    float offset_y(float v, FwTransitionSize s) const override { return v * s.h + 1.0f; }
    float item_offset_x(float v, FwTransitionSize s) const override { return -v * s.w; }
    float item_offset_y(float, FwTransitionSize) const override { return 2.0f; }
    bool is_reversed() const override { return reversed; }
    bool mirror() const override { return mirrored; }
    bool reversed = false;
    bool mirrored = false;
};

struct PanelRig {
    // adopt takes over the reference that the create call returns, without adding another.
    FwPtr<FwCustomPanel> panel = FwPtr<FwCustomPanel>::adopt(static_cast<FwCustomPanel*>(fw_custom_panel_create()));
    StubPositioner positioner;
    // A negative index leaves the relative position unset, so add(false) makes a child that is
    // neither main nor item. The sizes go straight into the measured fields, which stand for what
    // the child would ask for. The returned pointer is borrowed from the panel.
    FwElement* add(bool main, int index = -1, float w = 0.0f, float h = 0.0f) {
        FwElement* c = fw_new<FwElement>();
        panel->add_child(c);
        c->release();
        if (main) FwValue::set_bool(c, g_fw_prop_panel_is_current, true);
        if (index >= 0) FwProgramValue::set_optional(c, g_fw_prop_panel_relative_position, FwOptional<int32_t>{1, index});
        c->measured_width = w;
        c->measured_height = h;
        return c;
    }
    PanelRig() {
        panel->width = 100.0f;
        panel->height = 50.0f;
    }
    static float x(FwElement* c) { return FwValue::get_float(c, g_fw_prop_panel_offset_x); }
    static float y(FwElement* c) { return FwValue::get_float(c, g_fw_prop_panel_offset_y); }
};

// The item with index 3 is added before the one with index 0, and only two items exist, so neither
// child order nor item count can pass for the index. An item sits at its common offset plus index
// times the unit: x is -0.5 * 220 + 3 * 110 = 220. The unit (110, 1) equals the stub's main offset
// for value 0 and a single cell.
TEST(CustomPanelLayout, ItemsStepByTheirOwnIndex) {
    PanelRig rig;
    FwElement* main = rig.add(true);
    FwElement* third = rig.add(false, 3);
    FwElement* first = rig.add(false, 0);
    FwElement* plain = rig.add(false);
    FwCustomPanel::layout_children(rig.panel.get(), 0.5f, 10.0f, &rig.positioner);
    // Cell (110, 60); two items: total (220, 120); unit (110, 1).
    EXPECT_FLOAT_EQ(PanelRig::x(main), 330.0f);
    EXPECT_FLOAT_EQ(PanelRig::y(main), 61.0f);
    EXPECT_FLOAT_EQ(PanelRig::x(third), -110.0f + 3 * 110.0f);
    EXPECT_FLOAT_EQ(PanelRig::y(third), 2.0f + 3 * 1.0f);
    EXPECT_FLOAT_EQ(PanelRig::x(first), -110.0f);
    EXPECT_FLOAT_EQ(PanelRig::y(first), 2.0f);
    EXPECT_FLOAT_EQ(main->opacity, 0.75f);
    EXPECT_FLOAT_EQ(third->opacity, 0.25f);
    // With no role, the child keeps its default offset and opacity.
    EXPECT_FLOAT_EQ(PanelRig::x(plain), 0.0f);
    EXPECT_FLOAT_EQ(plain->opacity, 1.0f);
}

// The cases amount to this: offsets are negated when exactly one of two things holds, that the
// positioner is reversed, or that it mirrors and the direction is 1. Reversed, mirrored and
// direction 1 together cancel out, while direction 1 without mirroring changes nothing.
TEST(CustomPanelLayout, DirectionRule) {
    const struct {
        bool reversed, mirrored;
        uint8_t direction;
        float sign;
    } cases[] = {{false, false, 0, 1.0f}, {true, false, 0, -1.0f}, {true, false, 1, -1.0f},
                 {true, true, 1, 1.0f},   {false, true, 1, -1.0f}, {false, true, 0, 1.0f}};
    for (const auto& c : cases) {
        PanelRig rig;
        FwElement* main = rig.add(true);
        FwElement* item = rig.add(false, 3);
        rig.positioner.reversed = c.reversed;
        rig.positioner.mirrored = c.mirrored;
        rig.panel->direction = c.direction;
        FwCustomPanel::layout_children(rig.panel.get(), 0.5f, 10.0f, &rig.positioner);
        // One item: total (110, 60), unit (110, 1).
        EXPECT_FLOAT_EQ(PanelRig::x(main), c.sign * 165.0f) << c.reversed << c.mirrored << int(c.direction);
        EXPECT_FLOAT_EQ(PanelRig::x(item), c.sign * (-55.0f + 330.0f)) << c.reversed << c.mirrored;
        EXPECT_FLOAT_EQ(PanelRig::y(item), c.sign * (2.0f + 3.0f));
    }
}

TEST(CustomPanelLayout, MainChildRules) {
    PanelRig rig;
    FwElement* first_main = rig.add(true, -1, 30.0f, 20.0f);
    FwElement* main_with_index = rig.add(true, 2, 40.0f, 35.0f);
    FwElement* item = rig.add(false, 1, 70.0f, 90.0f);
    FwCustomPanel::layout_children(rig.panel.get(), 0.0f, 0.0f, &rig.positioner);
    // The last main child wins; its index makes it no item (one item: total is one cell).
    EXPECT_FLOAT_EQ(PanelRig::x(main_with_index), 100.0f);
    EXPECT_FLOAT_EQ(PanelRig::x(first_main), 0.0f);
    EXPECT_FLOAT_EQ(PanelRig::x(item), 0.0f + 1 * 100.0f);
    // The two sides follow different rules. Width 70 comes from the item, wider than the main
    // child's 40, but height 35 is the main child's own, although the item is 90 tall.
    const FwSize desired = rig.panel->measure_override({500.0f, 500.0f});
    EXPECT_FLOAT_EQ(desired.width, 70.0f);
    EXPECT_FLOAT_EQ(desired.height, 35.0f);

    // Without a main child, items are still laid out, but the panel asks for no height even though
    // the item is 80 tall.
    PanelRig none;
    FwElement* a = none.add(false, 0, 10.0f, 80.0f);
    FwCustomPanel::layout_children(none.panel.get(), 0.5f, 0.0f, &none.positioner);
    EXPECT_FLOAT_EQ(PanelRig::x(a), -50.0f);
    EXPECT_FLOAT_EQ(none.panel->measure_override({500.0f, 500.0f}).height, 0.0f);
}

TEST(CustomPanelLayout, ArrangePlacesCollectedChildrenAtTheirOffsets) {
    PanelRig rig;
    FwElement* main = rig.add(true, -1, 300.0f, 10.0f);
    FwElement* item = rig.add(false, 0, 20.0f, 20.0f);
    FwElement* plain = rig.add(false, -1, 20.0f, 20.0f);
    // The offsets are written directly, without layout_children, to show that arrange works from
    // the stored properties alone.
    FwValue::set_float(main, g_fw_prop_panel_offset_x, 7.0f);
    FwValue::set_float(item, g_fw_prop_panel_offset_y, -4.0f);
    fw_element_measure(rig.panel.get(), 200.0f, 100.0f);
    fw_element_arrange(rig.panel.get(), 0.0f, 0.0f, 200.0f, 100.0f);
    EXPECT_FLOAT_EQ(main->left, 7.0f);
    EXPECT_FLOAT_EQ(main->width, 300.0f);  // wider than the panel: its desired width
    EXPECT_FLOAT_EQ(main->height, 100.0f);
    EXPECT_FLOAT_EQ(item->top, -4.0f);
    // Children get the larger of the panel's size and their own: this one grows from 20 to 200,
    // while the main child keeps its 300.
    EXPECT_FLOAT_EQ(item->width, 200.0f);
    // A child with no role is arranged to nothing, whatever size it asked for.
    EXPECT_FLOAT_EQ(plain->width, 0.0f);
    EXPECT_FLOAT_EQ(plain->height, 0.0f);
    EXPECT_FLOAT_EQ(rig.panel->width, 200.0f);
}

TEST(CustomPanelLayout, DeferredArrangeIsQueuedOnlyWhenConnectedAndAllowed) {
    FwLayoutService* service = fw_layout_service(nullptr);
    PanelRig rig;
    rig.add(true);
    // Searches by address because the layout service's queue may hold other elements too.
    auto queued = [&] {
        for (FwElement* e : service->arrange_queue) {
            if (e == rig.panel.get()) return true;
        }
        return false;
    };
    // The deferred flag is used up by the layout even when the panel is not connected and nothing
    // can be queued.
    rig.panel->layout_flags = kFwLayoutArrangeDeferred;
    FwCustomPanel::layout_children(rig.panel.get(), 0.0f, 0.0f, &rig.positioner);
    EXPECT_EQ(rig.panel->layout_flags, 0u);
    EXPECT_FALSE(queued());  // not connected
    FwPtr<FwElement> host = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    host->add_child(rig.panel.get());
    // The panel is connected now, so only this flag keeps it out of the queue. The next call
    // repeats the same layout without the flag and is queued, although the offsets come out the
    // same.
    rig.panel->layout_flags = kFwLayoutNoArrangeQueue;
    FwCustomPanel::layout_children(rig.panel.get(), 0.0f, 0.0f, &rig.positioner);
    EXPECT_FALSE(queued());
    rig.panel->layout_flags = 0;
    FwCustomPanel::layout_children(rig.panel.get(), 0.0f, 0.0f, &rig.positioner);
    EXPECT_TRUE(queued());
    EXPECT_TRUE(rig.panel->arrange_invalid);
    host->remove_child(rig.panel.get());
}

// The width is the value's share of the range times 201, as a whole number: 15 in 10..20 gives
// 100.5 and comes out as 101. Values below the minimum are not clamped, so -1 in 0..3 gives -67.
// An empty range or an infinite value gives 0 instead of a division result that is no usable
// width.
TEST(ProportionalPanel, WidthsFollowTheChildValues) {
    const struct {
        float minimum, maximum, value, width;
    } cases[] = {
        {10.0f, 20.0f, 10.0f, 0.0f},   {10.0f, 20.0f, 15.0f, 101.0f}, {10.0f, 20.0f, 20.0f, 201.0f},
        {0.0f, 3.0f, 1.0f, 67.0f},     {0.0f, 3.0f, -1.0f, -67.0f},   {5.0f, 5.0f, 7.0f, 0.0f},
        {5.0f, 5.0f, 5.0f, 0.0f},      {0.0f, 1.0f, std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const auto& c : cases) {
        auto panel = FwPtr<FwProportionalPanel>::adopt(fw_new<FwProportionalPanel>());
        FwValue::set_float(panel.get(), g_fw_prop_proportional_minimum, c.minimum);
        FwValue::set_float(panel.get(), g_fw_prop_proportional_maximum, c.maximum);
        FwElement* child = fw_new<FwElement>();
        panel->add_child(child);
        child->release();
        FwValue::set_float(child, g_fw_prop_proportional_value, c.value);
        fw_element_arrange(panel.get(), 0.0f, 0.0f, 201.0f, 30.0f);
        EXPECT_FLOAT_EQ(child->width, c.width) << c.minimum << ".." << c.maximum << " at " << c.value;
        EXPECT_FLOAT_EQ(child->height, 30.0f);
    }
}

// Each side is taken separately: the children are 10x50, 40x20 and 25x35, so the result, 40x50,
// matches none of them. It also exceeds the 5x5 on offer, so the available size is no limit.
TEST(ProportionalPanel, MeasureIsTheLargestChild) {
    auto panel = FwPtr<FwProportionalPanel>::adopt(fw_new<FwProportionalPanel>());
    EXPECT_FLOAT_EQ(panel->measure_override({50.0f, 50.0f}).width, 0.0f);
    for (float s : {10.0f, 40.0f, 25.0f}) {
        FwElement* c = fw_new<FwElement>();
        c->measured_width = s;
        c->measured_height = 60.0f - s;
        panel->add_child(c);
        c->release();
    }
    const FwSize size = panel->measure_override({5.0f, 5.0f});
    EXPECT_FLOAT_EQ(size.width, 40.0f);
    EXPECT_FLOAT_EQ(size.height, 50.0f);
}

// Each row starts where the one before ends, beginning at the scroll offset: -12, then -12 + 30 =
// 18, then 18 + 10 = 28. A negative offset moves the first row above the panel's top edge.
TEST(OffsetStackPanel, StacksFromTheStartOffset) {
    auto panel = FwPtr<FwOffsetStackPanel>::adopt(fw_new<FwOffsetStackPanel>());
    FwElement* rows[3];
    const float heights[3] = {30.0f, 10.0f, 25.0f};
    for (int i = 0; i < 3; ++i) {
        rows[i] = fw_new<FwElement>();
        rows[i]->measured_height = heights[i];
        panel->add_child(rows[i]);
        rows[i]->release();
    }
    FwValue::set_float(panel.get(), g_fw_prop_scroll_offset, -12.0f);
    fw_element_measure(panel.get(), 300.0f, 200.0f);
    // The panel asks for all the space offered, not for the 65 pixels its rows add up to.
    EXPECT_FLOAT_EQ(panel->desired_width, 300.0f);
    EXPECT_FLOAT_EQ(panel->desired_height, 200.0f);
    fw_element_arrange(panel.get(), 0.0f, 0.0f, 300.0f, 200.0f);
    const float tops[3] = {-12.0f, 18.0f, 28.0f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(rows[i]->top, tops[i]);
        EXPECT_FLOAT_EQ(rows[i]->height, heights[i]);
        EXPECT_FLOAT_EQ(rows[i]->width, 300.0f);
    }
}

}  // namespace
