// The engine running scripts that go after native memory a call holds or hands out: byte copies
// onto objects that hold pointers, callbacks set inside coroutines that are collected before the
// callback is replaced or released, views whose owner frees what they show in a later call, and
// finalisers that run inside a bound call's allocation. Every row ends in a script error naming
// what was wrong or returns what it should, and the run shuts down cleanly (under the address
// checker a use after free ends the run instead).
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

using Row = ScriptRow;

const Row kRows[] = {
    // Byte copies land on, and read from, component tables and plain-number values only.
    {"byte copy onto an object holding a record",
     "local b = ClipBinding() local v = Vec4() v:set(1, 2, 3, 4) local c = ComponentCopyList() c:add_raw(b, v, 16) "
     "c:run() return b.record:size()",
     "ClipBinding holds more than numbers, so it takes no byte copy"},
    {"byte copy out of an object holding a record",
     "local c = ComponentCopyList() c:add_raw(Vec4(), ClipBinding(), 16)", "ClipBinding holds more than numbers"},
    {"byte copy onto a holder only kernels fill",
     "local c = ComponentCopyList() c:add_raw(AssignmentList(), Float4ValueA(1, 2, 3, 4), 16)",
     "AssignmentList holds more than numbers"},
    {"byte copy between number values",
     "local a, b = Float4ValueA(1, 2, 3, 4), Float4ValueB() local c = ComponentCopyList() c:add_raw(b, a, 16) c:run() "
     "return b.x + b.z",
     nullptr, "4"},
    {"byte copy of a value over a table's header",
     "local c = ComponentCopyList() c:add_raw(ComponentTable.create(16, 16, 2), Float4ValueA(1, 2, 3, 4), 16)",
     "a table of the destination's layout expected"},
    {"byte copy between tables of other layouts",
     "local c = ComponentCopyList() c:add_raw(ComponentTable.create(16, 16, 2), ComponentTable.create(16, 32, 2), 16)",
     "a table of the destination's layout expected"},
    {"byte copy onto a table of a class holding more than numbers",
     "local t = ComponentTable.create(16, 6816, 0):as(PathCrossingSet) "
     "ComponentCopyList():add_raw(t, ComponentTable.create(16, 6816, 0), 16)",
     "a table of PathCrossingSet holds more than numbers"},
    {"byte copy gives a table of no class the source's class",
     "local a, b = ComponentTable.create(16, 16, 1), ComponentTable.create(16, 16, 1) a:insert(0, Float4ValueA) "
     "ComponentCopyList():add_raw(b, a, 16) return b:as(Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB is neither"},
    // A callback or value reference set inside a coroutine belongs to the whole script state: the
    // coroutine collected, it is read, replaced and released through the state's main thread,
    // and a handler fires from the main chunk.
    {"user service callback set in a collected coroutine",
     "local s = NullUserService() in_coroutine(function() s:set_callback(function() end) end) sweep() "
     " s:set_callback(print) s:clear_callback() return tostring(s:has_callback())",
     nullptr, "false"},
    {"knob handler set in a collected coroutine",
     "local k = UiRingKnob(engine.ui_environment) local h = function() end "
     "in_coroutine(function() k.on_knob_changed = h end) sweep() local seen = rawequal(k.on_knob_changed, h) k.on_knob_changed = print "
     "k.on_knob_changed = nil return tostring(seen)",
     nullptr, "true"},
    {"tile handler set in a collected coroutine",
     "local g = UiSpanTileGrid(engine.ui_environment) local seen = 0 "
     "in_coroutine(function() g.on_new_tile = function() seen = seen + 1 end end) sweep() g:add_tile() local kept = g.on_new_tile ~= nil g.on_new_tile = print "
     "g.on_new_tile = nil return seen .. ' ' .. tostring(kept)",
     nullptr, "1 true"},
    {"sprite reference set in a collected coroutine",
     "local f = UiFillRect(engine.ui_environment) "
     "in_coroutine(function() f.sprite_ref = UiSpriteId[12] end) sweep() "
     "local seen = rawequal(f.sprite_ref, UiSpriteId[12]) f.sprite_ref = UiSpriteId[13] f.sprite_ref = nil "
     "return tostring(seen)",
     nullptr, "true"},
    // What an owner frees in a later call is handed out as one value, which reads as destroyed
    // from then on.
    {"bank recording after release",
     "local b = TrialBank() b:init(TrialWorldManager()) local r = b:recording_at(0) b:release() return r.count",
     "TrialRecording has been destroyed"},
    {"bank recording got by slot after release",
     "local b = TrialBank() b:init(TrialWorldManager()) local r = b:get(1) b:release() return r:sample(1)",
     "TrialRecording has been destroyed"},
    {"bank recording handed out once",
     "local b = TrialBank() b:init(TrialWorldManager()) local same = rawequal(b:get(1), b:recording_at(0)) b:release() "
     "return tostring(same)",
     nullptr, "true"},
    {"configuration recording after a second init",
     "local c = TrialConfig() c:init() local r = c:get(1) c:init() return r.count", "TrialRecording has been destroyed"},
    {"configuration recording after release",
     "local c = TrialConfig() c:init() local r = c:get(1) c:release() return r.count", "TrialRecording has been destroyed"},
    {"stats reference after its slot is set again",
     "local m = PlayerStatsRefMap() m:reset_key(1) local s = PlayerInningsStats() s.ball_count = 5 m:set_ref(1, 1, s) "
     "local v = m:ref(1, 1) s = nil m:set_ref(1, 1, PlayerInningsStats()) sweep() return v.ball_count",
     nullptr, "5"},
    {"stats reference after its key is reset",
     "local m = PlayerStatsRefMap() m:reset_key(1) local s = PlayerInningsStats() s.ball_count = 7 m:set_ref(1, 1, s) "
     "local v = m:ref(1, 1) s = nil m:reset_key(1) sweep() return v.ball_count",
     nullptr, "7"},
    {"back tile after clear_back_tiles",
     "local g = UiSpanTileGrid(engine.ui_environment) local t = g:add_back_tile() g:clear_back_tiles() t:add_tag('left')",
     "UiTile has been destroyed"},
    {"tile after the grid is cleared by another load",
     "local g = UiSpanTileGrid(engine.ui_environment) local t = g:add_back_tile() t:add_tag('kept') g:clear_back_tiles() "
     "local u = g:add_back_tile() return tostring(rawequal(t, u))",
     nullptr, "false"},
    // A finaliser that clears a grid while the grid hands out a new entry: the value made for it
    // reads as destroyed. The collector is primed so that the hand-out's allocation runs the next
    // pending finaliser (kPrimeCollector).
    {"label grid cleared by a finaliser inside add_entry",
     "local g = UiLabelGrid(engine.ui_environment) local add, cleared = g.add_entry, 0 collectgarbage() "
     "for _ = 1, 8 do local p = newproxy(true) getmetatable(p).__gc = function() cleared = cleared + 1 g:clear() end end "
     "local fill = prime_collector(function() return cleared > 0 end) local before = cleared "
     "local e = add(g, 'a', 'b', 'c', 'd', true) local inside = cleared - before restore_collector() "
     "return inside .. ' ' .. tostring(pcall(function() return e.flag end))",
     nullptr, "1 false"},
    {"text tile grid cleared by a finaliser inside add_text_entry",
     "local g = UiTextTileGrid(engine.ui_environment) local add, cleared = g.add_text_entry, 0 collectgarbage() "
     "for _ = 1, 8 do local p = newproxy(true) getmetatable(p).__gc = function() cleared = cleared + 1 g:clear() end end "
     "local fill = prime_collector(function() return cleared > 0 end) local before = cleared "
     "local t = add(g, 'a') local inside = cleared - before restore_collector() "
     "return inside .. ' ' .. tostring(pcall(function() return t.special_a end))",
     nullptr, "1 false"},
    // Numbers no integer holds (NaN, the infinities, 2^63) given as times and positions: a time
    // saturates (NaN is no time), a noise position's lattice cell is 0.
    {"noise at a NaN position", "return type(NoiseLibrary.noise(0/0, 1, 2))", nullptr, "number"},
    {"noise at an infinite position", "return type(NoiseLibrary.noise(math.huge, -math.huge, 2))", nullptr, "number"},
    {"panel clock of NaN seconds", "local p = ViewModelTimedPanel() p:set_clock(0/0) p:set_clock(-math.huge) return 'set'",
     nullptr, "set"},
    {"axis rotation of 2^63 seconds",
     "local r = PoseJobAxisRotation.create(QuatTransform(), 2^63, 0) r = PoseJobAxisRotation.create(QuatTransform(), 0/0, -2^62) "
     "return tostring(PoseJobAxisRotation.create(QuatTransform(), -math.huge, 2^62) ~= nil)",
     nullptr, "true"},
    {"aim solver run of 2^63 seconds",
     "local a = AimSolver(1, true, 'a') a:start(LaunchState(), 1, 2^63, 0, TimeRing()) "
     "a:start(LaunchState(), 1, 0/0, 0, TimeRing()) a:start(LaunchState(), 1, -math.huge, 0, TimeRing()) return 'started'",
     nullptr, "started"},
};

TEST_F(EngineProgram, HeldNativesEndInScriptErrorsAndTheRunShutsDownCleanly) {
    std::string script = std::string(kPrimeCollector) +
        "local function sweep() for _ = 1, 4 do collectgarbage() end end\n"
        // Runs f in a coroutine that nothing refers to once this returns.
        "local function in_coroutine(f) local co = coroutine.create(f) assert(coroutine.resume(co)) end\n";
    script += script_rows_run(kRows, "  sweep()\n") + "print('rows done')\n";
    write_file(dir_ + "/held.lua", script);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/held.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "rows done");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNamesReleased);

    expect_script_rows(r.out, kRows);
}

}  // namespace
