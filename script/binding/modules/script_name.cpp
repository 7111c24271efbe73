/*
 * Gives Lua a value class whose storage is a single NameHandle pointer, readable as text. Each
 * script value owns one reference to its name, taken in name_push and given back when the
 * finaliser name_gc calls the descriptor's destruct. Native code creates values through
 * push_script_name and reads them back through name_to_native.
 */
#include "script/binding/modules/script_name.h"


namespace {

void* name_to_native(lua_State* L, LuaClassDescriptor* d, int arg, void* out) {
    auto* slot = static_cast<NameHandle**>(LuaBinding::to_native(L, d, arg, nullptr));
    if (out && slot) {
        NameHandle** target = static_cast<NameHandle**>(out);
        // The target's old reference is released here, so the caller must own the handle it passes
        // in; equal handles leave the counts alone.
        if (*target != *slot) {
            name_release(*target);
            *target = name_add_ref(*slot);
        }
    }
    return slot;
}
int name_push(lua_State* L, LuaClassDescriptor* d, const void* object) {
    if (!object) {
        lua_pushnil(L);
        return 1;
    }
    // Copied, and its name held, before the value is made: the allocation's collector step may run
    // a finaliser that frees what `object` points into.
    Name held = Name::share(*static_cast<NameHandle* const*>(object));
    // The value takes a reference of its own, because held gives its one back on return.
    auto* slot = static_cast<NameHandle**>(LuaBinding::new_value(L, d, sizeof(NameHandle*), 0));
    *slot = name_add_ref(held.get());
    return 1;
}
void name_destruct(LuaClassDescriptor*, void* object) { name_release_and_clear(*static_cast<NameHandle**>(object)); }
int name_gc(lua_State* L) {
    auto* h = static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, 1));
    if (h && h->object && h->descriptor()) h->descriptor()->destruct(h->descriptor(), h->object);
    return 0;
}
int name_text(lua_State* L) {
    NameHandle* n = *static_cast<NameHandle**>(LuaBinding::to_native(L, &g_script_name_class.descriptor, 1, nullptr));
    // Passing the length keeps a name with embedded zero bytes whole.
    if (n) lua_pushlstring(L, n->c_str(), n->length());
    else lua_pushstring(L, "");
    return 1;
}

const LuaMethod kNameMethods[] = {{"text", name_text}, {"__tostring", name_text}};

}  // namespace

constinit const LuaClassSpec kScriptNameSpec{.name = "ScriptName", .bound = &g_script_name_class,
                                             .storage = kLuaStorageValue, .to_native = name_to_native,
                                             .push = name_push, .destruct = name_destruct,
                                             .value_size = static_cast<int32_t>(sizeof(NameHandle*)),
                                             .finalizer = name_gc, .methods = kNameMethods};

int push_script_name(lua_State* L, NameHandle* name) {
    if (!name) {
        lua_pushnil(L);
        return 1;
    }
    // name_push expects the address of a handle, hence the parameter's address; the caller keeps
    // its own reference.
    return name_push(L, &g_script_name_class.descriptor, &name);
}
