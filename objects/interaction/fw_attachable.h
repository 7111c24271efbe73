#pragma once
// Interaction objects: small framework objects attached to one element at a time that give it
// behaviour without subclassing it. Three families share the attachable base:
//   - behaviours attach and act on their element;
//   - triggers watch for something and then run their list of actions, in order;
//   - actions do one thing when a trigger invokes them; targeted actions act on a target object
//     resolved from a target object, a target name or their own element.
// An element keeps its behaviours and triggers in two attachable collections stored as attached
// properties; a collection passes its owner element on to every item it holds, as items come and
// go. Attachables never count their element: they subscribe to its lifetime event instead.
//
// Reports (fw_assert_failed, by line): 49 attach while attached elsewhere; 57 element of a type
// the attachable does not accept; 44 collection owned by another element; 69 trigger made before
// its action property exists; 136 target of a type the action does not accept; 22 and 42 template
// copy for a null element; 153 collection index out of range.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element_model.h"

class FwAttachableCollection;
class FwActionCollection;

// The attachable interface of every interaction object.
class FwAttachable : public FwInterface {
public:
    static FwType* type();
    virtual FwElement* associated() = 0;
    virtual void attach(FwElement* element) = 0;
    virtual void detach() = 0;

protected:
    ~FwAttachable() = default;
};

// The attachable base.
class FwElementDerivedA : public FwPropertyObject, public FwAttachable {
public:
    explicit FwElementDerivedA(FwType* associated_type);
    ~FwElementDerivedA() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FW_OBJECT_WITH_INTERFACES

    FwElement* associated() override { return associated_; }
    void attach(FwElement* element) override;
    void detach() override;

    // Called once attached, and while still attached before a detach.
    virtual void on_attached() {}
    virtual void on_detaching() {}
    // Takes over the settings of another instance of the same class (template copies).
    virtual void copy_settings_from(FwElementDerivedA* source);

    FwType* associated_type;
    FwViewHost* view_host() const { return view_; }
    // Takes the view host of the element's tree again, and tells `on_view_host_changed` when it
    // differs: a tree built before its view is shown gets its host only then.
    void refresh_view_host();
    virtual void on_view_host_changed() {}

protected:
    // The element's lifetime handler: detaches.
    void on_element_gone(FwElement*) { detach(); }
    void unsubscribe_lifetime();

    FwElement* associated_ = nullptr;
    FwViewHost* view_ = nullptr;
};

// A new instance of the object's class through its registered factory (its copy operation), with
// the settings of the source; null when the class has no factory.
FwElementDerivedA* fw_attachable_copy(FwElementDerivedA* source);
// Copies every local property value of `source` to `target` (properties registered with flag
// bit 0 excepted: they hold owned parts, such as a trigger's actions).
void fw_copy_local_values(FwObject* target, FwObject* source);

// Gives every attachable of the tree (the behaviours and triggers of each element, and the
// triggers' actions) the tree's current view host: called when a view takes a tree and when it
// lets it go.
void fw_tree_refresh_view_hosts(FwElement* root);

// ---- collections ------------------------------------------------------------------------------

// A collection that tells itself about items coming and going: `item_added` after the core adds,
// `item_removed` before the core removes; clearing removes from the last item to the first.
class FwNotifyingCollection : public FwCollection {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    bool insert(uint32_t index, FwObject* item) override;
    bool replace_at(uint32_t index, FwObject* item) override;
    bool remove_at(uint32_t index) override;
    void clear() override;

    virtual void item_added(FwObject*) {}
    virtual void item_removed(FwObject*) {}
};

class FwAttachableCollection : public FwNotifyingCollection {
public:
    explicit FwAttachableCollection(FwType* item_type);
    ~FwAttachableCollection() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // The item at `index`; an index at or beyond the count is reported (line 153): null.
    FwObject* checked_at(uint32_t index) const;

    // Takes the owner element (reported at line 44 when another element owns it).
    void set_owner(FwElement* element);
    void clear_owner();
    FwElement* owner() const { return owner_; }

    void item_added(FwObject* item) override { attach_item(item); }
    void item_removed(FwObject* item) override { detach_item(item); }
    virtual void attach_items();
    virtual void detach_items();
    virtual void attach_item(FwObject* item);
    virtual void detach_item(FwObject* item);

private:
    void on_owner_gone(FwElement*) { clear_owner(); }
    FwElement* owner_ = nullptr;
};

class FwActionCollection final : public FwAttachableCollection {
public:
    FwActionCollection();
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwBehaviourCollection final : public FwAttachableCollection {
public:
    FwBehaviourCollection();
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwTriggerCollection final : public FwAttachableCollection {
public:
    FwTriggerCollection();
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// The generic collection type named from the attachable class's name and the fixed suffix.
FwType* fw_type_attachable_properties();

// Attached collection properties any element can carry, and their templates (same names on a
// second type): setting a template fills the element's real collection with copies.
extern FwProperty* g_fw_prop_behaviours;
extern FwProperty* g_fw_prop_triggers;
extern FwProperty* g_fw_prop_behaviour_template;
extern FwProperty* g_fw_prop_trigger_template;
FwType* fw_type_interaction();  // owner of the two collection properties
FwType* fw_type_interaction_templates();
// The element's collection, made and stored when it has none (null element or failed allocation:
// null).
FwTriggerCollection* fw_element_triggers(FwElement* element);
FwBehaviourCollection* fw_element_behaviours(FwElement* element);
void fw_attachable_collection_on_owner_property_changed(FwObject* element, const FwPropertyChangedArgs& args);
void fw_copy_from_template_behaviours(FwObject* element, const FwPropertyChangedArgs& args);
void fw_copy_from_template_triggers(FwObject* element, const FwPropertyChangedArgs& args);

// ---- behaviours, triggers, actions ------------------------------------------------------------

class FwBehaviour : public FwElementDerivedA {
public:
    explicit FwBehaviour(FwType* associated_type) : FwElementDerivedA(associated_type) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

using FwPreInvokeEvent = FwEvent<void(FwObject* trigger, bool* cancel)>;
extern FwProperty* g_fw_prop_trigger_actions;  // flag word 1

class FwTrigger : public FwElementDerivedA {
public:
    explicit FwTrigger(FwType* associated_type);
    ~FwTrigger() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    void on_attached() override { attach_actions(); }
    void on_detaching() override { detach_actions(); }

    // Runs the pre-invoke handlers (any may cancel), then every enabled action in order.
    void invoke();
    void attach_actions();
    void detach_actions();
    // Appends a copy of every action of the template trigger.
    void copy_actions(FwTrigger* from);
    void copy_settings_from(FwElementDerivedA* source) override;
    FwActionCollection* actions() const;

    FwPreInvokeEvent pre_invoke;
};

// The trigger level that interface elements can carry.
class FwElementTriggerBase : public FwTrigger {
public:
    explicit FwElementTriggerBase(FwType* associated_type = nullptr);
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

extern FwProperty* g_fw_prop_action_enabled;  // bool, default true

class FwAction : public FwElementDerivedA {
public:
    explicit FwAction(FwType* associated_type);
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // What the action does; triggers pass 0.
    virtual void invoke(uintptr_t parameter) = 0;
    bool enabled() { return FwValue::get_bool(this, g_fw_prop_action_enabled); }
};

// Targeted actions: the target is the target object when set, else the element named by the
// target name (when a name is set, even when it names nothing), else the associated element.
extern FwProperty* g_fw_prop_target_object;
extern FwProperty* g_fw_prop_target_name;
extern FwProperty* g_fw_prop_target_named;

class FwTargetedAction : public FwAction {
public:
    FwTargetedAction(FwType* associated_type, FwType* target_type);
    ~FwTargetedAction() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // A target name set before the action was attached is looked up in its new tree.
    void on_attached() override;
    void on_detaching() override { resolve_target(nullptr); }
    // Called while attached when the target changes.
    virtual void target_changed(FwObject*, FwObject*) {}

    void resolve_target(FwElement* candidate);
    void make_name_reference(const char* name);
    FwObject* target() const { return target_; }

    FwType* target_type;

private:
    void on_target_lost(FwElement*);
    void drop_target();
    FwObject* target_ = nullptr;
    FwPtr<FwNameReference> name_reference_;
};
