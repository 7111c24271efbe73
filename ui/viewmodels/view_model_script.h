#pragma once
// The one form of the view models' script classes. Every view-model class that scripts create is
// registered through `view_model_class_spec<T>`, which fills the shared steps:
//   - the base class is the script-visible view-model base ("ViewModel"), registered first, whose
//     members every derived class copies;
//   - storage by framework reference, alignment 8, the framework objects' push and collection;
//   - creation: the memory comes from the framework allocator, the class's environment
//     constructor (T()) runs in it, then the new userdata is bound to the object and the creation
//     reference dropped, so the script value alone keeps the object;
//   - the class's type identity is read from a temporary instance made with the detached
//     constructor (T(ViewModelBase::Detached)), so objects of the class push as the class.
// T's framework type is mapped to the class by FW_REGISTER_SCRIPT_CLASS(description, T::type).
#include <new>
#include <span>

#include "objects/view_model_base.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

template <typename T>
int32_t view_model_size_of() {
    return static_cast<int32_t>(sizeof(T));
}

// New instance: framework memory inside a bound userdata (an allocation failure is a script error).
template <typename T>
void* view_model_new_instance(lua_State* L, LuaClassDescriptor* d, int32_t, uintptr_t) {
    void* memory = fw_mem_alloc(sizeof(T));
    if (!memory) luaL_error(L, "%s: out of memory", d->registered_name ? d->registered_name : "view model");
    return LuaBinding::new_bound_instance_in(L, d, memory);
}

template <typename T>
void view_model_construct(lua_State*, LuaClassDescriptor*, void* memory, uintptr_t, int) {
    if (!memory) return;
    T* object = new (memory) T();
    FwObject::mark_framework_memory(object);
}

// After construction: bind the userdata on top of the stack, then drop the creation reference
// (the script value keeps the object from now on). The reference is held in a slot that drops it
// also when the bind raises (no script handle is free): the refused object then goes at once.
// Inline so that classes of modules below the view models (interface components) share it.
inline void view_model_bind_new(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t) {
    const FwPtr<FwObject> creation = FwPtr<FwObject>::adopt(static_cast<FwObject*>(object));
    LuaBinding::bind_new(bound_part_of(d, object), L, -1, 0);
}

template <typename T>
uintptr_t view_model_identity() {
    alignas(T) unsigned char probe[sizeof(T)];
    T* t = new (probe) T(ViewModelBase::Detached{});
    const uintptr_t identity = *reinterpret_cast<const uintptr_t*>(static_cast<FwObject*>(t));
    t->delete_object(0);
    return identity;
}

template <typename T>
LuaClassSpec view_model_class_spec(const char* name, LuaBoundClass* bound, std::span<const LuaMethod> methods,
                                   std::span<const LuaProperty> properties) {
    return LuaClassSpec{.name = name,
                        .bound = bound,
                        .base = &g_view_model_base_class,
                        .storage = kLuaStorageFrameworkRef,
                        .alignment = 8,
                        .size_of = view_model_size_of<T>,
                        .bound_part_offset = lua_bound_part_offset<T>(),
                        .push = fw_script_push,
                        .new_instance = view_model_new_instance<T>,
                        .construct = view_model_construct<T>,
                        .bind = view_model_bind_new,
                        .finalizer = fw_script_finalize,
                        .identity = LuaTypeIdentity::kFromInstance,
                        .read_identity = view_model_identity<T>,
                        .methods = methods,
                        .properties = properties};
}

// The object at argument 1 as T (a script type error for anything else).
template <typename T>
T* view_model_self(lua_State* L, LuaBoundClass& bound) {
    return static_cast<T*>(static_cast<FwObject*>(LuaBinding::to_native(L, &bound.descriptor, 1, nullptr)));
}

// The shared body of boolean setters: argument 2 read as a script truth value.
template <auto Method, typename T>
int script_call_member_bool(lua_State* L, T* object) {
    (object->*Method)(lua_toboolean(L, 2) != 0);
    return 0;
}

// A float narrowed from a number argument.
inline float view_model_float_arg(lua_State* L, int arg) { return static_cast<float>(luaL_checknumber(L, arg)); }

// An enumeration argument: a value of the script enumeration `e` or a plain integer; a value
// outside 0 to limit - 1 (or a value of another class) is an argument error naming the enumeration.
inline int32_t view_model_enum_arg(lua_State* L, int arg, LuaBoundClass& e, int32_t limit) {
    int32_t v;
    if (lua_type(L, arg) == LUA_TNUMBER) {
        v = lua_enum_number(L, arg, 0, limit - 1, -1);
    } else {
        const void* p = LuaBinding::to_native(L, &e.descriptor, arg, nullptr);
        v = e.descriptor.value_size == 1 ? *static_cast<const uint8_t*>(p) : *static_cast<const int32_t*>(p);
    }
    if (v < 0 || v >= limit) {
        const char* name = e.descriptor.registered_name ? e.descriptor.registered_name : "enumeration";
        luaL_argerror(L, arg, lua_pushfstring(L, "%s value 0 to %d expected", name, static_cast<int>(limit - 1)));
    }
    return v;
}
