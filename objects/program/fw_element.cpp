/*
 * Implements the element tree and what rests on it: layout requests, named resources, controls
 * that load a component, selectors that make a container per item, and storyboards that write
 * float properties over time. A parent holds a reference on each child, while parent links and
 * layout queues are plain pointers that the destructor has to clear. The type init functions
 * declare the properties behind the global property pointers, so a type must be made before its
 * properties are used. A storyboard is started by `begin`, moved on by `advance`, and reports
 * completion once no animation has time left.
 */
#include "objects/program/fw_element.h"

#include <algorithm>
#include <cmath>
#include <new>

const FwEventId g_fw_event_ready{"Ready"};
const FwEventId g_fw_event_size_changed{"SizeChanged"};
const FwEventId g_fw_event_detached{"Detached"};
const FwEventId g_fw_event_selection_changed{"SelectionChanged"};

FwProperty* g_fw_prop_presence;
FwProperty* g_fw_prop_clip;
FwProperty* g_fw_prop_translate_x;
FwProperty* g_fw_prop_selected_index;
FwProperty* g_fw_prop_animation_p1;
FwProperty* g_fw_prop_animation_from;
FwProperty* g_fw_prop_animation_to;
FwProperty* g_fw_prop_animation_delay;
FwProperty* g_fw_prop_animation_duration;
FwProperty* g_fw_prop_animation_target;

// A storyboard looks the whole path text up as one property name and does not split it into steps,
// so an animation path must match this spelling exactly.
const char kFwTranslateXPath[] = "(FwElement.RenderTransform).(FwTranslation.DeltaX)";
// `sizeof` counts the terminating zero as well, so 51 bytes minus 1 gives the 50 characters of the
// path.
static_assert(sizeof(kFwTranslateXPath) - 1 == 50);

FwComponentLoader g_fw_component_loader = nullptr;

// ---- elements ---------------------------------------------------------------------------------

namespace {
void element_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    // This calls the getter again from inside its own init callback, which works only because the
    // type is already cached by the time the callback runs.
    FwElementTypeData* table = FwElementTypeData::attach(c, FwElement::type());
    const int32_t visible = kFwPresenceVisible;
    fw_declare_property(table, &g_fw_prop_presence, "Presence", fw_type_presence(), new FwPresenceTraits(), &visible,
                        nullptr);
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_clip, "Clip", fw_core_object_type(), new FwObjectTraits(), &none, nullptr);
    const float zero = 0.0f;
    fw_declare_property(table, &g_fw_prop_translate_x, kFwTranslateXPath, fw_type_float_value(),
                        new FwFloatTraits(), &zero, nullptr);
}

void element_based(FwTypeInitContext* c) { c->set_base(FwElement::type()); }
void control_based(FwTypeInitContext* c) { c->set_base(FwControlBase::type()); }
void panel_based(FwTypeInitContext* c) { c->set_base(FwPanelBase::type()); }

void selector_init(FwTypeInitContext* c) {
    c->set_base(FwControlBase::type());
    FwElementTypeData* table = FwElementTypeData::attach(c, FwSelectorBase::type());
    // Index 0 is a real item, so -1 stands for no selection; `fw_selector_container_at` answers
    // null for it.
    const int32_t none = -1;
    fw_declare_property(table, &g_fw_prop_selected_index, "SelectedIndex", fw_type_int_value(), new FwIntTraits(),
                        &none, nullptr);
}

void animation_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    FwPropertyTable* table = FwPropertyTable::attach(c, FwFloatAnimation::type());
    // An empty From or To is different from 0: `FwStoryboard::apply` then uses the property's
    // present value for that end.
    const FwOptional<float> no_float{};
    const FwOptional<FwTimeSpan> no_span{};
    // With this default `FwStoryboard::apply` works with a length of 0, so an animation without a
    // set duration reaches its end value at the first advance that is not inside its delay.
    const FwDuration automatic{0, {0}};
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_animation_p1, "DecelerationRatio", fw_type_optional_float(),
                        new FwOptionalFloatTraits(), &no_float, nullptr);
    fw_declare_property(table, &g_fw_prop_animation_from, "From", fw_type_optional_float(),
                        new FwOptionalFloatTraits(), &no_float, nullptr);
    fw_declare_property(table, &g_fw_prop_animation_to, "To", fw_type_optional_float(), new FwOptionalFloatTraits(),
                        &no_float, nullptr);
    fw_declare_property(table, &g_fw_prop_animation_delay, "BeginTime", fw_type_optional_timespan(),
                        new FwOptionalTimeSpanTraits(), &no_span, nullptr);
    fw_declare_property(table, &g_fw_prop_animation_duration, "Duration", fw_type_duration(), new FwDurationTraits(),
                        &automatic, nullptr);
    fw_declare_property(table, &g_fw_prop_animation_target, "Target", fw_core_object_type(), new FwObjectTraits(),
                        &none, nullptr);
}

void brush_init(FwTypeInitContext* c) { c->set_base(fw_brush_type()); }
}  // namespace

FwType* FwElement::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwElement", fw_type_factory_class, element_init);
}

// Raised whenever a name search could give a new answer: with the parent when a child is added or
// removed, with the element itself when it is renamed.
FwEvent<void(FwElement*)> g_fw_names_changed;

FwType* FwTranslateTransform::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTranslateTransform", fw_type_factory_class, fw_type_init_base_object);
}

FwElement::~FwElement() {
    // Handlers may remove themselves while the event runs; the event tolerates that.
    lifetime.raise(this);
    // The layout queues hold plain pointers, so an element still waiting there would be used after
    // its memory is gone.
    fw_layout_forget(this);
    for (FwElement* child : children_) {
        // Someone else may hold a reference and keep the child alive, so its parent link is
        // cleared before this reference is given up. No detached event is raised on this path.
        child->parent = nullptr;
        child->release();
    }
    children_.release();
    for (AnimationSlot& s : animation_slots) s.storyboard->release();
    animation_slots.release();
    for (Resource& r : resources) r.object->release();
    resources.release();
}

// Refuses null, the element itself and a child that already has a parent, so moving a child means
// removing it first. On success the tree takes its own reference and the caller keeps the one it
// had.
bool FwElement::add_child(FwElement* child) {
    if (!child || child->parent || child == this) return false;
    children_.push(child);  // first: a list that cannot grow leaves the child as it was
    child->add_ref();
    child->parent = this;
    g_fw_names_changed.raise(this);
    return true;
}

FwLifetimeEvent* fw_element_prepare(FwElement* element) { return element ? &element->lifetime : nullptr; }

bool fw_element_set_name(FwElement* element, const char* text) {
    if (!element || !element->name.assign(text)) return false;
    g_fw_names_changed.raise(element);
    return true;
}

bool FwElement::remove_child(FwElement* child) {
    for (uint32_t i = 0; i < children_.count; ++i) {
        if (children_[i] != child) continue;
        // The child leaves the list and loses its parent before the events, so handlers see the
        // tree as it will be. The list's reference is released last, which keeps the child alive
        // through both events.
        children_.remove_at(i);
        child->parent = nullptr;
        fw_event_raise(child, &g_fw_event_detached, this);
        g_fw_names_changed.raise(this);
        child->release();
        return true;
    }
    return false;
}

void FwElement::set_size(float w, float h) {
    // An unchanged size raises no event, so a repeated arrange with the same result stays silent.
    // Both fields are written before the event, so handlers read a consistent size.
    if (w == width && h == height) return;
    width = w;
    height = h;
    fw_event_raise(this, &g_fw_event_size_changed, nullptr);
}

// The same name may be added more than once: `fw_find_resource` returns the first match in the
// list, and `remove_resource` takes out every match.
void FwElement::add_resource(const char* resource_name, FwObject* object) {
    if (!object) return;
    resources.push({fw_symbol_from_name(resource_name), object});
    object->add_ref();
}

void FwElement::remove_resource(const char* resource_name) {
    const FwSymbol symbol = fw_symbol_lookup(resource_name);
    // Runs from the back so that removing an entry does not make the loop skip one. The entry is
    // gone from the list before its object is released, in case that release destroys the object.
    for (uint32_t i = resources.count; i > 0; --i) {
        if (resources[i - 1].name != symbol) continue;
        FwObject* object = resources[i - 1].object;
        resources.remove_at(i - 1);
        object->release();
    }
}

// Gives back the reference that the read handed out, so the result is borrowed: it stays valid
// only while the property or another owner holds the object, and the caller must not release it.
FwObject* fw_get_object_value(FwObject* object, FwProperty* property) {
    FwObject* value = FwValue::get_object(object, property);
    if (value) value->release();
    return value;
}

namespace {
// Searches depth first and tests the element before its children, so with duplicate names a match
// deep in the first child's subtree wins over the second child itself.
FwElement* find_named(FwElement* from, FwSymbol symbol) {
    if (from->name == symbol) return from;
    for (uint32_t i = 0; i < from->child_count(); ++i) {
        if (FwElement* found = find_named(from->child_at(i), symbol)) return found;
    }
    return nullptr;
}
}  // namespace

// The name is looked up once: a text without a symbol names no element.
FwElement* fw_find_named(FwElement* from, const char* name) {
    if (!from || !name) return nullptr;
    const FwSymbol symbol = fw_symbol_lookup(name);
    return symbol == kFwNoSymbol ? nullptr : find_named(from, symbol);
}

FwObject* fw_find_resource(FwElement* from, const char* name) {
    const FwSymbol symbol = fw_symbol_lookup(name);
    if (symbol == kFwNoSymbol) return nullptr;
    // Goes up through the parents, so a resource on a nearer element hides one of the same name
    // further up. The result carries no added reference.
    for (FwElement* e = from; e; e = e->parent) {
        for (const FwElement::Resource& r : e->resources) {
            if (r.name == symbol) return r.object;
        }
    }
    return nullptr;
}

void fw_go_to_state(void*, FwElement* element, FwSymbol state, bool use_transitions) {
    if (!element) return;
    // The state is stored before the event, so a handler that reads the element sees the new one.
    // Going to the state already set raises the event again.
    element->visual_state = state;
    element->state_used_transitions = use_transitions ? 1 : 0;
    element->state_changed.raise(element, state, use_transitions);
}

// By default the available size plays no part: the element asks for its preset measured size, and
// on arranging it takes all the space it is given.
FwSize FwElement::measure_override(FwSize) { return {measured_width, measured_height}; }
FwSize FwElement::arrange_override(FwSize final_size) { return final_size; }

void fw_element_measure(FwElement* element, float available_width, float available_height) {
    if (!element) return;
    const FwSize desired = element->measure_override({available_width, available_height});
    element->desired_width = desired.width;
    element->desired_height = desired.height;
    element->measure_invalid = 0;
}

void fw_element_arrange(FwElement* element, float x, float y, float width, float height) {
    if (!element) return;
    element->left = x;
    element->top = y;
    // The element's size is what the override returns, not what was offered: offered 100 by 50 and
    // returning 80 by 50, it becomes 80 wide. The position is already set when the size event
    // runs.
    const FwSize taken = element->arrange_override({width, height});
    element->set_size(taken.width, taken.height);
    element->arrange_invalid = 0;
}

void fw_element_activate(FwElement* element) {
    if (auto* control = static_cast<FwControlBase*>(fw_dynamic_cast(FwControlBase::type(), element))) {
        control->initialize();
    }
}

void fw_element_apply_scalar(FwElement* element, float value) {
    if (element) element->opacity = value;
}

namespace {
FwLayoutService g_layout_service;

// Keeps an element in the queue at most once and at the place of its first request, however often
// it is invalidated. The search is linear in the queue's length.
void queue_once(std::vector<FwElement*>& queue, FwElement* element) {
    for (FwElement* e : queue) {
        if (e == element) return;
    }
    queue.push_back(element);
}
}  // namespace

// One service serves every element, which is why `fw_layout_forget` can clear an element from the
// queues without knowing its tree.
FwLayoutService* fw_layout_service(FwElement*) { return &g_layout_service; }

void fw_layout_forget(FwElement* element) {
    for (std::vector<FwElement*>* q : {&g_layout_service.measure_queue, &g_layout_service.arrange_queue}) {
        q->erase(std::remove(q->begin(), q->end(), element), q->end());
    }
}

void fw_layout_queue_measure(FwLayoutService* service, FwElement* element) {
    if (!service || !element) return;
    element->measure_invalid = 1;
    queue_once(service->measure_queue, element);
}

void fw_layout_queue_arrange(FwLayoutService* service, FwElement* element) {
    if (!service || !element) return;
    element->arrange_invalid = 1;
    queue_once(service->arrange_queue, element);
}

void fw_layout_run_deferred_measure(FwElement* e) {
    if (!e) return;
    // The deferred mark goes first and in every case, so a later request can be deferred again
    // even when this one is dropped. The element is queued only while it is referenced, connected
    // and not barred from the queue; otherwise its invalid flag stays as it was.
    e->layout_flags &= ~kFwLayoutMeasureDeferred;
    if (e->ref_count() > 0 && e->is_connected() && (e->layout_flags & kFwLayoutNoMeasureQueue) == 0) {
        fw_layout_queue_measure(fw_layout_service(e), e);
    }
}

void fw_layout_run_deferred_arrange(FwElement* e) {
    if (!e) return;
    e->layout_flags &= ~kFwLayoutArrangeDeferred;
    if (e->ref_count() > 0 && e->is_connected() && (e->layout_flags & kFwLayoutNoArrangeQueue) == 0) {
        fw_layout_queue_arrange(fw_layout_service(e), e);
    }
}

void fw_element_invalidate_measure(FwElement* element) {
    if (element) element->measure_invalid = 1;
}
void fw_element_invalidate_arrange(FwElement* element) {
    if (element) element->arrange_invalid = 1;
}
// Counts one pass for any pending invalidation and does not measure or arrange itself. With both
// flags set the count rises by 1, and a second call straight after changes nothing.
void fw_layout_update(FwElement* element) {
    if (!element || !(element->measure_invalid || element->arrange_invalid)) return;
    element->measure_invalid = 0;
    element->arrange_invalid = 0;
    element->layout_passes += 1;
}
int32_t fw_element_layout_integer(const FwElement* element) {
    return element ? static_cast<int32_t>(element->layout_passes) : 0;
}
float fw_element_width(const FwElement* element) { return element ? element->width : 0.0f; }

void fw_element_animation_slots_add(FwElement* element, uint32_t key, FwObject* storyboard) {
    if (!element || !storyboard) return;
    for (FwElement::AnimationSlot& s : element->animation_slots) {
        if (s.key == key) {
            // The new reference is taken before the old one is dropped: when the same storyboard
            // is set again and the slot holds its last reference, the other order would destroy
            // it.
            storyboard->add_ref();
            s.storyboard->release();
            s.storyboard = storyboard;
            return;
        }
    }
    element->animation_slots.push({key, storyboard});
    storyboard->add_ref();
}

FwObject* fw_element_animation_slot(const FwElement* element, uint32_t key) {
    if (!element) return nullptr;
    for (const FwElement::AnimationSlot& s : element->animation_slots) {
        if (s.key == key) return s.storyboard;
    }
    return nullptr;
}

void fw_animation_slots_remove(FwElement* element, uint32_t key) {
    if (!element) return;
    for (uint32_t i = 0; i < element->animation_slots.count; ++i) {
        if (element->animation_slots[i].key != key) continue;
        FwObject* s = element->animation_slots[i].storyboard;
        // The slot is removed before the release, so code that runs while the storyboard is
        // destroyed cannot find it under this key any more.
        element->animation_slots.remove_at(i);
        s->release();
        return;
    }
}

// ---- controls ---------------------------------------------------------------------------------

FwType* FwControlBase::type() {
    static FwType* s_type;
    // The registered name differs from the class name here, so a lookup by name has to use the
    // registered one.
    return fw_type_cached(s_type, "FwCoreControl", fw_type_factory_class, element_based);
}

FwType* fw_core_user_control_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCoreUserControl", fw_type_factory_class, control_based);
}

void FwControlBase::initialize() {
    if (initialized) return;
    // The flag that stops a second run is set in `fw_control_on_initialized_base`, so an override
    // of `on_initialized` has to reach that function, or each later activation initialises the
    // control again.
    on_initialized();
}

void FwControlBase::on_initialized() { fw_control_on_initialized_base(this); }

FwElement* FwControlBase::state_target() { return component_root; }

void fw_control_on_initialized_base(FwControlBase* control) {
    if (control) control->initialized = 1;
}

namespace {
// Elements of a component are owned by the control that loaded it.
void mark_owner(FwElement* e, FwElement* owner) {
    // An owner already set is kept, so parts that a nested control loaded for itself still belong
    // to that control when the outer component is marked.
    if (!e->content_owner) e->content_owner = owner;
    for (uint32_t i = 0; i < e->child_count(); ++i) mark_owner(e->child_at(i), owner);
}
}  // namespace

void fw_load_component(FwControlBase* control, const char* name) {
    if (!control || !name) return;
    control->component = fw_symbol_from_name(name);
    // The name is recorded even without a loader, but the component is loaded only once: as soon
    // as a root exists, later calls stop here.
    if (!g_fw_component_loader || control->component_root) return;
    FwElement* root = g_fw_component_loader(control, name);
    if (!root) return;
    // Owners are marked before the root joins the tree, because adding it raises the names event
    // and handlers may look at the new elements. The template hook comes last, when
    // `component_root` is set.
    mark_owner(root, control);
    control->add_child(root);
    control->component_root = root;
    root->release();  // the control holds it as a child
    control->on_template_applied();
}

void fw_control_raise_ready(FwControlBase* control) {
    if (control) fw_event_raise(control, &g_fw_event_ready, control->component_root);
}

FwType* FwPanelBase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPanelBase", fw_type_factory_class, element_based);
}
FwType* FwCoreClassB::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCoreClassB", fw_type_factory_class, element_based);
}
FwType* FwCoreClassC::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCoreClassC", fw_type_factory_class, element_based);
}
FwType* FwCoreClassD::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCoreClassD", fw_type_factory_class, element_based);
}
FwType* FwCoreClassE::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwCoreClassE", fw_type_factory_class, panel_based);
}

// ---- selector ---------------------------------------------------------------------------------

FwType* FwSelectorBase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSelectorBase", fw_type_factory_class, selector_init);
}

FwSelectorBase::FwSelectorBase() {
    type();
    fw_publish(items_, fw_new<FwCollection>());
    if (items_) {
        items_->changed.add(FwCollectionChangedEvent::Delegate::bind(this, &on_items_collection_changed));
    }
}

FwSelectorBase::~FwSelectorBase() {
    // These are the selector's own references; a container placed in a panel has a second one,
    // held by that panel as its parent.
    for (FwElement* c : containers_) c->release();
    containers_.release();
}

void FwSelectorBase::on_items_collection_changed(void* self, FwCollection*, const FwCollectionChangedArgs&) {
    static_cast<FwSelectorBase*>(self)->on_items_changed();
}

void FwSelectorBase::on_property_changed(FwProperty* property, const FwPropertyChangedArgs& args) {
    if (property == g_fw_prop_selected_index) on_selection_changed(args);
}

void FwSelectorBase::on_selection_changed(const FwPropertyChangedArgs& args) {
    // The arguments travel by address and belong to the caller, so a handler may read them only
    // while the event runs. The cast is needed because the event takes a pointer to non-const
    // data.
    fw_event_raise(this, &g_fw_event_selection_changed, const_cast<FwPropertyChangedArgs*>(&args));
}

void FwSelectorBase::prepare_container(FwElement* container, FwObject* item) {
    if (container) container->content_owner = this;
    (void)item;
}

// Only marks the containers as out of date. Adding three items in a row therefore costs one
// rebuild, at the next `fw_selector_ensure_items`.
void FwSelectorBase::on_items_changed() { containers_valid = 0; }

void FwSelectorBase::release_resources() {
    // Dropping the host makes the next rebuild search for the panel again, so a panel that has
    // been replaced is not used by mistake.
    items_host = nullptr;
    containers_valid = 0;
}

namespace {
// Returns the first panel below the element in depth-first order, without testing the element
// itself. A panel is tested before its own contents, so the outer of two nested panels is chosen.
FwPanelBase* find_host(FwElement* e) {
    for (uint32_t i = 0; i < e->child_count(); ++i) {
        FwElement* c = e->child_at(i);
        if (auto* p = static_cast<FwPanelBase*>(fw_dynamic_cast(FwPanelBase::type(), c))) return p;
        if (FwPanelBase* p = find_host(c)) return p;
    }
    return nullptr;
}
}  // namespace

void fw_selector_ensure_items(FwSelectorBase* s) {
    if (!s || s->containers_valid) return;
    if (!s->items_host) s->items_host = find_host(s);
    for (FwElement* c : s->containers_) {
        // A container is taken out of the parent it has now, which need not be the current host.
        // The selector's own reference keeps it alive until the release below.
        if (c->parent) c->parent->remove_child(c);
        c->release();
    }
    s->containers_.count = 0;
    const uint32_t n = s->items() ? s->items()->count() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        FwElement* c = fw_new<FwElement>();
        if (!c) continue;
        if (!s->containers_.try_push(c)) {
            c->release();
            throw std::bad_alloc();  // the containers are made again at the next call
        }
        // The owner is set before the container enters the host, so handlers of the names event
        // already find it. Without a host the containers are still made and kept, just without a
        // parent.
        s->prepare_container(c, s->items()->at(i));
        if (s->items_host) s->items_host->add_child(c);
    }
    // Set only after the whole loop, so a rebuild that is broken off by an exception starts over
    // at the next call.
    s->containers_valid = 1;
}

// Answers from the containers as they were last built; after a change of the items,
// `fw_selector_ensure_items` has to run first.
int32_t fw_selector_index_of(FwSelectorBase* s, FwElement* container) {
    if (!s || !container) return -1;
    for (uint32_t i = 0; i < s->containers_.count; ++i) {
        if (s->containers_[i] == container) return static_cast<int32_t>(i);
    }
    return -1;
}

FwElement* fw_selector_container_at(FwSelectorBase* s, int32_t index) {
    if (!s || index < 0 || static_cast<uint32_t>(index) >= s->containers_.count) return nullptr;
    return s->containers_[static_cast<uint32_t>(index)];
}

int32_t fw_selector_item_count(FwSelectorBase* s) {
    return s && s->items() ? static_cast<int32_t>(s->items()->count()) : 0;
}

// ---- brushes and geometry ---------------------------------------------------------------------

FwType* fw_brush_type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwBrush", fw_type_factory_class, fw_type_init_base_object);
}
FwType* FwSolidBrush::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwSolidBrush", fw_type_factory_class, brush_init);
}
FwType* FwRectGeometry::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwRectGeometry", fw_type_factory_class, fw_type_init_base_object);
}

// ---- storyboards ------------------------------------------------------------------------------

FwType* FwPropertyPath::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPropertyPath", fw_type_factory_class, fw_type_init_base_object);
}

FwType* FwFloatAnimation::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwFloatAnimation", fw_type_factory_class, animation_init);
}

void fw_animation_set_target_path(FwFloatAnimation* animation, FwPropertyPath* path) {
    if (animation) animation->path.assign(path);
}

FwType* FwStoryboard::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwStoryboard", fw_type_factory_class, fw_type_init_base_object);
}

FwStoryboard::FwStoryboard() { fw_publish(children_, fw_new<FwCollection>()); }

// Beginning again while running restarts from 0. The result of `apply` is ignored, so completion
// is not reported from inside `begin`, even for animations without length; that waits for the next
// `advance`.
void FwStoryboard::begin(FwObject* target, bool) {
    target_ = target;
    active = 1;
    elapsed = 0;
    begin_count += 1;
    apply(true);
}

// Does nothing when asked for a target other than the current one. The animated properties keep
// the values they have reached, and `completed` is not raised.
void FwStoryboard::stop(FwObject* target) {
    if (target_ == target) active = 0;
}

void FwStoryboard::remove(FwObject* target) {
    if (target_ != target) return;
    active = 0;
    target_ = nullptr;
}

void FwStoryboard::advance(int64_t ticks) {
    if (!active) return;
    elapsed += ticks;
    if (!apply(false)) return;
    // Cleared before the event, so a completion handler may call `begin` on this storyboard and
    // the new run stays active.
    active = 0;
    const FwPtr<FwStoryboard> held(this);  // a handler may drop the last outside reference, or raise
    completed.raise(this);
}

// Writes each animation's value for the present time and tells whether all have ended. With a
// delay of 100 ticks, a length of 400, From 0 and To 1: at 50 the local time is -50 and nothing is
// written; at 200 it is 100, so the fraction and the value are 0.25; at 500 it is 400, the end
// value is written and the animation counts as done.
bool FwStoryboard::apply(bool at_start) {
    if (!children_) return true;
    bool all_done = true;
    for (uint32_t i = 0; i < children_->count(); ++i) {
        auto* a = static_cast<FwFloatAnimation*>(fw_dynamic_cast(FwFloatAnimation::type(), children_->at(i)));
        if (!a) continue;
        FwObject* target = fw_get_object_value(a, g_fw_prop_animation_target);
        // An animation's own target comes before the one given to `begin`, so one storyboard can
        // drive several objects.
        if (!target) target = target_;
        const FwOptional<FwTimeSpan> delay = FwProgramValue::get_optional_timespan(a, g_fw_prop_animation_delay);
        const FwDuration duration = FwProgramValue::get_duration(a, g_fw_prop_animation_duration);
        const int64_t length = duration.kind == kFwDurationTimeSpan ? duration.span.ticks : 0;
        const int64_t local = elapsed - (delay.has_value ? delay.value.ticks : 0);
        if (local < 0) {
            all_done = false;
            continue;
        }
        // Decided before the target and path are checked, so an animation with nothing to write
        // still keeps the storyboard running for its full duration.
        if (local < length) all_done = false;
        if (!target || !a->path) continue;
        FwProperty* p = fw_type_find_property(target->get_type(), fw_symbol_lookup(a->path->path.c_str()));
        if (!p) continue;
        const FwOptional<float> from = FwProgramValue::get_optional_float(a, g_fw_prop_animation_from);
        const FwOptional<float> to = FwProgramValue::get_optional_float(a, g_fw_prop_animation_to);
        const float current = FwValue::get_float(target, p);
        const float start = from.has_value ? from.value : current;
        const float end = to.has_value ? to.value : current;
        float fraction = length > 0 && local < length ? static_cast<float>(local) / static_cast<float>(length) : 1.0f;
        // Without this an animation of length 0 would have a fraction of 1 and jump to its end
        // value inside `begin`.
        if (at_start) fraction = 0.0f;
        // At the end the exact end value is written, as the interpolation could miss it by a
        // rounding error.
        FwValue::set_float(target, p, fraction >= 1.0f ? end : start + (end - start) * fraction);
    }
    return all_done;
}

namespace {
// Lists the getters with the framework at static initialisation, so these types do not depend on
// other code using the classes first.
const FwTypeRegistration s_element_types[] = {
    FwTypeRegistration([] { FwElement::type(); }),        FwTypeRegistration([] { FwControlBase::type(); }),
    FwTypeRegistration([] { fw_core_user_control_type(); }), FwTypeRegistration([] { FwPanelBase::type(); }),
    FwTypeRegistration([] { FwCoreClassB::type(); }),     FwTypeRegistration([] { FwCoreClassC::type(); }),
    FwTypeRegistration([] { FwCoreClassD::type(); }),     FwTypeRegistration([] { FwCoreClassE::type(); }),
    FwTypeRegistration([] { FwSelectorBase::type(); }),   FwTypeRegistration([] { FwSolidBrush::type(); }),
    FwTypeRegistration([] { FwRectGeometry::type(); }),   FwTypeRegistration([] { FwPropertyPath::type(); }),
    FwTypeRegistration([] { FwFloatAnimation::type(); }), FwTypeRegistration([] { FwStoryboard::type(); }),
};
}  // namespace
