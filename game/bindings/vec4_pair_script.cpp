// Script class of Vec4Pair (first, second, read-only); a pair a script makes starts zeroed.
#include <cstddef>
#include <cstring>

#include "game/bindings/vec4_pair.h"
#include "script/binding/lua_class.h"
#include "script/binding/member_kinds.h"


namespace {

// Zero bytes stand in for a constructor call, so this suits only plain types such as Vec4Pair,
// whose floats then all read 0.
template <typename T>
void construct_zero(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    std::memset(object, 0, sizeof(T));
}

void pair_members(LuaClassBuilder& b) {
    member_kinds::add_value_field_b_readonly(b, offsetof(Vec4Pair, first), "first");
    member_kinds::add_value_field_b_readonly(b, offsetof(Vec4Pair, second), "second");
}

}  // namespace

// constinit makes the compiler reject any run-time initialisation, so registration code in another
// translation unit can read the spec whatever the order of static initialisers.
constinit const LuaClassSpec kVec4PairSpec{.name = "Vec4Pair",
                                           .bound = &g_vec4_pair_class,
                                           .alignment = 16,
                                           .size_of = lua_size_of<Vec4Pair>,
                                           .construct = construct_zero<Vec4Pair>,
                                           .members = pair_members};
