/*
 * Converts between a pointer-wide slot and the framework object whose address it holds, and gives
 * scripts a class that pushes through such a slot. The object is read out of the slot at the
 * moment of the push, so two pushes from one slot can yield different objects under different
 * script classes.
 */
#include "objects/fw_object_ref.h"

#include <cstring>

static_assert(sizeof(uint64_t) >= sizeof(FwScriptObject*), "a slot word holds an object address");

LuaBoundClass g_fw_object_ref_class;

FwScriptObject* fw_object_ref_read(const uint64_t* slot) {
    if (!slot || *slot == 0) return nullptr;
    return reinterpret_cast<FwScriptObject*>(static_cast<uintptr_t>(*slot));
}

void fw_object_ref_write(uint64_t* slot, FwScriptObject* object) {
    if (slot) *slot = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object));
}

int fw_object_ref_push(lua_State* L, const uint64_t* slot) {
    FwScriptObject* object = fw_object_ref_read(slot);
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    LuaClassDescriptor* cls = fw_script_class_of(object);
    return fw_script_push(L, cls ? cls : &g_fw_object_ref_class.descriptor, object);
}

namespace {

// The pushing class is ignored, because fw_object_ref_push picks the class from the object itself.
// The pointer is the address of the slot, not of the object.
int push_slot(lua_State* L, LuaClassDescriptor*, const void* slot) {
    return fw_object_ref_push(L, static_cast<const uint64_t*>(slot));
}

const LuaClassSpec kFwObjectRefSpec{.name = "FwObjectRef",
                                    .bound = &g_fw_object_ref_class,
                                    .base = &g_fw_script_root_class,
                                    .storage = kLuaStorageFrameworkRef,
                                    .alignment = 8,
                                    .bound_part_offset = lua_bound_part_offset<FwScriptRoot>(),
                                    .push = push_slot,
                                    .finalizer = fw_script_finalize};
LUA_REGISTER_CLASS(kFwObjectRefSpec);

}  // namespace
