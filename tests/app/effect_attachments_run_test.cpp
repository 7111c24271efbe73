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

// Of the rig's joints the model has "root" and "neck_top"; the others are left out, so a dive (on
// the hips) starts nothing. A celebration starts the sparkle on the neck with the rule's lifetime
// and offset; once its effect has loaded it plays and its lifetime runs down with the host's
// updates. The calm rule stops it, and the entry stays for a later spawn to reuse.
TEST_F(EffectAttachmentsRun, TheShippedCharacterDefinitionAttachesEffectsToThePosesJoints) {
    const EngineRun r = run_script(std::string(kPlacedPose) + R"(
local set, effects, calmed
function on_frame(frame, dt)
  if not set then
    local pose = placed_pose()
    if not pose then return end
    set = host:load_skeleton(pose, 'character', Rgb8(10, 20, 30))
    local joints = set:joints()
    print('joints ' .. joints.count .. ', root ' .. tostring(joints:get('root') ~= nil) .. ', neck_top ' ..
          tostring(joints:get('neck_top') ~= nil) .. ', hip_mid ' .. tostring(joints:get('hip_mid') ~= nil))
    print('dive ' .. tostring(set:trigger(host, 'dive', Int64Value(0))))
    print('celebrate ' .. tostring(set:trigger(host, 'celebrate', Int64Value(0))))
    effects = joints:get('neck_top').effects
    local e = effects:get(1)
    print(string.format('attached %d: lifetime %.1f, offset %.1f %.1f %.1f, joint space %s', effects.count, e.lifetime,
                        e.offset.x, e.offset.y, e.offset.z, tostring(e.space == AttachmentSpace.joint)))
    return
  end
  host:update(dt)  -- the attachments advance in the host's update
  local item = effects:get(1)
  if calmed then
    print('after the calm: playing ' .. tostring(item.slot:playing()) .. ', attached ' .. effects.count)
    stop()
  elseif item.slot:playing() then
    print(string.format('playing, lifetime below 3: %s', tostring(item.lifetime < 3 and item.lifetime > 2)))
    calmed = set:trigger(host, 'calm', Int64Value(0))
  end
end
)",
                                      "20");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "joints 2, root true, neck_top true, hip_mid false");
    EXPECT_HAS(r.out, "dive false");
    EXPECT_HAS(r.out, "celebrate true");
    EXPECT_HAS(r.out, "attached 1: lifetime 3.0, offset 0.0 0.2 0.0, joint space true");
    EXPECT_HAS(r.out, "playing, lifetime below 3: true");
    EXPECT_HAS(r.out, "after the calm: playing false, attached 1");
    expect_shutdown(r, kCleanShutdown | kNoErrors);
}

// Definitions beside the entry script load like the shipped ones. One that is missing, does not
// compile, fails as it runs or lacks a required field yields no set and is reported once (though
// loaded twice), with its module and its file; the run goes on and a good definition still loads.
TEST_F(EffectAttachmentsRun, UnusableDefinitionsAreReportedOnceWithTheirFile) {
    const struct {
        const char* name;
        const char* source;  // null: no file
        const char* report;
    } cases[] = {
        {"broken", "definitions = {", "broken_fx.lua:1: "},
        {"failing", "local rig = nil\nrig.joints = {}", "failing_fx.lua:2: attempt to index local 'rig'"},
        {"empty", "joints = {'root'}", "it sets no 'definitions' table"},
        {"jointless", "definitions = {events = {}}", "its 'definitions' table has no 'joints' list"},
        {"ruleless", "definitions = {joints = {'root'}, events = {{event = 'a', joint = 'root'}}}",
         "a rule lacks its 'event', 'joint' or 'effect' text"},
        {"absent", nullptr, "'effects.attachments.absent_fx' not found (looked for "},
    };
    std::system(("mkdir -p '" + dir_ + "/effects/attachments'").c_str());
    std::string loads;
    for (const auto& c : cases) {
        if (c.source) write_file(dir_ + "/effects/attachments/" + c.name + "_fx.lua", c.source);
        loads += std::string("print('") + c.name + ": ' .. tostring(host:load_skeleton(pose, '" + c.name +
                 "') == nil) .. ' ' .. tostring(host:load_skeleton(pose, '" + c.name + ".rig') == nil))\n";
    }
    write_file(dir_ + "/effects/attachments/beside_fx.lua",
               "definitions = {joints = {'root'}, events = {{event = 'run', joint = 'root', effect = 'dust'}}}");
    const EngineRun r = run_script(std::string(kPlacedPose) + "function on_frame(frame, dt)\n"
                                   "  local pose = placed_pose()\n"
                                   "  if not pose then return end\n" +
                                       loads +
                                       "  local set = host:load_skeleton(pose, 'beside')\n"
                                       "  print('beside: ' .. set:joints().count .. ' joint, run ' ..\n"
                                       "        tostring(set:trigger(host, 'run', Int64Value(0))))\n"
                                       "  stop()\n"
                                       "end\n",
                                   "10");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "beside: 1 joint, run true");
    for (const auto& c : cases) {
        EXPECT_HAS(r.out, std::string(c.name) + ": true true");
        const std::string module = std::string("the definition 'effects.attachments.") + c.name + "_fx'";
        const size_t first = r.err.find(module);
        ASSERT_NE(first, std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find(module, first + 1), std::string::npos) << c.name << " reported twice\n" << r.err;
        const size_t line_end = r.err.find('\n', first);
        const std::string line = r.err.substr(first, line_end - first);
        EXPECT_HAS(line, c.report);
        if (c.source) {
            EXPECT_HAS(line, dir_ + "/effects/attachments/" + c.name + "_fx.lua");
        }
    }
    expect_shutdown(r, kCleanShutdown);
}

// A script's own joint map holds a copy of a set's joint: the entry its `get`, `find`, `items`
// and walk hand out, the entry's `effects` list and an item of it all read as destroyed once the
// map is cleared, frames later and after the freed entries' memory was taken again, as an item
// of a set's own list does once that list is cleared; the set and the host go on to a clean end.
TEST_F(EffectAttachmentsRun, WhatAJointMapHandedOutReadsAsDestroyedAfterItsClear) {
    const EngineRun r = run_script(std::string(kPlacedPose) + R"(
local set, mine, views, cleared
function on_frame(frame, dt)
  if not set then
    local pose = placed_pose()
    if not pose then return end
    set = host:load_skeleton(pose, 'character')
    set:trigger(host, 'celebrate', Int64Value(0))
    mine = JointEffectsMap()
    mine:assign('neck', set:joints():get('neck_top'))
    views = {get = mine:get('neck'), find = mine:find('neck'), items = mine.items.neck}
    for _, joint in mine:iterate() do views.iterate = joint end
    views.list = views.get.effects
    views.item = views.list:get(1)
    local own = set:joints():get('neck_top').effects
    views.own_item = own:get(1)
    print('before: ' .. views.find.effects.count .. ' ' .. views.list.count .. ' ' .. views.item.lifetime .. ' ' ..
          views.own_item.lifetime)
    mine:clear()
    own:clear()
    print('cleared: ' .. mine.count .. ' ' .. own.count)
    cleared = frame
    return
  end
  host:update(dt)
  -- Entries made and dropped: the freed entries' memory is taken again.
  for i = 1, 300 do
    local m = JointEffectsMap()
    m:assign('j' .. i, set:joints():get('root'))
  end
  collectgarbage()
  if frame == cleared + 3 then
    local reads = {
      {'get', function() return views.get.effects.count end},
      {'find', function() return views.find.effects.count end},
      {'items', function() return views.items.effects.count end},
      {'iterate', function() return views.iterate.effects.count end},
      {'list', function() return views.list.count end},
      {'item', function() return views.item.lifetime end},
      {'own item', function() return views.own_item.lifetime end},
    }
    for _, read in ipairs(reads) do
      local ok, e = pcall(read[2])
      print(read[1] .. ': ' .. tostring(ok) .. ' ' .. tostring(e))
    end
    print('set joints ' .. set:joints().count)
    print('survived')
    stop()
  end
end
)",
                                   "20");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "before: 1 1 3 3");
    EXPECT_HAS(r.out, "cleared: 0 0");
    // Each read's printed line: the call failed with the destroyed class's message.
    const auto line_of = [&r](const std::string& read) {
        const size_t at = r.out.find("\n" + read + ": ");
        return at == std::string::npos ? std::string() : r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
    };
    const struct {
        const char* read;
        const char* message;
    } reads[] = {
        {"get", "JointEffects: object has been destroyed"},
        {"find", "JointEffects: object has been destroyed"},
        {"items", "JointEffects: object has been destroyed"},
        {"iterate", "JointEffects: object has been destroyed"},
        {"list", "(AttachedEffectList has been destroyed)"},
        {"item", "AttachedEffect: object has been destroyed"},
        {"own item", "AttachedEffect: object has been destroyed"},
    };
    for (const auto& read : reads) {
        const std::string line = line_of(read.read);
        EXPECT_EQ(line.rfind(std::string(read.read) + ": false ", 0), 0u) << read.read << "\n" << r.out;
        EXPECT_HAS(line, read.message);
    }
    EXPECT_HAS(r.out, "set joints 2");
    EXPECT_HAS(r.out, "survived");
    expect_shutdown(r, kCleanShutdown | kNoErrors);
}

}  // namespace
