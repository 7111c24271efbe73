// Model sets in the running engine: a set made by a script over the engine's device, resource
// registry and job system loads its models, textures and data files from the data, places the
// instances of its instance file, runs its frame jobs on the workers in every frame's animation
// step and is drawn over the back buffer in the scene frame, one instanced draw for its part.
#include "tests/app/scene_files.h"

namespace {

constexpr const char* kPlaceStand =
    "local setup = { kinds = { base = { { name = 'alpha', model = 'base', width = 4, height = 4,\n"
    "                                     variants = { red = { 'red', 'red', 'skin' } } } } } }\n"
    "local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil,\n"
    "                              'stand', setup, 3, false)\n"
    "local loaded = false\n"
    "function on_frame(frame)\n"
    "  if not loaded and set:finish_loading() then loaded = true print('loaded in frame ' .. frame) end\n"
    "end\n"
    "function on_stop() set:release_gpu() set = nil collectgarbage() end\n";


class ModelSetRun : public SceneRun {};

// The set loads in the first frame's script step; from the next frame on, each frame's animation
// step hands its jobs to the workers and the scene frame draws the base part's triangle once for
// all seven instances, with the engine's model-set shaders.
TEST_F(ModelSetRun, AModelSetIsPlacedAndDrawnEveryFrame) {
    write_stand();
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kPlaceStand, "4", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "loaded in frame 1");
    ASSERT_EQ(frames.size(), 4u) << r.out;
    for (size_t f = 0; f < frames.size(); ++f) {
        std::vector<std::string> draws;
        std::stringstream in(frames[f]);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("Draw", 0) == 0) draws.push_back(line);
        if (f == 0) {
            EXPECT_TRUE(draws.empty()) << frames[f];
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << "frame " << f + 1 << "\n" << frames[f];
        EXPECT_EQ(draws[0], "DrawIndexedInstanced 0 3 vs vs crowd base ps ps crowd instances 7 v0 0 0 0");
        EXPECT_LT(frames[f].find("ClearRenderTargetView"), frames[f].find("DrawIndexedInstanced")) << frames[f];
    }
    EXPECT_HAS(r.out, "model sets       stopping             0 sets, 1 run and 1 draws in the last frame; 3 set frames, 3 draws in all");
    // The set's jobs ran on the workers, none on the frame's thread.
    const size_t stop = r.out.find("job system       stopping");
    ASSERT_NE(stop, std::string::npos) << r.out;
    EXPECT_GE(number_after(r.out, "workers; ", stop), 3) << r.out;
    EXPECT_EQ(number_after(r.out, "on the workers, ", stop), 0) << r.out;
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// A set whose model file is missing is reported with the path and never finishes loading; the
// frames go on without its draws.
TEST_F(ModelSetRun, AModelSetWithoutItsModelIsReportedAndNotDrawn) {
    write_stand();
    std::system(("rm -f '" + data_file("models/crowd/base") + "'").c_str());
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kPlaceStand, "3", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "models/crowd/base' cannot be read");
    EXPECT_LACKS(r.out, "loaded in frame");
    ASSERT_EQ(frames.size(), 3u);
    for (const std::string& calls : frames) EXPECT_LACKS(calls, "DrawIndexedInstanced");
    EXPECT_HAS(r.out, "0 set frames, 0 draws in all");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// A script holding every worker of the engine's job system with job tickets (claimed, never
// submitted) is refused one more ticket with a script error naming the workers, and the set's
// frame jobs, which find no worker to hand their runners to, run on the frame's thread: the set
// is drawn every frame as before.
TEST_F(ModelSetRun, AModelSetRunsItsJobsHereWhileScriptTicketsHoldEveryWorker) {
    write_stand();
    std::vector<std::string> frames;
    const std::string script = std::string(kPlaceStand) +
                               "held = {}\n"
                               "local jobs = JobSystem.engine()\n"
                               "for i = 1, jobs.worker_count do held[i] = ScriptJobTicket() held[i]:claim(jobs) end\n"
                               "print('one more: ' .. select(2, pcall(ScriptJobTicket().claim, ScriptJobTicket(), jobs)))\n";
    const EngineRun r = run_captured(script, "4", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "one more: ScriptJobTicket: every worker of the job system (");
    ASSERT_EQ(frames.size(), 4u) << r.out;
    for (size_t f = 1; f < frames.size(); ++f)
        EXPECT_HAS(frames[f], "DrawIndexedInstanced 0 3 vs vs crowd base ps ps crowd instances 7 v0 0 0 0");
    const size_t stop = r.out.find("job system       stopping");
    ASSERT_NE(stop, std::string::npos) << r.out;
    EXPECT_EQ(number_after(r.out, "workers; ", stop), 0) << "nothing was submitted\n" << r.out;
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

}  // namespace
