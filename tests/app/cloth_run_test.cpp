// The cloth of the engine's character rig in the running engine: an appearance made on
// engine.appearance_rig names cloth pieces of the data's cloth/character.lua through its
// definitions; in the scene frame after its rebuild the character renderer evaluates its rig, the
// rig's cloth host loads the pieces and lists its view in the view list the script installed, and
// scripts read and tune the cloth through the view.
#include "tests/app/scene_files.h"

namespace {

class ClothRun : public SceneRun {};

// Two materials, each naming one cloth piece (its `names` function's fourth result) from
// `wanted`; every rebuild runs on a new text so that it is not skipped.
constexpr const char* kClothPrelude = R"(
local list = ClothViewList()
list:install()
local wanted = {'cape'}
local function material(name, k)
  return {name = name, names = function() return name, '', '', wanted[k] or '', '' end, groups = {}}
end
local defs = AppearanceDefinitions({variants = {{material('body', 1), material('legs', 2)}}})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
local builds = 0
local function rebuild()
  builds = builds + 1
  local t = AppearanceText()
  t:set_tag('kit')
  t:add_name('build', tostring(builds))
  a:set_texts(t, AppearanceText())
  a:rebuild(engine.render_device)
end
local function links(v)
  local out = {}
  for i = 1, v:particle_count() do out[#out + 1] = v:particle(i):link_count() end
  return table.concat(out, ',')
end
local function fmt(x) return string.format('%.2f', x) end
rebuild()
)";

constexpr const char* kClothScript = R"(
local first, second
function on_frame(frame)
  if frame == 1 then
    print('frame 1: views ' .. list.count)
  elseif frame == 2 then
    first = list:view(1)
    print('frame 2: views ' .. list.count .. ', name ' .. first.name .. ', presets ' .. first:preset_count(0) ..
          '/' .. first:preset_count(1) .. ', particles ' .. first:particle_count() .. ', links ' .. links(first))
    -- The cape's vertical preset (stretch 0.05) copies its edits into both vertical links; the
    -- horizontal link keeps its own.
    local vertical
    for i = 1, first:preset_count(0) do
      local p = first:preset(0, i)
      if fmt(p.preset_stretch) == '0.05' then vertical = p end
    end
    vertical.stiffness = 0.25
    local p3, p4 = first:particle(3), first:particle(4)
    print('links after edit: ' .. fmt(p3:link(1).stiffness) .. ' ' .. fmt(p4:link(1).stiffness) .. ' ' ..
          fmt(p4:link(2).stiffness))
    p3.gravity = 2.5
    print('gravity ' .. fmt(first:particle(3).gravity) .. ' ' .. fmt(first:particle(4).gravity))
    first.option2 = true
    wanted = {'cape', 'sash'}
    rebuild()
  elseif frame == 3 then
    second = list:view(1)
    print('frame 3: views ' .. list.count .. ', new ' .. tostring(second ~= first) .. ', presets ' ..
          second:preset_count(0) .. '/' .. second:preset_count(1) .. ', particles ' .. second:particle_count() ..
          ', links ' .. links(second) .. ', options ' .. tostring(second.option2))
    -- The same pieces named in the other order: nothing is attached again.
    wanted = {'sash', 'cape'}
    rebuild()
  elseif frame == 4 then
    print('frame 4: views ' .. list.count .. ', same ' .. tostring(list:view(1) == second))
    -- No pieces: the view stays listed, the cloth is switched off.
    wanted = {}
    rebuild()
  end
end
function on_stop() a:release() end
)";

TEST_F(ClothRun, TheCharacterRendererEvaluatesTheRigAndTheClothHostListsItsView) {
    const EngineRun r = run_script(std::string(kClothPrelude) + kClothScript, "5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Built in the script's frame, evaluated in that frame's scene step.
    EXPECT_HAS(r.out, "frame 1: views 0");
    // The cape of the data: two presets, four particles; the two hanging ones hang from one and
    // two links. The view takes the name of the appearance's model.
    EXPECT_HAS(r.out, "frame 2: views 1, name character, presets 2/0, particles 4, links 0,0,1,2");
    EXPECT_HAS(r.out, "links after edit: 0.25 0.25 0.50");
    EXPECT_HAS(r.out, "gravity 2.50 10.00");
    // New pieces: the host's old view is replaced by a new one over the cape and the sash.
    EXPECT_HAS(r.out, "frame 3: views 1, new true, presets 2/1, particles 6, links 0,0,1,2,0,1, options false");
    EXPECT_HAS(r.out, "frame 4: views 1, same true");
    EXPECT_HAS(r.out, "4 rigs evaluated, 6 cloth particles");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown | kNoErrors);
}

// A character file of the profile's data over the shipped one whose skeleton names a parent after
// its child: reported once with its path and reason; the rig then loads no cloth, and the engine
// and the appearance go on.
TEST_F(ClothRun, AMalformedCharacterFileIsReportedAndTheRigLoadsNoCloth) {
    write_data("cloth/character.lua",
               "return {skeleton = {{name = 'root'}, {name = 'arm', parent = 'hand'}, {name = 'hand'}}, pieces = {}}");
    const EngineRun r = run_script(std::string(kClothPrelude) + R"(
function on_frame(frame)
  if frame == 3 then print('views ' .. list.count) end
end
function on_stop() a:release() end
)",
                                   "3");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out + r.err, "cloth/character.lua");
    EXPECT_HAS(r.out + r.err, "skeleton[2]: the parent 'hand' is not a joint before it");
    EXPECT_HAS(r.out, "views 0");
    EXPECT_HAS(r.out, "0 cloth particles");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

// The character file is a data file that is a script: it runs within a bound of its own, in the
// first rig frame. One that runs for ever, fills the script heap or raises is reported once with
// its path, the rig loads no cloth, and what the chunk made is collected at once: the frames go
// on and the entry script finds the heap about as empty as before. (Each run is bounded by a
// timeout: an endless file held the first rig frame for ever.) The file's chunk sees only the data
// library.
TEST_F(ClothRun, ACharacterFileThatRunsForEverFillsTheHeapOrRaisesIsStoppedReportedAndCollected) {
    const struct {
        const char* what;
        const char* chunk;
        const char* report;
    } rows[] = {
        {"endless", "while true do end", "ran past its bound of 20000000 instructions"},
        {"fills the heap", "local t, i = {}, 0 while true do i = i + 1 t[i] = {i, i, i, i} end",
         "took more than its 64 MiB of memory"},
        {"raises", "local t = {} for i = 1, 400000 do t[i] = {i, i, i, i} end return t.no.such",
         "attempt to index field 'no'"},
        {"makes garbage fast", "local b = string.rep('x', 1048576) local i = 0 while true do i = i + 1 local s = b .. i end",
         "ran past its bound of 2 seconds"},
        {"copies large strings", "local b = string.rep('x', 10 * 1048576) while true do local s = b .. b .. 1 end",
         "ran past its bound of 2 seconds"},
        {"inserts far before the list", "for i = 1, 1e9 do table.insert({}, -2147483647, i) end",
         "bad argument #2 to 'insert' (position out of bounds)"},
        {"nests coroutines deep",
         "local function dive() local ok, e = coroutine.resume(coroutine.create(dive)) if not ok then error(e, 0) end end "
         "dive()",
         "coroutines nested past a bound of 200"},
        // A data chunk has the table and coroutine libraries: sort comparators nested 2000 deep in
        // each of 50 coroutines, past the room kept at the native stack's end (which ended the first rig frame).
        {"nests sorts deep in coroutines",
         "local function level(k) local depth = 0 local function cmp(a, b) depth = depth + 1 "
         "if depth < 2000 then table.sort({1, 2}, cmp) elseif depth == 2000 and k < 50 then "
         "coroutine.wrap(level)(k + 1) end return a < b end table.sort({1, 2}, cmp) end level(1)",
         "stack overflow"},
    };
    write_file(dir_ + "/rig.lua", std::string(kClothPrelude) + R"(
function on_frame(frame)
  if frame == 3 then print(string.format('views %d, heap %.0f MB', list.count, collectgarbage('count') / 1024)) end
end
function on_stop() a:release() end
)");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        write_data("cloth/character.lua", row.chunk);
        bool timed_out = false;
        const EngineRun r = run_within({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/rig.lua"}, 30, &timed_out);
        EXPECT_FALSE(timed_out) << "the first rig frame did not end";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string where = "the character rig: '" + data_file("cloth/character.lua") + "'";
        const size_t at = r.err.find(where);
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at == std::string::npos) continue;
        EXPECT_EQ(at, r.err.rfind(where)) << r.err;
        const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
        EXPECT_HAS(line, "' cannot be run (");
        EXPECT_HAS(line, row.report);
        EXPECT_HAS(line, "); the rig has no cloth");
        const size_t heap = r.out.find("views 0, heap ");
        EXPECT_NE(heap, std::string::npos) << r.out;
        if (heap != std::string::npos) {
            EXPECT_LT(std::atoi(r.out.c_str() + heap + 14), 24) << r.out;
        }
        EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
    }
}

// The character file runs with the data library only, as every data file's chunk: it reaches no
// file (the journal is saved by every run), its own pcall or coroutine cannot keep it going past
// its bound, and the strings' pattern methods, which backtrack in one call, are not there while it
// runs (the entry script has them back). The script's own objects whose finalisers raise, left for
// the collection after a failed file, raise inside that collection's protected call. Each row is
// reported once with the file's path, the rig loads no cloth and the run ends cleanly. (Each run
// is bounded by a timeout: the rows that catch the bound or backtrack held the rig frame for ever.)
TEST_F(ClothRun, ACharacterFileReachesNoFileCannotOutrunItsBoundAndCannotEndTheEngine) {
    const std::string journal = dir_ + "/profile/saves/game/events/events.usf";
    const struct {
        const char* what;
        std::string chunk;
        const char* report;
        const char* script;  // run before the first rig frame
    } rows[] = {
        {"io.open over the journal", "io.open('" + journal + "', 'w'):write('x')",
         "attempt to index global 'io' (a nil value)", ""},
        {"pcall catching the bound", "while true do pcall(function() while true do end end) end",
         "ran past its bound of 20000000 instructions", ""},
        {"coroutine catching the bound",
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end",
         "ran past its bound of 20000000 instructions", ""},
        {"backtracking find as a string method", "local s = ('a'):rep(40) s:find(('(.-)'):rep(20) .. 'b')",
         "attempt to call method 'find' (a nil value)", ""},
        {"raising finalisers of the script, then a failure", "error('no rig today')", "no rig today",
         "for i = 1, 100 do local p = newproxy(true) getmetatable(p).__gc = function() error('gc ' .. i) end end"},
    };
    int runs = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        write_data("cloth/character.lua", row.chunk);
        write_file(dir_ + "/rig.lua", std::string(kClothPrelude) + row.script + R"(
function on_frame(frame)
  if frame == 3 then print('views ' .. list.count .. ', find ' .. ('data'):find('t')) end
end
function on_stop() a:release() end
)");
        bool timed_out = false;
        const EngineRun r = run_within({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/rig.lua"}, 30, &timed_out);
        ++runs;
        EXPECT_FALSE(timed_out) << "the first rig frame did not end";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        const std::string where = "the character rig: '" + data_file("cloth/character.lua") + "'";
        const size_t at = r.err.find(where);
        EXPECT_NE(at, std::string::npos) << r.err;
        if (at != std::string::npos) {
            EXPECT_EQ(at, r.err.rfind(where)) << r.err;
            const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
            EXPECT_HAS(line, "' cannot be run (");
            EXPECT_HAS(line, row.report);
        }
        EXPECT_HAS(r.out, "views 0, find 3");
        EXPECT_HAS(r.out, "journal saved: " + std::to_string(runs) + " runs");
        EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
    }
}

}  // namespace
