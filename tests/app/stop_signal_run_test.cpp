// SIGINT and SIGTERM sent to the engine while it runs frames: the frame loop stops and the normal
// shutdown runs, so the script's on_stop, the journal and the user file store finish their work.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/app/engine_program.h"

namespace {

// Waits until the path exists or the process has ended; true when the path exists.
bool wait_for_file(const std::string& path, pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (exists(path)) return true;
        if (waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(EngineProgram, StopSignalsDuringFramesRunTheNormalShutdown) {
    struct Case {
        int signal_number;
        const char* name;
    };
    for (const Case c : {Case{SIGINT, "SIGINT"}, Case{SIGTERM, "SIGTERM"}}) {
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
        EXPECT_HAS(r.out, "clean shutdown");
        EXPECT_LACKS(r.out, "1000000 headless frames");
        EXPECT_EQ(read_file(dir_ + "/stopped"), "on_stop ran") << c.name;
        EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf")) << c.name;
    }
}

}  // namespace
