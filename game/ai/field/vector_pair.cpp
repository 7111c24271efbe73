/*
 * Describes VectorPair to the script binding: two 4-vector fields, a size method and a reset to
 * default content. The exported spec has no construct entry, so the reset is the only function
 * here that sets up a pair.
 */
#include "game/ai/field/vector_pair.h"

#include <cstddef>
#include <new>

#include "script/binding/lua_class.h"

extern LuaBoundClass g_vec4_class;

namespace {

// Constructs in place, so the memory must be 16-byte aligned; both vectors become (0, 0, 0, 1).
void reset_vector_pair(uintptr_t, void* object) { new (object) VectorPair(); }
// A component value scripts read and write but do not create.
void vector_pair_members(LuaClassBuilder& b) {
    b.add_value_field<g_vec4_class>("first", offsetof(VectorPair, first));
    b.add_value_field<g_vec4_class>("second", offsetof(VectorPair, second));
}
int vector_pair_size(lua_State* L) {
    // Resolves the receiver, though the size pushed is a constant.
    lua_self<VectorPair>(L, g_vector_pair_class);
    lua_pushinteger(L, sizeof(VectorPair));
    return 1;
}
const LuaMethod kVectorPairMethods[] = {{kLuaClassSizeKey, vector_pair_size}};
LuaBoundClass* const kVectorPairPrerequisites[] = {&g_vec4_class};

}  // namespace

// The alignment must match the alignas(16) of the struct.
constinit const LuaClassSpec kVectorPairSpec{.name = "VectorPair",
                                             .bound = &g_vector_pair_class,
                                             .alignment = 16,
                                             .init_default = reset_vector_pair,
                                             .value_size = sizeof(VectorPair),
                                             .methods = kVectorPairMethods,
                                             .members = vector_pair_members,
                                             .prerequisites = kVectorPairPrerequisites};
