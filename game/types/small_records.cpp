// Small bound records of the match world: FloatParameterSet (15 floats, all but value_6 unset),
// FloatBlock22 (22 unset floats) and FlagValue (one flag).
#include <cstddef>
#include <cstdio>

#include "game/types/float_records.h"
#include "game/types/gameplay_constants.h"

const char* float_records::member_name(int32_t i) {
    static char names[32][12];
    static const bool built = [] {
        for (int j = 0; j < 32; ++j) std::snprintf(names[j], sizeof names[j], "value_%d", j);
        return true;
    }();
    (void)built;
    return names[i & 31];
}

LuaBoundClass g_float_parameter_set_class;
LuaBoundClass g_float_block22_class;
LuaBoundClass g_flag_value_class;

namespace {

using FloatParameterSet = float_records::Floats<15>;
using FloatBlock22 = float_records::Floats<22>;
static_assert(sizeof(FloatParameterSet) == 60 && sizeof(FloatBlock22) == 88);

struct FlagValue {
    bool flag;
};
static_assert(sizeof(FlagValue) == 1);

void construct_parameter_set(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    auto* s = static_cast<FloatParameterSet*>(object);
    for (float& v : s->values) v = gameplay_constants::kUnsetFloat;
    s->values[6] = 0.5f;
}
void construct_block22(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    for (float& v : static_cast<FloatBlock22*>(object)->values) v = gameplay_constants::kUnsetFloat;
}
void construct_flag(lua_State*, LuaClassDescriptor*, void* object, uintptr_t, int) {
    static_cast<FlagValue*>(object)->flag = false;
}
void flag_members(LuaClassBuilder& b) { b.add_bool_field("flag", 0); }

const LuaClassSpec kFloatParameterSetSpec{.name = "FloatParameterSet",
                                          .bound = &g_float_parameter_set_class,
                                          .storage = kLuaStorageObject,
                                          .alignment = 4,
                                          .size_of = lua_size_of<FloatParameterSet>,
                                          .construct = construct_parameter_set,
                                          .members = float_records::add_members<15>,
                                          .size_method = true};
const LuaClassSpec kFloatBlock22Spec{.name = "FloatBlock22",
                                     .bound = &g_float_block22_class,
                                     .storage = kLuaStorageObject,
                                     .alignment = 4,
                                     .size_of = lua_size_of<FloatBlock22>,
                                     .construct = construct_block22,
                                     .members = float_records::add_members<22>,
                                     .size_method = true};
const LuaClassSpec kFlagValueSpec{.name = "FlagValue",
                                  .bound = &g_flag_value_class,
                                  .storage = kLuaStorageObject,
                                  .alignment = 1,
                                  .size_of = lua_size_of<FlagValue>,
                                  .construct = construct_flag,
                                  .members = flag_members,
                                  .size_method = true};
LUA_REGISTER_CLASS(kFloatParameterSetSpec);
LUA_REGISTER_CLASS(kFloatBlock22Spec);
LUA_REGISTER_CLASS(kFlagValueSpec);

}  // namespace
