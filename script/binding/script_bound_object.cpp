#include "script/binding/script_bound_object.h"

#include "script/binding/kept_values.h"

uint16_t g_script_handle_free_list[kScriptHandleCount];
int32_t g_script_handle_free_count;
int32_t g_script_handle_list_written;

void reset_script_handles() {
    // Slots from g_script_handle_list_written on hold their own index without being written, so
    // the 128 KiB list costs memory only as far as handles were ever in use at once.
    g_script_handle_list_written = 0;
    g_script_handle_free_count = 0;
}

ScriptBoundObject::~ScriptBoundObject() {
    LuaBinding::detach(this);
    // What the object's script values kept lives as long as the object (a value detached before,
    // by a script's delete, leaves it with an object that may still be drawn).
    if (values_kept) LuaBinding::drop_block_keeps(owner);
}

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
    object->forget_value_pin();
    if (!object->pinned) object->on_script_released();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// What the object calls back, in its script value's own table, and the value's pin.

void ScriptBoundObject::pin_script_value(ScriptValuePin& pin, bool on) {
    lua_State* L = script_calling_state();
    if (!L) return;
    if (!on) lua_pushboolean(L, 0);
    else if (!LuaBinding::push_bound_value(this, L)) return;
    lua_rawseti(L, LUA_REGISTRYINDEX, pin.ref);
}

void ScriptBoundObject::set_native_held(bool held) {
    ScriptValuePin* pin = value_pin();
    if (!pin || !LuaBinding::on_script_thread()) return;
    pin->held = held ? 1 : 0;
    if (pin->ref >= 0) pin_script_value(*pin, held);
}

void ScriptBoundObject::make_value_pin(lua_State* L) {
    ScriptValuePin* pin = value_pin();
    if (!pin || pin->ref >= 0) return;
    lua_pushboolean(L, 0);
    pin->ref = luaL_ref(L, LUA_REGISTRYINDEX);
    if (pin->held) pin_script_value(*pin, true);
}

void ScriptBoundObject::forget_value_pin() {
    ScriptValuePin* pin = value_pin();
    if (!pin) return;
    pin->own_table = nullptr;
    if (pin->ref >= 0) LuaBinding::release_ref(script_calling_state(), &pin->ref);
    pin->ref = -1;
}

bool ScriptBoundObject::push_callback_table(lua_State* L, int instance, bool create) {
    const ScriptValuePin* pin = value_pin();
    if (!pin) return false;
    if (push_known_callback_table(L, instance, *pin)) return true;
    return find_callback_table(L, instance, create);
}

bool ScriptBoundObject::find_callback_table(lua_State* L, int instance, bool create) {
    instance = lua_absindex_compat(L, instance);
    if (create) make_value_pin(L);
    if (!LuaBinding::push_own_table(L, instance, create)) return false;
    if (lua_type(L, instance) == LUA_TUSERDATA) value_pin()->own_table = lua_topointer(L, -1);
    return true;
}

bool ScriptBoundObject::keep_callback(lua_State* L, int instance, const void* key, int value_index) {
    if (value_index != 0) value_index = lua_absindex_compat(L, value_index);
    const bool keep = value_index != 0 && !lua_isnoneornil(L, value_index);
    if (!push_callback_table(L, instance, keep)) return false;
    lua_pushlightuserdata(L, const_cast<void*>(key));
    if (keep) lua_pushvalue(L, value_index);
    else lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return keep;
}

bool ScriptBoundObject::push_callback(lua_State* L, const void* key) {
    if (!LuaBinding::push_bound_value(this, L)) return false;
    if (!push_callback_table(L, -1, false)) {
        lua_pop(L, 1);
        return false;
    }
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawget(L, -2);
    lua_replace(L, -3);
    lua_pop(L, 1);
    if (!lua_isnil(L, -1)) return true;
    lua_pop(L, 1);
    return false;
}

void ScriptBoundObject::drop_callback(lua_State* L, const void* key) {
    if (!L || !LuaBinding::push_bound_value(this, L)) return;
    keep_callback(L, -1, key, 0);
    lua_pop(L, 1);
}

int set_callback_field(lua_State* L, int arg, void* field) {
    auto* kept = static_cast<int32_t*>(field);
    *kept = -1;
    if (ScriptBoundObject* object = LuaBinding::bound_object_at(L, 1); object && object->keep_callback(L, 1, field, arg))
        *kept = 1;
    return 0;
}

int push_callback_field(lua_State* L, const void* field) {
    ScriptBoundObject* object = LuaBinding::bound_object_at(L, 1);
    if (!object || *static_cast<const int32_t*>(field) < 0 || !object->push_callback(L, field)) lua_pushnil(L);
    return 1;
}
