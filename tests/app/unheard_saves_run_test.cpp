// Saves through the user file store and the file service (engine.files) that fail where no script
// hears of it: a request the script dropped while the run went on, one the collector freed, one
// started as the script stops. Both services follow one rule: a failed save that no poll of its
// request asked after ends the run with status 1, whenever the collector frees the request and
// whatever signal stopped the run; a failure the script polled is its own to handle.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/app/engine_program.h"

namespace {

// Every save goes to a name where a folder stands, so each fails. "dropped" keeps no reference to
// its request, "collected" has the collector free it at once, "unpolled" keeps it and never polls
// it, "polled" polls it until it ends; "at_stop" saves in on_stop (through engine.files it then
// waits, polling only a second, working save queued behind the first, until both have been
// handled; the store's shutdown finishes its saves itself). The run stops once the user file
// store has no work left and the polled request, if any, has ended; with "forever" it runs until
// a signal stops it, after marking the profile.
constexpr const char* kScript = R"(
local service, how, forever = ...
local function save(name)
  local bytes = UserFileBytes(string.rep("x", 300))
  if service == "user_file" then
    local d = UserFileDescriptor()
    d.folder, d.file = "lost", name
    return engine.user_files:write(engine.user, d, bytes, nil, UserFileBytes(), true)
  end
  return engine.files:write("lost/" .. name .. ".bin", bytes)
end
local kept, polled
if how == "dropped" then save("run") end
if how == "collected" then save("run") collectgarbage() collectgarbage() end
if how == "unpolled" then kept = save("run") end
if how == "polled" then polled = save("run") end
function on_frame(frame)
  if polled and polled:update(0) then print("polled " .. polled:state()) polled = nil end
  if forever then
    if frame == 3 then io.open(engine.user_files_folder .. "/../../running", "w"):close() end
    return
  end
  if not polled and not engine.user_files:busy() and frame >= 3 then engine.stop() end
end
function on_stop()
  if how ~= "at_stop" then return end
  kept = save("stop")
  if service == "user_file" then return end
  local after = save("after")
  local until_time = os.clock() + 30
  while not after:update(0) and os.clock() < until_time do end
  print("after " .. after:state())
end
)";

class UnheardSaves : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        write_file(dir_ + "/saves.lua", kScript);
        for (const char* folder : {"/profile/saves/game/lost/run.usf", "/profile/saves/game/lost/stop.usf",
                                   "/profile/files/lost/run.bin", "/profile/files/lost/stop.bin"})
            ASSERT_EQ(std::system(("mkdir -p '" + dir_ + folder + "'").c_str()), 0);
    }
    static std::string lost_message(const std::string& service) {
        return (service == "user_file" ? "user file store" : "file service") +
               std::string(": 1 save failed with no one left to hear of it; the run ends with an error");
    }
};

TEST_F(UnheardSaves, AFailedSaveNoPollAskedAfterEndsTheRunWithStatusOne) {
    const struct {
        const char* service;
        const char* how;
        int status;
    } cases[] = {
        {"user_file", "dropped", 1}, {"user_file", "collected", 1}, {"user_file", "unpolled", 1},
        {"user_file", "at_stop", 1}, {"user_file", "polled", 0},    {"files", "unpolled", 1},
        {"files", "at_stop", 1},     {"files", "polled", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.how);
        const EngineRun r = run({"--frames", "600", "--profile", dir_ + "/profile", dir_ + "/saves.lua", c.service, c.how});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        const std::string file = std::string(c.service) == "user_file"
                                     ? std::string("/profile/saves/game/lost/") + (c.how == std::string("at_stop") ? "stop.usf" : "run.usf")
                                     : std::string("/profile/files/lost/") + (c.how == std::string("at_stop") ? "stop.bin" : "run.bin");
        EXPECT_HAS(r.err, dir_ + file + "' failed");
        if (c.status == 1) {
            EXPECT_HAS(r.err, lost_message(c.service));
        } else {
            EXPECT_HAS(r.out, "polled 2\n");
            EXPECT_LACKS(r.err, "with no one left to hear of it");
            EXPECT_SHUTDOWN(r, kCleanShutdown);
        }
        if (c.how == std::string("at_stop") && std::string(c.service) == "files") {
            EXPECT_HAS(r.out, "after 3\n");
        }
    }
}

// A stop signal runs the same shutdown: a save that then fails unheard outranks the signal's own
// status (128 plus its number), and the run ends with status 1.
TEST_F(UnheardSaves, AFailedSaveAtTheShutdownOfASignalledRunEndsItWithStatusOne) {
    for (const char* service : {"user_file", "files"}) {
        SCOPED_TRACE(service);
        const std::string mark = dir_ + "/profile/running";
        std::remove(mark.c_str());
        const pid_t pid =
            start({"--frames", "1000000", "--profile", dir_ + "/profile", dir_ + "/saves.lua", service, "at_stop", "1"});
        ASSERT_GT(pid, 0);
        bool running = false;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             !running && std::chrono::steady_clock::now() < until;) {
            running = exists(mark);
            if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        kill(pid, running ? SIGTERM : SIGKILL);
        const EngineRun r = finish(pid);
        ASSERT_TRUE(running) << r.out << r.err;
        EXPECT_HAS(r.out, "stopping on SIGTERM");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_HAS(r.err, lost_message(service));
    }
}

}  // namespace
