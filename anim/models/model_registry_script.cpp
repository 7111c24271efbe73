/*
 * Makes the model registry's types available to Lua. The construct functions build an object in
 * storage the binding supplies, the destruct functions take it down again, and the class specs tie
 * both to a name and, for the slot class, a method table. Both classes accept a file loader made
 * in Lua and unwrap it to a FileReadService pointer, so both specs list the loader's class as a
 * prerequisite.
 */
#include "anim/models/model_registry_script.h"

#include <new>

#include "render/file_loader_script.h"
#include "script/binding/kept_values.h"

LuaBoundClass g_model_file_slot_class;
LuaBoundClass g_model_registry_class;

namespace {

// ---- ModelFileSlot ----

void construct_slot(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) { new (object) ModelRegistrySlot(); }
// Only the destructor runs here: the object was made by placement new in storage that the binding
// owns, so it must not be deleted.
void destruct_slot(LuaClassDescriptor*, void* object) { static_cast<ModelRegistrySlot*>(object)->~ModelRegistrySlot(); }
ModelRegistrySlot* slot_self(lua_State* L) { return lua_self<ModelRegistrySlot>(L, g_model_file_slot_class); }

// Expects the slot at stack index 1 and the loader at 2, and returns no values to Lua. It has to
// run before read, because a slot without a loader starts no request.
int slot_set_loader(lua_State* L) {
    ModelRegistrySlot* slot = slot_self(L);
    auto* loader = static_cast<FileReadService*>(LuaBinding::to_native(L, &g_file_loader_class.descriptor, 2, nullptr));
    slot->set_loader(loader);
    // The slot reads through the loader: it keeps the loader's value.
    static const char kLoaderKey = 0;
    // The slot stores a bare pointer, which the garbage collector knows nothing of. The static's
    // address serves as the key, so its value does not matter.
    LuaBinding::keep_with_owner(L, 1, &kLoaderKey, 2);
    return 0;
}
int slot_read(lua_State* L) {
    ModelRegistrySlot* slot = slot_self(L);
    size_t length = 0;
    // Raises a Lua error when the argument is neither a string nor a number, so start_read is not
    // reached then. The length includes embedded zero bytes, which start_read refuses.
    const char* name = luaL_checklstring(L, 2, &length);
    slot->start_read(name, length);
    return 0;
}

const LuaMethod kSlotMethods[] = {{"set_loader", slot_set_loader}, {"read", slot_read}};
LuaBoundClass* const kSlotPrerequisites[] = {&g_file_loader_class};

const LuaClassSpec kModelFileSlotSpec{.name = "ModelFileSlot",
                                      .bound = &g_model_file_slot_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ModelRegistrySlot>,
                                      .construct = construct_slot,
                                      .destruct = destruct_slot,
                                      .methods = kSlotMethods,
                                      .prerequisites = kSlotPrerequisites};
LUA_REGISTER_CLASS(kModelFileSlotSpec);

// ---- ModelRegistryScript ----

// Created with an optional loader: the registry's slots read through it.
void construct_registry(lua_State* L, LuaClassDescriptor*, void* object, uintptr_t, int first) {
    // A nil or absent argument leaves the loader null; the registry still works, but its slots
    // finish with no data.
    FileReadService* loader = nullptr;
    if (!lua_isnoneornil(L, first))
        loader = static_cast<FileReadService*>(LuaBinding::to_native(L, &g_file_loader_class.descriptor, first, nullptr));
    static_cast<ScriptModelRegistry*>(object)->registry = new ModelRegistry(loader);
}
void destruct_registry(LuaClassDescriptor*, void* object) {
    auto* s = static_cast<ScriptModelRegistry*>(object);
    delete s->registry;
    // Cleared so that a second call would delete a null pointer, which does nothing.
    s->registry = nullptr;
}

LuaBoundClass* const kRegistryPrerequisites[] = {&g_file_loader_class};
const LuaClassSpec kModelRegistrySpec{.name = "ModelRegistryScript",
                                      .bound = &g_model_registry_class,
                                      .storage = kLuaStorageObject,
                                      .alignment = 8,
                                      .size_of = lua_size_of<ScriptModelRegistry>,
                                      .construct = construct_registry,
                                      .ctor_arg_count = 1,
                                      .destruct = destruct_registry,
                                      .prerequisites = kRegistryPrerequisites};
LUA_REGISTER_CLASS(kModelRegistrySpec);

}  // namespace
