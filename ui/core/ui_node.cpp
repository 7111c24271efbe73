/*
 * Keeps a tree of interface nodes and gives them ownership, layout, drawing, pointer hits and
 * animation. A parent holds a counted reference to its child while the child's link back is a
 * plain pointer, and subtree heights are kept beside the lists so that a tree that would grow too
 * deep is refused. Sizes and positions are worked out on demand by walking up the parents, so a
 * layout setter invalidates the node and its descendants. update() and draw() run down the tree,
 * holding a child during its call because a handler may drop it. Tweens write straight into a
 * node's fields, so they are cleared before the node goes.
 */
#include "ui/core/ui_node.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "objects/core/fw_object.h"
#include "script/binding/fatal_error.h"
#include "script/binding/heap.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_state.h"
#include "ui/controls/text_render_batch.h"
#include "ui/controls/ui_tweens.h"
#include "vector/draw_list_2d.h"

// NaN, infinities and values outside the 32-bit integer range come back unchanged, since the
// negated test catches NaN too. Other values round towards minus infinity: -1.5 gives -2.
float ui_floor(float v) {
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return v;
    return std::floor(v);
}

void* UiNode::operator new(size_t size) {
    void* memory = engine_heap().allocate(size, 16);
    if (!memory) throw std::bad_alloc();
    return memory;
}

void UiNode::operator delete(void* memory) { engine_heap().free(memory); }

// Shared by both constructors. The name starts as a counted reference to the empty name, which the
// destructor gives back like any other. Variant -1 means none selected yet, so the first selection
// of variant 0 counts as a change.
void UiNode::init_defaults() {
    tweens.init();
    children.init(-1);
    name = name_add_ref(g_empty_name);
    style_variant.variant = -1;
}

UiNode::UiNode() : ScriptBoundObject(this) { init_defaults(); }

UiNode::UiNode(UiEnvironment* environment, int32_t capacity, int32_t layer) : ScriptBoundObject(this) {
    init_defaults();
    disposed = 0;
    draw_list_disposed = 0;
    // Made before the environment is looked at: with a null environment the node still has a draw
    // list, but no context, and draw() then returns at once.
    draw_list = new DrawList2D(capacity, layer);
    if (environment) {
        join_context(static_cast<UiContext*>(environment->find(kUiContextName)));
        // What the draw list draws with, from the same environment.
        draw_list->material_service =
            static_cast<InterfaceMaterialService*>(environment->find(kDrawListMaterialServiceName));
        draw_list->render_device = static_cast<RenderDevice*>(environment->find(kDrawListRenderDeviceName));
        draw_list->text_service = environment->find(kDrawListTextServiceName);
    }
    // The variant goes from -1 to 0 here, which selects style ids 469, 472, 475, 478 and 481, the
    // first id of each column.
    ui_select_style_variant(style_variant, 0);
}

// A node made under a context keeps it: the first node to point at a context a script made pins
// the context's value, and the last to go lets it go (the environment may have dropped it since: a
// second set_context, or the environment itself collected).
void UiNode::join_context(UiContext* joined) {
    // The node must not be linked to a context yet: its own previous link is taken to be null, and
    // the head insertion below does not unlink it from another list.
    context = joined;
    if (!joined) return;
    // Only the first node pins the value, and only when no pin exists; later nodes rely on that
    // one reference until leave_context() sees the list empty.
    if (!joined->first_node && joined->script_made && joined->node_pin_ref < 0) {
        lua_State* L = script_calling_state();
        if (L && LuaBinding::push_handed_out_value(L, joined)) {
            LuaBinding::store_ref(L, -1, &joined->node_pin_ref);
            lua_pop(L, 1);
        }
    }
    context_next_ = joined->first_node;
    if (context_next_) context_next_->context_prev_ = this;
    joined->first_node = this;
}

// Unlinks the node in constant time; a node without a previous link is the list's head. A second
// call does nothing because context is null by then, and draw() skips such a node.
void UiNode::leave_context() {
    if (!context) return;
    if (context_prev_) context_prev_->context_next_ = context_next_;
    else context->first_node = context_next_;
    if (context_next_) context_next_->context_prev_ = context_prev_;
    // The last node to leave gives back the pin, after which the script's collector may take the
    // context's value.
    if (!context->first_node) LuaBinding::release_ref(script_calling_state(), &context->node_pin_ref);
    context_prev_ = context_next_ = nullptr;
    context = nullptr;
}

// Ends because leave_context() moves first_node on each time. The nodes themselves stay alive,
// only without a context.
void ui_context_forget_nodes(UiContext* context) {
    while (UiNode* node = context->first_node) node->leave_context();
}

UiNode::~UiNode() {
    // Leaves the context first, so that its node list does not point at a node that is half
    // destroyed.
    leave_context();
    forget_value_pin();
    name_release_and_clear(name);
    // Tweens still present (a node destroyed without dispose) go with it.
    tweens.clear();
    clear_children();
    delete draw_list;
}

void UiNode::release() {
    // When the count falls from 2 to 1 on a script-owned node, the reference left is the script's
    // own, so the native hold on the script value ends and the collector may take it. At 0 the
    // node deletes itself, and a caller must not touch it afterwards.
    if (--references_ == 0) delete this;
    else if (references_ == 1 && script_owned) set_native_held(false);
}

void UiNode::on_script_released() {
    if (!script_owned) return;
    // Cleared before release(), which would otherwise treat the remaining reference as the
    // script's. The release may delete the node, so it has to stay the last step.
    script_owned = 0;
    forget_value_pin();
    release();
}

namespace {
thread_local const UiNode* t_drawing_node = nullptr;

// Marks the node as the one being drawn for its scope (an error unwinding through it included).
class DrawingNode {
public:
    // Remembers the node marked before, so that nested drawing on the same thread returns to the
    // outer node when the inner scope ends.
    explicit DrawingNode(const UiNode* node) : outer_(t_drawing_node) { t_drawing_node = node; }
    ~DrawingNode() { t_drawing_node = outer_; }
    DrawingNode(const DrawingNode&) = delete;
    DrawingNode& operator=(const DrawingNode&) = delete;

private:
    const UiNode* outer_;
};
}  // namespace

const UiNode* ui_node_being_drawn() { return t_drawing_node; }

std::string ui_node_description(const UiNode* node) {
    if (!node) return "a text";
    // The object's first word serves as its class identity for finding the descriptor, so a more
    // exact class name than the static type's can be reported.
    const LuaClassDescriptor* d = LuaBinding::descriptor_for_identity(*reinterpret_cast<const uintptr_t*>(node));
    std::string text = d && d->registered_name ? d->registered_name : "an interface node";
    if (node->name && node->name->length() > 0) text += std::string(" '") + node->name->c_str() + "'";
    return text;
}

void ui_node_push(lua_State* L, UiNode* node) {
    if (!node) {
        lua_pushnil(L);
        return;
    }
    if (!LuaBinding::push_bound(node, L, &g_ui_node_class.descriptor)) return;
    // The script takes one reference however often the node is pushed. A node with no other holder
    // then has count 1 and is not natively held; a child its parent holds has count 2 and is.
    if (!node->script_owned && node->script_handle != kNoScriptHandle) {
        node->add_ref();
        node->script_owned = 1;
        node->set_native_held(node->references() > 1);
    }
}

int ui_node_push_callback(lua_State* L, LuaClassDescriptor*, const void* object) {
    ui_node_push(L, static_cast<UiNode*>(const_cast<void*>(object)));
    return 1;
}

void UiNode::clear_children() {
    // Unlink first: a child destroyed by its last release must not reach back to this node.
    for (int32_t i = 0; i < children.count; ++i) {
        UiNode* c = children.get(i);
        if (c->parent == this) c->parent = nullptr;
    }
    children.clear();
    lower_heights();
}

// The number of ancestors: 0 for a root.
int32_t UiNode::depth() const {
    int32_t levels = 0;
    for (const UiNode* n = parent; n; n = n->parent) ++levels;
    return levels;
}

// Tests the level the deepest node of c would land on. Below a node at depth 2, a child of subtree
// height 3 reaches 2 + 1 + 3 = 6, which must be less than kMaxTreeLevels. A leaf has height 0.
bool UiNode::fits_below(const UiNode* c) const {
    return c && depth() + 1 + c->subtree_height_ < kMaxTreeLevels;
}

// Walks up with one more level per step and stops at the first ancestor already tall enough, whose
// own ancestors are then tall enough too. A child of height 1 put under a leaf makes that leaf 2
// and its parent at least 3.
void UiNode::raise_heights(int32_t child_height) {
    int32_t h = child_height + 1;
    for (UiNode* n = this; n && n->subtree_height_ < h; n = n->parent, ++h) n->subtree_height_ = h;
}

// Called after children have left. Heights are recomputed from the remaining children, and the
// walk stops at the first one that did not change, because nothing above it can change either.
void UiNode::lower_heights() {
    for (UiNode* n = this; n; n = n->parent) {
        int32_t h = 0;
        for (int32_t i = 0; i < n->children.count; ++i) h = std::max(h, n->children.get(i)->subtree_height_ + 1);
        if (h == n->subtree_height_) break;
        n->subtree_height_ = h;
    }
}

void UiNode::dispose() {
    // Set before the children are disposed: a child sees its parent disposed and does not remove
    // itself, so the list keeps its order and count under the index loop.
    disposed = 1;
    tweens.clear();
    for (int32_t i = 0; i < children.count; ++i) {
        UiNode* c = child(i);
        const FwPtr<UiNode> held(c);
        c->dispose();
    }
    clear_children();
    draw_list_disposed = 1;
    if (draw_list) draw_list->clear();
    release_text_batch();
    // Last, because the parent's release may destroy this node when nobody else holds it. Skipped
    // while the parent is itself being disposed, since it clears its own list.
    if (parent && !parent->disposed) parent->remove_child(this);
}

void UiNode::update(float dt) { update_children(dt); }

// Drawing hooks of the base node, which has nothing of its own to show; its children are still
// drawn around them.
void UiNode::draw_content(UiContext*, ScissorStack*, DrawBuffer*) {}
void UiNode::draw_overlay(UiContext*, ScissorStack*, DrawBuffer*) {}

// --- child tree -------------------------------------------------------------------------------

bool UiNode::is_self_or_ancestor_of(const UiNode* node) const {
    // Guards against cycles: putting a node below itself or below one of its descendants would
    // make the parent walks endless.
    for (const UiNode* n = node; n; n = n->parent)
        if (n == this) return true;
    return false;
}

bool UiNode::add_child(UiNode* c) {
    if (!c || c->is_self_or_ancestor_of(this)) return false;
    // A node that is already a child keeps its place in the list; insert_child() is the way to
    // move it.
    if (c->parent == this) return true;
    if (!fits_below(c)) return false;
    // A temporary hold, needed because leaving the old parent may drop the last reference. On
    // success the list gets a reference of its own before this one is returned.
    c->add_ref();
    if (c->parent) c->parent->remove_child(c);
    const bool ok = children.push(c);
    if (ok) {
        c->parent = this;
        c->add_ref();
        raise_heights(c->subtree_height_);
    }
    c->release();
    return ok;
}

bool UiNode::insert_child(UiNode* c, int32_t index) {
    if (!c || c->is_self_or_ancestor_of(this)) return false;
    // The index refers to the list after the child has left it. With children A, B, C, moving A to
    // index 2 is allowed and gives B, C, A, while index 3 is refused.
    const int32_t count_after_leaving = children.count - (c->parent == this ? 1 : 0);
    if (index < 0 || index > count_after_leaving) return false;
    // A move within the same parent cannot make the tree deeper, so only a newcomer is checked.
    if (c->parent != this && !fits_below(c)) return false;
    c->add_ref();
    if (c->parent) c->parent->remove_child(c);
    void* slot = children.insert_at(index);
    if (slot) {
        // insert_at() hands back the raw element, so the pointer is copied in as bytes; the
        // reference for it is taken just below.
        std::memcpy(slot, &c, sizeof(c));
        c->parent = this;
        c->add_ref();
        raise_heights(c->subtree_height_);
    }
    c->release();
    return slot != nullptr;
}

// Does nothing when c is not in the list.
void UiNode::remove_child(UiNode* c) {
    if (!c) return;
    for (int32_t i = 0; i < children.count; ++i) {
        if (child(i) != c) continue;
        c->parent = nullptr;
        unsigned char* base = static_cast<unsigned char*>(children.data);
        // Closes the gap of one 8-byte pointer. With 4 children and i = 1, the 4 - 1 - 1 = 2
        // pointers behind it move down; for the last child nothing moves.
        std::memmove(base + static_cast<size_t>(i) * 8, base + static_cast<size_t>(i + 1) * 8,
                     static_cast<size_t>(children.count - i - 1) * 8);
        children.count -= 1;
        lower_heights();
        // Gives back the list's reference once list, parent link and heights agree again, since c
        // may be destroyed here.
        c->release();
        return;
    }
}

bool UiNode::has_child(const UiNode* c) const {
    for (int32_t i = 0; i < children.count; ++i)
        if (child(i) == c) return true;
    return false;
}

// Names match by handle, not by their characters. The recursive search goes depth first, so a
// descendant of an earlier child is found before a later direct child.
UiNode* UiNode::find_child_by_name(const NameHandle* key, bool recursive) const {
    for (int32_t i = 0; i < children.count; ++i) {
        UiNode* c = child(i);
        if (c->name == key) return c;
        if (recursive) {
            if (UiNode* found = c->find_child_by_name(key, true)) return found;
        }
    }
    return nullptr;
}

// --- visibility, walks, cache -----------------------------------------------------------------

bool UiNode::is_visible_in_tree() const {
    for (const UiNode* n = this; n; n = n->parent)
        if (n->hidden) return false;
    return true;
}

// The walks take the count when they start and read the list afresh at each step (a handler may
// move its storage); a step past the current count ends the walk.
void UiNode::update_children(float dt) {
    // Hidden children are updated as well; only drawing skips them.
    const int32_t n = children.count;
    for (int32_t i = 0; i < n && i < children.count; ++i) {
        UiNode* c = child(i);
        const FwPtr<UiNode> held(c);  // given back also when a handler's error unwinds the walk
        c->update(dt);
    }
}

void UiNode::broadcast_recursive(bool flag) {
    const int32_t n = children.count;
    for (int32_t i = 0; i < n && i < children.count; ++i) {
        UiNode* c = child(i);
        const FwPtr<UiNode> held(c);
        c->broadcast_recursive(flag);
    }
    // Runs after the descendants have been told, so a node's handler comes after those of its
    // children.
    on_broadcast(flag);
}

// Goes down the whole subtree because a descendant's position, size and alpha derive from this
// node's.
void UiNode::invalidate() {
    cache_valid = 0;
    cache_valid_b = 0;
    if (draw_list && draw_list->text_batch) draw_list->text_batch->hide_all();
    for (int32_t i = 0; i < children.count; ++i) child(i)->invalidate();
}

// A changed atlas makes the cached drawing stale without the node's own flag being cleared.
bool UiNode::is_cache_valid() const { return cache_valid && !(context && context->atlas_changed); }

// Goes over the complete list for one phase, so siblings of the same phase are drawn in list
// order.
void UiNode::draw_children_phase(ScissorStack* scissor, DrawBuffer* buffer, uint8_t wanted) {
    const int32_t n = children.count;
    for (int32_t i = 0; i < n && i < children.count; ++i) {
        UiNode* c = child(i);
        if (c->draw_phase != wanted || c->hidden) continue;
        const FwPtr<UiNode> held(c);
        c->draw(scissor, buffer);
    }
}

// Back to front the order is phase 0 children, the node's content, phases 1 and 2, the overlay,
// then phase 3. A child with another phase number is not drawn.
void UiNode::draw(ScissorStack* scissor, DrawBuffer* buffer) {
    if (!context) return;
    if (!context->is_ready()) {
        context->report_not_ready();
        return;
    }
    if (hidden) return;
    const FwPtr<UiNode> held(this);  // a handler may drop the last other reference, or raise
    draw_children_phase(scissor, buffer, 0);
    {
        // The mark covers only the node's own content; children are drawn outside it and set their
        // own.
        const DrawingNode drawing(this);
        draw_content(context, scissor, buffer);
    }
    draw_children_phase(scissor, buffer, 1);
    draw_children_phase(scissor, buffer, 2);
    {
        const DrawingNode drawing(this);
        draw_overlay(context, scissor, buffer);
    }
    draw_children_phase(scissor, buffer, 3);
}

// --- layout -----------------------------------------------------------------------------------

namespace {
// A value differs when it is less or greater than the stored one: NaN never counts as a change.
bool differs(float a, float b) { return a < b || a > b; }
}  // namespace

// A pair is stored and the subtree invalidated when either half differs. With ratio 0.5 and offset
// 10 stored, setting (0.5, 10) does nothing, while (0.5, 12) stores both and invalidates.
#define UI_NODE_PAIR_SETTER(fn, ratio_field, offset_field)                                 \
    void UiNode::fn(float ratio, float offset) {                                            \
        if (!differs(ratio, ratio_field) && !differs(offset, offset_field)) return;         \
        ratio_field = ratio;                                                                \
        offset_field = offset;                                                              \
        invalidate();                                                                       \
    }
UI_NODE_PAIR_SETTER(set_x, x_ratio, x_offset)
UI_NODE_PAIR_SETTER(set_y, y_ratio, y_offset)
UI_NODE_PAIR_SETTER(set_width, width_ratio, width_offset)
UI_NODE_PAIR_SETTER(set_height, height_ratio, height_offset)
#undef UI_NODE_PAIR_SETTER

#define UI_NODE_VALUE_SETTER(fn, field)         \
    void UiNode::fn(float value) {              \
        if (!differs(value, field)) return;     \
        field = value;                          \
        invalidate();                           \
    }
UI_NODE_VALUE_SETTER(set_alpha, alpha)
UI_NODE_VALUE_SETTER(set_scale, scale)
UI_NODE_VALUE_SETTER(set_rotation, rotation)
#undef UI_NODE_VALUE_SETTER

UiNode* UiNode::copy_layout_from(const UiNode& source) {
    // Copies placement, look and input settings; parent, children, tweens and context stay the
    // node's own. Unlike the setters, the assignments do not call invalidate().
    input_mode = source.input_mode;
    pointer_capture = source.pointer_capture;
    x_ratio = source.x_ratio;
    x_offset = source.x_offset;
    y_ratio = source.y_ratio;
    y_offset = source.y_offset;
    width_ratio = source.width_ratio;
    width_offset = source.width_offset;
    height_ratio = source.height_ratio;
    height_offset = source.height_offset;
    draw_phase = source.draw_phase;
    if (name != source.name) {
        // The new name is taken before the old one is released, so the node holds a valid name
        // throughout.
        NameHandle* shared = name_add_ref(source.name);
        name_release(name);
        name = shared;
    }
    hidden = source.hidden;
    alpha = source.alpha;
    scale = source.scale;
    rotation = source.rotation;
    anchor_x = source.anchor_x;
    anchor_y = source.anchor_y;
    return this;
}

void UiNode::set_layout(float xr, float xo, float yr, float yo, float wr, float wo, float hr, float ho) {
    set_x(xr, xo);
    set_y(yr, yo);
    set_width(wr, wo);
    set_height(hr, ho);
}

// Alpha multiplies up the tree: 0.5 under a parent of 0.5 gives 0.25. Scale does likewise, while
// rotation adds up.
float UiNode::world_alpha() const { return parent ? alpha * parent->world_alpha() : alpha; }
float UiNode::world_scale() const { return parent ? scale * parent->world_scale() : scale; }
float UiNode::world_rotation() const { return parent ? rotation + parent->world_rotation() : rotation; }

// At world scale 1, a parent 101 wide, ratio 0.5 and offset 10 give 60.5, floored to 60. A root
// has no parent width to take a share of, so its ratio has no effect.
float UiNode::base_width() {
    float w = width_offset;
    if (parent) w += parent->width() * width_ratio;
    return ui_floor(w * world_scale());
}

float UiNode::base_height() {
    float h = height_offset;
    if (parent) h += parent->height() * height_ratio;
    return ui_floor(h * world_scale());
}

float UiNode::width() { return base_width(); }
float UiNode::height() { return base_height(); }

// The anchor is the fraction of the node's own width that lies left of the placed point. With the
// parent at 100 and 200 wide, ratio 0.5, offset 5, own width 50 and anchor 0.5, that is 205 - 25 =
// 180.
float UiNode::absolute_x() {
    float p = x_offset;
    if (parent) p += parent->width() * x_ratio + parent->absolute_x();
    p -= width() * anchor_x;
    return ui_floor(p);
}

float UiNode::absolute_y() {
    float p = y_offset;
    if (parent) p += parent->height() * y_ratio + parent->absolute_y();
    p -= height() * anchor_y;
    return ui_floor(p);
}

// Uses the base widths of the node and its parent, but the parent's ordinary position. It equals
// absolute_x() as long as width() returns base_width().
float UiNode::absolute_x_base() {
    float p = x_offset;
    if (parent) p += parent->base_width() * x_ratio + parent->absolute_x();
    p -= base_width() * anchor_x;
    return ui_floor(p);
}

float UiNode::absolute_y_base() {
    float p = y_offset;
    if (parent) p += parent->base_height() * y_ratio + parent->absolute_y();
    p -= base_height() * anchor_y;
    return ui_floor(p);
}

bool UiNode::contains_y(float y) {
    const float top = absolute_y();
    // Both edges count as inside, so two nodes that touch both contain the shared edge.
    return y >= top && y <= top + height();
}

bool UiNode::hit_test(float x, float y) {
    const float left = absolute_x();
    // Written as a negated test so that a NaN coordinate misses.
    if (!(x >= left && x <= left + width())) return false;
    return contains_y(y);
}

namespace {
// Clamps to 0 to 1: 50 of 200 gives 0.25. A NaN or negative distance gives 0, and a zero extent
// never reaches the division, because a positive distance already returns 1.
float normalised(float d, float extent) {
    if (!(d > 0.0f)) return 0.0f;
    if (d >= extent) return 1.0f;
    return d / extent;
}
}  // namespace

// Returns the number of Lua results: 0 when the event is not taken, else 1 with a table of the
// position as fractions of the box.
int32_t UiNode::on_pointer(lua_State* L, const PointerEventState* s) {
    bool takes;
    if (pointer_capture) {
        // Once captured, the pointer may leave the box and the node still takes the event; the
        // reported fractions then stay clamped at the edges.
        takes = s->flag0 && (s->captured || hit_test(s->x, s->y));
    } else {
        // The input mode chooses which flag must be set; a mode other than 0, 1 or 2 takes
        // nothing.
        const bool flag = input_mode == 0 ? s->flag0 : input_mode == 1 ? s->flag1 : input_mode == 2 ? s->flag2 : false;
        takes = flag && hit_test(s->x, s->y);
    }
    if (!takes) return 0;
    lua_createtable(L, 0, 10);
    lua_pushnumber(L, normalised(s->x - absolute_x(), width()));
    lua_setfield(L, -2, "x");
    lua_pushnumber(L, normalised(s->y - absolute_y(), height()));
    lua_setfield(L, -2, "y");
    if (pointer_capture) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, "captured");
    }
    return 1;
}

// --- tweens -----------------------------------------------------------------------------------

constexpr uint8_t kEaseQuadIn = static_cast<uint8_t>(UiEasing::quad_in);
constexpr uint8_t kEaseQuadOut = static_cast<uint8_t>(UiEasing::quad_out);

// The zero-length step runs the new tween once straight away instead of waiting for the next
// update.
void UiNode::add_tween(UiTween* tween) {
    tweens.append(tween);
    tween->update(0.0f);
}

void UiNode::tween_alpha(float from, float to, float delay, float duration, uint8_t ease) {
    // Set at once, so that the node already has the start value while the delay runs.
    alpha = from;
    add_tween(new FloatTween(&alpha, from, to, delay, duration, ease));
}

void UiNode::pulse_alpha(float from, float to, float ramp_up, float hold, float ramp_down, float rest) {
    alpha = from;
    add_tween(new RampHoldTween(&alpha, from, to, ramp_up, hold, ramp_down, rest));
}

void UiNode::tween_scale(float from, float to, float delay, float duration, uint8_t ease) {
    scale = from;
    add_tween(new FloatTween(&scale, from, to, delay, duration, ease));
}

void UiNode::loop_alpha(float from, float to, float period) { add_tween(new LoopTween(&alpha, from, to, period)); }
void UiNode::loop_scale(float from, float to, float period) { add_tween(new LoopTween(&scale, from, to, period)); }
void UiNode::spin(float period) { add_tween(new LoopTween(&rotation, 0.0f, kUiFullTurn, period)); }

void UiNode::tween_offset(bool axis, float from, float to, float delay, float duration, uint8_t ease) {
    add_tween(new UiOffsetTween(this, axis ? 1 : 0, from, to, delay, duration, ease));
}

// True animates the width, false the height. Ratio and offset get separate tweens with the same
// timing, so they move together.
void UiNode::tween_size(bool which, float ratio_from, float ratio_to, float offset_from, float offset_to, float delay,
                        float duration, uint8_t ease) {
    float* ratio = which ? &width_ratio : &height_ratio;
    float* offset = which ? &width_offset : &height_offset;
    add_tween(new FloatTween(ratio, ratio_from, ratio_to, delay, duration, ease));
    add_tween(new FloatTween(offset, offset_from, offset_to, delay, duration, ease));
}

// Starts from the alpha at the time of the call, so a fade can take over halfway without a jump.
void UiNode::tween_alpha_to(float to, float duration, uint8_t ease) {
    add_tween(new FloatTween(&alpha, alpha, to, 0.0f, duration, ease));
}

// Returns its length, so a caller can time what follows.
float UiNode::fade_in() {
    tween_alpha_to(1.0f, kUiFadeSeconds, kEaseQuadOut);
    return kUiFadeSeconds;
}

float UiNode::fade_out() {
    tween_alpha_to(0.0f, kUiFadeSeconds, kEaseQuadOut);
    return kUiFadeSeconds;
}

void UiNode::slide(bool axis, float base, float delta, float duration1, uint8_t ease1, float overshoot, float duration2,
                   uint8_t ease2) {
    const float c = axis ? x_offset : y_offset;
    const float t = base + delta;
    // Only NaN differs from itself; it is treated as no overshoot.
    if (overshoot != overshoot) overshoot = 0.0f;
    tween_offset(axis, c, t + overshoot, 0.0f, duration1, ease1);
    // The return leg waits for the first to finish. With base 100, delta 50 and overshoot 10, the
    // offset goes to 160 and then settles at 150.
    if (overshoot != 0.0f) tween_offset(axis, t + overshoot, t, duration1, duration2, ease2);
}

float UiNode::slide_out(bool direction) {
    // kUiSlideFactor is both the share of the width travelled and the duration below, so changing
    // it alters distance and speed together.
    float d = width() * kUiSlideFactor;
    if (!direction) d = -d;
    tween_alpha_to(0.0f, kUiSlideFactor, kEaseQuadOut);
    tween_offset(true, 0.0f, d, 0.0f, kUiSlideFactor, kEaseQuadIn);
    return kUiSlideFactor;
}

// Comes in from one side, passes the resting offset and settles back on it. With c = 40, a = 30
// and b = 6, the offset runs from 10 to 46 and then to 40; a false direction mirrors the movement.
float UiNode::slide_in_bounce(bool direction) {
    float a = ui_floor(width() * kUiSlideFactor);
    if (!direction) a = -a;
    const float b = ui_floor(a * kUiFadeSeconds);
    const float c = x_offset;
    tween_alpha_to(1.0f, kUiSlideFactor, kEaseQuadOut);
    tween_offset(true, c - a, c + b, 0.0f, kUiFadeSeconds, kEaseQuadOut);
    tween_offset(true, c + b, c, kUiFadeSeconds, kUiFadeSeconds, kEaseQuadOut);
    return kUiSlideInSeconds;
}

void UiNode::schedule_visibility(float delay, bool show) { add_tween(new UiVisibilityTimer(this, delay, show)); }

// Grows the storage only when n exceeds the capacity; false means that growing failed.
bool UiNode::reserve_tweens(int32_t n) { return n <= tweens.tweens.capacity || tweens.tweens.reserve(n); }

void UiNode::release_text_batch() {
    if (!draw_list || !draw_list->text_batch) return;
    // A draw buffer may hold the batch until its flush: hidden, it draws nothing there, and it
    // goes with the buffer's hold.
    draw_list->text_batch->hide_all();
    draw_list->text_batch->clear();
    // A batch the draw list does not own is hidden and cleared too, but its reference is not given
    // up here.
    if (draw_list->owns_text_batch) draw_list->text_batch->drop();
    // Cleared so that a second call returns at the top.
    draw_list->text_batch = nullptr;
    draw_list->owns_text_batch = 0;
}

UiOffsetTween::UiOffsetTween(UiNode* node, uint8_t axis, float from, float to, float delay, float duration,
                             uint8_t ease)
    : UiTween(from, to, delay, duration, ease), node_(node), axis_(axis) {}

// Axis 1 is the x offset, 0 the y offset. The node pointer is not counted, so the tween must not
// outlive its node.
void UiOffsetTween::apply(float value) { (axis_ ? node_->x_offset : node_->y_offset) = value; }

// The value range is unused: with duration 0, the tween serves as a delay before the switch.
UiVisibilityTimer::UiVisibilityTimer(UiNode* node, float delay, bool show)
    : UiTween(0.0f, 1.0f, delay, 0.0f, 0), node_(node), show_(show ? 1 : 0) {}

void UiVisibilityTimer::apply(float) {
    if (show_) {
        node_->set_hidden(false);
        // Appends a tween to the node's list from inside this tween's own callback, so the list
        // has to accept an append at that point. Hiding has no fade and leaves alpha as it is.
        node_->tween_alpha_to(1.0f, kUiFadeSeconds, kEaseQuadOut);
    } else {
        node_->set_hidden(true);
    }
}

// --- protected entries ------------------------------------------------------------------------

namespace {

// Runs inside the protected call, so a script error raised by a handler unwinds to the caller
// there instead of through the engine.
int update_thunk(lua_State* L) {
    auto* node = static_cast<UiNode*>(lua_touserdata(L, 1));
    node->update(static_cast<float>(lua_tonumber(L, 2)));
    return 0;
}

int draw_thunk(lua_State* L) {
    auto* node = static_cast<UiNode*>(lua_touserdata(L, 1));
    node->draw(static_cast<ScissorStack*>(lua_touserdata(L, 2)), static_cast<DrawBuffer*>(lua_touserdata(L, 3)));
    return 0;
}

}  // namespace

bool ui_node_update_protected(lua_State* L, UiNode* node, float dt) {
    lua_pushcfunction(L, update_thunk);
    // A light userdata carries only the address and keeps nothing alive: the caller must hold the
    // node during the update.
    lua_pushlightuserdata(L, node);
    lua_pushnumber(L, dt);
    return script_pcall(L, 2, 0);
}

bool ui_node_draw_protected(lua_State* L, UiNode* node, ScissorStack* scissor, DrawBuffer* buffer) {
    lua_pushcfunction(L, draw_thunk);
    lua_pushlightuserdata(L, node);
    // The scissor and buffer go through as plain addresses, in the argument order draw_thunk reads
    // them: node 1, scissor 2, buffer 3.
    lua_pushlightuserdata(L, scissor);
    lua_pushlightuserdata(L, buffer);
    return script_pcall(L, 3, 0);
}
