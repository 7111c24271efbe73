/*
 * Implements a container whose two presenters cross-animate old and new content, and the items
 * control that creates and fills such containers. Preparing a container shifts its current content
 * to the previous slot, stores the new item, then either drives both presenters through their
 * states at once or leaves a pending state behind. Applying the template looks up the presenters
 * and, if a state is pending, subscribes to presenter B's ready event, whose handler plays the
 * delayed animation once.
 */
#include "ui/viewmodels/transition_items.h"

FwProperty* g_fw_prop_transition_previous = nullptr;
FwProperty* g_fw_prop_transition_current = nullptr;
FwProperty* g_fw_prop_transition_style = nullptr;
FwProperty* g_fw_prop_presenter_template = nullptr;

namespace {
void give_template(FwElement* presenter, FwObject* value) {
    if (presenter) FwValue::set_boxed_impl(presenter, g_fw_prop_presenter_template, value);
}
// Adding and removing both build the handler here, so a removal names the same method and
// container as the earlier add.
FwRoutedHandler ready_handler(FwCustomControlA* c) {
    return FwRoutedHandler::member<&FwCustomControlA::on_presenter_ready>(c);
}
}  // namespace

FwType* FwCustomControlA::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCustomControlA", fw_type_factory_class, [](FwTypeInitContext* c) {
        c->set_base(FwContentControl::type());
        FwElementTypeData* t = FwElementTypeData::attach(c, FwCustomControlA::type());
        FwObject* none = nullptr;
        fw_declare_property(t, &g_fw_prop_transition_previous, "PreviousContent", fw_core_object_type(),
                            new FwObjectTraits(), &none, nullptr);
        fw_declare_property(t, &g_fw_prop_transition_current, "CurrentContent", fw_core_object_type(),
                            new FwObjectTraits(), &none, nullptr);
        fw_declare_property(t, &g_fw_prop_transition_style, "ContainerStyle", fw_core_object_type(),
                            new FwObjectTraits(), &none, nullptr);
        // Presenters of any template take the shared value.
        fw_register_attached_property(t, &g_fw_prop_presenter_template, "PresenterTemplate", fw_core_object_type(),
                                      new FwObjectTraits(), &none);
    });
}

// A container destroyed while still waiting must unsubscribe, or presenter B could later call into
// a dead object.
FwCustomControlA::~FwCustomControlA() {
    if (waiting_ && presenter_b) fw_event_remove_handler(presenter_b, &g_fw_event_ready, ready_handler(this));
}

void FwCustomControlA::switch_state(FwElement* element, const char* state, bool use_transitions) {
    if (!element) return;
    const FwSymbol symbol = fw_symbol_from_name(state);
    if (FwElement* root = element->state_target()) fw_go_to_state(nullptr, root, symbol, use_transitions);
}

void FwCustomControlA::on_template_applied() {
    // This must come before the lookup below overwrites presenter_b, because the subscription sits
    // on the old presenter.
    if (waiting_ && presenter_b) fw_event_remove_handler(presenter_b, &g_fw_event_ready, ready_handler(this));
    waiting_ = false;
    if (component_root) {
        presenter_a = fw_find_named(component_root, kPresenterAPart);
        presenter_b = fw_find_named(component_root, kPresenterBPart);
    } else {
        presenter_a = presenter_b = nullptr;
    }
    // Covers a container prepared before its template existed: prepare_container had no presenters
    // to give the value to and only kept it in shared_template.
    if (shared_template) {
        give_template(presenter_a, shared_template.get());
        give_template(presenter_b, shared_template.get());
    }
    if (pending_state && presenter_b) {
        fw_event_add_handler(presenter_b, &g_fw_event_ready, ready_handler(this));
        waiting_ = true;
    }
}

void FwCustomControlA::on_presenter_ready(FwObject*, void*) {
    if (presenter_b) fw_event_remove_handler(presenter_b, &g_fw_event_ready, ready_handler(this));
    waiting_ = false;
    // The pending state is set without transitions as a starting point, so that the following
    // switch to kSecondState has something to animate from.
    if (pending_state) switch_state(presenter_b, pending_state, false);
    switch_state(presenter_b, kSecondState, true);
    pending_state = nullptr;
}

FwObject* fw_custom_control_a_create() { return fw_new<FwCustomControlA>(); }

FwType* FwTransitionItemsControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTransitionItemsControl", fw_type_factory_class,
                          [](FwTypeInitContext* c) { c->set_base(FwItemsControl::type()); });
}

FwElement** FwTransitionItemsControl::create_container(FwElement** out) {
    *out = fw_new<FwCustomControlA>();
    return out;
}

void FwTransitionItemsControl::prepare_container(FwElement* element, FwObject* item, FwObject* further) {
    FwItemsControl::prepare_container(element, item, further);
    auto* container = fw_cast<FwCustomControlA>(element);
    if (!container) return;
    FwObject* value = fw_get_object_value(this, g_fw_prop_item_template);
    if (container->presenter_b) {
        give_template(container->presenter_a, value);
        give_template(container->presenter_b, value);
    }
    container->shared_template.assign(value);
    // Current moves to previous before the item overwrites it. Preparing with X and then Y gives
    // null/X, then X/Y as previous/current; a further Z gives Y/Z and X is dropped.
    FwObject* current = fw_get_object_value(container, g_fw_prop_transition_current);
    FwValue::set_object(container, g_fw_prop_transition_previous, current);
    FwValue::set_object(container, g_fw_prop_transition_current, item);
    FwValue::set_boxed_impl(container, g_fw_prop_transition_style, fw_get_object_value(this, g_fw_prop_container_style));
    FwObject* previous = fw_get_object_value(container, g_fw_prop_transition_previous);
    current = fw_get_object_value(container, g_fw_prop_transition_current);
    // This flag belongs to the items control, not to the container.
    const bool loaded = initialized != 0;
    if (current && previous && !container->presenter_b) {
        container->pending_state = FwCustomControlA::kFirstState;
        return;
    }
    // A first item added to an initialized control animates in from kThirdState. Before
    // initialization this branch is skipped, and without presenters the method ends below with no
    // state pending, so initial items appear without this animation.
    if (loaded && !previous) {
        container->pending_state = FwCustomControlA::kThirdState;
        return;
    }
    if (!container->presenter_a) return;
    // Both presenters first jump to their starting states without transitions, then animate to the
    // opposite ones: A from kSecondState to kFirstState, B the other way. Without the jumps, a
    // repeated exchange would find them already in their end states.
    FwCustomControlA::switch_state(container->presenter_a, FwCustomControlA::kSecondState, false);
    FwCustomControlA::switch_state(container->presenter_b, FwCustomControlA::kFirstState, false);
    FwCustomControlA::switch_state(container->presenter_a, FwCustomControlA::kFirstState, true);
    FwCustomControlA::switch_state(container->presenter_b, FwCustomControlA::kSecondState, true);
}

FwObject* fw_transition_items_control_create() { return fw_new<FwTransitionItemsControl>(); }

namespace {
const FwTypeRegistration s_transition_types([] {
    FwCustomControlA::type();
    FwTransitionItemsControl::type();
});
}  // namespace
