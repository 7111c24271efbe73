// The engine's struct registry: made at boot and installed as the current registry, through which
// every struct value resolves its kind; uninstalled and destroyed at the stop, after the script
// state (and so every script-held value) is gone.
//
// The game describes its struct kinds in the data file scripts/struct_kinds.lua (the profile's data
// folder first, then the engine's data, as for every data file), a chunk that returns
// the configuration ({kinds = {{Name = {field = settings, ...}, ...}, ...}}). Once the script state
// exists, before the entry script runs, the engine walks it and defines every kind, so the entry
// script finds them in StructRegistry.current(). A configuration that fails to load, is not a
// table or fails in the walk is reported with its path (the kinds before a failing one stay).
// The file is read only when it is a regular file (a FIFO or a folder in its place is reported by
// what it is) and runs as a data chunk, within its bound and with the data library only (it can
// reach no file): one that runs for ever, fills the script heap or raises is reported with its
// path, and what it made is collected at once. Its result is read as plain data (raw lengths and
// fields).
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "records/structs/struct_schema.h"
#include "script/binding/engine_services.h"
#include "platform/files/file_services.h"
#include "script/binding/script_state.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

StructRegistry* g_engine_registry = nullptr;
constexpr const char* kConfigurationFile = "scripts/struct_kinds.lua";

ServiceStart struct_registry_start(EngineRun&) {
    g_engine_registry = new StructRegistry;
    g_engine_registry->init();
    g_struct_registry = g_engine_registry;
    return ServiceStart::running;
}

// The protected step of the walk over the configuration (argument 1); the walk's error into `data`.
void define_from_configuration(lua_State* L, void* data) {
    lua_settop(L, 1);
    const int config = luaL_ref(L, LUA_REGISTRYINDEX);
    auto* error = static_cast<std::string*>(data);
    if (!StructSchema::define_all(*g_engine_registry, L, config, error) && error->empty()) *error = "(no message)";
    luaL_unref(L, LUA_REGISTRYINDEX, config);
}

void define_configured_kinds(EngineRun& run, lua_State* L, int) {
    std::string path;
    for (const std::string& root : {std::string(run.profile_folder) + "/" + kDataWriteFolder, std::string(run.data_folder)}) {
        struct stat st;
        if (lstat((root + "/" + kConfigurationFile).c_str(), &st) == 0) {
            path = root + "/" + kConfigurationFile;
            break;
        }
    }
    if (path.empty()) return;  // the game describes no kinds
    const int top = lua_gettop(L);
    const int loaded = script_load_data_file(L, path.c_str(), kDataChunkBound.file_bytes);
    if (loaded == LUA_ERRFILE) {
        engine_report_error("struct kinds: %s; no kinds are defined", lua_tostring(L, -1));
    } else if (loaded != 0 || script_run_data_chunk(L, 1) != 0) {
        engine_report_error("struct kinds: '%s' cannot be run: %s; no kinds are defined", path.c_str(),
                            lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)");
    } else if (!lua_istable(L, -1)) {
        engine_report_error("struct kinds: '%s' returns %s, not a table; no kinds are defined", path.c_str(),
                            luaL_typename(L, -1));
    } else {
        // The walk needs memory (a reference, the kinds' names): it runs in protected mode, where a
        // heap the chunk's result left full is the file's error, not the end of the engine.
        std::string error;
        if (script_protected_call(L, define_from_configuration, &error, 1, 0) != 0)
            error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "(no message)";
        if (!error.empty())
            engine_report_error("struct kinds: '%s': %s; the kinds before it are defined", path.c_str(), error.c_str());
    }
    lua_settop(L, top);
}

void struct_registry_stop(EngineRun&) {
    if (g_struct_registry == g_engine_registry) g_struct_registry = nullptr;
    g_engine_registry->destroy();
    delete g_engine_registry;
    g_engine_registry = nullptr;
}

void struct_registry_describe(char* out, size_t capacity) {
    if (g_engine_registry) std::snprintf(out, capacity, "%d struct kinds", g_engine_registry->kinds.count);
}

constinit const EngineService kStructRegistryService{.name = "struct registry",
                                                     .boot = BootStage::records,
                                                     .frame_stage = FrameStage::none,
                                                     .start = struct_registry_start,
                                                     .frame = nullptr,
                                                     .stop = struct_registry_stop,
                                                     .publish = define_configured_kinds,
                                                     .describe = struct_registry_describe};
EngineServiceRegistration s_struct_registry_service(kStructRegistryService);

}  // namespace
