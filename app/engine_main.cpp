// The engine executable: start-up registrations, then the services in boot order (framework host,
// render device, user file store, file service, input, text tables, event journal, tweens, the
// script state with the entry script), headless frames, and the shutdown in reverse order, with a
// short report.
//
//   engine [--frames N] [--profile DIR] [--registry-groups] [--] [script.lua [arguments...]]
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "app/engine_app.h"
#include "platform/text/text_script.h"
#include "host/os/files.h"
#include "host/thread/thread.h"
#include "host/thread/thread_hold.h"
#include "render/render_service.h"
#include "script/binding/fatal_error.h"
#include "script/binding/name_handle.h"
#include "script/binding/registries.h"
#include "script/binding/script_state.h"
#include "script/binding/time_ids.h"
#include "script/binding/engine_services.h"
#include "script/binding/engine_signals.h"


namespace {

constexpr int kDefaultFrames = 30;
constexpr long kMaxFrames = 1000000;
constexpr float kFrameSeconds = 1.0f / 60.0f;
constexpr const char* kSettingsFile = "settings.cfg";

// Written with write(2): a fatal error may come in a stop of a run ended without the script,
// whose held thread may keep the error stream's lock.
void report_fatal(uintptr_t, uintptr_t, uintptr_t, uintptr_t) {
    static const char kMessage[] = "engine: fatal error, stopping\n";
    ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
    (void)ignored;
}

void report_script_error(const char* message) { engine_report_error("script error: %s", message); }

// SIGINT, SIGTERM and SIGHUP ask the frame loop to stop, and interrupt a script that is running
// (it raises "interrupted", as the standalone interpreter does); the normal shutdown then runs
// (services stopped in reverse order, the journal and queued user-file writes saved). The handler
// only records the signal (and its time), sets the script's hook and wakes the stop watchdog. It is installed once, so a second signal
// ends the process at once, as a user pressing Ctrl-C twice expects. SIGPIPE is ignored: a write
// to a pipe whose reader has gone fails with an error its writer sees, and the run goes on.
// SIGXFSZ likewise: a write past the file-size limit fails (EFBIG) and is reported as any failed
// write is, where the signal would end the process with nothing saved.
volatile sig_atomic_t g_stop_signal = 0;
std::atomic<lua_State*> g_interruptible_script{nullptr};
static_assert(std::atomic<lua_State*>::is_always_lock_free);

// ---- The stop watchdog ----
// The interrupt reaches a script only between its instructions: not while a finaliser runs (the
// script machine turns hooks off inside one), nor while a bound call blocks (an open that waits
// for its other end). A thread beside the frame loop keeps the stop time for it. Once a stop
// signal came, the frame loop must reach the shutdown within script.stop_seconds; each script call
// the shutdown watches (on_stop and the close of the state with the finalisers it runs) must return
// within the time it was given. When one does not, the watchdog ends the run without the script
// (see take_over_the_run): the script's thread is held where it is and never runs again, the
// services still running but the script's are stopped in reverse order (the journal and the queued
// user-file writes saved), and the process exits with the signal's status.
//
// The watch state: 0 before the shutdown (a stop signal's time then counts), an even number once
// the shutdown started or between watched calls, an odd number while a call is watched (its
// deadline in g_watch_deadline_ns), kWatchTaken once the watchdog has the run. Only the frame
// loop's thread moves it forward, and only by compare-and-swap, so that it and the watchdog
// never both go on.
constexpr uint32_t kWatchTaken = 0xFFFFFFFFu;
std::atomic<uint32_t> g_watch{0};
std::atomic<int64_t> g_watch_deadline_ns{0};
std::atomic<const char*> g_watched_call{nullptr};
std::atomic<int> g_watched_seconds{0};
std::atomic<int64_t> g_stop_signal_ns{0};
std::atomic<int> g_watch_stop_seconds{5};
sem_t g_watch_wake;
pthread_t g_script_thread;
std::atomic<EngineRun*> g_watched_run{nullptr};
// The services not yet stopping: the shutdown stops g_running[g_services_left] next (SIZE_MAX
// before the shutdown).
std::atomic<size_t> g_services_left{SIZE_MAX};
static_assert(std::atomic<int64_t>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// The frame loop's thread, once the watchdog has the run: it never goes on.
[[noreturn]] void hold_for_the_watchdog() {
    for (;;) pause();
}

// Moves the watch on by compare-and-swap: to `next(now)`, or holds the thread when the watchdog
// took the run first.
template <class Next>
void move_watch(Next next) {
    uint32_t now = g_watch.load();
    do {
        if (now == kWatchTaken) hold_for_the_watchdog();
    } while (!g_watch.compare_exchange_weak(now, next(now)));
    sem_post(&g_watch_wake);
}

// The frame loop has reached the shutdown: a stop signal's time no longer counts.
void watch_enter_shutdown() {
    move_watch([](uint32_t now) { return now == 0 ? 2u : now; });
}

void on_stop_signal(int signal_number) {
    g_stop_signal = signal_number;
    engine_reports_stop_waiting();
    int64_t none = 0;
    g_stop_signal_ns.compare_exchange_strong(none, monotonic_ns());
    if (lua_State* L = g_interruptible_script.load()) ScriptState::interrupt(L);
    sem_post(&g_watch_wake);
}

void install_stop_signals() {
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART: threads inside system calls carry on; SA_RESETHAND: the second signal is fatal.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

// The deadline of a script call of the shutdown: SIGALRM interrupts the script as a stop signal
// does, so an on_stop that never returns cannot hold the shutdown.
volatile sig_atomic_t g_deadline_passed = 0;

void on_script_deadline(int) {
    g_deadline_passed = 1;
    if (lua_State* L = g_interruptible_script.load()) ScriptState::interrupt(L);
}

const char* signal_name(int signal_number) {
    switch (signal_number) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
    }
    return "a signal";
}

// A stop signal, or an os.exit a script called inside any step (a callback the engine made from
// its scene or interface step as much as the frame handler): the frame loop ends after the step.
bool stop_signalled(EngineRun& run) {
    if (g_stop_signal || ScriptState::exit_requested()) run.stop_requested = true;
    return run.stop_requested;
}

// What the start-up registries hold: one line of totals, and with `by_group` one line for each
// module group (the folder of the registering module).
void report_registries(bool by_group) {
    RegistryGroupCount groups[256];
    const int32_t n = by_group ? registry_counts_by_group(groups, 256) : 0;
    int32_t nodes = 0;
    for (const StaticNode* node = g_static_node_chain.head; node; node = node->next) ++nodes;
    engine_report("start-up registries: %d classes, %d types, %d job types, %d static nodes, %d services",
                  g_lua_class_registry.count, g_type_registry.count, g_job_type_list.count, nodes,
                  g_engine_service_list.count);
    for (int32_t i = 0; i < n && i < 256; ++i) {
        const RegistryGroupCount& g = groups[i];
        engine_report("  %-24.*s %4d classes %4d types %3d job types %3d static nodes", g.group_length, g.group,
                      g.counts[kRegistryLuaClass], g.counts[kRegistryType], g.counts[kRegistryJobType],
                      g.counts[kRegistryStaticNode]);
    }
}

// ---- Command line ----

struct CommandLine {
    int frames = kDefaultFrames;
    std::string profile;  // empty: the user's profile folder
    std::string script = std::string(ENGINE_DATA_DIR) + "/scripts/main.lua";
    // The command line as the script sees it in `arg`: the program's words, with the default
    // script appended when none was given; words[script_index] is the script.
    std::vector<const char*> words;
    int script_index = 0;
    bool registry_groups = false;  // --registry-groups: the boot report's counts by module group
};

int usage(const char* problem) {
    if (problem) std::fprintf(stderr, "engine: %s\n", problem);
    std::fputs("usage: engine [--frames N] [--profile DIR] [--registry-groups] [--] [script.lua [arguments...]]\n",
               stderr);
    return 2;
}

// Fills `out`; returns 0, or the exit status after a reported bad command line.
int parse_command_line(int argc, char** argv, CommandLine* out) {
    int script_index = argc;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--frames") == 0) {
            if (i + 1 >= argc) return usage("--frames needs a number of frames");
            const char* value = argv[++i];
            char* end = nullptr;
            errno = 0;
            const long n = std::strtol(value, &end, 10);
            if (end == value || *end || errno == ERANGE || n < 0 || n > kMaxFrames) {
                std::fprintf(stderr, "engine: --frames '%s' is not a number of frames from 0 to %ld\n", value,
                             kMaxFrames);
                return usage(nullptr);
            }
            out->frames = static_cast<int>(n);
        } else if (std::strcmp(a, "--profile") == 0) {
            if (i + 1 >= argc) return usage("--profile needs a folder");
            const char* value = argv[++i];
            if (!*value) return usage("--profile '' is not a folder");
            if (std::strlen(value) > 200) return usage("--profile: the folder's path is longer than 200 characters");
            out->profile = value;
        } else if (std::strcmp(a, "--registry-groups") == 0) {
            out->registry_groups = true;
        } else if (std::strcmp(a, "--") == 0) {
            if (i + 1 < argc) script_index = i + 1;
            break;
        } else if (a[0] == '-') {
            std::fprintf(stderr, "engine: unknown option '%s'\n", a);
            return usage(nullptr);
        } else {
            script_index = i;
            break;
        }
    }
    // Options come first; the first other word is the script and every word after it is the
    // script's own, as with the standalone interpreter ("--" ends the options early).
    out->words.assign(argv, argv + argc);
    if (script_index == argc) {
        out->words.push_back(out->script.c_str());
    } else {
        out->script = argv[script_index];
    }
    out->script_index = script_index;
    return 0;
}

// ---- Settings ----

// <data>/settings.cfg, then the user's own <profile>/settings.cfg over it: "key = value" lines;
// '#' starts a comment line. A key the user's file sets replaces the data's value.
std::map<std::string, std::string> g_settings;

std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// The largest settings file read: a settings file is a few dozen "key = value" lines (the data's
// own is under 1 KiB), so 1 MiB is a thousand times what any holds, yet read in milliseconds. A
// larger file is no settings file (a log or a disk image put in its place, or a file that grows
// without end): reading it would hold the boot for as long as it takes to read.
constexpr long long kLargestSettingsFile = 1 << 20;

void load_settings(const char* path) {
    // Only a regular file is read: a pipe or a device in its place would block the boot, or
    // never end.
    // (Opened without blocking, so that even a pipe put there after a check cannot hold the boot.)
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) engine_report_error("%s cannot be read: %s", path, std::strerror(errno));
        return;  // no settings: every service takes its defaults
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        engine_report_error("%s is not a regular file: its settings are not read", path);
        close(fd);
        return;
    }
    const auto too_large = [path](long long size) {
        engine_report_error("%s is %lld bytes, larger than a settings file may be (%lld bytes): its settings are not read",
                            path, size, kLargestSettingsFile);
    };
    if (st.st_size > kLargestSettingsFile) {
        too_large(static_cast<long long>(st.st_size));
        close(fd);
        return;
    }
    FILE* f = fdopen(fd, "r");
    if (!f) {
        close(fd);
        return;
    }
    // Lines are read whole, whatever their length: a long line read in pieces would give its
    // tail as a line of its own (a setting nobody wrote, or a report naming the wrong line).
    // A line longer than any setting needs is passed over whole, with a report. The file's
    // settings take effect once it has been read to its end within the bound (a file that grew
    // past it while being read gives none of them).
    constexpr size_t kLongestLine = 65536;
    std::map<std::string, std::string> read;
    std::string line;
    int number = 0;
    long long bytes = 0;
    const auto next = [&]() {
        const int c = std::fgetc(f);
        if (c != EOF) ++bytes;
        return c;
    };
    for (int c = next(); c != EOF && bytes <= kLargestSettingsFile;) {
        line.clear();
        bool too_long = false;
        for (; c != EOF && c != '\n' && bytes <= kLargestSettingsFile; c = next()) {
            if (line.size() < kLongestLine)
                line.push_back(static_cast<char>(c));
            else
                too_long = true;
        }
        if (bytes > kLargestSettingsFile) break;
        if (c == '\n') c = next();
        ++number;
        if (too_long) {
            engine_report_error("%s:%d: a line longer than %zu bytes, ignored", path, number, kLongestLine);
            continue;
        }
        const std::string text = trim(line);
        if (text.empty() || text[0] == '#') continue;
        const size_t eq = text.find('=');
        if (eq == std::string::npos || trim(text.substr(0, eq)).empty()) {
            engine_report_error("%s:%d: not a 'key = value' line, ignored", path, number);
            continue;
        }
        // A setting's value is text: one holding a zero byte would be read up to it, silently
        // cut (a player name to the empty one), so it is left out, and said so.
        const std::string key = trim(text.substr(0, eq)), value = trim(text.substr(eq + 1));
        if (const size_t zero = value.find('\0'); zero != std::string::npos) {
            engine_report_error("%s:%d: the value of %s holds a zero byte at byte %zu of %zu; ignored", path, number,
                                key.c_str(), zero + 1, value.size());
            continue;
        }
        read[key] = value;
    }
    if (bytes > kLargestSettingsFile) {
        fseeko(f, 0, SEEK_END);
        too_large(std::max(static_cast<long long>(ftello(f)), bytes));
        std::fclose(f);
        return;
    }
    std::fclose(f);
    for (auto& [key, value] : read) g_settings[key] = std::move(value);
}

const char* setting(const char* key) {
    auto it = g_settings.find(key);
    return it == g_settings.end() ? nullptr : it->second.c_str();
}

// ---- Services ----

std::vector<const EngineService*> g_running;

std::vector<const EngineService*> services_in_boot_order() {
    std::vector<const EngineService*> list(g_engine_service_list.entries,
                                           g_engine_service_list.entries + g_engine_service_list.count);
    std::stable_sort(list.begin(), list.end(), [](const EngineService* a, const EngineService* b) {
        return static_cast<int32_t>(a->boot) < static_cast<int32_t>(b->boot);
    });
    return list;
}

const char* state_text(ServiceStart s) {
    switch (s) {
        case ServiceStart::running: return "running";
        case ServiceStart::degraded: return "running (see above)";
        case ServiceStart::failed: return "failed";
    }
    return "?";
}

void report_service(const EngineService* service, const char* state) {
    char detail[2048] = "";
    // A description that needs memory the process no longer has is left out, not the end of it.
    try {
        if (service->describe) service->describe(detail, sizeof detail);
    } catch (const std::bad_alloc&) {
        std::snprintf(detail, sizeof detail, "(no memory to describe it)");
    }
    engine_report("  %-16s %-20s %s", service->name, state, detail);
}

// An allocation the process cannot have inside a service's start, frame step or stop
// (std::bad_alloc: a script holding the address space leaves the engine none) ends that phase
// the way a failed step does: it is reported, the run goes to the shutdown (the journal and
// queued user-file writes saved) and ends with status 1. The engine's own containers of the boot
// and the frame loop are reserved before any script runs.
void report_no_memory(const char* step, const EngineService* service, int frame) {
    if (frame > 0)
        engine_report_error("out of memory in the %s of %s in frame %d: the frame loop stops", step,
                            service ? service->name : "the engine", frame);
    else
        engine_report_error("out of memory in the %s of %s", step, service ? service->name : "the engine");
}

// One service's save or stop: memory it cannot have is reported and fails the run.
void run_ending_step(const char* step, const EngineService* service, void (*step_of)(EngineRun&), EngineRun& run) {
    try {
        step_of(run);
    } catch (const std::bad_alloc&) {
        report_no_memory(step, service, 0);
        run.failed = true;
    }
}

void stop_all(EngineRun& run) {
    for (auto it = g_running.rbegin(); it != g_running.rend(); ++it) {
        g_services_left.store(static_cast<size_t>(g_running.rend() - it) - 1);
        report_service(*it, "stopping");
        run_ending_step("stop", *it, (*it)->stop, run);
    }
    g_running.clear();
}

// The status the program exits with once the shutdown is done: an error's 1 (or the non-zero
// status a script gave os.exit: it said how the run ended), else the script's os.exit status, else
// 128 plus the stop signal's number, else 0.
int exit_status(bool failed, int stop_signal) {
    if (failed) return g_script_exit_status > 0 ? g_script_exit_status : 1;
    if (g_script_exit_status >= 0) return g_script_exit_status;
    return stop_signal ? 128 + stop_signal : 0;
}

// The signals that hold the frame loop's thread where it is once the watchdog has the run: the
// first holds it at once or, inside a stretch the take-over must not find it in (a HoldOff: a
// lock the take-over takes, a queue its saves read), at that stretch's end; the second holds it
// at once wherever it is, sent when the first has not held it within a second.
int hold_signal() { return engine_signal(EngineSignal::hold); }
int hold_at_once_signal() { return engine_signal(EngineSignal::hold_at_once); }

void on_hold_signal(int) { hold_thread_on_signal(false); }
void on_hold_at_once_signal(int) { hold_thread_on_signal(true); }

// The take-over's bound (see take_over_the_run): its status, 1 until the saves are done and then
// the status the run ends with, and the service whose save or stop runs.
volatile sig_atomic_t g_overrun_status = 1;
std::atomic<const EngineService*> g_take_over_at{nullptr};
static_assert(std::atomic<const EngineService*>::is_always_lock_free);

// Appends `text` to line[0, *at) within `capacity` (a signal handler's formatting).
void append_text(char* line, size_t capacity, size_t* at, const char* text) {
    while (*text && *at + 1 < capacity) line[(*at)++] = *text++;
}

// The end of a shutdown without the script that did not finish (a stop waits on what the held
// thread holds): the process ends all the same, with the run's status once the journal and the
// queued writes were saved, else 1.
void on_take_over_overrun(int) {
    char line[256];
    size_t at = 0;
    append_text(line, sizeof line, &at, "engine: the shutdown without the script did not finish in time");
    if (const EngineService* service = g_take_over_at.load()) {
        append_text(line, sizeof line, &at, " (");
        append_text(line, sizeof line, &at, service->name);
        append_text(line, sizeof line, &at, g_overrun_status == 1 ? " was saving" : " was stopping");
        append_text(line, sizeof line, &at, ")");
    }
    append_text(line, sizeof line, &at, ": exiting\n");
    pollfd out{2, POLLOUT, 0};
    if (poll(&out, 1, 100) > 0) {
        ssize_t ignored = write(2, line, at);
        (void)ignored;
    }
    _exit(g_overrun_status);
}

// Arms the take-over's bound: a timer of its own and a signal of its own, so that nothing the
// frame loop's thread did before it was held (the deadline of on_stop, which takes SIGALRM and
// the process's interval timer) moves or ends it. A system without a timer to give takes the
// interval timer.
void arm_take_over_bound(int seconds) {
    struct sigaction overrun {};
    overrun.sa_handler = on_take_over_overrun;
    sigemptyset(&overrun.sa_mask);
    const int bound_signal = engine_signal(EngineSignal::take_over_bound);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = bound_signal;
    timer_t timer{};
    if (sigaction(bound_signal, &overrun, nullptr) == 0 && timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
        itimerspec at{};
        at.it_value.tv_sec = seconds;
        timer_settime(timer, 0, &at, nullptr);
        return;
    }
    sigaction(SIGALRM, &overrun, nullptr);
    itimerval interval{};
    interval.it_value.tv_sec = seconds;
    setitimer(ITIMER_REAL, &interval, nullptr);
}

// Holds the frame loop's thread (see hold_signal); false when it was not held within two seconds.
bool hold_the_script_thread() {
    for (int signal_number : {hold_signal(), hold_at_once_signal()}) {
        pthread_kill(g_script_thread, signal_number);
        for (int i = 0; i < 1000 && !thread_hold_taken(); ++i) host::sleep_ms(1);
        if (thread_hold_taken()) return true;
    }
    return false;
}

// Reports a service's save or stop in the take-over, by its name alone: its description reads
// what the held thread may be changing.
void report_take_over_step(const EngineService* service, const char* step) {
    g_take_over_at.store(service);
    engine_report("  %-16s %s", service->name, step);
}

// Ends the run without the script, from the watchdog's thread, once the frame loop's thread did
// not return in time. The frame loop's thread is held first (a signal whose handler never
// returns), so from here on only this thread runs engine code, and needs nothing that thread may
// hold: the reports are written with write(2) from its own buffer (the held thread may be inside
// a stream's write, with the stream's lock); the thread is held outside the engine's locks and the
// queues the saves read (thread_hold.h). Then, as the normal shutdown: the report of the stop, the
// saves of every service still running (the journal, the queued user-file writes and those of
// `engine.files`), then the stop of every service still running but the one the shutdown was
// stopping when it stuck (and before the shutdown, the script's), in reverse order with their
// reports; a stop whose lock the held thread may hold takes it only if it comes within a bound,
// else leaves that service as it is (reported: the process exits). Not run: the rest of the
// script (on_stop if it had not run, its finalisers), the close of its state (what the state holds
// stays allocated: the process exits), and the report of device objects and interned names left
// over (the state still holds its own). A shutdown that hangs in turn ends the process after a
// further bound, with the run's status once the saves are done (else 1).
[[noreturn]] void take_over_the_run(const char* what, int seconds) {
    engine_reports_stop_waiting();
    arm_take_over_bound(10 + g_watch_stop_seconds.load());
    const bool held = hold_the_script_thread();

    const int signal_number = g_stop_signal;
    if (what)
        engine_report_error("%s did not return within %d s (script.stop_seconds): the engine stops without the "
                            "script's state",
                            what, seconds);
    else
        engine_report_error("the script did not return within %d s of %s (script.stop_seconds; a finaliser or a "
                            "blocking call is out of the interrupt's reach): the engine stops without the script's "
                            "state",
                            seconds, signal_name(signal_number));
    if (!held)
        engine_report_error("the script's thread could not be held: the services stop while it runs");
    else if (thread_held_inside_hold_off())
        engine_report_error("the script's thread was held inside the engine's call it did not leave within a second: "
                            "what that call was changing may be found half-changed");
    if (signal_number && g_services_left.load() == SIZE_MAX) engine_report("stopping on %s", signal_name(signal_number));
    EngineRun* run = g_watched_run.load();
    // Before the run exists nothing has started: the signal's status.
    bool failed = !signal_number;
    if (run) {
        run->script = nullptr;
        run->script_held = true;
        const size_t left = std::min(g_services_left.load(), g_running.size());
        const auto passed_over = [&](const EngineService* service) {
            return left == g_running.size() && service->boot == BootStage::script;
        };
        for (size_t i = left; i-- > 0;) {
            const EngineService* service = g_running[i];
            if (!service->save || passed_over(service)) continue;
            report_take_over_step(service, "saving");
            run_ending_step("save", service, service->save, *run);
        }
        g_overrun_status = exit_status(run->failed || !signal_number, signal_number);
        for (size_t i = left; i-- > 0;) {
            const EngineService* service = g_running[i];
            if (passed_over(service)) continue;
            report_take_over_step(service, "stopping");
            run_ending_step("stop", service, service->stop, *run);
        }
        g_take_over_at.store(nullptr);
        failed = run->failed || !signal_number;
    }
    if (failed)
        engine_report_error("stopped after an error");
    else
        engine_report("shutdown done without the script's state");
    _exit(exit_status(failed, signal_number));
}

void* watchdog_main(void*) {
    for (;;) {
        const uint32_t seen = g_watch.load();
        int64_t deadline = 0;  // none
        const char* what = nullptr;
        int seconds = 0;
        if (seen == 0) {
            if (const int64_t signalled = g_stop_signal_ns.load()) {
                seconds = g_watch_stop_seconds.load();
                deadline = signalled + int64_t{seconds} * 1000000000;
            }
        } else if (seen & 1u) {
            deadline = g_watch_deadline_ns.load();
            what = g_watched_call.load();
            seconds = g_watched_seconds.load();
            if (g_watch.load() != seen) continue;
        }
        const int64_t now = monotonic_ns();
        if (deadline && now >= deadline) {
            uint32_t expected = seen;
            if (g_watch.compare_exchange_strong(expected, kWatchTaken)) take_over_the_run(what, seconds);
            continue;
        }
        if (!deadline) {
            sem_wait(&g_watch_wake);
            continue;
        }
        timespec at{};
        clock_gettime(CLOCK_REALTIME, &at);
        const int64_t wake = int64_t{at.tv_sec} * 1000000000 + at.tv_nsec + (deadline - now);
        at.tv_sec = static_cast<time_t>(wake / 1000000000);
        at.tv_nsec = static_cast<long>(wake % 1000000000);
        sem_timedwait(&g_watch_wake, &at);
    }
}

// Starts the watchdog (its thread hears no signal of its own) and installs the hold signal.
void start_watchdog() {
    g_script_thread = pthread_self();
    sem_init(&g_watch_wake, 0, 0);
    struct sigaction hold {};
    sigemptyset(&hold.sa_mask);
    hold.sa_handler = on_hold_signal;
    sigaction(hold_signal(), &hold, nullptr);
    hold.sa_handler = on_hold_at_once_signal;
    sigaction(hold_at_once_signal(), &hold, nullptr);
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGALRM, hold_signal(), hold_at_once_signal(),
                  engine_signal(EngineSignal::take_over_bound)})
        sigaddset(&blocked, s);
    pthread_sigmask(SIG_BLOCK, &blocked, &before);
    pthread_t thread;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (pthread_create(&thread, &attributes, watchdog_main, nullptr) != 0)
        engine_report_error("cannot start the stop watchdog: a script out of the interrupt's reach can hold the run");
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}  // namespace

const std::vector<const EngineService*>& engine_running_services() { return g_running; }

void engine_set_script_stop_seconds(int seconds) { g_watch_stop_seconds.store(seconds); }

void engine_watch_script_call(int seconds, const char* what) {
    g_watch_deadline_ns.store(monotonic_ns() + int64_t{seconds} * 1000000000);
    g_watched_call.store(what);
    g_watched_seconds.store(seconds);
    move_watch([](uint32_t now) { return now | 1u; });
}

void engine_end_script_watch() {
    move_watch([](uint32_t now) { return (now & 1u) ? now + 1 : now; });
}

void engine_set_interruptible_script(lua_State* L) { g_interruptible_script.store(L); }

int engine_stop_signal() { return g_stop_signal; }

const char* engine_signal_name(int signal_number) { return signal_name(signal_number); }

void engine_arm_script_deadline(int seconds) {
    g_deadline_passed = 0;
    struct sigaction action {};
    action.sa_handler = on_script_deadline;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGALRM, &action, nullptr);
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

bool engine_disarm_script_deadline() {
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    return g_deadline_passed != 0;
}

int g_script_exit_status = -1;

namespace {

// A profile is one engine's at a time: two engines on one profile would each load the same saved
// files and each save over the other's (one run's journal lost with no word said). The lock file
// in the profile is held (an advisory lock, which goes with the process however it ends) from
// before the first service starts to the exit; a second engine finds it held, says which process
// has the profile and does not run. A lock file that cannot be made is reported and the run goes
// on as it would without one.
constexpr const char kProfileLockFile[] = "engine.lock";

// Makes the profile folder and its parents where they are missing.
void make_folders(const std::string& path) {
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1)) {
        mkdir(path.substr(0, at).c_str(), 0755);
        if (at == std::string::npos) break;
    }
}

// False when another engine holds the profile (reported).
bool take_profile_lock(const char* profile) {
    make_folders(profile);
    const std::string path = std::string(profile) + "/" + kProfileLockFile;
    // The lock is truncated and written in place: it is opened without following a symbolic link
    // (a link there would empty the file it names, a career for one) and never waiting, and only
    // a regular file of one name is taken, as the file services take only regular files: a file
    // with a second name (a hard link) is another file's too. What the descriptor opened is what
    // is looked at, so nothing can be put in the file's place between the look and the write.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    struct stat st;
    const bool regular = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || st.st_nlink > 1) {
        const int error = errno;
        struct stat seen;
        const bool link = lstat(path.c_str(), &seen) == 0 && S_ISLNK(seen.st_mode);
        if (fd >= 0) close(fd);
        engine_report_error("cannot open the profile's lock file '%s' (%s): it is left as it is, and another engine "
                            "on this profile would not be noticed",
                            path.c_str(),
                            link             ? "a symbolic link stands there"
                            : fd < 0         ? std::strerror(error)
                            : !regular       ? "it is not a regular file"
                                             : "it is a hard link, a second name of another file");
        return true;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        char holder[32] = "";
        const ssize_t n = pread(fd, holder, sizeof holder - 1, 0);
        holder[n > 0 ? n : 0] = 0;
        holder[std::strspn(holder, "0123456789")] = 0;
        close(fd);
        if (error != EWOULDBLOCK) {
            engine_report_error("cannot lock the profile's lock file '%s' (%s): another engine on this profile "
                                "would not be noticed",
                                path.c_str(), std::strerror(error));
            return true;
        }
        engine_report_error("the profile '%s' is in use by another engine (process %s, lock file '%s'): a profile "
                            "is one engine's at a time, so this one does not run",
                            profile, holder[0] ? holder : "?", path.c_str());
        return false;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    char pid[32];
    const int n = std::snprintf(pid, sizeof pid, "%ld\n", static_cast<long>(getpid()));
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid, static_cast<size_t>(n), 0) != n)
        engine_report_error("cannot write the profile's lock file '%s' (%s)", path.c_str(), std::strerror(errno));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    g_fatal_error_hook = report_fatal;
    g_script_error_reporter = report_script_error;
    start_watchdog();
    install_stop_signals();

    CommandLine line;
    if (int status = parse_command_line(argc, argv, &line)) return status;
    if (host::path_kind(line.script.c_str()) != host::PathKind::file) {
        engine_report_error("cannot open script '%s'", line.script.c_str());
        return 2;
    }

    const std::string data_folder = ENGINE_DATA_DIR;
    load_settings((data_folder + "/" + kSettingsFile).c_str());
    g_config_lookup = setting;  // the language module asks it when it opens
    if (!line.profile.empty()) host::set_user_profile_folder(line.profile.c_str());
    char profile[PathString::kCapacity];
    if (!host::user_profile_folder(profile, sizeof profile)) {
        engine_report_error("there is no profile folder: give one with --profile DIR");
        return 1;
    }
    if (!take_profile_lock(profile)) return 1;
    load_settings((std::string(profile) + "/" + kSettingsFile).c_str());

    report_registries(line.registry_groups);
    const std::vector<const NameHandle*> boot_names = StringPool::instance().alive_names();
    const size_t names_at_boot = boot_names.size();

    EngineRun run{};
    run.data_folder = data_folder.c_str();
    run.profile_folder = profile;
    run.script_path = line.script.c_str();
    run.words = line.words.data();
    run.word_count = static_cast<int32_t>(line.words.size());
    run.script_word = line.script_index;
    run.frames = line.frames;
    run.setting = setting;
    g_watched_run.store(&run);

    // Boot, in order; a service that cannot start stops those started before it. What the boot
    // and the frame loop keep is reserved first: a service that starts the entry script may
    // leave no memory for it.
    const std::vector<const EngineService*> services = services_in_boot_order();
    std::vector<ServiceStart> states;
    std::vector<const EngineService*> steps;
    states.reserve(services.size());
    steps.reserve(services.size());
    g_running.reserve(services.size());
    bool failed = false;
    bool stopped_in_boot = false;
    for (const EngineService* service : services) {
        ServiceStart s = ServiceStart::failed;
        try {
            s = service->start(run);
        } catch (const std::bad_alloc&) {
            report_no_memory("start", service, 0);
            // Started as far as it got: its stop gives back what it took.
            g_running.push_back(service);
            states.push_back(ServiceStart::failed);
            failed = true;
            break;
        }
        if (s == ServiceStart::failed) {
            engine_report_error("%s failed to start: stopping", service->name);
            failed = true;
            break;
        }
        g_running.push_back(service);
        states.push_back(s);
        // A stop signal during the boot: the services after this one do not start, and the run
        // goes to the shutdown of those that did (the journal saved, if it started).
        if (const int signal_number = g_stop_signal; signal_number && states.size() < services.size()) {
            engine_report("the boot stopped on %s after %s started: the services after it do not start",
                          signal_name(signal_number), service->name);
            stopped_in_boot = true;
            break;
        }
    }
    engine_report("services (profile %s):", profile);
    for (size_t i = 0; i < services.size(); ++i) {
        if (i < states.size())
            report_service(services[i], state_text(states[i]));
        else
            engine_report("  %-16s %s", services[i]->name,
                          i == states.size() && !stopped_in_boot ? "failed" : "not started");
    }

    // Frames: each running service's step, in frame order.
    int ran = 0;
    if (!failed) {
        for (const EngineService* s : g_running)
            if (s->frame && s->frame_stage != FrameStage::none) steps.push_back(s);
        // Insertion sort, stable and in place: no buffer is asked for here.
        for (size_t i = 1; i < steps.size(); ++i)
            for (size_t j = i; j > 0 && static_cast<int32_t>(steps[j - 1]->frame_stage) >
                                            static_cast<int32_t>(steps[j]->frame_stage);
                 --j)
                std::swap(steps[j - 1], steps[j]);
        // Headless frames keep the frame rate a display would give them, so the worker threads
        // (user files, journal, input polling) see the time they would in a real run.
        run.dt = kFrameSeconds;
        double next = perf_clock_seconds();
        for (; ran < run.frames && !stop_signalled(run); ++ran) {
            run.frame = ran + 1;
            const EngineService* at = nullptr;
            const char* step = "frame start";
            try {
                for (const EngineService* s : g_running)
                    if (s->begin_frame) {
                        at = s;
                        s->begin_frame(run);
                    }
                step = "frame step";
                for (const EngineService* s : steps) {
                    at = s;
                    s->frame(run);
                    if (stop_signalled(run)) break;
                }
            } catch (const std::bad_alloc&) {
                report_no_memory(step, at, run.frame);
                run.failed = true;
                run.stop_requested = true;
                ++ran;
                break;
            }
            next += kFrameSeconds;
            const double wait = next - perf_clock_seconds();
            if (wait > 0) host::sleep_ms(static_cast<uint32_t>(wait * 1000.0));
        }
    }
    // The frame loop has reached the shutdown (its first report may wait on a full output).
    watch_enter_shutdown();
    if (!failed) engine_report("%d headless frames", ran);
    const int stop_signal = g_stop_signal;
    if (stop_signal) engine_report("stopping on %s", signal_name(stop_signal));

    stop_all(run);
    const int64_t live_device_objects = engine_render_live_objects_after_stop();
    // Left over: names alive now that were alive neither at boot nor once the bring-up was done.
    long long leaked_names = 0;
    try {
        for (const NameHandle* name : StringPool::instance().alive_names())
            if (!std::binary_search(boot_names.begin(), boot_names.end(), name) &&
                !std::binary_search(g_names_after_bring_up.begin(), g_names_after_bring_up.end(), name))
                ++leaked_names;
    } catch (const std::bad_alloc&) {
        leaked_names = -1;  // not counted: no memory for the list
    }
    engine_report("%lld device objects alive; interned names: %zu at boot, %zu held by the class registrations "
                  "until exit, %lld left over",
                  static_cast<long long>(live_device_objects), names_at_boot, g_names_held_by_classes, leaked_names);
    if (failed || g_script_failed || run.failed) {
        engine_report_error("stopped after an error");
        engine_reports_end();
        return exit_status(true, stop_signal);
    }
    engine_report("clean shutdown");
    engine_reports_end();
    return exit_status(false, stop_signal);
}
