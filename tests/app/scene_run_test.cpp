// The game state, the 3-D scene, animation and effects in the running engine: the game's kernels
// dispatched on the job system's workers in every frame's game step; models loaded from files the
// test writes, posed, animated, skinned and drawn on the headless device; effects and model sets;
// missing and damaged files reported with their paths while the frames go on.
#include <regex>

#include "tests/app/scene_files.h"

namespace {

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
    EXPECT_HAS(r.out, "NodeTrail is 192 bytes, the table's elements ");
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

// The model file becomes a render object of the scene; every frame its visibility job runs on the
// workers against the main view (frame 4 leaves out what frame 3's script hid), and the headless
// device's capture holds one frame per present, each with one clear of the back buffer.
TEST_F(SceneRun, AModelFilePlacedInTheSceneIsCulledEveryFrame) {
    write_data("models/triangle.mdl", triangle_model());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(
        "local m = ModelObject(engine.scene, nil)\n"
        "m.model_name = 'models/triangle.mdl'\n"
        "m:set_visible(true)\n"
        "local parent = Matrix4()\n"
        "function on_frame(frame, dt)\n"
        "  m:update(dt, parent)\n"
        "  if frame == 3 then m:set_visible(false) end\n"
        "  if frame == 4 then m:set_visible(true) end\n"
        "end\n"
        "function on_stop() m:release() m = nil collectgarbage() end\n",
        "6", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "3-D scene        running              1 models, 1 render objects, 0 frames");
    EXPECT_HAS(r.out, "0 models, 0 render objects, 6 frames; in view: 1 in the last, 5 in all");
    EXPECT_HAS(r.out, "0 models left out");
    ASSERT_EQ(frames.size(), 6u) << r.out;
    for (const std::string& calls : frames) {
        const size_t clear = calls.find("ClearRenderTargetView");
        EXPECT_NE(clear, std::string::npos) << calls;
        EXPECT_EQ(calls.find("ClearRenderTargetView", clear + 1), std::string::npos) << calls;
    }
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

// The run's set of files already reported is bounded: a script naming ever new missing files keeps
// 4,096 of them (about 1 MB) instead of every one. A file reported while the set had room is not
// reported again; one past the bound is, each time it is asked for anew.
TEST_F(SceneRun, TheFilesReportedOnceAreBounded) {
    const EngineRun r = run_script(R"(
local parent = Matrix4()
local objects = {}
local function ask(first, last)
  for i = first, last do
    local a = ModelObject(engine.scene, nil) a.model_name = 'models/absent-' .. i .. '.mdl' a:set_visible(true)
    a:update(0.01, parent)
    objects[#objects + 1] = a
  end
end
function on_frame(frame, dt)
  if frame == 1 then ask(1, 5000) end
  if frame == 10 then objects = {} collectgarbage() ask(1, 2) ask(4096, 4097) ask(5000, 5000) end
end
)",
                                   "20");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto reports = [&](int i) {
        const std::string line = "/models/absent-" + std::to_string(i) + ".mdl' cannot be read";
        size_t n = 0;
        for (size_t at = r.err.find(line); at != std::string::npos; at = r.err.find(line, at + 1)) ++n;
        return n;
    };
    for (int kept : {1, 2, 4096}) EXPECT_EQ(reports(kept), 1u) << kept;
    for (int past : {4097, 5000}) EXPECT_EQ(reports(past), 2u) << past;
    EXPECT_EQ(reports(4999), 1u);
}

TEST_F(SceneRun, MissingAndDamagedModelFilesAreReportedAndLeftOut) {
    std::string damaged = triangle_model();
    damaged.resize(200);  // the tables point past the end
    write_data("models/damaged.mdl", damaged);
    const EngineRun r = run_script(
        "local a = ModelObject(engine.scene, nil) a.model_name = 'models/missing.mdl' a:set_visible(true)\n"
        "local b = ModelObject(engine.scene, nil) b.model_name = 'models/damaged.mdl' b:set_visible(true)\n"
        "local parent = Matrix4()\n"
        "function on_frame(frame, dt) a:update(dt, parent) b:update(dt, parent) end\n",
        "3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "models/missing.mdl' cannot be read");
    EXPECT_HAS(r.err, "models/damaged.mdl' is not a model file");
    EXPECT_HAS(r.out, "3 headless frames");
    EXPECT_HAS(r.out, "3 frames; in view: 0 in the last, 0 in all; 0 draws in the last, 0 in all; 2 models left out");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
}

}  // namespace
