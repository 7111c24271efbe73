// The attribute level costs and their script module (indices 1-5; others read nil, set nothing).
#include "ui/controls/attribute_level_costs.h"

#include <algorithm>

#include "script/binding/lua_class.h"

float g_attribute_level_costs[kAttributeLevels] = {100.0f, 200.0f, 300.0f, 400.0f, 500.0f};

float AttributeLevelSpan::progress(float value) const {
    // Written as a negation so that a NaN bound also gives 0, as do equal or reversed ones, which
    // scripts can cause through the costs.
    if (!(high > low)) return 0.0f;
    return std::clamp((value - low) / (high - low), 0.0f, 1.0f);
}

AttributeLevelSpan attribute_level_span(float value) {
    float sum = 0.0f;
    for (int32_t l = 0; l < kAttributeLevels; ++l) {
        const float below = sum;
        sum += g_attribute_level_costs[l];
        // With the default costs, 250 is not below 100 but is below 300, giving {1, 100, 300} and
        // a progress of 0.75. Exactly 100 already belongs to level 1.
        if (value < sum) return {l, below, sum};
    }
    // From 1500 on, with the default costs, the span is level 0's, and progress clamps to 1.
    return {0, 0.0f, g_attribute_level_costs[0]};
}

namespace {

int costs_get(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 1);
    if (i < 1 || i > kAttributeLevels) return lua_pushnil(L), 1;
    lua_pushnumber(L, g_attribute_level_costs[i - 1]);
    return 1;
}
int costs_set(lua_State* L) {
    const lua_Integer i = luaL_checkinteger(L, 1);
    const float v = static_cast<float>(luaL_checknumber(L, 2));
    // Both arguments are checked first, so a value that is not a number raises an error even when
    // the index is out of range.
    if (i >= 1 && i <= kAttributeLevels) g_attribute_level_costs[i - 1] = v;
    return 0;
}
constexpr LuaMethod kFunctions[] = {{"get", costs_get}, {"set", costs_set}};
const LuaClassSpec kCostsSpec{.name = "AttributeLevelCosts", .bound = nullptr, .module = "AttributeLevelCosts",
                              .module_functions = kFunctions};
LUA_REGISTER_CLASS(kCostsSpec);

}  // namespace
