#pragma once
// Interface nodes: a tree of reference-counted, script-visible nodes, each with its 2-D draw list,
// its tweens and its children, placed relative to its parent by (ratio, offset) pairs. A frame
// updates the tree, then draws it into a DrawBuffer: each node draws its phase-0 children, its own
// content, its phase-1 and phase-2 children, its overlay and its phase-3 children.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "anim/ref_ptr_array.h"
#include "platform/input/input_actions.h"
#include "platform/services/service_environment.h"
#include "platform/text/tween.h"
#include "script/binding/dyn_array.h"
#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_bound_object.h"
#include "ui/core/ui_context.h"

class DrawBuffer;
class DrawList2D;
class TextRenderBatch;
struct ScissorStack;

// The named objects an interface is made in (its drawing context among them) are the program's
// environment object, ServiceEnvironment (UiEnvironment is its interface name).

// The well-known names of the drawing context, of the render target (a RenderDevice) and of the
// input-action context in an environment.
constexpr const char* kUiContextName = "UiContext";
constexpr const char* kUiRenderTargetName = "gfx";
constexpr const char* kUiInputContextName = kInputActionContextName;
// The well-known name of the vector renderer (badge graphics); the texture service's is in
// ui_context.h.
constexpr const char* kEnvVectorRenderer = "vector_renderer";

// Tween timings of the node's standard animations (seconds, or a fraction of the width for the
// slide factor) and one full turn of `rotation`, which is in degrees like the draw list's angles.
constexpr float kUiFadeSeconds = 0.25f;
constexpr float kUiSlideFactor = 0.3f;
constexpr float kUiSlideInSeconds = 0.5f;
constexpr float kUiFullTurn = 360.0f;

// What a script hands to a node's pointer event.
struct PointerEventState {
    float x;
    float y;
    bool flag0;
    bool flag1;
    bool flag2;
    int32_t value;
    bool captured;
};

// floor(v) as a float; values outside the 32-bit integer range and NaN are returned unchanged.
float ui_floor(float v);

class UiNode : public ScriptBoundObject {
public:
    // The disposed default node: no draw list, no context. Derived registrations use one to learn
    // their dispatch identity.
    UiNode();
    // Builds the node's draw list (capacity and layer) and finds the environment's context.
    UiNode(UiEnvironment* environment, int32_t capacity, int32_t layer);
    ~UiNode() override;
    UiNode(const UiNode&) = delete;
    UiNode& operator=(const UiNode&) = delete;
    // Nodes live on the engine heap, where the binding runtime also makes the blocks of
    // script-made nodes, so that the last release frees either kind the same way.
    static void* operator new(size_t size);
    static void* operator new(size_t, void* memory) { return memory; }
    static void operator delete(void* memory);

    // The creator holds the first reference; child lists and walks take further ones. What the
    // node calls back lies in its script value's own table (ScriptBoundObject::keep_callback):
    // while anything other than its script value holds the node (a parent, a screen, a walk), the
    // value is pinned, so the value and what it keeps stay with a node in a live tree.
    void add_ref() {
        if (references_ == 1 && script_owned) set_native_held(true);
        ++references_;
    }
    // The last reference deletes the node.
    void release();
    ScriptValuePin* value_pin() final { return &value_pin_; }
    ScriptValuePin value_pin_;
    // The binding core's look-up, its first step inline: handlers are called every frame.
    bool push_callback_table(lua_State* L, int instance, bool create) {
        return push_known_callback_table(L, instance, value_pin_) ||
               ScriptBoundObject::push_callback_table(L, instance, create);
    }
    int32_t references() const { return references_; }
    // A live script value of the node holds one reference: taken when ui_node_push links a new
    // value (or given by the creation of a script-made node), dropped when the value is collected.
    void on_script_released() override;
    void adopt_script_reference() { script_owned = 1; }

    // --- virtual operations
    // Tweens and children gone, draw list cleared, unlinked from a live parent.
    virtual void dispose();
    // The widgets' yes/no query; false for the base node.
    virtual bool query() { return false; }
    virtual void update(float dt);
    virtual void draw_content(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer);
    virtual void draw_overlay(UiContext* context, ScissorStack* scissor, DrawBuffer* buffer);
    // Nothing while the context is not ready or the node is hidden; else the phase sequence.
    virtual void draw(ScissorStack* scissor, DrawBuffer* buffer);
    virtual void on_broadcast(bool flag) { (void)flag; }
    virtual void set_hidden(bool value) { hidden = value ? 1 : 0; }
    virtual void set_x(float ratio, float offset);
    virtual void set_y(float ratio, float offset);
    virtual void set_width(float ratio, float offset);
    virtual void set_height(float ratio, float offset);
    virtual float width();
    virtual float height();
    virtual bool hit_test(float x, float y);
    virtual bool contains_y(float y);
    // Leaves the pointer table on the stack and returns 1 when the node takes the event, else 0.
    virtual int32_t on_pointer(lua_State* L, const PointerEventState* state);

    // --- child tree. The caller keeps its own reference to the child.
    // A tree holds at most kMaxTreeLevels levels (a root alone is one). Every walk of a tree (the
    // update, the draw, the broadcasts, the searches, the release of a dropped tree) goes down it
    // by recursion: the bound keeps each within the thread's stack.
    static constexpr int32_t kMaxTreeLevels = 256;
    // Levels above this node (0 for a root) and levels below it (0 for a leaf).
    int32_t depth() const;
    int32_t subtree_height() const { return subtree_height_; }
    // Whether the child, with the levels below it, fits under this node within kMaxTreeLevels.
    bool fits_below(const UiNode* child) const;
    // False (nothing changed) when the child is this node or one of its ancestors, when it does
    // not fit below this node (fits_below), or when the list cannot grow.
    bool add_child(UiNode* child);
    // As add_child at a zero-based index 0..count (counted as if the child had left this list
    // already); an index outside it changes nothing and answers false.
    bool insert_child(UiNode* child, int32_t index);
    // A node that is not a child changes nothing.
    void remove_child(UiNode* child);
    bool has_child(const UiNode* child) const;
    // Depth first, names compared by handle identity; not a counted reference.
    UiNode* find_child_by_name(const NameHandle* key, bool recursive) const;
    int32_t child_count() const { return children.count; }
    UiNode* child(int32_t i) const { return children.get(i); }
    // True when the node is this one or an ancestor of it.
    bool is_self_or_ancestor_of(const UiNode* node) const;

    // --- visibility, walks, cache
    bool is_hidden() const { return hidden != 0; }
    bool is_visible_in_tree() const;
    // Calls each child's update, holding a reference to the child during the call. Children
    // added during the walk wait for the next one; removed ones are not visited.
    void update_children(float dt);
    // Children first (post-order), then this node's on_broadcast.
    void broadcast_recursive(bool flag);
    // Clears the cache bytes and hides the text entries of the node and all its descendants.
    void invalidate();
    bool is_cache_valid() const;
    // Draws the children of one phase that are not hidden, in list order.
    void draw_children_phase(ScissorStack* scissor, DrawBuffer* buffer, uint8_t phase);

    // --- layout
    // Copies the source's input mode, pointer capture, x/y/width/height pairs, draw phase, name
    // (shared), hidden byte, opacity, scale, rotation and anchors; children, tweens, parent,
    // context and draw list stay, and the node is not invalidated. Returns this node.
    UiNode* copy_layout_from(const UiNode& source);
    void set_layout(float xr, float xo, float yr, float yo, float wr, float wo, float hr, float ho);
    void set_anchor(float x, float y) {
        anchor_x = x;
        anchor_y = y;
    }
    void set_alpha(float value);
    void set_scale(float value);
    void set_rotation(float value);
    float world_alpha() const;
    float world_scale() const;
    float world_rotation() const;
    float base_width();
    float base_height();
    float absolute_x();
    float absolute_y();
    float absolute_x_base();
    float absolute_y_base();

    // --- tweens and timed actions
    void tween_alpha(float from, float to, float delay, float duration, uint8_t ease);
    void pulse_alpha(float from, float to, float ramp_up, float hold, float ramp_down, float rest);
    void tween_scale(float from, float to, float delay, float duration, uint8_t ease);
    void loop_alpha(float from, float to, float period);
    void loop_scale(float from, float to, float period);
    void spin(float period);
    // axis true: x_offset, false: y_offset.
    void tween_offset(bool axis, float from, float to, float delay, float duration, uint8_t ease);
    // which true: width, false: height; ratio and offset with the same timing.
    void tween_size(bool which, float ratio_from, float ratio_to, float offset_from, float offset_to, float delay,
                    float duration, uint8_t ease);
    void tween_alpha_to(float to, float duration, uint8_t ease);
    float fade_in();
    float fade_out();
    void slide(bool axis, float base, float delta, float duration1, uint8_t ease1, float overshoot, float duration2,
               uint8_t ease2);
    float slide_in_bounce(bool direction);
    float slide_out(bool direction);
    void schedule_visibility(float delay, bool show);
    // Room for `count` tweens; false (nothing changed) when it cannot be had.
    bool reserve_tweens(int32_t count);
    void clear_tweens() { tweens.clear(); }
    bool has_tweens() const { return tweens.count() > 0; }
    void release_text_batch();
    // Appends the tween and advances it by 0, so that a tween without delay shows its first value.
    void add_tween(UiTween* tween);

    RefPtrArray<UiNode> children;  // each holding a reference
    TweenList tweens;
    DrawList2D* draw_list = nullptr;  // null only in a default-constructed node
    NameHandle* name = nullptr;       // always one reference to an interned name
    UiContext* context = nullptr;  // linked into the context's nodes (ui_context_forget_nodes)
    UiStyleVariant style_variant;
    UiNode* parent = nullptr;  // not a counted reference
    float x_ratio = 0, x_offset = 0;
    float y_ratio = 0, y_offset = 0;
    float width_ratio = 0, width_offset = 0;
    float height_ratio = 0, height_offset = 0;
    float anchor_x = 0, anchor_y = 0;
    float alpha = 1.0f;
    float scale = 1.0f;
    float rotation = 0;
    uint8_t draw_phase = 1;  // 0-3: when the parent draws this node
    uint8_t input_mode = 2;  // which pointer flag raises the pointer event
    uint8_t disposed = 1;
    uint8_t cache_valid = 0;
    uint8_t cache_valid_b = 0;
    uint8_t hidden = 0;
    uint8_t pointer_capture = 0;
    uint8_t draw_list_disposed = 1;  // the draw list's disposed mark
    uint8_t script_owned = 0;        // a script value holds a reference

private:
    void init_defaults();
    // Drops every child reference and frees the list.
    void clear_children();
    // After a child was linked: the levels below this node and its ancestors take it in.
    void raise_heights(int32_t child_height);
    // After children were unlinked: the levels below this node and its ancestors are counted
    // again from their children.
    void lower_heights();
    int32_t references_ = 1;
    int32_t subtree_height_ = 0;
    // The other nodes made under the same context.
    UiNode* context_prev_ = nullptr;
    UiNode* context_next_ = nullptr;
    // Links the node into its context's nodes, and out of them.
    void join_context(UiContext* joined);
    void leave_context();
    friend void ui_context_forget_nodes(UiContext* context);
};
// A context that goes while nodes still point at it (the state's close, the engine's own context
// at the interface's shutdown): they draw nothing from then on and their `context` reads nil.
void ui_context_forget_nodes(UiContext* context);

// A once-only tween of a node's x offset (axis 1) or y offset (axis 0).
class UiOffsetTween final : public UiTween {
public:
    UiOffsetTween(UiNode* node, uint8_t axis, float from, float to, float delay, float duration, uint8_t ease);
    void apply(float value) override;

private:
    UiNode* node_;  // the node owns the tween
    uint8_t axis_;
};

// Shows (and fades in) or hides its node once its delay has passed.
class UiVisibilityTimer final : public UiTween {
public:
    UiVisibilityTimer(UiNode* node, float delay, bool show);
    void apply(float value) override;

private:
    UiNode* node_;
    uint8_t show_;
};

// The node as reports name it: its most-derived script class, and its name when it has one
// (e.g. "UiMatchBanner 'scores'").
std::string ui_node_description(const UiNode* node);
// The node whose own content (not its children's) is being drawn on this thread, or null, so that
// what the drawing reports can name it.
const UiNode* ui_node_being_drawn();

// Pushes the node's script value as its most-derived class (nil for null), taking the value's
// reference when a new value is made.
void ui_node_push(lua_State* L, UiNode* node);
// The descriptor push of every node class.
int ui_node_push_callback(lua_State* L, LuaClassDescriptor* d, const void* object);
// A member of a node class that holds a script value the node calls back: the binding core's
// callback field (set_callback_field).
inline int ui_set_callback_member(lua_State* L, int arg, void* field) { return set_callback_field(L, arg, field); }
inline int ui_push_callback_member(lua_State* L, const void* field) { return push_callback_field(L, field); }

// Calls node->update(dt) through the protected-call helper, so that a script handler's error is
// reported instead of reaching the state's panic handler; false on an error.
bool ui_node_update_protected(lua_State* L, UiNode* node, float dt);
// Draws the tree through the protected-call helper; false on an error.
bool ui_node_draw_protected(lua_State* L, UiNode* node, ScissorStack* scissor, DrawBuffer* buffer);

extern LuaBoundClass g_ui_node_class;
extern LuaBoundClass g_ui_context_class;
// The environment's script class under the interface's name for it.
inline LuaBoundClass& g_ui_environment_class = g_service_environment_class;

// The construct callback of a node class made by scripts from an environment (argument `first`):
// the node is built in place and its first reference belongs to the script value.
template <typename T>
void ui_construct_from_environment(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    (new (object) T(env))->adopt_script_reference();
    // The node points at its environment: its script value keeps the environment's.
    LuaBinding::keep_constructor_argument(L, first, 0);
}
// The type identity of a node class: the address its objects begin with (their class's table of
// virtual functions), read from a default-built probe.
template <typename T>
uintptr_t ui_class_identity() {
    T probe;
    return *reinterpret_cast<const uintptr_t*>(&probe);
}
