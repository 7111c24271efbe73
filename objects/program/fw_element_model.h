#pragma once
// The parts of the element model that interaction objects use beyond plain trees: routed key
// events and the keyboard state, view hosts with their timers, name references that follow a
// name through a tree's name scope, controllable timelines, and the content, items and
// decorator element classes.
//
// Routing: `fw_route_event` raises an event on the element it starts at and then on every
// ancestor up to the root, so a handler on a root hears the keys of its whole tree.
//
// Keyboard state: six modifier keys in three pairs (left and right key of one modifier), each a
// 32-bit word whose bit 0 means down; the pairs are, in order, control, shift and alt. A tree
// shown by a view host reads the host's state, any other tree the process-wide state.
#include <cstdint>

#include "objects/core/fw_core.h"
#include "objects/program/fw_element.h"

// The two keyboard routed events (args: FwKeyEventArgs).
extern const FwEventId& g_fw_event_key_down;
extern const FwEventId g_fw_event_key_up;

// Raises the event on `origin` and then on each ancestor.
void fw_route_event(FwElement* origin, const FwEventId* event, void* args);

// Raised on an element when its tree is shown and when it stops being shown (args: null).
extern const FwEventId g_fw_event_loaded;
extern const FwEventId g_fw_event_unloaded;
void fw_element_set_loaded(FwElement* element, bool loaded);
// Raises the event on every element of the tree, each parent before its children (the elements
// are gathered first: a handler may change the tree).
void fw_tree_set_loaded(FwElement* root, bool loaded);

// The routed events an element class offers by name: each class type keeps a table of its own
// events; lookups by name search one type's table (callers walk the base types).
void fw_element_event_table_add(FwType* owner, const FwEventId* event);
const FwEventId* fw_element_event_table_find(const FwType* owner, FwSymbol name);
// The symbol of an event name, 0 when no event can have it: every event is declared under a made
// symbol (the element events once this is first asked), so a name without one is no event's and
// makes none.
FwSymbol fw_element_event_symbol(const char* name);

enum FwModifierPair : uint32_t { kFwModifierControl = 0, kFwModifierShift = 1, kFwModifierAlt = 2 };
extern FwModifierState g_fw_keyboard_state;
// The keyboard state that applies to the element's tree.
FwModifierState* fw_keyboard_state_of(FwElement* element);
// Sets the down flag of one key of a pair (side 0 left, 1 right).
void fw_keyboard_set(FwModifierState* state, uint32_t pair, uint32_t side, bool down);

// Plain event members that name-based listeners can find: events of the signature
// void(FwObject* sender) declared with this helper carry the notify-event value type.
using FwNotifyEvent = FwEvent<void(FwObject*)>;
FwType* fw_type_notify_event();
void fw_type_add_notify_event_member(FwTypeInitContext* context, const char* name, int32_t offset);
// The notify event of that name on the object (its type or a base type), or null.
FwNotifyEvent* fw_find_notify_event(FwObject* object, FwSymbol name);

// ---- view host --------------------------------------------------------------------------------

// The host that shows a tree: it owns the keyboard state of the tree and runs timers. A timer's
// callback answers the interval to wait next; 0 ends the timer. Time moves only when `advance` is
// called (the frame passes the elapsed milliseconds).
using FwTimerCallback = FwDelegate<int32_t()>;

class FwViewHost : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    ~FwViewHost() override;

    // Starts a timer and answers its id (0 and above).
    virtual int32_t start_timer(int32_t interval, const FwTimerCallback& callback);
    // Cancels a timer by id; an unknown id changes nothing.
    virtual void cancel_timer(int32_t id);
    void advance(int32_t milliseconds);
    uint32_t running_timers() const;

    // The keyboard focus of the host's tree, which keys start from (fw_element_focus moves it):
    // null for none, and for an element no longer in the host's tree.
    FwElement* focus() const;
    virtual void set_focus(FwElement* element);

    FwModifierState keyboard{};
    // The object the tree's commands are looked for on besides its elements (a screen's view
    // model), not counted: its owner clears it before it goes.
    FwObject* context = nullptr;

protected:
    FwPtr<FwElement> focus_;

private:
    struct Timer {
        int32_t id;
        int32_t interval;
        int32_t remaining;
        FwTimerCallback* callback;  // owned
    };
    FwList<Timer> timers_{};
    int32_t next_id_ = 0;
};

// The view host of the element's tree: the nearest element, from the element up, that has one.
FwViewHost* fw_element_view_host(FwElement* element);
// The root of the element's tree (the element itself when it has no parent).
FwElement* fw_element_root(FwElement* element);
// The render translation of the element, made on first use (null when it cannot be made).
FwTranslateTransform* fw_element_translate(FwElement* element);

// ---- name references --------------------------------------------------------------------------

// Follows one name in the name scope of an anchor element (the root of the anchor's tree) and
// stores the element found (or null) into one object property of its owner whenever the tree's
// names change. The reference does not count its owner; the owner keeps the reference and drops
// it before it goes.
class FwNameReference final : public FwObject {
public:
    using AnchorFunction = FwElement* (*)(FwObject* owner);
    FwNameReference(FwObject* owner, FwProperty* property, const char* name, AnchorFunction anchor);
    ~FwNameReference() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Looks the name up now and stores the result when it differs from the stored value.
    void resolve();
    FwElement* found() const { return found_; }

private:
    void on_names_changed(FwElement* changed);
    void on_found_gone(FwElement*);
    void watch(FwElement* element);

    FwObject* owner_;
    FwProperty* property_;
    FwString23 name_;
    AnchorFunction anchor_;
    FwElement* found_ = nullptr;
};

// A new name reference (one reference), or null.
FwNameReference* fw_name_reference_create(FwObject* owner, FwProperty* property, const char* name,
                                          FwNameReference::AnchorFunction anchor);

// ---- controllable timelines -------------------------------------------------------------------

// A timeline that can be started, paused, resumed and stopped. Its clock exists from the first
// start until it stops.
class FwTimeline : public FwPropertyObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }

    enum class State : uint8_t { kStopped, kRunning, kPaused };

    virtual void begin(FwObject* scope);
    virtual void stop();
    virtual void pause();
    virtual void resume();
    bool has_clock() const { return state != State::kStopped; }
    bool is_running() const { return state == State::kRunning; }
    bool is_paused() const { return state == State::kPaused; }
    // Ends the run and tells the completion handlers.
    void complete();

    FwNotifyEvent completed;  // the event member "Completed"

    State state = State::kStopped;
    FwObject* scope = nullptr;  // the element it was begun for, not counted
    uint32_t begins = 0;
};

// ---- content, items and decorators ------------------------------------------------------------

extern FwProperty* g_fw_prop_content;  // object, default null

// An element showing one content object (an element content becomes its child).
class FwContentControl : public FwControlBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

extern FwProperty* g_fw_prop_item_template;   // object, null: what item containers present items with
extern FwProperty* g_fw_prop_container_style; // object, null: a value containers take from the control

// An element showing the items of a collection. Each item is shown in a container that the
// control creates and then prepares for the item.
class FwItemsControl : public FwControlBase {
public:
    FwItemsControl();
    static FwType* type();
    FwType* get_type() const override { return type(); }
    // A new container (one reference) in *out, null when the allocation fails; the base makes a
    // content control.
    virtual FwElement** create_container(FwElement** out);
    // Gives the item to the container; the base makes it a content control's content. Overrides
    // run the base first.
    virtual void prepare_container(FwElement* container, FwObject* item, FwObject* further);
    // The items collection, made on first use.
    FwCollection* prepare_items();
    FwPtr<FwCollection> items;
    FwListState list_state{};
};

// A new container for the item (one reference), prepared; null when none could be made.
FwElement* fw_items_control_container_for(FwItemsControl* control, FwObject* item);

// The list state of a selector or an items control (null for other elements).
FwListState* fw_list_state(FwElement* list);
// Refreshes the list's items in [first, first + count): a selector regenerates its containers.
void fw_list_refresh_items(FwElement* list, FwListState* state, int32_t first, int32_t count);

// An element decorating one child.
class FwDecorator : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwElement* child() const { return child_count() ? child_at(0) : nullptr; }
    // Replaces the child (null removes it).
    void set_child(FwElement* element);
};

// Two element classes that bound the search for visual-state groups: a popup (the search stops
// at it and answers it) and a presenter (the search goes on through its template parent).
class FwPopup : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwPresenter : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
