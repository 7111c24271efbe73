// The sky in the running engine: a sky feature a script gives a time of day is created in the
// first scene frame and draws its passes there every frame (the device's call log shows them),
// recomputing its lookup tables only when the sun or the haze changes; a sky without a time of
// day, or one the script has dropped, draws nothing.
#include "tests/app/scene_files.h"

namespace {

// The sky's draws and dispatches of a frame, in order: the pixel shader's name for each draw
// ("layer", "composite", ...), "dispatch" for each dispatch.
std::vector<std::string> sky_work(const std::string& calls) {
    std::vector<std::string> out;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ps ps sky ");
        if (line.rfind("Draw ", 0) == 0 && at != std::string::npos) out.push_back(line.substr(at + 11));
        else if (line.rfind("Dispatch ", 0) == 0) out.push_back("dispatch");
    }
    return out;
}

using Work = std::vector<std::string>;
const Work kFirstFrame = {"layer",    "dispatch",  "dispatch", "dispatch",           "dispatch",
                          "transmittance", "dispatch", "view", "quarter atmosphere", "composite"};
const Work kSteadyFrame = {"layer", "quarter atmosphere", "composite"};

TEST_F(SceneRun, ASkyWithATimeOfDayIsCreatedAndDrawnInTheSceneFrame) {
    const struct {
        const char* label;
        const char* frame_code;  // run in the script's frame handler before the scene frame
        std::vector<Work> frames;
    } cases[] = {
        {"steady", "", {kFirstFrame, kSteadyFrame, kSteadyFrame}},
        // A new hour turns the sun: the sky view again; with the environment attached the haze
        // follows the light, and all three tables are recomputed.
        {"sun moves", "if frame == 2 then time.hours = 17 end",
         {kFirstFrame, {"layer", "transmittance", "dispatch", "view", "quarter atmosphere", "composite"}, kSteadyFrame}},
        {"sun moves without environment", "if frame == 1 then sky:attach_environment(nil) end if frame == 2 then time.hours = 15 end",
         {kFirstFrame, {"layer", "view", "quarter atmosphere", "composite"}, kSteadyFrame}},
        {"time of day taken away", "if frame == 2 then sky:attach_time_of_day(nil) end", {kFirstFrame, {}, {}}},
        {"never given a time of day", "if frame == 1 then sky:attach_time_of_day(nil) end", {{}, {}, {}}},
        {"sky dropped", "if frame == 2 then sky = nil for _ = 1, 4 do collectgarbage() end end", {kFirstFrame, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string script = std::string(
                                       "sky = SkyAtmosphereFeature()\n"
                                       "time = SkyTimeOfDay()\n"
                                       "time.hours = 9\n"
                                       "local env = SkyEnvironment()\n"
                                       "env.cloud_cover = 0.8\n"
                                       "sky:attach_environment(env)\n"
                                       "sky:attach_time_of_day(time)\n"
                                       "env, time = nil, nil collectgarbage()  -- the sky keeps what it was given\n"
                                       "time = SkyTimeOfDay() time.hours = 9 sky:attach_time_of_day(time)\n"
                                       "function on_frame(frame, dt)\n") +
                                   c.frame_code +
                                   "\n  if sky then print('frame ' .. frame .. ': composites ' .. sky:frame_counter()) end\n"
                                   "end\n";
        std::vector<std::string> frames;
        const EngineRun r = run_captured(script, "3", &frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        ASSERT_EQ(frames.size(), 3u) << r.out;
        for (size_t f = 0; f < frames.size(); ++f) {
            EXPECT_EQ(sky_work(frames[f]), c.frames[f]) << "frame " << f + 1 << "\n" << frames[f];
            // The back buffer is cleared first; the composite then draws into it.
            if (!c.frames[f].empty()) {
                EXPECT_LT(frames[f].find("ClearRenderTargetView"), frames[f].find("ps ps sky")) << frames[f];
            }
        }
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
    }
}

TEST_F(SceneRun, TheSkyTakesItsInputsByClass) {
    const EngineRun r = run_script(
        "local sky = SkyAtmosphereFeature()\n"
        "local function try(f) local ok, e = pcall(f) print(e) end\n"
        "try(function() sky:attach_time_of_day(SkyEnvironment()) end)\n"
        "try(function() sky:attach_environment(SkyTimeOfDay()) end)\n"
        "try(function() sky.resource = 5 end)\n"
        "try(function() sky.quality = 3 end)\n"
        "local t = SkyTimeOfDay() t.hours = 30 print('hours ' .. t.hours)\n"
        "t.hours = 12 local s = t:sun_direction() print(string.format('noon sun up %.2f', s.y))\n"
        "t.hours = 0 local a, b, c = t:curves() print(string.format('midnight curves %.1f %.1f %.1f', a, b, c))\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'attach_time_of_day' (SkyTimeOfDay expected, got SkyEnvironment)");
    EXPECT_HAS(r.out, "bad argument #1 to 'attach_environment' (SkyEnvironment expected, got SkyTimeOfDay)");
    EXPECT_HAS(r.out, "NamedResource expected");
    EXPECT_HAS(r.out, "bad argument #2");  // quality out of 0 to 2
    EXPECT_HAS(r.out, "hours 6");          // wrapped into the day
    EXPECT_HAS(r.out, "midnight curves 0.0 0.0 1.0");
}

}  // namespace
