#pragma once
// The tunable parameters of the candidate choice: ten weights (ChoiceWeights) and ChoiceParams,
// four weight sets with the distance window, the preferred band and the rating thresholds.
#include <cstddef>
#include <cstdint>

#include "script/binding/lua_class.h"

struct ChoiceWeights {
    float w_distance, w_base_b, w_3, w_side, w_5, w_base_a, w_base_c, w_base_d, w_support, w_bonus;
};
static_assert(sizeof(ChoiceWeights) == 40);

struct ChoiceParams {
    ChoiceWeights weights_a, weights_b, weights_c, weights_d;
    float param_a;
    float min_distance;
    float preferred_distance;
    float preferred_width;
    float far_falloff;
    float near_falloff;
    float param_b;
    float rating_low;
    float rating_high;
    float param_c, param_d;
    float max_distance_full;
    float max_distance_empty;
    float param_e;
    int32_t param_mode;
    float param_f, param_g, param_h;
};
static_assert(sizeof(ChoiceParams) == 232 && offsetof(ChoiceParams, min_distance) == 164 &&
              offsetof(ChoiceParams, max_distance_full) == 204);

extern LuaBoundClass g_choice_weights_class;
extern LuaBoundClass g_choice_params_class;
