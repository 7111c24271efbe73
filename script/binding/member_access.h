#pragma once
// Reads and writes of members of bound instances: the __index and __newindex functions of every
// class table, with the state's cache of what a key reaches on a class. Internal to the binding
// runtime: lua_binding.cpp makes the class tables and converts values, member_access.cpp serves
// the lookups through them; both share the few helpers below.
#include <cstddef>
#include <cstring>
#include <span>

#include "script/binding/kept_values.h"
#include "script/binding/lua_class.h"

namespace binding_runtime {

// Keys of the class table's fixed fields.
inline constexpr const char* kGettersKey = "__getters";
inline constexpr const char* kSettersKey = "__setters";

// Whether a class function named `name` is stored once the registration has stored its own
// fields (a metamethod name, or "new"), so that it replaces them; begin_class stores every other
// one right after __index and __newindex.
inline bool stored_after_fixed_fields(const char* name) {
    return (name[0] == '_' && name[1] == '_') || std::strcmp(name, "new") == 0;
}

// Which of a class's functions store_functions stores.
enum class FunctionSet { kAll, kBeforeFixedFields, kAfterFixedFields };

// Stores the functions of the set as closures without upvalues under their names in the table at
// the absolute stack index `table` (raw stores).
// A class's __index, __newindex or __gc among them is recorded for its instances' metatable.
void note_stored_metamethod(lua_State* L, int table, const LuaMethod& m);
inline void store_functions(lua_State* L, int table, std::span<const LuaMethod> functions, FunctionSet set) {
    for (const LuaMethod& m : functions) {
        if (set != FunctionSet::kAll && stored_after_fixed_fields(m.name) != (set == FunctionSet::kAfterFixedFields))
            continue;
        if (m.name[0] == '_' && m.name[1] == '_') note_stored_metamethod(L, table, m);
        lua_pushstring(L, m.name);
        lua_pushcclosure(L, m.function, 0);
        lua_rawset(L, table);
    }
}

inline LuaBinding::UserdataHeader* header_at(lua_State* L, int arg) {
    return static_cast<LuaBinding::UserdataHeader*>(lua_touserdata(L, arg));
}

inline const char* class_name(const LuaClassDescriptor* d) {
    return d && d->registered_name ? d->registered_name : "object";
}

// The header of the bound userdata at arg when its block is large enough to hold one; null for
// anything else (a light userdata or a non-userdata has a null address or a length of 0 here).
inline LuaBinding::UserdataHeader* userdata_header(lua_State* L, int arg) {
    auto* h = header_at(L, arg);
    return h && lua_objlen(L, arg) >= sizeof(LuaBinding::UserdataHeader) ? h : nullptr;
}

// The userdata at arg when it is an instance of exactly the class d (its descriptor word names
// it); null for anything else.
inline LuaBinding::UserdataHeader* exact_instance(lua_State* L, int arg, const LuaClassDescriptor* d) {
    auto* h = userdata_header(L, arg);
    return h && h->descriptor() == d ? h : nullptr;
}

// Whether the instance whose header is h (at index) can be used: it has its object, and when it is
// a view every owner up its chain has too.
inline bool usable(lua_State* L, int index, LuaBinding::UserdataHeader* h) {
    return h->object && (!(h->descriptor_word & LuaBinding::kViewFlag) || LuaBinding::view_owner_alive(L, index));
}

// A new reference userdata on top of the stack: `object` as the most-derived registered class of
// d that its type identity names, with `payload` bytes after the header (zeroed by nobody), and no
// keep of any kind. Returns its header.
LuaBinding::UserdataHeader* new_reference(lua_State* L, LuaClassDescriptor* d, const void* object, size_t payload);

// __index and __newindex of every class table. Upvalues: 1 descriptor, 2 class table.
int class_index(lua_State* L);
int class_newindex(lua_State* L);

// Makes the state's tables of member access (the anchored keys, the references of accessor
// functions) and empties the key cache; install_state_tables runs it for every new state.
void install_member_access(lua_State* L);
// Empties the key cache (a state's classes are gone).
void clear_member_cache();

}  // namespace binding_runtime
