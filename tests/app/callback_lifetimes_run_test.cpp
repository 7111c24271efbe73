// Callbacks that free what their callers hold, in the running engine: each row sets something up
// in one frame, does the harm in the next (through a callback the engine or a bound call makes) and
// uses what is left in a third. Every row ends as a script error, a value that reads as destroyed
// or a clean run, never a read of freed memory; a callback's error is reported as the engine's
// other callbacks' are, and an os.exit inside one ends the run with its status.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

// An appearance on the engine's rig, its definitions kept beside it, and a rebuild on a new text
// (a rebuild on the same text is skipped); the scene frame evaluates its rig after each rebuild.
constexpr const char* kAppearancePrelude = R"lua(
local function appearance(s, names)
  s.defs = AppearanceDefinitions({variants = {{{name = 'body', groups = {},
    names = names or function() return 'body', '', '', '', '' end}}}})
  s.a = CharacterAppearance(engine.services, engine.appearance_owner, s.defs, engine.appearance_environment,
                            nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
end
-- A texture canvas on a render target with three children: a scripted node that draws with
-- `on_draw`, a sprite (its draw list reads the canvas's view binding) and a scripted node that
-- notes 'after'.
local function canvas(s, on_draw)
  local env = engine.ui_environment
  env.context:set_icon_texture('ui/icons')
  env.context:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})
  s.seen, s.texture = {}, engine.vg_renderer:target_for_item(GraphicItem())
  s.canvas = UiTextureCanvas(env)
  s.canvas:set_target(s.texture, true)
  s.canvas:add_child(ScriptedUiNode(env, {OnDraw = on_draw}))
  s.canvas:add_child(UiPulsingSprite(env, 0.2, 1, 0.9, 1.1, 0.5, 0.2, 0.5, 0.3))
  s.canvas:add_child(ScriptedUiNode(env, {OnDraw = function() s.seen[#s.seen + 1] = 'after' end}))
end
local builds = 0
local function rebuild(a)
  builds = builds + 1
  local t = AppearanceText()
  t:set_tag('kit')
  t:add_name('build', tostring(builds))
  a:set_texts(t, AppearanceText())
  a:rebuild(engine.render_device)
end
)lua";

// A bound call that pushes an element of a container, with finalisers pending and the collector
// staged (kPrimeCollector) so that the first collector step inside the call runs one of them,
// which runs `harm` (empties the container); `once` for a call whose only allocation is the value
// it pushes. Gives how many finalisers ran inside and the call's first two results.
constexpr const char* kPushPrelude = R"lua(
local function inside_push(harm, once, f, ...)
  collectgarbage() collectgarbage()
  local armed, cleared, ran = false, 0, 0
  for _ = 1, 8 do
    local p = newproxy(true)
    getmetatable(p).__gc = function()
      cleared = cleared + 1
      if armed then ran, armed = ran + 1, false harm() end
    end
  end
  local fill = prime_collector(function() return cleared > 0 end, once and 'first' or 'second')
  armed = true
  local ok, a, b = pcall(f, ...)
  armed = false
  restore_collector()
  assert(ok, a)
  return ran, a, b, fill
end
local function with_kid(parent)
  local kid = UiText(engine.ui_environment)
  kid.name = 'kid'
  parent:add_child(kid)
  return parent
end
-- What reading `key` of v raises, without the position.
local function reading(v, key) return (select(2, pcall(function() return v[key] end)):gsub('^[^:]*:%d+: ', '')) end
)lua";

const FrameRow kCallbackRows[] = {
    // Pushes whose allocation runs a finaliser that frees the element being pushed: the value
    // handed out reads as destroyed.
    {"a finaliser inside find_child that disposes the parent", "s.p = with_kid(UiText(engine.ui_environment))",
     "s.ran, s.v = inside_push(function() s.p:dispose() end, true, s.p.find_child, s.p, 'kid')",
     "return s.ran .. ' ' .. reading(s.v, 'name')", nullptr, "1 UiText: object has been destroyed"},
    {"a finaliser inside a children() step that disposes the parent", "s.p = with_kid(UiText(engine.ui_environment))",
     "local step, node, i = s.p:children() "
     "s.ran, s.i, s.v = inside_push(function() s.p:dispose() end, true, step, node, i)",
     "return s.ran .. ' ' .. s.i .. ' ' .. reading(s.v, 'name')", nullptr, "1 1 UiText: object has been destroyed"},
    {"a finaliser inside child_table that disposes the parent", "s.p = with_kid(UiText(engine.ui_environment))",
     "s.ran, s.t = inside_push(function() s.p:dispose() end, false, s.p.child_table, s.p)",
     "return s.ran .. ' ' .. reading(s.t[0], 'name') .. ' ' .. tostring(s.t[1])", nullptr,
     "1 UiText: object has been destroyed nil"},
    {"a finaliser inside entry_at that clears the list",
     "s.l = UiItemList(engine.ui_environment) s.l:add_item(UiTimestampItem(engine.ui_environment))",
     "s.ran, s.v = inside_push(function() s.l:clear_items() end, true, s.l.entry_at, s.l, 1)",
     "return s.ran .. ' ' .. reading(s.v, 'font')", nullptr, "1 UiTimestampItem: object has been destroyed"},
    {"a finaliser inside item_at that clears the carousel",
     "s.c = UiCarousel(engine.ui_environment) s.c:add_item('a', 'b')",
     "s.ran, s.v = inside_push(function() s.c:clear_items() end, true, s.c.item_at, s.c, 1)",
     "return s.ran .. ' ' .. reading(s.v, 'name')", nullptr, "1 UiCarouselItem: object has been destroyed"},
    {"a finaliser inside get_image that releases the picture",
     "s.i = UiImageFile(engine.ui_environment) s.i:load('ui/crest')",
     "s.ran, s.v = inside_push(function() s.i:release() end, true, s.i.get_image, s.i)",
     "return s.ran .. ' ' .. tostring(s.v) .. ' ' .. tostring(s.i:get_image())", nullptr, "1 nil nil"},
    {"a rig callback that drops and collects its appearance",
     "appearance(s) rebuild(s.a)",
     "s.a.rig_callback = function() s.a = nil collectgarbage() collectgarbage() s.dropped = true end rebuild(s.a)",
     "collectgarbage() return tostring(s.dropped) .. ' ' .. tostring(s.a)", nullptr, "true nil"},
    {"a rig callback that raises",
     "appearance(s) rebuild(s.a)",
     "s.a.rig_callback = function() error('the rig callback says no') end rebuild(s.a)",
     "return tostring(s.a:is_ready())", nullptr, "true"},
    {"a rig callback that yields",
     "appearance(s) rebuild(s.a)",
     "s.a.rig_callback = function() coroutine.yield() end rebuild(s.a)",
     "return tostring(s.a:is_ready())", nullptr, "true"},
    {"a definitions function that releases and rebuilds its own appearance",
     "appearance(s, function() "
     "  if s.nest then s.nest = false "
     "    s.inner = select(2, pcall(s.a.release, s.a)) .. ' / ' .. select(2, pcall(s.a.rebuild, s.a, engine.render_device)) "
     "  end return 'body', '', '', '', '' end) rebuild(s.a)",
     "s.nest = true rebuild(s.a)",
     "return s.inner", nullptr,
     "CharacterAppearance: release while its rebuild or rig evaluation calls script functions / CharacterAppearance: "
     "rebuild while its rebuild or rig evaluation calls script functions"},
    // The hooks: a creation hook that drops and collects a set whose creation event is still to
    // come (the event holds the set, which is reported, and its end after it goes), a hook that
    // keeps the set it is handed, and one that raises with events after it.
    {"the hooks' creation events across a collection and an error",
     "s.log = {} "
     "s.sets = {ScriptWatchSet('keep'), ScriptWatchSet('b1'), ScriptWatchSet('b2'), ScriptWatchSet('raise'), "
     "  ScriptWatchSet('after')} "
     "local function nop() end "
     "ScriptHooks.set(nop, nop, function(set) "
     "    s.log[#s.log + 1] = 'created ' .. set.name "
     "    if set.name == 'keep' then s.kept = set end "
     "    if set.name == 'b1' then s.sets[3] = nil collectgarbage() collectgarbage() end "
     "    if set.name == 'raise' then error('the hook says no') end "
     "  end, function(name) s.log[#s.log + 1] = 'destroyed ' .. name end, nop)",
     "local ok, e = pcall(ScriptHooks.dispatch) s.first = tostring(ok) .. ' ' .. tostring(e):match('the hook says no') "
     "s.sets[1] = nil collectgarbage() collectgarbage()",
     "ScriptHooks.dispatch() return s.first .. ' | ' .. table.concat(s.log, ', ') .. ' | ' .. s.kept.name",
     nullptr,
     "false the hook says no | created keep, created b1, created b2, created raise, created after, destroyed b2 | keep"},
    {"a span tile grid's add_tile whose on_new_tile disposes the grid",
     "s.grid = UiSpanTileGrid(engine.ui_environment)",
     "s.grid.on_new_tile = function(tile) s.grid:dispose() end s.tile = s.grid:add_tile() "
     "if s.tile then s.tile.label = 'a label left' s.tile:add_tag('a tag left') end",
     "return tostring(s.tile)", nullptr, "nil"},
    // A texture canvas drawn with children whose draw handlers harm it: one disposes the canvas
    // (its buffer and view stay until the draw returns, which flushes nothing; the children after
    // it are gone with the disposal), one sets its target (refused while it draws).
    {"a texture canvas disposed by its own child's draw handler",
     "canvas(s, function() s.seen[#s.seen + 1] = 'disposing' s.canvas:dispose() end)",
     "s.canvas:render(engine.ui_environment, engine.ui_draw_buffer)",
     "s.canvas:render(engine.ui_environment, engine.ui_draw_buffer) s.canvas = nil collectgarbage() collectgarbage() "
     "return table.concat(s.seen, ',')",
     nullptr, "disposing"},
    {"a texture canvas whose child's draw handler sets its target",
     "canvas(s, function() s.seen[#s.seen + 1] = select(2, pcall(s.canvas.set_target, s.canvas, s.texture, true)) end)",
     "s.canvas:render(engine.ui_environment, engine.ui_draw_buffer)",
     "s.canvas:render(engine.ui_environment, engine.ui_draw_buffer) return table.concat(s.seen, ' | ')",
     nullptr,
     "UiTextureCanvas: set_target while the canvas draws its children | after | "
     "UiTextureCanvas: set_target while the canvas draws its children | after"},
    // A trial search's callback that finishes every search and starts a new one, which the
    // registry may give the number of the one it judged.
    {"a trial search callback that starts a search in the place of the one it judged",
     "s.manager = TrialWorldManager() s.search = TrialSearch() s.search.manager = s.manager "
     "s.search.setup_function = function() local t = TrialSetup() t.start_tick = Int64Value(1000) "
     "  t:add(0, 0, 0, 0) t:add(10, 1, 0, 0, true) return t end "
     "local function config() local c = TrialConfig() c:init() c.aim_point = Float4ValueA(4, 0, 3, 0) return c end "
     "s.second = 0 s.config2 = config() "
     "s.search:start(nil, config(), SimPoints(), function() "
     "  s.search:finish_all() collectgarbage() collectgarbage() "
     "  s.search:start(nil, s.config2, SimPoints(), function() s.second = s.second + 1 return false end) "
     "  collectgarbage() return true end)",
     "s.manager:advance(Int64Value(5000)) s.search:update()",
     "s.manager:advance(Int64Value(5000)) s.search:update() return s.second", nullptr, "1"},
};

TEST_F(EngineProgram, CallbacksThatFreeTheirCallersAcrossFrames) {
    write_file(dir_ + "/rows.lua",
               std::string(kPrimeCollector) + kPushPrelude + kAppearancePrelude + frame_row_script(kCallbackRows));
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/rows.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kCallbackRows);
    // The rig callbacks' failures are reported by name with their errors; the run goes on.
    EXPECT_HAS(r.err, "the rig callback says no");
    EXPECT_HAS(r.err, "attempt to yield across C-call boundary");
    EXPECT_HAS(r.err, "appearances: a CharacterAppearance's rig_callback failed (its error above)");
    // So are a definitions function's own errors (the refusals it caught are not).
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

// Loading scenes whose own script functions harm them. Every loading scene calls the same global
// functions; `hooks.begin` and `hooks.finish` run once, in the next activation or hand-over.
// `ready()` makes a loading scene at its hand-over (the next update hands its target over);
// `switches(n)` makes n of them and gives the function that hands them all over, n scene switches.
constexpr const char* kLoadingPrelude = R"lua(
local hooks = {}
function on_loading_begin() local f = hooks.begin hooks.begin = nil if f then f() end end
function on_loading_prepare() end
function on_loading_finish() local f = hooks.finish hooks.finish = nil if f then f() end end
function on_loading_hand_over() end
local world = EntityWorld()
local function update(l) l:update(nil, engine.services, world, 0.1, nil) end
local function ready(target)
  local l = ScriptScene(engine.services, target or Scene())
  l:activate(nil, engine.services, world, {}, {})
  while l.step ~= 7 do update(l) end
  return l
end
local function switches(n)
  local loaders = {}
  for i = 1, n do loaders[i] = ready() end
  return function() for i = 1, n do update(loaders[i]) end end
end
)lua";

// The engine keeps eight retired scenes and destroys them at the ninth switch of a frame: nine
// switches inside a scene's own hand-over or activation retire and destroy that scene while its
// step runs, which ends the step first. (Every row's scene switches are made in its harm: a scene
// made current in one frame is retired by the next row's switch and destroyed as the frame ends.) A target has one owner: a scene already owned (another
// loading scene's target, the current scene) is refused. A finaliser that raises inside the
// collector step leaves the script machine its own allocator.
const FrameRow kLoadingRows[] = {
    {"nine switches inside a loading scene's hand-over",
     "s.x = ScriptScene(engine.services, Scene()) s.w = ready(s.x) s.nine = switches(9)",
     "update(s.w) while s.x.step ~= 7 do update(s.x) end hooks.finish = s.nine update(s.x)",
     "return s.x.step", "ScriptScene has been destroyed"},
    {"nine switches inside a loading scene's activation",
     "s.x = ScriptScene(engine.services, Scene()) s.w = ready(s.x) s.nine = switches(9)",
     "hooks.begin = s.nine update(s.w)",
     "return s.x.step", "ScriptScene has been destroyed"},
    {"nine switches inside a hand-over that then raises",
     "s.x = ScriptScene(engine.services, Scene()) s.w = ready(s.x) s.nine = switches(9)",
     "update(s.w) while s.x.step ~= 7 do update(s.x) end "
     "hooks.finish = function() s.nine() error('the hand-over says no') end s.err = select(2, pcall(update, s.x))",
     "return s.err:match('the hand%-over says no') .. ' ' .. tostring(pcall(function() return s.x.step end))",
     nullptr, "the hand-over says no false"},
    {"one Scene as the target of two loading scenes",
     "s.t = Scene() s.a = ScriptScene(engine.services, s.t) s.err = select(2, pcall(ScriptScene, engine.services, s.t))",
     "s.a = nil collectgarbage() collectgarbage()",
     "return s.err .. ' / ' .. select(2, pcall(s.t.update, s.t, nil, engine.services, world, 0, nil))", nullptr,
     "ScriptScene: bad argument #2 (a Scene without an owner expected, got one that is already a loading scene's "
     "target or the scene switch's (current or retired)) / calling 'update' on bad self (Scene has been destroyed)"},
    {"the current scene as a loading scene's target",
     "s.t = Scene()",
     "update(ready(s.t)) s.err = select(2, pcall(ScriptScene, engine.services, s.t)) collectgarbage() collectgarbage()",
     "return s.err", nullptr,
     "ScriptScene: bad argument #2 (a Scene without an owner expected, got one that is already a loading scene's "
     "target or the scene switch's (current or retired))"},
    // The collector is brought to its finaliser phase with pending finalisers, one of which raises
    // in the loading scene's collector step; the step is taken again at the next update.
    {"a finaliser that raises in the collector step",
     "s.l = ScriptScene(engine.services, Scene()) s.l:activate(nil, engine.services, world, {}, {}) "
     "while s.l.step ~= 2 do update(s.l) end",
     "collectgarbage() "
     "for _ = 1, 1000 do local p = newproxy(true) getmetatable(p).__gc = function() "
     "  if s.armed then s.armed = false error('the finaliser says no') end s.seen = true end end "
     "repeat collectgarbage('step', 0) until s.seen "
     "s.armed = true s.err = select(2, pcall(update, s.l)) s.armed = false s.after = s.l.step "
     "local t = {} for i = 1, 100000 do t[i] = {i} end",
     "update(s.l) return s.err:match('the finaliser says no') .. ' at step ' .. s.after .. ', then ' .. s.l.step",
     nullptr, "the finaliser says no at step 2, then 3"},
};

TEST_F(EngineProgram, LoadingScenesHarmedByTheirOwnScriptFunctions) {
    write_file(dir_ + "/rows.lua", std::string(kLoadingPrelude) + frame_row_script(kLoadingRows));
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/rows.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kLoadingRows);
    EXPECT_SHUTDOWN(r, kNamesReleased | kCleanShutdown);
}

// os.exit inside a callback the scene frame makes ends the run with the status it gave, through
// the usual shutdown.
TEST_F(EngineProgram, AnExitInsideARigCallbackEndsTheRunWithItsStatus) {
    write_file(dir_ + "/exit.lua", std::string(kAppearancePrelude) + R"lua(
local s = {}
appearance(s)
function on_frame(frame)
  if frame == 2 then
    s.a.rig_callback = function() os.exit(7) end
    rebuild(s.a)
  end
end
)lua");
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/exit.lua"});
    EXPECT_EQ(r.status, 7) << r.out << r.err;
    EXPECT_HAS(r.out, "the script called os.exit(7) in a callback of frame 2: the run stops");
    EXPECT_HAS(r.out, "2 headless frames");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_LACKS(r.err, "failed");
}

// A rig callback that refers to its own appearance is collected with it once the script drops
// the appearance (it lies where the collector sees the cycle); a kept one is still called by the
// scene frame after each rebuild, and reads back as the function it was given.
TEST_F(EngineProgram, ARigCallbackThatRefersToItsAppearanceIsCollectedWithIt) {
    write_file(dir_ + "/cycle.lua", std::string(kAppearancePrelude) + R"lua(
local alive = setmetatable({}, {__mode = 'k'})
for i = 1, 200 do
  local s = {}
  appearance(s)
  local a = s.a
  a.rig_callback = function() return a end
  alive[a] = true
end
local kept = {}
appearance(kept)
local calls = 0
local function count() calls = calls + 1 return kept.a end
kept.a.rig_callback = count
function on_frame(frame)
  if frame == 2 then
    collectgarbage() collectgarbage()
    local n = 0
    for _ in pairs(alive) do n = n + 1 end
    print(n .. ' self-referring appearances alive, callback kept: ' .. tostring(kept.a.rig_callback == count))
    rebuild(kept.a)
  end
  if frame == 5 then print('kept callback called ' .. calls .. ' times') end
end
)lua");
    const EngineRun r = run({"--frames", "5", "--profile", dir_ + "/profile", dir_ + "/cycle.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "0 self-referring appearances alive, callback kept: true");
    EXPECT_HAS(r.out, "kept callback called 1 times");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A script that never sets a hook makes and drops watch sets in every frame, more than the hooks'
// queue holds: each waits for its creation to be delivered, so the 65,537th is refused with the
// queue's script error and the run goes on. Hooks set and a dispatch later, every set is reported
// created, then collected and reported destroyed, and sets fit again.
TEST_F(EngineProgram, TheHooksQueueWithNoDispatchOverManyFrames) {
    write_file(dir_ + "/sets.lua", R"lua(
local made, refused = 0, nil
function on_frame(frame)
  if frame <= 10 then
    for i = 1, 7000 do
      local ok, e = pcall(ScriptWatchSet, 'set ' .. i)
      if ok then made = made + 1 else refused = refused or e end
    end
    collectgarbage()
  end
  if frame == 10 then print('made ' .. made .. ', then: ' .. tostring(refused)) end
  if frame == 11 then
    local created, destroyed, last = 0, 0, nil
    local function nop() end
    ScriptHooks.set(nop, nop, function(set) created, last = created + 1, set.name end,
                    function() destroyed = destroyed + 1 end, nop)
    ScriptHooks.dispatch()
    collectgarbage() collectgarbage()
    ScriptHooks.dispatch()
    print(created .. ' created (the last ' .. last .. '), ' .. destroyed .. ' destroyed')
    print('one more: ' .. tostring(pcall(ScriptWatchSet, 'after')))
  end
end
)lua");
    const EngineRun r = run({"--frames", "13", "--profile", dir_ + "/profile", dir_ + "/sets.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "made 65536, then: ScriptWatchSet: the hooks' queue is full (65536 events wait for "
                      "ScriptHooks.dispatch)");
    EXPECT_HAS(r.out, "65536 created (the last set 2536), 65536 destroyed");
    EXPECT_HAS(r.out, "one more: true");
    EXPECT_SHUTDOWN(r, kNamesReleased | kCleanShutdown | kNoErrors);
}

}  // namespace
