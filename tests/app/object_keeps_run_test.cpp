// What a script stores through an interface object, a view of one, or a value the engine hands out
// bare lives as long as the memory that holds it, and no longer: an object's member, a method's
// argument it keeps and what its constructor kept stay with the object while it lives (also when
// its script value is collected while a parent still holds it) and go when it is destroyed; what
// a scope entry or a cell effect kept goes when the engine frees the entry or the effect. Each run
// marks the stored values in a weak table, drops or frees what holds them, collects, counts what
// is left, runs frames and shuts down cleanly.
#include <cstdio>
#include <cstring>

#include "tests/app/scene_files.h"

namespace {

constexpr const char kMarks[] = R"lua(
env = engine.ui_environment
-- Stored values by the row that stored them; the table keeps none of them.
alive = setmetatable({}, {__mode = 'k'})
function mark(value, row) alive[value] = row return value end
function sweep() for _ = 1, 6 do collectgarbage() end end
function left(row)
  local n = 0
  for _, r in pairs(alive) do if r == row then n = n + 1 end end
  return n
end
)lua";

// Each row stores a marked value through one holder it keeps and one it drops: after the
// collection the kept holder's value is there and the dropped one's is not (the engine held it
// for the rest of the run). The scope entry's value goes when the engine's scope stack resets.
TEST_F(SceneRun, WhatAnObjectStoresGoesWithTheObjectAndStaysWhileItLives) {
    const EngineRun r = run_script(std::string(kMarks) + R"lua(
local held = {}
local rows = {
  {'a team grid\'s vector scene', function(row)
    local g = UiTeamGrid(env)
    g:fill_from_list(env, mark(VectorScene(), row), {engine.teams:find_team(12)})
    return g
  end},
  {'a record panel\'s record', function(row)
    local p = UiRecordPanel(env)
    p.record = mark(DataTableItem(), row)
    return p
  end},
  {'a text\'s colour', function(row)
    local t = UiText(env)
    t.custom_colour = mark(Colour32(), row)
    return t
  end},
  {'a cell effect\'s sprite', function(row)
    local b = UiGridItemBar(1)
    b.sprite = mark(UiSpriteDesc(), row)
    return b
  end},
  {'a banner\'s constructor scene', function(row) return UiTeamBanner(env, mark(VectorScene(), row)) end},
}
for i, row in ipairs(rows) do
  held[i] = row[2](i)
  row[2](i)
end
sweep()
for i, row in ipairs(rows) do print(('%s: %d left'):format(row[1], left(i))) end
local st = engine.scope_stack
local screen = engine.framework:add_screen('title', UiLayer.back, 1)
function on_frame(frame)
  if frame == 2 then
    local list = ElementList()
    Elements.collect_named(screen, list)
    st:create_entry('kept', 't', nil).object = mark(list:get(1), 'entry')
    list = nil
    sweep()
    print(('a scope entry\'s record: %d before the reset'):format(left('entry')))
    st:reset()
    sweep()
    print(('a scope entry\'s record: %d after the reset'):format(left('entry')))
  end
  if frame == 4 then
    held = nil
    sweep()
    local n = 0
    for _ in pairs(alive) do n = n + 1 end
    print(('with the kept holders dropped: %d left'):format(n))
    print('survived')
    engine.stop()
  end
end
)lua", "6");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* row : {"a team grid's vector scene", "a record panel's record", "a text's colour",
                            "a cell effect's sprite", "a banner's constructor scene"})
        EXPECT_HAS(r.out, std::string(row) + ": 1 left\n");
    EXPECT_HAS(r.out, "a scope entry's record: 1 before the reset\na scope entry's record: 0 after the reset\n");
    EXPECT_HAS(r.out, "with the kept holders dropped: 0 left\nsurvived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Objects whose script values are dropped and collected while a parent still holds them: what they
// keep for their rows (the career whose team a grid shows), their scene (a banner's, given to its
// constructor) and their members (a text's colour) stays with them, so that after 20 new careers
// take the freed memory the grid still reads the career's team (before, the grid read the freed
// career: its new occupant's team, or under the address checker a use after free). Once the
// parent goes, all of it goes.
TEST_F(SceneRun, WhatAnObjectKeepsStaysWhileAParentHoldsItAfterItsValueIsCollected) {
    const EngineRun r = run_script(std::string(kMarks) + R"lua(
local parent = UiTeamGrid(env)
do
  local career = mark(CareerDatabase(), 'career')
  career:add_team(engine.teams:find_team(12))
  local team = career.teams:team(1)
  team.id = 5001
  local grid = UiTeamGrid(env)
  grid:fill_from_list(env, nil, {team})
  parent:add_child(grid)
  parent:add_child(UiTeamBanner(env, mark(VectorScene(), 'scene')))
  local text = UiText(env)
  text.custom_colour = mark(Colour32(), 'colour')
  parent:add_child(text)
end
sweep()
print(('kept while the parent holds them: career %d, scene %d, colour %d'):format(left('career'), left('scene'),
                                                                                    left('colour')))
local careers = {}
function on_frame(frame)
  if frame == 1 then
    for i = 1, 20 do
      careers[i] = CareerDatabase()
      careers[i]:add_team(engine.teams:find_team(12))
    end
  elseif frame == 2 then
    for _, child in parent:children() do
      if getmetatable(child) == UiTeamGrid then print('the grid shows team ' .. child:team_id_at(1)) end
    end
  elseif frame == 3 then
    careers, parent = nil, nil
    sweep()
    print(('with the parent gone: career %d, scene %d, colour %d'):format(left('career'), left('scene'),
                                                                          left('colour')))
  elseif frame == 5 then
    print('survived')
    engine.stop()
  end
end
)lua", "7");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "kept while the parent holds them: career 1, scene 1, colour 1\n");
    EXPECT_HAS(r.out, "the grid shows team 5001\n");
    EXPECT_HAS(r.out, "with the parent gone: career 0, scene 0, colour 0\n");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A game's loop over 2,000 frames: each frame stores a marked value through a record panel's
// record, a text's colour and a cell effect's sprite, and holds the three objects for 1 to 24
// frames (a fixed sequence, so that new objects also take other addresses than the ones just
// freed). After a collection exactly the values of the held objects are alive, at frame 200 as at
// frame 2,000 (before, every value stored through an object at an address not used again stayed,
// thousands by frame 2,000), and the resident size stays flat.
TEST_F(SceneRun, ValuesStoredThroughObjectsMadeEachFrameGoWithThem) {
    const EngineRun r = run_script(std::string(kMarks) + kRssMbLua + R"lua(
local slots, seed = {}, 12345
for slot = 1, 24 do slots[slot] = false end
local function next_span()
  seed = (seed * 1103515245 + 12345) % 2147483648
  return 1 + seed % 24
end
local stores = {
  function() local p = UiRecordPanel(env) p.record = mark(DataTableItem(), 'v') return p end,
  function() local t = UiText(env) t.custom_colour = mark(Colour32(), 'v') return t end,
  function() local b = UiGridItemBar(1) b.sprite = mark(UiSpriteDesc(), 'v') return b end,
}
local rss = {}
local function measure(frame)
  sweep()
  local kept = 0
  for _, s in ipairs(slots) do if s then kept = kept + #s.objects end end
  rss[frame] = rss_mb()
  print(('frame %d: %d stored values alive, %d objects held'):format(frame, left('v'), kept))
end
-- The frame's objects, held in a free slot (dropped at once when there is none).
local function make_and_hold(frame)
  for slot = 1, 24 do if slots[slot] and slots[slot].until_frame <= frame then slots[slot] = false end end
  local objects = {}
  for _, store in ipairs(stores) do objects[#objects + 1] = store() end
  for slot = 1, 24 do
    if not slots[slot] then
      slots[slot] = {until_frame = frame + next_span(), objects = objects}
      return
    end
  end
end
function on_frame(frame)
  make_and_hold(frame)
  if frame == 200 then measure(frame) end
  if frame == 2000 then
    measure(frame)
    print(('resident size grew %d MiB'):format(math.floor(rss[2000] - rss[200])))
    print('survived')
    engine.stop()
  end
end
)lua", "2001");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char* frame : {"frame 200: ", "frame 2000: "}) {
        const size_t at = r.out.find(frame);
        ASSERT_NE(at, std::string::npos) << r.out;
        int alive = -1, held = -2;
        ASSERT_EQ(std::sscanf(r.out.c_str() + at + std::strlen(frame), "%d stored values alive, %d objects held",
                              &alive, &held),
                  2)
            << r.out;
        EXPECT_EQ(alive, held) << r.out;
        EXPECT_GT(held, 0) << r.out;
    }
    if (kMeasuresGrowth) {
        const size_t at = r.out.find("resident size grew ");
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_LT(std::stoi(r.out.substr(at + 19)), 16) << r.out;
    }
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
