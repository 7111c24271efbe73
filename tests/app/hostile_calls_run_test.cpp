// The engine running a script that calls bound classes the way a hostile script would: foreign
// values handed to finalisers, objects used after release, integers beyond 32 bits at index and
// count positions, constructors of services that are not loaded, `require` reaching for modules
// outside the engine's folders, values dropped while what was made from them lives on (`sweep()`
// collects them), programs started through the standard library. Every row must end in a script error naming what was wrong (or
// return normally where nothing is wrong), and the run must still shut down cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

using Row = ScriptRow;

// A segment whose x runs from 0 to 3 along t: first_crossing(1.5, n) is 0.5.
#define LINE_SEGMENT "BezierSegment(Float4ValueA(0,0,0,0), Float4ValueA(1,0,0,0), Float4ValueA(2,0,0,0), Float4ValueA(3,0,0,0))"

// A row for each of 2^63, NaN and infinity put between `before` and `after`, each an error with
// `expected` and then the number as the error prints it (NaN prints with or without a sign).
#define EXTREMES(what, before, after, expected)                                                   \
    {what ", 2^63", before "2^63" after, expected "9.2233720368547758e+18"},                      \
        {what ", NaN", before "0/0" after, expected}, {what ", infinity", before "math.huge" after, expected "inf"}
// The same where the error names what is wrong without the number.
#define EXTREMES_REFUSED(what, before, after, expected)                                  \
    {what ", 2^63", before "2^63" after, expected}, {what ", NaN", before "0/0" after, expected}, \
        {what ", infinity", before "math.huge" after, expected}
#define I64_RANGE "(integer from -9223372036854775808 to 9223372036854775807 expected, got "
// A member write past its type: the member and its range, the number as written.
#define MEMBER_EXTREMES(what, before, expected)                                              \
    {what ", 2^63", before "2^63", expected "9.223372036854776e+18"}, {what ", NaN", before "0/0", expected}, \
        {what ", infinity", before "math.huge", expected "inf"}

// A file at `path` (a Lua expression) holding a dumped function, as p.
#define DUMPED_FILE(path) \
    "local p = " path " local f = assert(io.open(p, 'wb')) f:write(string.dump(function() return 'ran' end)) f:close() "
#define BINARY_REFUSED "cannot load a binary chunk: scripts load text only"

const Row kRows[] = {
    // Finalisers handed values of no bound class or of another class do nothing.
    {"item finaliser, bare proxy", "PlatformItemRecord.__gc(newproxy(true))", nullptr, "nil"},
    {"item finaliser, file", "PlatformItemRecord.__gc(io.stdout) return io.type(io.stdout)", nullptr, "file"},
    {"item finaliser, other class", "local r = MatchRules() PlatformItemRecord.__gc(r) return r.wickets", nullptr,
     "10"},
    {"name finaliser, bare proxy", "ScriptName.__gc(newproxy(true))", nullptr, "nil"},
    {"name finaliser, file", "ScriptName.__gc(io.stderr)", nullptr, "nil"},
    {"name finaliser, other class", "ScriptName.__gc(PlatformItemRecord())", nullptr, "nil"},
    // A finaliser called by the script finishes nothing, on its own instance either: what the
    // instance holds may still be held by another object; the collector finishes it.
    {"finalised twice, then used",
     "local r = PlatformItemRecord() PlatformItemRecord.__gc(r) PlatformItemRecord.__gc(r) return r.amount",
     nullptr, "0"},
    {"finalised from another value's finaliser",
     "local victim = MatchDocument() local p = newproxy(true) "
     "getmetatable(p).__gc = function() MatchDocument.__gc(victim) end p = nil sweep() return victim.record.team1",
     nullptr, "0"},
    {"kept argument finalised by hand",
     "local q = ClipQueue() local l = TimedSegmentList() q:attach(l, TimedSegmentMode.requests) "
     "TimedSegmentList.__gc(l) l = nil sweep() q:clear() return 'cleared'",
     nullptr, "cleared"},
    {"raw copy from a bare proxy", "ComponentCopyList():add_raw(newproxy(true), ComponentCopyList(), 1)",
     "bad argument #1 to 'add_raw' (bound object expected, got userdata)"},
    {"raw copy from a file", "ComponentCopyList():add_raw(ComponentCopyList(), io.stdout, 1)",
     "(bound object expected, got userdata)"},
    // Release twice does nothing more; use after release is an error.
    {"watcher released twice", "local w = ConnectivityWatcher.create(nil) w:release() w:release() return true",
     nullptr, "true"},
    {"watcher used after release", "local w = ConnectivityWatcher.create(nil) w:release() return w:is_running()",
     "ConnectivityWatcher has been destroyed"},
    {"record block used after release", "local b = RecordBlock240.create(2) b:release() b:release() b:set_flag(true)",
     "RecordBlock240 has been destroyed"},
    {"record block without a count", "return RecordBlock240.create()", "bad argument #1 to 'create' (number expected, got no value)"},
    // 2^31, -2^31 - 1 and 2^53 at index and count positions.
    {"overs used 2^31", "return MatchRules():overs_limit(1, 2^31)",
     "bad argument #2 to 'overs_limit' (integer from -2147483648 to 2147483647 expected, got 2147483648)"},
    {"overs used -2^31-1", "return MatchRules():overs_limit(1, -2^31 - 1)", "got -2147483649)"},
    {"cell row past the wrap", "return List36x12():cell_number(1431655767, 1)",
     "(integer from 1 to 12 expected, got 1431655767)"},
    {"cell column 2^53", "return List36x12():cell_number(1, 2^53)", "(integer from 1 to 3 expected, got 9007199254740992)"},
    {"cell in range", "return List36x12():cell_number(12, 3)", nullptr, "36"},
    {"weekday -2^31", "return Calendar.weekday_name(-2^31)", "got -2147483648)"},
    {"month 2^53", "return Calendar.month_name(2^53)", "got 9007199254740992)"},
    {"path index 2^31", "return VectorDocument().path:line_to(Vec2(1, 1), 2^31)", "got 2147483648)"},
    {"candidate index 2^53", "return CandidateHandleList(2):get(2^53)", "candidate index out of range"},
    {"crossing steps 2^31", "return " LINE_SEGMENT ":crossings(1.5, 2^31)",
     "(integer from -2147483648 to 16777216 expected, got 2147483648)"},
    {"crossing steps 2^53", "return " LINE_SEGMENT ":first_crossing(1.5, 2^53)", "got 9007199254740992)"},
    {"slot count -2^31-1", "ViewModelRoot.new().slot_count = -2^31 - 1",
     "(integer from -2147483648 to 1024 expected, got -2147483649)"},
    {"slot count above the row", "ViewModelRoot.new().slot_count = 1025", "got 1025)"},
    // The bounds themselves are served, in bounded time and memory.
    {"crossing steps at the bound", "return " LINE_SEGMENT ":first_crossing(1.5, 2^24)[1]", nullptr, "0.5"},
    {"slot count at the bound", "local r = ViewModelRoot.new() r.slot_count = 1024 return r.slot_count", nullptr,
     "1024"},
    // An operation for a user nobody signed in does not start: it is not pending and closes.
    {"operation for a user not signed in", "local op = SdkOperation(1, 2) local p = op:is_pending() op:close() return p",
     nullptr, "false"},
    // Constructors and lookups that need an SDK which is not loaded.
    {"ticket without the peer SDK", "return ServiceBuffer2048(1)", "ServiceBuffer2048: the peer SDK is not loaded"},
    {"session lookup without the peer SDK", "return PeerSessionInfo.get(123)", nullptr, "nil"},
    // Constructor arguments count from 1, whichever way the class is called.
    {"constructor call position", "return UserFileBytes(-1)", "bad argument #1 to '?' (size out of range)"},
    {"constructor new position", "return UserFileBytes.new({})", "bad argument #1 to 'new' (number expected, got table)"},
    // A call its instruction does not name (a tail call, a call through pcall) names the function
    // the script finds it under, and a bound method counts its arguments as a method call does.
    {"class function in a tail call", "return Calendar.weekday_name({})",
     "bad argument #1 to 'weekday_name' (number expected, got table)"},
    {"library function through pcall", "return select(2, pcall(string.rep))", nullptr,
     "bad argument #1 to 'rep' (string expected, got no value)"},
    {"method on another value through pcall", "return select(2, pcall(engine.user_files.list, 5))", nullptr,
     "bad argument #1 to 'list' (UserFileStore expected, got number)"},
    {"store method in a tail call", "return engine.user_files:write(engine.user, 5)",
     "bad argument #2 to 'write' (UserFileDescriptor expected, got number)"},
    {"store method through pcall",
     "return select(2, pcall(engine.user_files.list, engine.user_files, engine.user, UserFileDescriptor(), 'x'))",
     nullptr, "bad argument #3 to 'list' (number expected, got string)"},
    // Modules: only script files from the engine's folders, no native loading at all.
    {"module on the environment's path", "return require('hostile_module')", "module 'hostile_module' not found"},
    {"native module", "return require('hostile_native')", "module 'hostile_native' not found"},
    {"module beside the entry script", "return require('beside')", nullptr, "found beside"},
    {"native loader", "return package.loadlib", nullptr, "nil"},
    {"native search path", "return package.cpath", nullptr, ""},
    // What a stored pointer or a view points into stays alive as long as the holder or the view.
    {"listener's dropped source", "local l = EventRingListener() l:connect_a(EventSource()) sweep() l:disconnect() return 'off'",
     nullptr, "off"},
    {"listener collected after its source", "do local l = EventRingListener() l:connect_b(EventSource()) end sweep() return 'gone'",
     nullptr, "gone"},
    {"reference set's dropped buffer", "local s = ObjectRefSet() s.buffer = ByteBuffer(24) sweep() return s.buffer.capacity",
     nullptr, "24"},
    // A getter of a stored reference hands back the value that was stored, itself: reading it
    // never moves the object's contents out (a byte buffer's own push does) nor copies it.
    {"reference set's buffer read twice",
     "local s, b = ObjectRefSet(), ByteBuffer(24) s.buffer = b "
     "return s.buffer.capacity .. ',' .. s.buffer.capacity .. ',' .. b.capacity .. ',' .. tostring(rawequal(s.buffer, b))",
     nullptr, "24,24,24,true"},
    {"reference set's dropped buffer read twice",
     "local s = ObjectRefSet() s.buffer = ByteBuffer(24) sweep() local a = s.buffer.capacity sweep() return a .. ',' .. s.buffer.capacity",
     nullptr, "24,24"},
    {"reference set's buffer cleared", "local s = ObjectRefSet() s.buffer = ByteBuffer(24) s.buffer = nil sweep() return s.buffer",
     nullptr, "nil"},
    {"object field's buffer read twice",
     "local s, b = IdleSystem(), ByteBuffer(16) s.keyed_object = b "
     "return s.keyed_object.capacity .. ',' .. s.keyed_object.capacity .. ',' .. b.capacity",
     nullptr, "16,16,16"},
    {"effect host's model source read twice",
     "local h = EffectHost() h:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, "
     "engine.resources, nil, 0, 0, 0) local b = ByteBuffer(8) h.model_source = b "
     "local r = h.model_source.capacity .. ',' .. h.model_source.capacity .. ',' .. b.capacity h:shutdown() return r",
     nullptr, "8,8,8"},
    // A second create keeps the first one's objects, so it keeps the values they came from too.
    {"effect host created twice",
     "local h = EffectHost() local function make(n) h:create(engine.services, engine.render_device, engine.data_file_system, "
     "ByteBuffer(n), engine.resources, engine.resources, ByteBuffer(n), 0, 0, 0) end "
     "make(8) make(4) sweep() local r = h.model_source.capacity .. ',' .. h.model_source.capacity h:shutdown() return r",
     nullptr, "8,8"},
    {"list of a dropped list set", "local l = TrackListSet():at(1) sweep() return #l", nullptr, "0"},
    {"panel's dropped environment", "local p = UiSkinPanel(UiEnvironment()) sweep() return p:is_loaded()", nullptr, "true"},
    // A resource handle stays an object of the engine's resource service after its group gives it
    // back; it answers that it is not ready.
    {"resource handle past its group's release",
     "local g = ResourceGroup5() g:load(engine.ui_environment) local r = g:extra() g:release() g = nil sweep() "
     "return r:is_ready()",
     nullptr, "false"},
    {"entry list of a dropped record", "local l = TextEntryList.of_record(MatchRecord()) sweep() return l.count", nullptr, "0"},
    {"block of a dropped state", "local b = BufferBlock.of_state(MatchState()) sweep() return b.count", nullptr, "0"},
    {"rules of a dropped config", "local r = MatchConfig():rules() sweep() return r.wickets", nullptr, "10"},
    {"rules of a dropped preset", "local r = RulesPreset():rules() sweep() return r.wickets", nullptr, "10"},
    {"day part of dropped rules", "local p = MatchRules():day_part(1) sweep() p.overs = 7 return p.overs", nullptr, "7"},
    {"period of dropped rules", "local p = MatchRules():period(1) sweep() return p.max_count", nullptr, "3"},
    {"graph of a dropped slot", "local g = GraphSlot():graph() sweep() g.tag = 5 return g.tag", nullptr, "5"},
    {"library of a dropped table", "local l = IdTable().library sweep() return l:count()", nullptr, "0"},
    {"settings of a dropped sweep", "local s = BodySweepSystem().settings sweep() s:set_integer(1, 3) return s:integer(1)",
     nullptr, "3"},
    {"record added to a dropped list", "local r = PlayRecordList():add() sweep() r.value_a = 2 return r.value_a", nullptr, "2"},
    {"half of a dropped pair", "local v = Vec2Pair().first sweep() return v.x", nullptr, "0"},
    // A view of an object its script finalised by hand still reads its owner, which goes on.
    {"view after its owner's finaliser", "local d = MatchDocument() local r = d.record MatchDocument.__gc(d) return r.team1",
     nullptr, "0"},
    // Point getters hand out the point itself, not a reference to a native local.
    {"shape gradient start", "local s = VectorShape() s:set_gradient_start(Vec2(3, 4)) local v = s:gradient_start(0) return v.x .. ',' .. v.y",
     nullptr, "3,4"},
    // Alignments are bounded to a page.
    {"block alignment 2^62", "return AlignedBlock(1, 2^62)", "(integer from 0 to 4096 expected, got 4.6116860184273879e+18)"},
    {"block alignment 2^31", "return AlignedBlock(1, 2^31)", "(integer from 0 to 4096 expected, got 2147483648)"},
    {"block alignment of a page", "return AlignedBlock(1, 4096).size", nullptr, "1"},
    // 2^63, NaN and infinity wherever a script number becomes a native integer: a script error
    // naming the range, never a conversion of a number the integer cannot hold.
    EXTREMES("user file list free size", "UserFileList().free_kib = ", "", I64_RANGE),
    EXTREMES("user file list required size", "UserFileList().required_kib = ", "", I64_RANGE),
    EXTREMES("message sink time", "MessageSink():apply_all(", ", EntityWorld())", I64_RANGE),
    EXTREMES("timed state time", "return TimedState120():ended_phase(", ")", I64_RANGE),
    MEMBER_EXTREMES("document time member", "DocumentInfo().created = ",
                    "created: integer from -9223372036854775808 to 9223372036854775807 expected, got "),
    EXTREMES("blender time", "return PoseJobAxisRotation.create(QuatTransform(), 1, ", ")", I64_RANGE),
    EXTREMES("session identity", "return PeerSessionInfo.get(", ")", I64_RANGE),
    EXTREMES("shape history tag", "VectorShape():commit_with_history(VectorDocument(), ", ")", I64_RANGE),
    EXTREMES("stopwatch time", "return Stopwatch():take(", ")", I64_RANGE),
    EXTREMES("player clock tick", "ClipSlotPlayer():set_clock(0, ", ")", I64_RANGE),
    EXTREMES("integer value", "return Int64Value(", ")", I64_RANGE),
    MEMBER_EXTREMES("32-bit member", "PlayRecordList():add().count_a = ",
                    "count_a: integer from -2147483648 to 2147483647 expected, got "),
    MEMBER_EXTREMES("8-bit member", "MatchSession().progress.direction = ", "direction: integer from -128 to 127 expected, got "),
    // The script library's own integer reads, which the engine's code takes through the checked
    // form too: an argument read through one.
    EXTREMES("table capacity", "return ComponentTable.create(16, 16, ", ")", I64_RANGE),
    EXTREMES("thousandths", "return Lcg31.scaled_int(", ")",
             "bad argument #1 to 'scaled_int' (number from -2147483.648 to 2147483.647 expected, got "),
    EXTREMES("choice list length",
             "local z = setmetatable({}, {__index = function() return 0 end}) "
             "local all = setmetatable({}, {__index = function() return z end}) "
             "local u = newproxy(true) getmetatable(u).__len = function() return ",
             " end return ChoiceConfig():load(all, all, {area_list = u})", "area_list: integer from 0 to 8 expected, got "),
    // The feed reads tables only: a userdata's length is never asked for, however large.
    EXTREMES_REFUSED("feed list length",
                     "local u = newproxy(true) getmetatable(u).__len = function() return ",
                     " end return engine.message_feed:post(false, nil, 0, 0, 0, 0, u, {})",
                     "placeholder pairs: table expected, got userdata"),
    EXTREMES_REFUSED("appearance integer field", "return AppearanceDefinitions({overlay = {{kind = ", ", functions = {}}}})",
                     "definitions.overlay[1].kind: an integer from -2147483648 to 2147483647 expected"),
    EXTREMES_REFUSED("role slot order", "RoleAssignConfig().order_a = {", "}", "(slot indices 0 to 5 expected)"),
    {"list name key 2^63", "ScriptedList():set_names({[2^63] = 'a'})", "set names: integer keys expected"},
    {"list name key infinity", "ScriptedList():set_names({[math.huge] = 'a'})", "set names: integer keys expected"},
    // Scripts load text only: a dumped function handed to each loader is refused, whatever mode
    // the script asks for, and never runs; text still loads.
    {"binary chunk to load", "return select(2, load(string.dump(function() return 'ran' end)))", nullptr, BINARY_REFUSED},
    {"binary chunk to load, mode b", "return select(2, load(string.dump(function() return 'ran' end), 'dumped', 'b'))",
     nullptr, BINARY_REFUSED},
    {"binary chunk to loadstring", "return select(2, loadstring(string.dump(function() return 'ran' end)))", nullptr,
     BINARY_REFUSED},
    {"binary chunk to loadfile", DUMPED_FILE("os.tmpname()") "local _, m = loadfile(p, 'bt') os.remove(p) return m",
     nullptr, BINARY_REFUSED},
    {"binary chunk to dofile", DUMPED_FILE("os.tmpname()") "local ok, m = pcall(dofile, p) os.remove(p) error(m, 0)",
     "cannot load a binary chunk: scripts load text only"},
    {"binary chunk to require",
     DUMPED_FILE("arg[0]:match('^(.*)/') .. '/dumped_module.lua'") "local ok, m = pcall(require, 'dumped_module') "
     "os.remove(p) error(m, 0)",
     "error loading module 'dumped_module' from file '"},
    {"binary chunk to require, its reason",
     DUMPED_FILE("arg[0]:match('^(.*)/') .. '/dumped_module2.lua'") "local ok, m = pcall(require, 'dumped_module2') "
     "os.remove(p) error(m, 0)",
     "dumped_module2.lua':\n\tcannot load a binary chunk: scripts load text only"},
    {"text to load", "return load('return 1 + 2')()", nullptr, "3"},
    {"text to loadfile", "local p = os.tmpname() local f = io.open(p, 'w') f:write('return ...') f:close() "
     "local r = loadfile(p)('given') os.remove(p) return r", nullptr, "given"},
    {"store loading bytes never filled", "GraphicStore():load(UserFileBytes()) return 'loaded'", nullptr, "loaded"},
    // No script starts a program; the rest of io and os stays.
    {"program through io", "return io.popen('true')", "io.popen is not available: scripts cannot run programs"},
    {"program through os", "return os.execute('true')", "os.execute is not available: scripts cannot run programs"},
    {"the rest of io and os", "return io.type(io.stdout) .. ' ' .. type(os.time())", nullptr, "file number"},
    // Bare pointers a script holds (the debug library hands out a light userdata) and values of no
    // bound class are never read as engine objects: the calls refuse them or take them for none.
    {"joint map step handed a file", "local step = JointEffectsMap():iterate() return step(io.stdout)", nullptr, "nil"},
    {"joint map step handed a pointer", "local step = JointEffectsMap():iterate() return step(BARE_POINTER)", nullptr,
     "nil"},
    {"effect draw state block, pointer",
     "return with_host(function(h) h:draw(engine.command_list, engine.scene_camera, 0, 0, BARE_POINTER, nil) end)",
     "bad argument #5 to 'draw' (nil expected for the render state block, got userdata)"},
    {"effect draw viewport, file",
     "return with_host(function(h) h:draw(engine.command_list, engine.scene_camera, 0, 0, nil, io.stdout) end)",
     "bad argument #6 to 'draw' (nil expected for the viewport, got userdata)"},
    {"effect ordered draw viewport, pointer",
     "return with_host(function(h) h:draw_ordered(engine.command_list, engine.scene_camera, 0, 0, 1, nil, BARE_POINTER) end)",
     "bad argument #7 to 'draw_ordered' (nil expected for the viewport, got userdata)"},
    {"effect draw without the two",
     "return with_host(function(h) h:draw(engine.command_list, engine.scene_camera, 0, 0) return 'drawn' end)", nullptr,
     "drawn"},
    {"workspace scene model, pointer",
     "local ws = SetupWorkspace(0, 0, 0, 0, 0, 0, 0, 0, BARE_POINTER, 0, 0) "
     "ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false) ws:release() return 'updated'",
     nullptr, "updated"},
    {"placement reference, pointer",
     "return PlacementModel():place(10, 2, 4, 30, 'OffSpin', false, 0, true, Float2ValueA(1, 0), nil, BARE_POINTER)",
     "(bound object expected, got userdata)"},
    {"placement reference, file",
     "return PlacementModel():place(10, 2, 4, 30, 'OffSpin', false, 0, true, Float2ValueA(1, 0), nil, io.stdout)",
     "(bound object expected, got userdata)"},
    {"placement reference, engine object",
     "return type(PlacementModel():place(10, 2, 4, 30, 'OffSpin', false, 0, true, Float2ValueA(1, 0), nil, engine.world))",
     nullptr, "userdata"},
    {"sampler source, pointer", "PositionSampler():start(BARE_POINTER, 0)",
     "bad argument #1 to 'start' (bound object expected, got userdata)"},
    {"sampler source, table", "PositionSampler():start({}, 0)", "(bound object expected, got table)"},
    {"sampler source, engine object", "PositionSampler():start(engine.world, 0) return 'started'", nullptr, "started"},
    // A description missing a required field is a script error naming it, not the end of the process.
    {"request without its fields", "return Component10768():add_from_table({})",
     "direction request description: missing field 'sector_range_a'"},
    // A view of a table is a table of its element class, never an element over its header: no member
    // of the class reads past the block or writes its counts, and a member holding tables of a
    // class takes only such tables.
    {"table of a class larger than the block", "return ComponentTable.create(16, 6816, 0):as(PathCrossingSet).origin",
     nullptr, "nil"},
    {"world table of a class", "local w = EntityWorld() w:add_table('a', 16, 16, 1) return w:table('a', Float4ValueA).x",
     nullptr, "nil"},
    {"header counts through a view",
     "local t = ComponentTable.create(16, 16, 1) pcall(function() t:as(Float4ValueA).w = 1e-43 end) "
     "t:insert(0, Float4ValueA) local ok = pcall(t.insert, t, 1, Float4ValueA) return t.capacity .. ',' .. tostring(ok)",
     nullptr, "1,false"},
    {"table member given an instance", "ClipQueueSystem().queues = ClipQueue()", "table of ClipQueue expected, got ClipQueue"},
    {"table member given an element",
     "local t = ComponentTable.create(1, 1, 2) ConeChooser().sides = t:insert(0, SideByteTable)",
     "table of SideByteTable expected, got SideByteTable"},
    {"table member given another class's table",
     "ClipQueueSystem().queues = ComponentTable.create(8, 16, 2):as(Float4ValueA)",
     "table of ClipQueue expected, got table of Float4ValueA"},
    {"raw copy past a table's block",
     "local t = ComponentTable.create(16, 6816, 0):as(PathCrossingSet) ComponentCopyList():add_raw(t, PathCrossingSet(), 6816)",
     "6816 bytes exceed the objects"},
    // Elements a table makes are made as their class makes a value; classes that cannot be element
    // values are refused, and the table stays as it was.
    {"element of a class with a destructor", "ComponentTable.create(16, 40, 1):insert(0, ServicePairTask):update(0.1)",
     "bad argument #2 to 'insert' (ServicePairTask must be destroyed, so it cannot be a table's element)"},
    {"world element of a class with a destructor",
     "local w = EntityWorld() w:add_table('t', 8, 40, 1) return w:insert('t', 0, ServicePairTask)",
     "bad argument #3 to 'insert' (ServicePairTask must be destroyed"},
    {"element of a class with virtual operations", "ComponentTable.create(8, 72, 1):insert(0, SlotPhaseMessage)",
     "SlotPhaseMessage has virtual operations"},
    // A tween makes its object itself, outside its value, and frees it at its collection.
    {"element of a class that makes its objects itself", "ComponentTable.create(16, 104, 1):insert(0, CountdownTween)",
     "CountdownTween makes its objects itself, so it cannot be a table's element"},
    {"element of a tween set, which the table does not keep",
     "local t = ComponentTable.create(16, 192, 1) local ok = pcall(t.insert, t, 0, StateTweenSet) collectgarbage() "
     "return tostring(ok) .. ',' .. t.count",
     nullptr, "false,0"},
    {"element whose constructor needs its arguments",
     "local t = ComponentTable.create(8, 8, 1) local ok, e = pcall(t.insert, t, 0, Vec2) "
     "return tostring(ok) .. ',' .. t.count .. ',' .. tostring(e:find('Vec2 takes constructor arguments', 1, true) ~= nil)",
     nullptr, "false,0,true"},
    {"element view of a class with a destructor", "return ComponentTable.create(16, 40, 1):element(0, ServicePairTask)",
     "ServicePairTask must be destroyed"},
    {"element default values", "return tostring(ComponentTable.create(4, 8, 1):insert(0, EntityScore).entity)", nullptr, "nil"},
    {"element made by its class", "return ComponentTable.create(8, 16, 1):insert(0, Stopwatch).start_us:to_string()",
     nullptr, "-1"},
    // A table remembers the class its elements were made as (its first insert or typed view): a
    // view, element or insert of a class that is neither it nor a base of it is refused, the table
    // keeps the class through clear and when its world's block grows, a base names new elements
    // of the class made, and a copy between tables of other classes is refused (a raw one is not).
    {"view of another class over made elements",
     "local t = ComponentTable.create(16, 16, 1) t:insert(0, Float4ValueA) return t:as(Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB is neither that class nor a base of it"},
    {"insert of another class", "local t = ComponentTable.create(16, 16, 2) t:insert(0, Float4ValueA) t:insert(1, Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB is neither"},
    {"element of a derived class over its base",
     "local t = ComponentTable.create(8, 8, 1) t:insert(0, Int64Value) return t:element(0, TickTime)",
     "the table's elements are Int64Value, and TickTime is neither"},
    {"class kept through clear",
     "local t = ComponentTable.create(16, 16, 1) t:insert(0, Float4ValueA) t:clear() t:insert(0, Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB"},
    {"base names a new element of the class made",
     "local t = ComponentTable.create(8, 8, 2) t:insert(0, TickTime) t:insert(1, Int64Value) "
     "local ok = pcall(t.as, t, Float2ValueA) return tostring(t:element(1, TickTime) ~= nil) .. ',' .. tostring(ok)",
     nullptr, "true,false"},
    {"world table of another class",
     "local w = EntityWorld() w:add_table('a', 16, 16, 1) w:insert('a', 0, Float4ValueA) return w:table('a', Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB"},
    {"world insert after a typed view",
     "local w = EntityWorld() w:add_table('a', 16, 16, 1) local v = w:table('a', Float4ValueA) return w:insert('a', 0, Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB"},
    {"world table class kept as the world grows",
     "local w = EntityWorld() w:add_table('a', 16, 16, 1) w:insert('a', 0, Float4ValueA) w:add_table('b', 16, 4096, 8) "
     "return w:table('a', Float4ValueB)",
     "the table's elements are Float4ValueA, and Float4ValueB"},
    {"copy between tables of other classes",
     "local a, b = ComponentTable.create(16, 16, 1), ComponentTable.create(16, 16, 1) a:insert(0, Float4ValueA) "
     "b:insert(0, Float4ValueB) local l = ComponentCopyList() local ok, e = pcall(l.add, l, a, b) l:add_raw(a, b, 16) "
     "return tostring(ok) .. ',' .. l.count .. ',' .. tostring(e):match('the destination.*')",
     nullptr, "false,1,the destination's elements are Float4ValueA, the source's Float4ValueB"},
    // What a stored pointer points into is kept with what stores it: the arguments dropped and
    // collected, the holder still reaches them.
    {"copy list of dropped tables",
     "local l = ComponentCopyList() l:add(ComponentTable.create(16, 64, 4), ComponentTable.create(16, 64, 4)) sweep() "
     "l:run() return l.count",
     nullptr, "1"},
    {"raw copy between dropped tables",
     "local l = ComponentCopyList() l:add_raw(ComponentTable.create(16, 64, 4), ComponentTable.create(16, 64, 4), 64) "
     "sweep() l:run() return l.count",
     nullptr, "1"},
    {"copy list cleared lets its tables go",
     "local w = setmetatable({ComponentTable.create(16, 64, 4)}, {__mode = 'v'}) local l = ComponentCopyList() "
     "l:add(w[1], ComponentTable.create(16, 64, 4)) sweep() local kept = w[1] ~= nil l:clear() sweep() "
     "return tostring(kept) .. ' ' .. tostring(w[1] ~= nil)",
     nullptr, "true false"},
    {"stats reference of dropped figures",
     "local m = PlayerStatsRefMap() m:reset_key(1) m:set_ref(1, 1, PlayerInningsStats()) sweep() return m:ref(1, 1).ball_count",
     nullptr, "0"},
    {"recording set of a dropped registry",
     "local s = RecordingSet(ServiceRegistry()) sweep() return s:read_header('x.rec').id", nullptr, "nil"},
    {"trial bank of a dropped manager",
     "local b = TrialBank() b:init(TrialWorldManager()) sweep() b:start(1, TrialSetup()) b:release() return b:is_active(1)",
     nullptr, "false"},
    {"scripted node of a dropped environment",
     "local n = ScriptedUiNode(UiEnvironment()) sweep() n.environment:set_context(UiContext()) return 'set'", nullptr, "set"},
    {"created node of a dropped environment",
     "local n = ScriptedUiNode.create({}, UiEnvironment(), nil) sweep() n.environment:set_context(UiContext()) return 'set'",
     nullptr, "set"},
    {"pair after its array's clear",
     "local a = NamePairArray() a:append(NamePair('a', 'b')) local p = a:get(1) a:clear() return p.first",
     "NamePair: object has been destroyed"},
    {"pair after its array's set",
     "local a = NamePairArray() a:append(NamePair('a', 'b')) local p = a:get(1) a:set(1, NamePair('c', 'd')) return p.first",
     "NamePair: object has been destroyed"},
    {"clip queue of a dropped segment list",
     "local q = ClipQueue() q:attach(TimedSegmentList(), TimedSegmentMode.requests) sweep() q:clear() return 'cleared'",
     nullptr, "cleared"},
    {"table row of a dropped career record",
     "local t = UiTableView(UiEnvironment()) local r = CareerRecordA() r.number = 7 t:add_career_record_a_row({}, r) "
     "r = nil sweep() t:select_item(1) return t:selected_subject_id()",
     nullptr, "7"},
    // A part its owner frees is handed out as one value, which reads as destroyed from then on.
    {"attachments after their host's shutdown",
     "local a = with_host(function(h) return h:attachments() end) return a:count()",
     "EffectAttachmentSystem has been destroyed"},
    {"label grid entry after clear",
     "local g = UiLabelGrid(UiEnvironment()) local e = g:add_entry('a', 'b', 'c', 'd', false) g:clear() return e:is_special_a()",
     "UiLabelGridItem has been destroyed"},
    {"label grid entry handed out once",
     "local g = UiLabelGrid(UiEnvironment()) local e = g:add_entry('a', 'b', 'c', 'd', false) "
     "return tostring(rawequal(e, g:entry_at(1))) .. ' ' .. e.text_a",
     nullptr, "true a"},
    {"text tile after a load", "local g = UiTextTileGrid(UiEnvironment()) local t = g:add_text_entry('a') g:load_entries({}) return t.text",
     "UiTextTile: object has been destroyed"},
    // A carousel item a script holds keeps its own reference past clear_items.
    {"carousel item after clear_items",
     "local c = UiCarousel(UiEnvironment()) c:add_item('a', 'b') local i = c:item_at(1) c:clear_items() sweep() "
     "i:add_item('c', 'd') return i.place",
     nullptr, "2"},
    // A closed request has no path.
    {"closed file dialog's result", "local r = FileDialogRequest('*.txt', false) r:close() return '[' .. r:result() .. ']'",
     nullptr, "[]"},
};

TEST_F(EngineProgram, HostileCallsEndInScriptErrorsAndTheRunShutsDownCleanly) {
    // A module and a "native library" where the environment would point a stock interpreter.
    const std::string modules = dir_ + "/modules";
    ASSERT_EQ(mkdir(modules.c_str(), 0755), 0);
    write_file(modules + "/hostile_module.lua", "return 'loaded from outside the engine'");
    write_file(modules + "/hostile_native.so", "not a library");
    write_file(dir_ + "/beside.lua", "return 'found beside'");
    setenv("LUA_PATH", (modules + "/?.lua").c_str(), 1);
    setenv("LUA_CPATH", (modules + "/?.so").c_str(), 1);

    std::string script =
        "local function sweep() for _ = 1, 4 do collectgarbage() end end\n"
        // A light userdata (the identity of an upvalue) and an effect host made and shut down
        // around a call.
        "local BARE_POINTER = debug.upvalueid(function() return sweep end, 1)\n"
        "local function with_host(f)\n"
        "  local h = EffectHost()\n"
        "  h:create(engine.services, engine.render_device, engine.data_file_system, nil, engine.resources, engine.resources,\n"
        "           nil, 0, 0, 0)\n"
        "  local ok, v = pcall(f, h)\n"
        "  h:shutdown()\n"
        "  if not ok then error(v, 0) end\n"
        "  return v\n"
        "end\n";
    script += script_rows_run(kRows);
    script +=
        // Values dropped without release are collected, foreign finaliser calls leave nothing
        // for the collector to trip over.
        "local w, b = ConnectivityWatcher.create(nil), RecordBlock240.create(3)\n"
        "w, b = nil, nil\n"
        "collectgarbage() collectgarbage()\n"
        "print('rows done')\n";
    write_file(dir_ + "/hostile.lua", script);
    const EngineRun r = run({"--frames", "1", "--profile", dir_ + "/profile", dir_ + "/hostile.lua"});
    unsetenv("LUA_PATH");
    unsetenv("LUA_CPATH");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "rows done");
    EXPECT_SHUTDOWN(r, kCleanShutdown);

    expect_script_rows(r.out, kRows);
}

}  // namespace
