#pragma once
// What the engine program's own files share.
#include <cstddef>
#include <string>
#include <vector>

struct NameHandle;

struct EngineRun;
struct EngineService;
struct lua_State;

// The services that are running, in boot order.
const std::vector<const EngineService*>& engine_running_services();

// The script state a stop signal interrupts (null: none runs).
void engine_set_interruptible_script(lua_State* L);
// The stop signal that came (0: none), and its name for reports ("SIGTERM").
int engine_stop_signal();
const char* engine_signal_name(int signal_number);

// Arms the deadline of a script call of the shutdown: once `seconds` pass, the interruptible script
// is interrupted as by a stop signal. Disarming says whether the deadline passed.
void engine_arm_script_deadline(int seconds);
bool engine_disarm_script_deadline();

// The stop watchdog (see engine_main.cpp): the time a script has to return after a stop signal
// (script.stop_seconds), and the script calls of the shutdown it watches. A call watched and not
// ended within `seconds` ends the run without the script: the watchdog stops the other services
// and exits. `what` names the call in its report and lives as long as the program.
void engine_set_script_stop_seconds(int seconds);
void engine_watch_script_call(int seconds, const char* what);
void engine_end_script_watch();

// The status a script asked for with os.exit (-1: none); the program exits with it after the
// usual shutdown, unless something failed.
extern int g_script_exit_status;

// Set when the entry script or a script handler failed: the program then exits with status 1.
extern bool g_script_failed;
// Interned names that the class registrations of the script bring-up hold until process exit, and
// every name alive once the bring-up is done (a name a service interned first and a class member
// then shares stays with the class: it is not left over).
extern size_t g_names_held_by_classes;
extern std::vector<const NameHandle*> g_names_after_bring_up;

bool run_entry_script(lua_State* L, const EngineRun& run, std::string* result);
