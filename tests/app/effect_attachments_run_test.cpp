// Effect attachments in the running engine: an effect host loads the shipped definition of the
// character rig for the pose of a model the scene placed, binds the joints the pose has, raises
// events that start, stop and move effects on those joints, and reports a definition it cannot use
// (missing, not compiling, failing, or lacking a required field) once, with its file.
#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

// The script's prelude: an effect host on the engine's objects with the definition's effects
// requested, and a placed model whose pose the frame handler waits for (the scene model lists it
// from the frame after the placement).
constexpr const char* kPlacedPose = R"(
local host = EffectHost()
host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
host:request_effect('sparkle')
host:request_effect('dust')
local props = ScenePropList()
props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
           engine.assets, '')
props:start(Int64Value(1000), {}, engine.scene_model)
local function placed_pose()
  local pose
  engine.scene_model:for_each_joint(function(name, p) pose = p end)
  return pose
end
local function stop()
  host:clear_attachments()
  host:shutdown()
  engine.stop()
end
)";

class EffectAttachmentsRun : public SceneRun {
protected:
    void SetUp() override {
        SceneRun::SetUp();
        // The model's skeleton: "root" and, one up from it, "neck_top" (a joint of the rig).
        write_data("models/skinned.mdl", skinned_triangle_model("neck_top"));
        const std::vector<uint8_t> bytes = write_effect_file(plain_file({plain_node(kEffectNodeSprite, 1000)}));
        for (const char* name : {"resources/sparkle.effect", "resources/dust.effect"})
            write_data(name, std::string(bytes.begin(), bytes.end()));
    }
};

TEST_F(EffectAttachmentsRun, TheShippedCharacterDefinitionAttachesEffectsToThePosesJoints) {
    const EngineRun r = run_script(std::string(kPlacedPose) + R"(
function on_frame(frame, dt)
  local pose = placed_pose()
  if not pose then return end
  local set = host:load_skeleton(pose, 'character', Rgb8(10, 20, 30))
  local joints = set:joints()
  print('joints ' .. joints.count .. ', root ' .. tostring(joints:get('root') ~= nil) .. ', neck_top ' ..
        tostring(joints:get('neck_top') ~= nil) .. ', hip_mid ' .. tostring(joints:get('hip_mid') ~= nil))
  print('dive ' .. tostring(set:trigger(host, 'dive', Int64Value(0))))
  print('celebrate ' .. tostring(set:trigger(host, 'celebrate', Int64Value(0))))
  local effects = joints:get('neck_top').effects
  local e = effects:get(1)
  print(string.format('attached %d: lifetime %.1f, offset %.1f %.1f %.1f, space %s, playing %s', effects.count,
                      e.lifetime, e.offset.x, e.offset.y, e.offset.z, tostring(e.space), tostring(e.slot:playing())))
  stop()
end
)",
                                      "10");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "joints 2, root true, neck_top true, hip_mid false");
    EXPECT_HAS(r.out, "dive false");
    EXPECT_HAS(r.out, "celebrate true");
    EXPECT_HAS(r.out, "attached 1: lifetime 3.0, offset 0.0 0.2 0.0");
    std::cout << r.out << r.err;
}

}  // namespace
