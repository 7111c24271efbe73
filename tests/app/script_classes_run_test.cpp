// Engine classes and members that scripts of the running engine reach: each case runs the engine
// over a script and reads what the script printed.
#include "tests/app/engine_program.h"

namespace {

// Runs Lua chunks inside the engine and matches the text they print, so a case covers the script
// binding and the engine object behind it together. All cases but the swapped-table one hand a
// raw-string script to run_one_frame; that one writes a script file and runs several frames. Lua's
// print puts tabs between its arguments, which is why the expected texts are full of \t. A call
// meant to fail goes through pcall, whose second result is the message, so the script carries on
// and the error becomes one more line to match. State lives only inside one run, apart from files
// under dir_.
class ScriptClassesRun : public EngineProgram {};

// A class table is its instances' metatable: its __index and __newindex, its methods and "new"
// are found however the state's string hashes fall, in every run, and members read back what was
// written through them.
TEST_F(ScriptClassesRun, ClassTablesServeMembersMethodsAndConstructionInEveryRun) {
    // One run could pass by a lucky hash layout, so the same script is run three times; the
    // streamed run number tells which one failed.
    for (int run = 0; run < 3; ++run) {
        // Two construction forms are used, calling the class and calling its new. The loop then
        // reads two instances alternately, so a member value leaking from one to the other would
        // change the sum.
        const EngineRun r = run_one_frame(R"(
local a, b = WearController(), WearController.new()
a.weight = 0.25 b.weight = 0.75
local s = 0
for i = 1, 1000 do s = s + a.weight + b.weight end
print('read', s, a.weight, b.weight)
print('fields', type(rawget(WearController, '__index')), type(rawget(WearController, '__newindex')),
      type(rawget(WearController, 'new')), type(rawget(WearController, 'update')),
      rawequal(a.update, WearController.update), getmetatable(a) == WearController)
print('name', tostring(a):match('^WearController') ~= nil)
print('missing', a.no_such_member)
)");
        // 1000 passes of 0.25 + 0.75 give exactly 1000, since both weights are exact in binary and
        // no rounding builds up.
        EXPECT_HAS(r.out, "read\t1000\t0.25\t0.75") << run;
        // rawget bypasses metatables, so these entries must sit in the class table itself. The
        // last two values show that an instance reaches the very same update function and has the
        // class table as its metatable.
        EXPECT_HAS(r.out, "fields\tfunction\tfunction\tfunction\tfunction\ttrue\ttrue") << run;
        EXPECT_HAS(r.out, "name\ttrue") << run;
        // Reading an unknown member yields nil instead of raising; otherwise the script would stop
        // before this line.
        EXPECT_HAS(r.out, "missing\tnil") << run;
    }
}

// Follows a component table through its life: creation, typed views, use by a controller, removal
// and clearing, and then the refusals.
TEST_F(ScriptClassesRun, ScriptMadeTablesReachTheWearController) {
    // A raw table has no element class until as() gives a typed view of it, and the controller
    // members take such views. Entity 1 has stats and is in the list, while entity 2 has only
    // levels, which lets the update's effect on listed and unlisted entities be told apart. The
    // levels table is dropped and collected only after the controller's reference is set to nil.
    // The calls after that each provoke one refusal, in the order of the expectations below.
    const EngineRun r = run_one_frame(R"(
local w = EntityWorld()
assert(w:add_table('stats', 16, 112, 4))
local stats = w:table('stats', NodeTrailStats)
-- a table made by the script itself, owned by its value
local levels_owned = ComponentTable.create(4, 24, 4)
print('made', levels_owned.alignment, levels_owned.stride, levels_owned.capacity, levels_owned.count, levels_owned.byte_size)
local c = WearController()
c.stats_table = stats
c.levels_table = levels_owned:as(WearLevels)
c.weight = 0.5
assert(w:insert('stats', 1, NodeTrailStats))
levels_owned:insert(1, WearLevels)
levels_owned:insert(2, WearLevels)   -- not listed: keeps its zero levels
local list = EntityList() list:append(1)
c:update(list, 0.25)
print('levels', levels_owned:element(1, WearLevels).level_5, levels_owned:element(2, WearLevels).level_5,
      levels_owned.count, tostring(levels_owned:element(3, WearLevels)))
print('held', c.stats_table ~= nil, c.levels_table ~= nil)
print('removed', levels_owned:remove(2), levels_owned:has(2), levels_owned.count)
levels_owned:clear()
print('cleared', levels_owned.count, levels_owned:has(1))
c.levels_table = nil
levels_owned = nil collectgarbage() collectgarbage()
local function fails(f, ...) local ok, e = pcall(f, ...) print('error', e) end
local t = ComponentTable.create(4, 24, 2)
fails(function() c.stats_table = t:as(WearLevels) end)
fails(function() return t:as(NodeTrailStats) end)
fails(function() return t:as(7) end)
fails(function() return ComponentTable.create(3, 4, 4) end)
fails(function() return ComponentTable.create(4, 4, 129) end)
fails(function() return t:insert(128, WearLevels) end)
local small = ComponentTable.create(4, 24, 1)
small:insert(0, WearLevels)
fails(function() return small:insert(1, WearLevels) end)
fails(function() return ComponentTable.create(8, 0, 4):insert(1, PathPoint) end)
)");
    // Alignment 4, stride 24, capacity 4 and no elements yet. The middle term, 96, is 4 elements
    // of 24 bytes, so the full size is 244: storage is counted for the capacity, not for the
    // count.
    EXPECT_HAS(r.out, "made\t4\t24\t4\t0\t" + std::to_string(144 + 96 + 4));
    // The update raised the listed entity's level 5 to the blend weight and left the other alone.
    EXPECT_HAS(r.out, "levels\t0.5\t0\t2\tnil");
    EXPECT_HAS(r.out, "held\ttrue\ttrue");
    // Removing entity 2 takes the count from 2 to 1, and has() stops finding it at once.
    EXPECT_HAS(r.out, "removed\ttrue\tfalse\t1");
    EXPECT_HAS(r.out, "cleared\t0\tfalse");
    // The size of a view is not enough for a member: assigning checks the element class the view
    // was made with.
    EXPECT_HAS(r.out, "table of NodeTrailStats expected, got table of WearLevels");
    // as() compares the class's size with the table's stride, so a 112-byte class cannot be laid
    // over 24-byte elements.
    EXPECT_HAS(r.out, "NodeTrailStats is 112 bytes, the table's elements 24");
    EXPECT_HAS(r.out, "element class expected, got number");
    EXPECT_HAS(r.out, "alignment is not a power of two up to 4096");
    // 129 is one past the largest capacity. A table of 128 has room for one element for each
    // entity number 0 to 127.
    EXPECT_HAS(r.out, "capacity outside 0..128");
    // Entity 128 is refused for its number, not for lack of room: the table still has both of its
    // two places free.
    EXPECT_HAS(r.out, "entity outside 0..127");
    // Entity numbers and capacity are separate limits. Entity 1 is a valid number, but entity 0
    // already fills the single place.
    EXPECT_HAS(r.out, "the table is full (1 elements)");
    // A class without a size is refused even by a table of zero-byte elements.
    EXPECT_HAS(r.out, "PathPoint does not give its size, so no table holds it");
}

TEST_F(ScriptClassesRun, InputDevicesAreDeviceObjects) {
    // The keyboard is looked up by its kind, so the script does not depend on its place in the
    // list. The failing calls pass the method and its object to pcall separately, which also
    // allows a foreign object to be put in the place of self.
    const EngineRun r = run_one_frame(R"(
for i, d in ipairs(engine.input_devices) do
  print('device', i, InputDeviceKind.name_of(d.kind), d.input_count, d.connected, d.enabled, d:value(0))
end
local keyboard
for _, d in ipairs(engine.input_devices) do if d.kind == InputDeviceKind.Keyboard then keyboard = d end end
keyboard.enabled = false
print('disabled', keyboard.enabled, keyboard.event_count)
keyboard.enabled = true
print('same object', keyboard == keyboard, rawequal(getmetatable(keyboard), getmetatable(engine.input_devices[1])))
print('error', select(2, pcall(keyboard.value, keyboard, 213)))
print('error', select(2, pcall(keyboard.value, engine.window, 0)))
)");
    EXPECT_HAS(r.out, "device\t1\tMouse\t");
    // The keyboard has 213 inputs; devices start enabled and connected with every value at rest.
    EXPECT_HAS(r.out, "\tKeyboard\t213\ttrue\ttrue\t0");
    EXPECT_HAS(r.out, "\tController\t36\t");
    // Disabling is read back through the same object, and is undone before the later calls.
    EXPECT_HAS(r.out, "disabled\tfalse\t0");
    // Inputs are numbered from 0, so with 213 of them the last is 212 and 213 is the first number
    // refused.
    EXPECT_HAS(r.out, "input outside 0..212");
    // The method checks the class of its own object, so calling it with the engine's window object
    // is an argument error.
    EXPECT_HAS(r.out, "InputDevice expected, got WindowMessageHub");
}

TEST_F(ScriptClassesRun, OnlineUserIdsKeepAll64Bits) {
    // Large ids go in as text because a Lua number that is a double holds integers exactly only up
    // to 2^53. The two bad texts lie just beyond the ends of the unsigned range: -1 is below zero
    // and 18446744073709551616 is 2^64.
    const EngineRun r = run_one_frame(R"(
local big = OnlineUserId('18446744073709551615')
print('big', big:to_string(), big.kind, big.is_set, big.id:to_string())
local small = OnlineUserId(Int64Value(42))
print('small', tostring(small), small.kind, small == OnlineUserId(42), small == big)
local none = OnlineUserId()
print('none', none.kind, none.is_set, none:to_string())
print('error', select(2, pcall(OnlineUserId, '-1')))
print('error', select(2, pcall(OnlineUserId, '18446744073709551616')))
print('error', select(2, pcall(OnlineUserId.to_string, Int64Value(1))))
)");
    // 18446744073709551615 is 2^64 - 1, all 64 bits set. The id prints it unsigned, while its id
    // member hands the same bits out as a signed Int64Value, which reads -1.
    EXPECT_HAS(r.out, "big\t18446744073709551615\t1\ttrue\t-1");
    // An id built from an Int64Value equals one built from the plain number 42, so equality goes
    // by value and not by object.
    EXPECT_HAS(r.out, "small\t42\t1\ttrue\tfalse");
    // An id made without an argument has kind 0 and counts as not set, yet still prints as 0;
    // is_set is what marks it as empty.
    EXPECT_HAS(r.out, "none\t0\tfalse\t0");
    EXPECT_HAS(r.out, "unsigned decimal id text expected");
    EXPECT_HAS(r.out, "OnlineUserId expected, got Int64Value");
}

TEST_F(ScriptClassesRun, TicksAndIdsHaveTheirOwnClasses) {
    // 9007199254740993 is 2^53 + 1, which a double would round to 9007199254740992. Passing it as
    // text and comparing it with an Int64Value made from the same text shows that no step went
    // through a double.
    const EngineRun r = run_one_frame(R"(
local t = TickTime('9007199254740993')   -- beyond 2^53: kept exactly
print('tick', tostring(t), getmetatable(t) == TickTime, t == Int64Value('9007199254740993'), t < TickTime(0))
-- a registered reference's id is a PackedId64; a tick argument takes either class
local r = RegisteredPtr()
r.id = PackedId64('81985529216486895')
print('id', tostring(r.id), getmetatable(r.id) == PackedId64, r.id == Int64Value('81985529216486895'))
r.id = Int64Value(12)
print('id from Int64Value', tostring(r.id), getmetatable(r.id) == PackedId64)
print('error', select(2, pcall(function() r.id = Float2ValueA() end)))
print('error', select(2, pcall(TickTime, 'soon')))
)");
    EXPECT_HAS(r.out, "tick\t9007199254740993\ttrue\ttrue\tfalse");
    EXPECT_HAS(r.out, "id\t81985529216486895\ttrue\ttrue");
    // The class read back belongs to the member, not to the value assigned: an Int64Value goes in
    // and a PackedId64 comes out.
    EXPECT_HAS(r.out, "id from Int64Value\t12\ttrue");
    EXPECT_HAS(r.out, "PackedId64 expected, got Float2ValueA");
    EXPECT_HAS(r.out, "integer text expected");
}

TEST_F(ScriptClassesRun, ABehaviourTableStandsForItsBehaviour) {
    // init ties the behaviour to the table t, and from then on t is accepted where the behaviour
    // is expected, both as an argument and as self. query(w) == b proves that the registered
    // object is the one init returned and not a second one made from the table.
    const EngineRun r = run_one_frame(R"(
local t = {name = 'chase'}
local b = ScriptedBehaviour.init(t)
local w = EntityWorld()
local ptr = RegisteredPtr()
-- the table, not the returned value, is handed over: the world registers the behaviour itself
ptr:reset(PackedId64(77), t, w)
print('registered', tostring(ptr.id), ptr:query(w) == b)
ScriptedBehaviour.reload_flags(t)   -- the table as the method's own object
print('error', select(2, pcall(ptr.reset, ptr, PackedId64(5), {}, w)))
print('error', select(2, pcall(ScriptedBehaviour.reload_flags, {})))
)");
    EXPECT_HAS(r.out, "registered\t77\ttrue");
    // A plain table that never went through init is refused. The message names the class the
    // parameter takes, FlaggedBehaviour here, while the next one names the class of self.
    EXPECT_HAS(r.out, "FlaggedBehaviour expected, got table");
    EXPECT_HAS(r.out, "ScriptedBehaviour expected, got table");
}

// A behaviour registered in a world that a script drops with the world is freed with it: its
// table, which the behaviour keeps referenced while it lives, is collected afterwards.
TEST_F(ScriptClassesRun, ABehaviourRegisteredInADroppedWorldIsFreedWithIt) {
    // The weak table sees the behaviour's table without keeping it alive, and the do block ends
    // the scope of the locals that do. Several collections are run because Lua frees an object
    // with a finalizer in a later cycle than the one that finalizes it, so a chain of owners needs
    // more than one.
    const EngineRun r = run_one_frame(R"(
local weak = setmetatable({}, {__mode = 'v'})
do
    local t = {name = 'chase'}
    weak.table = t
    ScriptedBehaviour.init(t)
    local w, ptr = EntityWorld(), RegisteredPtr()
    ptr:reset(PackedId64(7), t, w)
    print('registered', ptr:query(w) ~= nil)
end
for _ = 1, 4 do collectgarbage() end
print('table collected', weak.table == nil)
)");
    // Shows that the behaviour was really registered. Without it the table could be collected
    // simply because nothing had ever held it.
    EXPECT_HAS(r.out, "registered\ttrue");
    EXPECT_HAS(r.out, "table collected\ttrue");
}

TEST_F(ScriptClassesRun, FileServiceRequestsAreAsyncFileHandles) {
    // Requests only start when they are made; update returns true once they are done, so each loop
    // polls its handle to the end. The write has to finish before the read of the same file is
    // requested, and the target's bytes are looked at only after the read's loop.
    const EngineRun r = run_one_frame(R"(
local bytes = UserFileBytes(5) bytes:set('hello')
local w = engine.files:write('note.bin', bytes)
print('write handle', getmetatable(w) == AsyncFileHandle, AsyncOperation.state(w))
while not w:update(0) do end
print('written', w:state())
local target = AsyncReadTarget()
local rd = engine.files:read('note.bin', target)
while not rd:update(0) do end
print('read', getmetatable(rd) == AsyncFileHandle, rd:state(), target.bytes:text())
local missing = engine.files:read('none.bin', AsyncReadTarget())
while not missing:update(0) do end
print('missing', missing:state())
print('dialog base', getmetatable(FileDialogRequest) ~= nil and FileDialogRequest.state == AsyncFileHandle.state)
)");
    // States: 1 pending, 2 failed, 3 succeeded.
    EXPECT_HAS(r.out, "write handle\ttrue\t1");
    EXPECT_HAS(r.out, "written\t3");
    // The target owns the result: its bytes hold the five characters written before, once the
    // handle has reached state 3.
    EXPECT_HAS(r.out, "read\ttrue\t3\thello");
    // A missing file is not a script error. The request still comes to an end, so the loop stops,
    // and the handle reports the failure as its state.
    EXPECT_HAS(r.out, "missing\t2");
    // Comparing the functions shows that the dialog request shares the state method of
    // AsyncFileHandle and has no separate one.
    EXPECT_HAS(r.out, "dialog base\ttrue");
    // Reads the file from the test's side, so a write and a read that agreed only with each other
    // inside the engine would not pass.
    EXPECT_EQ(read_file(dir_ + "/profile/files/note.bin"), "hello");
}

TEST_F(ScriptClassesRun, MatchRulesNamesPassThroughATextFilter) {
    // The brackets make an empty result visible in the printed line.
    const EngineRun r = run_one_frame(R"(
local rules = MatchRules()
rules.name = 'Twenty Overs Cup'
local f = TextFilter() f.pattern = 'overs'
print('accepted', '[' .. rules:filtered_name(f) .. ']')
f.pattern = 'test match'
print('refused', '[' .. rules:filtered_name(f) .. ']')
print('error', select(2, pcall(rules.filtered_name, rules, 'overs')))
)");
    // The pattern is in lower case and the name has a capital O, so the match ignores case. The
    // whole name comes back with its own capitals, not just the matching part.
    EXPECT_HAS(r.out, "accepted\t[Twenty Overs Cup]");
    // A refused name becomes an empty string, not nil, so the script can join it to other text
    // without a check.
    EXPECT_HAS(r.out, "refused\t[]");
    EXPECT_HAS(r.out, "TextFilter expected, got string");
}

TEST_F(ScriptClassesRun, PairKeysNameThemselves) {
    // The loop drops 100 returned names on purpose, to give the shutdown check below references
    // that must have been released.
    const EngineRun r = run_one_frame(R"(
local k = PairKey()
k.first = 3 k.second = 11
for i = 1, 100 do k:to_name() end
print('key', k:to_name(), k:name(), PairKey():to_name())
)");
    // to_name and name agree for the same key, and a key whose members were not set has 128 in
    // both.
    EXPECT_HAS(r.out, "key\tpair_3_11\tpair_3_11\tpair_128_128");
    // Each name was interned and released again.
    EXPECT_SHUTDOWN(r, kNamesReleased);
}

TEST_F(ScriptClassesRun, ListClassesHaveSidePairs) {
    // Indexing PairClass with an element class yields the pair class, and calling that makes a
    // value. Elements are taken by position, starting at 1.
    const EngineRun r = run_one_frame(R"(
local rows = PairClass[CostRow]()
local samples = PairClass[TargetSampleList]()
print('sizes', rows:size(), samples:size())
print('elements', getmetatable(rows:get(1)) == CostRow, getmetatable(samples:get(2)) == TargetSampleList)
local slots = PairClass[EntitySlotLists4]()
local values = PairClass[EntityValueLists4]()
print('lists', type(slots:get(1).lists1), #slots:get(2).lists4, type(values:get(2).lists3))
print('error', select(2, pcall(slots.get, slots, 3)))
)");
    // A 112-byte row at 16-byte alignment: 16 + 2 x 112; a 264-byte list at 8: 8 + 2 x 264.
    EXPECT_HAS(r.out, "sizes\t240\t536");
    // An element comes out under its own class, so that class's members and methods work on it
    // directly.
    EXPECT_HAS(r.out, "elements\ttrue\ttrue");
    EXPECT_HAS(r.out, "lists\ttable\t0\ttable");
    EXPECT_HAS(r.out, "1 or 2");
}

TEST_F(ScriptClassesRun, PairStatisticsClassesGoByTheirOwnNames) {
    // The text tostring gives starts with the class name, and the patterns cut off what follows
    // it.
    const EngineRun r = run_one_frame(R"(
local row = Enum65Floats()
local slots = EntitySlots9()
local preset = SlotPreset()
print('names', tostring(row):match('^%a+%d*%a*'), tostring(slots):match('^%w+'), tostring(preset):match('^%w+'))
print('second names', FloatArray64 == Enum65Floats, OptionalInt8Array9 == EntitySlots9, FieldSetting == SlotPreset)
print('error', select(2, pcall(SlotPreset.copy, preset, row)))
)");
    EXPECT_HAS(r.out, "names\tEnum65Floats\tEntitySlots9\tSlotPreset");
    // Comparing the globals shows that both names hold one and the same class table, so a value
    // made through either passes the same class checks.
    EXPECT_HAS(r.out, "second names\ttrue\ttrue\ttrue");
    EXPECT_HAS(r.out, "SlotPreset expected, got Enum65Floats");
}

TEST_F(ScriptClassesRun, ColourSetIndicesAreSlotIndexBytes) {
    // math.type exists only from Lua 5.3 on, so the script falls back to type where it is absent.
    // The result is number only through that fallback, as math.type would answer integer or float.
    const EngineRun r = run_one_frame(R"(
local set = ColourSet()
set.selected = 3
print('selected', set.selected, math.type and math.type(set.selected) or type(set.selected))
print('at', set:colour_at(0) ~= nil)
print('error', select(2, pcall(function() set.selected = 8 end)))
print('error', select(2, pcall(set.colour_at, set, 264)))   -- 264 keeps its low byte, 8
print('error', select(2, pcall(set.colour_at, set, Float2ValueA())))
)");
    EXPECT_HAS(r.out, "selected\t3\tnumber");
    EXPECT_HAS(r.out, "at\ttrue");
    // Eight colours make 7 the last index. Assigning 8 is out of range directly; 264 is 256 + 8,
    // so its low byte is 8 and it is refused as well, not taken as some valid slot.
    EXPECT_HAS(r.out, "colour index 0 to 7 expected");
    EXPECT_HAS(r.out, "SlotIndexByte expected, got Float2ValueA");
}

// A data file the engine's device map reaches: one skill record (id 5, "Cover drive", bias -3)
// in the skill file's layout, under the profile's data folder.
std::string skill_file_bytes() {
    // The bytes are appended strictly in file order, so moving a call moves a field. One record
    // takes 5 single bytes, two 20-byte texts and five levels of 6 + 39 bytes, 270 in all; with 8
    // bytes before it and 4 + 24 after it the file is 306 bytes long.
    std::string b;
    // The cast to uint8_t keeps the low byte, so -3 is stored as 0xFD, which read as a signed byte
    // is -3 again.
    auto u8 = [&](int v) { b.push_back(static_cast<char>(static_cast<uint8_t>(v))); };
    auto u32 = [&](uint32_t v) {
        // Writes the lowest byte first whatever the byte order of the machine running the test: 1
        // becomes 01 00 00 00.
        for (int i = 0; i < 4; ++i) u8(static_cast<int>((v >> (8 * i)) & 0xFF));
    };
    auto text = [&](const std::string& s, size_t width) {
        // Texts have a fixed width. Shorter ones are filled with zero bytes, so "Cover drive" is
        // 11 characters and 9 zeros; a longer one would be cut at the width, with no zero at its
        // end.
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? s[i] : 0);
    };
    u32(0xFFFFFFFF);
    u32(1);
    // The comma operator evaluates from left to right, so these bytes land in the order written:
    // the id 5 first, the bias -3 last.
    u8(5), u8(1), u8(2), u8(60), u8(-3);
    text("Cover drive", 20);
    text("alt", 20);
    for (int level = 0; level < 5; ++level) {
        // Level 0 gets -3 to 2, negative values included, and the other four levels get 99
        // throughout, so the first level can be told from the rest.
        for (int k = 0; k < 6; ++k) u8(level == 0 ? k - 3 : 99);
        // Level 0 runs from 5 to 43 and level 4 from 45 to 83. The start moves by 10 per level, so
        // the same position differs from level to level, and the values stay within a signed byte.
        for (int i = 0; i < 39; ++i) u8(5 + level * 10 + i);
    }
    u32(0);
    for (int kind = 0; kind < 6; ++kind)
        for (int v : {10, 20, 30, 40}) u8(v);
    return b;
}

TEST_F(ScriptClassesRun, DataLoadersReadThroughTheEnginesDeviceMap) {
    // The folder is made before the file is written into it, and the test stops here if that
    // fails, since the load below could not succeed. The quotes keep a path with spaces in one
    // piece.
    ASSERT_EQ(std::system(("mkdir -p '" + dir_ + "/profile/data/data'").c_str()), 0);
    write_file(dir_ + "/profile/data/data/skills.bin", skill_file_bytes());
    // The file is already in place when the engine starts. load takes the device map and not a
    // path, and the record is then fetched by its id, 5, not by its position in the file.
    const EngineRun r = run_one_frame(R"(
print('devices', getmetatable(engine.file_devices) == FileDeviceMap)
SkillTable.load(engine.file_devices)
print('skill', SkillTable.get(5).name, SkillTable.get(5).bias)
print('error', select(2, pcall(SkillTable.load, engine.render_device)))
print('error', select(2, pcall(SkillTable.load, nil)))
)");
    EXPECT_HAS(r.out, "devices\ttrue");
    // The negative bias shows that the byte 0xFD was read as signed; unsigned it would be 253.
    EXPECT_HAS(r.out, "skill\tCover drive\t-3");
    EXPECT_HAS(r.out, "FileDeviceMap expected, got RenderDevice");
    EXPECT_HAS(r.out, "FileDeviceMap expected, got nil");
    // This line does not come from the script's prints but from the engine's own output in the
    // same stream.
    EXPECT_HAS(r.out, "engine:   file devices");
}

TEST_F(ScriptClassesRun, RenderToolsTakeTheEnginesDeviceAndContext) {
    // bind and build are called without pcall, so an error in them would end the script and the
    // error lines after them would be absent. The two failing calls swap the roles: bind wants the
    // device and gets the context, copy_region wants the context and gets the device.
    const EngineRun r = run_one_frame(R"(
local device = engine.render_device
local context = device.context
print('context', getmetatable(context) == RenderContext)
local rings = RingBatch(2)
rings:bind(device)
rings:build(device, 4, 1.0, 2.0)
print('error', select(2, pcall(rings.bind, rings, context)))
print('error', select(2, pcall(texture_tools.copy_region, device, 1)))
)");
    EXPECT_HAS(r.out, "context\ttrue");
    EXPECT_HAS(r.out, "RenderDevice expected, got RenderContext");
    EXPECT_HAS(r.out, "RenderContext expected, got RenderDevice");
}

// A reach search run on the engine's job system over values the script made and dropped: the
// search keeps every value its members point into, so after two collections and 200 new values
// of the same classes it still reads the jog profile and the speed table it was given; while the
// search is pending its inputs cannot change.
TEST_F(ScriptClassesRun, AReachSearchKeepsTheValuesTheScriptDroppedAndRunsOnTheEngineJobs) {
    // The 200 new values use the walk index and unset speed tables, so if the memory of the
    // dropped ones had been reused, the jog index and the speed 20 would no longer be read. The
    // order start, refused change, collection, finish also puts a collection inside the pending
    // time, when the result and mover passed to start are held by no script variable.
    const EngineRun r = run_one_frame(R"(
local s = ReachSearch()
s.search_tick = 1000 s.second_tick = 1500
do
  local p = TravelProfile() p.speed_index = SpeedClass.jog s.profile = p
  local speeds = Component192() speeds:set_speed(SpeedClass.jog, 20) s.speed_table = speeds
  s.selector_source = Component1920() s.request_source = Component1120()
  s.reference_motion = Component12528() s.mover_motion = Component12528()
  s.guide = TargetPoint()
end
collectgarbage() collectgarbage()
for i = 1, 200 do local q = TravelProfile() q.speed_index = SpeedClass.walk local t = Component192() end
print('kept', s.profile.speed_index == SpeedClass.jog, s.speed_table:speed(SpeedClass.jog))
s:start(engine.jobs, ReachResult(), MoverSnapshot())
print('while pending:', select(2, pcall(function() s.profile = TravelProfile() end)))
collectgarbage()
local result = s:finish()
local n = 0 for _ in pairs(result:active_steps()) do n = n + 1 end
print('probes', n)
)");
    EXPECT_HAS(r.out, "kept\ttrue\t20");
    EXPECT_HAS(r.out, "a search is pending; finish it before changing what it reads");
    EXPECT_HAS(r.out, "probes\t10");
    // An error stream left empty shows that nothing was reported outside the calls the script
    // itself protects with pcall.
    EXPECT_EQ(r.err, "");
}

// Target-track jobs on the engine's job system write the table the script swapped in between
// frames, not the one they were first built for; the name list answers through the shared array
// vocabulary; the classes of the split value files are registered at start-up.
TEST_F(ScriptClassesRun, JobsFollowASwappedTableAndArraysAndSplitClassesAnswerScripts) {
    // In frame 3 the marks 7 and 5 are set before the swap and the swap before the update, so that
    // update is the first to write the new table. on_frame waits for the jobs before it reads any
    // heading, since kernels could otherwise still be writing. on_stop drops the jobs object and
    // collects it while the engine is still there.
    write_file(dir_ + "/case.lua", R"(-- Target-track jobs on the engine's job system: the table the script swaps in between frames is
-- the one the next update's kernels write.
local size = TargetTrackState():instance_size()
local tracks, fresh = ComponentTable.create(16, size, 8), ComponentTable.create(16, size, 8)
for e = 1, 2 do tracks:insert(e, TargetTrackState) fresh:insert(e, TargetTrackState) end
local jobs = TargetTrackJobs(4)
jobs.states = tracks:as(TargetTrackState)
local list = EntityList() list:append(1) list:append(2)
function on_game_frame(frame, dt)
  if frame == 3 then
    tracks:element(1, TargetTrackState).heading = 7
    fresh:element(1, TargetTrackState).heading = 5
    jobs.states = fresh:as(TargetTrackState)
  end
  jobs:update(list, dt, frame * 1000, engine.jobs)
end
function on_frame(frame)
  jobs:wait()
  if frame == 4 then
    print('headings', tracks:element(1, TargetTrackState).heading, fresh:element(1, TargetTrackState).heading)
  end
end
-- A name list on the shared array vocabulary.
local names = NameList64() names:append('a') names:append('c') names:insert('b', 2)
print('names', names.length, table.concat(names.to_table, ','), select(2, pcall(function() return names:at(4) end)))
for i = 4, 64 do names:append('n' .. i) end
print('full', select(2, pcall(function() names:insert('x', 1) end)), names:append('y'))
-- Classes of the split files, registered at start-up.
local f = FourFloats() f.z = 2.5
print('split', f.z, tostring(PointSet3()):match('^PointSet3') ~= nil)
function on_stop() jobs = nil collectgarbage() end
)");
    // The swap happens in frame 3 and the headings are printed in frame 4, so the run needs more
    // than one frame; six leave some to spare.
    const EngineRun r = run({"--frames", "6", "--profile", dir_ + "/profile", dir_ + "/case.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "headings\t7\t0");  // the old table keeps 7; the kernel reset the new one's 5
    // Inserting b at position 2 moves c to 3. Position 4 is then outside, and at() raises an error
    // naming the present range.
    EXPECT_HAS(r.out, "names\t3\ta,b,c\tindex 4 outside 1..3");
    // The loop fills the list to its 64 names. From there insert raises an error while append just
    // returns false. The 27 is the line of the insert call in the script above, so adding or
    // removing script lines before it changes this text.
    EXPECT_HAS(r.out, ":27: insert into a full list\tfalse");
    EXPECT_HAS(r.out, "split\t2.5\ttrue");
    EXPECT_EQ(r.err, "");
}

// Arrays of the binding modules, the input bindings, the clip players, the markers and the online
// records answer a game script through the one array vocabulary: positions outside are argument
// errors naming the range, a full or refused list is an error of the list, iteration ends.
TEST_F(ScriptClassesRun, ModuleArraysAnswerAGameScriptThroughTheSharedVocabulary) {
    // err strips the leading chunk name and line number, so the expected texts do not depend on
    // where a call stands. gsub returns a count as well, but the and/or expression keeps only its
    // first value, so no stray number is printed.
    const EngineRun r = run_one_frame(R"(
local function err(f) local ok, e = pcall(f) return ok and 'ok' or e:gsub('^[^:]*:%d+: ', '') end
local ints = ScriptInt32Array() ints:push(3) ints:push(5) ints:insert(4, 2)
local seen = {} for i, v in ints:items() do seen[#seen + 1] = i .. '=' .. v end
print('ints', ints.length, table.concat(seen, ','), err(function() local v = ints:get(4) return v end))
local names = ScriptNameArray() names:push('b') names:insert('a', 1)
print('names', table.concat(names.to_table, ','), err(function() names:insert('x', 9) end))
local codes = InputCodeList()
print('codes', codes.length, err(function() local v = codes:get(1) return v end), err(function() codes:push(5) end))
local pair = InputBindingPair()
print('pair', pair.length, err(function() local v = pair:get(3) return v end))
local weights = ClipWeightArray() local n = 0
for i, w in weights:iterate() do n = n + w.weight + 1 end
print('weights', weights.count, n, err(function() local v = weights:get(7) return v end))
local P = Float2ValueA local points = Vec2List() points:push(P(1, 2)) points:insert(P(0, 0), 1)
print('points', points:get(1).x, points:at(2).y)
local items = PlatformItemRecordArray()
print('items', items.count, err(function() local v = items:get(1) return v end))
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // 3 and 5 are pushed, then 4 goes in at position 2, giving 3, 4, 5. Lua does not count self in
    // a method call's argument errors, so the position is argument #1.
    EXPECT_HAS(r.out, "ints\t3\t1=3,2=4,3=5\tbad argument #1 to 'get' (position 4 outside 1..3)");
    // An insert may also go just past the end, so two names allow positions 1 to 3, where get
    // would allow 1 to 2.
    EXPECT_HAS(r.out, "names\ta,b\tbad argument #2 to 'insert' (position 9 outside 1..3)");
    // An empty array reports its range as 1..0: no position is valid, not even 1.
    EXPECT_HAS(r.out, "codes\t0\tbad argument #1 to 'get' (position 1 outside 1..0)\t"
                      "bad argument #1 to 'push' (InputCode expected, got number)");
    EXPECT_HAS(r.out, "pair\t2\tbad argument #1 to 'get' (position 3 outside 1..2)");
    // The loop adds each weight plus 1, so a total of 6 means that six entries were visited and
    // their weights add up to 0.
    EXPECT_HAS(r.out, "weights\t6\t6\tbad argument #1 to 'get' (index 1 to 6 expected)");
    // Inserting (0, 0) at position 1 moves (1, 2) to position 2, so the first x is 0 and the
    // second y is 2.
    EXPECT_HAS(r.out, "points\t0\t2");
    EXPECT_HAS(r.out, "items\t0\tbad argument #1 to 'get' (position 1 outside 1..0)");
    EXPECT_EQ(r.err, "");
}

}  // namespace

namespace {

// Zone timers over script-made tables and sides: a listed entity outside its zone radius has its
// stopwatch running, one back inside stops it with the time added; the match contexts give the
// excluded entity and whether it is timed all the same.
TEST_F(ScriptClassesRun, ZoneTimersTimeTheListedEntitiesOutsideTheirZones) {
    // place can be called again to move an entity: it reuses the position and extent and inserts a
    // stopwatch only once, so a move does not reset a running one. It must store the position
    // before its local z, which hides the coordinate from there on. The times given to update are
    // absolute, and a start of -1 means the stopwatch is not running. Kind 1 and
    // ZoneTimerKind.SideA both time the first side.
    const EngineRun r = run_one_frame(R"(
local watches = ComponentTable.create(8, 16, 8)
local extents, positions = ComponentTable.create(4, 8, 8), ComponentTable.create(4, 8, 8)
local side = ZoneSideList()
for e = 1, 3 do side:add(e) end
local function place(e, x, z)
  local p = positions:element(e, Float2ValueA) or positions:insert(e, Float2ValueA)
  p.x, p.y = x, z
  local z = extents:element(e, Float2ValueA) or extents:insert(e, Float2ValueA)
  z.x, z.y = 4, 6   -- radius 5
  if not watches:has(e) then watches:insert(e, Stopwatch) end
end
place(1, 3, 4)   -- on the radius: inside
place(2, 6, 0)
place(3, 0, 7)   -- outside, but the excluded entity
local first, second = MatchContext(), MatchContext()
first:set_number('zone_excluded', 3)
local timers = ZoneTimerSystem(side, ZoneSideList(), extents, positions, watches)
side = nil collectgarbage() collectgarbage()   -- the system keeps its side
timers:reset()
timers:update(ZoneTimerKind.SideA, first, second, Int64Value(100))
local function w(e) return watches:element(e, Stopwatch) end
print('started', w(1).start_us:to_string(), w(2).start_us:to_string(), w(3).start_us:to_string())
place(2, 1, 0)
timers:update(1, first, second, 350)
print('stopped', w(2).start_us:to_string(), w(2).accumulated_us:to_string())
second:set_flag('zone_keep_excluded', true)
timers:update(1, first, second, 400)
print('kept', w(3).start_us:to_string())
timers:update(ZoneTimerKind.SideB, first, second, 500)
first:remove('zone_excluded')
place(1, 9, 9)
timers:update(1, first, second, 600)
print('no excluded entity', w(1).start_us:to_string())
local function fails(f, ...) print('error', select(2, pcall(f, ...))) end
fails(timers.update, timers, 1, engine.world, second, 0)
fails(timers.update, timers, 1, first, 'context', 0)
fails(ZoneTimerSystem, ZoneSideList(), engine.world, extents, positions, watches)
fails(ZoneTimerSystem, ZoneSideList(), ZoneSideList(), extents, positions, ComponentTable.create(4, 8, 2))
local full = ZoneSideList()
for e = 1, 32 do full:add(e) end
fails(full.add, full, 33)
)");
    // Entity 1 is at distance 5, exactly on the radius, and counts as inside. Entity 2 at distance
    // 6 starts at 100. Entity 3 is at distance 7 but is the excluded one, so it stays at -1.
    EXPECT_HAS(r.out, "started\t-1\t100\t-1");
    // Entity 2 is back at distance 1 by time 350, so its stopwatch stops and 350 - 100 = 250 is
    // added to its total.
    EXPECT_HAS(r.out, "stopped\t-1\t250");
    // The flag is set on the second context while the excluded number is in the first, so the two
    // are consulted together. Entity 3 starts at 400, the time of the first update that sees the
    // flag.
    EXPECT_HAS(r.out, "kept\t400");
    // Entity 1 now stands well outside at (9, 9), yet its stopwatch does not start: once the
    // context no longer gives zone_excluded, the update starts no timer for it.
    EXPECT_HAS(r.out, "no excluded entity\t-1");
    EXPECT_HAS(r.out, "(context with named values expected, got EntityWorld)");
    EXPECT_HAS(r.out, "(bound object expected, got string)");
    EXPECT_HAS(r.out, "(ZoneSideList expected, got EntityWorld)");
    // A stopwatch needs 16 bytes and the table passed has 8-byte elements, so the constructor
    // refuses it before any update can write past an element.
    EXPECT_HAS(r.out, "(stopwatch table with elements of at least 16 bytes expected, its elements hold 8)");
    // A side holds 32 entities; the loop fills it with 1 to 32 and entity 33 is the first one
    // refused.
    EXPECT_HAS(r.out, "ZoneSideList: the side lists 32 entities already");
}

}  // namespace

namespace {

// The engine's platform dialogs reach scripts as engine.dialogs; their one script method takes a
// three-row value and changes nothing.
TEST_F(ScriptClassesRun, ThePlatformDialogsAreAnEngineObject) {
    // select('#', ...) counts the values place returns, which tells a call that returns nothing
    // from one that returns nil.
    const EngineRun r = run_one_frame(R"(
local d = engine.dialogs
print('dialogs', getmetatable(d) == PlatformDialogs, select('#', d:place(Float3x4Value())))
print('error', select(2, pcall(d.place, d, Float4ValueA())))
print('error', select(2, pcall(PlatformDialogs.place, engine.window, Float3x4Value())))
)");
    EXPECT_HAS(r.out, "dialogs\ttrue\t0");
    EXPECT_HAS(r.out, "(Float3x4Value expected, got Float4ValueA)");
    EXPECT_HAS(r.out, "(PlatformDialogs expected, got WindowMessageHub)");
}

}  // namespace

namespace {

// A sample boundary scores against the field shape it is given: a Component224 record with the
// outline a script set, kept by the boundary while assigned; nil gives the boundary its own shape
// back (no outline, so no point lies outside it).
TEST_F(ScriptClassesRun, ASampleBoundaryScoresAgainstTheFieldShapeItIsGiven) {
    // The outline is the square from -10 to 10, so x = 20 lies outside it and x = 1 inside. field
    // is set to nil and collected before the scoring, so only the boundary's own reference can
    // keep the shape alive. outside makes a new sampler for each list, so the first score cannot
    // affect the second.
    const EngineRun r = run_one_frame(R"(
local field = Component224()
field:set_outline({-10, -10, 10, -10, 10, 10, -10, 10})
field.span, field.position = 20, 2
local b = SampleBoundary()
b.scale = 1
print('own', getmetatable(b.shape) == Component224, b.span, b.shape:outline_points())
b.shape = field
field = nil collectgarbage() collectgarbage()
print('assigned', b.span, b.position, b.shape.span, b.shape:outline_points())
local far, near = SampleList(), SampleList()
far:add(20, 0, 0, 0, 5)
near:add(1, 0, 1, 0, 5)
local function outside(list)
  local s = PositionSampler()
  s:start(nil, 0)
  return s:add_samples(list, b)
end
print('scored', outside(far), outside(near))
b.shape = nil
print('own again', b.span, outside(far))
print('error', select(2, pcall(function() b.shape = MatchContext() end)))
print('error', select(2, pcall(Component224().set_outline, Component224(), {1, 'x'})))
)");
    EXPECT_HAS(r.out, "own\ttrue\t0\t0");
    // The boundary's span and position are read through the assigned shape, 20 and 2. The eight
    // numbers of the outline are x, z pairs and make 4 points.
    EXPECT_HAS(r.out, "assigned\t20\t2\t20\t4");
    EXPECT_HAS(r.out, "scored\ttrue\tfalse");
    // With its own shape back the boundary has span 0 again, and the far sample that scored true
    // before now scores false.
    EXPECT_HAS(r.out, "own again\t0\tfalse");
    EXPECT_HAS(r.out, "Component224 expected, got MatchContext");
    // The message counts single numbers, not points: element 2 is the 'x' in the place of the
    // first point's second coordinate.
    EXPECT_HAS(r.out, "coordinates expected, element 2 is not a number");
}

// Values the engine hands out under their own classes: each row prints what its script reads.
TEST_F(ScriptClassesRun, HandedOutValuesComeUnderTheirOwnClasses) {
    struct Row {
        const char* what;
        const char* code;      // a script expression
        const char* expected;  // what tostring gives of it
    };
    // The code text becomes the argument of tostring, so it must be one expression; a row that
    // needs statements wraps them in a function called on the spot. The what text goes between
    // single quotes in the script and must not contain one.
    const Row rows[] = {
        // The headless platform names no keyboard layout: the query gives the first kind.
        {"keyboard layout", "keyboard.layout():name()", "Qwerty"},
        {"keyboard layout kind", "rawequal(keyboard.layout(), KeyboardLayoutKind.Default)", "true"},
        {"layout kind number", "KeyboardLayoutKind.Qwertz:value()", "2"},
        // A progress record's definition set is a view of the record's own set, and keeps the
        // session it lives in alive.
        {"definition set", "getmetatable(MatchSession().progress.definitions) == DefinitionSet", "true"},
        {"definition set outlives its session",
         "(function() local d = MatchSession().progress.definitions collectgarbage() collectgarbage() "
         "return d:compare(d:clone()) end)()",
         "true"},
    };
    std::string script;
    // Builds one print line per row, so a single engine run serves the whole table. An uncaught
    // error in one row would also lose the lines of the rows after it.
    for (const Row& row : rows)
        script += std::string("print('") + row.what + "', tostring(" + row.code + "))\n";
    const EngineRun r = run_one_frame(script);
    // The tab after the name keeps "keyboard layout" from matching the line of "keyboard layout
    // kind", so rows may share a beginning as long as the full names differ.
    for (const Row& row : rows) EXPECT_HAS(r.out, std::string(row.what) + "\t" + row.expected);
}

}  // namespace
