// Scene prop lists as scripts use them in the running engine: a list loaded again without a
// release shows the props of its last load alone (what the earlier loads placed, played and tied
// to poses goes), and loads, starts and advances whose descriptions, tables of poses or rosters run
// script code (their metatables, or a finaliser run inside a read's allocation) that loads,
// starts or releases the same list, or the list a borrowed node comes from. Each description is read whole before the list changes, so every
// model placed is the list's and goes with its release; the frames after the harm run the scene
// and animation steps over what is left, and each run ends in the clean shutdown.
#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"

namespace {

class ScenePropsRun : public SceneRun {};

// Shared by the rows: `load(list, descriptions)` and `load_b` place models through the scene, `eight`
// is eight descriptions of the skinned model (more than the list's array holds before it grows
// past the first props), `keeper_set` a set whose entity 7 is "keeper", `anchor()` a pose of a model
// another list placed and started, `models()` how many models the scene model walks.
constexpr const char kPropsPrelude[] = R"lua(
local model, assets, host = engine.scene_model, engine.assets, engine.scene_host
local skinned = 'models/skinned.mdl'
local set = EntityPlacementSet()
function load(list, descriptions) list:load(set, descriptions, {}, nil, nil, host, model, assets, '') end
function load_b(list, descriptions, nodes) list:load_b(set, descriptions, host, model, assets, '', nodes) end
eight = {} for i = 1, 8 do eight[i] = {name = skinned} end
keeper_set = EntityPlacementSet()
keeper_set:read_links({entities = {{name = 'keeper'}}}, {7}, PlacementOptions(), {})
local anchor_list = ScenePropList()
load(anchor_list, {{name = skinned}})
anchor_list:start(Int64Value(0), {}, model)
function anchor()
  local got
  model:for_each_joint(function(_, pose) got = got or pose end)
  return assert(got, 'no pose walked')
end
-- A description whose field `key`, read the first time, runs `act`.
function computed(fields, key, act)
  local ran = false
  return setmetatable(fields, {__index = function(_, k)
    if k == key and not ran then ran = true act() end
  end})
end
-- Reads the list's prop 0 with a finaliser, run inside the read's first allocation, doing `act`.
function prop_read_while_finalised(list, act)
  local armed, ran, read = false, 0, list.prop
  collectgarbage()
  for _ = 1, 8 do
    local p = newproxy(true)
    getmetatable(p).__gc = function() ran = ran + 1 if armed and act then act() act = nil end end
  end
  local fill = prime_collector(function() return ran > 0 end)
  armed = true
  local ok, prop = pcall(read, list, 0)
  restore_collector()
  fill = nil
  assert(act == nil, 'the finaliser did not run inside the read')
  if not ok then error(prop, 0) end
  return prop
end
function on_stop() anchor_list:release(model, assets) end
)lua";

const FrameRow kReentryRows[] = {
    {"a description's label whose reading loads the list again",
     "s.list = ScenePropList()",
     "load(s.list, {{name = skinned}, computed({name = skinned}, 'label', function() load(s.list, eight) end), {name = skinned}})",
     "local n = s.list.count s.list:release(model, assets) return n", nullptr, "10"},
    {"a form B description's caption whose reading loads the list again",
     "s.list = ScenePropList()",
     "load_b(s.list, {{name = skinned}, computed({name = skinned}, 'caption', function() load_b(s.list, eight) end), "
     "{name = skinned}})",
     "local n = s.list.count s.list:release(model, assets) return n", nullptr, "10"},
    {"a description's label whose reading releases the list",
     "s.list = ScenePropList()",
     "load(s.list, {{name = skinned}, computed({name = skinned}, 'label', function() s.list:release(model, assets) end), "
     "{name = skinned}})",
     "local n = s.list.count s.list:release(model, assets) return n", nullptr, "2"},
    {"a description whose name its metatable makes and the next read collects",
     "s.list = ScenePropList()",
     "local n = 0 load(s.list, {setmetatable({}, {__index = function(_, k) "
     "if k == 'name' then n = n + 1 return 'made ' .. n .. (' name'):rep(8) end collectgarbage() collectgarbage() end})})",
     "local label = s.list:prop(0).label s.list:release(model, assets) return label", nullptr,
     "made 1 name name name name name name name name"},
    {"a start whose table of poses loads the list again",
     "s.list = ScenePropList() s.list:load_b(keeper_set, {{name = skinned, attach = {name = 'keeper', joint = 'arm'}}}, "
     "host, model, assets, '')",
     "s.list:start_b(Int64Value(1000), model, setmetatable({}, {__index = function() "
     "load_b(s.list, eight) return anchor() end}))",
     "local n = s.list.count s.list:release(model, assets) return n", nullptr, "8"},
    {"a start whose table of poses releases the list",
     "s.list = ScenePropList() s.list:load_b(keeper_set, {{name = skinned, attach = {name = 'keeper', joint = 'arm'}}}, "
     "host, model, assets, '')",
     "s.list:start_b(Int64Value(1000), model, setmetatable({}, {__index = function() "
     "s.list:release(model, assets) return anchor() end}))",
     "return s.list.count", nullptr, "0"},
    {"an advance whose roster's attach releases the list",
     "s.list = ScenePropList() s.list:load(keeper_set, {{name = 'attach_point', attach = {name = 'keeper', "
     "joint = 'the joint only this prop names'}}}, {}, nil, nil, host, model, assets, '') s.list:start(Int64Value(1000), {}, model)",
     "local seen s.list:advance(Int64Value(1100), {[0] = setmetatable({}, {__index = function() "
     "s.list:release(model, assets) return function(_, _, joint) seen = joint end end})}) s.seen = seen",
     "return s.seen", nullptr, "the joint only this prop names"},
    {"a prop read whose first allocation runs a finaliser that loads the list again",
     "s.list = ScenePropList() load(s.list, {{name = skinned, label = 'first'}})",
     "s.label = prop_read_while_finalised(s.list, function() load(s.list, eight) end).label",
     "local n = s.list.count s.list:release(model, assets) return s.label .. ' ' .. n", nullptr, "first 8"},
    {"a node table whose walk releases the list the found node comes from",
     "s.lender = ScenePropList() load(s.lender, {{name = skinned}}) s.node = s.lender:node_at(0)",
     "s.list = ScenePropList() s.message = select(2, pcall(load_b, s.list, {{name = skinned}}, setmetatable({}, {"
     "__pairs = function() return function(_, k) "
     "if k == nil then return 1, {name = skinned, node = s.node} end "
     "if k == 1 then s.lender:release(model, assets) return 2, {} end end, nil, nil end})))",
     "s.list:release(model, assets) error(s.message, 0)", "SceneNode has been destroyed"},
};

TEST_F(ScenePropsRun, LoadsAndStartsWhoseTablesRunScriptCodeOnTheListKeepItWhole) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    const EngineRun r = run_script(std::string(kPrimeCollector) + kPropsPrelude + frame_row_script(kReentryRows), "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kReentryRows);
    // Every model a row placed went with its list's release.
    EXPECT_HAS(r.out, "3-D scene        stopping             0 models, 0 render objects");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A list loaded again: the nodes of its earlier load are destroyed (their values read as
// destroyed), the clips it played stop before its clip bank is replaced, and what the new load
// placed is what its release gives back; so for a setup scene loaded again.
const FrameRow kReloadRows[] = {
    {"a node of the first load attached after a second load",
     "s.list = ScenePropList() load(s.list, {{name = skinned}}) s.node = s.list:node_at(0)",
     "load(s.list, {{name = skinned}})",
     "local instance = NamedInstance() local ok, message = pcall(instance.attach, instance, 'again', nil, nil, s.node, nil) "
     "s.list:release(model, assets) error(message, 0)",
     "SceneNode has been destroyed"},
    {"a form B list loaded again",
     "s.list = ScenePropList() load_b(s.list, eight)", "load_b(s.list, {{name = skinned}})",
     "local n = s.list.count s.list:release(model, assets) return n", nullptr, "1"},
    {"a setup scene loaded fifty times, then released",
     "s.scene = SetupScene(engine.scene, nil, nil, cells.cell_grid, nil, nil, nil, nil, nil)",
     "for _ = 1, 50 do s.scene:load(engine.scene, engine.services, model, SetupGraph()) end",
     "s.scene:release() return 'released'", nullptr, "released"},
    {"a clip the first load plays, after a second load replaced the clip bank",
     "s.list = ScenePropList() play(s.list, 1000)", "play(s.list, 2000)",
     "s.list:advance(Int64Value(2100)) s.list:release(model, assets) return 'released'", nullptr, "released"},
};

TEST_F(ScenePropsRun, AListLoadedAgainGivesBackWhatItsEarlierLoadPlaced) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("setup/main_body", triangle_model());
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(std::string(kPropsPrelude) + R"lua(
cells = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
  {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}, 3, false)
function play(list, now)
  list:load(set, {{name = skinned, attach = {asset = 'raise'}}}, {}, nil, nil, host, model, assets, 'clips/arm.bank')
  list:start(Int64Value(now), {}, model)
end
)lua" + frame_row_script(kReloadRows), "8");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kReloadRows);
    EXPECT_HAS(r.out, "3-D scene        stopping             0 models, 0 render objects");
    EXPECT_HAS(r.out, "animation        stopping             0 clips playing");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The scene's own model released under a started skinned prop: the model's buffer goes, so the
// frames after it skin nothing into it and draw nothing (one frame's three vertices and one draw
// came before), and the run ends in the clean shutdown.
TEST_F(ScenePropsRun, TheScenesModelReleasedUnderASkinnedPropSkinsNothingAfter) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    const EngineRun r = run_script(R"lua(
local model, assets = engine.scene_model, engine.assets
local list = ScenePropList()
list:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, model, assets, '')
list:start(Int64Value(0), {}, model)
function on_frame(frame)
  if frame == 2 then model:release() end
  if frame == 6 then
    list:release(model, assets)
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "survived");
    EXPECT_HAS(r.out, "3-D scene        stopping             0 models, 0 render objects, 5 frames");
    EXPECT_HAS(r.out, "0 draws in the last, 1 in all; 0 models left out; 3 vertices skinned");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
