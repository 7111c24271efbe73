/*
 * Pages a selector from one item container to the next, animated when a transition and a panel
 * exist and at once otherwise. A selection change makes the new item's container current, lays the
 * panel out, clips it and starts a storyboard that drives the progress property. Each progress
 * change has the panel place its children again, and completion resets them. The current
 * container, not the selected index, records what is on show, so a selection made during a run is
 * noticed at its end as a mismatch between the two and starts another run.
 */
#include "objects/program/paged_selector.h"

#include <cmath>
#include <cstring>

#include "objects/program/paged_panel.h"
#include "objects/program/program_controls.h"
#include "script/binding/engine_services.h"

FwProperty* g_fw_prop_panel_is_current;
FwProperty* g_fw_prop_panel_relative_position;
// Constant initialization happens before dynamic initializers run, so hooks installed by another
// module's initializer are not overwritten here.
constinit PagedPanelHooks g_paged_panel_hooks{};

FwProperty* g_fw_prop_paged_gap;
FwProperty* g_fw_prop_paged_current_container;
FwProperty* g_fw_prop_paged_transition;
FwProperty* g_fw_prop_paged_progress;

namespace {
// The property is registered with element-typed object traits, which is what the unchecked cast
// relies on.
FwElement* current_container(FwPagedSelector* s) {
    return static_cast<FwElement*>(fw_get_object_value(s, g_fw_prop_paged_current_container));
}
// Null when no transition is set; callers then change the selection without animation.
FwTransition* transition_of(FwPagedSelector* s) {
    return static_cast<FwTransition*>(
        fw_dynamic_cast(FwTransition::type(), fw_get_object_value(s, g_fw_prop_paged_transition)));
}
int32_t selected_index(FwPagedSelector* s) { return FwValue::get_int(s, g_fw_prop_selected_index); }

void completed_thunk(void* self, FwStoryboard* storyboard) {
    static_cast<FwPagedSelector*>(self)->on_transition_completed(storyboard);
}
}  // namespace

FwType* FwPagedSelector::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPagedSelector", fw_type_factory_class, init_type);
}

void FwPagedSelector::init_type(FwTypeInitContext* c) {
    c->set_base(FwSelectorBase::type());
    FwElementTypeData* t = FwElementTypeData::attach(c, FwPagedSelector::type());
    const float zero = 0.0f;
    fw_declare_property(t, &g_fw_prop_paged_gap, "gap", fw_type_float_value(), new FwFloatTraits(), &zero, nullptr);
    FwObject* none = nullptr;
    fw_declare_property(t, &g_fw_prop_paged_current_container, "current_container", FwElement::type(),
                        new FwObjectTraits(FwElement::type()), &none, nullptr);
    fw_declare_property(t, &g_fw_prop_paged_transition, "transition", FwTransition::type(),
                        new FwObjectTraits(FwTransition::type()), &none, nullptr);
    // The default is the end value, so a selector that has never animated reads as idle. With a
    // default of 0 the first selection change would be taken for one made during a run.
    const float end = kProgressEnd;
    fw_declare_property(t, &g_fw_prop_paged_progress, "progress", fw_type_float_value(), new FwFloatTraits(), &end,
                        &FwPagedSelector::on_progress_changed);
    fw_type_add_command_member(c, "next_command", fw_getter<&FwPagedSelector::next_command>());
    fw_type_add_command_member(c, "previous_command", fw_getter<&FwPagedSelector::previous_command>());
}

FwPagedSelector::FwPagedSelector() {
    type();  // the property ids below must exist
    next_command_ = FwPtr<FwDelegateCommand>::adopt(fw_delegate_command_create());
    if (next_command_) {
        next_command_->set_execute(FwDelegateCommand::ExecuteHandler::member<&FwPagedSelector::select_next>(this));
        next_command_->set_can_execute(FwDelegateCommand::CanExecuteHandler::member<&FwPagedSelector::can_page>(this));
    }
    previous_command_ = FwPtr<FwDelegateCommand>::adopt(fw_delegate_command_create());
    if (previous_command_) {
        previous_command_->set_execute(
            FwDelegateCommand::ExecuteHandler::member<&FwPagedSelector::select_previous>(this));
        previous_command_->set_can_execute(
            FwDelegateCommand::CanExecuteHandler::member<&FwPagedSelector::can_page>(this));
    }
    storyboard_ = FwPtr<FwStoryboard>::adopt(fw_new<FwStoryboard>());
    animation_ = FwPtr<FwFloatAnimation>::adopt(fw_new<FwFloatAnimation>());
    if (animation_) {
        FwProgramValue::set_optional(animation_.get(), g_fw_prop_animation_p1,
                                     FwOptional<float>{1, kPagedSelectorDecelerationK4});
        FwProgramValue::set_optional(animation_.get(), g_fw_prop_animation_from, FwOptional<float>{1, 0.0f});
        FwProgramValue::set_optional(animation_.get(), g_fw_prop_animation_to, FwOptional<float>{1, kProgressEnd});
        // The name is copied to a local buffer under the symbol lock, so the lock is already free
        // when the property path is allocated.
        FwText512 name;
        {
            std::lock_guard<std::mutex> guard(g_fw_symbol_lock);
            name.append(g_fw_symbol_names[g_fw_prop_paged_progress ? g_fw_prop_paged_progress->name : kFwNoSymbol]);
        }
        FwPropertyPath* path = fw_new<FwPropertyPath>(name.c_str());
        fw_animation_set_target_path(animation_.get(), path);
        if (path) path->release();
        if (storyboard_) fw_collection_add(storyboard_->children(), animation_.get());
    }
    if (storyboard_) {
        // Completion is the only place where the children, the clip and the animation slot are
        // restored after a run.
        storyboard_->completed.add(FwEvent<void(FwStoryboard*)>::Delegate::bind(this, &completed_thunk));
    }
}

FwPagedSelector::~FwPagedSelector() {
    animation_.reset();
    previous_command_.reset();
    next_command_.reset();
    storyboard_.reset();
}

// Animates only if a container is already current, a transition is set and the index is not
// negative; otherwise the new container is shown at once and the panel is queued for layout.
void FwPagedSelector::on_selection_changed(const FwPropertyChangedArgs& args) {
    FwSelectorBase::on_selection_changed(args);
    FwElement* panel = find_panel();
    FwElement* current = current_container(this);
    const int32_t index = selected_index(this);
    if (current && transition_of(this) && index >= 0) {
        // A running transition catches up with the selection when it completes.
        if (FwValue::get_float(this, g_fw_prop_paged_progress) < kProgressEnd) return;
        fw_selector_ensure_items(this);
        // The outgoing index must be read before refresh(), which replaces the current container
        // with the incoming one.
        const int32_t from = fw_selector_index_of(this, current);
        refresh();
        begin_transition(from, index);
        return;
    }
    refresh();
    if (panel) {
        fw_element_invalidate_measure(panel);
        fw_element_invalidate_arrange(panel);
    }
}

// The old container is unmarked before the new one is marked. When both are the same container it
// therefore ends up marked; the reverse order would leave it unmarked.
void FwPagedSelector::refresh_current() {
    if (FwElement* current = current_container(this)) {
        FwValue::set_bool(current, g_fw_prop_panel_is_current, false);
        fw_go_to_state(nullptr, current, fw_symbol_from_name(kStateNameA), true);
    }
    fw_selector_ensure_items(this);
    FwElement* next = fw_selector_container_at(this, selected_index(this));
    FwValue::set_object(this, g_fw_prop_paged_current_container, next);
    if (next) {
        FwValue::set_bool(next, g_fw_prop_panel_is_current, true);
        fw_go_to_state(nullptr, next, fw_symbol_from_name(kStateNameC), true);
    }
}

// The outgoing container is pinned to position 0 whatever its item index: paging from 2 to 3 gives
// container 2 the value 0. An index without a container marks nothing.
void FwPagedSelector::mark_outgoing(int32_t index) {
    fw_selector_ensure_items(this);
    if (FwElement* c = fw_selector_container_at(this, index)) {
        FwProgramValue::set_optional(c, g_fw_prop_panel_relative_position, FwOptional<int32_t>{1, 0});
    }
}

void FwPagedSelector::begin_transition(int32_t from, int32_t to) {
    FwElement* panel = find_panel();
    FwTransition* transition = transition_of(this);
    // After release_resources there is no storyboard to run: the change shows without animation.
    if (!panel || !transition || !storyboard_) return;
    prepare_transition(from, to);
    fw_element_invalidate_measure(panel);
    fw_element_invalidate_arrange(panel);
    // Layout runs now instead of waiting for the queued pass, because the clip below is built from
    // the panel's width and height.
    fw_layout_update(panel);
    FwObject* clip = nullptr;
    transition->clip(&clip, FwTransitionSize{panel->width, panel->height});
    FwValue::set_object(panel, g_fw_prop_clip, clip);
    if (clip) clip->release();
    if (animation_) {
        const FwTimeSpan duration = FwProgramValue::get_timespan(transition, g_fw_prop_transition_duration);
        const FwOptional<float> start = FwProgramValue::get_optional_float(animation_.get(), g_fw_prop_animation_from);
        // Scales the transition's duration by the distance left to travel. A start of 0 gives
        // duration times kProgressEnd, and a start at kProgressEnd would give 0 ticks.
        const float ticks = static_cast<float>(duration.ticks) * (kProgressEnd - start.value);
        FwProgramValue::set_duration(animation_.get(), g_fw_prop_animation_duration,
                                     FwDuration{kFwDurationTimeSpan, {static_cast<int64_t>(ticks)}});
    }
    // The slot entry stays until on_transition_completed removes it under the same key.
    fw_element_animation_slots_add(this, animation_key_, storyboard_.get());
    // Only the indices are compared, so with five items a wrap from 4 to 0 counts as backwards.
    g_paged_panel_hooks.set_backwards(panel, from > to);
    storyboard_->begin(this, true);
}

// The end value places nothing, since completion resets the children instead. NaN is skipped so
// that it never reaches the panel's layout.
void FwPagedSelector::on_progress_changed(FwObject* element, const FwPropertyChangedArgs& args) {
    auto* self = static_cast<FwPagedSelector*>(fw_dynamic_cast(FwPagedSelector::type(), element));
    if (!self) return;
    const float p = *static_cast<const float*>(args.new_value);
    if (p == kProgressEnd || std::isnan(p)) return;
    if (FwElement* panel = self->find_panel()) {
        g_paged_panel_hooks.layout_children(panel, p, FwValue::get_float(self, g_fw_prop_paged_gap),
                                            transition_of(self));
    }
}

// Both indices are read before refresh() changes the current container. Example: during a run from
// 0 to 1 the selection moves to 2 and then 3; here current is 1 and selected is 3, so the next run
// goes from 1 to 3 and skips 2. That run starts last, because the resets above it would otherwise
// undo its clip and slot.
void FwPagedSelector::on_transition_completed(FwStoryboard*) {
    fw_selector_ensure_items(this);
    const int32_t current = fw_selector_index_of(this, current_container(this));
    const int32_t selected = selected_index(this);
    if (current != selected) refresh();
    FwElement* panel = find_panel();
    if (panel) g_paged_panel_hooks.reset_children(panel);
    fw_animation_slots_remove(this, animation_key_);
    if (animation_) {
        FwProgramValue::set_optional(animation_.get(), g_fw_prop_animation_from, FwOptional<float>{1, 0.0f});
    }
    if (panel) FwValue::set_object(panel, g_fw_prop_clip, nullptr);
    if (current != selected) begin_transition(current, selected_index(this));
}

// With three items, 1 goes to 2 and 2 wraps to 0. Writing the index is all that is done here; the
// animation follows from on_selection_changed.
void FwPagedSelector::select_next(FwObject*) {
    const int32_t index = selected_index(this);
    fw_selector_ensure_items(this);
    const int32_t count = fw_selector_item_count(this);
    FwValue::set_int(this, g_fw_prop_selected_index, index == count - 1 ? 0 : index + 1);
}

// With three items, 2 goes to 1 and 0 wraps to 2. The item count is needed only for the wrap.
void FwPagedSelector::select_previous(FwObject*) {
    const int32_t index = selected_index(this);
    if (index == 0) {
        fw_selector_ensure_items(this);
        FwValue::set_int(this, g_fw_prop_selected_index, fw_selector_item_count(this) - 1);
    } else {
        FwValue::set_int(this, g_fw_prop_selected_index, index - 1);
    }
}

// With one item or none, wrapping has no other item to reach.
bool FwPagedSelector::can_page(FwObject*) {
    fw_selector_ensure_items(this);
    return fw_selector_item_count(this) > 1;
}

// New containers start in the same state that refresh_current gives a container that stops being
// current.
void FwPagedSelector::prepare_container(FwElement* container, FwObject* item) {
    FwSelectorBase::prepare_container(container, item);
    fw_go_to_state(nullptr, container, fw_symbol_from_name(kStateNameA), false);
}

// The selected index may now stand for a different container, so the current one is looked up
// again, without animation.
void FwPagedSelector::on_items_changed() {
    FwSelectorBase::on_items_changed();
    refresh();
}

// The panel pointer is not counted, so it is dropped here and a later find_panel() searches again.
// Without the storyboard, begin_transition returns early.
void FwPagedSelector::release_resources() {
    storyboard_.reset();
    panel_ = nullptr;
    items_host = nullptr;
    FwSelectorBase::release_resources();
}

// Only a panel that was found is kept; after a null result the next call searches again.
FwElement* FwPagedSelector::find_panel() {
    if (panel_) return panel_;
    // The hooks are installed together: one that is present means all are.
    if (!g_paged_panel_hooks.find) {
        engine_report_missing_operation("paged panel", "FwPagedSelector");
        return nullptr;
    }
    panel_ = g_paged_panel_hooks.find(this);
    return panel_;
}

FwObject* fw_paged_selector_create() { return fw_new<FwPagedSelector>(); }

namespace {
const FwTypeRegistration s_type([] { FwPagedSelector::type(); });
}  // namespace
