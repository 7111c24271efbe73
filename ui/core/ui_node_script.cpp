// Script access to interface nodes, their drawing context and the environment they are made in.
#include <cstddef>
#include <cstring>

#include "platform/ui/draw_buffer.h"
#include "script/binding/kept_values.h"
#include "ui/core/ui_constants.h"
#include "ui/core/ui_node.h"
#include "vector/draw_list_2d.h"

// Turns Lua calls into calls on native interface objects. Each bound function checks its receiver
// and arguments on the Lua stack, calls the object, pushes what it has to give back and returns
// the number of results. Method and property tables, together with the enumeration tables, are
// gathered into class specs, and registering a spec fills in the matching bound class global,
// whose descriptor the argument checks then use. Nodes reach scripts as references, while contexts
// and environments are built inside the memory of their Lua values. An environment finds its
// context by name and also holds a registry reference to it, so those two must change together.
LuaBoundClass g_ui_node_class;
LuaBoundClass g_ui_context_class;
LuaBoundClass g_service_environment_class;
LuaBoundClass g_ui_draw_phase_class;
LuaBoundClass g_ui_input_mode_enum;
LuaBoundClass g_ui_icon_enum;
extern LuaBoundClass g_ui_easing_class;
extern LuaBoundClass g_draw_list_2d_class;
extern LuaBoundClass g_draw_buffer_class;
extern LuaBoundClass g_vec4_class;
extern LuaBoundClass g_colour32_class;

namespace {

// Gives null when the argument does not convert to a node. Callers must test for that, as
// node_self and child_arg do by raising an error that names the argument.
UiNode* node_arg(lua_State* L, int index) {
    return static_cast<UiNode*>(LuaBinding::to_native(L, &g_ui_node_class.descriptor, index, nullptr));
}

// luaL_argerror does not return, so callers may use the result without a null test.
UiNode* node_self(lua_State* L) {
    UiNode* node = node_arg(L, 1);
    if (!node) luaL_argerror(L, 1, "UiNode expected");
    return node;
}

UiNode* child_arg(lua_State* L, int index) {
    UiNode* child = node_arg(L, index);
    if (!child) luaL_argerror(L, index, "UiNode expected");
    return child;
}

// Follows luaL_checknumber: a string that reads as a number is accepted, while nil or a missing
// argument raises an error. The double is then narrowed to float, so large or very fine values
// lose precision.
float number_arg(lua_State* L, int index) { return static_cast<float>(luaL_checknumber(L, index)); }
// Lua truth applies: nil, false and a missing argument give false, and everything else gives true,
// the number 0 included. It raises no error, so flags are in effect optional.
bool bool_arg(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }

// An enumeration byte given as its value object or as an integer, checked against [0, limit).
int32_t enum_arg(lua_State* L, int index, LuaBoundClass& bound, int32_t limit, const char* what) {
    return lua_check_enum_byte(L, index, bound, limit, what);
}

// The value has passed the check against kUiEasingCount before the cast, so narrowing it to a byte
// loses nothing. The range in the message is plain text and has to follow any change of that
// count.
uint8_t ease_arg(lua_State* L, int index) {
    return static_cast<uint8_t>(enum_arg(L, index, g_ui_easing_class, kUiEasingCount, "easing kind outside 0-11"));
}

// A tree edit that would make a cycle is a script error.
void check_not_ancestor(lua_State* L, UiNode* node, UiNode* child, const char* what) {
    // The test takes in the node itself, so adding a node to itself is refused too. luaL_error
    // leaves the calling function, which is why callers run this before they touch the tree.
    if (child->is_self_or_ancestor_of(node)) luaL_error(L, "%s: a node cannot be its own descendant", what);
}
// Tests the whole subtree that comes with the child, not just the child. The message adds 1 to
// both figures because they count from 0: a node at depth 2 is reported as level 3, and a child of
// subtree height 0 brings 1 level.
void check_fits_below(lua_State* L, UiNode* node, UiNode* child, const char* what) {
    if (!node->fits_below(child))
        luaL_error(L, "%s: a tree of nodes holds at most %d levels (the node is at level %d, the child brings %d)",
                   what, UiNode::kMaxTreeLevels, node->depth() + 1, child->subtree_height() + 1);
}

// 1: node:children() -> iterator, node, 0.
int node_iterate_next(lua_State* L) {
    UiNode* node = node_self(L);
    // The control value is the number of children already handed out. From 0 the first step
    // returns 1 and child 0; with three children the step that receives 3 returns nothing, which
    // ends the for loop. The count is read anew at each step, so a list that shrinks during the
    // loop is not read past its end.
    const lua_Integer i = luaL_checkinteger(L, 2);
    if (i < 0 || i >= node->child_count()) return 0;
    lua_pushinteger(L, i + 1);
    ui_node_push(L, node->child(static_cast<int32_t>(i)));
    return 2;
}

int node_children(lua_State* L) {
    // Called for its check alone, so that a bad receiver fails here and not at the first step of
    // the loop.
    node_self(L);
    return lua_index_iteration(L, node_iterate_next);
}

// 2: node:render(environment, draw_buffer): draws the tree for one frame.
int node_render(lua_State* L) {
    UiNode* node = node_self(L);
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    if (!env) return luaL_argerror(L, 2, "ServiceEnvironment expected");
    auto* buffer = static_cast<DrawBuffer*>(LuaBinding::to_native(L, &g_draw_buffer_class.descriptor, 3, nullptr));
    if (!buffer) return luaL_argerror(L, 3, "DrawBuffer expected");
    // The environment stores plain pointers under names, so this cast relies on a RenderDevice
    // being what is kept under kUiRenderTargetName.
    auto* device = static_cast<RenderDevice*>(env->find(kUiRenderTargetName));
    if (!device) return luaL_error(L, "render: the environment has no render target");
    // Built only after the last check, so none of the errors above can leave the function past a
    // live scissor stack. It belongs to this one call and goes when drawing is done.
    ScissorStack scissor(device);
    node->draw(&scissor, buffer);
    return 0;
}

// 3: node:find_child(name, recursive = true) -> node or nothing.
int node_find_child(lua_State* L) {
    UiNode* node = node_self(L);
    size_t length = 0;
    const char* text = luaL_checklstring(L, 2, &length);
    // A missing or nil flag means true here, unlike a plain bool_arg, which would read it as
    // false. Only an explicit false limits the search.
    const bool recursive = lua_isnoneornil(L, 3) ? true : bool_arg(L, 3);
    // The length comes from Lua and not from a search for a terminator, so a name holding a zero
    // byte is passed on whole.
    const Name name(text, static_cast<uint32_t>(length));
    UiNode* found = node->find_child_by_name(name.get(), recursive);
    if (!found) return 0;
    ui_node_push(L, found);
    return 1;
}

// 4: node:child_table() -> {[0] = first, ...}
int node_child_table(lua_State* L) {
    UiNode* node = node_self(L);
    // Keys start at 0, unlike ordinary Lua lists. With three children the keys are 0, 1 and 2, so
    // the # operator gives 2 and ipairs misses the first child; scripts should count with
    // child_count.
    const int32_t n = node->child_count();
    lua_createtable(L, n, 0);
    // The count is tested again at each step because pushing a node can run other code. If the
    // list shrinks meanwhile the loop stops early, and if it grows the table still ends at the n
    // it was sized for.
    for (int32_t i = 0; i < n && i < node->child_count(); ++i) {
        ui_node_push(L, node->child(i));
        lua_rawseti(L, -2, i);
    }
    return 1;
}

// 5: node:pointer(x, y, flag0, flag1, flag2, value, captured) -> table or nothing.
int node_pointer(lua_State* L) {
    UiNode* node = node_self(L);
    // Braces fix the order of evaluation from left to right, so the first bad argument is the one
    // reported. The coordinates are required, missing flags read as false and a missing value
    // becomes 0.
    PointerEventState s{number_arg(L, 2), number_arg(L, 3), bool_arg(L, 4), bool_arg(L, 5), bool_arg(L, 6),
                        lua_opt_int32(L, 7, 0), bool_arg(L, 8)};
    // The return value goes to Lua as the number of results, so on_pointer has to push exactly as
    // many values as it returns.
    return node->on_pointer(L, &s);
}

// 6: node:insert_child(child, position): position 1 to count + 1.
int node_insert_child(lua_State* L) {
    UiNode* node = node_self(L);
    UiNode* child = child_arg(L, 2);
    const lua_Integer position = luaL_checkinteger(L, 3);
    check_not_ancestor(L, node, child, "insert_child");
    // A child that is already under this node leaves its old place first, so it does not count
    // towards the room. With four children, moving one of them allows positions 1 to 4, while a
    // child from elsewhere may take 1 to 5.
    const int32_t room = node->child_count() - (child->parent == node ? 1 : 0);
    if (position < 1 || position > room + 1)
        return luaL_error(L, "insert_child: position %d outside 1-%d", static_cast<int>(position), room + 1);
    // A move under the same parent keeps every level as it was, so the depth test is needed only
    // for a child that comes from elsewhere.
    if (child->parent != node) check_fits_below(L, node, child, "insert_child");
    // Scripts count positions from 1 and the node counts from 0, so position 1 becomes index 0.
    // All checks are done by now, so a refused call leaves the tree unchanged.
    node->insert_child(child, static_cast<int32_t>(position - 1));
    return 0;
}

int node_add_child(lua_State* L) {
    UiNode* node = node_self(L);
    UiNode* child = child_arg(L, 2);
    // The cycle test comes before the depth test, so a node added to one of its own descendants
    // gets the message about cycles and not one about levels.
    check_not_ancestor(L, node, child, "add_child");
    if (child->parent != node) check_fits_below(L, node, child, "add_child");
    node->add_child(child);
    return 0;
}

int node_tween_alpha(lua_State* L) {
    // The receiver is checked before the arguments, but C++ does not fix the order among the
    // arguments themselves. When several are bad, which one the error names is not something to
    // rely on. The same holds for the other one-line wrappers with several arguments.
    node_self(L)->tween_alpha(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), ease_arg(L, 6));
    return 0;
}

int node_loop_alpha(lua_State* L) {
    node_self(L)->loop_alpha(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4));
    return 0;
}

int node_tween_offset(lua_State* L) {
    // The leading flag may be nil and then reads as false, but it still takes up index 2. Leaving
    // it out would shift each number down by one place.
    node_self(L)->tween_offset(bool_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), number_arg(L, 6),
                               ease_arg(L, 7));
    return 0;
}

int node_tween_size(lua_State* L) {
    node_self(L)->tween_size(bool_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), number_arg(L, 6),
                             number_arg(L, 7), number_arg(L, 8), ease_arg(L, 9));
    return 0;
}

int node_tween_scale(lua_State* L) {
    node_self(L)->tween_scale(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), ease_arg(L, 6));
    return 0;
}

int node_loop_scale(lua_State* L) {
    node_self(L)->loop_scale(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4));
    return 0;
}

int node_schedule_visibility(lua_State* L) {
    node_self(L)->schedule_visibility(number_arg(L, 2), bool_arg(L, 3));
    return 0;
}

int node_clear_tweens(lua_State* L) {
    node_self(L)->clear_tweens();
    return 0;
}

int node_base_height(lua_State* L) {
    lua_pushnumber(L, node_self(L)->base_height());
    return 1;
}

int node_dispose(lua_State* L) {
    node_self(L)->dispose();
    return 0;
}

int node_broadcast(lua_State* L) {
    node_self(L)->broadcast_recursive(bool_arg(L, 2));
    return 0;
}

int node_fade_in(lua_State* L) {
    lua_pushnumber(L, node_self(L)->fade_in());
    return 1;
}

int node_fade_out(lua_State* L) {
    lua_pushnumber(L, node_self(L)->fade_out());
    return 1;
}

int node_is_cache_valid(lua_State* L) {
    lua_pushboolean(L, node_self(L)->is_cache_valid());
    return 1;
}

int node_has_child(lua_State* L) {
    UiNode* node = node_self(L);
    // An argument that is not a node raises an error instead of giving false, so scripts must not
    // pass nil here to ask whether there is a child.
    lua_pushboolean(L, node->has_child(child_arg(L, 2)));
    return 1;
}

int node_hide(lua_State* L) {
    // Sets the same flag that show clears and the hidden property reads. The visible property asks
    // about the whole tree instead, so a node that is not hidden can still read as not visible.
    node_self(L)->set_hidden(true);
    return 0;
}

int node_invalidate(lua_State* L) {
    node_self(L)->invalidate();
    return 0;
}

int node_tween_alpha_to(lua_State* L) {
    node_self(L)->tween_alpha_to(number_arg(L, 2), number_arg(L, 3), ease_arg(L, 4));
    return 0;
}

int node_slide_in_bounce(lua_State* L) {
    // The receiver is taken in a statement of its own, so it is checked before the flag is read.
    // The number pushed is whatever the node returns.
    UiNode* node = node_self(L);
    lua_pushnumber(L, node->slide_in_bounce(bool_arg(L, 2)));
    return 1;
}

int node_slide_out(lua_State* L) {
    UiNode* node = node_self(L);
    lua_pushnumber(L, node->slide_out(bool_arg(L, 2)));
    return 1;
}

int node_spin(lua_State* L) {
    node_self(L)->spin(number_arg(L, 2));
    return 0;
}

int node_slide(lua_State* L) {
    // Two easing kinds are taken, at index 6 after the first three numbers and at index 9 after
    // the last two. Each is checked against the easing range on its own.
    node_self(L)->slide(bool_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), ease_arg(L, 6),
                        number_arg(L, 7), number_arg(L, 8), ease_arg(L, 9));
    return 0;
}

int node_pulse_alpha(lua_State* L) {
    node_self(L)->pulse_alpha(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), number_arg(L, 6),
                              number_arg(L, 7));
    return 0;
}

int node_remove_child(lua_State* L) {
    UiNode* node = node_self(L);
    node->remove_child(child_arg(L, 2));
    return 0;
}

int node_reserve_tweens(lua_State* L) {
    UiNode* node = node_self(L);
    // The count is checked as the script gave it, before it is narrowed: a count past 32 bits would
    // otherwise wrap into a huge room that the budget then refuses only after the node took it.
    const int32_t n = lua_check_int32(L, 2);
    // The limit itself is allowed: 1048576 passes and 1048577 is refused. Testing it first keeps
    // an absurd request from costing a full collection below.
    if (n > 0x100000) return luaL_error(L, "reserve_tweens: %d tweens is more than a node can hold", n);
    // Room that cannot be had, even after a full collection has given back what dropped values
    // held, is a script error.
    if (node->reserve_tweens(n)) return 0;
    // The collection runs only after a first failure, since a full cycle is slow. It may finalise
    // unreachable values and so free memory for the second try, while the receiver stays alive
    // because it is still on the stack.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (node->reserve_tweens(n)) return 0;
    return luaL_error(L, "UiNode: not enough memory for %d tweens", n);
}

int node_set_anchor(lua_State* L) {
    node_self(L)->set_anchor(number_arg(L, 2), number_arg(L, 3));
    return 0;
}

int node_set_height(lua_State* L) {
    node_self(L)->set_height(number_arg(L, 2), number_arg(L, 3));
    return 0;
}

int node_set_width(lua_State* L) {
    node_self(L)->set_width(number_arg(L, 2), number_arg(L, 3));
    return 0;
}

int node_set_x(lua_State* L) {
    node_self(L)->set_x(number_arg(L, 2), number_arg(L, 3));
    return 0;
}

int node_set_layout(lua_State* L) {
    // All eight numbers are required. A nil raises an error and does not mean that the old value
    // is kept, so a script that changes one part must pass the others again.
    node_self(L)->set_layout(number_arg(L, 2), number_arg(L, 3), number_arg(L, 4), number_arg(L, 5), number_arg(L, 6),
                             number_arg(L, 7), number_arg(L, 8), number_arg(L, 9));
    return 0;
}

int node_set_y(lua_State* L) {
    node_self(L)->set_y(number_arg(L, 2), number_arg(L, 3));
    return 0;
}

int node_show(lua_State* L) {
    node_self(L)->set_hidden(false);
    return 0;
}

int node_update(lua_State* L) {
    UiNode* node = node_self(L);
    node->update(number_arg(L, 2));
    return 0;
}

int node_release_text_batch(lua_State* L) {
    node_self(L)->release_text_batch();
    return 0;
}

// The names here are the ones scripts call, so renaming an entry breaks scripts even though the
// C++ still compiles. Functions without an entry cannot be reached from Lua.
constexpr LuaMethod kNodeMethods[] = {
    {"children", node_children},
    {"render", node_render},
    {"find_child", node_find_child},
    {"child_table", node_child_table},
    {"pointer", node_pointer},
    {"insert_child", node_insert_child},
    {"add_child", node_add_child},
    {"tween_alpha", node_tween_alpha},
    {"loop_alpha", node_loop_alpha},
    {"tween_offset", node_tween_offset},
    {"tween_size", node_tween_size},
    {"tween_scale", node_tween_scale},
    {"loop_scale", node_loop_scale},
    {"schedule_visibility", node_schedule_visibility},
    {"clear_tweens", node_clear_tweens},
    {"base_height", node_base_height},
    {"dispose", node_dispose},
    {"broadcast", node_broadcast},
    {"fade_in", node_fade_in},
    {"fade_out", node_fade_out},
    {"is_cache_valid", node_is_cache_valid},
    {"has_child", node_has_child},
    {"hide", node_hide},
    {"invalidate", node_invalidate},
    {"tween_alpha_to", node_tween_alpha_to},
    {"slide_in_bounce", node_slide_in_bounce},
    {"slide_out", node_slide_out},
    {"spin", node_spin},
    {"slide", node_slide},
    {"pulse_alpha", node_pulse_alpha},
    {"remove_child", node_remove_child},
    {"reserve_tweens", node_reserve_tweens},
    {"set_anchor", node_set_anchor},
    {"set_height", node_set_height},
    {"set_width", node_set_width},
    {"set_x", node_set_x},
    {"set_layout", node_set_layout},
    {"set_y", node_set_y},
    {"show", node_show},
    {"update", node_update},
    {"release_text_batch", node_release_text_batch},
};
// Pins the size of the table, so an entry lost or added by accident stops the build. A deliberate
// change has to update the number as well.
static_assert(sizeof(kNodeMethods) / sizeof(kNodeMethods[0]) == 41);

// Properties: the combined opacity, scale and rotation read back, the node's own values written.
#define UI_NODE_FLOAT_GETTER(fn, expr)   \
    int fn(lua_State* L) {               \
        UiNode* node = node_self(L);     \
        lua_pushnumber(L, node->expr);   \
        return 1;                        \
    }
// The expression is pasted after node->, so each line makes a complete Lua function that checks
// its receiver before reading. The macro is undefined after its last use to keep it out of the
// rest of the code.
UI_NODE_FLOAT_GETTER(get_opacity, world_alpha())
UI_NODE_FLOAT_GETTER(get_scale, world_scale())
UI_NODE_FLOAT_GETTER(get_rotation, world_rotation())
UI_NODE_FLOAT_GETTER(get_absolute_x, absolute_x())
UI_NODE_FLOAT_GETTER(get_absolute_y, absolute_y())
UI_NODE_FLOAT_GETTER(get_width, width())
UI_NODE_FLOAT_GETTER(get_height, height())
#undef UI_NODE_FLOAT_GETTER

#define UI_NODE_BOOL_GETTER(fn, expr)      \
    int fn(lua_State* L) {                 \
        UiNode* node = node_self(L);       \
        lua_pushboolean(L, node->expr);    \
        return 1;                          \
    }
UI_NODE_BOOL_GETTER(get_animating, has_tweens())
UI_NODE_BOOL_GETTER(get_hidden, is_hidden())
UI_NODE_BOOL_GETTER(get_visible, is_visible_in_tree())
UI_NODE_BOOL_GETTER(get_query, query())
#undef UI_NODE_BOOL_GETTER

int get_child_count(lua_State* L) {
    lua_pushinteger(L, node_self(L)->child_count());
    return 1;
}

int set_opacity(lua_State* L) {
    // This writes the node's own value, whereas reading the property gives the combined one.
    // Reading opacity and assigning it straight back can therefore change a node whose parents add
    // their share; scale and rotation behave alike.
    node_self(L)->set_alpha(number_arg(L, 2));
    return 0;
}

int set_scale(lua_State* L) {
    node_self(L)->set_scale(number_arg(L, 2));
    return 0;
}

int set_rotation(lua_State* L) {
    node_self(L)->set_rotation(number_arg(L, 2));
    return 0;
}

// A null setter makes a property read-only. Only opacity, scale and rotation can be assigned; the
// hidden state is changed through methods such as show and hide.
constexpr LuaProperty kNodeProperties[] = {
    {"opacity", get_opacity, set_opacity},  {"scale", get_scale, set_scale},
    {"rotation", get_rotation, set_rotation}, {"child_count", get_child_count, nullptr},
    {"animating", get_animating, nullptr},  {"hidden", get_hidden, nullptr},
    {"visible", get_visible, nullptr},      {"query", get_query, nullptr},
    {"absolute_x", get_absolute_x, nullptr}, {"absolute_y", get_absolute_y, nullptr},
    {"width", get_width, nullptr},          {"height", get_height, nullptr},
};

// Members over node fields.
template <LuaBoundClass& C, int32_t Limit>
int set_enum_byte_member(lua_State* L, int arg, void* field) {
    *static_cast<uint8_t*>(field) = static_cast<uint8_t>(enum_arg(L, arg, C, Limit, "enumeration value out of range"));
    // A value outside the range raises its error before the store, so a refused assignment leaves
    // the byte in the node as it was.
    return 0;
}

// The bound class is a template argument, so each enumeration gets a plain function that fits the
// member table and needs no extra data to know its type.
template <LuaBoundClass& C>
int push_enum_byte_member(lua_State* L, const void* field) {
    return LuaBinding::push_enum_value(L, &C.descriptor, *static_cast<const uint8_t*>(field));
}

int push_parent_member(lua_State* L, const void* field) {
    // Member callbacks receive the address of the field, not its content. The field is itself a
    // pointer, hence the cast to a pointer to a pointer and the extra dereference.
    ui_node_push(L, *static_cast<UiNode* const*>(field));
    return 1;
}

// A context is handed out as one value: a script's own context as the value that owns it (which
// the nodes made under it keep), the engine's as a value that reads as destroyed once it goes.
int push_context(lua_State* L, const UiContext* context) { return LuaBinding::push_handed_out(L, g_ui_context_class, context); }
int push_context_member(lua_State* L, const void* field) { return push_context(L, *static_cast<UiContext* const*>(field)); }

int push_draw_list_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_draw_list_2d_class.descriptor, *static_cast<DrawList2D* const*>(field));
}

void node_members(LuaClassBuilder& b) {
    // The limits 3 and 4 given to the setters must match the number of entries in kInputModes and
    // kDrawPhases, or new values would be refused. A read-only pair is described by the offset of
    // its first number alone, so the second must stay directly behind it in UiNode.
    b.field("name", &UiNode::name)
        .add_bool_field("pointer_capture", offsetof(UiNode, pointer_capture))
        .add_member("input_mode", &UiNode::input_mode, set_enum_byte_member<g_ui_input_mode_enum, 3>,
                    push_enum_byte_member<g_ui_input_mode_enum>)
        .add_member("draw_phase", &UiNode::draw_phase, set_enum_byte_member<g_ui_draw_phase_class, 4>,
                    push_enum_byte_member<g_ui_draw_phase_class>)
        // The node owns its list: scripts draw into it but cannot replace it.
        .add_member("draw_list", &UiNode::draw_list, nullptr, push_draw_list_member)
        .add_vec2_field_readonly("anchor", offsetof(UiNode, anchor_x))
        .add_member("parent", &UiNode::parent, nullptr, push_parent_member)
        .add_member("context", &UiNode::context, nullptr, push_context_member)
        .add_vec2_field_readonly("width_pair", offsetof(UiNode, width_ratio))
        .add_vec2_field_readonly("height_pair", offsetof(UiNode, height_ratio))
        .add_vec2_field_readonly("x_pair", offsetof(UiNode, x_ratio))
        .add_vec2_field_readonly("y_pair", offsetof(UiNode, y_ratio));
}

// These numbers are what the draw_phase byte of a node holds, so reordering the names is harmless
// only if each keeps its number. The spec takes the first entry as the default.
const LuaEnumValue kDrawPhases[] = {{"BeforeContent", 0}, {"AfterContent", 1}, {"Late", 2}, {"AfterOverlay", 3}};
const LuaClassSpec kDrawPhaseSpec{.name = "UiDrawPhase", .bound = &g_ui_draw_phase_class, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kDrawPhases, .enum_default = &kDrawPhases[0]};
LUA_REGISTER_CLASS(kDrawPhaseSpec);

// Node input modes: which pointer flag raises a node's pointer event.
constexpr LuaEnumValue kInputModes[] = {{"Pointer", 0}, {"Press", 1}, {"Release", 2}};
const LuaClassSpec kInputModeSpec{.name = "UiInputMode", .bound = &g_ui_input_mode_enum, .storage = kLuaStorageEnum,
                                  .alignment = 1, .enum_values = kInputModes, .enum_default = &kInputModes[0]};
const LuaClassSpec kIconSpec{.name = "UiIcon", .bound = &g_ui_icon_enum, .storage = kLuaStorageEnum,
                             .alignment = 1, .enum_values = kUiIconNames, .enum_default = &kUiIconNames[0]};
LUA_REGISTER_CLASS(kInputModeSpec);
LUA_REGISTER_CLASS(kIconSpec);

// Classes the node binding leans on: its members push values of the phase, input mode and context
// classes, and its tween methods check easing values.
LuaBoundClass* const kNodePrerequisites[] = {&g_ui_draw_phase_class, &g_ui_input_mode_enum, &g_ui_easing_class,
                                             &g_ui_context_class, &g_ui_constants_class};

// No constructor or destructor is given, in contrast to the context and environment specs: a node
// is a native object that Lua refers to, not one built in the memory of a Lua value. Its class
// identity is read from the instance itself.
const LuaClassSpec kNodeSpec{.name = "UiNode",
                             .bound = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 8,
                             .bound_part_offset = lua_bound_part_offset<UiNode>(),
                             .push = ui_node_push_callback,
                             .identity = LuaTypeIdentity::kFromInstance,
                             .read_identity = ui_class_identity<UiNode>,
                             .methods = kNodeMethods,
                             .properties = kNodeProperties,
                             .members = node_members,
                             .prerequisites = kNodePrerequisites};
LUA_REGISTER_CLASS(kNodeSpec);

UiContext* context_arg(lua_State* L) { return lua_self<UiContext>(L, g_ui_context_class); }

// UiContext(environment): the context takes its services from the environment; without one
// (nil or nothing) it has none.
void construct_context(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // The argument is converted before anything is built. A wrong one therefore raises its error
    // while the object memory is still raw, and no half-made context is left to destroy.
    UiEnvironment* env = nullptr;
    if (!lua_isnoneornil(L, first)) {
        env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
        if (!env) luaL_typerror(L, first, "ServiceEnvironment");
    }
    auto* context = new (object) UiContext(env);
    // The new value is the one handed out for the context, which nodes made under it keep.
    context->script_made = true;
    // Index -1 means the value under construction must be on top of the stack here. Once it is
    // recorded, push_context can give scripts this same value again.
    LuaBinding::set_handed_out(L, context, -1);
}

// ctx:load_atlas(width, height, table): the atlas size must be above 0.
int context_load_atlas(lua_State* L) {
    UiContext* context = context_arg(L);
    const auto width = static_cast<float>(luaL_checknumber(L, 2));
    const auto height = static_cast<float>(luaL_checknumber(L, 3));
    luaL_checktype(L, 4, LUA_TTABLE);
    // Written as a negated comparison so that NaN is refused as well, which a test for 0 or less
    // would let through. It looks at the narrowed floats, so a size such as 1e-60, which becomes 0
    // as a float, is refused too.
    if (!(width > 0.0f) || !(height > 0.0f)) return luaL_error(L, "load_atlas: atlas size %f x %f not above 0", width, height);
    // The table is passed by its stack index, so it has to stay at 4 until the load is done.
    context->load_atlas(L, 4, width, height);
    return 0;
}

int context_load_style(lua_State* L) {
    UiContext* context = context_arg(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    context->load_style(L, 2);
    return 0;
}

int context_load_icon_rects(lua_State* L) {
    UiContext* context = context_arg(L);
    luaL_checktype(L, 2, LUA_TTABLE);
    context->load_icon_rects(L, 2);
    return 0;
}

// ctx:set_style_colour0(colour) or ctx:set_style_colour0(red, green, blue): colour 0, opaque.
int context_set_style_colour0(lua_State* L) {
    UiContext* context = context_arg(L);
    // Looks at the actual type, so only a real number selects the form with three channels. A
    // string such as "255" goes on to the Colour32 check and is refused there.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        context->set_style_colour0(static_cast<uint8_t>(luaL_checkinteger(L, 2)),
                                   static_cast<uint8_t>(luaL_checkinteger(L, 3)),
                                   static_cast<uint8_t>(luaL_checkinteger(L, 4)));
        return 0;
    }
    const auto* c = static_cast<const Colour32*>(LuaBinding::to_native(L, &g_colour32_class.descriptor, 2, nullptr));
    if (!c) return luaL_typerror(L, 2, "Colour32");
    // Only the three colour channels are passed on, so whatever alpha the script's value carries
    // has no effect.
    context->set_style_colour0(c->r, c->g, c->b);
    return 0;
}

int context_set_icon_texture(lua_State* L) {
    context_arg(L)->set_icon_texture(luaL_checkstring(L, 2));
    return 0;
}

int context_is_ready(lua_State* L) {
    lua_pushboolean(L, context_arg(L)->is_ready());
    return 1;
}

// ctx:style(id) -> the style colour of a UiStyleId (or its number)
int context_style(lua_State* L) {
    UiContext* context = context_arg(L);
    const int32_t id = ui_enum_value(L, 2, g_ui_style_id_enum);
    // Checked before the lookup because a plain number is accepted as an id and could point
    // outside the table. The range in the message is literal text and must follow kUiStyleCount.
    if (id < 0 || id >= kUiStyleCount) return luaL_error(L, "style: id %d outside 0-496", static_cast<int>(id));
    // A colour value of its own, not a view of the table, read before the value is made (whose
    // collector step may run a finaliser that changes the styles).
    Colour32 colour;
    std::memcpy(&colour, context->style_value_ptr(id), sizeof colour);
    void* out = LuaBinding::new_value(L, &g_colour32_class.descriptor, sizeof(Colour32), 0);
    std::memcpy(out, &colour, sizeof colour);
    return 1;
}

// ctx:draw_sprite_desc(list, desc): draws a copy of the description.
int context_draw_sprite_desc(lua_State* L) {
    UiContext* context = context_arg(L);
    auto* list = static_cast<DrawList2D*>(LuaBinding::to_native(L, &g_draw_list_2d_class.descriptor, 2, nullptr));
    auto* desc = static_cast<UiSpriteDesc*>(LuaBinding::to_native(L, &g_ui_sprite_desc_class.descriptor, 3, nullptr));
    // Both conversions come first and the list is tested first, so when both arguments are wrong
    // the error names argument 2.
    if (!list) return luaL_argerror(L, 2, "DrawList2D expected");
    if (!desc) return luaL_argerror(L, 3, "UiSpriteDesc expected");
    context->draw_sprite_desc_copy(list, *desc);
    return 0;
}

int context_release_resources(lua_State* L) {
    context_arg(L)->release_resources();
    return 0;
}

// ctx:atlas_rect(sprite) -> Vec4 (left, top, right, bottom)
int context_atlas_rect(lua_State* L) {
    UiContext* context = context_arg(L);
    const int32_t index = ui_enum_value(L, 2, g_ui_sprite_id_enum);
    if (index < 0 || index >= kUiAtlasCount) return luaL_error(L, "atlas_rect: sprite %d outside 0-833", static_cast<int>(index));
    const UiAtlasRect r = context->atlas_rect(index);
    // The rectangle is handed over by address as if it were a Vec4, so UiAtlasRect must keep the
    // same layout: four floats in the order left, top, right, bottom.
    return g_vec4_class.descriptor.push(L, &g_vec4_class.descriptor, &r);
}

// ctx:measure(target, text, font, size) -> width, height (0, 0 at size 0)
int context_measure(lua_State* L) {
    UiContext* context = context_arg(L);
    const char* text = luaL_checkstring(L, 3);
    const int32_t slot = ui_enum_value(L, 4, g_ui_font_id_enum);
    const float size = number_arg(L, 5);
    // Comes after the argument checks, so a bad text or font is an error even at size 0. Only an
    // exact 0 takes this way out; any other size is measured.
    if (size == 0.0f) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 2;
    }
    lua_pushnumber(L, context->measure_text(text, slot, size));
    lua_pushnumber(L, context->text_block_height(text, slot, size));
    return 2;
}

LuaBoundClass* const kContextPrerequisites[] = {&g_colour32_class, &g_vec4_class, &g_ui_environment_class,
                                                &g_ui_constants_class, &g_draw_list_2d_class};

constexpr LuaMethod kContextMethods[] = {{"draw_sprite_desc", context_draw_sprite_desc},
                                         {"release_resources", context_release_resources},
                                         {"atlas_rect", context_atlas_rect},
                                         {"measure", context_measure},
                                         {"load_atlas", context_load_atlas},
                                         {"load_style", context_load_style},
                                         {"load_icon_rects", context_load_icon_rects},
                                         {"set_style_colour0", context_set_style_colour0},
                                         {"set_icon_texture", context_set_icon_texture},
                                         {"is_ready", context_is_ready},
                                         {"style", context_style}};

// The context is built and destroyed in place inside its Lua value, so it lives only as long as
// something in Lua keeps that value. The single constructor argument may be left out, as
// construct_context accepts nil.
const LuaClassSpec kContextSpec{.name = "UiContext",
                                .bound = &g_ui_context_class,
                                .storage = kLuaStorageObject,
                                .alignment = 8,
                                .size_of = lua_size_of<UiContext>,
                                .construct = construct_context,
                                .ctor_arg_count = 1,
                                .destruct = lua_destruct<UiContext>,
                                .methods = kContextMethods,
                                .prerequisites = kContextPrerequisites};
LUA_REGISTER_CLASS(kContextSpec);

// env:set_context(context): the context nodes made in the environment draw with. The environment
// keeps a reference to the context's script value so that it lives as long as the environment.
int environment_set_context(lua_State* L) {
    auto* env = lua_self<UiEnvironment>(L, g_ui_environment_class);
    auto* context = static_cast<UiContext*>(LuaBinding::to_native(L, &g_ui_context_class.descriptor, 2, nullptr));
    // Storing comes first because it can fail. In that case the error leaves the old reference
    // alone, and the previous context stays both set and alive.
    if (!env->set(kUiContextName, context)) return luaL_error(L, "ServiceEnvironment: no room for the context");
    // Only one reference is held, so the old one is released before the new one is taken. Setting
    // the same context twice is fine: the value is still on the stack at index 2 and cannot be
    // collected in between.
    if (env->script_ref != LUA_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, env->script_ref);
    // luaL_ref pops the value it stores, so a copy is pushed for it and the argument stays where
    // it was.
    lua_pushvalue(L, 2);
    env->script_ref = luaL_ref(L, LUA_REGISTRYINDEX);
    return 0;
}

void destruct_environment(LuaClassDescriptor*, void* object) {
    auto* env = static_cast<UiEnvironment*>(object);
    // A destructor callback is given no Lua state, so it asks for the current one. If there is
    // none, the registry entry cannot be released and only the native object is destroyed.
    if (env->script_ref != LUA_NOREF && script_calling_state()) luaL_unref(script_calling_state(), LUA_REGISTRYINDEX, env->script_ref);
    // The destructor is called by hand because the memory belongs to the Lua value; deleting the
    // object here would free memory it does not own.
    env->~UiEnvironment();
}

// env.context: the context nodes made in the environment draw with (nil when it has none).
int environment_context(lua_State* L) {
    auto* env = lua_self<UiEnvironment>(L, g_ui_environment_class);
    // Reads the same name that set_context writes, and the cast relies on only a UiContext being
    // stored there.
    return push_context(L, static_cast<const UiContext*>(env->find(kUiContextName)));
}

constexpr LuaMethod kEnvironmentMethods[] = {{"set_context", environment_set_context}};
// Read-only on purpose of the reference: a context has to be changed through set_context, which
// replaces the stored pointer and the registry reference together.
constexpr LuaProperty kEnvironmentProperties[] = {{"context", environment_context, nullptr}};

// The program's environment object (engine.ui_environment is the engine's own). The interface
// first bound it as UiEnvironment, which stays as a second name.
const LuaClassSpec kEnvironmentSpec{.name = "ServiceEnvironment",
                                    .bound = &g_service_environment_class,
                                    .storage = kLuaStorageObject,
                                    .alignment = 8,
                                    .size_of = lua_size_of<UiEnvironment>,
                                    .construct = lua_construct_default<UiEnvironment>,
                                    .destruct = destruct_environment,
                                    .methods = kEnvironmentMethods,
                                    .properties = kEnvironmentProperties};
LUA_REGISTER_CLASS(kEnvironmentSpec);
// Shares the bound class of ServiceEnvironment, so a value made under either name passes the same
// argument checks. It carries no methods, properties or constructor of its own.
const LuaClassSpec kEnvironmentAlias{.name = "UiEnvironment", .bound = &g_service_environment_class, .shared = true};
LUA_REGISTER_CLASS(kEnvironmentAlias);

}  // namespace
