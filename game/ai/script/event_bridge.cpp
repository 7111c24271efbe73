// Script event bridges: the native and script paths of their two events, their script classes.
#include "game/ai/script/event_bridge.h"

#include <new>

#include "script/binding/heap.h"
#include "script/binding/instance_identity.h"
#include "script/binding/kept_values.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"
#include "platform/services/service_environment.h"
#include "script/binding/value_classes.h"

// Carries two events from native code to either a native delegate or a handler written in Lua.
// Each dispatch call tries the delegate first and turns to Lua only when the native path reports
// that it did not take the event. The Lua path looks the handler up by name on the bridge's own
// script value and calls it as a method. The classes registered at the end expose the bridge, its
// base and its delegate to scripts. A bridge can come from two heaps and remembers which, because
// it frees its own memory when its script value lets go.
LuaBoundClass g_named_script_object_class;
LuaBoundClass g_script_event_bridge_class;
LuaBoundClass g_script_event_delegate_class;
LuaBoundClass g_script_hosted_base_class;
extern LuaBoundClass g_draw_buffer_class;

namespace {
// Leaves the class table on the Lua stack and returns the matching descriptor; the class_table
// overrides differ only in the bound class they pass.
LuaClassDescriptor* push_class_table_of(lua_State* L, LuaBoundClass& bound) {
    LuaBinding::push_class_table(L, &bound.descriptor);
    return &bound.descriptor;
}
}  // namespace

LuaClassDescriptor* ScriptHostedBase::class_table(lua_State* L) { return push_class_table_of(L, g_script_hosted_base_class); }

// Starts with a counted reference to the shared empty name, so the destructor has a reference of
// its own to give back.
NamedScriptObject::NamedScriptObject() : name(name_add_ref(g_empty_name)) {}
NamedScriptObject::~NamedScriptObject() {
    // Runs after the destructor of a derived class, so a bridge has already released its kind_name
    // when its name goes and the object is detached from the binding.
    name_release_and_clear(name);
    LuaBinding::detach(this);
}
const char* NamedScriptObject::name_text() const { return name ? name->c_str() : ""; }
LuaClassDescriptor* NamedScriptObject::class_table(lua_State* L) { return push_class_table_of(L, g_named_script_object_class); }

// The interned kind name is a reference the bridge holds until its destructor. from_named_heap
// starts at 0, which suits the script constructor; init sets it to 1 after allocating from the
// named heap.
ScriptEventBridge::ScriptEventBridge()
    : delegate(nullptr), kind_name(StringPool::instance().intern(kKindName)), enabled(1), from_named_heap(0) {}
ScriptEventBridge::~ScriptEventBridge() { name_release_and_clear(kind_name); }
LuaClassDescriptor* ScriptEventBridge::class_table(lua_State* L) { return push_class_table_of(L, g_script_event_bridge_class); }

void ScriptEventBridge::on_script_released() {
    // Bridges made by the script constructor come from the binding's (default) heap.
    Heap& heap = from_named_heap ? heap_named(kHeapName) : engine_heap();
    // The heap is chosen above because from_named_heap is a member and must not be read once the
    // destructor has run. Nothing may touch the bridge after the free.
    this->~ScriptEventBridge();
    heap.free(this);
}

// Called from Lua on an existing bridge value that has no native object yet; it creates the object
// and binds it to that value. It returns no results to the script, whether or not memory was
// found.
int ScriptEventBridge::init(lua_State* L) {
    LuaClassDescriptor* d = &g_script_event_bridge_class.descriptor;
    // Compares the descriptor itself, so a value of any other class is refused with an argument
    // error, even one that shares the base class.
    luaL_argcheck(L, LuaBinding::descriptor_of(L, 1) == d, 1, "ScriptEventBridge expected");
    // A value that still holds its bridge keeps it: binding a second one would leak the first.
    luaL_argcheck(L, LuaBinding::test_native(L, d, 1) == nullptr, 1, "ScriptEventBridge already initialised");
    void* memory = heap_named(kHeapName).allocate(sizeof(ScriptEventBridge), 0);
    if (!memory) return 0;  // no memory: no bridge
    auto* bridge = new (memory) ScriptEventBridge();
    // Must be set before the bridge can be released, or on_script_released would give the memory
    // back to the wrong heap.
    bridge->from_named_heap = 1;
    LuaBinding::bind_new(bridge, L, 1, 0);
    return 0;
}

// The result tells the dispatcher whether the event is settled: true means the script path must
// not run, even when no handler was called, and false hands the event on to Lua.
bool ScriptEventBridge::native_path(ScriptEventDelegate* source, bool with_source, ServiceEnvironment* environment,
                                    int64_t time, float value, DrawBuffer* buffer) {
    // Without a delegate the event takes the script path.
    if (!delegate || !delegate->is_native()) return false;
    // The delegate may have been cleared by the query itself: then no call at all.
    ScriptEventDelegate* current = delegate;
    // Returns true rather than false, so that a delegate that vanished during is_native does not
    // send the event to the script handler instead.
    if (!current) return true;
    if (with_source) {
        (void)source;
        current->handle_with_source(&delegate, environment, time, value, buffer);
    } else {
        current->handle(environment, time, value, buffer);
    }
    return true;
}

void ScriptEventBridge::script_path(const char* key, ScriptEventDelegate* source, bool with_source,
                                    ServiceEnvironment* environment, int64_t time, float value, DrawBuffer* buffer) {
    // Without a calling script state there is nobody to run a handler, and the event is dropped.
    lua_State* L = script_calling_state();
    if (!L) return;
    LuaBinding::push_bound(this, L, &g_script_event_bridge_class.descriptor);
    // Remembers where the bridge's script value sits; it is the object the handler is read from,
    // the handler's first argument and the slot removed at the end.
    const int s = lua_gettop(L);
    lua_getfield(L, s, key);  // an ordinary read: the class table's methods answer too
    // A missing handler is an ordinary case: the nil is popped and the event ends without a call.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
    } else {
        const int t = lua_gettop(L);
        // The bridge goes first, so a handler declared with a colon in Lua receives it as self.
        lua_pushvalue(L, s);
        // The source and the buffer are the caller's, for this call only.
        LuaBinding::LuaCallScope call;
        if (with_source) LuaBinding::push_for_call(L, g_script_event_delegate_class, source);
        g_service_environment_class.descriptor.push(L, &g_service_environment_class.descriptor, environment);
        g_int64_value_class.descriptor.push(L, &g_int64_value_class.descriptor, &time);
        lua_pushnumber(L, static_cast<double>(value));
        LuaBinding::push_for_call(L, g_draw_buffer_class, buffer);
        // Counts what was pushed above the function. With the function at 2, the bridge, source,
        // environment, time, value and buffer fill 3 to 8, giving 8 - 2 = 6 arguments; without a
        // source it is 5. An argument added above is counted without a change here.
        const int count = lua_gettop(L) - t;
        if (count >= 0) script_pcall(L, count, 0);
    }
    // Takes the bridge's value off again, so that repeated events do not pile values up on the
    // caller's stack.
    if (s <= lua_gettop(L)) lua_remove(L, s);
}

void ScriptEventBridge::dispatch_with_source(ScriptEventDelegate* source, ServiceEnvironment* environment, int64_t time,
                                             float value, DrawBuffer* buffer) {
    if (native_path(source, true, environment, time, value, buffer)) return;
    script_path(kSourceHandlerKey, source, true, environment, time, value, buffer);
}

// The same order as dispatch_with_source, but with its own handler key, so a script can handle one
// event and leave the other out.
void ScriptEventBridge::dispatch(ServiceEnvironment* environment, int64_t time, float value, DrawBuffer* buffer) {
    if (native_path(nullptr, false, environment, time, value, buffer)) return;
    script_path(kHandlerKey, nullptr, false, environment, time, value, buffer);
}

namespace {

// Delegates are native objects; scripts only receive them.
const LuaClassSpec kDelegateClass{.name = "ScriptEventDelegate", .bound = &g_script_event_delegate_class};
LUA_REGISTER_CLASS(kDelegateClass);

// ScriptHostedBase: an abstract base; scripts only receive its subclasses.
const LuaClassSpec kScriptHostedBaseClass{.name = "ScriptHostedBase",
                                          .bound = &g_script_hosted_base_class,
                                          .storage = kLuaStorageFrameworkRef,
                                          .alignment = 8,
                                          .collectable = false};
LUA_REGISTER_CLASS(kScriptHostedBaseClass);

// NamedScriptObject: the base; scripts see its name.
void named_members(LuaClassBuilder& b) { b.field_readonly("name", &NamedScriptObject::name); }
const LuaClassSpec kNamedScriptObjectClass{.name = "NamedScriptObject",
                                           .bound = &g_named_script_object_class,
                                           .storage = kLuaStorageFrameworkRef,
                                           .alignment = 8,
                                           .identity = LuaTypeIdentity::kFromInstance,
                                           .read_identity = lua_instance_identity<NamedScriptObject>,
                                           .members = named_members};
LUA_REGISTER_CLASS(kNamedScriptObjectClass);

// ScriptEventBridge(): a new bridge from the binding's heap, bound to its new script value.
void construct_bridge(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ScriptEventBridge(); }
int push_delegate(lua_State* L, const void* field) {
    // The binding passes the address of the member, not its value, so one dereference yields the
    // delegate pointer.
    ScriptEventDelegate* d = *static_cast<ScriptEventDelegate* const*>(field);
    return g_script_event_delegate_class.descriptor.push(L, &g_script_event_delegate_class.descriptor, d);
}
void bridge_members(LuaClassBuilder& b) {
    b.add_member("delegate", &ScriptEventBridge::delegate, nullptr, push_delegate);
    b.field_readonly("kind_name", &ScriptEventBridge::kind_name);
    b.add_bool_field_readonly("enabled", offsetof(ScriptEventBridge, enabled));
}
// init serves values that exist without a native bridge; on a value made by the script constructor
// it raises the already initialised error.
const LuaMethod kBridgeMethods[] = {{"init", ScriptEventBridge::init}};
// The classes of the values that script_path and push_delegate push. A new argument type for the
// handlers belongs in this list too.
LuaBoundClass* const kBridgePrerequisites[] = {&g_script_event_delegate_class, &g_service_environment_class,
                                               &g_int64_value_class, &g_draw_buffer_class};
// Naming the base class lets scripts read the inherited name on a bridge next to the members added
// here.
const LuaClassSpec kScriptEventBridgeClass{.name = "ScriptEventBridge",
                                           .bound = &g_script_event_bridge_class,
                                           .base = &g_named_script_object_class,
                                           .storage = kLuaStorageFrameworkRef,
                                           .alignment = 8,
                                           .size_of = lua_size_of<ScriptEventBridge>,
                                           .construct = construct_bridge,
                                           .identity = LuaTypeIdentity::kFromInstance,
                                           .read_identity = lua_instance_identity<ScriptEventBridge>,
                                           .methods = kBridgeMethods,
                                           .members = bridge_members,
                                           .prerequisites = kBridgePrerequisites};
LUA_REGISTER_CLASS(kScriptEventBridgeClass);

}  // namespace
