/*
 * Ties small interaction objects to one element at a time and keeps them in step with it. An
 * element stores its behaviours and triggers in attached collections; when such a collection gets
 * an owner it attaches its items to that element, and a trigger does the same for its own action
 * collection. Invoking a trigger then walks that list. Elements are watched through their lifetime
 * event and not counted, so each subscription must be removed before the subscriber dies. Property
 * ids are globals filled by type initialisation, so a type function has to run before its ids are
 * used. Templates work by copying attachables into the element's real collections.
 */
#include "objects/interaction/fw_attachable.h"

#include <vector>

#include "objects/program/fw_values.h"

// Each id stays null until the init function of its type registers the property. Code that may
// come first either calls the type function, as element_collection does, or tests the id for null,
// as collect_attachables does.
FwProperty* g_fw_prop_behaviours;
FwProperty* g_fw_prop_triggers;
FwProperty* g_fw_prop_behaviour_template;
FwProperty* g_fw_prop_trigger_template;
FwProperty* g_fw_prop_trigger_actions;
FwProperty* g_fw_prop_action_enabled;
FwProperty* g_fw_prop_target_object;
FwProperty* g_fw_prop_target_name;
FwProperty* g_fw_prop_target_named;

namespace {
// Passed with every report together with a literal number that the header lists. The literals do
// not follow the code when it moves.
constexpr const char kFile[] = "objects/interaction/fw_attachable.cpp";

void attachable_init(FwTypeInitContext* c) {
    c->set_base(FwPropertyObject::type());
    // FwAttachable is a second base, so its part lies at its own offset inside the object. The
    // interface is registered with that offset because attach_item and detach_item cast the result
    // of fw_dynamic_cast straight to FwAttachable.
    fw_type_add_interface(c->type, FwAttachable::type(), fw_interface_offset<FwElementDerivedA, FwAttachable>());
}

// Adding and removing both build the handler here, so that the one given to remove has the same
// target and stub as the one that was added. Binding another pointer or another lambda in one of
// the two places would break that match.
FwLifetimeHandler gone_handler_of(FwElementDerivedA* self) {
    // The stub calls the attachable interface's detach at call time.
    return FwLifetimeHandler::bind(static_cast<FwAttachable*>(self), [](void* target, FwElement*) {
        static_cast<FwAttachable*>(target)->detach();
    });
}
}  // namespace

FwType* FwAttachable::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "IAttachable", fw_type_factory_interface, fw_type_init_empty);
}

FwType* FwElementDerivedA::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwAttachableObject", fw_type_factory_class, attachable_init);
}

FwElementDerivedA::FwElementDerivedA(FwType* type_accepted) : associated_type(type_accepted) {}

// The base destructor does not call on_detaching, since the derived part is already gone by then.
// Derived classes that hold something for their element let go of it in their own destructors, as
// FwTrigger and FwTargetedAction do.
FwElementDerivedA::~FwElementDerivedA() {
    unsubscribe_lifetime();
    associated_ = nullptr;
}

// Needs associated_ to be still set, because the event is reached through it; callers clear the
// field afterwards.
void FwElementDerivedA::unsubscribe_lifetime() {
    if (!associated_) return;
    if (FwLifetimeEvent* lifetime = fw_element_prepare(associated_)) lifetime->remove(gone_handler_of(this));
}

// Attaching to the current element again does nothing. Any other argument while attached, null
// included, is reported and leaves the old association in place, so moving to another element
// takes a detach first. A null associated_type accepts every element.
void FwElementDerivedA::attach(FwElement* element) {
    if (element == associated_) return;
    if (associated_) {
        fw_assert_failed(kFile, 49, 0, "associated == nullptr", fw_type_name(get_type()),
                         fw_type_name(associated_->get_type()));
        return;
    }
    if (!element) return;
    if (associated_type && !associated_type->accepts(element->get_type())) {
        fw_assert_failed(kFile, 57, 0, "associated_type accepts element", fw_type_name(element->get_type()),
                         fw_type_name(get_type()));
        return;
    }
    // The field, the subscription and the view host are all set before on_attached, because
    // overrides use them: FwTrigger hands associated_ to its actions there.
    associated_ = element;
    if (FwLifetimeEvent* lifetime = fw_element_prepare(element)) lifetime->add(gone_handler_of(this));
    view_ = fw_element_view_host(element);
    on_attached();
}

void FwElementDerivedA::detach() {
    if (!associated_) return;
    // Runs first, while associated_ is still set: a targeted action reports the loss of its target
    // only while it is associated. The unsubscription needs the field as well, so it is cleared
    // only after both.
    on_detaching();
    unsubscribe_lifetime();
    associated_ = nullptr;
    view_ = nullptr;
}

// An attachable without an element counts as having no host. The new host is stored before the
// notification, so an override already reads it through view_host().
void FwElementDerivedA::refresh_view_host() {
    FwViewHost* host = associated_ ? fw_element_view_host(associated_) : nullptr;
    if (host == view_) return;
    view_ = host;
    on_view_host_changed();
}

void FwElementDerivedA::copy_settings_from(FwElementDerivedA* source) { fw_copy_local_values(this, source); }

// Walks from the source's own class up through its bases, so inherited properties are copied too.
// Values that are not set locally are left alone, and the target keeps its own defaults for them.
void fw_copy_local_values(FwObject* target, FwObject* source) {
    if (!target || !source || target == source) return;
    for (const FwType* t = source->get_type(); t; t = t->base()) {
        if (t->shape() != FwTypeShape::kClass) continue;
        const FwPropertyTable* table = static_cast<const FwClassType*>(t)->property_table;
        if (!table) continue;
        for (FwProperty* p : table->properties) {
            // Flag bit 0 marks parts that belong to one object. Without this test a copied trigger
            // would end up sharing the action collection of its source.
            if ((p->flags & 1u) || !fw_has_local_value(source, p) || !fw_property_check(target, p)) continue;
            void* value = fw_property_storage(source, p, p->traits->value_size());
            if (!value) continue;
            // The value moves in its own representation (an object slot for references).
            FwSetValueArgs a{target, p, nullptr, value, nullptr, 0, nullptr, nullptr, 0,
                             static_cast<uint8_t>(p->traits->is_reference() ? 1 : 0)};
            fw_set_value(a);
        }
    }
}

// The caller owns the returned reference and must release it after adding the copy to a
// collection. The object is created from the symbol of the source's actual class, so a derived
// trigger yields the same derived class, and the virtual copy_settings_from then fills it.
FwElementDerivedA* fw_attachable_copy(FwElementDerivedA* source) {
    if (!source) return nullptr;
    FwObject* made = fw_create_object(source->get_type()->symbol);
    auto* copy = static_cast<FwElementDerivedA*>(fw_dynamic_cast(FwElementDerivedA::type(), made));
    if (!copy) {
        // Something was created but is not an attachable, so the reference from the factory is
        // given back here.
        if (made) made->release();
        return nullptr;
    }
    copy->copy_settings_from(source);
    return copy;
}

// ---- collections ------------------------------------------------------------------------------

namespace {
void collection_based(FwTypeInitContext* c) { c->set_base(fw_collection_base_type()); }
void attachable_collection_based(FwTypeInitContext* c) { c->set_base(FwAttachableCollection::type()); }
}  // namespace

FwType* FwNotifyingCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwNotifyingCollection", fw_type_factory_class, collection_based);
}

// The item is announced only after the core has accepted it, so a refused item is never attached.
bool FwNotifyingCollection::insert(uint32_t index, FwObject* item) {
    if (!FwCollection::insert(index, item)) return false;
    item_added(item);
    return true;
}

// Range, null and element type are tested before the old item is told that it goes, so an argument
// refused by these tests leaves the old item attached.
bool FwNotifyingCollection::replace_at(uint32_t index, FwObject* item) {
    if (index >= count() || !item) return false;
    if (element_type && !fw_dynamic_cast(element_type, item)) return false;
    FwPtr<FwObject> old(at(index));
    item_removed(old.get());
    if (!FwCollection::replace_at(index, item)) return false;
    item_added(item);
    return true;
}

bool FwNotifyingCollection::remove_at(uint32_t index) {
    if (index >= count()) return false;
    // Holds the item across its detach, whose handlers could otherwise drop the last reference
    // while it is still in use.
    FwPtr<FwObject> old(at(index));
    item_removed(old.get());
    return FwCollection::remove_at(index);
}

// All items are told first and the core is emptied afterwards, so the indices stay valid during
// the walk. With three items the loop visits 2, 1, 0; with none it does not run, as the test sees
// 0 before the decrement.
void FwNotifyingCollection::clear() {
    for (uint32_t i = count(); i-- > 0;) {
        if (FwObject* item = at(i)) item_removed(item);
    }
    FwCollection::clear();
}

FwType* FwAttachableCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwAttachableCollection", fw_type_factory_class, collection_based);
}

// The element type is what replace_at checks a new item against; null there would let any object
// through.
FwAttachableCollection::FwAttachableCollection(FwType* item_type) { element_type = item_type; }

// Items may outlive the collection through other references, so they are detached here. The owner
// must also lose the handler, which is bound to this object.
FwAttachableCollection::~FwAttachableCollection() {
    if (owner_) {
        detach_items();
        owner_->lifetime.remove(FwLifetimeHandler::member<&FwAttachableCollection::on_owner_gone>(this));
        owner_ = nullptr;
    }
}

FwObject* FwAttachableCollection::checked_at(uint32_t index) const {
    if (index >= count()) {
        fw_assert_failed(kFile, 153, 0, "index < count");
        return nullptr;
    }
    return at(index);
}

// Null is ignored and does not release the owner; that is the work of clear_owner. Setting the
// same owner again is a no-op, and a different one is reported and refused, so the collection has
// to be cleared before it can move.
void FwAttachableCollection::set_owner(FwElement* element) {
    if (!element || owner_ == element) return;
    if (owner_) {
        fw_assert_failed(kFile, 44, 0, "owner == nullptr", fw_type_name(get_type()), fw_type_name(owner_->get_type()));
        return;
    }
    // Has to be set before attach_items, since attach_item returns at once without an owner.
    owner_ = element;
    element->lifetime.add(FwLifetimeHandler::member<&FwAttachableCollection::on_owner_gone>(this));
    attach_items();
}

// Also runs when the owner's lifetime event fires, through on_owner_gone. The items are detached
// while owner_ is still set, and the field is cleared last because the event is reached through
// it.
void FwAttachableCollection::clear_owner() {
    if (!owner_) return;
    detach_items();
    owner_->lifetime.remove(FwLifetimeHandler::member<&FwAttachableCollection::on_owner_gone>(this));
    owner_ = nullptr;
}

void FwAttachableCollection::attach_item(FwObject* item) {
    // Items added to a collection without an owner simply wait: set_owner attaches them later
    // through attach_items.
    if (!owner_) return;
    if (auto* a = static_cast<FwAttachable*>(fw_dynamic_cast(FwAttachable::type(), item))) a->attach(owner_);
}

void FwAttachableCollection::detach_item(FwObject* item) {
    if (!owner_) return;
    if (auto* a = static_cast<FwAttachable*>(fw_dynamic_cast(FwAttachable::type(), item))) a->detach();
}

// The count is read once, so the walk is bounded even when attaching changes the list. If it
// shrinks, checked_at reports the missing index and the null is skipped; items inserted meanwhile
// are attached by item_added.
void FwAttachableCollection::attach_items() {
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        FwObject* item = checked_at(i);
        // The owner is tested on each round because an attach can run code that clears it.
        if (!item || !owner_) continue;
        // Keeps the item alive if its own attach removes it from the collection.
        FwPtr<FwObject> hold(item);
        attach_item(item);
    }
}

void FwAttachableCollection::detach_items() {
    const uint32_t n = count();
    for (uint32_t i = 0; i < n; ++i) {
        FwObject* item = checked_at(i);
        if (!item) continue;
        FwPtr<FwObject> hold(item);
        if (auto* a = static_cast<FwAttachable*>(fw_dynamic_cast(FwAttachable::type(), item))) a->detach();
    }
}

FwActionCollection::FwActionCollection() : FwAttachableCollection(FwAction::type()) {}
FwType* FwActionCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwActionCollection", fw_type_factory_class, attachable_collection_based);
}
FwBehaviourCollection::FwBehaviourCollection() : FwAttachableCollection(FwBehaviour::type()) {}
FwType* FwBehaviourCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwBehaviourCollection", fw_type_factory_class, attachable_collection_based);
}
FwTriggerCollection::FwTriggerCollection() : FwAttachableCollection(FwTrigger::type()) {}
FwType* FwTriggerCollection::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTriggerCollection", fw_type_factory_class, attachable_collection_based);
}

// The name is put together at run time from the attachable class's name, so the type is fetched by
// symbol and cached by hand in the static.
FwType* fw_type_attachable_properties() {
    static FwType* s_type;
    if (!s_type) {
        FwSymbol symbol = kFwNoSymbol;
        fw_symbol_of_suffixed_name(&symbol, fw_type_name(FwElementDerivedA::type()));
        s_type = fw_type_get_by_symbol(symbol, fw_type_factory_class, collection_based);
    }
    return s_type;
}

// ---- attached collections ---------------------------------------------------------------------

namespace {
constexpr const char kBehavioursName[] = "Behaviors";
constexpr const char kTriggersName[] = "Triggers";

void register_collection(FwPropertyTable* table, FwProperty** id, const char* name, FwType* value_type,
                         FwPropertyChangedHandler handler) {
    // Must be read before the registration, which fills the id. The handler is added only when the
    // id was null before, so running the initialisation again would not add a second callback and
    // handle each change twice.
    const bool first = *id == nullptr;
    FwObject* none = nullptr;
    fw_register_attached_property(table, id, name, value_type, new FwObjectTraits(value_type), &none);
    if (first && *id && (*id)->metadata) {
        const FwPropertyChangedDelegate d = fw_function_delegate(handler);
        fw_metadata_add_callback((*id)->metadata, &d);
    }
}
}  // namespace

void fw_attached_collections_init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwPropertyTable* table = FwPropertyTable::attach(c, c->type);
    register_collection(table, &g_fw_prop_behaviours, kBehavioursName, FwBehaviourCollection::type(),
                        &fw_attachable_collection_on_owner_property_changed);
    register_collection(table, &g_fw_prop_triggers, kTriggersName, FwTriggerCollection::type(),
                        &fw_attachable_collection_on_owner_property_changed);
}

// Uses the same two property names as the real collections but registers them on another type with
// separate ids. The handlers differ as well: the values set here are copied from and never take
// the element as their owner.
void fw_attached_templates_init_type(FwTypeInitContext* c) {
    c->set_base(fw_core_object_type());
    FwPropertyTable* table = FwPropertyTable::attach(c, c->type);
    register_collection(table, &g_fw_prop_behaviour_template, kBehavioursName, FwBehaviourCollection::type(),
                        &fw_copy_from_template_behaviours);
    register_collection(table, &g_fw_prop_trigger_template, kTriggersName, FwTriggerCollection::type(),
                        &fw_copy_from_template_triggers);
}

FwType* fw_type_interaction() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwInteraction", fw_type_factory_class, fw_attached_collections_init_type);
}

FwType* fw_type_interaction_templates() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwInteractionTemplates", fw_type_factory_class, fw_attached_templates_init_type);
}

// The change arguments point at object slots, hence the double pointer. When collection A is
// replaced by B, A first detaches its items and drops the element, then B takes the element and
// attaches its own. Objects that are not elements get no ownership, but an old collection is still
// cleared.
void fw_attachable_collection_on_owner_property_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    FwObject* old_value = args.old_value ? *static_cast<FwObject* const*>(args.old_value) : nullptr;
    FwObject* new_value = args.new_value ? *static_cast<FwObject* const*>(args.new_value) : nullptr;
    if (auto* old = static_cast<FwAttachableCollection*>(fw_dynamic_cast(FwAttachableCollection::type(), old_value))) {
        old->clear_owner();
    }
    auto* collection = static_cast<FwAttachableCollection*>(fw_dynamic_cast(FwAttachableCollection::type(), new_value));
    auto* element = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), object));
    if (!collection || !element) return;
    collection->set_owner(element);
}

namespace {
template <typename C>
C* element_collection(FwElement* element, FwProperty*& id) {
    if (!element) return nullptr;
    // Registers the properties if that has not happened yet. The id is a reference, so the reads
    // below see the value filled in by this call.
    fw_type_interaction();
    auto* existing = static_cast<C*>(fw_dynamic_cast(C::type(), fw_get_object_value(element, id)));
    if (existing) return existing;
    C* made = fw_new<C>();
    if (!made) return nullptr;
    // Storing the value runs the changed handler of the property, which makes the element the
    // owner of the new collection. The reference from fw_new is then given up, and the pointer
    // returned is a borrowed one read back from the element.
    FwValue::set_boxed(element, id, made);
    made->release();
    return static_cast<C*>(fw_dynamic_cast(C::type(), fw_get_object_value(element, id)));
}

template <typename C>
void copy_template(FwObject* object, const FwPropertyChangedArgs& args, FwProperty*& id, int32_t line) {
    auto* element = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), object));
    C* target = nullptr;
    if (!element) {
        fw_assert_failed(kFile, line, 0, "element != nullptr");
    } else {
        target = element_collection<C>(element, id);
    }
    FwObject* value = args.new_value ? *static_cast<FwObject* const*>(args.new_value) : nullptr;
    auto* source = static_cast<FwCollection*>(fw_dynamic_cast(FwCollection::type(), value));
    const uint32_t n = source ? source->count() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        auto* item = static_cast<FwElementDerivedA*>(fw_dynamic_cast(FwElementDerivedA::type(), source->at(i)));
        FwElementDerivedA* copy = fw_attachable_copy(item);
        if (!copy) continue;
        if (target) fw_collection_add(target, copy);
        // Gives up the reference from fw_attachable_copy; the collection keeps its own.
        copy->release();
    }
}
}  // namespace

FwTriggerCollection* fw_element_triggers(FwElement* element) {
    return element_collection<FwTriggerCollection>(element, g_fw_prop_triggers);
}
FwBehaviourCollection* fw_element_behaviours(FwElement* element) {
    return element_collection<FwBehaviourCollection>(element, g_fw_prop_behaviours);
}

namespace {
// Appends in a fixed order: an element's behaviours, then its triggers, each followed directly by
// its actions, then the children, depth first. For a trigger T with actions A and B the list gets
// T, A, B. Only collections that already exist are read, so the walk does not create empty ones.
void collect_attachables(FwElement* element, std::vector<FwPtr<FwElementDerivedA>>& out) {
    auto take = [&](FwObject* value) {
        auto* list = static_cast<FwCollection*>(fw_dynamic_cast(FwAttachableCollection::type(), value));
        for (uint32_t i = 0; list && i < list->count(); ++i) {
            auto* item = static_cast<FwElementDerivedA*>(fw_dynamic_cast(FwElementDerivedA::type(), list->at(i)));
            if (!item) continue;
            out.emplace_back(item);
            if (auto* trigger = fw_cast<FwTrigger>(item)) {
                // Actions are stored on their trigger and not on the element, so they have to be
                // reached from here.
                if (FwActionCollection* actions = trigger->actions())
                    for (uint32_t a = 0; a < actions->count(); ++a)
                        if (auto* action = fw_cast<FwElementDerivedA>(actions->at(a))) out.emplace_back(action);
            }
        }
    };
    if (g_fw_prop_behaviours) take(fw_get_object_value(element, g_fw_prop_behaviours));
    if (g_fw_prop_triggers) take(fw_get_object_value(element, g_fw_prop_triggers));
    for (uint32_t i = 0; i < element->child_count(); ++i)
        if (FwElement* child = element->child_at(i)) collect_attachables(child, out);
}
}  // namespace

void fw_tree_refresh_view_hosts(FwElement* root) {
    if (!root) return;
    fw_type_interaction();
    // Collected first, each held: a changed host may start work that changes the tree.
    std::vector<FwPtr<FwElementDerivedA>> items;
    collect_attachables(root, items);
    for (FwPtr<FwElementDerivedA>& item : items) item->refresh_view_host();
}

void fw_copy_from_template_behaviours(FwObject* element, const FwPropertyChangedArgs& args) {
    copy_template<FwBehaviourCollection>(element, args, g_fw_prop_behaviours, 22);
}
void fw_copy_from_template_triggers(FwObject* element, const FwPropertyChangedArgs& args) {
    copy_template<FwTriggerCollection>(element, args, g_fw_prop_triggers, 42);
}

// ---- behaviours, triggers, actions ------------------------------------------------------------

namespace {
void behaviour_init(FwTypeInitContext* c) { c->set_base(FwElementDerivedA::type()); }

void trigger_init(FwTypeInitContext* c) {
    c->set_base(FwElementDerivedA::type());
    fw_type_add_event_member_at(c, "PreviewInvoke", fw_field_offset(&FwTrigger::pre_invoke));
    FwPropertyNameRecord::attach(c, "Actions");
    FwPropertyTable* table = FwPropertyTable::attach(c, FwTrigger::type());
    FwObject* none = nullptr;
    // The last argument is the flag word. Bit 0 keeps fw_copy_local_values away from this
    // property, and copy_actions fills the copy's own collection instead.
    fw_declare_property(table, &g_fw_prop_trigger_actions, "Actions", FwActionCollection::type(),
                        new FwObjectTraits(FwActionCollection::type()), &none, nullptr, 1);
}

void trigger_level_init(FwTypeInitContext* c) { c->set_base(FwTrigger::type()); }

void action_init(FwTypeInitContext* c) {
    c->set_base(FwElementDerivedA::type());
    FwPropertyTable* table = FwPropertyTable::attach(c, FwAction::type());
    const uint8_t yes = 1;
    fw_declare_property(table, &g_fw_prop_action_enabled, "IsEnabled", fw_type_bool_value(), new FwBoolTraits(),
                        &yes, nullptr);
}

// Serves both the target object and the named object property. While the action is not attached,
// associated() is null and the target resolves to nothing.
void target_resolve_changed(FwObject* object, const FwPropertyChangedArgs&) {
    auto* a = static_cast<FwTargetedAction*>(object);
    a->resolve_target(a->associated());
}

// The value of a string property arrives as the string itself, not as an object slot.
void target_name_changed(FwObject* object, const FwPropertyChangedArgs& args) {
    auto* a = static_cast<FwTargetedAction*>(object);
    a->make_name_reference(static_cast<const FwString*>(args.new_value)->c_str());
}

void targeted_action_init(FwTypeInitContext* c) {
    c->set_base(FwAction::type());
    FwPropertyTable* table = FwPropertyTable::attach(c, FwTargetedAction::type());
    FwObject* none = nullptr;
    fw_declare_property(table, &g_fw_prop_target_object, "TargetObject", fw_core_object_type(), new FwObjectTraits(),
                        &none, &target_resolve_changed);
    const FwString23 empty;
    fw_declare_property(table, &g_fw_prop_target_name, "TargetName", fw_type_string_value(), new FwStringTraits(),
                        &empty, &target_name_changed);
    fw_declare_property(table, &g_fw_prop_target_named, "TargetNamedObject", fw_core_object_type(),
                        new FwObjectTraits(), &none, &target_resolve_changed);
}
}  // namespace

FwType* FwBehaviour::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwBehavior", fw_type_factory_class, behaviour_init);
}

FwType* FwTrigger::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTrigger", fw_type_factory_class, trigger_init);
}

FwTrigger::FwTrigger(FwType* type_accepted) : FwElementDerivedA(type_accepted) {
    // Makes sure that the Actions property is registered before its id is tested and used.
    type();
    if (!g_fw_prop_trigger_actions) {
        fw_assert_failed(kFile, 69, 0, "actions property registered");
        return;
    }
    FwActionCollection* actions = fw_new<FwActionCollection>();
    if (!actions) return;
    // Each trigger gets its own collection as a local value. The property keeps it alive once the
    // creating reference is released.
    FwValue::set_object(this, g_fw_prop_trigger_actions, actions);
    actions->release();
}

// on_detaching is not run on destruction, so the actions are detached here. associated_ is still
// set because the base destructor runs later.
FwTrigger::~FwTrigger() {
    if (associated_) {
        if (FwActionCollection* a = actions()) a->clear_owner();
    }
}

// The pointer is borrowed. It is null when the constructor could not make a collection, which is
// why callers test it.
FwActionCollection* FwTrigger::actions() const {
    FwObject* value = fw_get_object_value(const_cast<FwTrigger*>(this), g_fw_prop_trigger_actions);
    return static_cast<FwActionCollection*>(fw_dynamic_cast(FwActionCollection::type(), value));
}

// Handlers and actions may change the list or drop the trigger's collection, so the collection and
// the current item are held. The count is fixed at the start: with three actions, if the first
// removes the last, index 2 is reported by checked_at and skipped. An action appended during the
// run waits for the next invoke.
void FwTrigger::invoke() {
    bool cancel = false;
    pre_invoke.raise(this, &cancel);
    if (cancel) return;
    FwPtr<FwActionCollection> list(actions());
    if (!list) return;
    const uint32_t n = list->count();
    for (uint32_t i = 0; i < n; ++i) {
        FwPtr<FwObject> item(list->checked_at(i));
        auto* action = static_cast<FwAction*>(fw_dynamic_cast(FwAction::type(), item.get()));
        if (action && action->enabled()) action->invoke(0);
    }
}

void FwTrigger::attach_actions() {
    if (FwActionCollection* a = actions()) a->set_owner(associated_);
}

void FwTrigger::detach_actions() {
    if (FwActionCollection* a = actions()) a->clear_owner();
}

// Each copy is a separate object, so the two triggers do not share actions. If this trigger is
// already attached, its collection has an owner and the copies attach as they are added.
void FwTrigger::copy_actions(FwTrigger* from) {
    FwActionCollection* source = from ? from->actions() : nullptr;
    FwActionCollection* target = actions();
    const uint32_t n = source ? source->count() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        auto* item = static_cast<FwElementDerivedA*>(fw_dynamic_cast(FwElementDerivedA::type(), source->at(i)));
        FwElementDerivedA* copy = fw_attachable_copy(item);
        if (!copy) continue;
        if (target) fw_collection_add(target, copy);
        copy->release();
    }
}

// The base copies plain property values but skips the flagged action collection, so the actions
// are copied separately. A source that is not a trigger contributes only its values.
void FwTrigger::copy_settings_from(FwElementDerivedA* source) {
    FwElementDerivedA::copy_settings_from(source);
    if (auto* t = static_cast<FwTrigger*>(fw_dynamic_cast(FwTrigger::type(), source))) copy_actions(t);
}

FwType* FwElementTriggerBase::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwElementTrigger", fw_type_factory_class, trigger_level_init);
}

// A null type would mean that everything is accepted; here it is narrowed to FwElement.
FwElementTriggerBase::FwElementTriggerBase(FwType* type_accepted)
    : FwTrigger(type_accepted ? type_accepted : FwElement::type()) {}

FwType* FwAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTriggerAction", fw_type_factory_class, action_init);
}

// Registers the property that enabled() reads through its id.
FwAction::FwAction(FwType* type_accepted) : FwElementDerivedA(type_accepted) { type(); }

FwType* FwTargetedAction::type() {
    static FwType* s_type;
    return fw_type_cached(s_type, "FwTargetedTriggerAction", fw_type_factory_class, targeted_action_init);
}

FwTargetedAction::FwTargetedAction(FwType* type_accepted, FwType* targets)
    : FwAction(type_accepted), target_type(targets) {
    type();
}

// The name reference was created with this action as its owner, so it goes first. Dropping the
// target then removes the handler bound to this object, and target_changed is not called.
FwTargetedAction::~FwTargetedAction() {
    name_reference_.reset();
    drop_target();
}

// Undoes whichever hold resolve_target took: an element is only subscribed to, any other object is
// counted. The two places must use the same test, or a count would leak or be released without
// having been taken.
void FwTargetedAction::drop_target() {
    if (!target_) return;
    if (auto* e = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), target_))) {
        e->lifetime.remove(FwLifetimeHandler::member<&FwTargetedAction::on_target_lost>(this));
    } else {
        target_->release();
    }
    target_ = nullptr;
}

// Chooses the target and switches to it. An explicit object wins, then a name, then the candidate.
// With a name set that finds nothing, the target is null and does not fall back to the candidate.
// Without an association or a candidate the result is also null, which is how on_detaching lets go
// of the target.
void FwTargetedAction::resolve_target(FwElement* candidate) {
    FwObject* next = nullptr;
    if (associated_ && candidate) {
        FwObject* object = fw_get_object_value(this, g_fw_prop_target_object);
        FwString23 name;
        FwValue::get_string(this, g_fw_prop_target_name, &name);
        if (object) {
            next = object;
        } else if (name.size()) {
            next = fw_get_object_value(this, g_fw_prop_target_named);
        } else {
            next = candidate;
        }
        name.free_storage();
    }
    // An unchanged target keeps its subscription or count and causes no notification.
    if (next == target_) return;
    if (next && target_type && !target_type->accepts(next->get_type())) {
        fw_assert_failed(kFile, 136, 0, "target_type accepts target", fw_type_name(get_type()),
                         fw_type_name(next->get_type()));
        // A refused target leaves the previous one in place.
        return;
    }
    FwObject* old = target_;
    // Kept for the notification, and given back also when a handler raises.
    const FwPtr<FwObject> kept(old && !fw_dynamic_cast(FwElement::type(), old) ? old : nullptr);
    drop_target();
    // The new target is stored and held before target_changed, so an override that calls target()
    // sees the new one.
    target_ = next;
    if (next) {
        if (auto* e = static_cast<FwElement*>(fw_dynamic_cast(FwElement::type(), next))) {
            e->lifetime.add(FwLifetimeHandler::member<&FwTargetedAction::on_target_lost>(this));
        } else {
            next->add_ref();
        }
    }
    // During a detach associated_ is still set, so the override gets the old target and null. It
    // can release what it set up there.
    if (associated_) target_changed(old, next);
}

// A notice from an element that is no longer the target is ignored. The override still receives
// the element as the old target, while target() already returns null.
void FwTargetedAction::on_target_lost(FwElement* element) {
    if (target_ != element) return;
    drop_target();
    if (associated_) target_changed(element, nullptr);
}

// The lookup starts from the associated element, which was missing if the name was set before
// attaching. So the name is resolved again before the target is chosen.
void FwTargetedAction::on_attached() {
    if (name_reference_) name_reference_->resolve();
    resolve_target(associated_);
}

// The old reference is dropped first, so only one can write the named object property. An empty or
// null name clears that property.
void FwTargetedAction::make_name_reference(const char* name) {
    name_reference_.reset();
    if (name && *name) {
        fw_publish(name_reference_,
                   fw_name_reference_create(this, g_fw_prop_target_named, name, [](FwObject* owner) {
                       // Tells the reference where to start looking. It is asked through the owner
                       // at lookup time, so it follows the action to a new element.
                       return static_cast<FwTargetedAction*>(owner)->associated();
                   }));
        if (name_reference_) name_reference_->resolve();
    } else {
        FwValue::set_object(this, g_fw_prop_target_named, nullptr);
    }
    // Needed even when the named object does not change. If a name found nothing, the named object
    // is null before and after the name is cleared, yet the target has to go from null to the
    // associated element.
    resolve_target(associated_);
}

namespace {
// Holds one entry for each type function defined above, so a new type needs its own entry. Calling
// such a function again just returns the type from its static slot.
const FwTypeRegistration s_attachable_types[] = {
    FwTypeRegistration([] { FwAttachable::type(); }),
    FwTypeRegistration([] { FwElementDerivedA::type(); }),
    FwTypeRegistration([] { FwNotifyingCollection::type(); }),
    FwTypeRegistration([] { FwAttachableCollection::type(); }),
    FwTypeRegistration([] { FwActionCollection::type(); }),
    FwTypeRegistration([] { FwBehaviourCollection::type(); }),
    FwTypeRegistration([] { FwTriggerCollection::type(); }),
    FwTypeRegistration([] { fw_type_attachable_properties(); }),
    FwTypeRegistration([] { FwBehaviour::type(); }),
    FwTypeRegistration([] { FwTrigger::type(); }),
    FwTypeRegistration([] { FwElementTriggerBase::type(); }),
    FwTypeRegistration([] { FwAction::type(); }),
    FwTypeRegistration([] { FwTargetedAction::type(); }),
    FwTypeRegistration([] { fw_type_interaction(); }),
    FwTypeRegistration([] { fw_type_interaction_templates(); }),
};
}  // namespace
