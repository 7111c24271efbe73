#pragma once
// The script class of one kind of behaviour object (an action or a transition condition): an
// engine object held by a framework reference, made by the kind's `make_<Kind>(L, object, first)`
// from its constructor arguments and told apart from its siblings by the instance's identity.
#include <cstdint>

#include "script/binding/instance_identity.h"
#include "script/binding/lua_class.h"
#include "script/binding/script_bound_object.h"

// Defines g_<Kind>_class, the construct callback and the class's registration record
// k<Kind>Spec, derived from `Base` (a LuaBoundClass) and taking `args` constructor arguments; the
// caller registers the record.
#define BEHAVIOUR_KIND_CLASS(Kind, Base, args)                                                     \
    LuaBoundClass g_##Kind##_class;                                                                \
    void construct_##Kind(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) { \
        make_##Kind(L, object, first);                                                             \
    }                                                                                              \
    const LuaClassSpec k##Kind##Spec{.name = #Kind,                                                \
                                     .bound = &g_##Kind##_class,                                   \
                                     .base = &(Base),                                              \
                                     .storage = kLuaStorageFrameworkRef,                           \
                                     .alignment = 8,                                               \
                                     .size_of = lua_size_of<Kind>,                                 \
                                     .bound_part_offset = lua_bound_part_offset<Kind>(),           \
                                     .construct = construct_##Kind,                                \
                                     .ctor_arg_count = (args),                                     \
                                     .identity = LuaTypeIdentity::kFromInstance,                   \
                                     .read_identity = lua_instance_identity<Kind>};
