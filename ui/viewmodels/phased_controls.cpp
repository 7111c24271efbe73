/*
 * Drives named visual states from properties for the phased, status and two-state controls. For a
 * phased control the phase property is the hub: set_phase writes it, the change callback calls the
 * virtual on_phase_changed, and that applies the visual states. A finished storyboard comes back
 * through on_state_animation_completed, which writes the next phase, so the cycle runs on until a
 * hold or phase 0 stops it. The two-state control works without a cycle, as its callbacks only
 * recompute the current image or switch the state. The type functions declare the properties, so a
 * class's type must be built before its property pointers are used.
 */
#include "ui/viewmodels/phased_controls.h"

#include "objects/core/fw_assert.h"
#include "objects/interaction/fw_actions.h"
#include "objects/interaction/fw_visual_states.h"
#include "objects/ui/fw_image_source.h"
#include "ui/viewmodels/section_models.h"

// These pointers stay null until the owning class's type() has run its initialiser, which passes
// their addresses to fw_declare_property.
FwProperty* g_fw_prop_phased_phase = nullptr;
FwProperty* g_fw_prop_phased_hold_4 = nullptr;
FwProperty* g_fw_prop_phased_hold_2 = nullptr;
FwProperty* g_fw_prop_status_control_status = nullptr;
FwProperty* g_fw_prop_two_state_selector = nullptr;
FwProperty* g_fw_prop_two_state_transitions = nullptr;
FwProperty* g_fw_prop_two_state_flag = nullptr;
FwProperty* g_fw_prop_two_state_source_a = nullptr;
FwProperty* g_fw_prop_two_state_source_b = nullptr;
FwProperty* g_fw_prop_two_state_current = nullptr;

namespace {
constexpr const char kControlsFile[] = "ui/viewmodels/phased_controls.cpp";
constexpr int32_t kPropertyIdLine = 49;
// The status names come from the five-value enumeration of the view models.
const ReflectedEnumDescription& kStatusEnum = kFiveValueEnum;

// The values arrive as untyped pointers and are read as int32_t because the phase is declared with
// the int value type. The call is virtual, so a status control runs its own override.
void phase_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* control = static_cast<FwPhasedStateControl*>(object);
    control->on_phase_changed(*static_cast<const int32_t*>(args.old_value), *static_cast<const int32_t*>(args.new_value));
}

// Releasing a hold while the control waits at it moves the cycle on.
template <int32_t HeldPhase>
void hold_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    // Bool properties are stored as bytes, so they are compared with zero instead of being read as
    // bool.
    const bool old_value = *static_cast<const uint8_t*>(args.old_value) != 0;
    const bool new_value = *static_cast<const uint8_t*>(args.new_value) != 0;
    auto* control = static_cast<FwPhasedStateControl*>(object);
    // Only a change from true to false at exactly the held phase moves on: releasing the phase 2
    // hold in phase 2 sets phase 3. A release at another time needs no action here, because
    // on_state_animation_completed reads the hold when the animation ends.
    if (old_value != new_value && !new_value && control->phase() == HeldPhase) control->set_phase(HeldPhase + 1);
}
}  // namespace

// The initialiser calls type() again for attach, so s_type has to be set before the initialiser
// runs, or the call would recurse.
FwType* FwPhasedStateControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPhasedStateControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwPhasedStateControl::type());
        const int32_t zero = 0;
        // Both holds start as true, so a new control stops at phase 2 and again at phase 4 until
        // they are released.
        const uint8_t yes = 1;
        fw_declare_property(t, &g_fw_prop_phased_phase, kPhaseProperty, fw_type_int_value(), new FwIntTraits(), &zero,
                            &phase_changed);
        fw_declare_property(t, &g_fw_prop_phased_hold_4, kHold4Property, fw_type_bool_value(), new FwBoolTraits(),
                            &yes, &hold_changed<4>);
        fw_declare_property(t, &g_fw_prop_phased_hold_2, kHold2Property, fw_type_bool_value(), new FwBoolTraits(),
                            &yes, &hold_changed<2>);
    });
}

void FwPhasedStateControl::go_to_state(const char* name, bool use_transitions) {
    fw_go_to_state(nullptr, state_target(), fw_symbol_from_name(name), use_transitions);
}

// Only the new phase counts. Phase 3 gives from = 1: "SecStep" is applied without a transition,
// then "Third" with one. Phase 4 gives from = 2 and only rests at "Third". Phase 5 starts at
// "Third" and wraps round to "FirstStep", since (2 + 1) % 3 is 0.
void FwPhasedStateControl::on_phase_changed(int32_t, int32_t p) {
    // A phase of 6 or more would index past the three suffixes.
    if (p < 0 || p > 5) return;
    FwString23 prefix;
    state_name_prefix(&prefix, p);
    auto state = [&](int which, bool transitions) {
        FwString23 name;
        name.append(prefix.c_str(), prefix.length);
        name.append(kSuffixes[which]);
        go_to_state(name.c_str(), transitions);
    };
    // Phase p rests at state p / 2 (even) or moves from it to the next one (odd).
    const int from = p / 2;
    // The start state is applied without a transition first, so that the animated move begins
    // there whatever was shown before.
    state(from, false);
    if (p % 2 == 1) state((from + 1) % 3, true);
}

// The phase is written through the property, not straight to a state, so that bindings and
// phase_changed take part in the change.
void FwPhasedStateControl::set_phase(int32_t value) {
    if (!g_fw_prop_phased_phase) {
        fw_assert_failed(kControlsFile, kPropertyIdLine, 0, "phase property registered");
        return;
    }
    FwValue::set_int(this, g_fw_prop_phased_phase, value);
}

// Only the moving phases 1, 3 and 5 react; a completion that arrives in a resting phase is
// ignored. With the phase 2 hold set, phase 1 goes to 2 and waits; without it, phase 2 is skipped
// and 3 starts at once. The storyboard that finished is not looked at, only the phase.
void FwPhasedStateControl::on_state_animation_completed() {
    switch (phase()) {
        case 1: set_phase(hold_at_phase_2() ? 2 : 3); break;
        case 3: set_phase(hold_at_phase_4() ? 4 : 5); break;
        // Phase 0 is the end of the cycle: nothing in this class leaves it, so a new cycle needs
        // phase 1 to be set from outside.
        case 5: set_phase(0); break;
        default: break;
    }
}

namespace {
void animation_completed(void* control, FwStoryboard*) {
    static_cast<FwPhasedStateControl*>(control)->on_state_animation_completed();
}
}  // namespace

void FwPhasedStateControl::on_template_applied() {
    // The old template's handlers must go first, as the list is filled anew from the new
    // template's storyboards. If the new template has no state groups, the control is left with no
    // subscriptions.
    drop_animation_subscriptions();
    FwElement* part = component_root ? fw_find_named(component_root, kStatesPart) : nullptr;
    FwCollection* groups = fw_state_groups_of(part);
    if (!groups) return;
    const auto handler = FwEvent<void(FwStoryboard*)>::Delegate::bind(this, &animation_completed);
    for (uint32_t g = 0; g < groups->count(); ++g) {
        // Collections hold plain objects, so each element is checked by a dynamic cast and one of
        // another type is passed over.
        auto* group = static_cast<FwVisualStateGroup*>(fw_dynamic_cast(FwVisualStateGroup::type(), groups->at(g)));
        FwCollection* states = group ? group->states() : nullptr;
        if (!states) continue;
        for (uint32_t i = 0; i < states->count(); ++i) {
            auto* state = static_cast<FwVisualState*>(fw_dynamic_cast(FwVisualState::type(), states->at(i)));
            if (!state || !state->storyboard) continue;
            state->storyboard->completed.add(handler);
            // The list gets one entry for each add, so drop_animation_subscriptions makes a
            // matching number of removals.
            subscribed_.push_back(state->storyboard);
        }
    }
}

// A handler is found again by its object and function, so this binding must equal the one in
// on_template_applied. The destructor calls this too, because the handlers point at the control.
// The list's references keep the storyboards alive until their handlers are removed.
void FwPhasedStateControl::drop_animation_subscriptions() {
    const auto handler = FwEvent<void(FwStoryboard*)>::Delegate::bind(this, &animation_completed);
    for (FwPtr<FwStoryboard>& storyboard : subscribed_) storyboard->completed.remove(handler);
    subscribed_.clear();
}

FwType* FwStatusPhasedControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwStatusPhasedControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwPhasedStateControl::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwStatusPhasedControl::type());
        const int32_t zero = 0;
        // The status has no change callback: a new status shows only when the next phase change
        // builds its state names.
        fw_declare_property(t, &g_fw_prop_status_control_status, kStatusProperty, reflected_enum_type(kStatusEnum),
                            new FwReflectedEnumTraits(kStatusEnum), &zero, nullptr);
    });
}

// The search through order proves that the value is an enumerator before it is used as an index.
// The names are indexed by the value itself, not by its position in order. For an unlisted value
// the prefix stays empty and the state names are the bare suffixes.
void FwStatusPhasedControl::state_name_prefix(FwString* out, int32_t) {
    out->clear();
    const int32_t v = status();
    for (uint32_t i = 0; i < kStatusEnum.count; ++i) {
        if (kStatusEnum.order[i] == v) {
            out->append(kStatusEnum.names[v]);
            return;
        }
    }
}

// The base runs first and applies the states named after the status. The loop then applies the
// fixed status states, leaving out the one whose index equals the status: status 2 applies 0, 1
// and 3. A status outside 0-3 leaves none out.
void FwStatusPhasedControl::on_phase_changed(int32_t old_phase, int32_t new_phase) {
    FwPhasedStateControl::on_phase_changed(old_phase, new_phase);
    const int32_t v = status();
    for (int32_t i = 0; i < 4; ++i) {
        if (i == v) continue;
        if (FwElement* root = state_target()) fw_go_to_state(nullptr, root, fw_symbol_from_name(kStatusStates[i]), false);
    }
}

// ---- two-state control ------------------------------------------------------------------------------

namespace {
constexpr int32_t kCurrentIdLine = 69;
// Shared by the selector and both sources, so the current image follows whichever of the three
// changes.
void two_state_update(FwObject* object, const FwPropertyChangedArgs&) {
    static_cast<FwTwoStateControl*>(object)->update_current();
}
void two_state_flag(FwObject* object, const FwPropertyChangedArgs& args) {
    static_cast<FwTwoStateControl*>(object)->on_state_flag_changed(*static_cast<const uint8_t*>(args.new_value) != 0);
}
}  // namespace

FwType* FwTwoStateControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTwoStateControl", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwControlBase::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwTwoStateControl::type());
        const uint8_t no = 0;
        FwObject* none = nullptr;
        fw_declare_property(t, &g_fw_prop_two_state_selector, "Selector", fw_type_bool_value(), new FwBoolTraits(), &no,
                            &two_state_update);
        // Has no callback, because go_to_state reads it afresh on each call.
        fw_declare_property(t, &g_fw_prop_two_state_transitions, "UseTransitions", fw_type_bool_value(),
                            new FwBoolTraits(), &no, nullptr);
        fw_declare_property(t, &g_fw_prop_two_state_flag, "StateFlag", fw_type_bool_value(), new FwBoolTraits(), &no,
                            &two_state_flag);
        fw_declare_property(t, &g_fw_prop_two_state_source_a, fw_type_name(FwImageSource::type()), FwImageSource::type(),
                            new FwObjectTraits(FwImageSource::type()), &none, &two_state_update);
        fw_declare_property(t, &g_fw_prop_two_state_source_b, "SourceB", FwImageSource::type(),
                            new FwObjectTraits(FwImageSource::type()), &none, &two_state_update);
        // Current has no callback, so writing it from update_current cannot start another update.
        fw_declare_property(t, &g_fw_prop_two_state_current, "Current", FwImageSource::type(),
                            new FwObjectTraits(FwImageSource::type()), &none, nullptr, 1);
    });
}

void FwTwoStateControl::go_to_state(const char* name) {
    const bool transitions = initialized != 0 && FwValue::get_bool(this, g_fw_prop_two_state_transitions);
    fw_go_to_state(nullptr, state_target(), fw_symbol_from_name(name), transitions);
}

void FwTwoStateControl::update_current() {
    if (!g_fw_prop_two_state_current) {
        fw_assert_failed(kControlsFile, kCurrentIdLine, 0, "current property registered");
        return;
    }
    const bool selector = FwValue::get_bool(this, g_fw_prop_two_state_selector);
    // A null chosen source makes the current image null; the other source is not used in its
    // place.
    FwObject* source = fw_get_object_value(this, selector ? g_fw_prop_two_state_source_b : g_fw_prop_two_state_source_a);
    FwValue::set_object(this, g_fw_prop_two_state_current, source);
}

// ---- further classes ------------------------------------------------------------------------------

FwProperty* g_fw_prop_two_property_first = nullptr;
FwProperty* g_fw_prop_two_property_second = nullptr;

FwType* FwPhasedControlB::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPhasedControlB", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwPhasedStateControl::type()); });
}

FwType* FwPlainCoreDerivedClass::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPlainCoreDerivedClass", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwCoreClassC::type()); });
}

FwType* FwTwoPropertyElement::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTwoPropertyElement", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwCoreClassC::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwTwoPropertyElement::type());
        FwObject* none = nullptr;
        FwType* first = FwStoryboard::type();
        fw_declare_property(t, &g_fw_prop_two_property_first, fw_type_name(first), first, new FwObjectTraits(first),
                            &none, nullptr);
        fw_declare_property(t, &g_fw_prop_two_property_second, kSecondProperty, FwImageSource::type(),
                            new FwObjectTraits(FwImageSource::type()), &none, nullptr);
    });
}

FwObject* fw_status_phased_control_create() { return fw_new<FwStatusPhasedControl>(); }
FwObject* fw_phased_control_b_create() { return fw_new<FwPhasedControlB>(); }
FwObject* fw_plain_core_derived_class_create() { return fw_new<FwPlainCoreDerivedClass>(); }
FwObject* fw_two_property_element_create() { return fw_new<FwTwoPropertyElement>(); }
FwObject* fw_two_state_control_create() { return fw_new<FwTwoStateControl>(); }

namespace {
// Each registration hands over a function that calls one type(), the call that also declares the
// properties of that class.
const FwTypeRegistration s_two_state_type([] { FwTwoStateControl::type(); });
const FwTypeRegistration s_phased_type([] { FwPhasedStateControl::type(); });
const FwTypeRegistration s_status_type([] { FwStatusPhasedControl::type(); });
const FwTypeRegistration s_phased_b_type([] { FwPhasedControlB::type(); });
const FwTypeRegistration s_plain_core_type([] { FwPlainCoreDerivedClass::type(); });
const FwTypeRegistration s_two_property_type([] { FwTwoPropertyElement::type(); });
}  // namespace
