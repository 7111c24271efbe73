// Native memory a script grows through engine objects, against the script memory budget: what an
// object keeps in many small blocks (a name set's slots, a byte block, a view model, a shared
// screen) is charged as large blocks are, so objects made and dropped in a loop are collected in
// step with what they hold and objects held past the budget are refused; a request dropped in
// flight lets its reply buffer go; a frame tween nobody holds leaves the frame list; names set on
// name members and handed to a range catalogue's look-ups go back with their holders (nothing is
// left over at the exit); a prop list loaded again holds what its last load placed alone. Each run
// takes a 24 MiB budget.
#include <sys/stat.h>

#include <cstring>

#include "tests/app/scene_files.h"

namespace {

// Beside rss_mb() (the fixture's): growth(count, make) makes and drops `count`
// values, collects, and gives how far the resident size grew (in MiB); held(count, make) keeps
// them until the budget refuses one and gives the outcome and how many were made (they are
// dropped and collected before it returns).
constexpr const char kPrelude[] = R"lua(
local function growth(count, make)
  collectgarbage() collectgarbage()
  local before = rss_mb()
  for i = 1, count do local dropped = make(i) end
  return math.floor(rss_mb() - before)
end
local function held(count, make)
  local kept = {}
  local ok, message = pcall(function() for i = 1, count do kept[i] = make(i) end end)
  local made = #kept
  kept = nil
  collectgarbage() collectgarbage()
  return ok, made, tostring(message)
end
)lua";

class NativeGrowthRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        mkdir((dir_ + "/profile").c_str(), 0755);
        write_file(dir_ + "/profile/settings.cfg", "script.memory_mb = 24\n");
    }
    EngineRun run_script(const std::string& body, const char* frames = "1") {
        write_file(dir_ + "/case.lua", std::string(kRssMbLua) + kPrelude + body);
        EngineRun r = run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/case.lua"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return r;
    }
};

// Objects whose native memory lies in small blocks (kept all, 8,000 name sets, byte blocks or
// resized byte arrays would grow the process by 250 MB; 40,000 view models by 150 MB): dropped in
// a loop they stay within the budget's reach, and held they are refused with "not enough
// memory" naming the class or call (the room is had again once they go).
TEST_F(NativeGrowthRun, SmallBlocksObjectsKeepCountAgainstTheBudget) {
    const struct {
        const char* name;
        const char* make;
        int dropped;
        const char* refused;
    } rows[] = {
        {"name sets", "function() return NameSet(1500) end", 8000, "not enough memory for a NameSet ("},
        {"byte blocks", "function() return AlignedBlock(32000, 16) end", 8000, "not enough memory for a AlignedBlock ("},
        {"byte resizes", "function() local b = OwnedBytes() b:resize(32000) return b end", 8000,
         "not enough memory in 'resize' ("},
        {"names in a set", "function(i) local s = NameSet(16) for k = 1, 16 do s:add(i .. ' name ' .. k) end return s end",
         40000, "not enough memory"},
        {"view models", "function() return ViewModelRoot() end", 40000, "not enough memory for a ViewModelRoot ("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string make = std::string("local make = ") + row.make + "\n";
        const EngineRun r = run_script(make + "print('growth ' .. growth(" + std::to_string(row.dropped) +
                                       ", make))\n"
                                       "local ok, made, message = held(40000, make)\n"
                                       "print(('held: %s, %s, %s'):format(tostring(ok), made < 40000 and 'some' or made, "
                                       "message))\n"
                                       "print('after dropping them: ' .. tostring(pcall(make, 1)))\n");
        if (kMeasuresGrowth) {
            const size_t at = r.out.find("growth ");
            ASSERT_NE(at, std::string::npos) << r.out;
            EXPECT_LT(std::stoi(r.out.substr(at + 7)), 100) << r.out;
        }
        EXPECT_HAS(r.out, "held: false, some, ");
        EXPECT_HAS(r.out, row.refused);
        EXPECT_HAS(r.out, "after dropping them: true");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A scripted node whose update, draw or broadcast handler raises (the error caught by the script)
// is freed with its parent once both are dropped: the walks give back the references they hold
// while an error unwinds them. (Kept, the 1,500 pairs of each row grow the process by 7 to 13 MB.)
TEST_F(NativeGrowthRun, NodesWhoseHandlersRaiseAreFreed) {
    if (!kMeasuresGrowth) GTEST_SKIP() << "the checked builds' quarantine is counted in the resident size";
    const EngineRun r = run_script(R"lua(
local env = engine.ui_environment
env.context:set_icon_texture('ui/icons')
env.context:load_atlas(256, 256, {})
local function failing(handler, call)
  return function()
    local parent = ScriptedUiNode(env, {})
    parent:add_child(ScriptedUiNode(env, {[handler] = function() error('the handler fails') end}))
    local ok, message = pcall(call, parent)
    assert(not ok and message:find('the handler fails'), message)
    return parent
  end
end
function on_frame()
  print('OnUpdate growth ' .. growth(1500, failing('OnUpdate', function(n) n:update(0.01) end)))
  print('OnDraw growth ' .. growth(1500, failing('OnDraw', function(n) n:render(env, engine.ui_draw_buffer) end)))
  print('OnBroadcast growth ' .. growth(1500, failing('OnBroadcast', function(n) n:broadcast(true) end)))
end
)lua");
    for (const char* what : {"OnUpdate growth ", "OnDraw growth ", "OnBroadcast growth "}) {
        const size_t at = r.out.find(what);
        ASSERT_NE(at, std::string::npos) << what << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + std::strlen(what))), 3) << what << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// View models and interface components refused because every script handle is held (65,535
// toggle components hold them) keep nothing: the refused object goes with the error. (Kept, 600
// refused view model roots grow the process by 6 MB; each refusal runs a full collection over the
// 65,535 held values, so the rows take some seconds.)
TEST_F(NativeGrowthRun, ObjectsRefusedAScriptHandleKeepNothing) {
    if (!kMeasuresGrowth) GTEST_SKIP() << "the checked builds' quarantine is counted in the resident size";
    const EngineRun r = run_script(R"lua(
local held = {}
local ok, message = pcall(function() for i = 1, 100000 do held[i] = ToggleComponent(true) end end)
print(#held .. ' held: ' .. message)
for _, row in ipairs({{'ViewModelRoot', ViewModelRoot}, {'PlainViewModel', PlainViewModel},
                      {'ItemListModel', ItemListModel}, {'ScriptedUiNode', function() return ScriptedUiNode(engine.ui_environment, {}) end}}) do
  local refused = 0
  local grown = growth(600, function()
    local ok, message = pcall(row[2])
    if not ok and message:find(row[1] .. ': no script handle is free', 1, true) then refused = refused + 1 end
  end)
  print(row[1] .. ' refused ' .. refused .. ', growth ' .. grown)
end
)lua");
    EXPECT_HAS(r.out, "65535 held: ");
    for (const char* name : {"ViewModelRoot", "PlainViewModel", "ItemListModel", "ScriptedUiNode"}) {
        const std::string what = std::string(name) + " refused 600, growth ";
        const size_t at = r.out.find(what);
        ASSERT_NE(at, std::string::npos) << what << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + what.size())), 3) << what << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// An observable whose listener, or whose value, refers back to it is collected once the script
// drops it: what it keeps lies where the collector sees the cycle. Each row makes 3,000 and counts
// those still alive after a full collection.
TEST_F(NativeGrowthRun, ObservablesThatReferToThemselvesAreCollected) {
    const EngineRun r = run_script(R"lua(
local rows = {
  {'a listener of an ObservableInt', function()
    local o = ObservableInt.create(1)
    o:add_listener(function(v) return o:get() end)
    return o
  end},
  {'the value of an ObservableRef', function()
    local t = {}
    local o = ObservableRef(t)
    t.self = o
    return o
  end},
  {'a listener of an ObservableRef', function()
    local o = ObservableRef(false)
    o:add_listener(function() return o end)
    return o
  end},
}
for _, row in ipairs(rows) do
  local alive = setmetatable({}, {__mode = 'k'})
  for i = 1, 3000 do alive[row[2]()] = true end
  collectgarbage() collectgarbage()
  local n = 0
  for _ in pairs(alive) do n = n + 1 end
  print(row[1] .. ': ' .. n .. ' alive')
end
-- What is kept still works: a listener hears a change, a value reads back.
local heard
local o = ObservableInt.create(1)
o:add_listener(function(v) heard = v end)
collectgarbage()
o:set(5)
local t = {}
local ref = ObservableRef(t)
collectgarbage()
print('heard ' .. tostring(heard) .. ', value kept: ' .. tostring(ref:get() == t))
)lua");
    for (const char* row : {"a listener of an ObservableInt: 0 alive", "the value of an ObservableRef: 0 alive",
                            "a listener of an ObservableRef: 0 alive"})
        EXPECT_HAS(r.out, row);
    EXPECT_HAS(r.out, "heard 5, value kept: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A scripted node whose handler, or script side, refers back to it is collected with its native
// memory once the script drops it (kept from a root, the 5,000 nodes of the rows fill the budget
// and the run stops), and so is a grid, a versus panel, a ring knob or a tile grid whose callbacks
// or owner table refer back to it; a node its tree holds keeps its value and handlers across collections, and a tree
// the script drops goes whole, a level a collection.
TEST_F(NativeGrowthRun, ScriptedNodesThatReferToThemselvesAreCollected) {
    const EngineRun r = run_script(R"lua(
local env = engine.ui_environment
local rows = {
  {'a handler of a constructed node', function()
    local n
    n = ScriptedUiNode(env, {OnUpdate = function() return n end})
    return n
  end},
  {'a handler given to create', function()
    local n
    n = ScriptedUiNode.create(nil, env, {OnRefresh = function() return n end})
    return n
  end},
  {'the script side given to create', function()
    local side = {}
    side.node = ScriptedUiNode.create(side, env)
    return side.node
  end},
  {'a tree whose nodes refer to themselves', function()
    local root, child
    root = ScriptedUiNode(env, {OnUpdate = function() return root end})
    child = ScriptedUiNode(env, {OnUpdate = function() return child end})
    root:add_child(child)
    return child
  end},
  {'a grid whose item callback refers to it', function()
    local g
    g = UiGridView(env)
    g.on_item_added = function() return g end
    return g
  end},
  {'a versus panel whose callbacks refer to it', function()
    local p
    p = UiVersusPanel(env, {})
    p.on_confirm = function() return p end
    p.on_change = function() return p end
    return p
  end},
  {'a versus panel whose owner table refers to it', function()
    local owner = {}
    owner.panel = UiVersusPanel(env, owner)
    return owner.panel
  end},
  {'a ring knob whose handler refers to it', function()
    local k
    k = UiRingKnob(env)
    k.on_knob_changed = function() return k end
    return k
  end},
  {'a tile grid whose handler refers to it', function()
    local g
    g = UiSpanTileGrid(env)
    g.on_new_tile = function() return g end
    return g
  end},
}
collectgarbage() collectgarbage()
local before = collectgarbage('count')
for _, row in ipairs(rows) do
  local alive = setmetatable({}, {__mode = 'k'})
  for i = 1, 1000 do alive[row[2]()] = true end
  -- A tree goes a level a collection: a child's value is let go once its parent is freed.
  for i = 1, 4 do collectgarbage() end
  local n = 0
  for _ in pairs(alive) do n = n + 1 end
  print(row[1] .. ': ' .. n .. ' alive')
end
print('heap back: ' .. tostring(collectgarbage('count') - before < 256))
-- A node its tree holds (the script keeps only the root) keeps its handler across collections.
local calls = 0
local root = ScriptedUiNode(env, {})
do
  local child
  child = ScriptedUiNode(env, {OnUpdate = function(self) if self == child then calls = calls + 1 end end})
  root:add_child(child)
end
for i = 1, 3 do collectgarbage() collectgarbage() root:update(0.01) end
print('kept child called ' .. calls .. ' times')
-- So do a grid and a versus panel the tree holds: the grid calls its callback for a new item, and
-- the panel still answers with its callbacks and owner (which hands the panel its input state).
local added, held = 0, setmetatable({}, {__mode = 'v'})
do
  local g, p
  g = UiGridView(env)
  g.on_item_added = function() if held.grid == g then added = added + 1 end end
  local owner = {}
  p = UiVersusPanel(env, owner)
  owner.panel = p
  p.on_change = function() return p end
  local k, t
  k = UiRingKnob(env)
  k:set_layout(0, 0, 0, 0, 0, 200, 0, 200)
  k.on_knob_changed = function() if held.knob == k then added = added + 10 end end
  t = UiSpanTileGrid(env)
  t.on_new_tile = function() if held.tiles == t then added = added + 100 end end
  root:add_child(g)
  root:add_child(p)
  root:add_child(k)
  root:add_child(t)
  held.grid, held.panel, held.knob, held.tiles = g, p, k, t
end
for i = 1, 3 do collectgarbage() collectgarbage() root:update(0.01) end
held.grid:add_item()
held.knob:move_knob(0.01, 0)
held.tiles:add_tile()
print('kept grid, knob and tile grid called ' .. added)
print('kept panel answers: ' .. tostring(held.panel.on_change() == held.panel))
)lua");
    for (const char* row : {"a handler of a constructed node: 0 alive", "a handler given to create: 0 alive",
                            "the script side given to create: 0 alive",
                            "a tree whose nodes refer to themselves: 0 alive",
                            "a grid whose item callback refers to it: 0 alive",
                            "a versus panel whose callbacks refer to it: 0 alive",
                            "a versus panel whose owner table refers to it: 0 alive",
                            "a ring knob whose handler refers to it: 0 alive",
                            "a tile grid whose handler refers to it: 0 alive", "heap back: true",
                            "kept child called 3 times", "kept grid, knob and tile grid called 111",
                            "kept panel answers: true"})
        EXPECT_HAS(r.out, row);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Commands, interface components and view models whose handlers refer back to them keep those
// handlers in their script values, so once the script drops them they are collected with their
// native memory and script handles (kept, a command's cycle held its handle and its native blocks
// for good: 65,535 of them took every handle, a few thousand the whole budget). 70,000 commands
// made and dropped in a loop: the run goes on.
TEST_F(NativeGrowthRun, CommandsComponentsAndViewModelsThatReferToThemselvesAreCollected) {
    const EngineRun r = run_script(R"lua(
local rows = {
  {'a command whose handler refers to it', function()
    local c = UiScriptCommand()
    c.handler = function() return c end
    return c
  end},
  {'a component whose handler refers to it', function()
    local c = UiToggleComponent()
    c.handler_a = function() return c end
    return c
  end},
  {'a choice component whose value handler refers to it', function()
    local c = UiChoiceComponent()
    c.value_handler_b = function() return c end
    return c
  end},
  {'a level component whose value handler refers to it', function()
    local c = UiLevelComponent()
    c.value_handler_a = function() return c end
    return c
  end},
  {'a view model whose action handler refers to it', function()
    local v = UiScriptObject()
    v:setHandler(function() return v end)
    return v
  end},
  {'a view model whose text handler refers to it', function()
    local v = ItemListModel()
    v.textHandlerC = function() return v end
    return v
  end},
  {'a timed panel whose action handler refers to it', function()
    local v = ViewModelTimedPanel()
    v:setHandler(function() return v end)
    return v
  end},
  {'a button hint list whose item handler refers to it', function()
    local l = ButtonHintList.new()
    l:add_with_handler('go', 1, function() return l end)
    return l
  end},
}
collectgarbage() collectgarbage()
local before = collectgarbage('count')
for _, row in ipairs(rows) do
  local alive = setmetatable({}, {__mode = 'k'})
  for i = 1, 1000 do alive[row[2]()] = true end
  collectgarbage() collectgarbage()
  local n = 0
  for _ in pairs(alive) do n = n + 1 end
  print(row[1] .. ': ' .. n .. ' alive')
end
print('heap back: ' .. tostring(collectgarbage('count') - before < 256))
print('commands growth ' .. growth(70000, rows[1][2]))
-- The handles came back: 60,000 new values (of a class light on memory) fit at once.
local ok, e = pcall(function() local t = {} for i = 1, 60000 do t[i] = ToggleComponent(true) end end)
print('handles back: ' .. tostring(ok) .. ' ' .. tostring(e))
-- A handler still reads back, and is called, while the script holds its object; a hint list's
-- item handler is called by its activation, and goes with a clear.
local kept, calls = UiScriptCommand(), 0
kept.handler = function() calls = calls + 1 return kept end
local hints = ButtonHintList.new()
hints:add_with_handler('go', 1, function(code) calls = calls + 10 * code end)
collectgarbage() collectgarbage()
hints:activate(1)
hints:clear()
hints:add('go', 1)
hints:activate(1)
print('kept handler: ' .. tostring(kept.handler() == kept) .. ' ' .. calls)
)lua");
    for (const char* row : {"a command whose handler refers to it: 0 alive", "a component whose handler refers to it: 0 alive",
                            "a choice component whose value handler refers to it: 0 alive",
                            "a level component whose value handler refers to it: 0 alive",
                            "a view model whose action handler refers to it: 0 alive",
                            "a view model whose text handler refers to it: 0 alive",
                            "a timed panel whose action handler refers to it: 0 alive",
                            "a button hint list whose item handler refers to it: 0 alive", "heap back: true",
                            "handles back: true nil", "kept handler: true 11"})
        EXPECT_HAS(r.out, row);
    if (kMeasuresGrowth) {
        const size_t at = r.out.find("commands growth ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + 16)), 40) << r.out;
    } else {
        EXPECT_HAS(r.out, "commands growth ");
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A command a screen holds as its view model, with a handler that refers to it and no script
// value kept: the screen's key trigger runs the handler in frames 3 and 6, across collections
// every frame; a component a shared screen holds keeps its handler the same way. Once the screens
// close (the command's screen by close_now, the component's released) both are collected.
TEST_F(NativeGrowthRun, AViewModelAScreenHoldsKeepsItsHandlerUntilTheScreenCloses) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
    write_file(ui + "/held.layout",
               "visual name=root w=100 h=100\n"
               "  FwEventTrigger EventName=KeyDown\n"
               "    FwInvokeCommandAction CommandName=command\n");
    write_file(ui + "/toggle.layout", "visual name=root w=10 h=10\n");
    const EngineRun r = run_script(R"lua(
local fw = engine.framework
local m = fw:screen_manager()
local alive = setmetatable({}, {__mode = 'k'})
local function count() local n = 0 for _ in pairs(alive) do n = n + 1 end return n end
local ran, screen, same = 0, nil, true
do
  local c = UiScriptCommand()
  c.handler = function() if alive[c] then ran = ran + 1 end end
  alive[c] = true
  screen = fw:add_screen_with_view_model('held', c, UiLayer.main, 0)
  local t = fw:open_shared_view_model(UiToggleComponent, 'toggle', UiLayer.main, 1)
  t.handler_a = function() return t end
  alive[t] = true
end
function on_frame(frame)
  collectgarbage() collectgarbage()
  for t in pairs(alive) do if t.handler_a and t.handler_a() ~= t then same = false end end
  if frame == 3 or frame == 6 then engine.window:post(256, 0x4B, 1) end
  if frame == 4 or frame == 7 then engine.window:post(257, 0x4B, 1) end
  if frame == 9 then
    print(('held: %d alive, the handler ran %d times, the component kept its handler: %s'):format(count(), ran,
          tostring(same)))
    m:close_now(screen)
    fw:release_shared_view_model(UiToggleComponent, 'toggle', UiLayer.main)
  end
  if frame == 12 then print(('closed: %d alive'):format(count())) end
end
)lua",
                                   "12");
    EXPECT_HAS(r.out, "held: 2 alive, the handler ran 2 times, the component kept its handler: true");
    EXPECT_HAS(r.out, "closed: 0 alive");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Requests dropped while their fetch waits for the web worker (400 of them would keep 400 MiB of
// reply buffers until the worker came to each) let their buffers go with them; and shared screens
// opened and released five times a layer in every frame (their view models dropped) stay within
// the budget's reach over 60 frames (unbounded, they grow the process by 110 MB).
TEST_F(NativeGrowthRun, DroppedRequestsAndReleasedSharedScreensStayWithinTheBudget) {
    if (!kMeasuresGrowth) GTEST_SKIP() << "the checked builds' quarantine is counted in the resident size";
    const EngineRun r = run_script(R"lua(
print('requests growth ' .. growth(400, function() local r = SharedMatchListAllRequest() r:fetch_all() return r end))
local fw, start = engine.framework
local layers = {UiLayer.back, UiLayer.main, UiLayer.overlay, UiLayer.popup, UiLayer.top}
function on_frame(frame)
  if frame == 2 then start = rss_mb() end
  for _, layer in ipairs(layers) do
    for i = 1, 25 do
      fw:open_shared_view_model(ViewModelRoot, 'cycle ' .. i, layer, 5)
      fw:release_shared_view_model(ViewModelRoot, 'cycle ' .. i, layer)
    end
  end
  if frame == 60 then print('screens growth ' .. math.floor(rss_mb() - start)) end
end
)lua",
                                   "60");
    for (const char* what : {"requests growth ", "screens growth "}) {
        const size_t at = r.out.find(what);
        ASSERT_NE(at, std::string::npos) << what << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + std::strlen(what))), 60) << what << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A prop list loaded (its clip played, its start run) 2,000 times without a release holds what
// its last load placed alone: one model placed, skinned and drawn, one clip playing, and the
// process as large as after the first (kept, the earlier loads' models grow it by some 120 MB).
TEST_F(NativeGrowthRun, APropListLoadedAgainAndAgainHoldsOnlyItsLastLoad) {
    for (const char* folder : {"/profile/data", "/profile/data/models", "/profile/data/clips"})
        mkdir((dir_ + folder).c_str(), 0755);
    write_file(dir_ + "/profile/data/models/skinned.mdl", skinned_triangle_model());
    write_file(dir_ + "/profile/data/clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(R"lua(
local set, model, assets, props = EntityPlacementSet(), engine.scene_model, engine.assets, ScenePropList()
local function load_and_start(now)
  props:load(set, {{name = 'models/skinned.mdl', attach = {asset = 'raise'}}}, {}, nil, nil, engine.scene_host, model,
             assets, 'clips/arm.bank')
  props:start(Int64Value(now), {}, model)
end
local start
function on_frame(frame)
  if frame == 1 then load_and_start(0) return end
  if frame == 2 then collectgarbage() start = rss_mb() end
  if frame <= 21 then for i = 1, 100 do load_and_start(frame * 100 + i) end return end
  if frame == 23 then
    collectgarbage()
    print('props growth ' .. math.floor(rss_mb() - start))
    local walked = 0
    model:for_each_joint(function() walked = walked + 1 end)
    print('joints walked ' .. walked)
  end
end
)lua",
                                   "23");
    EXPECT_HAS(r.out, "joints walked 2");  // the one model's root and arm
    EXPECT_HAS(r.out, "3-D scene        stopping             1 models, 1 render objects");
    EXPECT_HAS(r.out, "animation        stopping             0 clips playing");
    if (kMeasuresGrowth) {
        const size_t at = r.out.find("props growth ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + 13)), 10) << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// 300,000 frame tweens made and dropped leave the frame list once collected; the one the script
// holds stays and holds its end value.
TEST_F(NativeGrowthRun, FrameTweensNobodyHoldsLeaveTheFrameList) {
    const EngineRun r = run_script(R"lua(
kept = FrameTweens.add(2, 5, 0, 0.01)
for i = 1, 300000 do local dropped = FrameTweens.add(0, 1, 0, 0.01) end
function on_frame(frame)
  if frame == 1 then collectgarbage() collectgarbage() end
  if frame == 3 then print('held tween: ' .. kept.value) end
end
)lua",
                                   "3");
    EXPECT_HAS(r.out, "held tween: 5");
    EXPECT_HAS(r.out, "tweens           stopping             1 tweens (300001 made by scripts)");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Names set on name members (replaced on one object, set on objects dropped, copied between
// records) and names handed to a range catalogue's setters and look-ups go back with their
// holders: none is left over at the exit.
TEST_F(NativeGrowthRun, NamesOfMembersAndCatalogueLookUpsGoBackWithTheirHolders) {
    const EngineRun r = run_script(R"lua(
local p = TravelProfile()
for i = 1, 100000 do p.name_1 = 'kept ' .. i end
for i = 1, 2000 do local q = TravelProfile() q.name_1, q.name_2 = 'one ' .. i, 'two ' .. i end
local a, b = PlayRecordFull(), PlayRecordFull()
for i = 1, 2000 do a.second_name = 'second ' .. i end
b:copy_from(a)
a:clear()
local s = ParamSlot()
for i = 1, 2000 do s.name_0 = 'slot ' .. i end
local request = NamedRequest()
for i = 1, 2000 do request:begin('request ' .. i, Int64Value()) end
print(('kept: %s, %s, %s, %s'):format(p.name_1, tostring(b.second_name), tostring(a.second_name), request.name))
local c = RangeCatalog()
for i = 1, 100000 do c:get_int('looked up ' .. i) c:get_pair('paired ' .. i) end
for i = 1, 100 do c:set_int('value ' .. (i % 10), i) end
print('catalogue: ' .. c:get_int('value 3'))
)lua");
    EXPECT_HAS(r.out, "kept: kept 100000, second 2000, nil, request 2000");
    EXPECT_HAS(r.out, "catalogue: 93");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNamesReleased);
}

}  // namespace
