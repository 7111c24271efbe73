/*
 * Runs the behaviour of an interface node from Lua and binds that node to scripts. An event call
 * on ScriptedUiNode asks push_handler for a handler, adds the event's arguments and calls it; with
 * no handler or no Lua state it does nothing or takes a C++ default. ScriptedUiNodeBase tests
 * input actions and turns them into those same virtual calls. The handler tables live in the
 * script value's own table under fixed keys, so keep_script_tables can run only once that value
 * exists, and drop_script_tables clears them at disposal. The last part describes three classes to
 * the script binding.
 */
#include "ui/core/scripted_ui_node.h"

#include <cstddef>
#include <new>

#include "objects/core/fw_object.h"
#include "platform/ui/draw_buffer.h"
#include "script/binding/kept_values.h"
#include "script/binding/script_state.h"
#include "vector/draw_list_2d.h"

// The three class records defined here are each named as .bound by one of the LuaClassSpec objects
// at the end, and the conversions in between use their descriptors.
LuaBoundClass g_scripted_ui_node_base_class;
LuaBoundClass g_scripted_ui_node_class;
LuaBoundClass g_ui_layout_desc_class;
// These two are defined elsewhere; draw_content needs them to lend its scissor stack and draw
// buffer to the handler.
extern LuaBoundClass g_scissor_stack_class;
extern LuaBoundClass g_draw_buffer_class;

// Names and enum values expand from the same UI_NODE_EVENTS list, so a UiNodeEvent cast to int
// indexes its own name. The strings are the keys scripts define their handlers under: changing one
// disconnects the existing handlers without any error.
const char* const kUiNodeEventNames[static_cast<int>(UiNodeEvent::count)] = {
#define UI_NODE_EVENT_NAME(id, name) name,
    UI_NODE_EVENTS(UI_NODE_EVENT_NAME)
#undef UI_NODE_EVENT_NAME
};

// Input action codes of the built-in handling.
constexpr uint8_t kActionNavAMinus = 6, kActionNavAPlus = 7;
// In each pair the first code yields direction -1 and the second +1 in handle_nav: an event with
// action 4 calls navigate_b(-1), one with action 5 calls navigate_b(+1).
constexpr uint8_t kActionNavBMinus = 4, kActionNavBPlus = 5;
constexpr uint8_t kActionNavCMinus = 14, kActionNavCPlus = 12;
constexpr uint8_t kAction56 = 56, kAction57 = 57;

// --- the base -----------------------------------------------------------------------------------

ScriptedUiNodeBase::ScriptedUiNodeBase() { script_name = name_add_ref(g_empty_name); }

ScriptedUiNodeBase::ScriptedUiNodeBase(UiEnvironment* env, int32_t capacity, int32_t layer)
    : UiNode(env, capacity, layer), environment(env) {
    // Both constructors take a reference on the shared empty name, so the destructor can release
    // script_name without a check and the field is not null before then.
    script_name = name_add_ref(g_empty_name);
    // The context is looked up once, here. With a null environment input_context stays null, and
    // that null is what the input queries then receive.
    if (env) input_context = static_cast<InputActionContext*>(env->find(kUiInputContextName));
}

ScriptedUiNodeBase::~ScriptedUiNodeBase() { name_release_and_clear(script_name); }

// The pin slot is made even when neither table was given. The table arguments must be positive
// stack indices, because they are still used after further values have been pushed; 0 stands for
// an absent one.
void ScriptedUiNodeBase::keep_script_tables(lua_State* L, int instance, int handlers_arg, int object_arg) {
    // The callers pass -1, which would name a different slot after the next push, so the index is
    // fixed first.
    instance = lua_absindex_compat(L, instance);
    // The slot that holds the value while something other than the value holds the node.
    make_value_pin(L);
    const bool handlers = handlers_arg > 0 && !lua_isnoneornil(L, handlers_arg);
    const bool object = object_arg > 0 && !lua_isnoneornil(L, object_arg);
    if (!(handlers || object) || !push_callback_table(L, instance, true)) return;
    if (handlers) {
        lua_pushvalue(L, handlers_arg);
        lua_rawseti(L, -2, kHandlersKey);
        // The key is recorded only after the table is stored. If push_callback_table fails above,
        // handler_ref stays -1 and push_handler does not look for a table that was never kept.
        handler_ref = kHandlersKey;
    }
    if (object) {
        lua_pushvalue(L, object_arg);
        lua_rawseti(L, -2, kScriptObjectKey);
        script_object_ref = kScriptObjectKey;
    }
    lua_pop(L, 1);
}

// Writing nil under both keys lets the collector free the tables even while the script value
// itself lives on.
void ScriptedUiNodeBase::drop_script_tables() {
    lua_State* L = script_calling_state();
    if (L && (handler_ref >= 0 || script_object_ref >= 0) && LuaBinding::push_bound_value(this, L)) {
        if (push_callback_table(L, -1, false)) {
            for (const int32_t key : {kHandlersKey, kScriptObjectKey}) {
                lua_pushnil(L);
                lua_rawseti(L, -2, key);
            }
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    // The keys are reset even when no Lua state or bound value was available, so push_handler
    // skips both tables from here on in any case.
    handler_ref = -1;
    script_object_ref = -1;
}

// Shared by the three navigation axes; `which` selects the operation, 0 for a, 1 for b and
// anything else for c. True means an operation was called, not that a script handler existed for
// it.
bool ScriptedUiNodeBase::handle_nav(const InputEvent& event, uint8_t minus, uint8_t plus, int which) {
    int32_t direction = 0;
    // Minus is tested first, so an event that reaches the threshold for both actions gives -1.
    if (input_event_has_action(source(), &event, input_context, minus, kUiNavThreshold)) direction = -1;
    else if (input_event_has_action(source(), &event, input_context, plus, kUiNavThreshold)) direction = 1;
    if (!direction) return false;
    const InputSourceId* s = &input_source;  // marked present
    if (which == 0) navigate_a(direction, s);
    else if (which == 1) navigate_b(direction, s);
    else navigate_c(direction, s);
    return true;
}

bool ScriptedUiNodeBase::handle_nav_a(const InputEvent& e) { return handle_nav(e, kActionNavAMinus, kActionNavAPlus, 0); }
bool ScriptedUiNodeBase::handle_nav_b(const InputEvent& e) { return handle_nav(e, kActionNavBMinus, kActionNavBPlus, 1); }
bool ScriptedUiNodeBase::handle_nav_c(const InputEvent& e) { return handle_nav(e, kActionNavCMinus, kActionNavCPlus, 2); }

// Polls the current state of the action instead of examining an event. The action_56 call is
// virtual, so on a ScriptedUiNode it ends in the OnAction56 handler.
bool ScriptedUiNodeBase::handle_action_56() {
    if (!input_action_active(source(), input_context, kAction56)) return false;
    action_56();
    return true;
}

bool ScriptedUiNodeBase::handle_action_57() {
    if (!input_action_active(source(), input_context, kAction57)) return false;
    action_57(0);
    return true;
}

bool ScriptedUiNodeBase::action_active(uint8_t action) { return input_action_active(source(), input_context, action); }

bool ScriptedUiNodeBase::event_has_action(const InputEvent& event, uint8_t action) {
    return input_event_has_action(source(), &event, input_context, action, kUiActionThreshold);
}

// Every property is written, not just those present in the spec. With only entries 6 = 0.5 and 7 =
// -10 present this calls set_width(0.5, -10), and x, y, both anchors and the height get 0.
// ScriptedUiNode::layout does not call this: an OnLayout handler that wants the standard placement
// calls the bound apply_layout method itself.
void ScriptedUiNodeBase::apply_layout(const UiLayoutSpec* d) {
    if (!d) return;
    set_x(d->at(0), d->at(1));
    set_y(d->at(2), d->at(3));
    anchor_x = d->at(4);
    anchor_y = d->at(5);
    set_width(d->at(6), d->at(7));
    set_height(d->at(8), d->at(9));
}

// Copies the id, so the caller's object need not outlive the call. has_source must change together
// with input_source because source() decides by the flag alone. The on_input_source event is not
// raised here.
void ScriptedUiNodeBase::set_input_source(const InputSourceId* s) {
    if (s) {
        input_source = *s;
        has_source = 1;
    } else {
        input_source = InputSourceId{};
        has_source = 0;
    }
}

// --- the scripted node ------------------------------------------------------------------------

ScriptedUiNode::ScriptedUiNode(UiEnvironment* env) : ScriptedUiNodeBase(env, kDrawListCapacity, kDrawListLayer) {}

ScriptedUiNode* ScriptedUiNode::create(lua_State* L, int object_arg, UiEnvironment* env, int handlers_arg) {
    // Both type checks come before the allocation: luaL_checktype does not return on a mismatch,
    // and at this point there is no node to clean up.
    if (!lua_isnoneornil(L, object_arg)) luaL_checktype(L, object_arg, LUA_TTABLE);
    if (!lua_isnoneornil(L, handlers_arg)) luaL_checktype(L, handlers_arg, LUA_TTABLE);
    // Absent tables read as 0: the push below may fill their stack slots.
    if (lua_isnoneornil(L, object_arg)) object_arg = 0;
    // For example, create(object, environment) leaves index 3 empty and the pushed node lands
    // there. Tested after the push, index 3 would no longer look absent and the node would be
    // stored as its own handler table.
    if (lua_isnoneornil(L, handlers_arg)) handlers_arg = 0;
    auto* node = new ScriptedUiNode(env);
    // The script value keeps the node from now on; a push refused (no script handle is free)
    // raises, and the creation reference goes with the error.
    const FwPtr<UiNode> creation = FwPtr<UiNode>::adopt(node);
    // Must precede keep_script_tables, which stores into the table belonging to the value pushed
    // here. When `creation` goes out of scope the script value is left as the holder, so the
    // returned pointer is good only while that value or another reference lives.
    ui_node_push(L, node);
    node->keep_script_tables(L, -1, handlers_arg, object_arg);
    return node;
}

void ScriptedUiNode::dispose() {
    // Done before the base teardown, so an event raised from within UiNode::dispose finds neither
    // the handler table nor the object table.
    drop_script_tables();
    UiNode::dispose();
}

// On success the net effect is two new slots, the handler and above it the node, ready to be the
// first argument. Any non-nil value counts as a handler; one that cannot be called raises an error
// at the lua_call.
bool ScriptedUiNode::push_handler(lua_State* L, UiNodeEvent event) {
    const char* name = kUiNodeEventNames[static_cast<int>(event)];
    ui_node_push(L, this);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // The handler table first, then the object table (both in the value's own table: the value's
    // environment, while that is the table the node made for it), then the value itself (its
    // class table and bases).
    if ((handler_ref >= 0 || script_object_ref >= 0) && push_callback_table(L, -1, false)) {
        // handler_ref comes first, so when both tables define the same event name the handler
        // table wins.
        for (const int32_t key : {handler_ref, script_object_ref}) {
            if (key < 0) continue;
            lua_rawgeti(L, -1, key);  // node, own table, table
            if (lua_isnil(L, -1)) {
                lua_pop(L, 1);
                continue;
            }
            // This is an ordinary lookup, not a raw one, so a handler table may inherit entries
            // through its metatable's __index.
            lua_getfield(L, -1, name);
            if (!lua_isnil(L, -1)) {
                // The handler overwrites the own table's slot: node, own table, table, handler
                // becomes node, handler, table. Removing the table and swapping the remaining two
                // gives the order lua_call needs.
                lua_replace(L, -3);  // node, handler, table
                lua_pop(L, 1);
                lua_insert(L, -2);  // handler, node
                return true;
            }
            // Drops the nil and the table but leaves the own table on top, where the next pass of
            // the loop expects it.
            lua_pop(L, 2);
        }
        lua_pop(L, 1);
    }
    lua_getfield(L, -1, name);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 2);
        return false;
    }
    lua_insert(L, -2);  // handler, node
    return true;
}

namespace {
void push_source(lua_State* L, const InputSourceId* s) {
    if (!s) lua_pushnil(L);
    else g_input_source_id_class.descriptor.push(L, &g_input_source_id_class.descriptor, s);
}
}  // namespace

// The node is the one argument and results are discarded. lua_call is unprotected, so an error in
// a handler travels up to the nearest protected call around this one; the same holds for the other
// event calls.
void ScriptedUiNode::raise(UiNodeEvent event) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, event)) return;
    lua_call(L, 1, 0);
}

void ScriptedUiNode::raise_flag(UiNodeEvent event, bool flag) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, event)) return;
    lua_pushboolean(L, flag);
    lua_call(L, 2, 0);
}

// The handler receives node, direction and source, with nil for a null source.
void ScriptedUiNode::raise_navigation(UiNodeEvent event, int32_t direction, const InputSourceId* s) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, event)) return;
    lua_pushinteger(L, direction);
    push_source(L, s);
    lua_call(L, 3, 0);
}

// `args` counts the values the caller has already pushed on this same Lua state, and it must be 0
// when there is no state. They go on before the handler is looked up, so they have to be reordered
// or discarded here.
template <typename Fallback>
bool ScriptedUiNode::ask(UiNodeEvent event, int args, Fallback fallback) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, event)) {
        // The arguments the caller pushed for the handler go unused.
        if (L && args) lua_pop(L, args);
        // push_handler left the stack as it found it, so after the pop the fallback starts without
        // the caller's arguments.
        return fallback();
    }
    // handler and node sit below the arguments the caller pushed first
    if (args) {
        // With args = 2 the stack is a1, a2, handler, node. The first insert at -4 gives node, a1,
        // a2, handler and the second gives handler, node, a1, a2.
        lua_insert(L, -(args + 2));
        lua_insert(L, -(args + 2));
    }
    lua_call(L, args + 1, 1);
    // Lua truth applies: nil and false are false, while 0 and the empty string are true. A handler
    // that returns nothing yields nil and so answers false; a CanFocus handler without a return
    // statement refuses focus although the default is true.
    const bool answer = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return answer;
}

// Tweens and children advance even when there is no Lua state. The handler runs last and therefore
// sees tweened values and children already brought up to this frame.
void ScriptedUiNode::update(float dt) {
    if (tweens.count()) {
        tweens.update(dt);
        // Reached only if there were tweens before this step, so a node without them is not
        // invalidated on each update.
        invalidate();
    }
    update_children(dt);
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::update)) return;
    lua_pushnumber(L, dt);
    lua_call(L, 2, 0);
}

// Without an OnDraw handler this adds no content.
void ScriptedUiNode::draw_content(UiContext* ui_context, ScissorStack* scissor, DrawBuffer* buffer) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::draw)) return;
    // The scissor stack lives on the drawing caller's stack and the buffer is lent for this draw:
    // a handler that keeps either reads it as destroyed once the call has returned.
    LuaBinding::LuaCallScope call;
    LuaBinding::push_handed_out(L, g_ui_context_class, ui_context);  // the context's own value where a script made it
    LuaBinding::push_for_call(L, g_scissor_stack_class, scissor);
    LuaBinding::push_for_call(L, g_draw_buffer_class, buffer);
    // Four arguments: the node, the context, the scissor stack and the buffer. `call` has to stay
    // in scope until this returns, since the lent values are tied to it.
    lua_call(L, 4, 0);
}

void ScriptedUiNode::on_broadcast(bool flag) { raise_flag(UiNodeEvent::broadcast, flag); }
void ScriptedUiNode::navigate_a(int32_t d, const InputSourceId* s) { raise_navigation(UiNodeEvent::navigate_a, d, s); }
void ScriptedUiNode::navigate_b(int32_t d, const InputSourceId* s) { raise_navigation(UiNodeEvent::navigate_b, d, s); }
void ScriptedUiNode::navigate_c(int32_t d, const InputSourceId* s) { raise_navigation(UiNodeEvent::navigate_c, d, s); }
void ScriptedUiNode::action_56() { raise(UiNodeEvent::action_56); }
// The integer argument is not passed on; an OnAction57 handler receives just the node.
void ScriptedUiNode::action_57(int32_t) { raise(UiNodeEvent::action_57); }
void ScriptedUiNode::enter() { raise(UiNodeEvent::enter); }
void ScriptedUiNode::leave() { raise(UiNodeEvent::leave); }
void ScriptedUiNode::refresh() { raise(UiNodeEvent::refresh); }
void ScriptedUiNode::focus(bool flag) { raise_flag(UiNodeEvent::focus, flag); }
void ScriptedUiNode::enable(bool flag) { raise_flag(UiNodeEvent::enable, flag); }

// The spec is lent for the duration of the call, so a handler that needs its values later must
// read them out. Without a handler the spec is not applied.
void ScriptedUiNode::layout(const UiLayoutSpec* d) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::layout)) return;
    LuaBinding::LuaCallScope call;
    LuaBinding::push_for_call(L, g_ui_layout_desc_class, d);
    lua_call(L, 2, 0);
}

void ScriptedUiNode::on_input_source(const InputSourceId* s) {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::input_source)) return;
    push_source(L, s);
    lua_call(L, 2, 0);
}

bool ScriptedUiNode::query() {
    return ask(UiNodeEvent::query, 0, [] { return false; });
}

bool ScriptedUiNode::can_focus() {
    lua_State* L = script_calling_state();
    // Pushed ahead of the lookup as the handler's second argument, after the node. Without a state
    // nothing is pushed and the count given to ask is 0, which keeps the two in step.
    if (L) lua_pushboolean(L, answer_flag);
    return ask(UiNodeEvent::can_focus, L ? 1 : 0, [] { return true; });
}

// The fallback to height() applies only when no handler exists. A handler that returns nothing or
// a non-numeric value gives 0, because lua_tonumber converts it so; the string "12" gives 12.
float ScriptedUiNode::preferred_height() {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::preferred_height)) return height();
    lua_call(L, 1, 1);
    const auto h = static_cast<float>(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return h;
}

// A HandleAction56 handler replaces the built-in polling entirely, and OnAction56 is then not
// raised from here. Without one the base polls the action and calls action_56, which raises
// OnAction56.
bool ScriptedUiNode::handle_action_56() {
    return ask(UiNodeEvent::handle_action_56, 0, [this] { return ScriptedUiNodeBase::handle_action_56(); });
}

bool ScriptedUiNode::is_modal() {
    return ask(UiNodeEvent::is_modal, 0, [] { return false; });
}

bool ScriptedUiNode::action_active(uint8_t action) {
    lua_State* L = script_calling_state();
    if (L) lua_pushinteger(L, action);
    // The fallback names the base class explicitly; a plain call would dispatch back to this
    // override and recurse.
    return ask(UiNodeEvent::action_active, L ? 1 : 0, [&] { return ScriptedUiNodeBase::action_active(action); });
}

bool ScriptedUiNode::event_has_action(const InputEvent& event, uint8_t action) {
    lua_State* L = script_calling_state();
    // The event is the caller's, for this call only.
    LuaBinding::LuaCallScope call;
    if (L) {
        // The push order is the order the handler sees: node, event, action. The scope opened
        // above covers the whole of ask, so the event stays readable while the handler runs.
        LuaBinding::push_for_call(L, g_input_event_class, &event);
        lua_pushinteger(L, action);
    }
    return ask(UiNodeEvent::event_has_action, L ? 2 : 0,
               [&] { return ScriptedUiNodeBase::event_has_action(event, action); });
}

bool ScriptedUiNode::answer() {
    return ask(UiNodeEvent::answer, 0, [this] { return answer_flag != 0; });
}

// Empty in three cases: no Lua state, no handler, or a result that test_native does not accept as
// a UiEventValue.
std::optional<UiEventValue> ScriptedUiNode::value() {
    lua_State* L = script_calling_state();
    if (!L || !push_handler(L, UiNodeEvent::value)) return std::nullopt;
    lua_call(L, 1, 1);
    // Copied out before the pop: the script value may be collected once it leaves the stack.
    std::optional<UiEventValue> result;
    if (auto* v = static_cast<UiEventValue*>(LuaBinding::test_native(L, &g_ui_event_value_class.descriptor, -1)))
        result = *v;
    lua_pop(L, 1);
    return result;
}

// --- script classes ---------------------------------------------------------------------------

namespace {

// luaL_argerror raises and does not return, so callers can use the result without a null check.
ScriptedUiNodeBase* base_self(lua_State* L) {
    auto* node = static_cast<ScriptedUiNodeBase*>(
        LuaBinding::to_native(L, &g_scripted_ui_node_base_class.descriptor, 1, nullptr));
    if (!node) luaL_argerror(L, 1, "ScriptedUiNodeBase expected");
    return node;
}

const InputEvent& event_arg(lua_State* L, int index) {
    auto* e = static_cast<InputEvent*>(LuaBinding::to_native(L, &g_input_event_class.descriptor, index, nullptr));
    if (!e) luaL_argerror(L, index, "InputEvent expected");
    return *e;
}

// None and nil become null, which set_input_source takes as a request to clear the source.
const InputSourceId* optional_source_arg(lua_State* L, int index) {
    if (lua_isnoneornil(L, index)) return nullptr;
    return static_cast<const InputSourceId*>(
        LuaBinding::to_native(L, &g_input_source_id_class.descriptor, index, nullptr));
}

// The call is virtual: on a ScriptedUiNode it consults the script's HandleAction56 handler before
// the built-in handling. base_answer and base_is_modal dispatch in the same way.
int base_handle_action_56(lua_State* L) {
    lua_pushboolean(L, base_self(L)->handle_action_56());
    return 1;
}

int base_set_input_source(lua_State* L) {
    ScriptedUiNodeBase* node = base_self(L);
    node->set_input_source(optional_source_arg(L, 2));
    return 0;
}

int base_answer(lua_State* L) {
    lua_pushboolean(L, base_self(L)->answer());
    return 1;
}

int base_handle_nav_a(lua_State* L) {
    // The node is checked before the event, so a call with both wrong reports argument 1.
    ScriptedUiNodeBase* node = base_self(L);
    lua_pushboolean(L, node->handle_nav_a(event_arg(L, 2)));
    return 1;
}

int base_handle_nav_b(lua_State* L) {
    ScriptedUiNodeBase* node = base_self(L);
    lua_pushboolean(L, node->handle_nav_b(event_arg(L, 2)));
    return 1;
}

int base_handle_nav_c(lua_State* L) {
    ScriptedUiNodeBase* node = base_self(L);
    lua_pushboolean(L, node->handle_nav_c(event_arg(L, 2)));
    return 1;
}

int base_is_modal(lua_State* L) {
    lua_pushboolean(L, base_self(L)->is_modal());
    return 1;
}

int base_apply_layout(lua_State* L) {
    ScriptedUiNodeBase* node = base_self(L);
    // With no argument or nil, apply_layout receives null and leaves the node unchanged, unlike an
    // empty UiLayoutSpec, which sets everything to 0.
    const UiLayoutSpec* d = nullptr;
    if (!lua_isnoneornil(L, 2))
        d = static_cast<const UiLayoutSpec*>(LuaBinding::to_native(L, &g_ui_layout_desc_class.descriptor, 2, nullptr));
    node->apply_layout(d);
    return 0;
}

constexpr LuaMethod kBaseMethods[] = {
    {"handle_action_56", base_handle_action_56}, {"set_input_source", base_set_input_source},
    {"answer", base_answer},                     {"handle_nav_a", base_handle_nav_a},
    {"handle_nav_b", base_handle_nav_b},         {"handle_nav_c", base_handle_nav_c},
    {"is_modal", base_is_modal},                 {"apply_layout", base_apply_layout}};

// The binding passes the address of the input_source field, and subtracting the field's offset
// gives back the node. Going through set_input_source keeps has_source in step: copying straight
// into the field of a node without a source would leave source() returning null.
int set_source_member(lua_State* L, int arg, void* field) {
    auto* node = reinterpret_cast<ScriptedUiNodeBase*>(static_cast<unsigned char*>(field) -
                                                       offsetof(ScriptedUiNodeBase, input_source));
    node->set_input_source(optional_source_arg(L, arg));
    return 0;
}

// Reads through source(), so a script gets nil when no source is set instead of a
// default-constructed id.
int push_source_member(lua_State* L, const void* field) {
    const auto* node = reinterpret_cast<const ScriptedUiNodeBase*>(static_cast<const unsigned char*>(field) -
                                                                   offsetof(ScriptedUiNodeBase, input_source));
    push_source(L, node->source());
    return 1;
}

// Serves both `handlers` and `script_object`: the field holds the key, 1 or 2, under which its
// table lies in the own table of the value at index 1, or -1 for none.
int push_handlers_member(lua_State* L, const void* field) {
    const int32_t key = *static_cast<const int32_t*>(field);
    if (key < 0 || !LuaBinding::push_own_table(L, 1, false)) lua_pushnil(L);
    else {
        lua_rawgeti(L, -1, key);
        // Takes the own table out from beneath the result, so that only the requested table is
        // returned and the script never gets hold of its container.
        lua_remove(L, -2);
    }
    return 1;
}

// The field is itself a pointer, so its address is read once to reach the environment; the input
// context below works likewise.
int push_environment_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_ui_environment_class.descriptor, *static_cast<UiEnvironment* const*>(field));
}

int push_input_context_member(lua_State* L, const void* field) {
    return LuaBinding::push_object(L, &g_input_action_context_class.descriptor,
                                   *static_cast<InputActionContext* const*>(field));
}

// The fields sit inside a class with virtual bases' layout rules; offsetof is well defined here
// because the members are read through the complete object the binding hands in.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
void base_members(LuaClassBuilder& b) {
    // The nullptr before each of the last four getters is the place of the setter, which
    // input_source alone fills in this chain.
    b.field("script_name", &ScriptedUiNodeBase::script_name)
        .add_member("input_source", &ScriptedUiNodeBase::input_source, set_source_member, push_source_member)
        .add_member("handlers", &ScriptedUiNodeBase::handler_ref, nullptr, push_handlers_member)
        .add_member("script_object", &ScriptedUiNodeBase::script_object_ref, nullptr, push_handlers_member)
        .add_member("environment", &ScriptedUiNodeBase::environment, nullptr, push_environment_member)
        .add_member("input_context", &ScriptedUiNodeBase::input_context, nullptr,
                    push_input_context_member);
}
#pragma GCC diagnostic pop

LuaBoundClass* const kBasePrerequisites[] = {&g_input_source_id_class, &g_input_event_class,
                                             &g_input_action_context_class, &g_ui_layout_desc_class,
                                             &g_ui_event_value_class};

// Has neither a construct entry nor a size, unlike kScriptedSpec: the concrete node is made
// through the derived class, which inherits these methods and members by naming this class as its
// base.
const LuaClassSpec kBaseSpec{.name = "ScriptedUiNodeBase",
                             .bound = &g_scripted_ui_node_base_class,
                             .base = &g_ui_node_class,
                             .storage = kLuaStorageFrameworkRef,
                             .alignment = 16,
                             .bound_part_offset = lua_bound_part_offset<ScriptedUiNodeBase>(),
                             .push = ui_node_push_callback,
                             .methods = kBaseMethods,
                             .members = base_members,
                             .prerequisites = kBasePrerequisites};
LUA_REGISTER_CLASS(kBaseSpec);

// ScriptedUiNode(environment, handlers): handlers is a table or nil.
void construct_scripted_node(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // Both arguments are validated before the placement new, so a script error leaves the storage
    // without a half-made node in it.
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, first, nullptr));
    if (!env) luaL_argerror(L, first, "ServiceEnvironment expected");
    if (!lua_isnoneornil(L, first + 1)) luaL_checktype(L, first + 1, LUA_TTABLE);
    auto* node = new (object) ScriptedUiNode(env);
    // The node lives in storage the binding supplied, so no FwPtr drops the creation reference
    // here as create does; it is handed to the script value instead.
    node->adopt_script_reference();
    // The new instance is on top; its handlers lie in its own table.
    node->keep_script_tables(L, -1, first + 1, 0);
    // The node points at its environment: its script value keeps the environment's.
    LuaBinding::keep_constructor_argument(L, first, 0);
}

int scripted_dispose(lua_State* L) {
    // Converts against the derived class, so a value that is only a ScriptedUiNodeBase is refused.
    auto* node = static_cast<ScriptedUiNode*>(LuaBinding::to_native(L, &g_scripted_ui_node_class.descriptor, 1, nullptr));
    if (!node) return luaL_argerror(L, 1, "ScriptedUiNode expected");
    node->dispose();
    return 0;
}

// ScriptedUiNode.create(object, environment, handlers) -> node: object and handlers are tables
// or nil; the object table is the node's script side, where handlers are also looked up.
int scripted_create(lua_State* L) {
    // Scripts pass object, environment, handlers, hence the indices 1, 2 and 3. The environment is
    // checked here, the two tables inside create.
    auto* env = static_cast<UiEnvironment*>(LuaBinding::to_native(L, &g_ui_environment_class.descriptor, 2, nullptr));
    if (!env) return luaL_argerror(L, 2, "ServiceEnvironment expected");
    ScriptedUiNode::create(L, 1, env, 3);
    // The new node (on top) keeps its environment's script value, as a constructed one does.
    LuaBinding::keep_constructor_argument(L, 2, 0);
    return 1;
}

constexpr LuaMethod kScriptedMethods[] = {{"create", scripted_create}, {"dispose", scripted_dispose}};

const LuaClassSpec kScriptedSpec{.name = "ScriptedUiNode",
                                 .bound = &g_scripted_ui_node_class,
                                 .base = &g_scripted_ui_node_base_class,
                                 .storage = kLuaStorageFrameworkRef,
                                 .alignment = 8,
                                 .size_of = lua_size_of<ScriptedUiNode>,
                                 .bound_part_offset = lua_bound_part_offset<ScriptedUiNode>(),
                                 .push = ui_node_push_callback,
                                 .construct = construct_scripted_node,
                                 .ctor_arg_count = 2,
                                 .identity = LuaTypeIdentity::kFromInstance,
                                 .read_identity = ui_class_identity<ScriptedUiNode>,
                                 .methods = kScriptedMethods};
LUA_REGISTER_CLASS(kScriptedSpec);

void layout_desc_members(LuaClassBuilder& b) {
    // The order must match the entries as apply_layout reads them. For i = 6 the name is
    // width_ratio at byte 48 of the entries (6 times 8), and apply_layout passes at(6) as the
    // first argument of set_width.
    static const char* const kNames[10] = {"x_ratio",      "x_offset",     "y_ratio",      "y_offset",
                                           "anchor_x",     "anchor_y",     "width_ratio",  "width_offset",
                                           "height_ratio", "height_offset"};
    for (int32_t i = 0; i < 10; ++i)
        b.add_optional_float(kNames[i], static_cast<int32_t>(offsetof(UiLayoutSpec, entries) + sizeof(UiOptionalFloat) * i));
}

// The braces zero every entry, so a new spec has nothing present and at() returns 0 for all ten
// until a script assigns some.
void construct_layout_desc(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) UiLayoutSpec{}; }

const LuaClassSpec kLayoutDescClass{.name = "UiLayoutSpec",
                                   .bound = &g_ui_layout_desc_class,
                                   .storage = kLuaStorageObject,
                                   .alignment = 4,
                                   .size_of = lua_size_of<UiLayoutSpec>,
                                   .construct = construct_layout_desc,
                                   .destruct = lua_destruct<UiLayoutSpec>,
                                   .members = layout_desc_members};
LUA_REGISTER_CLASS(kLayoutDescClass);

}  // namespace
