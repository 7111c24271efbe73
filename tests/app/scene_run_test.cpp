// The game state, the 3-D scene, animation and effects in the running engine: the game's kernels
// dispatched on the job system's workers in every frame's game step; models loaded from files the
// test writes, posed, animated, skinned and drawn on the headless device; effects and model sets;
// missing and damaged files reported with their paths while the frames go on.
#include <regex>

#include "tests/app/engine_program.h"

namespace {

class SceneRun : public EngineProgram {
protected:
    EngineRun run_script(const std::string& code, const char* frames = "5") {
        write_file(dir_ + "/scene.lua", code);
        return run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/scene.lua"});
    }
    // The number after `label` in the text, from `from` on (-1 when it is not there).
    static long long number_after(const std::string& text, const std::string& label, size_t from = 0) {
        const size_t at = text.find(label, from);
        if (at == std::string::npos) return -1;
        return std::atoll(text.c_str() + at + label.size());
    }
};

TEST_F(SceneRun, TheGameKernelsRunOnTheWorkersInEveryFrame) {
    const EngineRun r = run_script(
        "local world = engine.world\n"
        "local size = TargetTrackState():instance_size()\n"
        "assert(world:add_table('tracks', 16, size, 8))\n"
        "for e = 1, 3 do assert(world:insert('tracks', e, TargetTrackState)) end\n"
        "local jobs = TargetTrackJobs(4)\n"
        "jobs.states = world:table('tracks', TargetTrackState)\n"
        "local list = EntityList() list:append(1) list:append(2) list:append(3)\n"
        "local ok, message = pcall(function() world:add_table('late', 16, 16, 8) end)\n"
        "print('late table: ' .. tostring(ok) .. ' ' .. message)\n"
        "ok, message = pcall(function() return world:table('tracks', NodeTrail) end)\n"
        "print('wrong class: ' .. message)\n"
        "print('workers: ' .. engine.jobs.worker_count .. ' ' .. JobSystem.engine().worker_count)\n"
        "local game_frames = 0\n"
        "function on_game_frame(frame, dt) game_frames = game_frames + 1 jobs:update(list, dt, frame * 1000, engine.jobs) end\n"
        "function on_frame(frame) jobs:wait() if frame == 5 then print('game frames ' .. game_frames) end end\n"
        "function on_stop() jobs = nil collectgarbage() end\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "late table: false");
    EXPECT_HAS(r.out, "add every table before the first table()");
    EXPECT_HAS(r.out, "wrong class: ");
    EXPECT_HAS(r.out, "the table's elements have");
    EXPECT_HAS(r.out, "game frames 5");
    // One submission of three jobs a frame, every job run by a worker: the frame's barrier waits
    // for the workers and never takes their work back.
    const size_t stop = r.out.find("job system       stopping");
    ASSERT_NE(stop, std::string::npos) << r.out;
    const long long workers = number_after(r.out, "job system       stopping");
    EXPECT_GE(workers, 1);
    EXPECT_HAS(r.out, "workers: " + std::to_string(workers) + " " + std::to_string(workers));
    EXPECT_EQ(number_after(r.out, "workers; ", stop), 5) << r.out;
    EXPECT_EQ(number_after(r.out, "submissions, ", stop), 15) << r.out;
    EXPECT_EQ(number_after(r.out, "on the workers, ", stop), 0) << r.out;
    EXPECT_HAS(r.out, "1 component tables, 5 game frames handled");
    // The job system starts before the render device and stops after it.
    EXPECT_LT(r.out.find("job system       running"), r.out.find("render device    running"));
    EXPECT_LT(r.out.find("render device    stopping"), r.out.find("job system       stopping"));
    EXPECT_EQ(r.err, "");
}

TEST_F(SceneRun, AFailingGameFrameHandlerStopsTheFramesWithAnError) {
    const EngineRun r = run_script("function on_game_frame(frame) if frame == 2 then error('no pitch') end end\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.err, "no pitch");
    EXPECT_HAS(r.err, "the game frame handler failed in frame 2");
    EXPECT_HAS(r.out, "2 headless frames");
}

}  // namespace
