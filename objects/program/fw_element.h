#pragma once
// The element layer the program's controls are built on: elements in a tree with names, sizes,
// presence, a visual state and animation slots; controls that load a named component; panels;
// the item selector; storyboards of float animations; brushes and rectangle geometry.
//
// Elements keep their children with one reference each; parents and content owners are plain
// pointers (a child never outlives the tree that holds it). Events that a class does not hold
// in a field of its own (ready, size changed, detached, selection changed) go through the core's
// event registry: handlers receive (source, args).
//
// Components: `fw_load_component` records the component's name on the control and, when the
// interface has installed `g_fw_component_loader`, asks it for the component's root element,
// which becomes the control's child; `fw_control_raise_ready` then tells the control's ready
// handlers (args: the root).
#include <cstdint>
#include <vector>

#include "objects/core/fw_core.h"
#include "objects/program/fw_values.h"

class FwElement;
class FwControlBase;
class FwPanelBase;
class FwViewHost;
class FwTranslateTransform;

// A width and a height (available, desired or final sizes of layout).
struct FwSize {
    float width;
    float height;
};

// Bits of an element's layout flag word: the first two keep the layout service from queuing a
// measure or an arrange of the element; the next two mark a measure or an arrange requested while
// the element could not be queued (deferred).
constexpr uint32_t kFwLayoutNoMeasureQueue = 1;
constexpr uint32_t kFwLayoutNoArrangeQueue = 2;
constexpr uint32_t kFwLayoutMeasureDeferred = 4;
constexpr uint32_t kFwLayoutArrangeDeferred = 8;

// What an element's lifetime handlers receive: the element that is going away.
using FwLifetimeEvent = FwEvent<void(FwElement*)>;
using FwLifetimeHandler = FwDelegate<void(FwElement*)>;

extern const FwEventId g_fw_event_ready;             // args: the component root (FwElement*)
extern const FwEventId g_fw_event_size_changed;      // args: null
extern const FwEventId g_fw_event_detached;          // args: the former parent
extern const FwEventId g_fw_event_selection_changed; // args: the FwPropertyChangedArgs of the index

// Element properties (registered by FwElement's type).
extern FwProperty* g_fw_prop_presence;      // FwPresence, default visible (2)
extern FwProperty* g_fw_prop_clip;          // object (geometry) or null
extern FwProperty* g_fw_prop_translate_x;   // float, the horizontal render offset
// The property path text that names g_fw_prop_translate_x (50 characters).
extern const char kFwTranslateXPath[];

// The translate transform an element renders with (X and Y offsets).
class FwTranslateTransform final : public FwObject {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    float x = 0.0f;
    float y = 0.0f;
};

class FwElement : public FwPropertyObject {
public:
    FwElement() = default;
    ~FwElement() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }

    // Takes a reference; a child that has a parent is refused.
    bool add_child(FwElement* child);
    // Drops the child's reference after raising its detached event.
    bool remove_child(FwElement* child);
    uint32_t child_count() const { return children_.count; }
    FwElement* child_at(uint32_t i) const { return i < children_.count ? children_[i] : nullptr; }

    // Raises the size-changed event when the size changed.
    void set_size(float w, float h);

    // The element a visual state applies to (controls answer their component root when loaded).
    virtual FwElement* state_target() { return this; }

    void add_resource(const char* name, FwObject* object);
    // Drops the element's own resources of that name (their references released).
    void remove_resource(const char* name);

    struct AnimationSlot {
        uint32_t key;
        FwObject* storyboard;  // one reference
    };
    struct Resource {
        FwSymbol name;
        FwObject* object;  // one reference
    };

    // Layout: the size the element wants within `available` (the base: its content's measured
    // size), and the size it takes within `final_size` (the base: all of it). Panels override both
    // to lay out their children.
    virtual FwSize measure_override(FwSize available);
    virtual FwSize arrange_override(FwSize final_size);
    // Whether the element is connected to a tree that lays it out (it has a parent or a view).
    bool is_connected() const { return parent != nullptr || view_host != nullptr; }

    // The element's parent (null for a root). Virtual so that element kinds with another notion of
    // parent can answer it.
    virtual FwElement* parent_element() const { return parent; }

    FwElement* parent = nullptr;
    FwElement* content_owner = nullptr;  // the element whose component made this one
    FwElement* template_parent = nullptr;  // the control whose template made this element
    FwViewHost* view_host = nullptr;     // set on the root of a tree that a view shows
    // Raised once, first thing in the destructor: objects that refer to the element without
    // owning it drop their reference here.
    FwLifetimeEvent lifetime;
    // Layout position within the parent and the render translation (made on first use).
    float left = 0.0f;
    float top = 0.0f;
    FwPtr<FwTranslateTransform> render_translate;
    // Held: a document's or a script's name goes with the last element that has it.
    FwHeldSymbol name;
    float width = 0.0f;
    float height = 0.0f;
    float measured_width = 0.0f;
    float measured_height = 0.0f;
    // Set by fw_element_measure.
    float desired_width = 0.0f;
    float desired_height = 0.0f;
    uint32_t layout_flags = 0;
    float opacity = 1.0f;
    FwHeldSymbol visual_state;
    uint8_t state_used_transitions = 0;
    uint8_t measure_invalid = 0;
    uint8_t arrange_invalid = 0;
    uint32_t layout_passes = 0;
    FwRoutedHandler handler;
    FwEvent<void(FwElement*, FwSymbol, bool)> state_changed;
    FwList<AnimationSlot> animation_slots{};
    FwList<Resource> resources{};
    // Bit 15: listed for scripts whether shown or not. Bit 23: scripts measuring the element get
    // its layout integer (fw_element_layout_integer), else 0.
    uint32_t script_flags = 0;

private:
    FwList<FwElement*> children_{};
};

// The element's lifetime event, ready for handlers to be added or removed.
FwLifetimeEvent* fw_element_prepare(FwElement* element);
// Sets the element's name (held by the element); name references of the tree resolve again. False,
// the element as it was, when the name's room cannot be had.
bool fw_element_set_name(FwElement* element, const char* name);
// Raised after a tree's names may have changed (a child added, an element renamed).
extern FwEvent<void(FwElement*)> g_fw_names_changed;

// The object a property holds on `object`, borrowed: the property's store or default keeps it
// (FwValue::get_object hands out a new reference).
FwObject* fw_get_object_value(FwObject* object, FwProperty* property);

// The first element named `name` among `from` and its descendants, depth first; null when none.
FwElement* fw_find_named(FwElement* from, const char* name);
// The resource `name` of `from` or its nearest ancestor that has one; null when none.
FwObject* fw_find_resource(FwElement* from, const char* name);
// Switches the element's visual state (the first argument is unused); the element holds the state's
// symbol, which must be one the caller holds or a made one.
void fw_go_to_state(void* unused, FwElement* element, FwSymbol state, bool use_transitions);
void fw_element_invalidate_measure(FwElement* element);
void fw_element_invalidate_arrange(FwElement* element);
// Measures the element against the available size: desired_width and desired_height are set.
void fw_element_measure(FwElement* element, float available_width, float available_height);
// Arranges the element in the rectangle: its position becomes (x, y) and its rendered size
// (width, height) the size its arrange answers.
void fw_element_arrange(FwElement* element, float x, float y, float width, float height);
// The core activation of an element: a control runs its initialisation once.
void fw_element_activate(FwElement* element);
// Applies a layout value to the element: its opacity.
void fw_element_apply_scalar(FwElement* element, float value);

// The layout service: elements queued for a measure or an arrange (one entry each; the element is
// marked invalid). The program's layout pass takes the queues.
struct FwLayoutService {
    std::vector<FwElement*> measure_queue;
    std::vector<FwElement*> arrange_queue;
};
FwLayoutService* fw_layout_service(FwElement* element);
void fw_layout_queue_measure(FwLayoutService* service, FwElement* element);
void fw_layout_queue_arrange(FwLayoutService* service, FwElement* element);
// Drops the element from the queues (an element being destroyed).
void fw_layout_forget(FwElement* element);
// The deferred measure or arrange of an element: the deferred bit is cleared, then the element is
// queued when it is referenced, connected and its no-queue bit is clear.
void fw_layout_run_deferred_measure(FwElement* element);
void fw_layout_run_deferred_arrange(FwElement* element);

// Runs a pending layout pass of the element: clears its invalidation flags.
void fw_layout_update(FwElement* element);
// The integer the layout keeps for an element: the number of layout passes it has run.
int32_t fw_element_layout_integer(const FwElement* element);
float fw_element_width(const FwElement* element);
// The storyboard kept under `key`, or null; adding replaces; removing drops the reference.
void fw_element_animation_slots_add(FwElement* element, uint32_t key, FwObject* storyboard);
FwObject* fw_element_animation_slot(const FwElement* element, uint32_t key);
void fw_animation_slots_remove(FwElement* element, uint32_t key);

// ---- controls ---------------------------------------------------------------------------------

class FwControlBase : public FwElement {
public:
    static FwType* type();  // "FwCoreControl"
    FwType* get_type() const override { return type(); }
    // Runs the initialisation hook once.
    void initialize();
    virtual void on_initialized();
    // Runs once the control's component (its template) has been loaded; the base does nothing.
    virtual void on_template_applied() {}
    // The component root, null before a component was loaded.
    FwElement* state_target() override;

    FwSymbol component = kFwNoSymbol;
    FwElement* component_root = nullptr;  // a child of the control
    uint8_t initialized = 0;
};

// The core's user-control type: a control type that loads a component (no fields of its own).
FwType* fw_core_user_control_type();

void fw_control_on_initialized_base(FwControlBase* control);
using FwComponentLoader = FwElement* (*)(FwControlBase* control, const char* name);
extern FwComponentLoader g_fw_component_loader;
void fw_load_component(FwControlBase* control, const char* name);
void fw_control_raise_ready(FwControlBase* control);

class FwPanelBase : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};

// Further core classes the program's classes extend.
class FwCoreClassB : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwCoreClassC : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwCoreClassD : public FwElement {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
};
class FwCoreClassE : public FwPanelBase {
public:
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwPtr<FwObject> reference;
};

// ---- selector ---------------------------------------------------------------------------------

extern FwProperty* g_fw_prop_selected_index;  // int32, default -1

// The state record of a list element (a selector or an items control): its item count and the
// range its last refresh covered.
struct FwListState {
    int32_t item_count;
    int32_t refreshed_first;
    int32_t refreshed_count;
    uint32_t refreshes;
};

class FwSelectorBase : public FwControlBase {
public:
    // Ensures the type (and the selected-index id) exists.
    FwSelectorBase();
    ~FwSelectorBase() override;
    static FwType* type();
    FwType* get_type() const override { return type(); }
    void on_property_changed(FwProperty* property, const FwPropertyChangedArgs& args) override;

    // Hooks: the base raises the selection-changed event, gives containers their item, drops the
    // generated containers and forgets its host.
    virtual void on_selection_changed(const FwPropertyChangedArgs& args);
    virtual void prepare_container(FwElement* container, FwObject* item);
    virtual void on_items_changed();
    virtual void release_resources();

    FwCollection* items() const { return items_.get(); }

    FwPtr<FwCollection> items_;
    FwPanelBase* items_host = nullptr;     // the first panel below the selector
    FwList<FwElement*> containers_{};      // one reference each, one per item
    uint8_t containers_valid = 0;
    FwListState list_state{};

private:
    static void on_items_collection_changed(void* self, FwCollection*, const FwCollectionChangedArgs&);
};

// Generates the containers when the items changed since the last call.
void fw_selector_ensure_items(FwSelectorBase* selector);
int32_t fw_selector_index_of(FwSelectorBase* selector, FwElement* container);
FwElement* fw_selector_container_at(FwSelectorBase* selector, int32_t index);
int32_t fw_selector_item_count(FwSelectorBase* selector);

// ---- brushes and geometry ---------------------------------------------------------------------

FwType* fw_brush_type();  // "FwBrush"
class FwSolidBrush final : public FwObject {
public:
    explicit FwSolidBrush(const FwColourValue& c) : colour(c) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwColourValue colour;
};

class FwRectGeometry final : public FwObject {
public:
    FwRectGeometry(float x0, float y0, float w, float h) : x(x0), y(y0), width(w), height(h) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    float x, y, width, height;
};

// ---- storyboards ------------------------------------------------------------------------------

class FwPropertyPath final : public FwObject {
public:
    explicit FwPropertyPath(const char* text) : path(text) {}
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwText512 path;
    FwList<FwProperty*> resolved{};
    ~FwPropertyPath() override { resolved.release(); }
};

// Animation properties.
extern FwProperty* g_fw_prop_animation_p1;        // optional float: deceleration ratio
extern FwProperty* g_fw_prop_animation_from;      // optional float
extern FwProperty* g_fw_prop_animation_to;        // optional float
extern FwProperty* g_fw_prop_animation_delay;     // optional time span
extern FwProperty* g_fw_prop_animation_duration;  // FwDuration
extern FwProperty* g_fw_prop_animation_target;    // object

class FwFloatAnimation : public FwPropertyObject {
public:
    FwFloatAnimation() { type(); }  // the property ids exist before the first set
    static FwType* type();
    FwType* get_type() const override { return type(); }
    FwPtr<FwPropertyPath> path;
    uint32_t trailing = 0;
};
void fw_animation_set_target_path(FwFloatAnimation* animation, FwPropertyPath* path);

class FwStoryboard final : public FwObject {
public:
    FwStoryboard();
    static FwType* type();
    FwType* get_type() const override { return type(); }

    FwCollection* children() const { return children_.get(); }
    // Starts from the beginning on `target` (animations without their own target animate it);
    // started animations take their start values at once.
    void begin(FwObject* target, bool flag);
    void stop(FwObject* target);
    void remove(FwObject* target);
    bool is_active(const FwObject* target) const { return active && target_ == target; }
    // Moves the clock on; each animation's property gets its value for the new time. When every
    // animation has ended the storyboard stops and raises `completed`.
    void advance(int64_t ticks);

    FwEvent<void(FwStoryboard*)> completed;
    FwObject* target() const { return target_; }
    uint8_t active = 0;
    uint32_t begin_count = 0;
    int64_t elapsed = 0;

private:
    // Gives every started animation its value for the elapsed time (its start value when
    // `at_start`); true when every animation has ended.
    bool apply(bool at_start);

    FwPtr<FwCollection> children_;
    FwObject* target_ = nullptr;  // not counted: storyboards run on elements that outlive the run
};
