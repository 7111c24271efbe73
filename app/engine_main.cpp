// The engine executable: start-up registrations, script bring-up, the entry script, headless
// frames and a short report.
//
//   engine [--frames N] [--] [script.lua [arguments...]]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

bool file_exists(const char* path) { return host::path_kind(path) == host::PathKind::file; }

int usage() {
    std::fputs("usage: engine [--frames N] [--] [script.lua [arguments...]]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    g_fatal_error_hook = report_fatal;
    g_script_error_reporter = report_script_error;

    // Options come first; the first other word is the script and every word after it is the
    // script's own (as with the standalone interpreter), "--" ending the options early.
    int frames = 3;
    int script_index = argc;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++i], &end, 10);
            if (!end || *end || n < 0 || n > 1000000) return usage();
            frames = static_cast<int>(n);
        } else if (std::strcmp(argv[i], "--") == 0) {
            if (i + 1 < argc) script_index = i + 1;
            break;
        } else if (argv[i][0] == '-') {
            return usage();
        } else {
            script_index = i;
            break;
        }
    }
    const std::string default_script = std::string(ENGINE_DATA_DIR) + "/scripts/main.lua";
    std::vector<const char*> words(argv, argv + argc);
    if (script_index == argc) words.push_back(default_script.c_str());
    const std::string script = words[static_cast<size_t>(script_index)];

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
    const int script_args =
        script_set_arguments(L, words.data(), static_cast<int>(words.size()), script_index);
    if (!script_run_file(L, script.c_str(), 1, script_args)) {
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
