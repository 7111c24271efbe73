#pragma once
// The field names every class table holds or its metatable is looked up for, made once for a
// state and kept in a table of that state, so registrations do not hash and look them up again
// for every class.
extern "C" {
#include <lua.h>
}

namespace LuaBinding {

// Indexes of the names in the state's table of class keys.
enum LuaClassKey : int {
    kClassKeyGetters = 1,  // "__getters"
    kClassKeySetters,      // "__setters"
    kClassKeyIndex,        // "__index"
    kClassKeyNewindex,     // "__newindex"
    kClassKeyTostring,     // "__tostring"
    kClassKeyName,         // "__name"
    kClassKeyNew,          // "new"
    kClassKeyCall,         // "__call"
    kClassKeyGc            // "__gc"
};
// Pushes the state's table of class keys.
void push_class_keys(lua_State* L);

}  // namespace LuaBinding
