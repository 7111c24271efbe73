// The engine's 3-D scene as services of the engine program. The scene starts after the render
// device and the file systems: it installs itself as the maker of model instances (so a model
// object's name opens that model file) and hands scripts its context (`engine.scene`, which model
// objects and scene props are made with), its host of named nodes (`engine.scene_host`) and its
// main view (`engine.scene_view`) with its camera (`engine.scene_camera`), and the scene's resource
// registry over the data files (`engine.resources`: the asynchronous file reads of effects, and the
// engine's named textures, each the DDS file of its name read when the name is first looked up)
// and the file reads under it (`engine.file_loader`, which model registries and model file slots
// read through). The registry's model resources are also the engine's resource service (counted
// handles by name, what a script's ResourceGroup5 loads from an environment).
// Each frame the animation step poses the placed models and the
// scene frame culls and draws them; the stop gives back every model, node and object.
#include <cstdio>
#include <mutex>
#include <string>

#include "anim/engine_clip_bank.h"
#include "anim/engine_clip_set.h"
#include "anim/engine_model_loader.h"
#include "anim/engine_scene.h"
#include "anim/named_resource.h"
#include "game/state/jobs/job_system.h"
#include "platform/services/file_system_service.h"
#include "script/binding/heap.h"
#include "platform/services/engine_registry.h"
#include "render/counted_resource.h"
#include "render/file_loader_script.h"
#include "render/file_read_contract.h"
#include "render/render_service.h"
#include "render/resource_registry.h"
#include "render/scene_camera.h"
#include "script/binding/file_system.h"
#include "script/binding/lua_class.h"
#include "script/binding/bounded_name_set.h"
#include "script/binding/engine_services.h"

extern LuaBoundClass g_scene_context_class;
extern LuaBoundClass g_scene_host_class;
extern LuaBoundClass g_scene_view_class;
extern LuaBoundClass g_render_model_class;
extern LuaBoundClass g_resource_registry_class;

namespace {

EngineScene* g_scene = nullptr;
EngineModelLoader* g_model_loader = nullptr;
EngineScene::Stats g_last{};
int32_t g_last_names_held = 0;
FileSystemReadService* g_resource_reads = nullptr;
ResourceRegistry* g_resources = nullptr;
RegistryResourceService* g_counted_resources = nullptr;

// The engine's report of its resource files, once a run for each file: a resource given back and
// made anew reads its file again, a scene loads the same model again, and what is wrong with the
// file was said the first time. The registry's problem report (which the effect host and the
// model resources report through), the named textures and the scene's model loads all go here. A
// named texture looked up in several spellings ("ui/x", "ui/X.DDS") is one file. The set is bounded
// (past its bound a file is reported each time it fails).
std::mutex g_reported_mutex;
BoundedNameSet g_reported_resources;
void report_resource_once(const char* user, const char* name, const char* problem) {
    {
        std::lock_guard<std::mutex> lock(g_reported_mutex);
        if (!g_reported_resources.insert(name)) return;
    }
    if (auto* files = engine_service_registry()->get<FileSystemService>(kDataFileSystemName))
        report_file_problem(*files, name, user, problem);
}
// A file the registry's reads could not read whole (a model, an effect, a model set's data).
void report_unreadable_resource(const char* name) { report_resource_once("resources", name, "cannot be read"); }

// The engine's named textures: the resource named "<name>" is the DDS file "<name>.dds" of the
// data files. A file that is missing, or that the device does not take as a texture, is reported
// with its path and leaves the resource without a texture (what draws with it draws untextured or
// with its kind's default).
constexpr const char* kNamedTexturesUser = "named textures";
constexpr const char* kTextureFileSuffix = ".dds";

// The largest texture file read: 8192 x 8192 texels of 8-bit RGBA with every mip level take
// 358 MB; no texture the scene draws needs more.
constexpr int64_t kLargestTextureFile = int64_t{384} << 20;
void load_named_texture(ResourceRegistry* registry, NamedResource* resource) {
    RenderDevice* device = registry->device();
    if (!device || !resource->name || resource->name->length() == 0) return;
    const std::string path = std::string(resource->name->c_str()) + kTextureFileSuffix;
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    if (!read_data_file(path.c_str(), kNamedTexturesUser, kLargestTextureFile, &bytes, &size, report_resource_once))
        return;
    FixedName128 label;
    FixedName128::assign(&label, resource->name->c_str());
    host::HResult result = host::kOk;
    TextureHandle handle = device->create_texture_from_dds(label, bytes, size, kNoTexture, &result);
    engine_heap().free(bytes);
    const TextureInfo info = handle ? device->texture_info(handle) : TextureInfo{};
    if (!handle || host::failed(result) || !info.resource) {
        if (handle) device->destroy_texture(handle);
        report_resource_once(kNamedTexturesUser, path.c_str(),
                             "is not a texture file the device takes (damaged or of another kind); the texture is left out");
        return;
    }
    resource->texture = handle;
    resource->width = static_cast<int32_t>(info.width);
    resource->height = static_cast<int32_t>(info.height);
    resource->texture_owner = device;
}

// The largest resource file the registry reads (a model, an effect, a model set's data): such
// files are a few megabytes; 256 MiB is far past any, and a larger file in one's place is refused
// before it is read.
constexpr int64_t kLargestResourceFile = int64_t{256} << 20;

ServiceStart scene_start(EngineRun&) {
    RenderDevice* device = engine_render_device();
    if (!device) {
        engine_report_error("3-D scene: there is no render device");
        return ServiceStart::failed;
    }
    g_resource_reads = new FileSystemReadService(require_service<FileSystem>(engine_service_registry(), kFileLayerName, EngineScene::kUser),
                                                 report_unreadable_resource, kLargestResourceFile);
    engine_register_service(kFileReadServiceName, static_cast<FileReadService*>(g_resource_reads));
    g_resources = new ResourceRegistry(g_resource_reads);
    g_resources->set_device(device);
    g_resources->set_texture_source(load_named_texture);
    g_resources->set_problem_report(report_resource_once);
    g_counted_resources = new RegistryResourceService(g_resources);
    engine_register_service(kCountedResourceServiceName, static_cast<CountedResourceService*>(g_counted_resources));
    g_scene = new EngineScene(device);
    g_model_loader = new EngineModelLoader(g_scene, g_scene, g_resource_reads);
    g_scene->set_loading(g_model_loader, g_resources);
    ModelInstances::set_factory(g_scene);
    g_clip_bank_maker = make_engine_clip_bank;
    return ServiceStart::running;
}

// The main view's camera follows its slot from the start of each frame, so that what the frame's
// steps draw in the view (the script's effects, for one) sees where the script put it.
void scene_begin_frame(EngineRun&) { g_scene->follow_main_view(); }

void scene_frame(EngineRun& run) { g_scene->run_frame(engine_job_system(), run.dt); }

// Also after a start that ran out of memory part way: what was made is given back.
void scene_stop(EngineRun&) {
    if (g_scene) g_last = g_scene->stats();
    g_clip_bank_maker = nullptr;
    ModelInstances::set_factory(nullptr);
    delete g_scene;
    g_scene = nullptr;
    delete g_model_loader;
    g_model_loader = nullptr;
    engine_register_service(kCountedResourceServiceName, nullptr);
    if (g_counted_resources) g_last_names_held = g_counted_resources->names_held();
    delete g_counted_resources;
    g_counted_resources = nullptr;
    delete g_resources;
    g_resources = nullptr;
    engine_register_service(kFileReadServiceName, nullptr);
    delete g_resource_reads;
    g_resource_reads = nullptr;
    std::lock_guard<std::mutex> lock(g_reported_mutex);
    g_reported_resources.clear();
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
    LuaBinding::push_object(L, &g_scene_camera_class.descriptor, g_scene->main_camera());
    lua_setfield(L, table, "scene_camera");
    LuaBinding::push_object(L, &g_resource_registry_class.descriptor, g_resources);
    lua_setfield(L, table, "resources");
    LuaBinding::push_object(L, &g_model_loader_class.descriptor, static_cast<ModelLoader*>(g_model_loader));
    lua_setfield(L, table, "model_loader");
    // The reads of the data files the registry and the model loader read through, for the model
    // registries and model file slots of scripts.
    LuaBinding::push_object(L, &g_file_loader_class.descriptor, static_cast<FileReadService*>(g_resource_reads));
    lua_setfield(L, table, "file_loader");
    push_engine_clip_sets(L);
    lua_setfield(L, table, "clip_banks");
}

void scene_describe(char* out, size_t capacity) {
    const EngineScene::Stats s = g_scene ? g_scene->stats() : g_last;
    // Names the resource service holds counted handles of (what resource groups have not released).
    const int32_t held = g_counted_resources ? g_counted_resources->names_held() : g_last_names_held;
    std::snprintf(out, capacity,
                  "%d models, %d render objects, %d frames; in view: %d in the last, %lld in all; %d draws in the last, "
                  "%lld in all; %d models left out; %lld vertices skinned; %d resource names held",
                  s.models, s.objects, s.frames, s.seen_last_frame, static_cast<long long>(s.seen_total), s.draws_last_frame,
                  static_cast<long long>(s.draws_total), s.models_refused, static_cast<long long>(s.vertices_skinned), held);
}

constinit const EngineService kSceneService{.name = "3-D scene",
                                            .boot = BootStage::scene,
                                            .frame_stage = FrameStage::scene,
                                            .start = scene_start,
                                            .frame = scene_frame,
                                            .begin_frame = scene_begin_frame,
                                            .stop = scene_stop,
                                            .publish = scene_publish,
                                            .describe = scene_describe};
EngineServiceRegistration s_scene_service(kSceneService);

// The animation step of the frame: the playing clips' graphs run on the workers over the placed
// models' skeletons, whose roots then follow their instances.
ServiceStart animation_start(EngineRun&) { return ServiceStart::running; }
void animation_frame(EngineRun& run) {
    EngineClipSet::advance_clock(run.dt);
    if (!g_scene) return;
    g_scene->begin_poses();
    run_clip_players(engine_job_system());
    g_scene->finish_poses();
}
void animation_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d clips playing, %lld clip graphs run; %d clip sets", clip_players_playing(),
                  static_cast<long long>(clip_player_graphs_run()), engine_clip_set_count());
}
// The clip sets scripts opened go with the animation service (the script state has closed).
void animation_stop(EngineRun&) { release_engine_clip_sets(); }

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

ResourceRegistry* engine_scene_resources() { return g_resources; }
