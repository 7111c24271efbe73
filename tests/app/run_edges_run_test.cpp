// The edges of a run: a saved journal that cannot be read is kept as it is (the run ends with an
// error instead of saving over the earlier runs); a profile is one engine's at a time; an os.exit
// from a finaliser as the script state closes gives the exit status; the script's global handlers
// are looked up in protected mode, so a lookup that raises or needs memory the script has taken is
// a script error and never the end of the engine.
#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/app/engine_program.h"

namespace {

// Waits until the file holds `text` or the process has ended; true when it does.
bool wait_for_text(const std::string& path, const std::string& text, pid_t pid) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        if (read_file(path).find(text) != std::string::npos) return true;
        if (process_ended(pid)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A saved journal too large for the journal to read (an earlier run's file with bytes added): the
// file is left byte for byte as it was, the boot and the stop say so, and the run ends with
// status 1; once the file is readable again the next run adds to the earlier runs.
TEST_F(EngineProgram, ASavedJournalThatCannotBeReadIsKeptAndTheRunEndsWithAnError) {
    const std::string profile = dir_ + "/profile";
    const std::string journal = profile + "/saves/game/events/events.usf";
    write_file(dir_ + "/run.lua", "print('ran')\n");
    const std::vector<std::string> args{"--frames", "1", "--profile", profile, dir_ + "/run.lua"};
    ASSERT_EQ(run(args).status, 0);
    const std::string saved = read_file(journal);
    ASSERT_FALSE(saved.empty());
    const std::string grown = saved + std::string(3 << 20, '\0');  // past the journal's 2 MiB
    write_file(journal, grown);

    const EngineRun r = run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_HAS(r.out, "ran");
    EXPECT_HAS(r.err, "saved journal '" + journal + "' cannot be read (result 0x8000001): it is left as it is");
    EXPECT_HAS(r.err, "the saved journal '" + journal + "' was not read, so it is kept as it was");
    EXPECT_LACKS(r.out, "journal saved");
    EXPECT_LACKS(r.err, "starts fresh");
    EXPECT_TRUE(read_file(journal) == grown) << "the saved journal was changed";
    EXPECT_FALSE(exists(journal + ".tmp"));

    write_file(journal, saved);
    const EngineRun again = run(args);
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_HAS(again.out, "journal saved: 2 runs");
}

// A second engine started on a profile another engine is running on says so (naming the first's
// process) and does not run: it neither runs its script nor saves, so the first's journal and the
// next run's count every run that did run. Once the first has ended, the profile is free again.
TEST_F(EngineProgram, ASecondEngineOnAProfileInUseIsReportedAndDoesNotRun) {
    const std::string profile = dir_ + "/profile";
    write_file(dir_ + "/first.lua",
               "function on_frame(frame) if frame == 2 then print('first is running') io.stdout:flush() end end\n");
    write_file(dir_ + "/second.lua", "print('second ran')\n");
    const pid_t first = start({"--frames", "1000000", "--profile", profile, dir_ + "/first.lua"});
    ASSERT_GT(first, 0);
    const bool running = wait_for_text(dir_ + "/stdout.txt", "first is running", first);
    const std::string out = dir_ + "/stdout.txt", err = dir_ + "/stderr.txt";
    const std::string first_out = dir_ + "/first_stdout.txt";
    if (running) {
        // The fixture's output files are the second run's from here on.
        ASSERT_EQ(rename(out.c_str(), first_out.c_str()), 0);
        const EngineRun second = run({"--frames", "1", "--profile", profile, dir_ + "/second.lua"});
        EXPECT_EQ(second.status, 1) << second.out << second.err;
        EXPECT_HAS(second.err, "the profile '" + profile + "' is in use by another engine (process " +
                                   std::to_string(first) + ", lock file '" + profile + "/engine.lock')");
        EXPECT_LACKS(second.out, "second ran");
        EXPECT_LACKS(second.out, "journal saved");
    }
    kill(first, running ? SIGINT : SIGKILL);
    int status = 0;
    waitpid(first, &status, 0);
    ASSERT_TRUE(running) << read_file(out) << read_file(err);
    EXPECT_HAS(read_file(first_out), "journal saved: 1 runs");

    const EngineRun third = run({"--frames", "1", "--profile", profile, dir_ + "/second.lua"});
    EXPECT_EQ(third.status, 0) << third.out << third.err;
    EXPECT_HAS(third.out, "second ran");
    EXPECT_HAS(third.out, "journal saved: 2 runs");
}

// os.exit from a finaliser that runs only as the state closes (its value is held to the end): the
// program exits with that status after the usual shutdown, and says so.
TEST_F(EngineProgram, AnExitFromAFinaliserAsTheStateClosesGivesTheStatus) {
    write_file(dir_ + "/exit.lua", R"lua(
kept = newproxy(true)
getmetatable(kept).__gc = function() os.exit(4) end
print('held')
)lua");
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/exit.lua"});
    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_HAS(r.out, "held");
    EXPECT_HAS(r.out, "the script called os.exit(4) in a finaliser as the script state closed");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The globals' lookups of on_frame and on_stop through a metatable that raises (a strict-globals
// script that defines neither): each is a script error naming the global, the run stops, the
// journal is saved and the run ends with status 1.
TEST_F(EngineProgram, AHandlerLookupThatRaisesIsAScriptError) {
    write_file(dir_ + "/strict.lua", R"lua(
setmetatable(_G, {__index = function(_, name) error('undefined global ' .. tostring(name), 2) end})
print('strict')
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/strict.lua"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_HAS(r.out, "strict");
    EXPECT_HAS(r.err, "undefined global on_frame");
    // Which frame handler's look comes first to find no memory depends on what the state's
    // bring-up left interned; the shutdown's look for on_stop always does.
    EXPECT_HAS(r.err, "on_stop could not be looked up: the shutdown goes on without it");
    EXPECT_HAS(r.err, "undefined global on_stop");
    EXPECT_HAS(r.err, "on_stop could not be looked up: the shutdown goes on without it");
    EXPECT_LACKS(r.err, "panic");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
}

// An entry script that takes its whole budget and holds it, defining no handler: the engine keeps
// the names of the handlers it looks up from the state's start, so its looks need no memory and
// the run goes on through its frames to a clean shutdown with the journal saved.
TEST_F(EngineProgram, AnEntryScriptHoldingItsWholeBudgetGoesOn) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 16\n");
    // Everything the filling needs is made first; the small tables take the last bytes.
    write_file(dir_ + "/full.lua", R"lua(
local fine = {}
for i = 1, 200000 do fine[i] = false end
hoard = {fine}
local n, i = 1, 0
local function coarse() while true do n = n + 1; hoard[n] = {} end end
local function small() while true do i = i + 1; fine[i] = {} end end
pcall(coarse)
pcall(small)
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", profile, dir_ + "/full.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "3 headless frames");
    EXPECT_LACKS(r.err, "not enough memory");
    EXPECT_LACKS(r.err, "panic");
    EXPECT_LACKS(r.err, "fatal error");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_HAS(r.out, "clean shutdown");
}

}  // namespace
