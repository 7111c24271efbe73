/*
 * Provides stateless helpers for interface classes: most fill storage the caller passes in, while
 * push_class_table_of leaves a class table or nil on the Lua stack.
 */
#include "ui/controls/ui_shared_routines.h"

#include <cstring>

#include "script/binding/script_bound_object.h"

void rect_from_corners(UiRectF* out, float x0, float y0, float x1, float y1) { *out = {x0, y0, x1 - x0, y1 - y0}; }

bool copy_array8(DynArray8* out, const DynArray8& source) {
    out->init(source.grow_step);
    if (source.capacity > 0 && !out->reserve(source.capacity)) return false;
    for (int32_t i = 0; i < source.count; ++i) {
        // insert_at lengthens `out` by one, so the new element sits at count - 1; a failure
        // releases the elements copied so far.
        if (!out->insert_at(out->count)) {
            out->release();
            return false;
        }
        std::memcpy(out->at(out->count - 1), source.at(i), 8);
    }
    return true;
}

void set_minus_one(int32_t* slot) { *slot = -1; }

void colour_set_default(void* slot) { std::memcpy(slot, kDefaultColour, sizeof(kDefaultColour)); }

LuaClassDescriptor* push_class_table_of(ScriptBoundObject* object, lua_State* L) {
    LuaClassDescriptor* d =
        object ? LuaBinding::descriptor_for_identity(*reinterpret_cast<const uintptr_t*>(object->owner)) : nullptr;
    if (d) LuaBinding::push_class_table(L, d);
    else lua_pushnil(L);
    return d;
}
