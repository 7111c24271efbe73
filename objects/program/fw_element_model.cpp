#include "objects/program/fw_element_model.h"

#include <new>
#include <vector>

const FwEventId& g_fw_event_key_down = kFwKeyEvent;
const FwEventId g_fw_event_key_up{"KeyUp"};

const FwEventId g_fw_event_loaded{"Loaded"};
const FwEventId g_fw_event_unloaded{"Unloaded"};

FwModifierState g_fw_keyboard_state{};

namespace {
struct EventTableEntry {
    const FwType* owner;
    FwSymbol name;
    const FwEventId* event;
};
constinit FwList<EventTableEntry> s_event_tables{};
bool s_element_events_declared = false;

void declare_element_events() {
    if (s_element_events_declared) return;
    s_element_events_declared = true;
    FwType* element = FwElement::type();
    for (const FwEventId* e : {&g_fw_event_key_down, &g_fw_event_key_up, &g_fw_event_loaded, &g_fw_event_unloaded,
                               &g_fw_event_size_changed}) {
        fw_element_event_table_add(element, e);
    }
}
}  // namespace

void fw_element_event_table_add(FwType* owner, const FwEventId* event) {
    if (!owner || !event) return;
    s_event_tables.push({owner, fw_symbol_from_name(event->name), event});
}

const FwEventId* fw_element_event_table_find(const FwType* owner, FwSymbol name) {
    declare_element_events();
    for (const EventTableEntry& e : s_event_tables) {
        if (e.owner == owner && e.name == name) return e.event;
    }
    return nullptr;
}

FwSymbol fw_element_event_symbol(const char* name) {
    declare_element_events();
    return fw_symbol_lookup(name);
}

void fw_element_set_loaded(FwElement* element, bool loaded) {
    if (element) fw_event_raise(element, loaded ? &g_fw_event_loaded : &g_fw_event_unloaded, nullptr);
}

namespace {
void gather(FwElement* e, std::vector<FwPtr<FwElement>>& out) {
    out.emplace_back(e);
    for (uint32_t i = 0; i < e->child_count(); ++i)
        if (FwElement* c = e->child_at(i)) gather(c, out);
}
}  // namespace

void fw_tree_set_loaded(FwElement* root, bool loaded) {
    if (!root) return;
    std::vector<FwPtr<FwElement>> elements;
    gather(root, elements);
    for (FwPtr<FwElement>& e : elements) fw_element_set_loaded(e.get(), loaded);
}
FwProperty* g_fw_prop_content;
FwProperty* g_fw_prop_item_template;
FwProperty* g_fw_prop_container_style;

void fw_route_event(FwElement* origin, const FwEventId* event, void* args) {
    // Each element on the way is held while its handlers run: a handler may remove it.
    FwPtr<FwElement> at(origin);
    while (at) {
        fw_event_raise(at.get(), event, args);
        at.assign(at->parent_element());
    }
}

FwModifierState* fw_keyboard_state_of(FwElement* element) {
    FwViewHost* host = fw_element_view_host(element);
    return host ? &host->keyboard : &g_fw_keyboard_state;
}

void fw_keyboard_set(FwModifierState* state, uint32_t pair, uint32_t side, bool down) {
    if (!state || pair > 2 || side > 1) return;
    uint32_t& word = state->words[pair][side];
    word = down ? (word | 1u) : (word & ~1u);
}

FwType* fw_type_notify_event() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwNotifyEvent", fw_type_factory_value, fw_type_init_empty);
}

void fw_type_add_notify_event_member(FwTypeInitContext* c, const char* name, int32_t offset) {
    fw_type_add_event_member_at(c, name, offset);
    FwTypeInitContext own{c->type};
    const FwClassType* ct = own.class_type();
    if (ct && ct->members.count) ct->members[ct->members.count - 1]->value_type = fw_type_notify_event();
}

FwNotifyEvent* fw_find_notify_event(FwObject* object, FwSymbol name) {
    if (!object || name == kFwNoSymbol) return nullptr;
    FwMemberRecord* r = fw_type_find_member(object->get_type(), name);
    if (!r || r->kind() != FwMemberKind::kEvent || r->value_type != fw_type_notify_event()) return nullptr;
    return reinterpret_cast<FwNotifyEvent*>(reinterpret_cast<unsigned char*>(object) + r->offset);
}

// ---- view host --------------------------------------------------------------------------------

FwType* FwViewHost::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwViewHost", fw_type_factory_class, fw_type_init_base_object);
}

FwViewHost::~FwViewHost() {
    // The focus first: an element that goes with it may still cancel its timers here.
    focus_.reset();
    for (Timer& t : timers_) {
        t.callback->~FwTimerCallback();
        fw_mem_free(t.callback);
    }
    timers_.release();
}

int32_t FwViewHost::start_timer(int32_t interval, const FwTimerCallback& callback) {
    void* memory = fw_mem_alloc(sizeof(FwTimerCallback));
    if (!memory) return -1;
    auto* made = new (memory) FwTimerCallback(callback);
    // A timer whose entry cannot be had is refused as one whose callback cannot be.
    if (!timers_.try_push({next_id_, interval, interval, made})) {
        made->~FwTimerCallback();
        fw_mem_free(memory);
        return -1;
    }
    return next_id_++;
}

void FwViewHost::cancel_timer(int32_t id) {
    for (uint32_t i = 0; i < timers_.count; ++i) {
        if (timers_[i].id != id) continue;
        FwTimerCallback* cb = timers_[i].callback;
        timers_.remove_at(i);
        cb->~FwTimerCallback();
        fw_mem_free(cb);
        return;
    }
}

uint32_t FwViewHost::running_timers() const { return timers_.count; }

void FwViewHost::advance(int32_t milliseconds) {
    // A tick may start or cancel timers: each pass looks its timer up again by id.
    FwList<int32_t> due{};
    for (Timer& t : timers_)
        if (!due.try_push(t.id)) {
            due.release();
            throw std::bad_alloc();  // before any timer has moved
        }
    for (int32_t id : due) {
        int32_t left = milliseconds;
        for (;;) {
            Timer* t = nullptr;
            for (Timer& c : timers_) {
                if (c.id == id) t = &c;
            }
            if (!t || t->remaining > left) {
                if (t) t->remaining -= left;
                break;
            }
            left -= t->remaining;
            FwTimerCallback callback(*t->callback);
            const int32_t next = callback();
            t = nullptr;
            for (Timer& c : timers_) {
                if (c.id == id) t = &c;
            }
            if (!t) break;
            if (next <= 0) {
                cancel_timer(id);
                break;
            }
            t->interval = next;
            t->remaining = next;
        }
    }
    due.release();
}

FwElement* FwViewHost::focus() const {
    FwElement* f = focus_.get();
    return f && fw_element_view_host(f) == this ? f : nullptr;
}

void FwViewHost::set_focus(FwElement* element) { focus_.assign(element); }

FwViewHost* fw_element_view_host(FwElement* element) {
    for (FwElement* e = element; e; e = e->parent_element()) {
        if (e->view_host) return e->view_host;
    }
    return nullptr;
}

FwElement* fw_element_root(FwElement* element) {
    FwElement* e = element;
    while (e && e->parent_element()) e = e->parent_element();
    return e;
}

FwTranslateTransform* fw_element_translate(FwElement* element) {
    if (!element) return nullptr;
    if (!element->render_translate) fw_publish(element->render_translate, fw_new<FwTranslateTransform>());
    return element->render_translate.get();
}

// ---- name references --------------------------------------------------------------------------

FwType* FwNameReference::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwNameReference", fw_type_factory_class, fw_type_init_base_object);
}

FwNameReference::FwNameReference(FwObject* owner, FwProperty* property, const char* name, AnchorFunction anchor)
    : owner_(owner), property_(property), name_(name ? name : ""), anchor_(anchor) {
    g_fw_names_changed.add(FwDelegate<void(FwElement*)>::member<&FwNameReference::on_names_changed>(this));
}

FwNameReference::~FwNameReference() {
    g_fw_names_changed.remove(FwDelegate<void(FwElement*)>::member<&FwNameReference::on_names_changed>(this));
    watch(nullptr);
    name_.free_storage();
}

void FwNameReference::watch(FwElement* element) {
    if (found_ == element) return;
    if (found_) found_->lifetime.remove(FwLifetimeHandler::member<&FwNameReference::on_found_gone>(this));
    found_ = element;
    if (found_) found_->lifetime.add(FwLifetimeHandler::member<&FwNameReference::on_found_gone>(this));
}

void FwNameReference::on_found_gone(FwElement*) {
    watch(nullptr);
    FwValue::set_object(owner_, property_, nullptr);
}

// Only a change in the anchor's own tree can change what the name finds there; one elsewhere
// matters only when what was found has left that tree. (Every reference hears every change: a
// document read beside open screens would otherwise search each of their trees at each of its
// lines.)
void FwNameReference::on_names_changed(FwElement* changed) {
    FwElement* anchor = anchor_ ? anchor_(owner_) : nullptr;
    FwElement* scope = anchor ? fw_element_root(anchor) : nullptr;
    if (changed && fw_element_root(changed) != scope && (!found_ || fw_element_root(found_) == scope)) return;
    resolve();
}

void FwNameReference::resolve() {
    FwElement* anchor = anchor_ ? anchor_(owner_) : nullptr;
    FwElement* element = anchor && name_.size() ? fw_find_named(fw_element_root(anchor), name_.c_str()) : nullptr;
    if (element == found_) return;
    watch(element);
    FwValue::set_object(owner_, property_, element);
}

FwNameReference* fw_name_reference_create(FwObject* owner, FwProperty* property, const char* name,
                                          FwNameReference::AnchorFunction anchor) {
    return fw_new<FwNameReference>(owner, property, name, anchor);
}

// ---- timelines --------------------------------------------------------------------------------

namespace {
void timeline_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    fw_type_add_notify_event_member(c, "Completed", fw_field_offset(&FwTimeline::completed));
}

void content_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* control = static_cast<FwContentControl*>(object);
    FwObject* old_value = *static_cast<FwObject* const*>(args.old_value);
    FwObject* new_value = *static_cast<FwObject* const*>(args.new_value);
    if (auto* e = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), old_value))) control->remove_child(e);
    if (auto* e = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), new_value))) control->add_child(e);
}

void content_init(FwTypeInitContext* c) {
    c->set_base(FwControlBase::type());
    FwElementTypeData* table = FwElementTypeData::attach(c, FwContentControl::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_content, "Content", fw_core_object_type(), new FwObjectTraits(), &none,
                        &content_changed);
}
void items_init(FwTypeInitContext* c) {
    c->set_base(FwControlBase::type());
    FwElementTypeData* table = FwElementTypeData::attach(c, FwItemsControl::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_item_template, "ItemTemplate", fw_core_object_type(), new FwObjectTraits(),
                        &none, nullptr);
    fw_declare_property(table, &g_fw_prop_container_style, "ContainerStyle", fw_core_object_type(),
                        new FwObjectTraits(), &none, nullptr);
}
void decorator_init(FwTypeInitContext* c) { c->set_base(FwElement::type()); }
}  // namespace

FwType* FwTimeline::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTimeline", fw_type_factory_class, timeline_init);
}

void FwTimeline::begin(FwObject* begun_for) {
    scope = begun_for;
    state = State::kRunning;
    begins += 1;
}
void FwTimeline::stop() {
    state = State::kStopped;
    scope = nullptr;
}
void FwTimeline::complete() {
    stop();
    completed.raise(this);
}
void FwTimeline::pause() {
    if (state == State::kRunning) state = State::kPaused;
}
void FwTimeline::resume() {
    if (state == State::kPaused) state = State::kRunning;
}

// ---- content, items, decorators ---------------------------------------------------------------

FwType* FwContentControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwContentControl", fw_type_factory_class, content_init);
}

FwItemsControl::FwItemsControl() { type(); }

FwType* FwItemsControl::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwItemsControl", fw_type_factory_class, items_init);
}

FwElement** FwItemsControl::create_container(FwElement** out) {
    *out = fw_new<FwContentControl>();
    return out;
}

void FwItemsControl::prepare_container(FwElement* container, FwObject* item, FwObject*) {
    if (fw_dynamic_cast(FwContentControl::type(), container)) FwValue::set_object(container, g_fw_prop_content, item);
}

FwElement* fw_items_control_container_for(FwItemsControl* control, FwObject* item) {
    if (!control) return nullptr;
    FwElement* container = nullptr;
    control->create_container(&container);
    if (container) control->prepare_container(container, item, nullptr);
    return container;
}

FwCollection* FwItemsControl::prepare_items() {
    if (!items) fw_publish(items, fw_new<FwCollection>());
    return items.get();
}

FwListState* fw_list_state(FwElement* list) {
    if (auto* s = static_cast<FwSelectorBase*>(fw_dynamic_cast(FwSelectorBase::type(), list))) {
        s->list_state.item_count = fw_selector_item_count(s);
        return &s->list_state;
    }
    if (auto* i = static_cast<FwItemsControl*>(fw_dynamic_cast(FwItemsControl::type(), list))) {
        i->list_state.item_count = i->items ? static_cast<int32_t>(i->items->count()) : 0;
        return &i->list_state;
    }
    return nullptr;
}

void fw_list_refresh_items(FwElement* list, FwListState* state, int32_t first, int32_t count) {
    if (!state) return;
    state->refreshed_first = first;
    state->refreshed_count = count;
    state->refreshes += 1;
    if (auto* s = static_cast<FwSelectorBase*>(fw_dynamic_cast(FwSelectorBase::type(), list))) {
        s->containers_valid = 0;
        fw_selector_ensure_items(s);
    }
}

FwType* FwDecorator::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwDecorator", fw_type_factory_class, decorator_init);
}

void FwDecorator::set_child(FwElement* element) {
    if (FwElement* old = child()) {
        if (old == element) return;
        remove_child(old);
    }
    if (element) add_child(element);
}

FwType* FwPopup::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPopup", fw_type_factory_class, decorator_init);
}
FwType* FwPresenter::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwPresenter", fw_type_factory_class, decorator_init);
}

namespace {
const FwTypeRegistration s_element_model_types[] = {
    FwTypeRegistration([] { FwPopup::type(); }),         FwTypeRegistration([] { FwPresenter::type(); }),
    FwTypeRegistration([] { FwViewHost::type(); }),      FwTypeRegistration([] { FwNameReference::type(); }),
    FwTypeRegistration([] { FwTimeline::type(); }),      FwTypeRegistration([] { FwContentControl::type(); }),
    FwTypeRegistration([] { FwItemsControl::type(); }),  FwTypeRegistration([] { FwDecorator::type(); }),
    FwTypeRegistration([] { FwTranslateTransform::type(); }),
};
}  // namespace
