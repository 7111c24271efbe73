/*
 * Lays out a three-child custom panel with real transitions and checks the offsets and opacities
 * written to the children. The fixture gives each child a different role: index 1 is current,
 * index 0 carries a relative position, and index 2 has neither, so it shows what layout leaves
 * alone. Tests call the static layout with a value and a gap, then read the attached offsets back.
 * The reset test must lay out first, so that there is something to undo.
 */
#include <gtest/gtest.h>

#include "objects/core/fw_core.h"
#include "ui/viewmodels/custom_panel.h"
#include "ui/viewmodels/view_model_classes.h"

namespace {

class CustomPanelTest : public testing::Test {
protected:
    void SetUp() override {
        fw_framework_start(nullptr);
        panel = static_cast<FwCustomPanel*>(fw_custom_panel_create());
        panel->width = 800.0f;
        panel->height = 600.0f;
        for (FwElement*& c : children) {
            c = fw_new<FwElement>();
            panel->add_child(c);
            // The panel keeps the child alive from here, so children[] holds borrowed pointers
            // that last as long as the panel.
            c->release();
        }
        FwValue::set_bool(children[1], g_fw_prop_panel_is_current, true);
        // The pair is has_value, then value: index 0 is a real position and differs from having
        // none.
        FwProgramValue::set_optional(children[0], g_fw_prop_panel_relative_position, FwOptional<int32_t>{1, 0});
    }
    void TearDown() override { panel->release(); }
    float x(int i) const { return FwValue::get_float(children[i], g_fw_prop_panel_offset_x); }
    float y(int i) const { return FwValue::get_float(children[i], g_fw_prop_panel_offset_y); }

    FwCustomPanel* panel = nullptr;
    FwElement* children[3] = {};
};

TEST_F(CustomPanelTest, PlacesCurrentAndLeavingChildrenAndLeavesOthers) {
    FwTransition* slide = static_cast<FwTransition*>(fw_transition_d_create());
    FwCustomPanel::layout_children(panel, 0.5f, 10.0f, slide);
    // One item: the size is one cell, the panel's width and the gap.
    EXPECT_FLOAT_EQ(x(1), 405.0f);
    EXPECT_FLOAT_EQ(x(0), -405.0f);
    EXPECT_FLOAT_EQ(x(2), 0.0f);
    slide->release();
}

TEST_F(CustomPanelTest, OffsetsFlipWhenTheDirectionsDisagree) {
    FwTransition* vertical = static_cast<FwTransition*>(fw_transition_b_create());  // inverted, follows
    panel->direction = 0;
    FwCustomPanel::layout_children(panel, 0.25f, 0.0f, vertical);
    // The size of the move is 0.75 * 600 = 450; direction 0 makes it negative here.
    EXPECT_FLOAT_EQ(y(1), -450.0f);
    panel->direction = 1;
    FwCustomPanel::layout_children(panel, 0.25f, 0.0f, vertical);
    EXPECT_FLOAT_EQ(y(1), 450.0f);
    EXPECT_FLOAT_EQ(y(0), -150.0f);
    vertical->release();
}

TEST_F(CustomPanelTest, FadeSetsOpacities) {
    FwTransition* fade = static_cast<FwTransition*>(fw_transition_c_create());
    FwCustomPanel::layout_children(panel, 0.25f, 0.0f, fade);
    EXPECT_FLOAT_EQ(children[1]->opacity, 0.25f);
    EXPECT_FLOAT_EQ(children[0]->opacity, 0.75f);
    EXPECT_FLOAT_EQ(children[2]->opacity, 1.0f);
    fade->release();
}

TEST_F(CustomPanelTest, ResetPutsCollectedChildrenBackAndEndsTheirLeave) {
    FwTransition* slide = static_cast<FwTransition*>(fw_transition_d_create());
    FwCustomPanel::layout_children(panel, 0.5f, 0.0f, slide);
    // Connected to a tree, the panel is queued for a new measure and arrange.
    FwPtr<FwElement> host = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    host->add_child(panel);
    // Cleared by hand so that the flags checked below can only have been set by the reset.
    panel->measure_invalid = 0;
    panel->arrange_invalid = 0;
    FwCustomPanel::reset_children(panel);
    EXPECT_FLOAT_EQ(x(0), 0.0f);
    EXPECT_FLOAT_EQ(x(1), 0.0f);
    EXPECT_FALSE(FwProgramValue::get_optional_int(children[0], g_fw_prop_panel_relative_position).has_value);
    EXPECT_TRUE(FwValue::get_bool(children[1], g_fw_prop_panel_is_current));
    EXPECT_TRUE(panel->arrange_invalid);
    EXPECT_TRUE(panel->measure_invalid);
    // Detached before TearDown drops the fixture's own reference.
    host->remove_child(panel);
    slide->release();
}

TEST_F(CustomPanelTest, AttachedPropertiesNameThePanelAsTheirOwner) {
    EXPECT_EQ(fw_attached_owner_count(g_fw_prop_panel_is_current), 1u);
    EXPECT_NE(fw_attached_metadata_of(g_fw_prop_panel_is_current, FwCustomPanel::type()), nullptr);
}

}  // namespace
