// The script heap at its budget between the script's calls, in the running engine: a frame handler
// that leaves the heap full lets every engine step of the next frames run (they push nothing that
// needs memory before their protected calls, and their look-ups of the script's handlers make no
// string), a command line with more words than the stack can take is a reported error ending
// through the shutdown, and a memory error inside a built-in function reaches the script's pcall.
#include <sys/stat.h>

#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

// Fills the heap to its last bytes: every function the filling runs is made first, then blocks
// of shrinking sizes are taken until none of even one byte can be had.
constexpr const char* kFillPrelude = R"lua(
local keep = {}
local fills = {}
for i, size in ipairs{65536, 1024, 64, 16, 1} do
  local text = string.rep('x', size)
  fills[i] = function() while true do keep[#keep + 1] = text .. #keep end end
end
local function fill() for i = 1, #fills do pcall(fills[i]) end end
local function let_go() keep = nil collectgarbage() keep = {} end
)lua";

// The heap is filled in frame 2 and held through frames 3 and 4, where the engine's own steps run
// with it full: the game step's look-up of on_game_frame, the interface's screens, the scene
// frame's rig evaluation of an appearance rebuilt just before the fill. Frame 5 lets go and the
// run ends cleanly.
TEST_F(EngineProgram, AFrameHandlerThatLeavesTheHeapAtItsBudgetLetsTheEngineGoOn) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 24\n");
    write_file(dir_ + "/full.lua", std::string(kFillPrelude) + R"lua(
local defs = AppearanceDefinitions({variants = {{{name = 'body', groups = {},
  names = function() return 'body', '', '', '', '' end}}}})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
local rig_calls = 0
a.rig_callback = function() rig_calls = rig_calls + 1 end
local games = 0
function on_game_frame() games = games + 1 end
function on_frame(frame)
  if frame == 2 then
    local t = AppearanceText() t:set_tag('kit') t:add_name('build', '1')
    a:set_texts(t, AppearanceText())
    a:rebuild(engine.render_device)
    fill()
  elseif frame == 5 then
    let_go()
    print(('after the fill: %d game frames, %d rig callbacks'):format(games, rig_calls))
  end
end
)lua");
    const EngineRun r = run({"--frames", "5", "--profile", profile, dir_ + "/full.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "after the fill: 5 game frames, ");
    EXPECT_HAS(r.out, "5 headless frames");
    EXPECT_LACKS(r.err, "panic");
    EXPECT_LACKS(r.err, "fatal error");
    EXPECT_HAS(r.out, "journal saved");
    EXPECT_HAS(r.out, "clean shutdown");
}

// A command line with more words than the script machine's stack takes for the chunk's
// arguments (8,000 used to end the engine): the entry script does not run; the error is reported
// and the run ends through the shutdown with status 1. 8,000 words, which it takes, run as ever.
TEST_F(EngineProgram, MoreWordsThanTheStackTakesAreAReportedError) {
    write_file(dir_ + "/words.lua", "print('ran with ' .. select('#', ...) .. ' words')\n");
    std::vector<std::string> args = {"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/words.lua"};
    for (int i = 0; i < 9000; ++i) args.push_back("w" + std::to_string(i));
    const EngineRun r = run(args);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_HAS(r.err, "too many arguments to script");
    EXPECT_LACKS(r.out, "ran with");
    EXPECT_LACKS(r.err, "panic");
    EXPECT_HAS(r.out, "journal saved");
    args.resize(5 + 8000);
    const EngineRun some = run(args);
    EXPECT_EQ(some.status, 0) << some.out << some.err;
    EXPECT_HAS(some.out, "ran with 8000 words");
}

// The built-ins that make their string in the interpreter's own path (tostring of a number,
// string.char, string.sub, string.upper, string.lower, string.reverse), called several calls deep
// with the heap full: each gives "not enough memory" to the script's pcall, which then gets the
// message and nothing else.
const ScriptRow kBuiltInRows[] = {
    {"tostring of a number", "return fill_with(function(n) return tostring(n) end)", nullptr, "not enough memory"},
    {"string.char", "return fill_with(function(n) return string.char(n % 256, 65 + n % 7) end)", nullptr,
     "not enough memory"},
    {"string.sub", "return fill_with(function(n) return text:sub(1 + n % 30, 40) end)", nullptr, "not enough memory"},
    {"string.upper", "return fill_with(function(n) return (text .. n):upper() end)", nullptr, "not enough memory"},
    {"string.lower", "return fill_with(function(n) return text:sub(1, 1 + n % 30):lower() end)", nullptr,
     "not enough memory"},
    {"string.reverse", "return fill_with(function(n) return text:sub(1, 1 + n % 30):reverse() end)", nullptr,
     "not enough memory"},
};

TEST_F(EngineProgram, AMemoryErrorInsideABuiltInReachesItsPcall) {
    const std::string profile = dir_ + "/profile";
    mkdir(profile.c_str(), 0755);
    write_file(profile + "/settings.cfg", "script.memory_mb = 24\n");
    std::string script = std::string(kFillPrelude) + R"lua(
text = string.rep('abcdefghij', 4)
local function deep(d, loop)
  if d > 0 then local ok, e = deep(d - 1, loop) return ok, e end
  return pcall(loop)
end
-- The heap is filled with other texts first (every function made before); the built-in then takes
-- what is left.
function fill_with(make)
  local n = 0
  local function loop() while true do n = n + 1 keep[#keep + 1] = make(n) end end
  pcall(fills[1]) pcall(fills[2])
  local ran, ok, e = pcall(deep, 10, loop)
  let_go()
  if not ran then return 'outside the pcall: ' .. tostring(ok) end
  return ok and 'no error' or e
end
local rows = {
)lua";
    script += script_row_functions(kBuiltInRows);
    script += R"lua(}
for i, row in ipairs(rows) do
  local ok, result = pcall(row)
  print('row ' .. i .. ': ' .. (ok and 'returned ' or 'error ') .. tostring(result))
end
)lua";
    const EngineRun r = run_one_frame(script);
    expect_script_rows(r.out, kBuiltInRows);
}

}  // namespace
