#include "script/binding/script_bound_object.h"

uint16_t g_script_handle_free_list[kScriptHandleCount];
int32_t g_script_handle_free_count;
int32_t g_script_handle_list_written;

void reset_script_handles() {
    // Slots from g_script_handle_list_written on hold their own index without being written, so
    // the 128 KiB list costs memory only as far as handles were ever in use at once.
    g_script_handle_list_written = 0;
    g_script_handle_free_count = 0;
}

ScriptBoundObject::~ScriptBoundObject() { LuaBinding::detach(this); }

int shared_object_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) lua_pushnil(L);
    else LuaBinding::push_bound(bound_part_of(d, const_cast<void*>(object)), L, d);
    return 1;
}

void* shared_object_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t size, uintptr_t x) {
    return LuaBinding::new_bound_instance(L, size, d, x);
}

void shared_object_bind(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t x) {
    LuaBinding::bind_new(bound_part_of(d, object), L, -1, x);
}

int shared_object_gc(lua_State* L) {
    // Also reachable from scripts through the class table: only an instance of exactly this
    // class, and each handle only once.
    auto* d = static_cast<LuaClassDescriptor*>(lua_touserdata(L, lua_upvalueindex(1)));
    if (LuaBinding::descriptor_of(L, 1) != d) return 0;
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    uint16_t* slot = reinterpret_cast<uint16_t*>(LuaBinding::payload(h));
    const uint16_t handle = *slot;
    if (handle == kNoScriptHandle) return 0;
    *slot = kNoScriptHandle;
    LuaBinding::release_bound_handle(handle);
    void* complete = h->object;
    h->object = nullptr;
    if (!complete) return 0;  // detached
    ScriptBoundObject* object = bound_part_of(d, complete);
    // The object may since have been given a new script value; only its current link is dropped.
    if (object->script_handle != handle) return 0;
    object->script_handle = kNoScriptHandle;
    if (!object->pinned) object->on_script_released();
    return 0;
}
