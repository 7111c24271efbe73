// Script classes of the two unset float blocks.
#include "game/types/float_blocks.h"

#include "game/types/gameplay_constants.h"


namespace {

// Fills all 15 values with the unset marker, -666666, and then replaces the one that has a real
// default. The order matters, since the loop would overwrite a default written first.
void construct_parameter_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = static_cast<FloatParameterSet*>(object);
    for (float& v : s->values) v = gameplay_constants::kUnsetFloat;
    s->values[6] = 0.5f;
}
// All 22 values start unset here, with no exception.
void construct_block22(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (float& v : static_cast<FloatBlock22*>(object)->values) v = gameplay_constants::kUnsetFloat;
}

}  // namespace

// The count given to add_members must match the type's float count. With 15, the names run from
// value_0 at byte 0 to value_14 at byte 56.
constinit const LuaClassSpec kFloatParameterSetSpec{.name = "FloatParameterSet",
                                                    .bound = &g_float_parameter_set_class,
                                                    .storage = kLuaStorageObject,
                                                    .alignment = 4,
                                                    .size_of = lua_size_of<FloatParameterSet>,
                                                    .construct = construct_parameter_set,
                                                    .members = float_records::add_members<15>,
                                                    .size_method = true};
// Here the last member is value_21 at byte 84, which ends the 88-byte block.
constinit const LuaClassSpec kFloatBlock22Spec{.name = "FloatBlock22",
                                               .bound = &g_float_block22_class,
                                               .storage = kLuaStorageObject,
                                               .alignment = 4,
                                               .size_of = lua_size_of<FloatBlock22>,
                                               .construct = construct_block22,
                                               .members = float_records::add_members<22>,
                                               .size_method = true};
