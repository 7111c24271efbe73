// The look-at rig in the running engine: a script configures a LookAtRig from a rig parameter
// table against the pose of a model the scene placed, gives it a target and updates it from its
// frame handler; the rig's controller's parameter set evaluates its cone-weight node and the rig
// turns the joint the node drives by the node's weight.
#include "tests/app/scene_files.h"

namespace {

// The cone node weighs the root's up axis against `axis` (inside the cone: weight 1); its weight
// turns the arm a quarter about z. The look-at entry aims from the root.
std::string look_at_script(const char* axis) {
    return std::string(
               "local set = EntityPlacementSet()\n"
               "local props = ScenePropList()\n"
               "props:load(set, {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,\n"
               "           engine.assets, '')\n"
               "props:start(Int64Value(1000), {}, engine.scene_model)\n"
               "local rig = LookAtRig()\n"
               "local pose, configured\n"
               "local params = {driver_setup = {\n"
               "  source = {{type = 'cone_weight_driver', name = 'lean', joint = 'root', axis = ") +
           axis +
           ", angle = 90}},\n"
           "  driven = {{joint = 'arm', target = 'arm', position = Float4ValueA(0, 100, 0, 0), rotation = Float4ValueA(0, 0, 0, 0),\n"
           "             drivers = {{source = 'lean', rotation = Float4ValueA(0, 0, 1.5707964, 0)}}}}},\n"
           "  look_at = {joints = {aim_joint = 'root', origin_joint = 'root', follow_links = {}},\n"
           "             look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0}, look_joints = {}}}}\n"
           "function on_frame(frame, dt)\n"
           "  if not pose then engine.scene_model:for_each_joint(function(name, p) pose = p end) end\n"
           "  if not pose then return end\n"
           "  if configured == nil then configured = rig:configure(pose, params) end\n"
           "  local arm = pose:find_joint('arm')\n"
           "  local before = pose:world_matrix(arm)\n"
           "  rig:look_at(Float4ValueA(0, 2, 5, 0))\n"
           "  rig:update(pose, dt)\n"
           "  local m = pose:world_matrix(arm)\n"
           "  print(string.format('frame %d: configured %s, arm x axis %.3f %.3f %.3f before, %.3f %.3f %.3f after', frame,\n"
           "                      tostring(configured), before:get(0, 0), before:get(0, 1), before:get(0, 2),\n"
           "                      m:get(0, 0), m:get(0, 1), m:get(0, 2)))\n"
           "end\n"
           "function on_stop() props:release(engine.scene_model, engine.assets) props = nil rig = nil collectgarbage() end\n";
}

TEST_F(SceneRun, TheLookAtControllerTurnsAJointThroughItsParameterSet) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    const struct {
        const char* axis;
        const char* frame_2;
        const char* frame_3;
    } cases[] = {
        // The placed model is in the scene's lists from the second frame on.
        {"Float4ValueA(0, 1, 0, 0)", "frame 2: configured true, arm x axis 1.000 0.000 0.000 before, -0.000 1.000 0.000 after",
         "frame 3: configured true, arm x axis -0.000 1.000 0.000 before, -0.000 1.000 0.000 after"},
        // Outside the cone the node weighs 0: the arm keeps its rest rotation.
        {"Float4ValueA(0, -1, 0, 0)", "frame 2: configured true, arm x axis 1.000 0.000 0.000 before, 1.000 0.000 0.000 after",
         "frame 3: configured true, arm x axis 1.000 0.000 0.000 before, 1.000 0.000 0.000 after"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axis);
        const EngineRun r = run_script(look_at_script(c.axis), "3");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, c.frame_2);
        EXPECT_HAS(r.out, c.frame_3);
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
    }
}

// The rig takes the engine's pose by class, and parameter data it cannot read is a script error
// naming what is wrong.
TEST_F(SceneRun, TheLookAtRigTakesAPoseAndRefusesBadParameters) {
    const EngineRun r = run_script(
        "local rig = LookAtRig()\n"
        "local function try(f) local ok, e = pcall(f) print(e) end\n"
        "try(function() rig:configure(engine.scene_camera, {}) end)\n"
        "try(function() rig:look_at(5) end)\n"
        "print('controller ' .. tostring(rig.controller ~= nil) .. ', follow weight ' .. rig.follow_weight)\n",
        "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'configure' (Pose expected, got SceneCamera)");
    EXPECT_HAS(r.out, "bad argument #1 to 'look_at' (Float4ValueA expected");
    EXPECT_HAS(r.out, "controller true, follow weight 0");
    EXPECT_EQ(r.err, "");
}

}  // namespace
