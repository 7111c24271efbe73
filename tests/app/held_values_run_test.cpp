// What holds a value a script stores: an element of a table keeps what it stores with the table
// (a view of the element, dropped and made again, reads it), a blend node keeps the graph and the
// library it was made with, and a value stored in a script-value member that refers back to its
// object is collected with the object. Each run collects after the store, makes enough new objects
// to take the freed blocks, uses what was stored, runs frames and shuts down cleanly.
#include <cstring>

#include "tests/app/scene_files.h"

namespace {

// An ObjectRefSet and a TrackPair held as table elements: each stores an object through one view;
// the views and the objects are dropped and collected and 2,000 objects of each class made; new
// views read and write what was stored (each element its own), and a nil through a new view
// clears it.
TEST_F(SceneRun, AnElementsStoredValueIsKeptByTheTableHoldingIt) {
    const EngineRun r = run_script(R"lua(
local sets = ComponentTable.create(8, 72, 4)
local pairs_table = ComponentTable.create(8, 16, 2)
do
  local a, b = MatchRecord(), MatchRecord()
  a.team1, b.team1 = 11, 22
  sets:insert(0, ObjectRefSet).record = a
  sets:insert(1, ObjectRefSet).record = b
  local track = FrameTrack()
  track:push(7, 'first')
  pairs_table:insert(0, TrackPair):set(TrackSlot.second, track)
end
collectgarbage() collectgarbage()
local made = {}
for i = 1, 2000 do
  made[#made + 1] = MatchRecord()
  made[#made].team1 = 99
  made[#made + 1] = FrameTrack()
end
local function record(e) return sets:element(e, ObjectRefSet).record end
local first = record(0)
print(('records: %d %d, one value %s'):format(first.team1, record(1).team1, tostring(rawequal(first, record(0)))))
first.team1 = 12
local track = pairs_table:element(0, TrackPair):get(TrackSlot.second)
print(('track: %d items, push %s, then %d'):format(track.count, tostring(track:push(8, 'second')),
                                                    pairs_table:element(0, TrackPair):get(TrackSlot.second).count))
sets:element(1, ObjectRefSet).record = nil
print('cleared: ' .. tostring(record(1)))
first, track = nil, nil
function on_frame(frame)
  collectgarbage()
  if frame == 3 then
    print(('frame 3: %d, %d items'):format(record(0).team1, pairs_table:element(0, TrackPair):get(TrackSlot.second).count))
    print('survived')
    engine.stop()
  end
end
)lua");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "records: 11 22, one value true\n");
    EXPECT_HAS(r.out, "track: 1 items, push true, then 2\n");
    EXPECT_HAS(r.out, "cleared: nil\n");
    EXPECT_HAS(r.out, "frame 3: 12, 2 items\nsurvived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Blend nodes made over a bank's library and a graph the script then drops: the collection leaves
// the graph (a switch looks its items up in it) and the library (slot nodes resolve their clips
// in it) while the nodes live, and the nodes add items and clips after 2,000 new graphs.
TEST_F(SceneRun, BlendNodesKeepTheGraphAndLibraryTheyWereMadeWith) {
    write_data("clips/arm.bank", arm_clip_bank());
    const EngineRun r = run_script(R"lua(
local bank = engine.clip_banks:open('clips/arm.bank')
local switch = VariantSwitchNode.create('switch', bank.library, AnimGraph())
local slots = SlotBlendNode.create('slots', bank.library, AnimGraph())
local packed = PackedSlotBlendNode.create('packed', bank.library, AnimGraph())
bank = nil
collectgarbage() collectgarbage()
local graphs = {}
for i = 1, 2000 do graphs[i] = AnimGraph() end
switch:add('walk')
switch:add('run')
slots:add('raise', true)
packed:add('raise', 3)
print('added')
function on_frame(frame)
  collectgarbage()
  if frame == 2 then
    switch:add('late')
    slots:add('raise')
    print('survived')
    engine.stop()
  end
end
)lua");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "added\n");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// One object of each class with a script-value member that refers back to it, made every frame
// for 2,000 frames and dropped: each is collected (before, every one stayed, and the release
// engine grew past its script budget), the script heap stays flat, and the objects the script
// holds still hand back what they were given.
TEST_F(SceneRun, SelfReferringScriptValueMembersAreCollectedWithTheirObjects) {
    const EngineRun r = run_script(std::string(kRssMbLua) + R"lua(
local makers = {
  TrialConfig = function() local c = TrialConfig() c.setup_argument = function() return c end return c end,
  TrialSearch = function() local s = TrialSearch() s.context = s return s end,
  RecordingStamp = function() local s = RecordingStamp() s.owner = s return s end,
  ParamSlotView = function() local v = ParamSlotView() v.handler_a = function() return v end return v end,
  SelectionContext = function() local c = SelectionContext() c.subject = c return c end,
  SlotPairController = function() local c = SlotPairController() c.aux_a = c c.aux_d = c return c end,
  ModelLinkSystem = function() local m = ModelLinkSystem() m:bind_context(m) return m end,
  BodySweepSystem = function() local b = BodySweepSystem() b:set_callback(function() return b end) return b end,
}
local names = {}
for name in pairs(makers) do names[#names + 1] = name end
table.sort(names)
local held = {}
for _, name in ipairs(names) do held[name] = makers[name]() end
local alive = setmetatable({}, {__mode = 'k'})
local heap, rss = {}, {}
local function measure(frame)
  collectgarbage() collectgarbage()
  local counts = {}
  for _, name in pairs(alive) do counts[name] = (counts[name] or 0) + 1 end
  local text = {}
  for _, name in ipairs(names) do text[#text + 1] = name .. ' ' .. (counts[name] or 0) end
  print(('frame %d alive: %s'):format(frame, table.concat(text, ', ')))
  heap[frame], rss[frame] = collectgarbage('count'), rss_mb()
end
function on_frame(frame)
  for _, name in ipairs(names) do alive[makers[name]()] = name end
  if frame == 200 then measure(frame) end
  if frame == 2000 then
    measure(frame)
    print(('heap flat %s, resident size grew %d MiB'):format(tostring(heap[2000] - heap[200] < 256),
                                                              math.floor(rss[2000] - rss[200])))
    print(('held: %s %s %s %s %s %s %s'):format(tostring(held.TrialConfig.setup_argument() == held.TrialConfig),
      tostring(held.TrialSearch.context == held.TrialSearch), tostring(held.RecordingStamp.owner == held.RecordingStamp),
      tostring(held.ParamSlotView.handler_a() == held.ParamSlotView),
      tostring(held.SelectionContext.subject == held.SelectionContext),
      tostring(held.SlotPairController.aux_a == held.SlotPairController),
      tostring(held.SlotPairController.aux_d == held.SlotPairController)))
    print('survived')
    engine.stop()
  end
end
)lua",
                                   "2001");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The last frame's objects (and the measure's own) may still be reachable: a handful at most.
    for (const char* frame : {"frame 200 alive: ", "frame 2000 alive: "}) {
        const size_t at = r.out.find(frame);
        ASSERT_NE(at, std::string::npos) << r.out;
        const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
        for (const char* name : {"BodySweepSystem", "ModelLinkSystem", "ParamSlotView", "RecordingStamp",
                                 "SelectionContext", "SlotPairController", "TrialConfig", "TrialSearch"}) {
            const size_t n = line.find(std::string(name) + " ");
            ASSERT_NE(n, std::string::npos) << line;
            EXPECT_LE(std::stoi(line.substr(n + std::strlen(name) + 1)), 3) << line;
        }
    }
    EXPECT_HAS(r.out, "heap flat true, resident size grew ");  // less than 256 KiB more
    if (kMeasuresGrowth) {
        const size_t at = r.out.find("resident size grew ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + 19)), 16) << r.out;
    }
    EXPECT_HAS(r.out, "held: true true true true true true true\nsurvived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
