// Values the engine hands a script, and objects its methods store, keep what they point into or
// read as destroyed once it is gone: a value taken one way, its owner freed another, then read.
// Every row ends in a script error naming the destroyed class or returns what a live value holds,
// never what freed memory holds (under the address checker a read of freed memory ends the run).
// Then the values a call lends a handler (kept past the call and read a frame later), the objects
// an appearance, an image request and a surface library hold across frames, and finalisers that
// run inside a hand-out: the state's first one, one that binds the last free handle, and one that
// releases the prop list whose pose a joint walk is handing out.
#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"

namespace {

using Row = ScriptRow;

const Row kOwnerRows[] = {
    {"a side player read after its match state is collected",
     "local context, record, state = engine.save_context, MatchRecord(), MatchState() local teams = {} "
     "for id = 0, 999 do if #teams < 2 and context:find_team(id) then teams[#teams + 1] = id end end "
     "record.team1, record.team2 = teams[1], teams[2] MatchSetup.setup(record, state, context) "
     "record.innings:restart(1, 1, state) local first = record.innings:innings(1) "
     "local p = first:batting_player(first:batting_ids(state)[1], state) local id = p.primary_id "
     "state = nil sweep() return tostring(p.primary_id == id and id ~= 0)",
     nullptr, "true"},
    {"a scroll bar collected while its list drives it",
     "local list = UiColumnList(env) list:set_width(0, 400) list:set_height(0, 100) "
     "for i = 1, 20 do list:add_row('1/1/2020', 'row' .. i, 1, 0) end list:attach_scroll_bar(UiScrollBar(env)) sweep() "
     "for i = 1, 20 do list.selected = i list:refresh_selection() list:scroll_rows(1) end "
     "list:update(1 / 60) list:render(env, engine.ui_draw_buffer) return 'driven'",
     nullptr, "driven"},
    {"a team row written after append and clear",
     "local rows = UiTeamList(env).rows local t = TeamListRow() rows:append(t) local r = rows:get(1) "
     "for _ = 1, 64 do rows:append(t) end rows:clear() r.label = 'written' return r.label",
     "TeamListRow: object has been destroyed"},
    {"a grid row read after insert and clear",
     "local rows = UiTeamGrid(env).rows rows:append(ColumnRecord16()) local r = rows:get(1) "
     "for _ = 1, 64 do rows:insert(ColumnRecord16(), 1) end rows:clear() return r.team_id",
     "ColumnRecord16 has been destroyed"},
    {"a renderer target read after clear_targets",
     "local r = engine.vg_renderer local t = r:target_for_item(GraphicItem()) r:clear_targets() return t:handle()",
     "TextureResource has been destroyed"},
    {"a scope read after reset hands its slot to the next scope",
     "local s = engine.scope_stack local n = s:push_scope(7, 'first') s:reset() s:push_scope(8, 'second') "
     "local key = n.key s:reset() return key",
     "ScopeNode: object has been destroyed"},
    // A script's entry list holds bare entry pointers: one that no longer names a live entry of
    // its stack reads as destroyed, one that does reads as the entry (here through the script's
    // list and the scope's own, the list the next two rows keep: release_pools frees its entry).
    {"a script entry list read after reset gave its entry's slot back",
     "local s = engine.scope_stack local a = EntryPtrArray() "
     "a:push(s:create_entry('e', 't', nil, false, false, false)) s:reset() return a:get(1).id",
     "ScopeEntry has been destroyed"},
    {"a script entry list and a scope's own list read while the stack holds their entry",
     "local s = engine.scope_stack local e = s:create_entry('kept', 't', nil, false, false, false) "
     "kept_entries = EntryPtrArray() kept_entries:push(e) local sc = s:push_scope(0, 'own') s:add_to_scope(s.depth, e) "
     "return kept_entries:get(1).id .. ' ' .. tostring(sc.entries:get(1).name) .. ' ' .. #kept_entries:to_table()",
     nullptr, "1 kept 1"},
    {"a scope entry read after release_pools (the last use of the pools)",
     "local s = engine.scope_stack s:push_scope(1, 'outer') local e = s:create_entry('e', 't', nil, false, false, false) "
     "s:release_pools() return e.id",
     "ScopeEntry: object has been destroyed"},
    {"a script entry list read after release_pools freed its entry",
     "return kept_entries:get(1).id", "ScopeEntry has been destroyed"},
    {"a script entry list's table made after release_pools freed its entry",
     "return #kept_entries:to_table()", "ScopeEntry has been destroyed"},
    {"an asset handle released twice",
     "local a = engine.assets local h = a:create('assets/none') a:release(h) a:release(h)",
     "AssetHandle has been destroyed"},
    {"a render model collected before the joint-quad system listening to it",
     "local quads = JointQuadSystem() quads:listen(RenderModel(engine.render_device, RenderModelDesc({}))) sweep() "
     "quads = nil sweep() return 'collected'",
     nullptr, "collected"},
    {"a picture entry read after its list and catalogue are collected",
     "local catalogue, list = PictureCatalogue(), UiPictureList(env) catalogue:add(1, 'pictures/board', 0, 0, false) "
     "list:load_entries(catalogue, engine.resources, AvailabilityFilter(), {level = 0, allowance = 0}) "
     "local entry = list.entries:get(1) for i = 2, 64 do catalogue:add(i, 'pictures/more', 0, 0, false) end "
     "catalogue, list = nil, nil sweep() return entry.definition.picture",
     nullptr, "pictures/board"},
    // A member that stores a pointer hands back the value assigned, which stays while it is read
    // after the member took another.
    {"a marker read through a handle after the handle took another",
     "local h = MarkerHandle() h.marker = MarkerObject() local m = h.marker h.marker = MarkerObject() sweep() "
     "return tostring(m:params().scale)",
     nullptr, "1"},
    {"a team grid source's filter read after the source dropped it",
     "local s = TeamGridSource() s.filter = TeamFilter() local f = s.filter s.filter = nil sweep() f.enabled = true "
     "return tostring(f.enabled)",
     nullptr, "true"},
    {"a team filter's id list read after the filter dropped it",
     "local f = TeamFilter() f.id_list = TeamIdList() local l = f.id_list f.id_list = nil sweep() l:add(3) return l.count",
     nullptr, "1"},
    // A team grid or banner renders its badges from its vector scene in later calls: a scene the
    // script handed it and dropped stays while the grid or banner points at it.
    {"a team banner's badge rendered after the script dropped the banner's scene",
     "local b = UiTeamBanner(env, VectorScene()) sweep() b:set_data(badge_team()) return b.team_name ~= '' and 'rendered'",
     nullptr, "rendered"},
    {"a team grid's badges rendered after the script dropped the scene it was filled with",
     "local g = UiTeamGrid(env) g:fill_from_list(env, VectorScene(), {badge_team()}) sweep() g:update(1 / 60) "
     "return g:item_count()",
     nullptr, "1"},
    {"a team grid's badges rendered after the script dropped the scene it set",
     "local g = UiTeamGrid(env) g:fill_from_list(env, nil, {badge_team()}) g:set_scene(VectorScene()) sweep() "
     "g:update(1 / 60) return g:item_count()",
     nullptr, "1"},
    // A clip slot player binds its tracks through the library it was made with (an id the library
    // lacks reads back as -1).
    {"a clip slot player's track bound after the script dropped the player's library",
     "local p = ClipSlotPlayer(AnimLibrary()) sweep() p:set_track(1, 1, 0, 0) p:advance(0.1) return (p:track(1, 1))",
     nullptr, "-1"},
};

TEST_F(EngineProgram, ValuesKeepWhatTheyPointIntoOrReadAsDestroyedOnceItIsFreed) {
    std::string script =
        "local function sweep() for _ = 1, 6 do collectgarbage() end end\n"
        "local env = engine.ui_environment\n"
        // A team whose badge names a graphic, which a scene is asked for.
        "local function badge_team() local c = engine.save_context for id = 0, 999 do local t = c:find_team(id) "
        "if t then t.badge_graphic = 7 return t end end error('no team') end\n";
    script += script_rows_run(kOwnerRows, "  sweep()\n") + "print('rows done')\n";
    write_file(dir_ + "/owners.lua", script);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/owners.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "rows done");
    expect_script_rows(r.out, kOwnerRows);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// An appearance whose definitions only it holds.
constexpr const char kNewAppearance[] = R"lua(
local function new_appearance()
  return CharacterAppearance(engine.services, engine.appearance_owner,
    AppearanceDefinitions({variants = {{{name = 'body', names = function() return 'shirt', '', '', '', '' end, groups = {}}}}}),
    engine.appearance_environment, nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
end
)lua";

// Objects that store a pointer into what a script can release: set up in the first frame (a
// marker bound to a setup scene's render object, a named instance attached to a prop list's node,
// a placed model's pose kept from a joint walk with the joint handles and camera rig made from it,
// an appearance's model, a workspace's zone object and the vector scene it was made with),
// the owner released or dropped and collected in the second, the stored pointer used in the third.
// A released owner's object reads as destroyed at the use, and a node a list destroyed is refused
// where it is handed in again; a dropped owner stays as long as what points into it. The scene
// model's own lists let go of what a release frees before the next scene frame: the objects whose
// draws it rebuilds, its selection list, its pose-job slots, and the props of a list that borrowed
// a node.
const FrameRow kStoredPointerRows[] = {
    {"a marker updated after its scene released the render object",
     "bind_marker(s)", "s.scene:release()", "s.handle:update(nil, nil, nil, nil, 0, nil, true, 0)",
     "MarkerHandle: the marker's SceneRenderObject has been destroyed"},
    {"a marker applied after its scene released the render object",
     "bind_marker(s)", "s.scene:release()", "return s.handle:apply(engine.render_device.context, nil)",
     "SceneRenderObject has been destroyed"},
    {"a marker bound to the render object of a scene dropped and collected",
     "bind_marker(s)", "s.scene = nil sweep()",
     "s.handle:update(nil, nil, nil, nil, 0, nil, true, 0) return s.handle:apply(engine.render_device.context, nil)",
     nullptr, "true"},
    {"a scene's focus model read after the scene released it",
     "bind_marker(s) s.scene.focusmodel = s.scene:main_object()", "s.scene:release()",
     "return s.scene.focusmodel:loaded()", "SceneRenderObject has been destroyed"},
    {"a named instance's transform set after its prop list released the node",
     "attach_instance(s)", "s.props:release(engine.scene_model, engine.assets)",
     "s.instance:set_transform({0, 0, 0, 1, 1, 2, 3, 0})", "NamedInstance 'prop': its SceneNode has been destroyed"},
    {"a named instance applied after its prop list released the node",
     "attach_instance(s)", "s.props:release(engine.scene_model, engine.assets)", "s.instance:apply()",
     "its SceneNode has been destroyed"},
    {"a node attached after its prop list released it",
     "attach_instance(s)", "s.props:release(engine.scene_model, engine.assets)",
     "NamedInstance():attach('again', nil, nil, s.node, nil)", "SceneNode has been destroyed"},
    {"a node lent to another prop list after its own released it",
     "attach_instance(s)", "s.props:release(engine.scene_model, engine.assets)",
     "ScenePropList():load_b(EntityPlacementSet(), {{name = 'prop'}}, engine.scene_host, engine.scene_model, "
     "engine.assets, '', {{name = 'prop', node = s.node}})",
     "SceneNode has been destroyed"},
    {"a prop list's node kept past a list dropped and collected",
     "attach_instance(s) s.node = nil", "s.props = nil sweep()",
     "s.instance:set_transform({0, 0, 0, 1, 1, 2, 3, 0}) return s.instance.node ~= nil", nullptr, "true"},
    // The pose of a model a prop list placed (and the joint handles and camera rigs made from it),
    // kept from a joint walk: the list's release frees the pose.
    {"a pose kept from a joint walk read after its prop list released the model",
     "s.pose = walked_pose()", "release_placed()", "return s.pose.name", "Pose has been destroyed"},
    {"a pose kept from a joint walk written after the release",
     "s.pose = walked_pose()", "release_placed()", "s.pose.root_scale = Float4ValueA(2, 2, 2, 2)",
     "Pose has been destroyed"},
    {"a joint handle of a walked pose used after the release",
     "s.handles = {} Polygon4():collect_numbered_joints(walked_pose(), 'arm', s.handles) assert(#s.handles == 1)",
     "release_placed()", "return s.handles[1]:get_position().y", "JointHandle: its Pose has been destroyed"},
    {"a walked pose read through a joint handle's pose after the release",
     "s.handles = {} Polygon4():collect_numbered_joints(walked_pose(), 'arm', s.handles)", "release_placed()",
     "return s.handles[1].pose.name", "Pose has been destroyed"},
    {"a joint handle read back from a handle list after the release",
     "local t = {} Polygon4():collect_numbered_joints(walked_pose(), 'arm', t) s.list = JointHandleList() "
     "assert(s.list:push(t[1]))",
     "release_placed() sweep()", "return s.list:get(1):get_position().y", "JointHandle: its Pose has been destroyed"},
    {"a joint handle of a walked pose asked whether it is valid after the release",
     "s.handles = {} Polygon4():collect_numbered_joints(walked_pose(), 'arm', s.handles)", "release_placed()",
     "return tostring(s.handles[1]:is_valid())", nullptr, "false"},
    {"a camera rig attached to a walked pose scheduled after the release",
     "s.rig = JointCameraRig() s.rig:attach(nil, walked_pose(), JointCameraSettings(), 0.25, Float4ValueA(0, 1, 5, 0))",
     "release_placed()", "s.rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA(0, 0, 0, 0))",
     "JointCameraRig: its Pose has been destroyed"},
    {"a pose whose prop list a finaliser inside the pose's getter call releases",
     "", "release_placed()", "return released_inside_getter()", "Pose has been destroyed"},
    {"an appearance's model read after the appearance released it",
     "s.app = new_appearance() local t = AppearanceText() t:set_tag('kit') s.app:set_texts(t, AppearanceText()) "
     "s.app:rebuild(engine.render_device) s.model = assert(s.app.model, 'no model built')",
     "s.app:release()", "return s.model.name", "AppearanceModel has been destroyed"},
    // A render object released before the next scene frame leaves the scene model's queue of
    // objects whose draws that frame rebuilds, and its selection list.
    {"a setup scene loaded and released before the scene frame that would rebuild its objects", "",
     "s.scene = new_setup_scene() s.scene:release()", "return tostring(s.scene:main_object())", nullptr, "nil"},
    {"a setup scene loaded and dropped for the collector before the scene frame", "", "new_setup_scene() sweep()",
     "return 'collected'", nullptr, "collected"},
    {"a setup scene's first main object read after the scene was loaded again",
     "s.scene = new_setup_scene() s.first = s.scene:main_object()",
     "s.scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())",
     "local ok, message = pcall(function() return s.first:loaded() end) s.scene:release() error(message, 0)",
     "SceneRenderObject has been destroyed"},
    {"a setup scene loaded after its release",
     "s.scene = new_setup_scene()", "s.scene:release()",
     "s.scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())",
     "SetupScene: the scene has been released; make a new one to load"},
    {"a prop list loaded, started and released twice before the scene frame", "",
     "for _ = 1, 2 do place_skinned():release(model, assets) end", "return 'released'", nullptr, "released"},
    {"the scene model's selection walked after a prop list released a model it listed", "s.props = place_skinned()",
     "model:set_selected({'*'}, nil, true) s.props:release(model, assets)",
     "model:set_selected({'*'}, nil, false) return 'walked'", nullptr, "walked"},
    {"the scene model's selection whose names' iteration releases a prop list's model being walked",
     "s.props = place_skinned()",
     "model:set_selected(setmetatable({}, {__pairs = function() "
     "if s.props then s.props:release(model, assets) s.props = nil end return next, {'*'}, nil end}), nil, true)",
     "model:set_selected({'*'}, nil, true) return 'walked'", nullptr, "walked"},
    // A slot of the scene model's pose jobs that a script tied to a placed model's pose goes with
    // the model, its blender's value with it.
    {"a pose-job slot of the scene model read after the prop list released its driven pose",
     "s.before = walked_poses() s.props = place_skinned()",
     "s.slot = model.pose_jobs:add(new_pose(s.before), new_pose(s.before), 1, QuatTransform(), true, true) "
     "s.props:release(model, assets)",
     "return tostring(s.slot.in_use)", nullptr, "false"},
    {"a pose-job slot's blender used after the prop list released the slot's pose",
     "s.before = walked_poses() s.props = place_skinned()",
     "s.slot = model.pose_jobs:add(new_pose(s.before), new_pose(s.before), 1, QuatTransform(), true, true) "
     "s.slot:set_blender(PoseJobRotationBlend.create(QuatTransform(), 1, 0)) s.blender = s.slot:get_blender() "
     "s.props:release(model, assets)",
     "PoseCopyJobs(1):add(walked_pose(), walked_pose(), 0, QuatTransform(), true, true):set_blender(s.blender)",
     "has been destroyed"},
    // A node one list lent another leaves the borrower when its own list destroys it: the borrower
    // shows, reports and hands out nothing of it, and its player on the node's pose goes.
    {"a lent node shown and handed out through the borrowing list after its own released it",
     "attach_instance(s) s.borrower = lend(s.node)", "s.props:release(model, assets)",
     "s.borrower:set_visible(true) return tostring(s.borrower:is_ready()) .. ' ' .. tostring(s.borrower:node_at(0))",
     nullptr, "true nil"},
    {"a lent node's clip played through the borrowing list after its own released the node",
     "s.lender = place_skinned() s.borrower = lend_playing(s.lender:node_at(0))", "s.lender:release(model, assets)",
     "s.borrower:advance(Int64Value(1100)) s.borrower:release(model, assets) return 'released'", nullptr, "released"},
    {"a workspace's zone object read after the workspace released it",
     "s.ws = new_workspace() s.zone = assert(s.ws:zone_object(), 'no zone object')", "s.ws:release()",
     "return tostring(s.zone.zone_flag)", "ZoneObject: object has been destroyed"},
    {"a workspace's group layers drawn from the vector scene it was made with, dropped and collected",
     "s.graph = SetupGraph() for r = 1, 4 do s.graph:set_layer_ref_id(r, 7) end "
     "s.ws = SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, VectorScene(), engine.vg_renderer)",
     "sweep()", "s.ws:load_graph(s.graph, {}, style, {}, {{}, {}, {}, {}}, templates) return s.ws:group_count()",
     nullptr, "1"},
};

TEST_F(SceneRun, StoredPointersIntoWhatAScriptReleasesReadAsDestroyedOnceItIsGone) {
    write_data("setup/main_body", triangle_model());
    write_data("models/skinned.mdl", skinned_triangle_model("arm_0"));
    write_data("clips/arm.bank", arm_clip_bank());
    std::string script = std::string(kPrimeCollector) + kNewAppearance + kWorkspaceAssetTables + R"lua(
local function sweep() for _ = 1, 6 do collectgarbage() end end
function new_workspace()
  local ws = SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, 0, 0)
  ws:load_graph(SetupGraph(), {}, style, {}, {{}, {}, {}, {}}, templates)
  ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false)
  return ws
end
local model, assets = engine.scene_model, engine.assets
local function place_skinned()
  local props = ScenePropList()
  props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, model, assets, '')
  props:start(Int64Value(1000), {}, model)
  return props
end
-- One list placed for the rows that keep its pose (released once, in the second frame), one for the
-- row that walks it in the third frame and has a finaliser release it inside a getter.
local placed, last = place_skinned(), place_skinned()
function walked_pose()
  local got
  model:for_each_joint(function(_, pose) got = got or pose end)
  return assert(got, 'no pose walked')
end
function walked_poses()
  local poses = {}
  model:for_each_joint(function(_, pose) poses[pose] = true end)
  return poses
end
-- The pose walked now that was not among the poses walked before.
function new_pose(before)
  for pose in pairs(walked_poses()) do if not before[pose] then return pose end end
  error('no new pose walked')
end
-- A list borrowing the node (form B's node table), and one that plays a clip on it.
function lend(node)
  local list = ScenePropList()
  list:load_b(EntityPlacementSet(), {{name = 'prop'}}, engine.scene_host, model, assets, '', {{name = 'prop', node = node}})
  return list
end
function lend_playing(node)
  local list = ScenePropList()
  list:load_b(EntityPlacementSet(), {{name = 'models/skinned.mdl', attach = {asset = 'raise'}}}, engine.scene_host, model,
              assets, 'clips/arm.bank', {{name = 'models/skinned.mdl', node = node}})
  list:start_b(Int64Value(1000), model, {})
  return list
end
function release_placed()
  if placed then placed:release(model, assets) placed = nil end
end
function released_inside_getter()
  local pose = walked_pose()
  local armed, cleared = false, 0
  collectgarbage()
  for _ = 1, 8 do
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      cleared = cleared + 1
      if armed and last then last:release(model, assets) last = nil end
    end
  end
  local fill = prime_collector(function() return cleared > 0 end)
  armed = true
  local ok, name = pcall(function() return pose.name end)
  restore_collector()
  fill = nil
  assert(last == nil, 'the finaliser did not run inside the getter')
  if not ok then error(name, 0) end
  return name
end
local setup = {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}
local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
                              setup, 3, false)
function new_setup_scene()
  local scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)
  scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())
  return scene
end
function bind_marker(s)
  s.scene = SetupScene(engine.scene, nil, nil, set.cell_grid, nil, nil, nil, nil, nil)
  s.scene:load(engine.scene, engine.services, engine.scene_model, SetupGraph())
  s.marker, s.handle = MarkerObject(), MarkerHandle()
  s.handle.marker = s.marker
  s.marker:bind(s.scene:main_object())
  local p = s.marker:params()
  p.visible = true
  s.marker:set_params(p)
end
function attach_instance(s)
  s.props = ScenePropList()
  s.props:load(EntityPlacementSet(), {{name = 'prop'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
               engine.assets, '')
  s.node = s.props:node_at(0)
  s.instance = NamedInstance()
  s.instance:attach('prop', nil, nil, s.node, nil)
end
)lua";
    script += frame_row_script(kStoredPointerRows);
    // The rows' frames start once the scene model walks the placed models' joints.
    script += R"lua(
local rows_frame, first = on_frame, nil
function on_frame(frame)
  if not first then
    local walked = false
    model:for_each_joint(function() walked = true end)
    if not walked then return end
    first = frame
  end
  rows_frame(frame - first + 1)
end
)lua";
    const EngineRun r = run_script(script, "12");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kStoredPointerRows);
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

// A record of a list copied into that same list, at each position: the storage the record lies in
// grows (the list is full at every doubling), its tail moves, or a full list drops the record
// itself to make room, and the copy is taken first.
const Row kOwnRecordRows[] = {
    {"append of the list's first record, across its growths",
     "local l = collect() for _ = 1, 9 do l:append(l:get(1)) end return l.count .. ' ' .. l:get(l.count).name",
     nullptr, "11 score"},
    {"insert at count + 1 of the list's first record, across its growths",
     "local l = collect() for _ = 1, 9 do l:insert(l:get(1), l.count + 1) end return l.count .. ' ' .. l:get(l.count).name",
     nullptr, "11 score"},
    {"insert at the front of the list's last record, across its growths",
     "local l = collect() for _ = 1, 9 do l:insert(l:get(l.count), 1) end return l.count .. ' ' .. l:get(1).name",
     nullptr, "11 clock"},
    {"add of a full entry list's oldest entry to that list, which drops it first",
     "local lib, e = EntryLibrary(), LibraryEntry() for i = 1, 25 do e.signed_value = i lib:add(e, 0, false, false) end "
     "lib:add(lib:get(0, 0, false, false), 0, false, false) "
     "return lib:get(24, 0, false, false).signed_value .. ' ' .. lib:get(0, 0, false, false).signed_value",
     nullptr, "1 2"},
};

TEST_F(SceneRun, ARecordCopiedIntoItsOwnListIsCopiedBeforeTheListMoves) {
    write_data("ui/hud.layout", "visual name=root w=100 h=100\n  visual name=score w=10 h=10\n"
                                "  visual name=clock w=10 h=10\n");
    std::string script = R"lua(
local fw = engine.framework
local vm = fw:open_shared_view_model(ViewModelRoot, 'hud', UiLayer.main, 0)
local screen
local function collect()
  local list = ElementList()
  Elements.collect_named(screen, list)
  return list
end
function on_frame(frame)
  fw:broadcast(function(s) screen = s end)
  if not screen then return end
)lua";
    script += script_rows_run(kOwnRecordRows, "  collectgarbage()\n") + "  print('rows done')\n  engine.stop()\nend\n";
    const EngineRun r = run_script(script, "4");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "rows done");
    expect_script_rows(r.out, kOwnRecordRows);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Set up in the first frames (a scissor stack kept from each kind of draw handler, an appearance
// whose definitions only it holds, a request's image, a surface sample), the harm in the next
// (a collection, the request disposed, the sample list grown), the use in the one after.
constexpr const char* kAcrossFrames = R"lua(
local env = engine.ui_environment
env.context:set_icon_texture('ui/icons')
env.context:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})
local kept = {}
local scripted = ScriptedUiNode(env, {OnDraw = function(self, c, scissor, buffer) kept.scripted = scissor end})
function ScriptDrawNode.OnDraw(self, c, scissor, buffer) kept.drawn = scissor end
local drawn = ScriptDrawNode(env)
local appearance, image, request, library, sample
local function report(name, f)
  local ok, v = pcall(f)
  print(('%s: %s %s'):format(name, ok and 'returned' or 'error', tostring(v)))
end
function on_frame(frame)
  if frame == 1 then
    appearance = new_appearance()
    request = ImageRequest(engine.image_loader, 'pictures/board.ppm')
    repeat until request:update(0)
    image = request:image()
    library = SurfaceLibrary(engine.jobs)
    local _, s = library:add_sample()
    s.code_a = 7
    sample = s
  end
  if not (kept.scripted and kept.drawn) then
    scripted:render(env, engine.ui_draw_buffer)
    drawn:render(env, engine.ui_draw_buffer)
    return
  end
  if not kept.harmed then
    kept.harmed = true
    for _ = 1, 6 do collectgarbage() end
    request:dispose()
    for _ = 1, 64 do library:add_sample() end
    return
  end
  report('scissor kept from a scripted node', function() return kept.scripted:depth() end)
  report('scissor kept from a draw node', function() return kept.drawn:depth() end)
  report('appearance rebuilt after its definitions went', function() appearance:rebuild(engine.render_device) return 'rebuilt' end)
  report('image of a disposed request', function() return ImageTextures.texture_from_image(engine.services, image, 'board') end)
  report('sample after more samples', function() return sample.code_a end)
  engine.stop()
end
)lua";

TEST_F(SceneRun, WhatAHandlerIsLentAndWhatAnObjectHoldsOutliveTheirCallsAndFramesSafely) {
    std::string pixmap = "P6\n2 2\n255\n";
    for (unsigned char c : {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}) pixmap += static_cast<char>(c);
    write_data("pictures/board.ppm", pixmap);
    const EngineRun r = run_script(std::string(kNewAppearance) + kAcrossFrames, "12");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Each outcome is one line of the output.
    const auto line = [&r](const std::string& label) {
        const size_t at = r.out.find(label + ": ");
        return at == std::string::npos ? std::string("(missing)") : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_HAS(line("scissor kept from a scripted node"), "error calling 'depth' on bad self (ScissorStack has been destroyed)");
    EXPECT_HAS(line("scissor kept from a draw node"), "error calling 'depth' on bad self (ScissorStack has been destroyed)");
    EXPECT_EQ(line("appearance rebuilt after its definitions went"), "appearance rebuilt after its definitions went: returned rebuilt");
    EXPECT_HAS(line("image of a disposed request"), "error bad argument #2 to 'texture_from_image' (Image has been destroyed)");
    EXPECT_EQ(line("sample after more samples"), "sample after more samples: returned 7");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The state's first hand-out (a label grid's new entry) with finalisers pending that clear the
// grid: one of them runs inside the hand-out, and the value handed out reads as destroyed.
TEST_F(EngineProgram, AFinaliserInsideTheStatesFirstHandOutLeavesTheValueDestroyed) {
    const EngineRun r = run_one_frame(std::string(kPrimeCollector) + R"lua(
local grid = UiLabelGrid(engine.ui_environment)
local add = grid.add_entry
local cleared = 0
collectgarbage()
for _ = 1, 8 do local p = newproxy(true) getmetatable(p).__gc = function() cleared = cleared + 1 grid:clear() end end
local fill = prime_collector(function() return cleared > 0 end)
local before = cleared
local entry = add(grid, 'a', 'b', 'c', 'd', true)
local inside = cleared - before
restore_collector()
print(('finalisers inside the hand-out %d, the entry reads %s'):format(inside,
      tostring(pcall(function() return entry.flag end))))
)lua");
    EXPECT_HAS(r.out, "finalisers inside the hand-out 1, the entry reads false");
}

// Every script handle but one held; a push that makes a node's new value runs a finaliser that
// binds an object of its own. The push took the last handle before it allocated: the finaliser's
// object is refused with the script error of a full table, and the push delivers the node.
TEST_F(EngineProgram, AFinaliserThatBindsInsideAPushFindsTheLastHandleTaken) {
    const EngineRun r = run_one_frame(std::string(kPrimeCollector) + R"lua(
local env = engine.ui_environment
local parent, child = UiContentBox(env), UiText(env)
child.name = 'kid'
parent:add_child(child)
child = nil
local find = parent.find_child
collectgarbage() collectgarbage()
local held = {}
local filled, why = pcall(function() for i = 1, 70000 do held[i] = ToggleComponent(true) end end)
held[#held] = nil
collectgarbage() collectgarbage()
local armed, made, outcome, cleared = false, {}, nil, 0
for _ = 1, 8 do
  local p = newproxy(true)
  getmetatable(p).__gc = function()
    cleared = cleared + 1
    if armed and not outcome then
      local ok, v = pcall(ToggleComponent, true)
      outcome = ok and 'made' or tostring(v)
      made[#made + 1] = ok and v or nil
    end
  end
end
local fill = prime_collector(function() return cleared > 0 end)
armed = true
local pushed, node = pcall(find, parent, 'kid')
restore_collector()
print(('the table filled: %s; the finaliser: %s; the push: %s %s'):format(tostring(not filled), tostring(outcome),
      tostring(pushed), tostring(node):match('^%a+')))
)lua");
    EXPECT_HAS(r.out, "the table filled: true; the finaliser: ToggleComponent: no script handle is free");
    EXPECT_HAS(r.out, "; the push: true UiText");
    EXPECT_LACKS(r.err, "every handle is in use");
}

// Every script handle held, one by a value already dropped: a push's room for its handle runs a
// full collection, which gives that handle back and runs a finaliser that disposes the parent of
// the node being pushed. The node's value is handed out reading as destroyed; frames follow.
TEST_F(EngineProgram, AFinaliserInAPushsFullCollectionThatFreesTheNodeLeavesItsValueDestroyed) {
    write_file(dir_ + "/full.lua", R"lua(
local env = engine.ui_environment
local parent, kid = UiText(env), UiText(env)
kid.name = 'kid'
parent:add_child(kid)
kid = nil
local find = parent.find_child
collectgarbage() collectgarbage()
local held = {}
local filled = not pcall(function() for i = 1, 70000 do held[i] = ToggleComponent(true) end end)
held[#held] = nil
collectgarbage() collectgarbage()
held[#held + 1] = ToggleComponent(true)
held[#held] = nil
local armed, ran = false, 0
for _ = 1, 8 do
  local p = newproxy(true)
  getmetatable(p).__gc = function() if armed then ran, armed = ran + 1, false parent:dispose() end end
end
armed = true
local pushed, node = pcall(find, parent, 'kid')
armed = false
local read = select(2, pcall(function() return node.name end)):gsub('^[^:]*:%d+: ', '')
print(('the table filled: %s; finalisers inside the push: %d; the push: %s; its value: %s'):format(
      tostring(filled), ran, tostring(pushed), read))
held = nil
function on_frame(frame)
  collectgarbage()
  if frame == 3 then print('survived') end
end
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/full.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "the table filled: true; finalisers inside the push: 1; the push: true; its value: UiText: object "
                      "has been destroyed");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A model the scene placed from a prop list, walked joint by joint once the scene model lists it;
// the walk's next allocation runs a pending finaliser that releases the list (and with it the
// object and the pose being walked). The step is dropped and the walk ends: the handler is never
// given the pose that went.
TEST_F(SceneRun, AFinaliserInsideAJointWalkThatReleasesThePropListEndsTheWalk) {
    write_data("models/skinned.mdl", skinned_triangle_model());
    const EngineRun r = run_script(std::string(kPrimeCollector) + R"lua(
local model, assets = engine.scene_model, engine.assets
local props = ScenePropList()
props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, model, assets, '')
props:start(Int64Value(1000), {}, model)
local walk = model.for_each_joint
function on_frame(frame)
  local listed = 0
  walk(model, function() listed = listed + 1 end)
  if listed == 0 then return end
  local armed, cleared, steps = false, 0, {}
  local function step(name, pose, j, position) steps[#steps + 1] = pose.joint_count end
  collectgarbage()
  for _ = 1, 8 do
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      cleared = cleared + 1
      if armed and props then props:release(model, assets) props = nil end
    end
  end
  local fill = prime_collector(function() return cleared > 0 end)
  armed = true
  walk(model, step)
  restore_collector()
  print(('joints listed %d; the list released inside the walk: %s; steps after it %d'):format(listed,
        tostring(props == nil), #steps))
  engine.stop()
end
)lua", "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "joints listed 2; the list released inside the walk: true; steps after it 0");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
