#pragma once
// Runs of the engine executable over a temporary folder: the fixture every engine-run test file
// shares. `run` starts the engine with the arguments and gives its exit status and output.
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>


// Programs and folders of this build, compiled into engine_paths.cpp alone so that the other test
// files do not depend on where the build lives.
extern const char kEngineExecutable[];
extern const char kMakeShaderSet[];
extern const char kEngineDataDir[];

struct EngineRun {
    int status = -1;
    std::string out, err;
};

// In a new process: the program of the build with the arguments in place of this one (status 127
// when it cannot start).
[[noreturn]] inline void exec_program(const char* program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program, argv.data());
    _exit(127);
}

// Starts the engine with its standard output and error on the write ends of the two pipes (made
// by the caller, who may fill them first) and returns its process id; the write ends are closed
// here, the read ends stay the caller's. `in_child` runs in the new process just before the start.
inline pid_t start_on_pipes(const std::vector<std::string>& args, const int out[2], const int err[2],
                            const std::function<void()>& in_child = nullptr) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
        if (in_child) in_child();
        exec_program(kEngineExecutable, args);
    }
    close(out[1]);
    close(err[1]);
    return pid;
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Lines a script that checks what keeps an object alive starts with: `held` keeps its values
// weakly; `sweep()` runs collections enough for a chain of views to let go of their owners (a
// view's hold goes a collection after the view); `alive(name)` says whether held[name] is there.
inline constexpr const char kHoldingPrelude[] = R"(
local held = setmetatable({}, {__mode = "v"})
local function sweep() for _ = 1, 6 do collectgarbage() end end
local function alive(name) return tostring(held[name] ~= nil) end
)";

// The number printed after `label` in the output (-1 when missing).
inline double figure_after(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    return at == std::string::npos ? -1.0 : std::stod(out.substr(at + label.size()));
}

inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A script prelude defining peak_mb(): the process's peak virtual size in MiB, for runs that
// bound how far a loop of native allocations grows the process.
inline constexpr const char kPeakMbLua[] = R"lua(
local function peak_mb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmPeak:%s*(%d+)")
    if kb then return tonumber(kb) / 1024 end
  end
end
)lua";

// A script prelude defining rss_mb(): the process's resident size in MiB, for runs that bound
// what a loop of allocations keeps.
inline constexpr const char kRssMbLua[] = R"lua(
local function rss_mb()
  for line in io.lines("/proc/self/status") do
    local kb = line:match("^VmRSS:%s*(%d+)")
    if kb then return tonumber(kb) / 1024 end
  end
end
)lua";

// Whether the resident size measures what a run keeps: the checkers' allocators keep freed
// blocks in a quarantine the resident size counts, so the checked builds leave growth figures out.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kMeasuresGrowth = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kMeasuresGrowth = false;
#else
inline constexpr bool kMeasuresGrowth = true;
#endif
#else
inline constexpr bool kMeasuresGrowth = true;
#endif

// Single steps of the collector (a step multiplier of 1: a step in the finaliser phase calls one
// finaliser) until `done()`, then the script heap filled to 8 bytes below the next step's
// threshold, which a step leaves 1 KiB (the collector's step size) above the heap's size: the
// next allocation the engine makes for the script runs that step, and the next pending finaliser.
// (The check comes before an allocation, so that is the call's second allocation. With `at`,
// 'second' or 'first', the filling is exact whatever the fill table's growth takes, and with
// 'first' a last slot of a table of its own, which allocates without a check, then takes the heap
// past the threshold: the call's first allocation runs the step.)
inline constexpr const char kPrimeCollector[] = R"lua(
local function prime_collector(done, at)
  collectgarbage('setpause', 1000) collectgarbage('setstepmul', 1)
  local steps = 0
  while not done() and steps < 200000 do collectgarbage('step', 0) steps = steps + 1 end
  local threshold = collectgarbage('count') * 1024 + 1024
  -- The tables the last steps fill are made before the filling counts the heap.
  local past = at == 'first' and {} or false
  local tail = at and {false, past} or nil
  -- The string buffer grows first, so the filling allocates nothing else.
  local fill = tail and {('w'):rep(300), tail} or {('w'):rep(300)}
  while collectgarbage('count') * 1024 + 128 < threshold do fill[#fill + 1] = {} end
  local left = threshold - collectgarbage('count') * 1024
  local last = ('q'):rep(left - 25 - 8)  -- a string of n characters takes 25 + n bytes
  if tail then tail[1] = last else fill[#fill + 1] = last end
  if past then past[1] = true end
  return fill
end
local function restore_collector() collectgarbage('setpause', 200) collectgarbage('setstepmul', 200) end
)lua";

// Whether the child has ended, looked at without reaping it: its number stays its own until the
// caller waits for it, so a signal the caller sends after this never reaches a process that was
// handed the number since (a test run as root could end another test's engine).
inline bool process_ended(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

class EngineProgram : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/engine_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    // Runs the engine with the arguments; its output goes to files of the temporary folder.
    EngineRun run(const std::vector<std::string>& args) { return run_program(kEngineExecutable, args); }

    // Runs the script for one frame; fails the test when the engine does not end cleanly.
    EngineRun run_one_frame(const std::string& body) {
        write_file(dir_ + "/case.lua", body);
        EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/case.lua"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }

    // Runs `code` for `frames` frames over the profile folder, whose settings file holds `settings`
    // (the user's own settings, over the data's).
    EngineRun run_with_settings(const std::string& settings, const std::string& code, int frames) {
        const std::string profile = dir_ + "/profile";
        mkdir(profile.c_str(), 0755);
        write_file(profile + "/settings.cfg", settings);
        write_file(dir_ + "/script.lua", code);
        return run({"--frames", std::to_string(frames), "--profile", profile, dir_ + "/script.lua"});
    }

    // Runs a program of the build the same way.
    EngineRun run_program(const char* program, const std::vector<std::string>& args) {
        return finish(start(args, program));
    }

    // Starts the engine (or another program of the build) with the arguments and returns at once
    // (its process id); `finish` waits for it and gives what `run` gives. `in_child` runs in the
    // new process just before the program starts (limits, signal dispositions).
    pid_t start(const std::vector<std::string>& args, const char* program = kEngineExecutable,
                const std::function<void()>& in_child = nullptr) {
        const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
        const pid_t pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (in_child) in_child();
            exec_program(program, args);
        }
        return pid;
    }

    // Runs the engine as run does, but kills it when it has not ended within `seconds` (a run that
    // would wait for ever, as on a FIFO, fails the test instead of holding the suite); `timed_out`
    // then says so and the status is 137.
    EngineRun run_within(const std::vector<std::string>& args, int seconds, bool* timed_out) {
        return finish_within(start(args), seconds, timed_out);
    }

    // Waits for a started process as finish does, but kills it when it has not ended within
    // `seconds`; `timed_out` then says so and the status is 137.
    EngineRun finish_within(pid_t pid, int seconds, bool* timed_out) {
        *timed_out = true;
        for (int waited = 0; waited < seconds * 50 && *timed_out; ++waited) {
            // Looked at, not reaped: finish waits for it.
            if (process_ended(pid)) *timed_out = false;
            else usleep(20000);
        }
        if (*timed_out) kill(pid, SIGKILL);
        return finish(pid);
    }

    EngineRun finish(pid_t pid) {
        const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
        EngineRun r;
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = read_file(out);
        r.err = read_file(err);
        return r;
    }

    std::string dir_;
};

#define EXPECT_HAS(text, part) \
    EXPECT_NE((text).find(part), std::string::npos) << "missing: " << (part) << "\nin:\n" << (text)
#define EXPECT_LACKS(text, part) \
    EXPECT_EQ((text).find(part), std::string::npos) << "unexpected: " << (part) << "\nin:\n" << (text)

// What a run's shutdown is checked for: the report lines that say it released everything it
// made, and an error output left empty.
enum ShutdownCheck : unsigned {
    kDevicesReleased = 1u << 0,  // "0 device objects alive"
    kNamesReleased = 1u << 1,    // no interned name left over
    kCleanShutdown = 1u << 2,    // the closing "clean shutdown"
    kNoErrors = 1u << 3,         // nothing on the error output
};

inline void expect_shutdown(const EngineRun& r, unsigned checks) {
    if (checks & kDevicesReleased) {
        EXPECT_HAS(r.out, "0 device objects alive");
    }
    if (checks & kNamesReleased) {
        EXPECT_HAS(r.out, " 0 left over");
    }
    if (checks & kCleanShutdown) {
        EXPECT_HAS(r.out, "clean shutdown");
    }
    if (checks & kNoErrors) {
        EXPECT_EQ(r.err, "");
    }
}

// The shutdown checks of a run, reported at the line that asks for them.
#define EXPECT_SHUTDOWN(run, checks)     \
    do {                                 \
        SCOPED_TRACE("shutdown checks"); \
        expect_shutdown((run), (checks)); \
    } while (0)
