// The frame's tweens as a service of the engine program: one list of tweens that the engine
// advances once per frame with the frame time, and the script module through which scripts
// receive tweens from it (FrameTweens.add). Its tweens hold their last value while a script holds
// them (a held tween is never deleted under it); a tween whose script value the collector has
// taken can be read by no one, so it leaves the list (each frame, and whenever the list has
// doubled since its last sweep): a script that makes tweens and drops them grows nothing.
#include <cstdio>

#include "platform/text/tween.h"
#include "script/binding/lua_class.h"
#include "script/binding/engine_services.h"

extern LuaBoundClass g_ui_tween_class;
extern LuaBoundClass g_ui_easing_class;

namespace {

// A tween whose value is kept where scripts read it.
class FrameTween : public UiTween {
public:
    using UiTween::UiTween;
    void apply(float value) override { value_slot = value; }
};

TweenList g_frame_tweens{};
bool g_tweens_running = false;
int32_t g_tweens_made = 0;
// The list's count at which FrameTweens.add sweeps it next.
constexpr int32_t kFirstSweep = 64;
int32_t g_sweep_at = kFirstSweep;

// Every tween no script value holds any more leaves the list.
void drop_unheld_tweens() {
    for (int32_t i = 0; i < g_frame_tweens.count(); ++i) {
        UiTween* t = g_frame_tweens.at(i);
        if (!ui_tween_script_holds(g_script_state, t)) t->done = 1;
    }
    g_frame_tweens.remove_finished();
    g_sweep_at = g_frame_tweens.count() * 2 > kFirstSweep ? g_frame_tweens.count() * 2 : kFirstSweep;
}

// FrameTweens.add(from, to, delay, duration, easing) -> UiTween
int frame_tweens_add(lua_State* L) {
    if (!g_tweens_running) return luaL_error(L, "the frame's tweens are not running");
    const float from = static_cast<float>(luaL_checknumber(L, 1));
    const float to = static_cast<float>(luaL_checknumber(L, 2));
    const float delay = static_cast<float>(luaL_checknumber(L, 3));
    const float duration = static_cast<float>(luaL_checknumber(L, 4));
    uint8_t easing = 0;
    if (!lua_isnoneornil(L, 5))
        easing = *static_cast<uint8_t*>(
            g_ui_easing_class.descriptor.to_native(L, &g_ui_easing_class.descriptor, 5, nullptr));
    if (!(delay >= 0.0f) || !(duration >= 0.0f)) return luaL_argerror(L, delay >= 0.0f ? 4 : 3, "must not be negative");
    if (g_frame_tweens.count() >= g_sweep_at) drop_unheld_tweens();
    auto* tween = new FrameTween(from, to, delay, duration, easing);
    tween->loop_kind = kTweenLoopHold;
    tween->value_slot = from;
    g_frame_tweens.append(tween);
    ++g_tweens_made;
    return ui_tween_push_borrowed(L, tween);
}

ServiceStart tweens_start(EngineRun&) {
    g_frame_tweens.init();
    g_sweep_at = kFirstSweep;
    g_tweens_running = true;
    return ServiceStart::running;
}

void tweens_frame(EngineRun& run) {
    g_frame_tweens.update(run.dt);
    drop_unheld_tweens();
}

void tweens_stop(EngineRun&) {
    g_tweens_running = false;
    g_frame_tweens.clear();
}

void tweens_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d tweens (%d made by scripts)", g_frame_tweens.count(), g_tweens_made);
}

constinit const EngineService kTweenService{.name = "tweens",
                                            .boot = BootStage::tweens,
                                            .frame_stage = FrameStage::tweens,
                                            .start = tweens_start,
                                            .frame = tweens_frame,
                                            .stop = tweens_stop,
                                            .publish = nullptr,
                                            .describe = tweens_describe};
EngineServiceRegistration s_tween_service(kTweenService);

const LuaMethod kFrameTweenFunctions[] = {{"add", frame_tweens_add}};
LuaBoundClass* const kFrameTweenPrerequisites[] = {&g_ui_tween_class, &g_ui_easing_class};
const LuaClassSpec kFrameTweensSpec{.name = "FrameTweens",
                                    .bound = nullptr,
                                    .module = "FrameTweens",
                                    .module_functions = kFrameTweenFunctions,
                                    .prerequisites = kFrameTweenPrerequisites};
LUA_REGISTER_CLASS(kFrameTweensSpec);

}  // namespace
