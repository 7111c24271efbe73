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
    // A placement row's script code that drops and collects the component tables it is matched
    // against: the rows read the elements as the tables held them when the read began.
    {"a placement row's name collects the placement and weight tables",
     "local set, options = EntityPlacementSet(), PlacementOptions() "
     "local placements, weights = ComponentTable.create(16, 16, 8), ComponentTable.create(4, 4, 8) "
     "local p = placements:insert(2, Float4ValueA) p.x, p.y, p.w = 7, 3, 1 "
     "weights:insert(2, FloatValue).value = 4 "
     "local tables = {placement_validity = PlacementValidity(), placements = placements, weights = weights} "
     "placements, weights = nil, nil "
     "local row = setmetatable({fixed = true}, {__index = function(_, k) if k == 'name' then "
     "  tables.placements, tables.weights = nil, nil collectgarbage() collectgarbage() end end}) "
     "set:read_entities({entities = {row}}, {2}, tables, nil, {}, options, {}) "
     "local r = set.entities:get(1) return r.placement.position.x .. ' ' .. r.weight",
     nullptr, "7 4"},
    // The feed's post reads tables: a userdata is refused, never read through its metamethods.
    {"the feed's kinds a userdata of a huge length",
     "local kinds = newproxy(true) getmetatable(kinds).__len = function() return 2e5 end "
     "getmetatable(kinds).__index = function() return 0 end "
     "engine.message_feed:post(true, nil, 3, 0, 1, 1, {}, kinds)",
     "entry kinds: table expected, got userdata"},
    {"the feed's placeholder pairs a userdata",
     "local pairs = newproxy(true) getmetatable(pairs).__len = function() return 0 end "
     "engine.message_feed:post(true, nil, 3, 0, 1, 1, pairs, {0})",
     "placeholder pairs: table expected, got userdata"},
    {"a placeholder pair a userdata",
     "local pair = newproxy(true) getmetatable(pair).__index = function(_, i) return i == 1 and 'name' or 'Smith' end "
     "engine.message_feed:post(true, nil, 3, 0, 1, 1, {{'team', 'Blue'}, pair}, {0})",
     "placeholder pair 2: table expected, got userdata"},
    {"kinds and pairs that are tables",
     "engine.message_feed:post(true, nil, 3, 0, 1, 1, {{'name', 'Smith'}}, {0, 1}) return 'posted'",
     nullptr, "posted"},
    // Records of a fixed room whose element's fields fill that room first: the element is left out.
    {"a pair's name loads the two pairs of the record it is read into",
     "local o = PairedOffsets() local inner = {{a = 'x', b = 'y'}, {a = 'x', b = 'y'}} "
     "local pair = setmetatable({b = 'b', offset = Float4ValueA(1, 2, 3, 4)}, {__index = function(_, k) "
     "  if k == 'a' then o:loadPairs(inner) return 'a' end end}) "
     "o:loadPairs({pair}) local after = o.vector1 return after.x .. ' ' .. after.w",
     nullptr, "0 0"},
    {"a sample pair's element fills the sample set it is read into",
     "local s = TrialSearch() local full = {{{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}} "
     "local pair = setmetatable({}, {__index = function(_, i) if i == 1 then s:set_sample_sets(0, full) end return i end}) "
     "s:set_sample_sets(0, {{pair}}) return tostring(s:sample_pair(1, 6)) .. ' ' .. tostring(s:sample_pair(1, 5))",
     nullptr, "nil 5"},
    // A skin entry that is a userdata is refused, never read as a table of numbers.
    {"an atlas entry a userdata",
     "UiContext(engine.ui_environment):load_atlas(64, 64, {Sprite000 = newproxy(true)})",
     "skin entry: table expected, got userdata"},
    {"a style entry a userdata", "UiContext(engine.ui_environment):load_style({Style001 = newproxy(true)})",
     "skin entry: table expected, got userdata"},
    // Lists walked once: a pairs metamethod that answers otherwise on a later walk changes nothing.
    {"a point list whose second walk yields a text",
     "local walks = 0 "
     "local points = setmetatable({}, {__pairs = function(self) walks = walks + 1 local i, n = 0, walks == 1 and 3 or 4 "
     "  return function() i = i + 1 if i <= n then return i, i < 4 and Float4ValueA(i, i, 0, 0) or 'text' end end, self, nil end}) "
     "return QuantizedPointSet(points):count() .. ' ' .. walks",
     nullptr, "3 1"},
    {"a name list whose second walk yields a table",
     "local walks, list = 0, ScriptedList() "
     "local names = setmetatable({}, {__pairs = function(self) walks = walks + 1 local i = 0 "
     "  return function() i = i + 1 if i == 1 then return 1, walks == 1 and 'one' or {} end end, self, nil end}) "
     "list:set_names(names) return list.names[1] .. ' ' .. walks",
     nullptr, "one 1"},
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

// The rows' frames each after a full collection, and "survived" once the sixth has run.
constexpr const char* kCollectingFrames =
    "local step = on_frame\n"
    "function on_frame(frame, dt)\n"
    "  collectgarbage()\n"
    "  step(frame, dt)\n"
    "  if frame == 6 then print('survived') end\n"
    "end\n";

TEST_F(SceneRun, ARigConfigurationIsReadWholeBeforeTheRigOrThePoseIsWritten) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("models/limb.mdl", skinned_triangle_model("limb"));
    const EngineRun r = run_script(std::string(kRigPrelude) + frame_row_script(kRigRows, 6) + kCollectingFrames,
                                   "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRigRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A rig parameter table of cone-weight nodes `source`, driven joints `driven` and presets; a node
// of the cone-weight type whose field `key` runs `run` before it answers `answer`.
constexpr const char* kParamPrelude = R"lua(
local function params(source, driven, presets, look)
  local t = look or {}
  if source or driven then t.driver_setup = {source = source or {}, driven = driven or {}} end
  t.presets = presets
  return t
end
local function cone(name, joint) return {type = 'cone_weight_driver', name = name, joint = joint or 'arm'} end
local function reading(t, key, run, answer)
  return setmetatable(t, {__index = function(_, k) if k == key then run() return answer end end})
end
local function freeing(props) return function() props:release(engine.scene_model, engine.assets) collectgarbage() end end
)lua";

// Rows of a rig whose parameter table's script code configures or updates the same rig, or frees
// the pose the table is read against (each row's model has a joint of its own).
const FrameRow kParamRows[] = {
    {"a node's field configures the rig again", "", "s.pose = pose_with('arm')",
     "local rig = LookAtRig() "
     "local node = reading(cone('outer'), 'group', function() rig:configure(s.pose, params({cone('inner')})) end) "
     "rig:configure(s.pose, params({node}))",
     "the rig is being configured"},
    {"a refused configuration inside leaves the outer one whole", "", "s.pose = pose_with('arm')",
     "local rig, inner = LookAtRig() "
     "local node = reading(cone('outer'), 'group', function() "
     "  inner = select(2, pcall(rig.configure, rig, s.pose, params({cone('inner')}))) end) "
     "local configured = rig:configure(s.pose, params({node}, nil, nil, look_at({}))) "
     "return tostring(configured) .. ', ' .. inner:match('the rig is being configured')",
     nullptr, "true, the rig is being configured"},
    {"a node's field updates the rig over the block of a smaller set-up", "", "s.pose = pose_with('arm')",
     "local rig = LookAtRig() rig:configure(s.pose, params({cone('one')})) "
     "rig:configure(s.pose, params({cone('a'), cone('b'), reading(cone('c'), 'group', function() rig:update(s.pose, 0.02) end)}))",
     "the rig is being configured"},
    {"a node's group frees the pose", "s.props = placed('models/limb.mdl')", "s.pose = pose_with('limb')",
     "LookAtRig():configure(s.pose, params({reading(cone('c', 'limb'), 'group', freeing(s.props), 'limb')}))",
     "Pose has been destroyed"},
    {"a driven joint's rotation frees the pose", "s.props = placed('models/shin.mdl')", "s.pose = pose_with('shin')",
     "local joint = reading({joint = 'shin', target = 'shin', position = Float4ValueA(0, 0, 0, 0), drivers = {}}, "
     "  'rotation', freeing(s.props), Float4ValueA(0, 0, 0, 0)) "
     "LookAtRig():configure(s.pose, params({cone('c', 'shin')}, {joint}))",
     "Pose has been destroyed"},
    {"a preset's offset frees the pose", "s.props = placed('models/toe.mdl')", "s.pose = pose_with('toe')",
     "local offset = reading({bone = 'toe'}, 'offset', freeing(s.props), Float4ValueA(0, 0, 0, 0)) "
     "LookAtRig():configure(s.pose, params(nil, nil, {{label = 'p', offsets = {offset}}}))",
     "Pose has been destroyed"},
    // The presets are counted against their 256 names and loaded from one read of the list.
    {"257 presets whose labels are one name at the first read and their own at the next", "",
     "s.pose = pose_with('arm')",
     "local presets = {} for i = 1, 257 do local reads = 0 "
     "  presets[i] = setmetatable({offsets = {}}, {__index = function(_, k) if k == 'label' then reads = reads + 1 "
     "    return reads == 1 and 'same' or 'p' .. i end end}) end "
     "return tostring(LookAtRig():configure(s.pose, params(nil, nil, presets, look_at({}))))",
     nullptr, "true"},
};

TEST_F(SceneRun, ARigParameterTableIsReadWithoutItsRigOrPoseChangingUnderTheLoad) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    for (const char* joint : {"limb", "shin", "toe"}) write_data(std::string("models/") + joint + ".mdl", skinned_triangle_model(joint));
    const EngineRun r = run_script(std::string(kRigPrelude) + kParamPrelude + frame_row_script(kParamRows, 6) + kCollectingFrames,
                                   "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kParamRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A phase-match node's description whose field hands the controller to another node first: the
// controller is refused as one that belongs to a node, rather than owned (and destroyed) by both.
const ScriptRow kNodeRows[] = {
    {"a description's field gives the controller to another node",
     "local bank = engine.clip_banks:open('clips/arm.bank') "
     "local c = AnimController(3, bank.library, 'keeper', 'arm', EntityWorld(), EntityObjectMap(), {}) "
     "local inner "
     "local description = setmetatable({}, {__index = function(_, k) if k == 'check_first' and not inner then "
     "  inner = PhaseMatchNode.create('inner', bank.library, AnimGraph(), c, {}) end end}) "
     "PhaseMatchNode.create('outer', bank.library, AnimGraph(), c, description)",
     "the controller already belongs to a node"},
};

TEST_F(SceneRun, ANodeDescriptionsScriptCodeCannotMakeTwoNodesOwnOneController) {
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(script_rows_run(kNodeRows) +
                                       "function on_frame(frame)\n"
                                       "  collectgarbage() collectgarbage()\n"
                                       "  if frame == 3 then print('survived') end\n"
                                       "end\n",
                                   "3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kNodeRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
