// Jobs a script hands the workers, and the engine's own steps after it. A model set's frame jobs,
// which the animation step starts, run through every frame's script step: the set's calls that
// write what they read wait for them. What the script hands over (a camera rig's task over the
// main view and the skeleton of a model the scene skins, a producer's jobs) has run before the
// steps after the script step read it, and before the script state closes, whose close frees
// every value newest first: a table made after its owner would otherwise go while the owner's
// jobs still read and write it. Under the thread checker and the address checker the rows meet
// the workers; each expects no report.
#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"

namespace {

// The model set `set` (loading in the first frame), the placed rig model, and `rig` attached to
// its pose once the scene lists it (`pose`).
constexpr const char* kHolders = R"lua(
local setup = { kinds = { base = { { name = 'alpha', model = 'base', width = 4, height = 4,
                                     variants = { red = { 'red', 'red', 'skin' } } } } } }
set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil,
                        'stand', setup, 3, false)
local placements = EntityPlacementSet()
props = ScenePropList()
props:load(placements, {{name = 'models/rig.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
           engine.assets, '')
props:start(Int64Value(1000), {}, engine.scene_model)
rig = JointCameraRig()
loaded = false
function find_pose()
  if pose then return pose end
  engine.scene_model:for_each_joint(function(name, p) pose = p end)
  if pose then rig:attach(nil, pose, JointCameraSettings(), 0.25, Float4ValueA(0, 1, 5, 0)) end
  return pose
end
function release_holders()
  rig:release() rig = nil
  set:release_gpu() set = nil
  props:release(engine.scene_model, engine.assets) props = nil
  collectgarbage()
end
)lua";

class HandedJobs : public SceneRun {
protected:
    void SetUp() override {
        SceneRun::SetUp();
        write_stand();
        write_data("models/rig.mdl", camera_rig_model());
    }
};

// Every frame from the fourth (the set loaded, the model placed): the animation step has started
// the set's frame jobs when on_frame runs each row, and each row's call that writes what those
// jobs read waits for them; the rig's task, scheduled last, turns the placed model's skeleton and
// writes the main view's camera, which the 3-D scene reads and skins after the script step, and
// in every other frame the scene frame's rig callback schedules it again just before the 3-D
// scene. A row's last result is printed in the last frame.
TEST_F(HandedJobs, NeitherScriptCallsNorEngineStepsMeetTheJobsRunning) {
    static const ScriptRow kRows[] = {
        {"a model set's set_level", "set:set_level(40) return set:get_level()", nullptr, "40"},
        {"a model set's set_level_capped", "set:set_level_capped(80, 2) return set:get_level()", nullptr, "50"},
        {"a model set's add_tint", "set:add_tint(1, 0.25) set:add_tint(1, -0.25) return set:get_tint(1)", nullptr, "1"},
        {"a model set's set_kind1_hidden", "set:set_kind1_hidden(frame % 2 == 0) return 'set'", nullptr, "set"},
        {"a model set's set_script_value", "set:set_script_value(frame) return 'set'", nullptr, "set"},
        // Scheduled in the frame before, by on_frame and then by the scene frame's rig callback:
        // the script step and the callbacks' step each ended with it run.
        {"a camera rig's task, read by the scene step",
         "local t = rig:task() return t ~= nil and t:done()", nullptr, "true"},
        {"a camera rig's task scheduled by a rig callback, read by the scene step after it",
         "return callbacks > 1", nullptr, "true"},
    };
    const std::string script = std::string(kHolders) + "local rows = {\n" + script_row_functions(kRows) + R"lua(}
-- An appearance on the engine's rig, rebuilt on a new text every other frame: the scene frame
-- evaluates its rig after each rebuild and calls its rig callback, which schedules the camera rig
-- again (in the other frames the task on_frame scheduled is the one the scene step meets).
local defs = AppearanceDefinitions({variants = {{{name = 'body', groups = {},
  names = function() return 'body', '', '', '', '' end}}}})
local appearance = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                                       nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
callbacks = 0
appearance.rig_callback = function()
  if not pose then return end
  rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA(0, 0, 0, 0))
  callbacks = callbacks + 1
end
local function rebuild(f)
  local t = AppearanceText()
  t:set_tag('kit')
  t:add_name('build', tostring(f))
  appearance:set_texts(t, AppearanceText())
  appearance:rebuild(engine.render_device)
end
local results = {}
function on_frame(f)
  if f % 2 == 0 then rebuild(f) end
  frame = f
  if not loaded then loaded = set:finish_loading() return end
  if not find_pose() then return end
  if f >= 4 then
    for i, row in ipairs(rows) do
      local ok, v = pcall(row)
      results[i] = (ok and 'returned ' or 'error ') .. tostring(v)
    end
  end
  rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA(0, 0, 0, 0))
  if f == 9 then
    for i = 1, #rows do print('row ' .. i .. ': ' .. results[i]) end
    engine.stop()
  end
end
function on_stop() appearance:release() release_holders() end
)lua";
    std::vector<std::string> frames;
    const EngineRun r = run_captured(script, "20", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    // engine.stop() in the ninth frame's script step: eight frames presented.
    ASSERT_EQ(frames.size(), 8u) << r.out;
    // The set is drawn and the skinned model too, in the frames the rig aims the camera.
    for (size_t f = 3; f < frames.size(); ++f) {
        EXPECT_HAS(frames[f], "DrawIndexedInstanced 0 3 vs vs crowd base ps ps crowd instances 7");
        EXPECT_HAS(frames[f], "vs vs skinned model ps ps model");
    }
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// (holder, how the run ends right after its dispatch). The producer's table and the rig's
// positions are made after their owner, so the state's close would free them first. Each run ends
// cleanly, or with the script error or exit it was given, and nothing reads freed memory.
TEST_F(HandedJobs, WhatAScriptHandedOverHasRunBeforeTheStateCloses) {
    constexpr const char* kTrackDispatch =
        "local list = EntityList() for e = 1, 127 do list:append(e) end\n"
        "local function dispatch() jobs:update(list, 1 / 60, 1000, engine.jobs) end\n";
    constexpr const char* kTrackHolder =
        "jobs = TargetTrackJobs(128)\n"
        "local tracks = ComponentTable.create(16, TargetTrackState():instance_size(), 128)\n"
        "for e = 1, 127 do tracks:insert(e, TargetTrackState) end\n"
        "jobs.states = tracks:as(TargetTrackState)\n";
    const std::string rig_holder = std::string(kTrackHolder) +
                                   "positions = ComponentTable.create(16, 16, 8)\n"
                                   "positions:insert(1, Float4ValueA)\n";
    const char* const kRigHolder = rig_holder.c_str();
    // The rig's task queues behind the target tracks' jobs on the one worker.
    constexpr const char* kRigDispatch =
        "local list = EntityList() for e = 1, 127 do list:append(e) end\n"
        "local function dispatch()\n"
        "  jobs:update(list, 1 / 60, 1000, engine.jobs)\n"
        "  rig:schedule(engine.jobs, engine.scene_view, nil, positions, false, Float4ValueA(0, 0, 0, 0))\n"
        "end\n";
    constexpr const char* kRigScheduleDispatch =
        "local function dispatch()\n"
        "  rig:schedule(engine.jobs, engine.scene_view, nil, positions, false, Float4ValueA(0, 0, 0, 0))\n"
        "end\n";
    constexpr const char* kCloserFrame =
        "if f == 3 then\n"
        "    closer = newproxy(true)\n"
        "    getmetatable(closer).__gc = function() print('at the close: ' .. tostring(select(2, pcall(dispatch)))) end\n"
        "    engine.stop()\n"
        "  end";
    const struct {
        const char* holder;
        const char* ending;
        const char* made;      // the holder's tables, made after their owners
        const char* dispatch;  // defines dispatch()
        const char* frame;     // the body of on_frame(f) once the pose is found; dispatch() in it
        const char* stop;      // the body of on_stop
        int status;
        const char* report;    // what the run reports of how it ended
    } kRows[] = {
        {"target tracks", "on_stop", kTrackHolder, kTrackDispatch, "if f == 3 then engine.stop() end", "dispatch()", 0,
         "clean shutdown"},
        {"target tracks", "engine.stop()", kTrackHolder, kTrackDispatch, "if f == 3 then dispatch() engine.stop() end", "",
         0, "clean shutdown"},
        {"target tracks", "a script error", kTrackHolder, kTrackDispatch, "if f == 3 then dispatch() error('ended') end",
         "", 1, "the frame handler failed in frame 3"},
        {"target tracks", "os.exit(0)", kTrackHolder, kTrackDispatch, "if f == 3 then dispatch() os.exit(0) end", "", 0,
         "the script called os.exit(0) in the frame handler"},
        {"target tracks", "the last frame", kTrackHolder, kTrackDispatch, "if f == 3 then dispatch() end", "", 0,
         "clean shutdown"},
        {"a camera rig's positions", "on_stop", kRigHolder, kRigDispatch, "if f == 3 then engine.stop() end",
         "dispatch()", 0, "clean shutdown"},
        {"a camera rig's positions", "engine.stop()", kRigHolder, kRigDispatch,
         "if f == 3 then dispatch() engine.stop() end", "", 0, "clean shutdown"},
        {"a camera rig's positions", "a script error", kRigHolder, kRigDispatch,
         "if f == 3 then dispatch() error('ended') end", "", 1, "the frame handler failed in frame 3"},
        {"a camera rig's positions", "os.exit(0)", kRigHolder, kRigDispatch, "if f == 3 then dispatch() os.exit(0) end",
         "", 0, "the script called os.exit(0) in the frame handler"},
        {"a camera rig's positions", "the last frame", kRigHolder, kRigDispatch, "if f == 3 then dispatch() end", "", 0,
         "clean shutdown"},
        // A finaliser the state's close runs (the newest value, so it runs before its holder's
        // tables go) hands work over after the close's wait: refused, and the script hears why.
        {"target tracks", "a finaliser of the state's close", kTrackHolder, kTrackDispatch, kCloserFrame, "", 0,
         "bad argument #4 to 'update' (the job system takes no work while the script state closes)"},
        {"a camera rig's positions", "a finaliser of the state's close", kRigHolder, kRigScheduleDispatch, kCloserFrame,
         "", 0, "bad argument #1 to 'schedule' (the job system takes no work while the script state closes)"},
    };
    // One worker: it is asleep when on_stop dispatches, and the close starts freeing the newest
    // values at once, while the wake-up is still on its way.
    write_file(dir_ + "/profile/settings.cfg", "job_workers = 1\n");
    for (const auto& row : kRows) {
        SCOPED_TRACE(std::string(row.holder) + ", ending by " + row.ending);
        // The rig reads its focus entity's position; the holders (and the placed model whose
        // skeleton the rig turns) stay until the close.
        const std::string script = std::string(kHolders) + "rig:set_focus(1, 1)\n" + row.made + row.dispatch +
                                   "function on_frame(f)\n"
                                   "  if not loaded then loaded = set:finish_loading() end\n"
                                   "  if not find_pose() then return end\n"
                                   "  " + row.frame + "\nend\n"
                                   "function on_stop()\n"
                                   "  set:release_gpu()\n  " +
                                   row.stop + "\n  print('stopped')\nend\n";
        const EngineRun r = run_script(script, "3");
        EXPECT_EQ(r.status, row.status) << r.out << r.err;
        EXPECT_HAS(r.out + r.err, row.report);
        EXPECT_HAS(r.out, "stopped\n");
        EXPECT_SHUTDOWN(r, kDevicesReleased);
    }
}

}  // namespace
