/*
 * Turns a kind number and a mode number into fixed text and gives Lua a method for each, which
 * reads the number from the object it is called on.
 */
#include "game/types/kind_names.h"

// Kind 1 gives "none", as does any number other than 0 and 2.
const char* KindNames::kind_name(int32_t kind) { return kind == 0 ? "initial" : kind == 2 ? "final" : "none"; }
const char* KindNames::mode_name(int32_t mode) { return mode == 1 ? "alternating_mode" : "fixed_mode"; }


namespace {

void construct_kind_names(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    *static_cast<KindNames*>(object) = KindNames{1, 0};
}
int kind_names_kind(lua_State* L) {
    lua_pushstring(L, KindNames::kind_name(lua_self<KindNames>(L, g_kind_names_class)->kind));
    return 1;
}
int kind_names_mode(lua_State* L) {
    lua_pushstring(L, KindNames::mode_name(lua_self<KindNames>(L, g_kind_names_class)->mode));
    return 1;
}
const LuaMethod kKindNamesMethods[] = {{"kind_name", kind_names_kind}, {"mode_name", kind_names_mode}};

}  // namespace

constinit const LuaClassSpec kKindNamesSpec{.name = "KindNames", .bound = &g_kind_names_class, .alignment = 16,
                                            .size_of = lua_size_of<KindNames>, .construct = construct_kind_names,
                                            .methods = kKindNamesMethods, .size_method = true};
