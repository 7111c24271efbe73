// Phased state controls built in code: the states each phase applies, the cycle as the test
// completes each state animation, the two holds, and the status control's state names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/viewmodels/phase_driver.h"
#include "ui/viewmodels/phased_controls.h"
#include "tests/ui/viewmodels/view_model_fixtures.h"
#include "ui/viewmodels/section_models.h"

namespace {

using Names = std::vector<std::string>;

// A control whose state root is a plain element; records every state switch ("~" marks a
// switch with transitions).
template <typename Control>
struct Rig {
    FwPtr<Control> control = FwPtr<Control>::adopt(fw_new<Control>());
    FwPtr<FwElement> root = FwPtr<FwElement>::adopt(fw_new<FwElement>());
    Names states;
    void on_state(FwElement*, FwSymbol state, bool transitions) {
        states.push_back(std::string(transitions ? "~" : "") + fw_symbol_text(state));
    }
    Rig() {
        control->component_root = root.get();
        root->state_changed.add(FwDelegate<void(FwElement*, FwSymbol, bool)>::member<&Rig::on_state>(this));
    }
    ~Rig() { control->component_root = nullptr; }
    Names take() { return std::exchange(states, {}); }
};

TEST(PhasedControl, CycleStopsAtTheHolds) {
    Rig<FwPhasedStateControl> rig;
    EXPECT_EQ(rig.control->phase(), 0);
    EXPECT_TRUE(rig.control->hold_at_phase_2());
    EXPECT_TRUE(rig.control->hold_at_phase_4());
    rig.control->set_phase(1);
    EXPECT_EQ(rig.take(), (Names{"FirstStep", "~SecStep"}));
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 2);
    EXPECT_EQ(rig.take(), (Names{"SecStep"}));
    rig.control->on_state_animation_completed();  // resting at a hold: nothing
    EXPECT_EQ(rig.control->phase(), 2);
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_2, false);
    EXPECT_EQ(rig.control->phase(), 3);
    EXPECT_EQ(rig.take(), (Names{"SecStep", "~Third"}));
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 4);
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_4, false);
    EXPECT_EQ(rig.control->phase(), 5);
    EXPECT_EQ(rig.take(), (Names{"Third", "Third", "~FirstStep"}));
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 0);
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 0);
    // Clearing a hold elsewhere in the cycle leaves the phase alone; without holds it runs through.
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_2, true);
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_2, false);
    EXPECT_EQ(rig.control->phase(), 0);
    rig.control->set_phase(1);
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 3);
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 5);
}

TEST(StatusControl, StatesNamedAfterTheStatus) {
    Rig<FwStatusPhasedControl> rig;
    EXPECT_EQ(rig.control->status(), 0);
    const std::string name0 = kFiveValueEnum.names[0];
    rig.control->set_phase(2);
    EXPECT_EQ(rig.take(), (Names{name0 + "SecStep", "Status1", "Status2", "Status3"}));

    FwValue::set_enum(rig.control.get(), g_fw_prop_status_control_status, reflected_enum_type(kFiveValueEnum), 2);
    rig.control->set_phase(4);
    EXPECT_EQ(rig.take(), (Names{std::string(kFiveValueEnum.names[2]) + "Third", "Status0", "Status1", "Status3"}));
    FwValue::set_enum(rig.control.get(), g_fw_prop_status_control_status, reflected_enum_type(kFiveValueEnum), 4);
    rig.control->set_phase(0);
    EXPECT_EQ(rig.take(), (Names{std::string(kFiveValueEnum.names[4]) + "FirstStep", "Status0", "Status1", "Status2",
                                 "Status3"}));
    // A status that is no enumerator gives an empty prefix.
    FwValue::set_enum(rig.control.get(), g_fw_prop_status_control_status, reflected_enum_type(kFiveValueEnum), 9);
    rig.control->set_phase(2);
    EXPECT_EQ(rig.take().front(), "SecStep");
}

TEST(PhasedControl, TemplateStateAnimationsDriveTheCycle) {
    StatesTemplate tmpl;
    auto control = FwPtr<FwPhasedStateControl>::adopt(fw_new<FwPhasedStateControl>());
    control->on_template_applied();  // no template yet: nothing to subscribe
    EXPECT_EQ(control->animation_subscriptions(), 0u);
    control->component_root = tmpl.root.get();
    control->on_template_applied();
    control->on_template_applied();  // applied again: the earlier subscriptions go first
    EXPECT_EQ(control->animation_subscriptions(), 3u);
    for (auto& a : tmpl.animations) EXPECT_EQ(a->completed.handler_count(), 1u);

    control->set_phase(1);
    tmpl.complete(1);
    EXPECT_EQ(control->phase(), 2);
    tmpl.complete(0);  // resting at the hold
    EXPECT_EQ(control->phase(), 2);
    FwValue::set_bool(control.get(), g_fw_prop_phased_hold_2, false);
    EXPECT_EQ(control->phase(), 3);
    tmpl.complete(2);  // an animation of the second group
    EXPECT_EQ(control->phase(), 4);
    tmpl.complete(2);
    EXPECT_EQ(control->phase(), 4);

    // The animations outlive the control: its handlers leave with it.
    control->component_root = nullptr;
    control.reset();
    for (auto& a : tmpl.animations) EXPECT_EQ(a->completed.handler_count(), 0u);
    tmpl.complete(0);
}

// The second phased control keeps the base's empty prefix and its defaults; the two-property
// element's first property bears its value type's name.
TEST(FurtherControls, PhasedControlBAndTwoPropertyElement) {
    Rig<FwPhasedControlB> rig;
    EXPECT_EQ(FwPhasedControlB::type()->base(), FwPhasedStateControl::type());
    rig.control->set_phase(3);
    EXPECT_EQ(rig.take(), (Names{"SecStep", "~Third"}));
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 4);

    EXPECT_EQ(FwPlainCoreDerivedClass::type()->base(), FwCoreClassC::type());
    auto element = FwPtr<FwTwoPropertyElement>::adopt(fw_new<FwTwoPropertyElement>());
    FwProperty* first = fw_type_find_property(FwTwoPropertyElement::type(), fw_symbol_from_name("FwStoryboard"));
    ASSERT_EQ(first, g_fw_prop_two_property_first);
    EXPECT_EQ(fw_get_object_value(element.get(), first), nullptr);
    auto storyboard = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
    FwValue::set_object(element.get(), first, storyboard.get());
    EXPECT_EQ(fw_get_object_value(element.get(), first), storyboard.get());
    EXPECT_EQ(fw_get_object_value(element.get(), g_fw_prop_two_property_second), nullptr);
}

// The driver's members bear the controls' property names, so one binding by name links them.
TEST(PhaseDriver, MembersMatchTheControlProperties) {
    for (const char* name : {PhaseDriverModel::kHoldAtPhase2Member, PhaseDriverModel::kHoldAtPhase4Member}) {
        EXPECT_NE(fw_type_find_property(FwPhasedStateControl::type(), fw_symbol_from_name(name)), nullptr) << name;
        EXPECT_NE(fw_type_find_member(PhaseDriverModel::type(), fw_symbol_from_name(name)), nullptr) << name;
    }
    EXPECT_NE(fw_type_find_property(FwStatusPhasedControl::type(), fw_symbol_from_name(PhaseDriverModel::kStatusMember)),
              nullptr);
    // A driver started with a hold cycles a control whose holds follow the driver's.
    auto driver = FwPtr<PhaseDriverModel>::adopt(fw_new<PhaseDriverModel>());
    Rig<FwPhasedStateControl> rig;
    driver->start_with_hold(0);
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_2, driver->hold_at_phase_2);
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_4, driver->hold_at_phase_4);
    rig.control->set_phase(driver->phase_first);
    rig.control->on_state_animation_completed();
    rig.control->on_state_animation_completed();
    EXPECT_EQ(rig.control->phase(), 4);
    driver->release_hold();
    FwValue::set_bool(rig.control.get(), g_fw_prop_phased_hold_4, driver->hold_at_phase_4);
    EXPECT_EQ(rig.control->phase(), 5);
}

}  // namespace

namespace {

TEST(TwoStateControl, CurrentFollowsTheSelectorAndTransitionsWaitForLoading) {
    Rig<FwTwoStateControl> rig;
    FwTwoStateControl* c = rig.control.get();
    FwPtr<FwImageSource> a = FwPtr<FwImageSource>::adopt(fw_image_create_empty(fw_mem_alloc(sizeof(FwImageSource))));
    FwPtr<FwImageSource> b = FwPtr<FwImageSource>::adopt(fw_image_create_empty(fw_mem_alloc(sizeof(FwImageSource))));
    FwValue::set_object(c, g_fw_prop_two_state_source_a, a.get());
    FwValue::set_object(c, g_fw_prop_two_state_source_b, b.get());
    EXPECT_EQ(fw_get_object_value(c, g_fw_prop_two_state_current), a.get());
    FwValue::set_bool(c, g_fw_prop_two_state_selector, true);
    EXPECT_EQ(fw_get_object_value(c, g_fw_prop_two_state_current), b.get());
    // Changing the source the selector does not point at leaves the current image.
    FwPtr<FwImageSource> other = FwPtr<FwImageSource>::adopt(fw_image_create_empty(fw_mem_alloc(sizeof(FwImageSource))));
    FwValue::set_object(c, g_fw_prop_two_state_source_a, other.get());
    EXPECT_EQ(fw_get_object_value(c, g_fw_prop_two_state_current), b.get());

    FwValue::set_bool(c, g_fw_prop_two_state_transitions, true);
    FwValue::set_bool(c, g_fw_prop_two_state_flag, true);
    c->initialized = 1;
    FwValue::set_bool(c, g_fw_prop_two_state_flag, false);
    c->apply_initial_state();
    EXPECT_EQ(rig.take(), (Names{"StateOn", "~StateOff", "~StateOff"}));
}

}  // namespace
