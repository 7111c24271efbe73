// The target smoothing module table: `list_events_near(clip, range, time)` lists the clip's events
// near the time (as the clip plays over the range) into a debugging text that it drops. It returns
// nothing and changes nothing.
#include "script/modules/target_smoother_script.h"

#include <algorithm>
#include <string>

#include "anim/clip_data.h"

float clip_time_in_range(const FloatRange& range, float time) {
    if (!(range.high > range.low)) return 0.0f;
    return std::clamp(time - range.low, 0.0f, range.high - range.low);
}

namespace {

int list_events_near(lua_State* L) {
    const auto* clip = static_cast<const ClipData*>(LuaBinding::to_native(L, &g_clip_data_class.descriptor, 1, nullptr));
    if (!clip) luaL_argerror(L, 1, "ClipData expected");
    const auto* range = static_cast<const FloatRange*>(LuaBinding::to_native(L, &g_float_range_class.descriptor, 2, nullptr));
    if (!range) luaL_argerror(L, 2, "FloatRange expected");
    const float time = static_cast<float>(luaL_checknumber(L, 3));
    std::string text;
    clip_events_near(clip, clip_time_in_range(*range, time), kEventListTolerance, &text);
    return 0;
}

const LuaMethod kFunctions[] = {{"list_events_near", list_events_near}};
LuaBoundClass* const kPrerequisites[] = {&g_clip_data_class, &g_float_range_class};
const LuaClassSpec kModuleSpec{.name = "TargetSmoothing",
                               .bound = nullptr,
                               .module = "TargetSmoothing",
                               .module_functions = kFunctions,
                               .prerequisites = kPrerequisites};
LUA_REGISTER_CLASS(kModuleSpec);

}  // namespace
