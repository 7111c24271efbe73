#pragma once
// Controls that drive named visual states from their properties. The phased control runs a cycle
// of six phases through three states (A, B, C): entering a phase applies its states, the end of a
// state animation moves the phase on, and two hold properties stop the cycle at phases 2 and 4.
// The status control names its states after a status value bound from a view model.
#include <cstdint>
#include <vector>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

extern FwProperty* g_fw_prop_phased_phase;
extern FwProperty* g_fw_prop_phased_hold_4;
extern FwProperty* g_fw_prop_phased_hold_2;
extern FwProperty* g_fw_prop_status_control_status;
extern FwProperty* g_fw_prop_two_state_selector;
extern FwProperty* g_fw_prop_two_state_transitions;
extern FwProperty* g_fw_prop_two_state_flag;
extern FwProperty* g_fw_prop_two_state_source_a;
extern FwProperty* g_fw_prop_two_state_source_b;
extern FwProperty* g_fw_prop_two_state_current;

// Shows its false or its true state after a bool property, and keeps a current image equal to one
// of two sources chosen by a second bool. Transitions are used only once the control is loaded
// (initialised) and its transitions property is true.
class FwTwoStateControl final : public FwControlBase {
public:
    FwTwoStateControl() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kFalseState = "StateOff";
    static constexpr const char* kTrueState = "StateOn";

    // The false state, whatever the state flag.
    void apply_initial_state() { go_to_state(kFalseState); }
    void go_to_state(const char* name);
    void on_state_flag_changed(bool value) { go_to_state(value ? kTrueState : kFalseState); }
    // current = selector ? source b : source a.
    void update_current();
};

class FwPhasedStateControl : public FwControlBase {
public:
    // The type (and so the property ids) exists before the first property access.
    FwPhasedStateControl() { type(); }
    ~FwPhasedStateControl() override { drop_animation_subscriptions(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // Property names: the holds bear the phase driver's member names.
    static constexpr const char* kPhaseProperty = "Phase";
    static constexpr const char* kHold4Property = "HoldAtPhase4";
    static constexpr const char* kHold2Property = "HoldAtPhase2";
    static constexpr const char* kSuffixes[3] = {"FirstStep", "SecStep", "Third"};  // 9, 7, 5 characters

    // Applies the states of the new phase (prefix + suffix); a phase outside 0-5 applies nothing.
    virtual void on_phase_changed(int32_t old_phase, int32_t new_phase);
    // The state names' prefix for a phase; the base has none.
    virtual void state_name_prefix(FwString* out, int32_t phase) {
        (void)phase;
        out->clear();
    }
    // The handler of the states' animation completions: 1 -> 2 or 3, 3 -> 4 or 5, 5 -> 0.
    void on_state_animation_completed();
    // The template part whose state groups drive the cycle.
    static constexpr const char* kStatesPart = "PhaseStates";
    // Subscribes to the completion of every state animation in the part's state groups (the
    // subscriptions of an earlier template are dropped first).
    void on_template_applied() override;
    size_t animation_subscriptions() const { return subscribed_.size(); }

    void set_phase(int32_t value);
    int32_t phase() { return FwValue::get_int(this, g_fw_prop_phased_phase); }
    bool hold_at_phase_4() { return FwValue::get_bool(this, g_fw_prop_phased_hold_4); }
    bool hold_at_phase_2() { return FwValue::get_bool(this, g_fw_prop_phased_hold_2); }
    void go_to_state(const char* name, bool use_transitions);

private:
    void drop_animation_subscriptions();
    // The storyboards subscribed to, kept so that the handlers go before the control does.
    std::vector<FwPtr<FwStoryboard>> subscribed_;
};

class FwStatusPhasedControl final : public FwPhasedStateControl {
public:
    FwStatusPhasedControl() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kStatusProperty = "Status";  // the view models' status member name
    static constexpr const char* kStatusStates[4] = {"Status0", "Status1", "Status2", "Status3"};

    // The status value's enumerator name; empty for a value that is no enumerator.
    void state_name_prefix(FwString* out, int32_t phase) override;
    // The base's states, then every status state other than the current status, without transitions.
    void on_phase_changed(int32_t old_phase, int32_t new_phase) override;
    int32_t status() { return FwValue::get_int(this, g_fw_prop_status_control_status); }
};

// A phased control whose states carry the base's (empty) prefix; it declares nothing of its own.
class FwPhasedControlB final : public FwPhasedStateControl {
public:
    FwPhasedControlB() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// An element on the core's second element class, with nothing of its own.
class FwPlainCoreDerivedClass final : public FwCoreClassC {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// An element on the same core class with two object properties: a storyboard (the property bears
// its class's name) and an image.
extern FwProperty* g_fw_prop_two_property_first;
extern FwProperty* g_fw_prop_two_property_second;
class FwTwoPropertyElement final : public FwCoreClassC {
public:
    FwTwoPropertyElement() { type(); }
    static FwType* type();
    FwType* get_type() const override { return type(); }
    static constexpr const char* kSecondProperty = "Image";
};

// The creation functions of the class factory registry.
FwObject* fw_status_phased_control_create();
FwObject* fw_phased_control_b_create();
FwObject* fw_plain_core_derived_class_create();
FwObject* fw_two_property_element_create();
FwObject* fw_two_state_control_create();
