// Script classes of the choice parameters: ChoiceWeights (ten floats) and ChoiceParams (four
// weight sets and the distance settings), both plain values.
#include "game/types/choice_params.h"

#include <cstring>

#include "script/binding/lua_class.h"

LuaBoundClass g_choice_weights_class;
LuaBoundClass g_choice_params_class;

namespace {

// Registers the ten floats by position: entry i is bound to byte 4 * i, so "w_side" at index 3
// lands on byte 12, the fourth member. The names must keep the struct's order. The size assertion
// in the header notices an added member but not two swapped ones.
void weights_members(LuaClassBuilder& b) {
    static const char* const kNames[10] = {"w_distance", "w_base_b", "w_3",       "w_side",    "w_5",
                                           "w_base_a",   "w_base_c", "w_base_d", "w_support", "w_bonus"};
    for (int32_t i = 0; i < 10; ++i) b.add_float_field(kNames[i], 4 * i);
}
const LuaClassSpec kChoiceWeightsSpec = lua_value_class<ChoiceWeights>(
    {.name = "ChoiceWeights",
     .bound = &g_choice_weights_class,
     .alignment = 4,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         // New weights are all zero, so a term counts for nothing until a script sets its weight.
         std::memset(o, 0, sizeof(ChoiceWeights));
     },
     .members = weights_members});
LUA_REGISTER_CLASS(kChoiceWeightsSpec);

// Binds the four nested weight sets first, at bytes 0, 40, 80 and 120, then the plain floats from
// byte 160 on, and the one integer last.
void params_members(LuaClassBuilder& b) {
    b.add_value_field<g_choice_weights_class>("weights_a", offsetof(ChoiceParams, weights_a))
        .add_value_field<g_choice_weights_class>("weights_b", offsetof(ChoiceParams, weights_b))
        .add_value_field<g_choice_weights_class>("weights_c", offsetof(ChoiceParams, weights_c))
        .add_value_field<g_choice_weights_class>("weights_d", offsetof(ChoiceParams, weights_d));
    struct F {
        const char* name;
        size_t offset;
    };
    // Offsets come from offsetof, so the order of this table is free. param_mode sits between
    // param_e and param_f in the struct but is left out here, because the loop below binds each
    // entry as a float and would misread an int32_t.
    const F kFloats[] = {{"param_a", offsetof(ChoiceParams, param_a)},
                         {"min_distance", offsetof(ChoiceParams, min_distance)},
                         {"preferred_distance", offsetof(ChoiceParams, preferred_distance)},
                         {"preferred_width", offsetof(ChoiceParams, preferred_width)},
                         {"far_falloff", offsetof(ChoiceParams, far_falloff)},
                         {"near_falloff", offsetof(ChoiceParams, near_falloff)},
                         {"param_b", offsetof(ChoiceParams, param_b)},
                         {"rating_low", offsetof(ChoiceParams, rating_low)},
                         {"rating_high", offsetof(ChoiceParams, rating_high)},
                         {"param_c", offsetof(ChoiceParams, param_c)},
                         {"param_d", offsetof(ChoiceParams, param_d)},
                         {"max_distance_full", offsetof(ChoiceParams, max_distance_full)},
                         {"max_distance_empty", offsetof(ChoiceParams, max_distance_empty)},
                         {"param_e", offsetof(ChoiceParams, param_e)},
                         {"param_f", offsetof(ChoiceParams, param_f)},
                         {"param_g", offsetof(ChoiceParams, param_g)},
                         {"param_h", offsetof(ChoiceParams, param_h)}};
    for (const F& f : kFloats) b.add_float_field(f.name, int32_t(f.offset));
    // The member pointer carries the type, so this field is bound as the int32_t it is.
    b.field("param_mode", &ChoiceParams::param_mode);
}
// The weight fields above are built on this class, so ChoiceParams names it as a prerequisite.
LuaBoundClass* const kParamsPrerequisites[] = {&g_choice_weights_class};
const LuaClassSpec kChoiceParamsSpec = lua_value_class<ChoiceParams>(
    {.name = "ChoiceParams",
     .bound = &g_choice_params_class,
     .alignment = 4,
     .construct = [](lua_State*, LuaClassDescriptor*, void* o, uintptr_t, int) {
         // Clears the nested weight sets along with the settings; a new object has no preset
         // tuning, and distances and thresholds start at 0.
         std::memset(o, 0, sizeof(ChoiceParams));
     },
     .members = params_members,
     .prerequisites = kParamsPrerequisites,
     .size_method = true});
LUA_REGISTER_CLASS(kChoiceParamsSpec);

}  // namespace
