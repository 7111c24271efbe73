// SIGINT, SIGTERM and SIGHUP sent to the engine while it runs frames, or while a script never
// returns: the frame loop stops (a running script is interrupted) and the normal shutdown runs,
// so the script's on_stop, the journal and the user file store finish their work. A reader of the
// engine's output that goes away ends nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "host/testing/http_server.h"
#include "script/binding/engine_signals.h"
#include "tests/app/engine_program.h"

namespace {

// A fresh profile whose script gets its stop time of one second (and the case's own settings),
// and the case's script after the lines every case shares: `mark()` leaves a file saying the loop was reached, `stopped()` (the
// script's on_stop) one saying on_stop ran; `folder` is the test's folder, the script's argument.
void write_stop_case(const std::string& dir, const std::string& script, const std::string& settings = "") {
    const std::string profile = dir + "/profile";
    std::system(("rm -rf '" + profile + "' '" + dir + "/in_loop' '" + dir + "/stopped'").c_str());
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.stop_seconds = 1\n" + settings);
    write_file(dir + "/case.lua",
               "local folder = ...\n"
               "function mark() local f = io.open(folder .. '/in_loop', 'w') f:close() end\n"
               "function stopped() local f = io.open(folder .. '/stopped', 'w') f:write('on_stop ran') f:close() end\n"
               "on_stop = stopped\n" +
                   script + "\n");
}

// Waits until the path exists or the process has ended; true when the path exists.
bool wait_for_file(const std::string& path, pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (exists(path)) return true;
        if (process_ended(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(EngineProgram, StopSignalsDuringFramesRunTheNormalShutdown) {
    struct Case {
        int signal_number;
        const char* name;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        const std::string profile = dir_ + "/" + c.name;
        // The script marks the third frame, then keeps running frames until the signal stops it;
        // its on_stop leaves a second mark.
        write_file(dir_ + "/frames.lua",
                   "local folder = ...\n"
                   "function on_frame(frame)\n"
                   "  if frame == 3 then local f = io.open(folder .. '/in_frames', 'w') f:close() end\n"
                   "end\n"
                   "function on_stop() local f = io.open(folder .. '/stopped', 'w') f:write('on_stop ran') f:close() end\n");
        std::remove((dir_ + "/in_frames").c_str());
        std::remove((dir_ + "/stopped").c_str());
        const pid_t pid = start({"--frames", "1000000", "--profile", profile, dir_ + "/frames.lua", dir_});
        ASSERT_GT(pid, 0);
        const bool in_frames = wait_for_file(dir_ + "/in_frames", pid);
        EXPECT_TRUE(in_frames) << c.name;
        kill(pid, in_frames ? c.signal_number : SIGKILL);
        const EngineRun r = finish(pid);
        ASSERT_TRUE(in_frames) << r.out << r.err;

        EXPECT_EQ(r.status, 128 + c.signal_number) << r.out << r.err;
        EXPECT_HAS(r.out, std::string("stopping on ") + c.name);
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_HAS(r.out, "event journal    stopping");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
        EXPECT_LACKS(r.out, "1000000 headless frames");
        EXPECT_EQ(read_file(dir_ + "/stopped"), "on_stop ran") << c.name;
        EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf")) << c.name;
    }
}

// A frame handler or a main chunk that never returns is interrupted by the first signal: it raises
// "interrupted" (its own pcall cannot keep it), and the run shuts down as after any stop signal.
// So is one whose garbage the budget collects on schedule over and over (live data half its
// budget, garbage made in a loop, with or without setting its own hook every time): the scheduled
// collections and the putting back of the script's hook neither undo nor hold up the stop.
TEST_F(EngineProgram, AStopSignalInterruptsAScriptThatNeverReturns) {
    struct Case {
        const char* what;
        const char* loop;  // the script's endless part, after it marks that it is in it
        const char* reported;
        const char* settings = "";
    };
    // Live data of half the budget, then garbage made in the loop (every string is new: equal
    // strings would be one object, and no garbage).
#define GARBAGE_LOOP(BODY)                                                                   \
    "live = {}\n"                                                                            \
    "while collectgarbage('count') < 32 * 1024 do live[#live + 1] = {#live} end\n"           \
    "function on_frame()\n"                                                                  \
    "  for i = 1, 2048 do local s = string.rep('g', 65536) .. i end\n"                       \
    "  mark()\n"                                                                             \
    "  local n = 0\n"                                                                        \
    "  while true do " BODY " end\n"                                                         \
    "end"
    const Case cases[] = {
        {"frame handler", "function on_frame() mark() while true do end end", "the frame handler was interrupted in frame 1"},
        {"frame handler catching errors", "function on_frame() mark() while true do pcall(function() while true do end end) end end",
         "the frame handler was interrupted in frame 1"},
        {"main chunk", "mark() while true do end", "the entry script was interrupted"},
        {"frame handler making garbage", GARBAGE_LOOP("n = n + 1 local s = string.rep('g', 65536) .. n"),
         "the frame handler was interrupted in frame 1", "script.memory_mb = 64\n"},
        {"frame handler making garbage and setting its hook",
         GARBAGE_LOOP("n = n + 1 debug.sethook(function() end, 'c', 100) local s = string.rep('g', 65536) .. n"),
         "the frame handler was interrupted in frame 1", "script.memory_mb = 64\n"},
    };
#undef GARBAGE_LOOP
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string profile = dir_ + "/profile";
        std::system(("rm -rf '" + profile + "' '" + dir_ + "/in_loop' '" + dir_ + "/stopped'").c_str());
        if (*c.settings) {
            mkdir(profile.c_str(), 0755);
            write_file(profile + "/settings.cfg", c.settings);
        }
        write_file(dir_ + "/endless.lua",
                   "local folder = ...\n"
                   "function mark() local f = io.open(folder .. '/in_loop', 'w') f:close() end\n"
                   "function on_stop() local f = io.open(folder .. '/stopped', 'w') f:write('on_stop ran') f:close() end\n" +
                       std::string(c.loop) + "\n");
        const pid_t pid = start({"--frames", "1000000", "--profile", profile, dir_ + "/endless.lua", dir_});
        ASSERT_GT(pid, 0);
        const bool in_loop = wait_for_file(dir_ + "/in_loop", pid);
        kill(pid, in_loop ? SIGINT : SIGKILL);
        const EngineRun r = finish(pid);
        ASSERT_TRUE(in_loop) << r.out << r.err;
        EXPECT_EQ(r.status, 128 + SIGINT) << r.out << r.err;
        EXPECT_HAS(r.out, c.reported);
        EXPECT_HAS(r.out + r.err, "interrupted");
        EXPECT_LACKS(r.out + r.err, "not enough memory");
        EXPECT_HAS(r.out, "stopping on SIGINT");
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
        EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf"));
        // The main chunk's state is gone with it; a frame handler's state runs on_stop.
        if (std::string(c.what) != "main chunk") {
            EXPECT_EQ(read_file(dir_ + "/stopped"), "on_stop ran");
        }
    }
}

// Scripts that would keep the run from its shutdown: their own hooks and error handlers cannot
// undo an interrupt, an on_stop that never returns is interrupted after script.stop_seconds and
// the shutdown goes on, and os.exit ends the frame loop and runs the usual shutdown (on_stop
// included) before the program exits with the script's status. In every case the journal is
// saved. A case with a signal sends it once the script has marked that it is in its loop.
TEST_F(EngineProgram, ScriptsCannotKeepTheRunFromItsShutdown) {
    struct Case {
        const char* what;
        const char* script;    // after `mark()` and an on_stop that leaves its mark are defined
        int signal_number;     // 0: none is sent
        int status;
        const char* reported;  // on the output or the error output
        bool on_stop_ran;
    };
    const Case cases[] = {
        {"an xpcall handler that loops",
         "function on_frame() mark() while true do xpcall(function() while true do end end, "
         "function() while true do end end) end end",
         SIGINT, 128 + SIGINT, "the frame handler was interrupted in frame 1", true},
        {"a script that clears its hook in a loop",
         "function on_frame() mark() while true do debug.sethook() end end", SIGINT, 128 + SIGINT,
         "the frame handler was interrupted in frame 1", true},
        {"a script that sets its own hook in a loop",
         "function on_frame() mark() while true do debug.sethook(function() end, 'c', 1) end end", SIGTERM,
         128 + SIGTERM, "the frame handler was interrupted in frame 1", true},
        {"an on_stop that never returns", "mark() function on_stop() while true do end end", 0, 1,
         "on_stop did not return within 1 s (script.stop_seconds)", false},
        {"an on_stop that never returns after a signal",
         "function on_frame() mark() end function on_stop() while true do pcall(function() while true do end end) end end",
         SIGTERM, 1, "on_stop did not return within 1 s", false},
        {"os.exit in the frame handler", "function on_frame(frame) if frame == 2 then mark() os.exit(3) end end", 0, 3,
         "the script called os.exit(3) in the frame handler", true},
        {"os.exit under the script's own pcall", "mark() pcall(os.exit, 7) print('went on after os.exit')", 0, 7,
         "the script called os.exit(7) in the entry script", true},
        {"os.exit(true) in on_stop", "mark() function on_stop() stopped() os.exit(true) end", SIGINT, 0,
         "the script called os.exit(0) in on_stop", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string profile = dir_ + "/profile";
        write_stop_case(dir_, c.script);
        const pid_t pid = start({"--frames", c.signal_number ? "1000000" : "3", "--profile", profile,
                                 dir_ + "/case.lua", dir_});
        ASSERT_GT(pid, 0);
        const bool in_loop = wait_for_file(dir_ + "/in_loop", pid);
        if (c.signal_number) kill(pid, in_loop ? c.signal_number : SIGKILL);
        const EngineRun r = finish(pid);
        ASSERT_TRUE(in_loop) << r.out << r.err;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_HAS(r.out + r.err, c.reported);
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf"));
        EXPECT_LACKS(r.out, "went on after os.exit");
        EXPECT_EQ(exists(dir_ + "/stopped"), c.on_stop_ran);
        if (c.status == 0 || c.status > 128) {
            EXPECT_SHUTDOWN(r, kCleanShutdown);
        }
    }
}

// The text without its lines that are exactly `line` (a finaliser's endless writes).
std::string without_lines(const std::string& text, const std::string& line) {
    std::string kept;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        if (text.compare(at, end - at, line) != 0) kept.append(text, at, end - at + 1);
        at = end + 1;
    }
    return kept;
}

// Where a case's engine writes: both outputs to files, or one or both into a pipe that nobody
// reads (a paused terminal, a pager that stopped): a write to it waits for good once it is full.
// `stdout_filled`: standard output goes to such a pipe, which the test fills once the script has
// marked (the script's last lines still in the stream's buffer, the script itself not waiting).
enum class Output { files, stdout_unread, both_unread, stdout_filled };

// Fills the pipe's buffer with kFill bytes: its writer then waits until a reader drains it.
constexpr char kFill = '\x01';

void fill_pipe(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const std::string block(4096, kFill);
    while (write(fd, block.data(), block.size()) > 0) {
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
}

// What the interrupt cannot reach: a finaliser (the script machine runs it with hooks off) or a
// call that blocks. The first stop signal, or the stop time of the state's close, still ends the
// run in its time (script.stop_seconds = 1): the watchdog holds the script where it is, says so,
// saves the journal and the queued writes, stops the other services and exits with the signal's
// status (1 when no signal stopped the run). It needs nothing the held thread may hold: held inside
// a write to a stream (a finaliser writing to io.stderr or io.stdout, a print that waits on an
// output nobody reads) it keeps that stream's lock, inside a web request the HTTP client's queue.
// A script's own open of a FIFO, for reading or writing, or a require of one, is refused at once
// and the run goes on to an ordinary stop.
TEST_F(EngineProgram, AStopSignalEndsTheRunWhateverTheScriptIsDoing) {
    struct Case {
        const char* what;
        const char* script;  // after mark(), the finalisers' makers, queue_saves() and an on_stop that leaves its mark
        int signal_number;   // 0: none is sent
        int status;
        const char* reported;  // on the output or the error output (not looked for where nobody reads it)
        const char* ended;     // the run's last report line
        bool on_stop_ran;
        bool stdin_never_gives = false;  // the engine's input is a FIFO nobody writes
        Output output = Output::files;
        bool saves = false;  // queue_saves() ran: its writes are on disk
    };
    constexpr const char* kWithout = "shutdown done without the script's state";
    constexpr const char* kNotReturned = "the script did not return within 1 s of SIGTERM";
    const Case cases[] = {
        {"a finaliser that loops during the run",
         "function on_frame(frame) if frame == 2 then looping(true) collectgarbage() end end", SIGTERM, 128 + SIGTERM,
         kNotReturned, kWithout, false},
        {"a finaliser that loops at the state's close after a signal",
         "kept = looping(false) function on_frame() mark() end", SIGTERM, 128 + SIGTERM,
         "the script state's close (its finalisers) did not return within 1 s", kWithout, true},
        {"a finaliser that loops at the state's close after the frames", "kept = looping(false) mark()", 0, 1,
         "the script state's close (its finalisers) did not return within 1 s", "stopped after an error", true},
        {"a finaliser that loops in on_stop's garbage after a signal",
         "function on_frame() mark() end function on_stop() stopped() looping(false) collectgarbage() end", SIGTERM,
         128 + SIGTERM, "on_stop did not return within 2 s", kWithout, true},
        {"a read of an input that never comes", "function on_frame() mark() io.read() end", SIGTERM, 128 + SIGTERM,
         kNotReturned, kWithout, false, true},
        {"an on_game_frame that never returns",
         "function on_game_frame(frame) if frame == 2 then mark() while true do end end end", SIGTERM, 128 + SIGTERM,
         "the game frame handler was interrupted in frame 2", "clean shutdown", true},
        {"an on_frame lookup that never returns",
         "setmetatable(_G, {__index = function(t, k) if k == 'on_frame' then mark() while true do end end end})",
         SIGTERM, 128 + SIGTERM, "the entry script's on_frame lookup was interrupted", "clean shutdown", true},
        {"io.open of a FIFO",
         "print(io.open(folder .. '/fifo', 'r')) print(io.open(folder .. '/fifo', 'w')) function on_frame() mark() end",
         SIGTERM, 128 + SIGTERM, "is a FIFO, not a regular file", "clean shutdown", true},
        {"require of a FIFO",
         "package.path = folder .. '/?' print(pcall(require, 'fifo')) function on_frame() mark() end", SIGTERM,
         128 + SIGTERM, "error loading module 'fifo' from file", "clean shutdown", true},
        {"a finaliser that writes to io.stderr for ever",
         "function on_frame(frame) if frame == 2 then queue_saves() writing(io.stderr) collectgarbage() end end",
         SIGTERM, 128 + SIGTERM, kNotReturned, kWithout, false, false, Output::files, true},
        {"a finaliser that writes to io.stdout for ever",
         "function on_frame(frame) if frame == 2 then queue_saves() writing(io.stdout) collectgarbage() end end",
         SIGTERM, 128 + SIGTERM, kNotReturned, kWithout, false, false, Output::files, true},
        {"a finaliser that makes web requests for ever",
         "function on_frame(frame) if frame == 2 then queue_saves() requesting() collectgarbage() end end", SIGTERM,
         128 + SIGTERM, kNotReturned, kWithout, false, false, Output::files, true},
        {"a print that waits on an output nobody reads",
         "function on_frame(frame) if frame == 2 then queue_saves() mark() while true do print(('p'):rep(100)) end end end",
         SIGTERM, 128 + SIGTERM, kNotReturned, nullptr, false, false, Output::stdout_unread, true},
        {"the engine's output filled while nobody reads it, the script's last line still buffered",
         "io.stdout:setvbuf('full', 65536)\n"
         "function on_frame(frame) if frame == 2 then queue_saves() print('buffered') mark() end end",
         SIGTERM, 128 + SIGTERM, nullptr, nullptr, true, false, Output::stdout_filled, true},
        {"a print that waits on the engine's whole output, which nobody reads",
         "function on_frame(frame) if frame == 2 then queue_saves() mark() while true do print(('p'):rep(100)) end end end",
         SIGTERM, 128 + SIGTERM, nullptr, nullptr, false, false, Output::both_unread, true},
    };
    host::testing::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string profile = dir_ + "/profile";
        std::system(("rm -f '" + dir_ + "/fifo'").c_str());
        ASSERT_EQ(mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
        // looping(mark_it): a value whose finaliser never returns (after marking, when asked);
        // writing(stream) and requesting(): values whose finalisers mark and then write to the
        // stream, or make web requests, for ever; queue_saves() queues a user file's save and an
        // engine.files write, whose handles it keeps.
        write_stop_case(dir_, std::string("function looping(mark_it)\n"
                                          "  local u = newproxy(true)\n"
                                          "  getmetatable(u).__gc = function() if mark_it then mark() end while true do end end\n"
                                          "  return u\n"
                                          "end\n"
                                          "function writing(stream)\n"
                                          "  local u = newproxy(true)\n"
                                          "  getmetatable(u).__gc = function() mark() while true do stream:write('finaliser writing\\n') end end\n"
                                          "  return u\n"
                                          "end\n"
                                          "function requesting()\n"
                                          "  local u = newproxy(true)\n"
                                          "  getmetatable(u).__gc = function()\n"
                                          "    mark()\n"
                                          "    local n = 0\n"
                                          "    while true do n = n + 1 TextRequest(PeerEndpoint()):send('request ' .. n) end\n"
                                          "  end\n"
                                          "  return u\n"
                                          "end\n"
                                          "function queue_saves()\n"
                                          "  local d = UserFileDescriptor()\n"
                                          "  d.folder, d.file = 'kept', 'queued'\n"
                                          "  saves = {engine.user_files:write(engine.user, d, UserFileBytes('queued before the stop'), nil,\n"
                                          "                                  UserFileBytes(), true),\n"
                                          "           engine.files:write('queued.bin', UserFileBytes('queued before the stop'))}\n"
                                          "end\n") +
                                  c.script,
                        "online.web_url = " + server.url("/api/") + "\n");
        if (c.output == Output::stdout_filled) {
            // An earlier run's journal: this run's journal loads it without a report, so no report
            // of the frames is left waiting on the filled output when the signal comes.
            write_file(dir_ + "/first.lua", "\n");
            ASSERT_EQ(run({"--frames", "1", "--profile", profile, dir_ + "/first.lua"}).status, 0);
        }
        const std::string fifo = dir_ + "/fifo";
        // The pipe nobody reads: its reading end stays open in this process until the engine ends.
        int unread[2] = {-1, -1};
        if (c.output != Output::files) {
            ASSERT_EQ(pipe(unread), 0);
        }
        const pid_t pid = start({"--frames", c.signal_number ? "1000000" : "3", "--profile", profile,
                                 dir_ + "/case.lua", dir_},
                                kEngineExecutable, [&] {
                                    if (c.output != Output::files) {
                                        dup2(unread[1], 1);
                                        if (c.output == Output::both_unread) dup2(unread[1], 2);
                                        close(unread[0]);
                                        close(unread[1]);
                                    }
                                    if (!c.stdin_never_gives) return;
                                    // Held open for writing by the engine itself: a read waits for ever.
                                    const int in = open(fifo.c_str(), O_RDWR);
                                    dup2(in, 0);
                                });
        ASSERT_GT(pid, 0);
        if (unread[1] >= 0 && c.output != Output::stdout_filled) close(unread[1]);
        const bool in_loop = wait_for_file(dir_ + "/in_loop", pid);
        if (c.output == Output::stdout_filled) {
            fill_pipe(unread[1]);
            close(unread[1]);
        }
        // Past the last mark the script is in its loop or its read for good.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (c.signal_number) kill(pid, in_loop ? c.signal_number : SIGKILL);
        bool timed_out = false;
        EngineRun r = finish_within(pid, 30, &timed_out);
        if (unread[0] >= 0) close(unread[0]);
        r.out = without_lines(r.out, "finaliser writing");
        r.err = without_lines(r.err, "finaliser writing");
        EXPECT_FALSE(timed_out) << r.out << r.err;
        ASSERT_TRUE(in_loop) << r.out << r.err;
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        // What nobody reads is not there to look at: the saves on disk say what the shutdown did.
        const bool out_read = c.output == Output::files, err_read = c.output != Output::both_unread;
        if (c.output == Output::stdout_filled) {
            // The frame loop stopped and the usual shutdown ran, no watchdog: only its reports were
            // left out.
            EXPECT_LACKS(r.err, "did not return");
        }
        const std::string seen = (out_read ? r.out : "") + (err_read ? r.err : "");
        if (c.reported) {
            EXPECT_HAS(seen, c.reported);
        }
        if (c.ended) {
            EXPECT_HAS(seen, c.ended);
        }
        if (out_read) {
            EXPECT_HAS(r.out, "journal saved: 1 runs");
            EXPECT_HAS(r.out, "event journal    stopping");
            EXPECT_HAS(r.out, "user file store  stopping");
            if (c.signal_number) {
                EXPECT_HAS(r.out, "stopping on SIGTERM");
            }
        }
        EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf"));
        if (c.saves) {
            EXPECT_TRUE(exists(profile + "/saves/game/kept/queued.usf"));
            EXPECT_EQ(read_file(profile + "/files/queued.bin"), "queued before the stop");
        }
        EXPECT_EQ(exists(dir_ + "/stopped"), c.on_stop_ran);
    }
}

// Where in the boot a stop signal came, as the run reports it: while the services started, during
// the script's bring-up (the state made, the engine table published), or in the entry script.
enum class BootStage { services, bring_up, entry_script, unknown };

BootStage boot_stage_reported(const std::string& out) {
    if (out.find("the boot stopped on SIGTERM after ") != std::string::npos) return BootStage::services;
    if (out.find("the script's bring-up was stopped on SIGTERM") != std::string::npos) return BootStage::bring_up;
    if (out.find("the entry script was interrupted") != std::string::npos) return BootStage::entry_script;
    return BootStage::unknown;
}

// An engine started with both outputs on pipes this process reads. A pipe filled before the start
// holds the engine's first write to it until the pipe is read: the engine waits there, at a known
// step of its boot, for as long as the test likes.
struct BootRun {
    pid_t pid = -1;
    int out = -1, err = -1;
};

BootRun start_boot(const std::vector<std::string>& args, bool fill_out, bool fill_err) {
    int out[2], err[2];
    BootRun run;
    if (pipe(out) != 0 || pipe(err) != 0) return run;
    if (fill_out) fill_pipe(out[1]);
    if (fill_err) fill_pipe(err[1]);
    run.pid = start_on_pipes(args, out, err);
    run.out = out[0];
    run.err = err[0];
    return run;
}

// True once the engine's main thread waits in a write(2) to descriptor `fd` (system call 1 in
// /proc/<pid>/syscall), within a minute.
bool wait_writing(pid_t pid, int fd) {
    const std::string wanted = "1 0x" + std::to_string(fd) + " ";
    for (int i = 0; i < 12000; ++i) {
        if (read_file("/proc/" + std::to_string(pid) + "/syscall").rfind(wanted, 0) == 0) return true;
        usleep(5000);
    }
    return false;
}

// Reads both outputs to their ends (the test's filling dropped) and waits for the engine; sends
// SIGTERM once `marker` came on the output, or `delay_us` after its first line came (neither
// given: the caller has sent it).
EngineRun finish_boot(BootRun& run, const char* marker = nullptr, int delay_us = -1) {
    EngineRun r;
    bool signalled = !marker && delay_us < 0;
    pollfd fds[2] = {{run.out, POLLIN, 0}, {run.err, POLLIN, 0}};
    std::string* texts[2] = {&r.out, &r.err};
    for (int open_fds = 2; open_fds > 0;) {
        if (poll(fds, 2, 60000) <= 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
                continue;
            }
            for (ssize_t k = 0; k < n; ++k)
                if (buffer[k] != kFill) texts[i]->push_back(buffer[k]);
        }
        if (!signalled && ((marker && r.out.find(marker) != std::string::npos) ||
                           (delay_us >= 0 && r.out.find('\n') != std::string::npos))) {
            if (delay_us > 0) usleep(static_cast<useconds_t>(delay_us));
            kill(run.pid, SIGTERM);
            signalled = true;
        }
    }
    if (!signalled) kill(run.pid, SIGKILL);
    int status = 0;
    waitpid(run.pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// A stop signal at any moment of the boot ends it promptly, with the orderly shutdown of what
// started and the signal's status: while the services start the rest do not start; during the
// script's bring-up (before the entry script; the interrupt there was the bring-up's failure,
// status 1) the entry script does not run; from the entry script's first instruction on it is
// interrupted (one that came before the state existed reached no script, and only the watchdog
// ended the run, 5 s later). The entry script never returns. Each stage is met for certain by
// holding the engine at a write it makes there (its first line, which comes before the services
// start; the struct kinds file's failure, reported while the engine table is published) or by a
// line the entry script prints; besides, signals at delays of the first 30 ms after the first line
// meet whatever stage they meet, which the run reports.
TEST_F(EngineProgram, AStopSignalAtAnyMomentOfTheBootEndsItInOrder) {
    write_file(dir_ + "/endless.lua", "print('the entry script runs') io.stdout:flush() while true do end\n");
    struct Case {
        const char* what;
        BootStage stage;  // unknown: the one the delay meets
        bool fill_out = false, fill_err = false;
        const char* marker = nullptr;
        int delay_us = -1;
    };
    const Case cases[] = {
        {"at the first line, before the services start", BootStage::services, true},
        {"at the struct kinds file's report, in the bring-up", BootStage::bring_up, false, true},
        {"at the entry script's first line", BootStage::entry_script, false, false, "the entry script runs"},
        {"0 ms after the first line", BootStage::unknown, false, false, nullptr, 0},
        {"10 ms after the first line", BootStage::unknown, false, false, nullptr, 10000},
        {"20 ms after the first line", BootStage::unknown, false, false, nullptr, 20000},
        {"30 ms after the first line", BootStage::unknown, false, false, nullptr, 30000},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("SIGTERM ") + c.what);
        const std::string profile = dir_ + "/profile" + std::to_string(runs++);
        mkdir(profile.c_str(), 0755);
        mkdir((profile + "/data").c_str(), 0755);
        mkdir((profile + "/data/scripts").c_str(), 0755);
        write_file(profile + "/data/scripts/struct_kinds.lua", "error('no kinds here')\n");
        BootRun run = start_boot({"--frames", "1000000", "--profile", profile, dir_ + "/endless.lua"}, c.fill_out,
                                 c.fill_err);
        ASSERT_GT(run.pid, 0);
        const bool held = !(c.fill_out || c.fill_err) || wait_writing(run.pid, c.fill_out ? 1 : 2);
        if (c.fill_out || c.fill_err) kill(run.pid, held ? SIGTERM : SIGKILL);
        const EngineRun r = finish_boot(run, c.marker, c.delay_us);
        ASSERT_TRUE(held) << r.out << r.err;
        const BootStage stage = boot_stage_reported(r.out);
        EXPECT_NE(stage, BootStage::unknown) << r.out << r.err;
        if (c.stage != BootStage::unknown) {
            EXPECT_EQ(stage, c.stage) << r.out << r.err;
        }
        EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
        EXPECT_HAS(r.out, "stopping on SIGTERM");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
        // Nothing failed and no watchdog had to end the run (the entry script's interrupt is its
        // script error, "interrupted"; the struct kinds file's failure is reported).
        EXPECT_LACKS(r.err, "cannot be published");
        EXPECT_LACKS(r.out + r.err, "did not return");
        EXPECT_HAS(r.out, "engine: 0 headless frames");
        // What started is stopped; the journal, once it started, is saved.
        if (r.out.find("event journal    running") != std::string::npos) {
            EXPECT_HAS(r.out, "journal saved: 1 runs");
            EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf"));
        }
    }
}

// The engine's output read through a pipe whose reader leaves early (`engine | head -1`): the
// writes fail, and the run still ends normally with its journal saved.
TEST_F(EngineProgram, AReaderThatLeavesTheOutputPipeEndsNothing) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);  // the reader is gone before the engine writes
    const std::string profile = dir_ + "/profile";
    write_file(dir_ + "/talk.lua", "function on_frame(frame) print('frame ' .. frame) end\n");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        const int e = open((dir_ + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(e, 2);
        execl(kEngineExecutable, kEngineExecutable, "--frames", "3", "--profile", profile.c_str(),
              (dir_ + "/talk.lua").c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf")) << read_file(dir_ + "/stderr.txt");
}

// The take-over's second hold holds the frame loop's thread wherever it is, also once a data chunk
// ran: every run runs the struct kinds file as one at its bring-up, and the chunk's deadline timer
// took the second hold's signal, its handler (which returns) in the hold's place for the whole
// process, so a thread that the first hold did not reach went on beside the saves and stops. Here
// the thread gets the second hold's signal in a loop of the script's that takes no lock (it is
// there once its mark is renamed into place); the stop signal then finds it held: the watchdog
// saves and stops without the script, and nothing of the script runs after the hold.
TEST_F(EngineProgram, TheSecondHoldHoldsTheFrameThreadAfterADataChunkRan) {
    write_stop_case(dir_, "function on_frame(frame)\n"
                          "  if frame < 3 then return end\n"
                          "  local f = io.open(folder .. '/in_loop.new', 'w') f:close()\n"
                          "  os.rename(folder .. '/in_loop.new', folder .. '/in_loop')\n"
                          "  local n = 0\n"
                          "  while true do n = n + 1 end\n"
                          "end\n");
    const std::string profile = dir_ + "/profile";
    const pid_t pid = start({"--frames", "1000000", "--profile", profile, dir_ + "/case.lua", dir_});
    ASSERT_GT(pid, 0);
    const bool in_loop = wait_for_file(dir_ + "/in_loop", pid);
    // The frame loop's thread is the engine's first, whose id is the process's.
    if (in_loop) syscall(SYS_tgkill, pid, pid, engine_signal(EngineSignal::hold_at_once));
    kill(pid, in_loop ? SIGTERM : SIGKILL);
    bool timed_out = false;
    const EngineRun r = finish_within(pid, 60, &timed_out);
    ASSERT_TRUE(in_loop) << r.out << r.err;
    EXPECT_FALSE(timed_out) << r.out << r.err;
    EXPECT_HAS(r.out, "struct registry  running              2 struct kinds");
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.out << r.err;
    EXPECT_HAS(r.err, "the script did not return within 1 s of SIGTERM");
    EXPECT_LACKS(r.err, "could not be held");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_HAS(r.out, "shutdown done without the script's state");
    // Held in its loop: the interrupt never ran, nor did on_stop.
    EXPECT_LACKS(r.out + r.err, "interrupted");
    EXPECT_FALSE(exists(dir_ + "/stopped"));
}

}  // namespace
