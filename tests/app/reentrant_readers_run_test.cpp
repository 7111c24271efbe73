// Native readers of script tables whose metamethods call back into the object being read: an
// `__index` that loads the same registry again or frees the pose being configured, a `__pairs`
// that yields more entries the second time it is walked, a `__len` on a userdata handed where a
// list goes. Each row ends in the outcome of a whole read (the call done, or a script error naming
// what has no room), never a write past an array or an ended engine; frames run after the rows
// and the engine shuts down cleanly.
#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"

namespace {

// 255 set loads, leaving room for one more.
#define ALMOST_FULL_REGISTRY "local r = ClipRegistry() for i = 1, 255 do r:load_set('s' .. i, {}) end "
// A clip table whose field `key` loads `what` into the registry r first.
#define CLIP_LOADING(key, what) \
    "setmetatable({}, {__index = function(_, k) if k == '" key "' then r:load_set(" what ") end " \
    "if k == 'weight' then return 1 end end})"

const ScriptRow kRows[] = {
    // The registry's room is looked at once the table's script code has run.
    {"a clip's weight takes the last set load",
     ALMOST_FULL_REGISTRY "r:load_set('outer', {clips = {a = " CLIP_LOADING("weight", "'inner', {}") "}})",
     "clip registry holds 256 set loads already"},
    {"a clip's weight takes the last load, the set reloaded",
     ALMOST_FULL_REGISTRY "r:load_set('s1', {clips = {a = " CLIP_LOADING("weight", "'s2', {}") "}})",
     "clip registry holds 256 set loads already"},
    {"the set's link takes the last set load: the outer set is not made",
     ALMOST_FULL_REGISTRY
     "local ok, e = pcall(r.load_set, r, 'outer', setmetatable({}, {__index = function(_, k) "
     "  if k == 'linked' then r:load_set('inner', {}) end end})) "
     "return e:match('clip registry.*') .. ', outer ' .. tostring(r:find_set_by_name('outer') ~= nil) .. ', inner ' .. "
     "tostring(r:find_set_by_name('inner') ~= nil)",
     nullptr, "clip registry holds 256 set loads already, outer false, inner true"},
    {"a clip's tag takes the last code",
     "local r = ClipRegistry() local clips = {} for i = 1, 255 do clips['c' .. i] = {weight = 1} end "
     "r:load_set('many', {clips = clips}) "
     "r:load_set('outer', {clips = {fresh = " CLIP_LOADING("tag", "'two', {clips = {other = {weight = 1}}}") "}})",
     "clip registry codes exhausted (at most 256)"},
    {"nested loads that fit are both kept",
     "local r = ClipRegistry() r:load_set('outer', {clips = {a = " CLIP_LOADING("tag", "'inner', {clips = {b = {weight = 2}}}") "}}) "
     "local a, b = r:find_set_by_name('outer'), r:find_set_by_name('inner') "
     "return a:clip_count() .. ' ' .. b:clip_count() .. ' ' .. r:clip_name(0) .. ' ' .. r:clip_name(1)",
     nullptr, "1 1 b a"},
    // A placement row whose name fills the set's entity list: the row takes its room after.
    {"a placement row's name fills the list it is read into",
     "local set, options, tables = EntityPlacementSet(), PlacementOptions(), {placement_validity = PlacementValidity()} "
     "local pending, full = {}, {} for i = 1, 70 do pending[i] = i end for i = 1, 64 do full[i] = {name = 'n' .. i} end "
     "local row = setmetatable({}, {__index = function(_, k) if k == 'name' and full then "
     "  local rows = full full = nil set:read_entities({entities = rows}, pending, tables, nil, {}, options, {}) end end}) "
     "set:read_entities({entities = {row}}, pending, tables, nil, {}, options, {}) "
     "local n = 0 for _ in set:each_entity() do n = n + 1 end return n",
     nullptr, "64"},
    // A kind list that is a userdata is read through its own metamethods, never as a table.
    {"a kind list of a length and no elements",
     "local list = newproxy(true) getmetatable(list).__len = function() return 3 end "
     "InstancedModelSet(nil, nil, nil, nil, nil, 'reentrant', {kinds = {base = list}}, 3, false)",
     "attempt to index"},
    {"a kind list of a length and elements",
     "local list = newproxy(true) local m = getmetatable(list) "
     "m.__len = function() return 1 end "
     "m.__index = function(_, i) return {name = 'only', model = 'base'} end "
     "local set = InstancedModelSet(nil, nil, nil, nil, nil, 'reentrant', {kinds = {base = list}}, 3, false) "
     "return set ~= nil",
     nullptr, "true"},
};

TEST_F(EngineProgram, TableReadersCheckTheirRoomAfterTheTablesScriptCode) {
    const std::string script = script_rows_run(kRows) +
                               "function on_frame(frame)\n"
                               "  collectgarbage()\n"
                               "  if frame == 3 then print('survived') end\n"
                               "end\n";
    write_file(dir_ + "/rows.lua", script);
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/rows.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A walk that yields `first` tables the first time and `later` ones every time after; the
// configuration a rig reads; a model placed in the scene, and the pose of the placed model
// holding `joint`.
constexpr const char* kRigPrelude = R"lua(
local function walked(first, later, element)
  local walks = 0
  local t = setmetatable({}, {__pairs = function(self)
    walks = walks + 1
    local n, i = walks == 1 and first or later, 0
    return function() i = i + 1 if i <= n then return i, element() end end, self, nil
  end})
  return t, function() return walks end
end
local function look_at(look_joints, follow_links)
  return {look_at = {joints = {aim_joint = 'root', origin_joint = 'root', follow_links = follow_links or {}},
                     look = {jitter_chance = 0, jitter_duration = {0, 0}, jitter_size = {0, 0}, look_joints = look_joints}}}
end
local function placed(model)
  local set, props = EntityPlacementSet(), ScenePropList()
  props:load(set, {{name = model}}, {}, nil, nil, engine.scene_host, engine.scene_model, engine.assets, '')
  props:start(Int64Value(1000), {}, engine.scene_model)
  return props
end
local function pose_with(joint)
  local found
  engine.scene_model:for_each_joint(function(name, p) if name == joint then found = p end end)
  return assert(found, 'no pose with ' .. joint)
end
local shared = placed('models/skinned.mdl')
function on_stop() shared:release(engine.scene_model, engine.assets) end
)lua";

// Rows of a rig configured against the pose of a placed model: the pose taken in the second
// frame, the rig configured in the third.
const FrameRow kRigRows[] = {
    {"look joints walked once though a second walk yields five", "", "s.pose = pose_with('arm')",
     "local joints, walks = walked(1, 5, function() return {joint = 'arm', limit = 30} end) "
     "local configured = LookAtRig():configure(s.pose, look_at(joints)) return tostring(configured) .. ' ' .. walks()",
     nullptr, "true 1"},
    {"a joint's outputs walked once though a second walk yields six", "", "s.pose = pose_with('arm')",
     "local outputs, walks = walked(2, 6, function() return {channel = 1, axis = {0, 1, 0, 0}} end) "
     "local configured = LookAtRig():configure(s.pose, look_at({{joint = 'arm', limit = 30, outputs = outputs}})) "
     "return tostring(configured) .. ' ' .. walks()",
     nullptr, "true 1"},
    {"three look joints in the one walk", "", "s.pose = pose_with('arm')",
     "local joints = walked(3, 1, function() return {joint = 'arm', limit = 30} end) "
     "LookAtRig():configure(s.pose, look_at(joints))",
     "look_at: at most two look joints"},
    {"five outputs of a joint in the one walk", "", "s.pose = pose_with('arm')",
     "local outputs = walked(5, 1, function() return {channel = 1, axis = {0, 1, 0, 0}} end) "
     "LookAtRig():configure(s.pose, look_at({{joint = 'arm', limit = 30, outputs = outputs}}))",
     "look_at: at most four outputs per look joint"},
    {"a driver's name collected by the next read", "", "s.pose = pose_with('arm')",
     "local link = setmetatable({}, {__index = function(_, k) "
     "  if k == 'driver' then return 'driver ' .. tostring(math.random()) end "
     "  collectgarbage() return 'arm' end}) "
     "return tostring(LookAtRig():configure(s.pose, look_at({}, {link})))",
     nullptr, "true"},
    {"the pose freed by a look joint's limit", "s.props = placed('models/limb.mdl')", "s.pose = pose_with('limb')",
     "local joint = setmetatable({joint = 'limb'}, {__index = function(_, k) "
     "  if k == 'limit' then s.props:release(engine.scene_model, engine.assets) collectgarbage() return 30 end end}) "
     "LookAtRig():configure(s.pose, look_at({joint}))",
     "Pose has been destroyed"},
};

TEST_F(SceneRun, ARigConfigurationIsReadWholeBeforeTheRigOrThePoseIsWritten) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("models/limb.mdl", skinned_triangle_model("limb"));
    const EngineRun r = run_script(std::string(kRigPrelude) + frame_row_script(kRigRows, 6) +
                                       "local step = on_frame\n"
                                       "function on_frame(frame, dt)\n"
                                       "  collectgarbage()\n"
                                       "  step(frame, dt)\n"
                                       "  if frame == 6 then print('survived') end\n"
                                       "end\n",
                                   "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRigRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
