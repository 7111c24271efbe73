// What an effect host and its attachment systems hand a script, across what frees the things they
// point at: an attachment set whose pose its owner frees (a prop list's release, a model object's
// release or new model) goes with the pose, and reads as destroyed while its host updates and
// triggers on; every value of a host that was shut down reads as released, and what its effects
// loaded goes back at the shutdown. Each run goes on for frames after the harm and ends cleanly.
#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

namespace {

using namespace effect_test;

// A host on the engine's objects with the effect 'spark' requested; prop lists placed through the
// scene model, and the pose of the placed model that has a joint of the given name.
constexpr const char* kHostAndPlacement = R"lua(
local function new_host()
  local host = EffectHost()
  host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
  host:request_effect('spark')
  return host
end
local model, assets = engine.scene_model, engine.assets
local function place(name)
  local props = ScenePropList()
  props:load(EntityPlacementSet(), {{name = name}}, {}, nil, nil, engine.scene_host, model, assets, '')
  props:start(Int64Value(1000), {}, model)
  return props
end
local function pose_with(joint)
  local got
  model:for_each_joint(function(name, pose) if name == joint then got = got or pose end end)
  return got
end
local function model_object(name)
  local m = ModelObject(engine.scene, nil)
  m.model_name = name
  m:set_visible(true)
  return m
end
)lua";

class EffectLifetimesRun : public SceneRun {
protected:
    void SetUp() override {
        SceneRun::SetUp();
        // Skinned models told apart by their second joint's name.
        for (const char* m : {"a", "b", "c", "d", "e", "f"})
            write_data(std::string("models/skinned_") + m + ".mdl", skinned_triangle_model((std::string("arm_") + m).c_str()));
        const std::vector<uint8_t> bytes = write_effect_file(plain_file({plain_node(kEffectNodeSprite, 1000)}));
        write_data("resources/spark.effect", std::string(bytes.begin(), bytes.end()));
        // A definition that carries the spark on the root joint, for poses, and the same named
        // after two models (the model form looks its definition up by the model's name).
        const char* definition =
            "definitions = {joints = {'root'}, events = {{event = 'go', joint = 'root', effect = 'spark', follow = 'follow'}}}";
        std::system(("mkdir -p '" + dir_ + "/effects/attachments/models'").c_str());
        write_file(dir_ + "/effects/attachments/carried_fx.lua", definition);
        for (const char* m : {"d", "e"})
            write_file(dir_ + "/effects/attachments/models/skinned_" + m + "_fx.lua", definition);
    }
};

// An attachment set bound to a pose, whose owner frees the pose: a prop list's release of the
// model it placed, a model object's release of its instance or a new model name. The set (of the
// host's own system or of a system the script made on the host) goes with the pose: its value
// reads as destroyed, the system no longer counts it, and the host's or system's updates and
// triggers in the frames between the harm and the use leave it out.
struct PoseRow {
    const char* what;
    const char* setup;  // once the placed poses are walked; `s.tick` runs every frame after it
    const char* harm;
    const char* use;
    const char* expected;  // a part of the error message; null: the use returns `result`
    const char* result = nullptr;
};
const PoseRow kPoseRows[] = {
    {"a set of the host's system whose prop list released the pose, triggered",
     "s.set = host:load_skeleton(pose_with('arm_a'), 'carried') assert(s.set:trigger(host, 'go'))",
     "placed.a:release(model, assets)", "return s.set:trigger(host, 'go')", "EffectAttachmentSet has been destroyed"},
    {"a set of the host's system whose prop list released the pose, counted",
     "s.set = host:load_skeleton(pose_with('arm_b'), 'carried')", "placed.b:release(model, assets)",
     "return host:attachments().count", nullptr, "1"},
    {"a set whose pose lives on, beside them",
     "s.set = host:load_skeleton(pose_with('arm_f'), 'carried') assert(s.set:trigger(host, 'go'))", "",
     "return tostring(s.set:joints():get('root').effects:get(1).slot:playing())", nullptr, "true"},
    {"a set of a script's system whose prop list released the pose, updated",
     "s.system = EffectAttachmentSystem(engine.services, host) "
     "s.set = s.system:load_skeleton(pose_with('arm_c'), 'carried') s.set:trigger(host, 'go') "
     "s.tick = function() s.system:update(1 / 60) s.system:trigger('go') end",
     "placed.c:release(model, assets)", "s.set:update(0.1)", "EffectAttachmentSet has been destroyed"},
    {"a set of a script's system whose prop list released the pose, its joints",
     "s.system = EffectAttachmentSystem(engine.services, host) "
     "s.set = s.system:load_skeleton(pose_with('arm_c'), 'carried') "
     "s.tick = function() s.system:update(1 / 60) end",
     "", "return s.system.count .. ' ' .. tostring(pcall(function() return s.set:joints() end))", nullptr, "0 false"},
    {"a model set whose model object released its instance",
     "s.m = model_object('models/skinned_d.mdl') s.set = assert(host:load_model(s.m), 'no model set') "
     "s.set:trigger(host, 'go')",
     "s.m:release()", "return s.set.joint_count", "EffectAttachmentSet has been destroyed"},
    {"a model set whose model object was given another model",
     "s.m = model_object('models/skinned_e.mdl') s.set = assert(host:load_model(s.m), 'no model set') "
     "s.set:trigger(host, 'go')",
     "s.m.model_name = 'models/skinned_a.mdl'", "return s.set:stop_all()", "EffectAttachmentSet has been destroyed"},
};

template <size_t N>
std::string pose_rows_script(const PoseRow (&rows)[N]) {
    std::string text = std::string(kHostAndPlacement) + R"lua(
local host = new_host()
local placed = {a = place('models/skinned_a.mdl'), b = place('models/skinned_b.mdl'), c = place('models/skinned_c.mdl'),
                f = place('models/skinned_f.mdl')}
local rows = {
)lua";
    for (const PoseRow& row : rows)
        text += "  {function(s) " + std::string(row.setup) + " end, function(s) " + row.harm + " end, function(s) " +
                row.use + " end},\n";
    text += R"lua(}
local states, first = {}, nil
local function each(phase, report)
  for i, row in ipairs(rows) do
    local s = states[i]
    if not s.failed then
      local ok, result = pcall(row[phase], s)
      if report then print('row ' .. i .. ': ' .. (ok and 'returned ' or 'error ') .. tostring(result))
      elseif not ok then s.failed = 'failed in phase ' .. phase .. ': ' .. tostring(result) end
    elseif report then
      print('row ' .. i .. ': ' .. s.failed)
    end
  end
end
function on_frame(frame, dt)
  if not first then
    if not (pose_with('arm_a') and pose_with('arm_b') and pose_with('arm_c') and pose_with('arm_f')) then return end
    first = frame
    for i = 1, #rows do states[i] = {} end
    each(1)
  end
  local step = frame - first
  host:update(1 / 60)
  host:trigger('go')
  for _, s in ipairs(states) do if s.tick and not s.failed then s.tick() end end
  if step == 1 then each(2) end
  if step == 6 then each(3, true) end
  if step == 9 then
    host:clear_attachments()
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua";
    return text;
}

TEST_F(EffectLifetimesRun, AnAttachmentSetGoesWithThePoseItIsBoundTo) {
    const EngineRun r = run_script(pose_rows_script(kPoseRows), "30");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    int i = 0;
    for (const PoseRow& row : kPoseRows) {
        const std::string tag = "row " + std::to_string(++i) + ": ";
        const size_t at = r.out.find(tag);
        ASSERT_NE(at, std::string::npos) << row.what << "\n" << r.out;
        const std::string line = r.out.substr(at + tag.size(), r.out.find('\n', at) - at - tag.size());
        if (row.expected) {
            EXPECT_EQ(line.rfind("error ", 0), 0u) << row.what << ": " << line;
            EXPECT_HAS(line, row.expected) << row.what;
        } else {
            EXPECT_EQ(line, "returned " + std::string(row.result)) << row.what;
        }
    }
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// A finaliser runs inside the load of a definition for a placed pose (a collection step inside
// the load's first allocation) and releases the prop list, or shuts the host down: a pose freed
// meanwhile leaves no set and the load says why; the shutdown is refused while the host's
// attachment system loads, and the load goes on. The host runs on for frames after either.
TEST_F(EffectLifetimesRun, WhatAFinaliserInsideADefinitionsLoadFreesIsNotUsedByTheLoad) {
    const struct {
        const char* label;
        const char* harm;  // what the finaliser does, once armed
        std::vector<std::string> expected;
    } cases[] = {
        {"the pose's prop list released",
         "placed:release(model, assets) placed = nil",
         {"harmed inside the load: true", "load: false load_skeleton: the Pose was freed while its definition loaded",
          "sets: 0"}},
        {"the host shut down",
         "harm = select(2, pcall(host.shutdown, host))",
         {"harmed inside the load: true",
          "harm: EffectHost:shutdown: its attachment system is loading a definition", "load: true EffectAttachmentSet",
          "sets: 1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const EngineRun r = run_script(std::string(kPrimeCollector) + kHostAndPlacement + R"lua(
local host = new_host()
local placed = place('models/skinned_a.mdl')
local loaded, harm
function on_frame(frame, dt)
  host:update(1 / 60)
  host:trigger('go')
  if not loaded then
    local pose = pose_with('arm_a')
    if not pose then return end
    loaded = frame
    local armed, cleared, load = false, 0, host.load_skeleton
    collectgarbage()
    for _ = 1, 8 do
      local p = newproxy(true)
      getmetatable(p).__gc = function()
        cleared = cleared + 1
        if armed and not harm then harm = true )lua" + c.harm + R"lua( end
      end
    end
    local fill = prime_collector(function() return cleared > 0 end)
    armed = true
    local ok, result = pcall(load, host, pose, 'carried')
    restore_collector()
    fill = nil
    print('harmed inside the load: ' .. tostring(harm ~= nil))
    print('harm: ' .. tostring(harm))
    print('load: ' .. tostring(ok) .. ' ' .. (ok and tostring(getmetatable(result) == EffectAttachmentSet and
                                                             'EffectAttachmentSet') or tostring(result)))
    print('sets: ' .. host:attachments().count)
  elseif frame == loaded + 4 then
    host:clear_attachments()
    host:shutdown()
    if placed then placed:release(model, assets) end
    print('survived')
    engine.stop()
  end
end
)lua",
                                       "30");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        for (const std::string& line : c.expected) EXPECT_HAS(r.out, line);
        EXPECT_HAS(r.out, "survived");
        EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
    }
}

// Every method of every value a host hands out, used frames after the host's shutdown: a slot
// that carried a playing effect reads as a released slot (its plays do nothing, it keeps its
// position), the effect value keeps its name but plays nowhere, the host's attachment system and
// its set read as destroyed, a set of a script's system on the host has forgotten the effect it
// carried, and the host's own calls do nothing. Created again, the host plays anew (a slot taken
// again is the one the old value names, as after a release).
const ScriptRow kShutDownRows[] = {
    {"slot play", "slot:play() return tostring(slot:playing())", nullptr, "false"},
    {"slot play_from", "slot:play_from(3) return tostring(slot:playing())", nullptr, "false"},
    {"slot stop, set_position, position", "slot:stop() slot:set_position(Float4ValueA(1, 2, 3, 0)) return slot:position().y",
     nullptr, "2"},
    {"slot set_time, time, handle", "slot:set_time(5, 1) return slot.time .. ' ' .. slot.handle", nullptr, "0 -1"},
    {"slot release", "slot:release() return tostring(slot:playing())", nullptr, "false"},
    {"effect name and version", "return effect.name .. ' ' .. type(effect.version)", nullptr, "spark number"},
    {"effect played", "return host:play_effect(effect, Float4ValueA(0, 0, 0, 0))", nullptr, "-1"},
    {"the host's attachment system", "return own.count", "EffectAttachmentSystem has been destroyed"},
    {"the set of the host's system", "return own_set.joint_count", "EffectAttachmentSet has been destroyed"},
    {"a script's system's set, triggered",
     "return tostring(set:trigger(host, 'go')) .. ' ' .. set:joints():get('root').effects.count", nullptr, "true 0"},
    {"a script's system, updated and triggered", "system:update(1 / 60) system:trigger('go') return system.count", nullptr,
     "1"},
    {"host requests, looks and plays",
     "host:request_effect('other') return tostring(host:loading()) .. tostring(host:loaded()) .. tostring(host:failed('spark')) "
     ".. tostring(host:effect('spark')) .. tostring(host:acquire_slot('spark')) .. tostring(host:load_pending())",
     nullptr, "falsetruefalsenilniltrue"},
    {"host plays by handle",
     "host:remove(0) host:update_handle(0, 1) host:set_paused(0, true) host:remove_all_now() host:remove_all() "
     "return tostring(host:is_paused(0))",
     nullptr, "false"},
    {"host camera, culling and draws",
     "host:set_camera(identity, identity) host:create_culling(10, 10, 10, 2) "
     "host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil) "
     "host:draw_ordered(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, 1, nil, nil) "
     "return tostring(host:calc_culling(engine.scene_camera))",
     nullptr, "nil"},
    {"host model source", "host.model_source = ByteBuffer(4) return tostring(host.model_source)", nullptr, "nil"},
    {"host attachments",
     "host:trigger('go') host:unload_model(model_object('models/skinned_a.mdl')) host:remove_set(set) host:clear_attachments() "
     "return tostring(host:load_skeleton(pose_with('arm_a'), 'carried')) .. tostring(host:attachments())",
     nullptr, "nilnil"},
};

TEST_F(EffectLifetimesRun, WhatAHostHandedOutReadsAsReleasedAfterItsShutdown) {
    const EngineRun r = run_script(std::string(kHostAndPlacement) + R"lua(
local host = new_host()
local placed = place('models/skinned_a.mdl')
local identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}
local slot, effect, own, own_set, system, set, shut, again, fresh, done
local function rows_run()
)lua" + script_rows_run(kShutDownRows) + R"lua(
end
function on_frame(frame, dt)
  host:update(1 / 60)
  if system then system:update(1 / 60) system:trigger('go') end
  if not shut then
    local pose = pose_with('arm_a')
    if not pose then return end
    if not slot then
      slot = host:acquire_slot('spark')
      slot:play()
      own = host:attachments()
      own_set = host:load_skeleton(pose, 'carried')
      system = EffectAttachmentSystem(engine.services, host)
      set = system:load_skeleton(pose, 'carried')
      set:trigger(host, 'go')
      own_set:trigger(host, 'go')
    end
    effect = host:effect('spark')
    if not (effect and slot:playing()) then return end
    print('carried before: ' .. set:joints():get('root').effects.count)
    host:shutdown()
    shut = frame
  elseif frame == shut + 4 then
    rows_run()
    host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
    host:request_effect('spark')
    fresh = host:acquire_slot('spark')
    fresh:play()
    again = frame
  elseif again and fresh:playing() and not done then
    done = true
    print('played again: ' .. tostring(fresh:playing()) .. ', the old value names the slot taken again: ' .. tostring(slot:playing()))
    fresh:release()
    host:shutdown()
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "40");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "carried before: 1");
    expect_script_rows(r.out, kShutDownRows);
    EXPECT_HAS(r.out, "played again: true, the old value names the slot taken again: true");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// An effect that names a texture and a model, still held when its host shuts down (by a slot the
// script never released, by an EffectData value, or both): its records go back at the shutdown
// through the loaders that made them, so the texture leaves the device and nothing is left to
// the leak checker; the value still reads its name. Each row runs frames after the shutdown.
TEST_F(EffectLifetimesRun, AnEffectHeldPastItsHostsShutdownGivesBackWhatItLoaded) {
    NodeDesc sprite = plain_node(kEffectNodeSprite, 1000);
    sprite.texture_index = 0;
    FileDesc file = plain_file({sprite});
    file.lists[0] = {u"Texture/Spark.png"};
    file.lists[4] = {u"models/skinned_a.mdl"};
    const std::vector<uint8_t> bytes = write_effect_file(file);
    write_data("resources/marked.effect", std::string(bytes.begin(), bytes.end()));
    write_data("resources/textures/spark.dds", rgba_texture_4x4());
    const struct {
        const char* label;
        const char* keep;  // what the script keeps of the effect across the shutdown
        const char* after;
    } cases[] = {
        {"a slot", "kept.slot = host:acquire_slot('marked') kept.slot:play()", "after the shutdown: - false"},
        {"an effect value", "kept.effect = host:effect('marked')", "after the shutdown: marked nil"},
        {"both, the effect played from its value",
         "kept.slot = host:acquire_slot('marked') kept.slot:play() kept.effect = host:effect('marked') "
         "host:play_effect(kept.effect, Float4ValueA(0, 0, 0, 0))",
         "after the shutdown: marked false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const EngineRun r = run_script(std::string(R"lua(
local host = EffectHost()
host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources, nil)
host:request_effect('marked')
local kept, shut = {}, nil
function on_frame(frame, dt)
  if not shut then
    host:update(1 / 60)
    host:draw(engine.command_list, engine.scene_camera, engine.render_device.back_buffer, 0, nil, nil)
    if not host:effect('marked') then return end
    )lua") + c.keep + R"lua(
    host:update(1 / 60)
    host:shutdown()
    shut = frame
  elseif frame == shut + 3 then
    print('after the shutdown: ' .. (kept.effect and kept.effect.name or '-') .. ' ' ..
          tostring(kept.slot and kept.slot:playing()))
    print('survived')
    engine.stop()
  end
end
)lua",
                                       "20");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, c.after);
        EXPECT_HAS(r.out, "survived");
        EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
    }
}

}  // namespace
