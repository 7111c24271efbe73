// The engine's 3-D scene as services of the engine program. The scene starts after the render
// device and the file systems: it installs itself as the maker of model instances (so a model
// object's name opens that model file) and hands scripts its context (`engine.scene`, which model
// objects and scene props are made with), its host of named nodes (`engine.scene_host`) and its
// main view (`engine.scene_view`). Each frame the animation step poses the placed models and the
// scene frame culls and draws them; the stop gives back every model, node and object.
#include <cstdio>

#include "anim/engine_clip_bank.h"
#include "anim/engine_scene.h"
#include "game/state/jobs/job_system.h"
#include "render/render_service.h"
#include "script/binding/lua_class.h"
#include "startup/engine_services.h"

extern LuaBoundClass g_scene_context_class;
extern LuaBoundClass g_scene_host_class;
extern LuaBoundClass g_scene_view_class;
extern LuaBoundClass g_render_model_class;

namespace {

EngineScene* g_scene = nullptr;
EngineScene::Stats g_last{};

ServiceStart scene_start(EngineRun&) {
    RenderDevice* device = engine_render_device();
    if (!device) {
        engine_report_error("3-D scene: there is no render device");
        return ServiceStart::failed;
    }
    g_scene = new EngineScene(device);
    ModelInstances::set_factory(g_scene);
    g_clip_bank_maker = make_engine_clip_bank;
    return ServiceStart::running;
}

void scene_frame(EngineRun&) { g_scene->run_frame(engine_job_system()); }

void scene_stop(EngineRun&) {
    g_last = g_scene->stats();
    g_clip_bank_maker = nullptr;
    ModelInstances::set_factory(nullptr);
    delete g_scene;
    g_scene = nullptr;
}

void scene_publish(EngineRun&, lua_State* L, int table) {
    LuaBinding::push_object(L, &g_scene_context_class.descriptor, static_cast<SceneContext*>(g_scene));
    lua_setfield(L, table, "scene");
    LuaBinding::push_object(L, &g_scene_host_class.descriptor, static_cast<SceneHost*>(g_scene));
    lua_setfield(L, table, "scene_host");
    LuaBinding::push_object(L, &g_scene_view_class.descriptor, g_scene->main_view());
    lua_setfield(L, table, "scene_view");
    // The render model the scene's objects are in (what scene props and render-model calls take).
    LuaBinding::push_object(L, &g_render_model_class.descriptor, g_scene->model);
    lua_setfield(L, table, "scene_model");
}

void scene_describe(char* out, size_t capacity) {
    const EngineScene::Stats s = g_scene ? g_scene->stats() : g_last;
    std::snprintf(out, capacity,
                  "%d models, %d render objects, %d frames; in view: %d in the last, %lld in all; %d draws in the last, "
                  "%lld in all; %d models left out; %lld vertices skinned",
                  s.models, s.objects, s.frames, s.seen_last_frame, static_cast<long long>(s.seen_total), s.draws_last_frame,
                  static_cast<long long>(s.draws_total), s.models_refused, static_cast<long long>(s.vertices_skinned));
}

constinit const EngineService kSceneService{.name = "3-D scene",
                                            .boot = BootStage::scene,
                                            .frame_stage = FrameStage::scene,
                                            .start = scene_start,
                                            .frame = scene_frame,
                                            .begin_frame = nullptr,
                                            .stop = scene_stop,
                                            .publish = scene_publish,
                                            .describe = scene_describe};
EngineServiceRegistration s_scene_service(kSceneService);

// The animation step of the frame: the playing clips' graphs run on the workers over the placed
// models' skeletons, whose roots then follow their instances.
ServiceStart animation_start(EngineRun&) { return ServiceStart::running; }
void animation_frame(EngineRun&) {
    if (!g_scene) return;
    g_scene->begin_poses();
    run_clip_players(engine_job_system());
    g_scene->finish_poses();
}
void animation_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d clips playing, %lld clip graphs run", clip_players_playing(),
                  static_cast<long long>(clip_player_graphs_run()));
}
void animation_stop(EngineRun&) {}

constinit const EngineService kAnimationService{.name = "animation",
                                                .boot = BootStage::scene,
                                                .frame_stage = FrameStage::anim,
                                                .start = animation_start,
                                                .frame = animation_frame,
                                                .begin_frame = nullptr,
                                                .stop = animation_stop,
                                                .publish = nullptr,
                                                .describe = animation_describe};
EngineServiceRegistration s_animation_service(kAnimationService);

}  // namespace
