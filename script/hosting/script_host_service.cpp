// The script host's services in the running engine: the script-machine service of the loading
// scene and the script service with its chunk loader (over the engine's scripts and the entry
// script's folder), registered at boot and handed the script state as soon as the state exists
// (before the entry script runs); and the engine's scene switch,
// which keeps the current scene and destroys a scene it replaced once the frame that replaced it
// has ended (the loading scene hands over from inside its own update).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/folder_files.h"
#include "platform/services/engine_registry.h"
#include "script/binding/script_state.h"
#include "script/hosting/scene.h"
#include "script/hosting/script_scene.h"
#include "script/hosting/script_service.h"
#include "script/binding/engine_services.h"

extern "C" {
#include <lauxlib.h>
}

namespace {

// Script-machine housekeeping: one small incremental collector step.
class EngineScriptVm final : public ScriptVmService {
public:
    void maintain() override {
        if (state) lua_gc(state, LUA_GCSTEP, 0);
        ++maintained;
    }
    int32_t maintained = 0;
};

// Loads script modules from the given folders, first folder first: "a.b" is a/b.lua of the first
// folder that has it. A module name that would leave a folder is refused like a missing module; a
// file that is there but does not compile, or something other than a regular file in a module
// file's place (opened without waiting), is reported as it stands (later folders are not asked).
class ScriptFolderLoader final : public ChunkLoader {
public:
    explicit ScriptFolderLoader(std::vector<std::string> folders) : folders_(std::move(folders)) {}
    int32_t load(lua_State* L, const char* module_name, int32_t) override {
        std::string relative = module_name ? module_name : "";
        for (char& c : relative)
            if (c == '.') c = '/';
        relative += ".lua";
        const FileNameCheck check = FolderFiles::check_name(relative.c_str());
        if (check != FileNameCheck::ok || !module_name || !*module_name) {
            lua_pushfstring(L, "script module '%s' refused: %s", module_name ? module_name : "",
                            FolderFiles::problem_text(check == FileNameCheck::ok ? FileNameCheck::empty : check));
            return 0;
        }
        std::string tried;
        for (const std::string& folder : folders_) {
            const std::string path = folder + "/" + relative;
            bool missing = false;
            const int status = script_load_data_file(L, path.c_str(), kDataChunkBound.file_bytes, &missing);
            if (status == 0) return 1;
            if (!missing) return 0;  // the compile message, or what stands in the file's place, is on top
            lua_pop(L, 1);
            tried += tried.empty() ? "" : ", ";
            tried += path;
        }
        lua_pushfstring(L, "script module '%s' not found (looked for %s)", module_name,
                        tried.empty() ? "no folder" : tried.c_str());
        return 0;
    }

private:
    std::vector<std::string> folders_;
};

}  // namespace

ChunkLoader* make_script_folder_loader(const char* folder) {
    return new ScriptFolderLoader(std::vector<std::string>{folder ? folder : ""});
}
ChunkLoader* make_script_folders_loader(std::vector<std::string> folders) { return new ScriptFolderLoader(std::move(folders)); }

namespace {

EngineScriptVm* g_vm = nullptr;
ChunkLoader* g_loader = nullptr;
ScriptService* g_script_service = nullptr;

// Scenes the switch replaced, destroyed at the next frame's beginning or at the stop.
constexpr int32_t kRetiredCapacity = 8;
Scene* g_retired[kRetiredCapacity] = {};
int32_t g_retired_count = 0;
int32_t g_switches = 0;

void destroy_retired() {
    for (int32_t i = 0; i < g_retired_count; ++i) {
        LuaBinding::unpin(g_retired[i]);
        Scene::destroy(g_retired[i]);
        g_retired[i] = nullptr;
    }
    g_retired_count = 0;
}

void engine_switch_scene(LuaStackRef context, ServiceRegistry* services, OwnedScene* target, EntityWorld* world,
                         LuaStackRef scene_table, LuaStackRef carry_table) {
    Scene* next = target->owner ? target->scene : nullptr;
    target->scene = nullptr;
    target->owner = 0;
    if (!next) return;
    Scene* previous = g_current_scene;
    g_current_scene = next;
    LuaBinding::pin(next);
    ++g_switches;
    // The previous scene may be the caller: it goes once the frame is over. The engine owns only
    // scenes it made current itself; one a script made current stays the script's.
    if (previous && previous != next && g_switches > 1) {
        if (g_retired_count == kRetiredCapacity) destroy_retired();
        g_retired[g_retired_count++] = previous;
    }
    const SceneHold hold(next);
    next->activate(context, services, world, scene_table, carry_table);
}

ServiceStart host_start(EngineRun& run) {
    g_vm = new EngineScriptVm;
    // Modules come from the engine's scripts and then from beside the entry script, the folders
    // `require` searches.
    std::string entry_folder = run.script_path ? run.script_path : "";
    const size_t slash = entry_folder.find_last_of('/');
    entry_folder = slash == std::string::npos ? "." : entry_folder.substr(0, slash == 0 ? 1 : slash);
    g_loader = make_script_folders_loader({std::string(run.data_folder) + "/scripts", entry_folder});
    g_script_service = new ScriptService;
    g_script_service->loader = g_loader;
    engine_register_service(service_names::kScriptVmService, static_cast<ScriptVmService*>(g_vm));
    engine_register_service(service_names::kScriptService, g_script_service);
    g_scene_switch = engine_switch_scene;
    return ServiceStart::running;
}

void host_begin_frame(EngineRun&) { destroy_retired(); }

// The script state exists from here on, before the entry script runs.
void host_publish(EngineRun&, lua_State* L, int) {
    g_vm->state = L;
    g_script_service->state = L;
}

void host_stop(EngineRun&) {
    destroy_retired();
    if (g_current_scene && g_switches > 0) {
        LuaBinding::unpin(g_current_scene);
        Scene::destroy(g_current_scene);
    }
    g_current_scene = nullptr;
    g_scene_switch = nullptr;
    engine_register_service(service_names::kScriptVmService, nullptr);
    engine_register_service(service_names::kScriptService, nullptr);
    delete g_script_service;
    delete g_loader;
    delete g_vm;
    g_script_service = nullptr;
    g_loader = nullptr;
    g_vm = nullptr;
}

void host_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d scene switches, %d collector steps", g_switches, g_vm ? g_vm->maintained : 0);
}

constinit const EngineService kScriptHostService{.name = "script host",
                                                 .boot = BootStage::hosting,
                                                 .frame_stage = FrameStage::none,
                                                 .start = host_start,
                                                 .frame = nullptr,
                                                 .begin_frame = host_begin_frame,
                                                 .stop = host_stop,
                                                 .publish = host_publish,
                                                 .describe = host_describe};
EngineServiceRegistration s_script_host_service(kScriptHostService);

}  // namespace
