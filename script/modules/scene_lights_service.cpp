// The scene's lights in the running engine: at boot the engine makes its light list with one light
// of its own, a sun lighting every pass (kind 0, enabled, full brightness, from 30 degrees round and
// 50 degrees down), which is the list's primary light; scripts reach the list as engine.lights and
// its lights through it. The list goes at the stop, releasing its references.
#include <cstdio>

#include "render/light_base.h"
#include "script/binding/engine_services.h"
#include "script/binding/lua_class.h"
#include "script/modules/lights.h"

namespace {

constexpr int32_t kSunKind = 0;
constexpr float kSunYaw = 30.0f;
constexpr float kSunPitch = -50.0f;

LightList* g_lights = nullptr;

ServiceStart lights_start(EngineRun&) {
    g_lights = new LightList;
    Light* sun = Light::create(kSunKind);
    sun->set_yaw(kSunYaw);
    sun->set_pitch(kSunPitch);
    g_lights->add(sun);
    sun->release();  // the list's reference keeps it
    g_lights->primary = sun;
    return ServiceStart::running;
}

void lights_stop(EngineRun&) {
    delete g_lights;
    g_lights = nullptr;
}

void lights_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_light_list_class.descriptor, g_lights);
    lua_setfield(L, table, "lights");
}

void lights_describe(char* out, size_t capacity) {
    if (g_lights) std::snprintf(out, capacity, "%d lights", g_lights->count);
}

constinit const EngineService kSceneLightsService{.name = "scene lights",
                                                  .boot = BootStage::scene,
                                                  .frame_stage = FrameStage::none,
                                                  .start = lights_start,
                                                  .frame = nullptr,
                                                  .stop = lights_stop,
                                                  .publish = lights_publish,
                                                  .describe = lights_describe};
EngineServiceRegistration s_scene_lights_service(kSceneLightsService);

}  // namespace
