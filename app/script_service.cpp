// The script state and the entry script as the last service of the engine program. Its start
// brings the state up (every pending class registration), gives the entry script the `engine`
// table with the running services' script values, and runs the entry script; each frame calls
// the script's global `on_frame(frame, dt)` and then waits until the workers have run every job
// handed over. A script error is reported with its traceback and stops the frame loop; the
// shutdown still runs.
#include <cstdio>
#include <string>

#include "anim/models/model_set.h"
#include "anim/models/model_set_script.h"
#include "app/engine_app.h"
#include "game/state/jobs/job_system.h"
#include "script/binding/modules/script_hooks.h"
#include "script/binding/name_handle.h"
#include "script/binding/script_state.h"
#include "script/binding/engine_services.h"

namespace {

lua_State* g_state = nullptr;
std::string g_result;
bool g_has_frame_handler = false;
int32_t g_frames_handled = 0;
int32_t g_classes_registered = 0;
bool g_stop_asked = false;

int engine_stop(lua_State*) {
    g_stop_asked = true;
    return 0;
}

// The script heap's budget in megabytes (script.memory_mb): a script that allocates without bound
// fails with "not enough memory" there, while the engine still has memory to stop cleanly.
constexpr const char* kMemorySetting = "script.memory_mb";
constexpr int64_t kMemoryMegabytesMin = 16;
constexpr int64_t kMemoryMegabytesMax = 1 << 20;

// How long the shutdown waits for the script's on_stop (script.stop_seconds) before it interrupts
// it and goes on: a handler that never returns cannot keep the journal from being saved.
constexpr const char* kStopSecondsSetting = "script.stop_seconds";
constexpr int64_t kStopSecondsDefault = 5;
constexpr int64_t kStopSecondsMax = 600;
int g_stop_seconds = kStopSecondsDefault;

// os.exit in a script: the frame loop ends, the usual shutdown runs (on_stop included) and the
// program then exits with the status the script gave.
bool took_exit(EngineRun& run, const char* where) {
    int status = 0;
    if (!ScriptState::take_exit(&status)) return false;
    ScriptState::take_interrupted();
    g_script_exit_status = status;
    engine_report("the script called os.exit(%d) %s: the run stops", status, where);
    run.stop_requested = true;
    return true;
}

// Closes the state; a stop signal no longer reaches it. An os.exit from a finaliser the close
// runs gives the program its status as one from any other script code would.
// The close's finalisers are out of the interrupt's reach: the watchdog gives them
// script.stop_seconds.
void close_state(EngineRun& run) {
    // The close finalises every value newest first, whatever keeps it: a table made after the
    // owner whose jobs read and write it would be freed before the owner waits for them. So every
    // job handed over so far (on_stop's, and those of a frame the run ended in) has run first.
    engine_job_system()->wait_idle();
    engine_set_interruptible_script(nullptr);
    ScriptState::clear_interrupt(g_state);
    engine_watch_script_call(g_stop_seconds, "the script state's close (its finalisers)");
    ScriptState::close(g_state);
    engine_end_script_watch();
    // What the closing state's watch sets queued (their ends, queued as they were collected) can
    // never be delivered: the engine empties the hooks' queue, and the names the events held go.
    g_script_hooks.forget();
    g_state = nullptr;
    run.script = nullptr;
    took_exit(run, "in a finaliser as the script state closed");
}

// The `engine` table with the running services' script values, as the global `engine`.
void publish_engine_table(lua_State* L, void* data) {
    EngineRun& run = *static_cast<EngineRun*>(data);
    lua_newtable(L);
    const int table = lua_gettop(L);
    lua_pushstring(L, run.profile_folder);
    lua_setfield(L, table, "profile_folder");
    lua_pushcfunction(L, engine_stop);
    lua_setfield(L, table, "stop");
    for (const EngineService* service : engine_running_services())
        if (service->publish) service->publish(run, L, table);
    lua_settop(L, table);
    lua_setglobal(L, "engine");
}

ServiceStart script_start(EngineRun& run) {
    g_state = ScriptState::create();
    if (!g_state) {
        engine_report_error("cannot create the script state");
        return ServiceStart::failed;
    }
    const int64_t megabytes = run.setting_int(kMemorySetting, static_cast<int64_t>(ScriptState::kDefaultMemoryLimit >> 20),
                                              kMemoryMegabytesMin, kMemoryMegabytesMax);
    ScriptState::set_memory_limit(g_state, static_cast<size_t>(megabytes) << 20);
    g_stop_seconds = static_cast<int>(run.setting_int(kStopSecondsSetting, kStopSecondsDefault, 1, kStopSecondsMax));
    engine_set_script_stop_seconds(g_stop_seconds);
    const size_t names_before = StringPool::instance().size();
    const ScriptBringUp bring_up = ScriptState::bring_up(g_state);
    // Member tables and enumeration tables built by the registrations keep their names for the
    // process's life (they go with the exit actions).
    g_names_held_by_classes = StringPool::instance().size() - names_before;
    g_names_after_bring_up = StringPool::instance().alive_names();
    g_classes_registered = bring_up.classes_registered;
    run.script = g_state;
    // `require` finds the engine's scripts and the modules beside the entry script.
    std::string entry_folder = run.script_path;
    const size_t slash = entry_folder.find_last_of('/');
    entry_folder = slash == std::string::npos ? "." : entry_folder.substr(0, slash == 0 ? 1 : slash);
    ScriptState::set_script_folders(g_state, {std::string(run.data_folder) + "/scripts", entry_folder});

    // The handlers the engine looks up in every frame and at the shutdown find their names kept:
    // a look-up needs no memory however full the script leaves the heap.
    for (const char* handler : {"on_frame", "on_stop"}) script_keep_global_name(g_state, handler);
    // The `engine` table is built in protected mode: a service's publishing (the struct kinds
    // chunk's result among them) may leave the heap at its budget for the next push.
    if (const int status = script_protected_call(g_state, publish_engine_table, &run, 0, 0); status != 0) {
        engine_report_error("the engine table cannot be published (%s): the run stops",
                            lua_tostring(g_state, -1) ? lua_tostring(g_state, -1) : "no message");
        lua_settop(g_state, 0);
        close_state(run);
        g_script_failed = true;
        return ServiceStart::failed;
    }

    // A stop signal interrupts the entry script from its first instruction on. One that came
    // before (while the state was brought up and the engine table published, engine steps the
    // interrupt would turn into their failure) stops the run before the entry script runs, as a
    // stop does anywhere in the boot.
    engine_set_interruptible_script(g_state);
    if (const int signal_number = engine_stop_signal()) {
        engine_report("the script's bring-up was stopped on %s: the entry script does not run",
                      engine_signal_name(signal_number));
        g_result = "not run";
        close_state(run);
        ScriptState::take_interrupted();
        run.stop_requested = true;
        return ServiceStart::degraded;
    }
    if (!run_entry_script(g_state, run, &g_result)) {
        if (took_exit(run, "in the entry script")) {
            // The state stays for the shutdown, which runs on_stop as after any stop.
            lua_settop(g_state, 0);
            g_result = "exit";
            return ServiceStart::running;
        }
        // A failed start is not stopped: the state goes now, before the services it holds.
        close_state(run);
        if (ScriptState::take_interrupted()) {
            // A stop signal ended the entry script: the run stops as it would in a frame.
            engine_report("the entry script was interrupted");
            run.stop_requested = true;
            return ServiceStart::degraded;
        }
        g_script_failed = true;
        return ServiceStart::failed;
    }
    const GlobalHandler frame_handler = script_global_is_function(g_state, "on_frame");
    g_has_frame_handler = frame_handler == GlobalHandler::ran;
    if (frame_handler == GlobalHandler::failed) {
        // The state stays for the shutdown, which still tries on_stop. A stop signal that came
        // once the entry script had returned interrupts the look-up: the run stops on it.
        run.stop_requested = true;
        if (took_exit(run, "in the entry script's on_frame lookup")) {
        } else if (ScriptState::take_interrupted()) {
            engine_report("the entry script's on_frame lookup was interrupted");
        } else {
            engine_report_error("the entry script's on_frame could not be looked up: the run stops");
            g_script_failed = true;
        }
    }
    return ServiceStart::running;
}

void run_frame_handler(EngineRun& run) {
    lua_pushinteger(g_state, run.frame);
    lua_pushnumber(g_state, run.dt);
    // A handler the script has since removed is the frame's error, as any value that cannot be called.
    if (script_call_global(g_state, "on_frame", 2, true) == GlobalHandler::failed) {
        run.stop_requested = true;
        if (took_exit(run, "in the frame handler")) return;
        if (ScriptState::take_interrupted()) {
            engine_report("the frame handler was interrupted in frame %d", run.frame);
            return;
        }
        engine_report_error("the frame handler failed in frame %d: the frame loop stops", run.frame);
        g_script_failed = true;
        return;
    }
    ++g_frames_handled;
}

// The steps after this one read what the script's jobs write (a camera rig's task writes the main
// view's camera and turns a skeleton the scene skins; the next frame's animation poses it): every
// job handed over so far has run before they start, as the game step waits after on_game_frame.
// The model sets' frame jobs the animation step started are among them (the scene frame's draw
// would wait for them next): they are waited for first by the sets' own wait, which sleeps while
// their runners hold the processors, so that the spinning wait after it finds little or nothing.
void script_frame(EngineRun& run) {
    if (g_state && g_has_frame_handler) run_frame_handler(run);
    for_each_live_model_set([](InstancedModelSet* set, bool, void*) { set->wait_frame_jobs(); }, nullptr);
    engine_job_system()->wait_idle();
    if (g_stop_asked) run.stop_requested = true;
}

void script_stop(EngineRun& run) {
    if (!g_state) return;
    // An os.exit inside a callback the engine made outside the frame handler (the scene frame's
    // rig callbacks, the interface's handlers) is taken here: the run ends with its status.
    char where[64];
    std::snprintf(where, sizeof where, "in a callback of frame %d", run.frame);
    took_exit(run, where);
    // A stop signal's hook, if one came outside a script call, or an exit, must not interrupt
    // on_stop.
    ScriptState::clear_interrupt(g_state);
    ScriptState::take_interrupted();
    // The deadline alarm interrupts on_stop after script.stop_seconds; what the interrupt does not
    // reach (a finaliser on_stop's garbage runs, a blocking call) the watchdog ends once as long
    // again has passed.
    engine_watch_script_call(2 * g_stop_seconds, "on_stop");
    const GlobalHandler stop_handler = script_global_is_function(g_state, "on_stop");
    if (stop_handler == GlobalHandler::ran) {
        engine_arm_script_deadline(g_stop_seconds);
        const bool ran = script_call_global(g_state, "on_stop", 0, true) == GlobalHandler::ran;
        const bool late = engine_disarm_script_deadline();
        if (!ran && !took_exit(run, "in on_stop")) {
            if (ScriptState::take_interrupted() && late)
                engine_report_error("on_stop did not return within %d s (%s): it was interrupted and the shutdown "
                                    "goes on",
                                    g_stop_seconds, kStopSecondsSetting);
            g_script_failed = true;
        }
    } else if (stop_handler == GlobalHandler::failed && !took_exit(run, "in the on_stop lookup")) {
        engine_report_error("on_stop could not be looked up: the shutdown goes on without it");
        g_script_failed = true;
    }
    engine_end_script_watch();
    close_state(run);
}

void script_describe(char* out, size_t capacity) {
    std::snprintf(out, capacity, "%d classes registered, %d frames handled, result: %s", g_classes_registered,
                  g_frames_handled, g_result.c_str());
}

constinit const EngineService kScriptService{.name = "script",
                                             .boot = BootStage::script,
                                             .frame_stage = FrameStage::script,
                                             .start = script_start,
                                             .frame = script_frame,
                                             .stop = script_stop,
                                             .publish = nullptr,
                                             .describe = script_describe};
EngineServiceRegistration s_script_service(kScriptService);

}  // namespace

bool g_script_failed = false;
size_t g_names_held_by_classes = 0;
std::vector<const NameHandle*> g_names_after_bring_up;

// Runs the entry script with the command line in `arg` and its own words as the chunk's `...`;
// its first result, as text, goes to *result.
bool run_entry_script(lua_State* L, const EngineRun& run, std::string* result) {
    const int nargs = run.words ? script_set_arguments(L, run.words, run.word_count, run.script_word) : 0;
    if (nargs < 0 || !script_run_file(L, run.script_path, 1, nargs)) return false;
    lua_getglobal(L, "tostring");
    lua_insert(L, -2);
    *result = script_pcall(L, 1, 1) && lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, 0);
    return true;
}
