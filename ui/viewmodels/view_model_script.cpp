#include "ui/viewmodels/view_model_script.h"

void view_model_bind_new(lua_State* L, LuaClassDescriptor* d, void* object, uintptr_t) {
    LuaBinding::bind_new(bound_part_of(d, object), L, -1, 0);
    static_cast<FwObject*>(object)->release();  // the script value keeps the object from now on
}
