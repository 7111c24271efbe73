#pragma once
// The services of the running engine program. Each module that offers one to the program declares
// one `EngineService` entry in its own file and appends it at start-up; the program starts the
// entries in boot order, runs their frame steps in frame order once per frame, and stops the
// started ones in reverse boot order. The list is zero-initialised static data like the other
// start-up registries, so entries may be appended from any module's initialisers.
#include <cstddef>
#include <cstdint>

struct lua_State;

// Boot order, as one list: the service registry, framework host, the framework classes' creation
// functions (registered once the framework runs, removed before it stops), the records' services (the
// struct registry, the user profile), the job system's workers, render device, user file store,
// asynchronous file service (and the file systems), the shader and vertex-format libraries read
// from the data files, the 3-D scene (scene host and context, asset service, animation and
// effects over the device), input over the window messages, text tables, the interface (the
// framework host with its screens and the interface environment, over the render device, the
// file systems, the input and the text tables), event journal, the frame's tweens, the script
// host's services (handed the script state as soon as it exists) and the team data read through
// the data file system with the save context over it, the web side of online play
// (the HTTP client and the web-service clients over it), the platform's users and the online
// services of the player slots, the online session, then the script state with the entry script.
#define ENGINE_BOOT_STAGES(X) \
    X(services)               \
    X(framework)              \
    X(classes)                \
    X(records)                \
    X(jobs)                   \
    X(render)                 \
    X(user_files)             \
    X(file_service)           \
    X(shaders)                \
    X(scene)                  \
    X(input)                  \
    X(text)                   \
    X(interface)              \
    X(journal)                \
    X(tweens)                 \
    X(hosting)                \
    X(web)                    \
    X(online_services)        \
    X(online)                 \
    X(script)

// Frame order: window messages and devices; the game state's component tables through their
// systems and job kernels; animation and poses; tweens; the interface's tweens, timers and
// screens with the frame's input; the online session, then the online services and platform users
// (which read what the session's step left); the script's frame handler;
// the journal; the user file store's queued jobs (which the script and the journal feed); the
// scene frame (culling, cached draws, passes); the interface drawn over it; then the render
// frame's end (present). Every running service's `begin_frame` runs before the first step.
#define ENGINE_FRAME_STAGES(X) \
    X(input)                   \
    X(game)                    \
    X(anim)                    \
    X(tweens)                  \
    X(interface)               \
    X(online)                  \
    X(online_services)         \
    X(script)                  \
    X(journal)                 \
    X(user_files)              \
    X(scene)                   \
    X(interface_draw)          \
    X(render)

enum class BootStage : int32_t {
#define ENGINE_STAGE_ENUM(name) name,
    ENGINE_BOOT_STAGES(ENGINE_STAGE_ENUM)
};
enum class FrameStage : int32_t {
    none = -1,
    ENGINE_FRAME_STAGES(ENGINE_STAGE_ENUM)
#undef ENGINE_STAGE_ENUM
};

// What a start reports. `degraded`: the service runs, but something it reads was missing or
// damaged (already reported); `failed`: the program cannot go on.
enum class ServiceStart : int32_t { running, degraded, failed };

// What every service sees of the run.
struct EngineRun {
    const char* data_folder;     // the engine's data (scripts, text tables, settings)
    const char* profile_folder;  // the user's profile folder (user files and the journal)
    const char* script_path;     // the entry script
    // The command line for the script's `arg`: words[script_word] is the script, the words after
    // it are the script's arguments.
    const char* const* words;
    int32_t word_count;
    int32_t script_word;
    int32_t frames;              // frames to run
    // The value of a setting, or null when it is not set.
    const char* (*setting)(const char* key);
    int32_t frame;  // 1-based number of the current frame, 0 before the first
    float dt;       // seconds of the current frame
    lua_State* script;
    // Set by a frame step that ends the loop (the frames run so far stay counted).
    bool stop_requested;
    // Set by a step whose failure makes the program's exit status 1 (a script handler's error).
    bool failed;
    // Set when the run ends without the script (the stop watchdog's take-over): the script's
    // thread is held where it was and may hold a lock or be in the middle of a call. A save or a
    // stop then takes no lock that thread may hold without a bounded try, and leaves out what it
    // cannot have (reported).
    bool script_held;

    // A setting as an integer within [low, high]; `fallback` when unset. A value that is not such
    // a number is reported and gives the fallback.
    int64_t setting_int(const char* key, int64_t fallback, int64_t low, int64_t high) const;
};

struct EngineService {
    const char* name;
    BootStage boot;
    FrameStage frame_stage;
    ServiceStart (*start)(EngineRun& run);
    // One frame's step; null when the service has none.
    void (*frame)(EngineRun& run);
    // Called for every running service at the start of each frame, before any step (the render
    // device begins its frame there, so that every later step may draw); null when not needed.
    void (*begin_frame)(EngineRun& run);
    // Called only for a started service (also a degraded one).
    void (*stop)(EngineRun& run);
    // Saves what the run made (the journal, the queued writes), when the run ends without the
    // script: every running service's save runs, newest first, before any service stops, so that
    // no stop that hangs on what the held script's thread holds loses them. Null when the service
    // keeps nothing for later runs; a stop after a save saves nothing again.
    void (*save)(EngineRun& run);
    // Hands the service's script values to the entry script: sets fields of the table at `table`.
    void (*publish)(EngineRun& run, lua_State* L, int table);
    // A short state text for the report (e.g. "4 devices"); null when there is nothing to add.
    void (*describe)(char* out, size_t capacity);
};

struct EngineServiceList {
    static constexpr int32_t kCapacity = 64;
    int32_t count;
    const EngineService* entries[kCapacity];

    void add(const EngineService* service);
};

extern EngineServiceList g_engine_service_list;

// Appends a module's entry at start-up:
//     constinit const EngineService kRenderService{...};
//     static EngineServiceRegistration s_render_service(kRenderService);
struct EngineServiceRegistration {
    explicit EngineServiceRegistration(const EngineService& service) { g_engine_service_list.add(&service); }
};

const char* boot_stage_name(BootStage stage);

// Writes "engine: " and the formatted line to standard output (stderr for errors).
void engine_report(const char* format, ...) __attribute__((format(printf, 1, 2)));
void engine_report_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
// From here on reports never wait long on their streams (safe in a signal handler; the run is
// ending): a report takes a stream's lock only when it is free (another thread, held or blocked,
// may keep it) and else writes its line with write(2) from its own buffer; it waits at most
// kReportWaitMs for room on an output that nobody reads (a pipe, a paused terminal), after which
// that output takes no more reports; nothing is allocated (a line longer than 1 KiB is cut).
void engine_reports_stop_waiting();
inline constexpr int kReportWaitMs = 1000;
// Before the program exits once the run was ending so: what the streams still hold is written
// within the same bound, and what an output nobody reads would take is dropped, so that the exit's
// own flush of the streams does not wait on it for good.
void engine_reports_end();
// Reports once per process, as an error, that an engine operation a caller needs is not installed
// (the caller then leaves the work out). Safe from any thread.
void engine_report_missing_operation(const char* operation, const char* user);

// Registration in the engine's service registry for the modules below the platform layer that
// keeps it (the render device registers itself under its names this way): the registry's module
// installs the operation at start-up. It registers (or, with a null object, removes) a name and
// does nothing while the registry is not running.
using EngineServiceRegistrationFn = void (*)(const char* name, void* object);
extern EngineServiceRegistrationFn g_engine_service_registration_hook;
// Registers through the hook; without it, reports the missing operation once, naming `user`, and
// registers nothing.
void engine_register_named_service(const char* name, void* object, const char* user);
