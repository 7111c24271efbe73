// The engine executable: start-up registrations, script bring-up, the entry script, headless
// frames and a short report.
//
//   engine [--frames N] [script.lua]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/os/files.h"
#include "script/binding/fatal_error.h"
#include "script/binding/script_state.h"
#include "startup/registries.h"

namespace {

void report_fatal(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
    std::fputs("engine: fatal error, stopping\n", stderr);
    std::fflush(stderr);
}

void report_script_error(const char* message) { std::fprintf(stderr, "engine: script error: %s\n", message); }

// What the start-up registries hold, by module group (the folder of the registering module).
void report_registries() {
    RegistryGroupCount groups[256];
    const int32_t n = registry_counts_by_group(groups, 256);
    std::printf("engine: start-up registries: %d classes, %d types, %d job types, %d static nodes\n",
                g_lua_class_registry.count, g_type_registry.count, g_job_type_list.count,
                [] {
                    int32_t nodes = 0;
                    for (const StaticNode* node = g_static_node_chain.head; node; node = node->next) ++nodes;
                    return nodes;
                }());
    for (int32_t i = 0; i < n && i < 256; ++i) {
        const RegistryGroupCount& g = groups[i];
        std::printf("engine:   %-24.*s %4d classes %4d types %3d job types %3d static nodes\n", g.group_length,
                    g.group, g.counts[kRegistryLuaClass], g.counts[kRegistryType], g.counts[kRegistryJobType],
                    g.counts[kRegistryStaticNode]);
    }
}

bool file_exists(const char* path) { return host::path_kind(path) == host::PathKind::file; }

int usage() {
    std::fputs("usage: engine [--frames N] [script.lua]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    g_fatal_error_hook = report_fatal;
    g_script_error_reporter = report_script_error;

    int frames = 3;
    std::string script = std::string(ENGINE_DATA_DIR) + "/scripts/main.lua";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 0 || n > 1000000) return usage();
            frames = static_cast<int>(n);
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            script = argv[i];
        }
    }

    report_registries();

    lua_State* L = ScriptState::create();
    if (!L) {
        std::fputs("engine: cannot create the script state\n", stderr);
        return 1;
    }
    ScriptBringUp bring_up = ScriptState::bring_up(L);
    std::printf("engine: %d registrations run, %d classes registered\n", bring_up.classes_registered,
                LuaBinding::registered_class_count());

    if (!file_exists(script.c_str())) {
        std::fprintf(stderr, "engine: cannot open script '%s'\n", script.c_str());
        ScriptState::close(L);
        return 2;
    }
    if (!script_run_file(L, script.c_str(), 1)) {
        ScriptState::close(L);
        return 1;
    }
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    std::string result = script_pcall(L, 1, 1) && lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, 0);

    int ran = 0;
    lua_getglobal(L, "on_frame");
    const bool has_frame = lua_isfunction(L, -1);
    lua_pop(L, 1);
    for (; has_frame && ran < frames; ++ran) {
        lua_getglobal(L, "on_frame");
        lua_pushinteger(L, ran + 1);
        lua_pushnumber(L, 1.0 / 60.0);
        if (!script_pcall(L, 2, 0)) {
            ScriptState::close(L);
            return 1;
        }
    }

    std::printf("engine: script %s ran, result: %s\n", script.c_str(), result.c_str());
    std::printf("engine: %d headless frames\n", ran);
    ScriptState::close(L);
    std::puts("engine: clean shutdown");
    return 0;
}
