// Saves through the user file store and the file service (engine.files) that fail where no script
// hears of it: a request the script dropped while the run went on, one the collector freed, one
// started as the script stops, one refused for a full queue. Requests the script still holds as
// its state closes are carried out. Both services follow one rule: a failed save that no poll of its
// request asked after ends the run with status 1, whenever the collector frees the request and
// whatever signal stopped the run; a failure the script polled is its own to handle.
#include <signal.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/app/engine_program.h"

namespace {

// Every save goes to a name where a folder stands, so each fails. "dropped" keeps no reference to
// its request, "collected" has the collector free it at once, "unpolled" keeps it and never polls
// it, "polled" polls it until it ends; "at_stop" saves in on_stop (through engine.files it then
// waits, polling only a second, working save queued behind the first, until both have been
// handled; the store's shutdown finishes its saves itself). "held_at_stop" and "held_at_the_end"
// save in on_stop and in the frame that stops the run, with 32 working saves of engine.files
// beside it, every request kept in a table as the state closes. "refused" makes more saves to
// working names than the queue has room for (20 to the user file store, 70 to engine.files) with
// the collector held, and drops them; "refused_polled" keeps them and asks each for its state.
// "exit" drops its save and ends the run with os.exit(3).
// The run stops once the user file store has no work left and the polled request, if any, has
// ended; with "forever" it runs until a signal stops it, after marking the profile.
constexpr const char* kScript = R"(
local service, how, forever = ...
local function save(name, folder, text)
  local bytes = UserFileBytes(text or string.rep("x", 300))
  if service == "user_file" then
    local d = UserFileDescriptor()
    d.folder, d.file = folder or "lost", name
    return engine.user_files:write(engine.user, d, bytes, nil, UserFileBytes(), true)
  end
  return engine.files:write((folder or "lost") .. "/" .. name .. ".bin", bytes)
end
local kept, polled, refused
local function hold()
  kept = {save("stop")}
  for i = 1, 32 do kept[#kept + 1] = engine.files:write("held/" .. i .. ".bin", UserFileBytes("held " .. i)) end
end
if how == "dropped" or how == "exit" then save("run") end
if how == "collected" then save("run") collectgarbage() collectgarbage() end
if how == "unpolled" then kept = save("run") end
if how == "polled" then polled = save("run") end
if how == "refused" or how == "refused_polled" then
  collectgarbage("stop")
  refused = {}
  for i = 1, service == "user_file" and 20 or 70 do refused[i] = save("f" .. i, "burst", "burst " .. i) end
  if how == "refused" then refused = nil end
  collectgarbage("restart")
end
function on_frame(frame)
  if polled and polled:update(0) then print("polled " .. polled:state()) polled = nil end
  if refused and frame == 1 then for _, r in ipairs(refused) do r:state() end end
  if forever then
    if frame == 3 then io.open(engine.user_files_folder .. "/../../running", "w"):close() end
    return
  end
  if not polled and not engine.user_files:busy() and frame >= 3 then
    if how == "held_at_the_end" then hold() end
    if how == "exit" then os.exit(3) end
    engine.stop()
  end
end
function on_stop()
  if how == "held_at_stop" then hold() end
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
    static std::string lost_message(const std::string& service, int lost = 1) {
        return (service == "user_file" ? "user file store" : "file service") + std::string(": ") +
               std::to_string(lost) + (lost == 1 ? " save" : " saves") +
               " failed with no one left to hear of it; the run ends with an error";
    }
    // How many files a folder of the profile holds.
    size_t files_in(const std::string& folder) const {
        size_t n = 0;
        for (const std::string& line : lines_of(dir_ + "/profile/" + folder)) n += !line.empty();
        return n;
    }
    std::vector<std::string> lines_of(const std::string& folder) const {
        const std::string list = dir_ + "/listing.txt";
        std::system(("ls '" + folder + "' > '" + list + "' 2>/dev/null").c_str());
        std::vector<std::string> lines;
        std::istringstream in(read_file(list));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

TEST_F(UnheardSaves, AFailedSaveNoPollAskedAfterEndsTheRunWithStatusOne) {
    const struct {
        const char* service;
        const char* how;
        int status;
        int lost;            // the saves the closing line counts (0: none)
        const char* report;  // what the error output says of the failed or refused save
    } cases[] = {
        {"user_file", "dropped", 1, 1, "/profile/saves/game/lost/run.usf' failed"},
        {"user_file", "collected", 1, 1, "/profile/saves/game/lost/run.usf' failed"},
        {"user_file", "unpolled", 1, 1, "/profile/saves/game/lost/run.usf' failed"},
        {"user_file", "at_stop", 1, 1, "/profile/saves/game/lost/stop.usf' failed"},
        {"user_file", "polled", 0, 0, "/profile/saves/game/lost/run.usf' failed"},
        {"files", "unpolled", 1, 1, "/profile/files/lost/run.bin' failed"},
        {"files", "at_stop", 1, 1, "/profile/files/lost/stop.bin' failed"},
        {"files", "polled", 0, 0, "/profile/files/lost/run.bin' failed"},
        // Requests the script still holds as its state closes are carried out, not cancelled: the
        // 32 working saves are written and the failing one heard of by nobody.
        {"files", "held_at_stop", 1, 1, "/profile/files/lost/stop.bin' failed"},
        {"files", "held_at_the_end", 1, 1, "/profile/files/lost/stop.bin' failed"},
        // A save refused for a full queue is lost: unheard when no poll asked after it.
        {"user_file", "refused", 1, 4, "user file store: the save of 'burst/f17' is refused (16 requests are already waiting)"},
        {"files", "refused", 1, 6, "/profile/files/burst/f65.bin' is refused (64 requests are already waiting)"},
        {"files", "refused_polled", 0, 0, "/profile/files/burst/f70.bin' is refused (64 requests are already waiting)"},
        // A script's own exit status wins over the 1 of a failed save no poll heard of.
        {"user_file", "exit", 3, 1, "/profile/saves/game/lost/run.usf' failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.service) + " " + c.how);
        std::system(("rm -rf '" + dir_ + "/profile/files/held' '" + dir_ + "/profile/saves/game/burst'").c_str());
        const EngineRun r = run({"--frames", "600", "--profile", dir_ + "/profile", dir_ + "/saves.lua", c.service, c.how});
        EXPECT_EQ(r.status, c.status) << r.out << r.err;
        EXPECT_HAS(r.err, c.report);
        if (c.lost > 0) {
            EXPECT_HAS(r.err, lost_message(c.service, c.lost));
        } else {
            EXPECT_LACKS(r.err, "with no one left to hear of it");
            EXPECT_SHUTDOWN(r, kCleanShutdown);
        }
        if (std::string(c.how) == "polled") {
            EXPECT_HAS(r.out, "polled 2\n");
        }
        if (c.how == std::string("at_stop") && std::string(c.service) == "files") {
            EXPECT_HAS(r.out, "after 3\n");
        }
        if (std::string(c.how).rfind("held", 0) == 0) {
            EXPECT_EQ(files_in("files/held"), 32u) << r.err;
        }
        if (std::string(c.how) == "refused" && std::string(c.service) == "user_file") {
            EXPECT_EQ(files_in("saves/game/burst"), 16u) << "the queued saves are written";
        }
    }
}

// A stop signal runs the same shutdown: a save that then fails unheard outranks the signal's own
// status (128 plus its number), and the run ends with status 1.
TEST_F(UnheardSaves, AFailedSaveAtTheShutdownOfASignalledRunEndsItWithStatusOne) {
    const std::pair<const char*, const char*> cases[] = {
        {"user_file", "at_stop"}, {"files", "at_stop"}, {"files", "held_at_stop"}};
    for (const auto& [service, how] : cases) {
        SCOPED_TRACE(std::string(service) + " " + how);
        const std::string mark = dir_ + "/profile/running";
        std::remove(mark.c_str());
        const pid_t pid =
            start({"--frames", "1000000", "--profile", dir_ + "/profile", dir_ + "/saves.lua", service, how, "1"});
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
        if (std::string(how) == "held_at_stop") {
            EXPECT_EQ(files_in("files/held"), 32u) << "held saves are written under the signal too";
        }
    }
}

}  // namespace
