// The engine under the process's resource limits. A user-file write past the file-size limit
// fails, the script sees it and it is reported (the engine is not ended by SIGXFSZ), and the run
// still saves its journal; a later run removes the file layers' own leftover temporaries and
// nothing else. Under an address-space limit, an engine object whose memory cannot be had is a
// script error, not the end of the engine.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <functional>

#include "tests/app/engine_program.h"
#include "tests/app/scene_files.h"
#include "tests/effects/runtime/effect_runtime_fixture.h"

// The checkers' own memory (the address checker's shadow, the thread checker's allocator space)
// takes far more address space than the limits below leave, so their builds do not run those runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CHECKED_ADDRESS_SPACE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CHECKED_ADDRESS_SPACE 1
#endif
#endif

namespace {

// In the engine's process, before it starts: the resource limited to `bytes`, and SIGXFSZ at its
// default action (ending the process), as a shell's `ulimit` leaves them.
using Resource = decltype(RLIMIT_AS);
std::function<void()> limited(Resource resource, rlim_t bytes) {
    return [resource, bytes] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{bytes, bytes};
        if (setrlimit(resource, &limit) != 0) _exit(126);
    };
}

// The 3 GB address-space limit the runs below take: room for the engine and a script's first objects,
// far less than what the runs' large requests ask for.
std::function<void()> under_address_limit() { return limited(RLIMIT_AS, rlim_t{3000} * 1000 * 1000); }

TEST_F(EngineProgram, AWritePastTheFileSizeLimitFailsAndIsReported) {
    const std::string profile = dir_ + "/profile";
    write_file(dir_ + "/big.lua", R"lua(
local d = UserFileDescriptor()
d.folder, d.file, d.tag, d.max_size = 'big', 'blob', 7, 300000
local op
function on_frame(frame)
  if frame == 1 then
    op = engine.user_files:write(engine.user, d, UserFileBytes(string.rep('x', 200000)), nil, UserFileBytes(), true)
  elseif op and op:finished() then
    print('write finished: ' .. (op:result() == 0 and 'saved' or 'failed'))
    op = nil
    engine.stop()
  end
end
)lua");
    const EngineRun r =
        finish(start({"--frames", "600", "--profile", profile, dir_ + "/big.lua"},
                kEngineExecutable, limited(RLIMIT_FSIZE, 64 * 1024)));
    // The script saw the failure (and could say so itself): the run ends as it would have.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "write finished: failed");
    EXPECT_HAS(r.err, "user file store: writing '" + profile + "/saves/game/big/blob.usf' failed");
    EXPECT_HAS(r.out, "journal saved: 1 runs");
    EXPECT_TRUE(exists(profile + "/saves/game/events/events.usf"));
    EXPECT_FALSE(exists(profile + "/saves/game/big/blob.usf"));
    EXPECT_FALSE(exists(profile + "/saves/game/big/blob.usf.tmp"));
}

// Texture canvases made with the script heap filled to its budget's last bytes by tables, a few
// bytes more room each time: some fail before anything is built (the value), some once built (the
// environment the value keeps, after the node joined its interface context), the rest at the
// native memory charge. A canvas built and then refused is destroyed before its block goes, so the
// next canvas's join does not write into a freed node (the address checker's heap-use-after-free
// in UiNode::join_context before), and canvases are made again once the room is given back.
TEST_F(EngineProgram, ACanvasRefusedAfterItWasBuiltLeavesNothingOfItInItsContext) {
    const std::string profile = dir_ + "/profile";
    ASSERT_EQ(mkdir(profile.c_str(), 0755), 0);
    write_file(profile + "/settings.cfg", "script.memory_mb = 16\n");
    write_file(dir_ + "/brim.lua", R"lua(
local env = engine.ui_environment
local counts = {0, 0, 0}
local fill = {}
for i = 1, 400000 do fill[i] = false end
local n = 0
local function new_table() return {} end
-- Tables up to the budget's last byte, again after each collection until one makes no room.
local function brim()
  repeat
    collectgarbage()
    local added = 0
    while true do
      local ok, t = pcall(new_table)
      if not ok then break end
      n = n + 1
      fill[n] = t
      added = added + 1
    end
  until added == 0
end
-- Large strings first, so that the tables only close the last gap.
local function text(size, k) return string.rep('f', size) .. k end
for _, size in ipairs({65536, 4096}) do
  while true do
    local ok, s = pcall(text, size, n + 1)
    if not ok then break end
    n = n + 1
    fill[n] = s
  end
end
brim()
for k = 0, 24 do
  for j = 0, k - 1 do fill[n - j] = false end
  n = n - k
  collectgarbage()
  local made, message = pcall(UiTextureCanvas, env)
  local kind = made and 1 or (message == 'not enough memory' and 2 or 3)
  counts[kind] = counts[kind] + 1
  message = nil
  brim()
end
fill = nil
collectgarbage()
print(('made %d, refused by the script heap %s, by the native charge %s'):format(
  counts[1], counts[2] > 0 and 'some' or 'none', counts[3] > 0 and 'some' or 'none'))
local canvases = {}
for i = 1, 10 do canvases[i] = UiTextureCanvas(env) end
function on_frame(frame)
  if frame == 2 then canvases = nil; collectgarbage() end
  if frame == 3 then print('survived') end
end
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", profile, dir_ + "/brim.lua"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "made 0, refused by the script heap some, by the native charge some");
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Temporaries a killed write left: the user file store's ("<file>.usf.tmp" in its entry folders)
// and the folder file systems' ("<name>.~tmp" anywhere below their folders) go at boot; files of
// other names, and temporaries outside the layers' folders, stay.
TEST_F(EngineProgram, LeftoverTemporariesOfUnfinishedWritesGoAtBoot) {
    const std::string profile = dir_ + "/profile";
    ASSERT_EQ(std::system(("mkdir -p '" + profile + "/saves/game/big/deep' '" + profile + "/data/sub' '" + profile +
                           "/files' '" + profile + "/other'")
                              .c_str()),
              0);
    const std::string padding(4096, 'x');
    const std::string gone[] = {profile + "/saves/game/big/blob.usf.tmp", profile + "/saves/game/events/events.usf.tmp",
                                profile + "/data/sub/table.bin.~tmp", profile + "/files/bundle.~tmp",
                                profile + "/saves/game/recordings/take.rec.~tmp"};
    const std::string kept[] = {profile + "/saves/game/big/notes.tmp", profile + "/saves/game/big/deep/blob.usf.tmp",
                                profile + "/saves/game/big/blob.usf.tmp.txt", profile + "/other/stray.~tmp",
                                profile + "/other/stray.usf.tmp", profile + "/saves/game/big/blob.usf"};
    ASSERT_EQ(std::system(("mkdir -p '" + profile + "/saves/game/events' '" + profile + "/saves/game/recordings'").c_str()), 0);
    for (const std::string& path : gone) write_file(path, padding);
    for (const std::string& path : kept) write_file(path, padding);

    const EngineRun r = run_one_frame("print('ran')\n");
    EXPECT_HAS(r.out, "ran");
    for (const std::string& path : gone) EXPECT_FALSE(exists(path)) << path;
    for (const std::string& path : kept) EXPECT_TRUE(exists(path)) << path;
    EXPECT_HAS(r.out, "user file store: removed 2 temporary files that unfinished writes left in '" + profile +
                          "/saves/game'");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Runs of the engine under the address limit, with a script budget past it (so that the limit,
// not the budget, refuses) in the run's profile; the checked builds do not run them.
class AddressLimitRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
#if defined(CHECKED_ADDRESS_SPACE)
        GTEST_SKIP() << "the checked builds reserve more address space than the limit leaves";
#endif
        profile_ = dir_ + "/profile";
        mkdir(profile_.c_str(), 0755);
        write_file(profile_ + "/settings.cfg", "script.memory_mb = 100000\n");
    }
    // The engine over the script file for `frames` frames, the script's arguments after it.
    EngineRun run_limited(const std::string& script, const std::vector<std::string>& script_args = {},
                          const char* frames = "1") {
        std::vector<std::string> args{"--frames", frames, "--profile", profile_, script};
        args.insert(args.end(), script_args.begin(), script_args.end());
        return finish(start(args, kEngineExecutable, under_address_limit()));
    }
    std::string profile_;
};

// Registries (a 32 MiB item pool each) held under a 3 GB address limit with a script budget that
// does not stop them first: the one whose pool cannot be had is a script error the script's pcall
// keeps, and once the others are dropped a registry can be made again.
TEST_F(AddressLimitRun, AnEngineObjectWhoseMemoryCannotBeHadIsAScriptError) {
    write_file(dir_ + "/hold.lua", R"lua(
local held = {}
local ok, message = pcall(function() for i = 1, 400 do held[i] = NamedItemRegistry() end end)
print(("held: %s, %s made: %s"):format(tostring(ok), #held > 10 and "many" or #held, tostring(message)))
held = nil
collectgarbage()
print("after dropping them: " .. tostring(pcall(NamedItemRegistry)))
)lua");
    const EngineRun r = run_limited(dir_ + "/hold.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "held: false, many made: ");
    EXPECT_HAS(r.out, "NamedItemRegistry: not enough memory for its item pool");
    EXPECT_HAS(r.out, "after dropping them: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A bound call whose own C++ allocation (a tween's `new`) cannot be had under a 3 GB address limit:
// the script's pcall gets "not enough memory" naming the call, not the machine's bare "C++
// exception", and the node works again once the room is given back. The same failure in the frame
// handler, unprotected, is the frame handler's script error (reported with no memory to spare), the
// frame loop stops and on_stop and the shutdown run; the engine is never ended by the exception.
TEST_F(AddressLimitRun, ABoundCallWhoseNativeAllocationFailsIsAScriptError) {
    write_file(dir_ + "/tweens.lua", R"lua(
local node = ScriptedUiNode(engine.ui_environment)
local fill
-- The node's tween list has its room first, so that only the tweens' own blocks are asked for.
local function take_the_room()
  node:clear_tweens()
  node:reserve_tweens(0x100000)
  fill = {}
  pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
  -- Small values made and dropped leave free places in the script heap's pages, so the error a
  -- failed call raises has room for its message once the tweens have taken the rest.
  local spare = {}
  for i = 1, 20000 do spare[i] = string.rep('s', i % 256) .. i end
  spare = nil
  collectgarbage()
end
local function tweens() for i = 1, 0x100000 do node:tween_alpha(0, 1, 0, 1, 0) end end
if ... ~= 'in the frame' then
  take_the_room()
  local ok, message = pcall(tweens)
  -- The room goes back before anything is printed: the tweens took the last of it.
  node:clear_tweens()
  fill = nil
  collectgarbage()
  print('protected: ' .. tostring(ok) .. ', ' .. tostring(message))
  print('after giving the room back: ' .. tostring(pcall(node.tween_alpha, node, 0, 1, 0, 1, 0)))
  return
end
function on_frame(frame)
  take_the_room()
  tweens()
  print('the frame handler went on')
end
function on_stop()
  node:clear_tweens()
  fill = nil
  collectgarbage()
  print('on_stop ran')
end
)lua");
    const std::string script = dir_ + "/tweens.lua";
    const EngineRun p = run_limited(script, {}, "3");
    EXPECT_EQ(p.status, 0) << p.out << p.err;
    EXPECT_HAS(p.out, "protected: false, " + script + ":17: not enough memory in 'tween_alpha'");
    EXPECT_HAS(p.out, "after giving the room back: true");
    EXPECT_SHUTDOWN(p, kCleanShutdown | kDevicesReleased);

    const EngineRun f = run_limited(script, {"in the frame"}, "3");
    EXPECT_EQ(f.status, 1) << f.out << f.err;
    EXPECT_HAS(f.err, "engine: script error: ");
    EXPECT_HAS(f.err, ":17: not enough memory in 'tween_alpha'");
    EXPECT_LACKS(f.err, "C++ exception");
    EXPECT_HAS(f.err, "the frame handler failed in frame 1: the frame loop stops");
    EXPECT_LACKS(f.out, "the frame handler went on");
    EXPECT_HAS(f.out, "on_stop ran");
    EXPECT_HAS(f.out, "journal saved");
    EXPECT_HAS(f.err, "stopped after an error");
    EXPECT_SHUTDOWN(f, kDevicesReleased);
}

// A node's tween list full at its reserved size when the address space is all taken (item
// registries, then clip pose databases): the list's growth for the next tween is a script error
// naming the call, not the end of the engine, and the node takes tweens again once the room is
// given back.
TEST_F(AddressLimitRun, ATweenListThatCannotGrowIsAScriptError) {
    write_file(dir_ + "/grow.lua", R"lua(
local node = ScriptedUiNode(engine.ui_environment)
node:reserve_tweens(0x100000)
for i = 1, 0x100000 do node:tween_alpha(0, 1, 0, 1, 0) end
local fill = {}
pcall(function() for i = 1, 400 do fill[#fill + 1] = NamedItemRegistry() end end)
-- Free places in the script heap's pages, for the error's message.
local spare = {}
for i = 1, 20000 do spare[i] = string.rep('s', i % 256) .. i end
spare = nil
collectgarbage()
pcall(function() for i = 1, 4000 do fill[#fill + 1] = ClipPoseDatabase() end end)
local ok, message = pcall(function() node:tween_alpha(0, 1, 0, 1, 0) end)
node:clear_tweens()
fill = nil
collectgarbage()
print('grown: ' .. tostring(ok) .. ', ' .. tostring(message))
print('after giving the room back: ' .. tostring(pcall(node.tween_alpha, node, 0, 1, 0, 1, 0)))
)lua");
    const EngineRun r = run_limited(dir_ + "/grow.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "grown: false, " + dir_ + "/grow.lua:13: not enough memory in 'tween_alpha'");
    EXPECT_HAS(r.out, "after giving the room back: true");
    EXPECT_LACKS(r.err, "fatal error");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Engine objects a script makes (or grows) whose large blocks it can hold until the 3 GB limit is
// reached (the script budget set high enough not to stop them first): each refusal is a script
// error naming the class that the script's pcall keeps, and once the held values are dropped the
// same call succeeds again; the run ends with a clean shutdown. The graphic tables' row first
// takes the room with item registries so that its small slot blocks reach the limit quickly.
TEST_F(AddressLimitRun, LargeBlocksOfEngineObjectsThatCannotBeHadAreScriptErrors) {
    struct Row {
        const char* name;
        const char* setup;  // defines make(), the call whose values are held
        const char* refused;
    };
    const Row rows[] = {
        {"draw buffer", "local function make() return DrawBuffer('held', 0x40000000) end\n",
         "DrawBuffer: not enough memory for its block of 1073741824 bytes"},
        {"graphic table",
         "local fill = {}\n"
         "pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)\n"
         "local function make() return GraphicTable() end\n",
         "GraphicTable: not enough memory for its 1024 slots"},
        {"career database", "local function make() return CareerDatabase() end\n",
         "CareerDatabase: not enough memory for its parts (18004 KiB)"},
        {"workspace graph",
         "local slot_lists = {}\n"
         "for l = 0, 3 do\n"
         "  local inner = {}\n"
         "  for k = 1, 5 do inner[k] = {variant = 0, angle = 0, key_number = 100 + l * 5 + k} end\n"
         "  slot_lists[l + 1] = inner\n"
         "end\n"
         "local templates = {slot_lists = slot_lists, a_tables = {}, b_tables = {}, templates = {}}\n"
         "local function make()\n"
         "  local ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)\n"
         "  ws:load_graph(SetupGraph(), {}, {slots = {}, textures_a = {}, textures_b = {}}, {}, {{}, {}, {}, {}}, templates)\n"
         "  return ws\n"
         "end\n",
         "SetupWorkspace: not enough memory for the asset buffers of a graph (10240 KiB)"},
        {"interface node tweens",
         "local function make()\n"
         "  local node = ScriptedUiNode(engine.ui_environment)\n"
         "  node:reserve_tweens(0x100000)\n"
         "  return node\n"
         "end\n",
         "UiNode: not enough memory for 1048576 tweens"},
        {"surface library sets",
         "local scales = {}\n"
         "for i = 1, 22 do scales[i] = i * 0.5 end\n"
         "local function make()\n"
         "  local library = SurfaceLibrary(engine.jobs)\n"
         "  library:build(scales, 7)\n"
         "  return library\n"
         "end\n",
         "SurfaceLibrary: not enough memory for the sets of 22 scales"},
        {"render model", "local function make() return RenderModel(engine.render_device, {parameter_vectors = 0x100000}) end\n",
         "RenderModel: not enough memory for its blocks (64 objects, 1048576 parameter vectors, 16 pose job slots)"},
        {"pose copy jobs", "local function make() return PoseCopyJobs(65536) end\n",
         "PoseCopyJobs: not enough memory for 65536 slots"},
        {"draw buffer label",
         "local label = string.rep('x', 0x10000000)\n"
         "local function make() return DrawBuffer(label, 16) end\n",
         "DrawBuffer: not enough memory for its label of 268435456 bytes"},
        {"integer map keys",
         "local fill = {}\n"
         "pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)\n"
         "local function make()\n"
         "  local map = IntMap()\n"
         "  for k = 1, 100000 do map:set(k, k) end\n"
         "  return map\n"
         "end\n",
         "IntMap: not enough memory for "},
        {"name value map names",
         "local fill = {}\n"
         "pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)\n"
         "local zero = Int64Value(0)\n"
         "local function make()\n"
         "  local map = NameValueMap()\n"
         "  for k = 1, 50000 do map:add('name ' .. k, zero) end\n"
         "  return map\n"
         "end\n",
         "NameValueMap: not enough memory for "},
        {"script name map keys",
         "local fill = {}\n"
         "pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)\n"
         "local function make()\n"
         "  local map = ScriptNameIntMap()\n"
         "  for k = 1, 50000 do map:set('key ' .. k, k) end\n"
         "  return map\n"
         "end\n",
         "ScriptNameIntMap: not enough memory for "},
        // Not memory but the same shape: every bound object a script holds takes one of 65535
        // script handles.
        {"script handles", "local function make() return ToggleComponent(true) end\n",
         "ToggleComponent: no script handle is free (all 65535 are held by live values)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(dir_ + "/hold.lua", std::string(row.setup) + R"lua(
local held = {}
local ok, message = pcall(function() for i = 1, 100000 do held[i] = make() end end)
print(("held: %s, %s made: %s"):format(tostring(ok), #held > 1 and "several" or #held, tostring(message)))
held, fill = nil, nil
collectgarbage()
print("after dropping them: " .. tostring(pcall(make)))
)lua");
        const EngineRun r = run_limited(dir_ + "/hold.lua");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "held: false, several made: ");
        EXPECT_HAS(r.out, row.refused);
        EXPECT_HAS(r.out, "after dropping them: true");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A texture canvas, whose constructor has no refusal of its own, made until its draw buffer's
// block cannot be had once item registries hold the rest of the 3 GB (the holding table's room
// taken first, so that only the canvases' blocks are asked for): the canvas that cannot be made
// is a script error naming the class that the script's pcall keeps (never the end of the engine), a canvas can be made again
// once the held values are dropped, and the run ends with a clean shutdown.
TEST_F(AddressLimitRun, ATextureCanvasWhoseDrawBufferCannotBeHadIsAScriptError) {
    write_file(dir_ + "/canvases.lua", R"lua(
local function make() return (UiTextureCanvas(engine.ui_environment)) end
local fill = {}
pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
local held = {}
for i = 1, 200000 do held[i] = false end
-- Small values made and dropped leave free places in the script heap's pages, so the canvases'
-- values and the error a failed one raises have room once the canvases' blocks have taken the rest.
local spare = {}
for i = 1, 20000 do spare[i] = string.rep('s', i % 256) .. i end
spare = nil
collectgarbage()
local made = 0
local ok, message = pcall(function() for i = 1, 200000 do held[i] = make(); made = i end end)
-- The room goes back before anything is printed: the canvases took the last of it.
held, fill = nil, nil
collectgarbage()
print(('held: %s, %s made: %s'):format(tostring(ok), made > 1 and 'several' or made, tostring(message)))
print('after dropping them: ' .. tostring(pcall(make)))
print('survived')
)lua");
    const EngineRun r = run_limited(dir_ + "/canvases.lua", {}, "2");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The draw buffer's block (8 KiB) is what most runs cannot have ("not enough memory in
    // 'UiTextureCanvas'"); in some the heap's pages run out first and the instance's block is
    // refused before it, or the script heap cannot keep the new value's environment (a bare
    // "not enough memory", which the construction's unwinding meets with the node built and
    // joined to its context: it is destroyed, not left in the context's list). Each is the
    // script error the pcall keeps.
    const size_t line = r.out.find("held: false, several made: ");
    ASSERT_NE(line, std::string::npos) << r.out;
    EXPECT_NE(r.out.substr(line, r.out.find('\n', line) - line).find("not enough memory"), std::string::npos) << r.out;
    EXPECT_HAS(r.out, "after dropping them: true");
    EXPECT_HAS(r.out, "survived");
    EXPECT_LACKS(r.err, "fatal error");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Draw buffers a draw list of 20000 quads is flushed into 50 times each (a frame's arena of some
// 36 MiB), held under the 3 GB address limit: the flush whose draws the buffer's arena has no
// chunk for is a script error naming the draw list that the script's pcall keeps, and nothing of
// it is left in the buffer. Once the held buffers are dropped, the refused buffer takes the same
// flush and a new buffer its 50; the run ends with a clean shutdown.
TEST_F(AddressLimitRun, ADrawListFlushTheDrawBuffersArenaHasNoRoomForIsAScriptError) {
    write_file(dir_ + "/record.lua", R"lua(
local list = DrawList2D(engine.services, 0, 0)
for i = 1, 20000 do
  list:add_quad(nil, 10, 10, 50, 50, Vec4(), QuadShape.Rect, 1, Colour32(), 1, UiBlend.Alpha, 0, Vec2(0.5, 0.5))
end
local scissor = ScissorStack(engine.services)
local buffer
local function make()
  buffer = DrawBuffer('held', 16)
  for k = 1, 50 do list:flush('held', scissor, buffer) end
  return buffer
end
local held = {}
local ok, message = pcall(function() for i = 1, 100000 do held[i] = make() end end)
print(("held: %s, %s made: %s"):format(tostring(ok), #held > 1 and "several" or #held, tostring(message)))
held = nil
collectgarbage()
print("the refused buffer, after dropping them: " .. tostring(pcall(list.flush, list, 'held', scissor, buffer)))
print("a new buffer: " .. tostring(pcall(make)))
)lua");
    const EngineRun r = run_limited(dir_ + "/record.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "held: false, several made: ");
    EXPECT_HAS(r.out, "DrawList2D: not enough memory in the draw buffer's arena for the draws of 20000 elements");
    EXPECT_HAS(r.err, "draw buffer: its arena has no room for the draws of a draw list of 20000 elements; the list is "
                      "dropped");
    EXPECT_HAS(r.out, "the refused buffer, after dropping them: true");
    EXPECT_HAS(r.out, "a new buffer: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Names a script hands to the engine are interned in the process-wide string pool; a name set
// keeps its names while it holds them. With the pool's table just short of growing and the
// address space then taken, the name whose table cannot grow is a script error naming the class
// (the pool keeps every name it held), and once the held blocks are dropped names can be had
// again.
TEST_F(AddressLimitRun, ANameTheStringPoolCannotTakeIsAScriptError) {
    write_file(dir_ + "/names.lua", R"lua(
local held = NameSet(0x100000)
for i = 1, 780000 do held:add("kept " .. i) end
local fill, strings = {}, {}
pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
pcall(function() for i = 1, 4000 do strings[i] = string.rep("y", 0x100000 - 64) .. i end end)
-- Room for the names' own records and the script's small values, not for a larger table.
for i = 1, 4 do strings[#strings] = nil end
collectgarbage()
local ok, message = pcall(function() for i = 1, 260000 do held:add("more " .. i) end end)
print(("names: %s, %s"):format(tostring(ok), tostring(message)))
print("a kept name: " .. tostring(held:contains("more 1")))
fill, strings = nil, nil
collectgarbage()
print("after dropping them: " .. tostring(pcall(function() for i = 1, 260000 do held:add("again " .. i) end end)))
)lua");
    const EngineRun r = run_limited(dir_ + "/names.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "names: false, ");
    EXPECT_HAS(r.out, "NameSet: not enough memory for the name of ");
    EXPECT_HAS(r.out, "a kept name: true");
    EXPECT_HAS(r.out, "after dropping them: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// A render model asking for more room for its object list than the address limit leaves is
// refused as a script error at once (nothing of it is kept), and the script goes on.
TEST_F(AddressLimitRun, ARenderModelWhoseObjectListCannotBeHadIsAScriptError) {
    write_file(dir_ + "/huge.lua", R"lua(
print("huge: " .. tostring(select(2, pcall(RenderModel, engine.render_device, {max_objects = 0x7fffffff}))))
print("small: " .. tostring(pcall(RenderModel, engine.render_device, {max_objects = 64})))
)lua");
    const EngineRun r = run_limited(dir_ + "/huge.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "huge: RenderModel: not enough memory for its blocks (2147483647 objects, 256 parameter vectors, 16 "
                      "pose job slots)");
    EXPECT_HAS(r.out, "small: true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// An effect file whose tables cannot be had once the room under the 3 GB address limit is taken
// (all but three item registries' worth): the load fails as a cut file does, the host reports the
// effect as failed and the run goes on to a clean shutdown. The file (40 to 45 MiB) is held twice
// while it is read (the resource request and the effect loader); its resource name list wants two
// tables of 56 MiB, its root node's children one table of 44 MiB, a curve's keys 44 MiB.
TEST_F(AddressLimitRun, AnEffectWhoseTablesCannotBeHadFailsToLoad) {
    auto i32 = [](int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const int32_t kMagic = 0x58464543;
    const int32_t names = 7 << 20;
    const int32_t children = 5767168;
    std::string one_name = i32(1) + "A";
    one_name += '\0';
    std::string name_list;
    name_list.reserve(static_cast<size_t>(names) * one_name.size());
    for (int32_t i = 0; i < names; ++i) name_list += one_name;
    // A sprite whose translation's first curve has 44 MiB of keys.
    effect_test::NodeDesc sprite = effect_test::plain_node(kEffectNodeSprite, 100);
    sprite.translation_kind = 3;
    sprite.translation_curves[0].keys.assign(size_t{11} << 20, 0.0f);
    const std::vector<uint8_t> curve_file = effect_test::write_effect_file(effect_test::plain_file({sprite}));
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        // Version 0.
        {"resource name list", i32(kMagic) + i32(0) + i32(names) + name_list},
        {"node children", i32(kMagic) + i32(0) + i32(0) + i32(-1) + i32(children) + std::string(size_t{8} * children, '\0')},
        {"curve keys", std::string(curve_file.begin(), curve_file.end())},
    };
    ASSERT_EQ(std::system(("mkdir -p '" + profile_ + "/data/resources'").c_str()), 0);
    write_file(dir_ + "/effect.lua", R"lua(
local host = EffectHost()
host:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,
            nil, 0, 0, 0)
local fill = {}
pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
for i = 1, 3 do fill[#fill] = nil end
collectgarbage()
host:request_effect('spark')
function on_frame(frame)
  host:load_pending()
  print(('frame %d: loading %s, failed %s'):format(frame, tostring(host:loading()), tostring(host:failed('spark'))))
end
function on_stop() host:shutdown() host = nil fill = nil collectgarbage() end
)lua");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        write_file(profile_ + "/data/resources/spark.effect", c.file);
        const EngineRun r = run_limited(dir_ + "/effect.lua");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.err, "effect host: '" + profile_ + "/data/resources/spark.effect' or '");
        EXPECT_HAS(r.err, "is not an effect file (damaged or of another kind); its plays are left out");
        EXPECT_HAS(r.out, "frame 1: loading false, failed true");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

// A model file whose processor-skinned mesh states 2^31 - 1 vertices (its data holds three): the
// source vertices it asks for cannot be had, so the file is refused as a damaged one is, reported
// with its path, and the model is left out while the frames go on.
TEST_F(AddressLimitRun, AModelWhoseSourceVerticesCannotBeHadIsRefused) {
    std::string model = skinned_triangle_model();
    auto word_at = [&model](size_t at) {
        int32_t v;
        std::memcpy(&v, &model[at], 4);
        return static_cast<size_t>(static_cast<int64_t>(at) + v);
    };
    const size_t meshes = word_at(32);  // the mesh table: its count, then the link to mesh 0
    const size_t mesh = word_at(meshes + 4);
    const int32_t vertices = 0x7FFFFFFF;
    std::memcpy(&model[mesh + 32], &vertices, 4);
    ASSERT_EQ(std::system(("mkdir -p '" + profile_ + "/data/models'").c_str()), 0);
    write_file(profile_ + "/data/models/skinned.mdl", model);
    write_file(dir_ + "/model.lua", R"lua(
local m = ModelObject(engine.scene, nil)
m.model_name = 'models/skinned.mdl'
m:set_visible(true)
local parent = Matrix4()
function on_frame(frame, dt) m:update(dt, parent) end
function on_stop() m:release() m = nil collectgarbage() end
)lua");
    const EngineRun r = run_limited(dir_ + "/model.lua", {}, "3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "models/skinned.mdl' is not a model file");
    EXPECT_HAS(r.out, "3 frames; in view: 0 in the last, 0 in all; 0 draws in the last, 0 in all; 1 models left out");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The built-in graphics file read into a table once the room under the 3 GB address limit is
// taken: a graphic whose block cannot be had stops the load there, as the end of a truncated
// file does (the graphic before it stays), and is reported; the script goes on.
TEST_F(AddressLimitRun, AGraphicWhoseBlockCannotBeHadStopsTheLoadOfItsFile) {
    ASSERT_EQ(std::system(("mkdir -p '" + profile_ + "/data/data/graphics'").c_str()), 0);
    // Version 4, two graphics (id, 64-byte name, flag, length, bytes): 7 of 4 bytes, then 9 of
    // 48 MiB; no templates.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto name = [](const char* text) {
        std::string n(64, '\0');
        n.replace(0, std::strlen(text), text);
        return n;
    };
    const uint32_t big = 48u << 20;
    std::string file = std::string(1, '\x04') + u32(2);
    file += u32(7) + name("small") + std::string(1, '\0') + u32(4) + "abcd";
    file += u32(9) + name("large") + std::string(1, '\0') + u32(big) + std::string(big, 'x');
    file += u32(0);
    write_file(profile_ + "/data/data/graphics/builtin.gfx", file);
    write_file(dir_ + "/load.lua", R"lua(
local t = GraphicTable()
local fill = {}
pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
t:load(engine.services)
print(("loaded: small %s, large %s"):format(tostring(t:get(7) ~= nil), tostring(t:get(9) ~= nil)))
fill = nil
collectgarbage()
t:load(engine.services)
print(("again: small %s, large %s"):format(tostring(t:get(7) ~= nil), tostring(t:get(9) ~= nil)))
)lua");
    const EngineRun r = run_limited(dir_ + "/load.lua");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "loaded: small true, large false");
    EXPECT_HAS(r.err, "graphic items: no memory for 50331648 bytes while loading 'data/graphics/builtin.gfx'; the rest is "
                      "not loaded");
    EXPECT_HAS(r.out, "again: small true, large true");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Reads of large script data (a stored layout table, a workspace graph's level lists, a tag table
// file) once the room under the 3 GB address limit is taken (item registries, then 1 MiB draw
// buffers) and two item registries' pools (32 MiB each) are given back, so that the data's own
// copy can be had but the blocks the read builds from it cannot: the read is refused the way the
// call reports a failure, the object stays usable, and once the room is back the same read
// succeeds. `setup` runs before the room is taken, `read` and `again` after.
TEST_F(AddressLimitRun, ReadsOfLargeDataWhoseBlocksCannotBeHadAreRefused) {
    struct Row {
        const char* name;
        const char* setup;
        const char* read;   // prints "read: ..."
        const char* again;  // prints "again: ..."
        const char* refused;
        const char* read_again;
        const char* reported;  // on the standard error, when not null
    };
    const Row rows[] = {
        // A stored layout table of 40 layouts of 65535 fields of distinct keys each (31 MB of
        // bytes, a copy of which fits the room; their field maps take 84 MB): the career's load is false, and a saved career loads afterwards.
        {"career layout table",
         "local function u16(v) return string.char(v % 256, math.floor(v / 256) % 256) end\n"
         "local function u32(v) return u16(v % 65536) .. u16(math.floor(v / 65536)) end\n"
         "local parts = {u32(0x1234EDBC), '\\1\\0', u16(40)}\n"
         "for k = 1, 40 do parts[#parts + 1] = u32(1000 + k) .. u16(k - 1) end\n"
         "local fields = {}\n"
         "for f = 1, 65535 do fields[f] = u32(f) .. u32(0) .. u16(1) .. u16(0) end\n"
         "fields = table.concat(fields)\n"
         "for k = 1, 40 do parts[#parts + 1] = u16(65535) .. u32(8) .. fields end\n"
         "local big = table.concat(parts)\n"
         "fields, parts = nil, nil\n"
         "local db = CareerDatabase()\n"
         "local saved = CareerDatabase():save()\n",
         "print('read: ' .. tostring(db:load(big)))\n",
         "print(('again: %s, %s'):format(tostring(db:load(saved)), tostring(db:load(big))))\n",
         "read: false", "again: true, false", nullptr},
        // A level list of 16 million levels (a 64 MB block) in the graph a workspace loads: a
        // script error naming the list; the workspace loads the same graph afterwards.
        {"workspace level list",
         "local levels = {}\n"
         "for i = 1, 16 * 1024 * 1024 do levels[i] = i % 7 end\n"
         "local slot_lists = {}\n"
         "for l = 0, 3 do\n"
         "  local inner = {}\n"
         "  for k = 1, 5 do inner[k] = {variant = 0, angle = 0, key_number = 100 + l * 5 + k} end\n"
         "  slot_lists[l + 1] = inner\n"
         "end\n"
         "local templates = {slot_lists = slot_lists, a_tables = {}, b_tables = {}, templates = {}}\n"
         "local ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)\n"
         "local function load()\n"
         "  ws:load_graph(SetupGraph(), {}, {slots = {}, textures_a = {}, textures_b = {}}, {}, {{{levels}}, {}, {}, {}}, templates)\n"
         "end\n",
         "print('read: ' .. select(2, pcall(load)))\n",
         "print('again: ' .. tostring(pcall(load)))\n",
         "SetupWorkspace: not enough memory for a level list", "again: true", nullptr},
        // A tag table file of 2 million records (the file written below): the load stops at the
        // record whose block cannot be had, says so, and keeps none of the file's records.
        {"tag table records", "local t = TagTables()\n",
         "t:load(engine.file_devices)\n"
         "print('read: ' .. t:counts() .. ' records')\n",
         "t:reset()\n"
         "t:load(engine.file_devices)\n"
         "print('again: ' .. t:counts())\n",
         "read: 0 records", "again: 2000000",
         "of 2000000 while loading 'tables/tag_table_a.bin'; none of its records is kept"},
    };
    ASSERT_EQ(std::system(("mkdir -p '" + profile_ + "/data/tables'").c_str()), 0);
    // Version 1, 2,000,000 records of three one-letter names and no tags (19 bytes each).
    {
        const uint32_t count = 2000000;
        std::string record;
        for (int k = 0; k < 3; ++k) record += std::string("\x01\x00\x00\x00", 4) + "a";
        record += std::string(4, '\0');
        std::string file = std::string(1, '\x01') + std::string(reinterpret_cast<const char*>(&count), 4);
        file.reserve(file.size() + record.size() * count);
        for (uint32_t i = 0; i < count; ++i) file += record;
        write_file(profile_ + "/data/tables/tag_table_a.bin", file);
    }
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        write_file(dir_ + "/read.lua", std::string(row.setup) + R"lua(
collectgarbage()
local fill, fine = {}, {}
pcall(function() for i = 1, 400 do fill[i] = NamedItemRegistry() end end)
pcall(function() for i = 1, 4000 do fine[i] = DrawBuffer('fill', 0x100000) end end)
fill[#fill], fill[#fill - 1] = nil, nil
collectgarbage()
)lua" + row.read + "fill, fine = nil, nil\ncollectgarbage()\n" + row.again);
        const EngineRun r = run_limited(dir_ + "/read.lua");
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, row.refused);
        EXPECT_HAS(r.out, row.read_again);
        if (row.reported) {
            EXPECT_HAS(r.err, row.reported);
        }
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}

}  // namespace

namespace {

// A script that holds the whole address space under the 3 GB limit (its strings, the script budget
// set past the limit) leaves the engine no memory for its own steps: the entry script holding it
// leaves none for the frame loop's set-up, a frame handler holding it none for the frame's render
// step. Each ends through the shutdown: the failed step reported, the script state closed (which
// gives the memory back), the journal saved and status 1; never std::terminate.
TEST_F(AddressLimitRun, AnAllocationFailureInAnEngineStepGoesToTheShutdown) {
    constexpr const char kFill[] = R"lua(
hoard = {}
local function fill()
  pcall(function() while true do hoard[#hoard + 1] = string.rep("x", 65536) .. #hoard end end)
  pcall(function() while true do hoard[#hoard + 1] = string.rep("y", 512) .. #hoard end end)
end
)lua";
    const struct {
        const char* what;
        const char* script;
        const char* reported;
    } rows[] = {
        {"the entry script", "fill()\nfunction on_frame() end\n", "out of memory in the frame step of render device in frame 1"},
        {"a frame handler", "function on_frame(frame) if frame == 1 then fill() end end\n",
         "out of memory in the frame step of render device in frame 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::system(("rm -rf '" + profile_ + "/saves'").c_str());
        write_file(dir_ + "/hold.lua", std::string(kFill) + row.script);
        const EngineRun r = run_limited(dir_ + "/hold.lua", {}, "3");
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        EXPECT_HAS(r.err, row.reported);
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_HAS(r.err, "stopped after an error");
        EXPECT_LACKS(r.err, "terminate called");
    }
}

// A script that holds the address space (registries and pose databases up to the 3 GB limit, the
// budget past it) and then hands target-track jobs to the job system: the workers' threads were
// started with the job system at boot, so the submission has them and the jobs run; once the
// room is given back they run again. (Started at the first submission, a worker whose stack could
// not be had ended the engine.)
TEST_F(AddressLimitRun, JobsHandedOverWithTheAddressSpaceHeldRun) {
    write_file(dir_ + "/jobs.lua", R"lua(
local size = TargetTrackState():instance_size()
local tracks = ComponentTable.create(16, size, 8)
for e = 1, 2 do tracks:insert(e, TargetTrackState) end
local jobs = TargetTrackJobs(4)
jobs.states = tracks:as(TargetTrackState)
local list = EntityList() list:append(1) list:append(2)
local held = {}
pcall(function() for i = 1, 400 do held[#held + 1] = NamedItemRegistry() end end)
pcall(function() for i = 1, 4000 do held[#held + 1] = ClipPoseDatabase() end end)
local ok, message = pcall(function() jobs:update(list, 0.1, 1000, engine.jobs) jobs:wait() end)
held = nil
collectgarbage()
print('held, update: ' .. tostring(ok) .. ', ' .. tostring(message))
print('given back, update: ' .. tostring(pcall(function() jobs:update(list, 0.1, 2000, engine.jobs) jobs:wait() end)))
function on_frame(frame) if frame == 3 then print('survived') end end
)lua");
    const EngineRun r = run_limited(dir_ + "/jobs.lua", {}, "3");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "held, update: true, nil");
    EXPECT_HAS(r.out, "given back, update: true");
    EXPECT_HAS(r.out, "survived");
    EXPECT_LACKS(r.err, "fatal error");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The boot under address-space limits from below what the program's own libraries take up to
// past a clean boot, in steps of 1 MiB (the figures that matter depend on the machine and move a
// little from run to run with the address layout: the job workers are one per spare processor,
// and a site that runs out is met only inside a band a few MiB wide): every limit ends either
// with a clean shutdown or with a report and status 1 (one start's "out of memory in the start
// of ..." or "... failed to start", a saved journal the system had no memory to read, kept as
// it was, or a journal with no memory for its save), never with a fatal error, an uncaught
// exception or a signal. The sweep goes on past
// the first clean boot, where runs that fail later in the boot still come between clean ones.
// Limits below the first at which the engine runs at all are passed over: too low for the kernel
// to map the program (the exec fails and the process dies of SIGSEGV before any output) or for
// the loader to map its libraries.
TEST_F(AddressLimitRun, TheBootUnderAnyAddressLimitEndsWithAReportOrRunsCleanly) {
    write_file(dir_ + "/empty.lua", "print('survived')\n");
    // The system's "not enough memory" as a user-file result.
    const std::string journal_not_read =
        "saved journal '" + profile_ + "/saves/game/events/events.usf' cannot be read (result 0x80070008)";
    // A journal that found no file to read, and then no memory for its save.
    const std::string journal_not_saved =
        "the journal could not be saved to '" + profile_ + "/saves/game/events/events.usf' (result 0x80070008)";
    constexpr int kCleanRuns = 12;
    int reports = 0, clean = 0;
    bool engine_ran = false;
    for (int mb = 32; mb <= 2048 && clean < kCleanRuns; ++mb) {
        SCOPED_TRACE(std::to_string(mb) + " MiB");
        const EngineRun r = finish(start({"--frames", "1", "--profile", profile_, dir_ + "/empty.lua"}, kEngineExecutable,
                                         limited(RLIMIT_AS, rlim_t{static_cast<rlim_t>(mb)} << 20)));
        const bool not_mapped = r.status == 128 + SIGSEGV && r.out.empty() && r.err.empty();
        const bool no_libraries = r.status == 127 && r.err.find("error while loading shared libraries") != std::string::npos;
        if (!engine_ran && (not_mapped || no_libraries)) continue;
        engine_ran = true;
        EXPECT_LACKS(r.err, "fatal error");
        EXPECT_LACKS(r.err, "terminate called");
        if (r.status == 0) {
            EXPECT_HAS(r.out, "survived");
            EXPECT_SHUTDOWN(r, kCleanShutdown);
            ++clean;
            continue;
        }
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        const bool reported = r.err.find("engine: out of memory in the start of ") != std::string::npos ||
                              r.err.find(" failed to start: stopping") != std::string::npos ||
                              r.err.find(journal_not_read) != std::string::npos ||
                              r.err.find(journal_not_saved) != std::string::npos;
        EXPECT_TRUE(reported) << r.err;
        EXPECT_HAS(r.err, "stopped after an error");
        ++reports;
    }
    EXPECT_GE(reports, 3) << "the sweep began above what the boot needs";
    EXPECT_EQ(clean, kCleanRuns) << "no limit up to 2 GiB let the boot run";
}

// A script that fills the address space with strings in its first frame, in a fresh profile: the
// journal's read of its saved file then has no memory for its worker or its buffer and fails
// before it opens the file. That was taken for a saved journal that cannot be read (kept, and
// this run's journal not saved over it) though no file was there, and the run's journal was lost.
// Nothing is there to keep: the journal starts fresh and is saved. The frame loop may stop on a
// frame step of its own that has no memory left (a report and status 1); the journal is saved
// all the same.
TEST_F(AddressLimitRun, AJournalReadThatHadNoMemoryWhereNoFileIsStartsFreshAndIsSaved) {
    write_file(dir_ + "/fill.lua", R"lua(
local kept = {}
function on_frame(frame)
  if frame == 1 then
    local ok, message = pcall(function() local i = 0 while true do i = i + 1 kept[i] = ('x'):rep(4096) .. i end end)
    print('filled: ' .. tostring(message))
  end
  if frame == 3 then print('survived') engine.stop() end
end
)lua");
    const std::string journal = profile_ + "/saves/game/events/events.usf";
    for (const int mb : {333, 777, 1555}) {
        SCOPED_TRACE(std::to_string(mb) + " MiB");
        std::system(("rm -rf '" + profile_ + "/saves'").c_str());
        const EngineRun r = finish(start({"--frames", "10", "--profile", profile_, dir_ + "/fill.lua"}, kEngineExecutable,
                                         limited(RLIMIT_AS, rlim_t{static_cast<rlim_t>(mb)} << 20)));
        EXPECT_HAS(r.out, "filled: not enough memory");
        EXPECT_LACKS(r.err, "cannot be read");
        EXPECT_LACKS(r.err, "not saved");
        EXPECT_HAS(r.out, "no saved journal at '" + journal + "' yet: the journal starts fresh");
        EXPECT_HAS(r.out, "journal saved: 1 runs");
        EXPECT_TRUE(exists(journal));
        if (r.status != 0) {
            EXPECT_EQ(r.status, 1) << r.out << r.err;
            EXPECT_HAS(r.err, "in frame 1: the frame loop stops");
        }
        EXPECT_LACKS(r.err, "fatal error");
    }
}

}  // namespace
