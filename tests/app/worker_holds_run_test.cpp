// What a worker holds while a request or a job runs, and what scripts may do with it meanwhile: a
// user file read fills its buffer on a worker, a listing appends to its list, a reach search reads
// its parameters and inputs and writes a result, a job producer's jobs read and write their
// owner's tables. Every script route that would replace, read or
// write what the worker holds is refused until the request or the search has ended; what the
// worker never touches stays usable. The rows run while the work is in flight, in every frame
// until it ends, so under the thread checker they meet the worker. What frees a block a running
// task uses (a camera task's skeleton) waits for the task first.
#include <sched.h>

#include "tests/app/scene_files.h"
#include "tests/app/script_rows.h"

namespace {

constexpr const char kInUse[] = "the buffer is in use by a file request";
constexpr const char kListFilling[] = "the list is being filled by a file request";
constexpr const char kSearchPending[] = "a search is pending";

// The rows' script: `rows` is the table of row functions; run_rows(first, last) calls rows first
// to last (all by default) under pcall, printing each outcome the first time the row runs.
std::string rows_script(const std::string& row_functions) {
    return "local rows = {\n" + row_functions +
           "}\n"
           "local printed = {}\n"
           "local function run_rows(first, last)\n"
           "  for i = first or 1, last or #rows do\n"
           "    local ok, v = pcall(rows[i])\n"
           "    if not printed[i] then print(('row %d: %s %s'):format(i, ok and 'returned' or 'error', tostring(v))) end\n"
           "    printed[i] = true\n"
           "  end\n"
           "end\n";
}

class WorkerHolds : public EngineProgram {
protected:
    EngineRun run_script(const std::string& script, const char* frames = "600") {
        write_file(dir_ + "/holds.lua", script);
        return run({"--frames", frames, "--profile", dir_ + "/profile", dir_ + "/holds.lua"});
    }
};
class WorkerHoldsScene : public SceneRun {};

// Two reads of a 4 MiB user file. While the first fills `filled`, its size and text, the two
// writes that take it as their source and every other reader of it are refused, and so is a
// second read into it. While the second fills the buffer an AsyncReadTarget shares (`shared` is
// target.bytes), the three ways of replacing it are refused (set, the target's bytes, a
// file-service read that would deliver into it, in either order); a target that only waits for a
// file-service delivery can still be read. Once a read has ended its buffer holds the file and
// may be set again, for every value that shares it (its state says so before its handle is
// updated).
TEST_F(WorkerHolds, ABufferAUserFileReadFillsIsNeitherReplacedNorReadUntilTheReadEnds) {
    static const ScriptRow kRows[] = {
        // while the first read fills `filled`
        {"size", "return filled:size()", kInUse},
        {"text", "return filled:text()", kInUse},
        {"a file-service write of it", "return engine.files:write('copy.bin', filled)", kInUse},
        {"a user file write of it",
         "return store:write(user, descriptor('copy', 'data'), filled, nil, UserFileBytes(), true)", kInUse},
        {"a user file write with it as the previous bytes",
         "return store:write(user, descriptor('copy', 'data'), UserFileBytes('x'), filled, UserFileBytes(), true)",
         kInUse},
        {"a backup of it", "return store:backup(user, descriptor('copy', 'data'), filled)", kInUse},
        {"a target given it", "AsyncReadTarget().bytes = filled", kInUse},
        {"a second user file read into it", "return store:read(user, descriptor('held', 'data'), filled, nil, true)",
         kInUse},
        // while the second read fills `shared`, target's buffer
        {"set", "shared:set('x')", kInUse},
        {"the target's bytes", "target.bytes = UserFileBytes('x')", kInUse},
        {"a file-service read delivering into it", "engine.files:read('other.bin', target)", kInUse},
        {"a user file read into a target a file-service read delivers to",
         "return store:read(user, descriptor('held', 'data'), waiting.bytes, nil, false)", kInUse},
        {"the language read of the target", "return Languages.read(target)", kInUse},
        {"a target awaiting a delivery is read", "return waiting.bytes:size()", nullptr, "0"},
    };
    constexpr int kFirstReadRows = 8;
    const EngineRun r = run_script(std::string(R"(
local user, store = engine.user, engine.user_files
local function descriptor(folder, file) local d = UserFileDescriptor() d.folder, d.file = folder, file return d end
local size = 4 * 1024 * 1024
local payload = string.rep('0123456789abcdef', size / 16)
local write = store:write(user, descriptor('held', 'data'), UserFileBytes(payload), nil, UserFileBytes(), true)
local filled, target, waiting, shared = UserFileBytes(size), AsyncReadTarget(), AsyncReadTarget()
local read, phase, delivery
)") + rows_script(script_row_functions(kRows)) + R"(
function on_frame(frame)
  if write then
    if not write:update(0) then return end
    print('written', write:state())
    write = nil
    read, phase = store:read(user, descriptor('held', 'data'), filled, nil, false), 1
    return
  end
  if not read then return end
  local first, last = phase == 1 and 1 or )" + std::to_string(kFirstReadRows + 1) + R"(, phase == 1 and )" +
                                           std::to_string(kFirstReadRows) + R"( or #rows
  if read:state() == 1 or not printed[first] then run_rows(first, last) end
  if read:state() == 1 then return end
  -- A read whose state has ended gives its buffer back before its handle is updated.
  if phase == 1 then
    print('first read', read:state(), filled:size(), filled:text() == payload)
    read:update(0)
    target.bytes = UserFileBytes(size)
    shared = target.bytes
    delivery = engine.files:read('waiting.bin', waiting)
    read, phase = store:read(user, descriptor('held', 'data'), shared, nil, false), 2
    return
  end
  read:update(0)
  print('second read', read:state(), target.bytes:text() == payload)
  shared:set('done')
  print('set after', target.bytes:text())
  read = nil
  engine.stop()
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "written\t3");
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "first read\t3\t4194304\ttrue");
    EXPECT_HAS(r.out, "second read\t3\ttrue");
    EXPECT_HAS(r.out, "set after\tdone");
    EXPECT_FALSE(exists(dir_ + "/profile/files/copy.bin"));
    EXPECT_FALSE(exists(dir_ + "/profile/saves/game/copy"));
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

// A listing of 200 entry folders: while its job appends to the list every use of the list is
// refused, reads, reorders and the two size setters alike, and so is a second listing into it;
// once it has ended the list holds every entry and the sizes the job found.
TEST_F(WorkerHolds, AListFilledByAListingIsUsedOnlyAfterTheListing) {
    for (const char* folder : {"/profile", "/profile/saves", "/profile/saves/game"})
        ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
    for (int i = 0; i < 200; ++i) {
        char folder[64];
        std::snprintf(folder, sizeof folder, "/profile/saves/game/slot%03d", i);
        ASSERT_EQ(mkdir((dir_ + folder).c_str(), 0755), 0);
        write_file(dir_ + folder + "/game.usf", "12345678");
    }
    static const ScriptRow kRows[] = {
        {"count", "return l:count()", kListFilling},
        {"at", "return l:at(1)", kListFilling},
        {"find", "return l:find('slot000')", kListFilling},
        {"sort", "l:sort()", kListFilling},
        {"entries", "return l.entries", kListFilling},
        {"count without marker", "return l:count_without_marker()", kListFilling},
        {"remove", "l:remove(1)", kListFilling},
        {"next number", "return l.next_number", kListFilling},
        {"free KiB", "return l.free_kib", kListFilling},
        {"required KiB", "return l.required_kib", kListFilling},
        {"free KiB set", "l.free_kib = 5", kListFilling},
        {"required KiB set", "l.required_kib = 5", kListFilling},
        {"a second listing into it", "return engine.user_files:list(engine.user, d, 0, 1024, UserFileBytes(), l)",
         kListFilling},
    };
    const EngineRun r = run_script(std::string(R"(
local d = UserFileDescriptor() d.folder, d.file, d.max_size = 'slot', '', 4096
d:add_folder_part('')
local l = UserFileList()
local listing = engine.user_files:list(engine.user, d, 0, 1024, UserFileBytes(), l)
)") + rows_script(script_row_functions(kRows)) + R"(
function on_frame(frame)
  if not listing then return end
  if listing:state() == 1 or not printed[1] then run_rows() end
  if listing:state() == 1 then return end
  print('listed', listing:state(), l:count(), l.next_number, l.required_kib, l.free_kib > 5)
  l:sort() l.free_kib = 5
  print('after', #l.entries, l.free_kib)
  listing = nil
  engine.stop()
end
)");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "listed\t3\t200\t200\t4\ttrue");
    EXPECT_HAS(r.out, "after\t200\t5");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

// A reach search on the engine's job system, pending: every write of the search's own members and
// of the inputs it keeps (the travel profile, the input records, the speed table's set_speed) is
// refused; the inputs can still be read. The result the search was started with reads what it
// held before (no probes) until finish hands the search's result over (ten probes); then the
// inputs take writes again.
TEST_F(WorkerHolds, APendingSearchRefusesWritesAndHandsItsResultOverAtFinish) {
    static const struct {
        const char* object;
        const char* member;
        const char* value;
    } kSets[] = {
        {"s", "speed_threshold", "1"},
        {"s", "mode", "2"},
        {"s", "search_tick", "s.search_tick"},
        {"s", "point_0", "s.point_0"},
        {"s", "offset", "s.offset"},
        {"s", "profile", "TravelProfile()"},
        {"s", "speed_table", "nil"},
        {"s", "guide", "TargetPoint()"},
        {"profile", "judge", "2"},
        {"profile", "lead_time", "0.5"},
        {"profile", "slow_band", "profile.slow_band"},
        {"profile", "speed_index", "SpeedClass.walk"},
        {"profile", "name_1", "'walk'"},
        {"selector", "split_time", "1"},
        {"selector", "selector", "1"},
        {"request", "option", "1"},
    };
    std::vector<std::string> codes;
    for (const auto& set : kSets) codes.push_back(std::string(set.object) + "." + set.member + " = " + set.value);
    std::vector<ScriptRow> rows;
    for (size_t i = 0; i < codes.size(); ++i) rows.push_back({kSets[i].member, codes[i].c_str(), kSearchPending});
    rows.push_back({"set_speed", "speeds:set_speed(SpeedClass.jog, 5)", kSearchPending});
    rows.push_back({"an input is read", "return s.speed_table:speed(SpeedClass.jog)", nullptr, "20"});
    const EngineRun r = run_script(std::string(R"(
local s = ReachSearch()
s.search_tick = 1000 s.second_tick = 1500
local profile = TravelProfile() profile.speed_index = SpeedClass.jog s.profile = profile
local speeds = Component192() speeds:set_speed(SpeedClass.jog, 20) s.speed_table = speeds
local selector, request = Component1920(), Component1120()
s.selector_source = selector s.request_source = request
s.reference_motion = Component12528() s.mover_motion = Component12528()
s.guide = TargetPoint()
local result = ReachResult()
local function probes(r) local n = 0 for _ in pairs(r:active_steps()) do n = n + 1 end return n end
s:start(engine.jobs, result, MoverSnapshot())
)") + rows_script(script_row_functions(rows)) + R"(
run_rows()
print('pending', probes(result))
local finished = s:finish()
print('finished', rawequal(finished, result), probes(result))
profile.judge = 2 speeds:set_speed(SpeedClass.jog, 5) s.mode = 2
print('after', profile.judge, speeds:speed(SpeedClass.jog), s.mode)
)", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, rows);
    EXPECT_HAS(r.out, "pending\t0\n");
    EXPECT_HAS(r.out, "finished\ttrue\t10\n");
    EXPECT_HAS(r.out, "after\t2\t5\t2");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

// Target-track jobs dispatched through the job producer, not yet waited for: the owner's table
// member and the table the jobs write keep still (no swap, whose old table could be freed under
// the jobs; no element write, insert, remove or clear), and so do the elements through their
// property setters and writing methods, a copy list's run into or out of the table, and the
// profile table the jobs read through the owner's pointer (its set). The elements the jobs write
// are not read either (a member, a getter, a reading method, a marker element), while reads of
// what the jobs only read, and of the table's own members, stay open and a table no job holds
// takes an insert. A second owner given the same states (or markers) table is
// refused its update (two workers would write the elements), naming the element; one that only
// shares the profiles with the running jobs runs. The same holds for what a call reads or writes
// through its other arguments: an element's target handed to a state nothing holds (its copy reads
// the held slot), a world's insert into a table the jobs hold, a command or rule over that world's
// tables; for an element of a small table the jobs read made as a tag mask (its writing methods);
// and for systems whose own calls change or read the tables they keep (zone timers, model links);
// each refusal names the held object. Once the jobs are waited for every one of these takes its write
// again and the copies read what the jobs left. A camera rig's scheduled task holds the positions
// it reads until it is released.
TEST_F(WorkerHolds, AProducersRunningJobsHoldTheirOwnersTablesUntilWaitedFor) {
    constexpr const char* kHeld = "jobs are running on it";
    static const ScriptRow kRows[] = {
        {"the table member", "jobs.states = fresh:as(TargetTrackState)", kHeld},
        {"an element's member", "tracks:element(1, TargetTrackState).heading = 5", kHeld},
        {"insert", "return tracks:insert(3, TargetTrackState)", kHeld},
        {"a world's table's insert", "return world_states:insert(3, TargetTrackState)", "ComponentTable: jobs are running on it"},
        {"the world's insert into that table", "return world:insert('states', 3, TargetTrackState)",
         "EntityWorld's table 'states': jobs are running on it"},
        {"a command applied to that world", "AddAmountCommand(1, 2):apply(world)", "EntityWorld's tables: jobs are running on it"},
        {"a rule tested over that world", "return EntityFlagRule():test(world)", "EntityWorld's tables: jobs are running on it"},
        {"a command applied to a world nothing holds", "return AddAmountCommand(1, 2):apply(EntityWorld())", nullptr, "nil"},
        {"remove", "return tracks:remove(2)", kHeld},
        {"clear", "tracks:clear()", kHeld},
        {"an element's reset", "tracks:element(1, TargetTrackState):reset()", kHeld},
        {"an element's target setter", "tracks:element(1, TargetTrackState).target0 = SmoothingParams()", kHeld},
        {"an element's target given to a state nothing holds", "loose.target0 = held_target",
         "SmoothingParams: jobs are running on it"},
        {"an element's target's setPoint", "target:setPoint(Float4ValueA(1, 2, 3, 0))", kHeld},
        {"a copy into the table", "into:run()", "ComponentCopyList's destination 1: jobs are running on it"},
        {"a copy out of the table", "out_of:run()", "ComponentCopyList's source 1: jobs are running on it"},
        {"the profiles' set", "return profiles:set(2, 1, Float4ValueA())", kHeld},
        {"the profiles are read", "return profiles.count", nullptr, "1"},
        {"an element's member is read", "return tracks:element(1, TargetTrackState).flag0", kHeld},
        {"an element's getter", "return tracks:element(1, TargetTrackState).target0", kHeld},
        {"an element's target's scalar", "return target:scalar()", kHeld},
        {"an element's target's member", "return target.rateA", kHeld},
        {"a marker element's member", "return markers:element(1, MarkerPoints).joint", "MarkerPoints: jobs are running on it"},
        {"the table's own member is read", "return tracks.count", nullptr, "2"},
        {"a getter of a table no job holds", "return spare:element(1, TargetTrackState).target0", nullptr, "nil"},
        {"a table no job holds", "return fresh:insert(3, TargetTrackState) ~= nil", nullptr, "true"},
        {"a second owner's update over the table", "other:update(list, 1 / 60, 1000, engine.jobs)",
         "TargetTrackJobs's states, entity 1: jobs are running on it"},
        {"a second owner's run over the markers", "second_markers:run(list, 0, engine.jobs, 1)",
         "MarkerPointJobs's markers, entity 1: jobs are running on it"},
        {"a second owner sharing only the profiles",
         "third:update(list, 1 / 60, 1000, engine.jobs) third:wait() return spare.count", nullptr, "2"},
        {"a camera task's positions", "return positions:insert(2, Float4ValueA)", "its camera task is running"},
        {"a camera task's position", "positions:element(1, Float4ValueA).x = 1", "its camera task is running"},
        {"a copy into a camera task's positions", "into_positions:run()",
         "ComponentCopyList's destination 1: its camera task is running"},
        {"a camera task's position is read", "return positions:element(1, Float4ValueA).x", nullptr, "0"},
        // An element of a 16-byte table the jobs read, made as a tag mask: its writing methods and
        // a call writing into it are refused, its reads run.
        {"a tag mask the jobs read, set", "smalls:element(1, Mask128):set(3)", "Mask128: jobs are running on it"},
        {"a tag mask the jobs read, given names", "TagRegistry.names_to_mask(smalls:element(1, Mask128), {})",
         "Mask128: jobs are running on it"},
        {"a tag mask the jobs read, read", "return smalls:element(1, Mask128):has(3)", nullptr, "false"},
        // Systems that keep tables and read or change their elements in their own calls: refused
        // over a table the jobs hold, naming it; over tables no job holds they run.
        {"a zone timer system's reset of stopwatches in the table", "zone:reset()",
         "ZoneTimerSystem's stopwatches: jobs are running on it"},
        {"a zone timer system's update reading positions in the table",
         "zone_over_positions:update(1, context, context, 5)",
         "ZoneTimerSystem's positions: jobs are running on it"},
        {"a zone timer system over tables no job holds",
         "loose_zone:update(1, context, context, 5) return watches:element(1, Stopwatch).start_us:to_string()", nullptr,
         "5"},
        {"a model link system's run writing link states in the table",
         "links:run(spare, spare, spare, 0, 0, link_settings)",
         "ModelLinkSystem's link_states: jobs are running on it"},
        // Anchors hold the owners' pointers, which no script class makes: no table of states is one.
        {"a model link system given the table as its anchors", "anchor_links.anchors = tracks",
         "table of LinkOwner expected"},
        {"a model link system over tables no job holds",
         "return ModelLinkSystem():run(spare, spare, spare, 0, 0, link_settings)",
         nullptr, "nil"},
    };
    const EngineRun r = run_script(std::string(R"(
local size = TargetTrackState():instance_size()
local tracks, fresh = ComponentTable.create(16, size, 8), ComponentTable.create(16, size, 8)
local spare = ComponentTable.create(16, size, 8)
for e = 1, 2 do tracks:insert(e, TargetTrackState) fresh:insert(e, TargetTrackState) spare:insert(e, TargetTrackState) end
tracks:element(1, TargetTrackState).target0 = SmoothingParams()
local target = tracks:element(1, TargetTrackState).target0
tracks:element(2, TargetTrackState).target0 = SmoothingParams()
local held_target, loose = tracks:element(2, TargetTrackState).target0, TargetTrackState()
held_target:setScalar(4)
local world = EntityWorld()
world:add_table('states', 16, size, 8)
for e = 1, 2 do world:insert('states', e, TargetTrackState) end
local world_states = world:table('states', TargetTrackState)
local world_jobs = TargetTrackJobs(4)
world_jobs.states = world_states
local profiles = ProfileTable()
profiles:set(1, 2, Float4ValueA())
local into, out_of = ComponentCopyList(), ComponentCopyList()
into:add(tracks, fresh) out_of:add(fresh, tracks)
local jobs, other, third = TargetTrackJobs(4), TargetTrackJobs(4), TargetTrackJobs(4)
jobs.states = tracks:as(TargetTrackState) jobs.profiles = profiles
other.states = tracks:as(TargetTrackState)
third.states = spare:as(TargetTrackState) third.profiles = profiles
local list = EntityList() list:append(1) list:append(2)
local smalls = ComponentTable.create(16, 16, 8)
smalls:insert(1, Mask128)
jobs.smalls = smalls
local zone_side = ZoneSideList() zone_side:add(1)
local stamps, watches = ComponentTable.create(16, 16, 8), ComponentTable.create(16, 16, 8)
local zone_positions, extents = ComponentTable.create(4, 8, 8), ComponentTable.create(4, 8, 8)
zone_positions:insert(1, Float2ValueA).x = 6
local extent = extents:insert(1, Float2ValueA) extent.x, extent.y = 4, 6
watches:insert(1, Stopwatch) stamps:insert(1, Stopwatch)
local zone = ZoneTimerSystem(zone_side, ZoneSideList(), extents, zone_positions, tracks)
local zone_over_positions = ZoneTimerSystem(zone_side, ZoneSideList(), extents, tracks, stamps)
local loose_zone = ZoneTimerSystem(zone_side, ZoneSideList(), extents, zone_positions, watches)
local context = MatchContext() context:set_number('zone_excluded', 99)
local link_settings = ComponentTable.create(16, LinkSettings():instance_size(), 8)
local links, anchor_links = ModelLinkSystem(), ModelLinkSystem()
links.link_states = tracks
jobs:update(list, 1 / 60, 1000, engine.jobs)
world_jobs:update(list, 1 / 60, 1000, engine.jobs)
local markers = ComponentTable.create(16, MarkerPoints():instance_size(), 8)
for e = 1, 2 do markers:insert(e, MarkerPoints) end
local first_markers, second_markers = MarkerPointJobs(4), MarkerPointJobs(4)
first_markers.markers = markers:as(MarkerPoints) second_markers.markers = markers:as(MarkerPoints)
first_markers:run(list, 0, engine.jobs, 1)
local positions, copied = ComponentTable.create(16, 16, 8), ComponentTable.create(16, 16, 8)
positions:insert(1, Float4ValueA)
local into_positions = ComponentCopyList() into_positions:add(positions, copied)
local rig = JointCameraRig()
rig:schedule(engine.jobs, engine.scene_view, nil, positions, false, Float4ValueA())
)") + rows_script(script_row_functions(kRows)) + R"(
run_rows()
rig:release()
positions:element(1, Float4ValueA).x = 2
print('released', positions:insert(2, Float4ValueA) ~= nil, positions:element(1, Float4ValueA).x)
jobs:wait()
world_jobs:wait()
loose.target0 = held_target
print('arguments', loose.target0:scalar(), world:insert('states', 3, TargetTrackState), world_states.count)
local mask = smalls:element(1, Mask128)
mask:set(3)
zone_over_positions:update(1, context, context, 5)
print('kept tables', mask:has(3), mask:count(),
      pcall(anchor_links.run, anchor_links, spare, spare, spare, 0, 0, link_settings))
first_markers:finish()
print('read', tracks:element(1, TargetTrackState).flag0, tracks:element(1, TargetTrackState).target0,
      target:scalar(), target.rateA ~= nil, markers:element(1, MarkerPoints).joint ~= nil)
tracks:element(1, TargetTrackState).heading = 7
local state = tracks:element(1, TargetTrackState)
state:reset() state.target1 = SmoothingParams() state.target1:setScalar(3)
print('set', profiles:set(2, 1, Float4ValueA()), profiles.count, state.target1:scalar())
other:update(list, 1 / 60, 1000, engine.jobs) other:wait()
second_markers:run(list, 0, engine.jobs, 1) second_markers:finish()
print('markers', markers:element(1, MarkerPoints).joint == markers:element(2, MarkerPoints).joint)
into:run()
jobs.states = fresh:as(TargetTrackState)
print('after', tracks:element(1, TargetTrackState).heading, tracks.count, fresh.count)
)", "1");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "released\ttrue\t2");
    EXPECT_HAS(r.out, "read\tfalse\tnil\t0\ttrue\ttrue");
    EXPECT_HAS(r.out, "set\ttrue\t2\t3");
    EXPECT_HAS(r.out, "markers\ttrue");
    EXPECT_HAS(r.out, "after\t0\t3\t3");
    EXPECT_HAS(r.out, "arguments\t4\ttrue\t3");
    EXPECT_HAS(r.out, "kept tables\ttrue\t1\ttrue");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

// A camera rig's task on a placed model's skeleton and the scene view's camera slot, scheduled and
// not yet released: the skeleton the task turns takes no write through its member, its property
// setters or its writing methods, nor a read through them or its reading methods, and a second rig
// onto the skeleton or onto the same camera slot is not scheduled. What reaches the skeleton or the
// positions the task reads through a call's arguments is refused the same way, naming the held
// object: a second rig's attach and a joint collection reading the skeleton, a joint handle of a
// joint below the turned one (its reads, its writes), a look-at rig's frame over the skeleton, and
// calls writing into a position the task reads (a lookup's weights, a camera's unprojection, a
// mirror in place), while the same calls into the script's own values run; a second rig's refusal
// names the skeleton or the camera slot. Scheduled again over positions made as tag masks, the
// mask the task reads takes none of its writing methods, nor a zone timer system's reset of the
// masks as its stopwatches. Once the task is
// released the skeleton takes its reads and writes, the handles and outputs theirs, and the second
// rig its schedule.
TEST_F(WorkerHoldsScene, ACameraTasksSkeletonAndCameraSlotTakeNoOtherWriterUntilReleased) {
    constexpr const char* kRunning = "its camera task is running";
    constexpr const char* kThroughHandle = "JointHandle's Pose: its camera task is running";
    static const ScriptRow kRows[] = {
        {"enabled", "pose.enabled = false", kRunning},
        {"root_scale", "pose.root_scale = Float4ValueA(2, 2, 2, 0)", kRunning},
        {"name", "pose.name = 'turned'", kRunning},
        {"set_user_flag", "pose:set_user_flag(true)", kRunning},
        {"update_world_transforms", "pose:update_world_transforms()", kRunning},
        {"set_parent", "pose:set_parent(1, pose, 0)", kRunning},
        {"find_joint", "return pose:find_joint('root')", kRunning},
        {"world_matrix", "return pose:world_matrix(0)", kRunning},
        {"get_user_flag", "return pose:get_user_flag()", kRunning},
        {"the enabled member is read", "return pose.enabled", kRunning},
        {"the name is read", "return pose.name", kRunning},
        {"a second rig on the skeleton", "second:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA())",
         "JointCameraRig's Pose: its camera task is running"},
        {"a second rig attached to the skeleton", "JointCameraRig():attach(nil, pose, JointCameraSettings(), 1, Float4ValueA())",
         "Pose: its camera task is running"},
        {"its joints collected", "return Polygon4():collect_numbered_joints(pose, 'cam', {})", "Pose: its camera task is running"},
        {"a joint handle's get_position", "return cam:get_position()", kThroughHandle},
        {"a joint handle's world_transform", "return cam:world_transform()", kThroughHandle},
        {"a joint handle's set_position", "cam:set_position(Float4ValueA(1, 2, 3, 0))", kThroughHandle},
        {"a joint handle's rotation setter", "cam.rotation = Float4ValueA(0, 0, 0, 1)", kThroughHandle},
        {"the position the task reads", "focus.x = 1", "Float4ValueA: its camera task is running"},
        {"weights written into the position the task reads", "return look:weights(Vec2(1, 2), {}, nil, focus)",
         "Float4ValueA: its camera task is running"},
        {"weights written into a value of the script's own",
         "local out = Float4ValueA() look:weights(Vec2(1, 2), {}, nil, out) return out.y", nullptr, "2"},
        {"a camera's unprojection into the position the task reads",
         "OrbitCamera():unproject(Float2ValueA(64, 64), Float2ValueA(1, 1), focus, Float4ValueA())",
         "Float4ValueA: its camera task is running"},
        {"the position the task reads mirrored in place", "return Sides.mirror(true, focus)",
         "Float4ValueA: its camera task is running"},
        {"a look-at rig's frame over the skeleton", "LookAtRig():update(pose, 1 / 60)", "Pose: its camera task is running"},
        {"a second rig on the camera slot",
         "JointCameraRig():schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA())",
         "JointCameraRig's camera slot: its camera task is running"},
        // The rig scheduled again over positions made as tag masks: the task reads the focus
        // entity's mask, which takes no write meanwhile.
        {"a tag mask the task reads, set", "mask:set(3)", "Mask128: its camera task is running"},
        {"a tag mask the task reads, cleared", "mask:clear()", "Mask128: its camera task is running"},
        {"a tag mask the task reads, assigned", "mask:assign(Mask128())", "Mask128: its camera task is running"},
        {"a tag mask the task reads, given names", "TagRegistry.names_to_mask(mask, {})",
         "Mask128: its camera task is running"},
        {"a tag mask the task reads, read", "return mask:has(3)", nullptr, "false"},
        {"a tag mask of the script's own", "local m = Mask128() m:set(3) return m:has(3)", nullptr, "true"},
        {"a zone timer system's reset of stopwatches in the positions the task reads",
         "ZoneTimerSystem(ZoneSideList(), ZoneSideList(), zone_extents, zone_extents, masks):reset()",
         "ZoneTimerSystem's stopwatches: its camera task is running"},
    };
    constexpr int kMaskRows = 7;
    write_data("models/skinned.mdl", camera_rig_model({{"cam_0", 7, {0, 0.1f, 0}}}));
    const EngineRun r = run_script(std::string(R"(
local props = ScenePropList()
props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, engine.scene_model,
           engine.assets, '')
props:start(Int64Value(1000), {}, engine.scene_model)
local pose, cam, mask, masks
local zone_extents = ComponentTable.create(4, 8, 8)
local rig, second = JointCameraRig(), JointCameraRig()
local positions = ComponentTable.create(16, 16, 8)
positions:insert(1, Float4ValueA)
local focus = positions:element(1, Float4ValueA)
local look = DelaunayLookup2D()
look:build({{x = 0, y = 0}, {x = 10, y = 0}, {x = 0, y = 10}})
)") + rows_script(script_row_functions(kRows)) + R"(
local phase = 1
function on_frame(frame)
  if phase == 2 then
    -- The next frame: the rig again, over positions made as tag masks.
    masks = ComponentTable.create(16, 16, 8)
    mask = masks:insert(1, Mask128)
    rig:schedule(engine.jobs, engine.scene_view, nil, masks, false, Float4ValueA())
    run_rows(#rows - )" + std::to_string(kMaskRows - 1) + R"()
    rig:release()
    mask:set(5)
    print('masks', mask:has(5), mask:count())
    phase = 3
    engine.stop()
  end
  if phase ~= 1 then return end
  engine.scene_model:for_each_joint(function(name, p) pose = p end)
  if not pose then return end
  rig:attach(nil, pose, JointCameraSettings(), 1, Float4ValueA())
  rig:set_focus(1, 1)
  second:attach(nil, pose, JointCameraSettings(), 1, Float4ValueA())
  local handles = {}
  Polygon4():collect_numbered_joints(pose, 'cam', handles)
  cam = handles[1]
  rig:schedule(engine.jobs, engine.scene_view, nil, positions, false, Float4ValueA())
  run_rows(1, #rows - )" + std::to_string(kMaskRows) + R"()
  rig:release()
  cam:set_position(Float4ValueA(1, 2, 3, 0))
  local collected, j = {}, pose:find_joint('cam_0')
  Polygon4():collect_numbered_joints(pose, 'cam', collected)
  look:weights(Vec2(1, 2), {}, nil, focus)
  Sides.mirror(true, focus)
  print('arguments', #collected, pose:local_matrix(j):get(3, 0), pose:local_matrix(j):get(3, 2), focus.x, focus.y)
  pose.root_scale = Float4ValueA(2, 2, 2, 0) pose.name = 'turned' pose:set_user_flag(true) pose:update_world_transforms()
  second:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA())
  second:release()
  print('released', pose.name, pose:get_user_flag(), pose:find_joint('root'), pose.enabled, pose:world_matrix(0) ~= nil)
  phase = 2
end
function on_stop() props:release(engine.scene_model, engine.assets) props = nil collectgarbage() end
)", "600");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "released\tturned\ttrue\t0\ttrue\ttrue");
    EXPECT_HAS(r.out, "arguments\t1\t1\t3\t-1\t2");
    EXPECT_HAS(r.out, "masks\ttrue\t1");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

}  // namespace

// A camera rig's task scheduled on a placed model's skeleton, and the skeleton freed at once by what
// owns it, while the task may still be running on a worker: each way of freeing it waits for the
// task first and lets it go, so the task never turns freed memory; the rig then has no task and a
// new schedule is refused, its skeleton destroyed. (Every thread of the engine shares one processor
// here, so the worker has not run the task when the free comes.)
TEST_F(WorkerHoldsScene, ARunningCameraTaskIsWaitedForByWhatFreesItsSkeleton) {
    const struct {
        const char* what;
        const char* place;  // sets `owner` to what holds the skeleton
        const char* free;   // frees it through `owner`
    } rows[] = {
        {"a prop list released", "owner = place()", "owner:release(model, assets)"},
        {"a prop list loaded again", "owner = place()",
         "owner:load(EntityPlacementSet(), {{name = 'prop'}}, {}, nil, nil, engine.scene_host, model, assets, '')"},
        {"a setup scene released", "owner = setup_scene()", "owner:release()"},
        {"a setup scene dropped and collected", "owner = setup_scene()", "owner = nil collectgarbage() collectgarbage()"},
    };
    write_data("models/skinned.mdl", skinned_triangle_model());
    write_data("setup/main_body", skinned_triangle_model());
    cpu_set_t all, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &one);
            break;
        }
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        const EngineRun r = run_script(std::string(R"(
local model, assets = engine.scene_model, engine.assets
local grid_set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'stand',
  {kinds = {base = {{name = 'alpha', model = 'base', width = 4, height = 4, variants = {}}}}}, 3, false)
function place()
  local props = ScenePropList()
  props:load(EntityPlacementSet(), {{name = 'models/skinned.mdl'}}, {}, nil, nil, engine.scene_host, model, assets, '')
  props:start(Int64Value(1000), {}, model)
  return props
end
function setup_scene()
  local scene = SetupScene(engine.scene, nil, nil, grid_set.cell_grid, nil, nil, nil, nil, nil)
  scene:load(engine.scene, engine.services, model, SetupGraph())
  return scene
end
)") + row.place + R"(
local rig, freed = JointCameraRig(), nil
function on_frame(frame)
  if not freed then
    local pose
    model:for_each_joint(function(_, p) pose = pose or p end)
    if not pose then return end
    rig:attach(nil, pose, JointCameraSettings(), 0.25, Float4ValueA(0, 1, 5, 0))
    rig:schedule(engine.jobs, engine.scene_view, nil, nil, false, Float4ValueA(0, 0, 0, 0))
    )" + row.free + R"(
    freed = frame
    print('task after the free: ' .. tostring(rig:task()))
  elseif frame == freed + 2 then
    print('schedule: ' .. select(2, pcall(rig.schedule, rig, engine.jobs, engine.scene_view, nil, nil, false,
                                            Float4ValueA(0, 0, 0, 0))))
    print('survived')
    engine.stop()
  end
end
)", "20");
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "task after the free: nil");
        EXPECT_HAS(r.out, "schedule: JointCameraRig: its Pose has been destroyed");
        EXPECT_HAS(r.out, "survived");
        EXPECT_SHUTDOWN(r, kCleanShutdown);
    }
}
