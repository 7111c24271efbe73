// The engine running scripts that hand an owner, a system or a call a component table whose
// elements the engine reads as records holding pointers it follows, or writes numbers over: a
// target-track owner's actors and names, a model link system's anchors, models and link states, a
// placement's animation objects, a refinement's record references and plan, a prop list's poses,
// zone timers' stopwatches, a world's amounts, and byte copies listed before their tables were
// given the classes they copy into. Each row ends in a script error naming the record it expects
// before anything is dispatched (or, for what the engine finds by name, leaves the table alone);
// the owners and systems then run their frames over the tables they did take, and the run shuts
// down cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

constexpr const char* kPrelude = R"lua(
local list = EntityList() list:append(1)
local function table_of(stride, class)
  local t = ComponentTable.create(16, stride, 4)
  return t, t:insert(1, class)
end
local size = TargetTrackState():instance_size()
local states = table_of(size, TargetTrackState)
jobs = TargetTrackJobs(4)
jobs.states = states:as(TargetTrackState)
local fixed_actors = table_of(32, FixedName32)
fixed_actors:element(1, FixedName32).text = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'

-- An actor whose controller lies in script-filled memory, with one move whose item is zeros, so
-- that the kernel goes on to read the entity's name.
local function address(v) return tonumber(tostring(v):match('0x(%x+)'), 16) end
local function set_word(bits, first_bit, value)
  for b = 0, 63 do
    if value % 2 == 1 then bits:set(first_bit + b) end
    value = math.floor(value / 2)
  end
end
local function actors_over_script_memory()
  local memory = ComponentTable.create(16, 32, 128)
  for e = 0, 127 do memory:insert(e, Bitset256) end
  local base = address(memory:element(0, Bitset256))
  set_word(memory:element(0, Bitset256), 1, base - 80)  -- the ring's first move, its item at base + 512
  memory:element(6, Bitset256):set(33)                   -- the ring's count: 1
  local actors = ComponentTable.create(16, 32, 4)
  set_word(actors:insert(1, Bitset256), 1, base - 1080)  -- the controller, its ring at base
  return actors, memory
end
local named_jobs = TargetTrackJobs(4)
named_jobs.states = table_of(size, TargetTrackState):as(TargetTrackState)
named_jobs.registry = LookAtSettingsRegistry()
local names = table_of(64, TrackVectors)
names:element(1, TrackVectors).anchor = Float4ValueA(1, 2, 3, 4)  -- the name word: two floats

links = ModelLinkSystem()
local link_settings = table_of(LinkSettings():instance_size(), LinkSettings)
local floats, float = table_of(16, Float4ValueA)
float.x, float.y, float.z, float.w = 1, 2, 3, 4
local model_links = table_of(16, ModelLink)
local markers = MarkerPointJobs(4)
markers.markers = table_of(MarkerPoints():instance_size(), MarkerPoints):as(MarkerPoints)
local trails = NodeTrailJobs()
local zone = ZoneTimerSystem(ZoneSideList(), ZoneSideList(), table_of(8, Float2ValueA), table_of(8, Float2ValueA), model_links)
local world = EntityWorld()
world:add_table('amounts', 16, 16, 4)
world:insert('amounts', 1, ModelLink)
local bits = table_of(32, Bitset256)
bits:element(1, Bitset256):set(200)  -- a word a binding would follow
local placements, validity, options = EntityPlacementSet(), PlacementValidity(), PlacementOptions()
local function refine_inputs(plan, records)
  return {tables = {table_1 = plan, aux_2 = table_of(8, Int64Value), table_3 = table_of(8, Int64Value),
                    table_4 = table_of(8, Int64Value), table_5 = records, table_6 = table_of(4, FloatValue),
                    aux_3 = NameList()},
          state_input_e = OrderQueue(), state_input_g = OrderQueue(),
          more_tables = {aux_4 = table_of(8, Int64Value), aux_5 = table_of(8, Int64Value)}}
end
local record_refs, refs = table_of(24, Float6)
refs.value_3, refs.value_4, refs.value_5, refs.value_6 = 1, 2, 3, 4  -- the two record pointers
)lua";

const ScriptRow kRows[] = {
    // Records no script class makes: only an empty table is taken, and it stays empty.
    {"actors of text", "jobs.actors = fixed_actors", "table of ActorRecord expected"},
    {"an element given to the actors taken empty",
     "local t = ComponentTable.create(16, 32, 4) jobs.actors = t return t:insert(1, FixedName32)",
     "the table's elements are ActorRecord, and FixedName32 is neither"},
    {"a byte copy into the actors taken empty",
     "local t = ComponentTable.create(16, 32, 4) jobs.actors = t ComponentCopyList():add_raw(t, ComponentTable.create(16, 32, 4), 32)",
     "a table of ActorRecord holds more than numbers"},
    {"names read through a controller in script memory",
     "local actors, memory = actors_over_script_memory() pcall(function() named_jobs.actors = actors end) "
     "named_jobs.names = names named_jobs:update(list, 1 / 60, 1000, engine.jobs) named_jobs:wait()",
     "table of NameComponent64 expected"},
    {"empty actors and names", "jobs.actors = ComponentTable.create(16, 32, 4) jobs.names = ComponentTable.create(16, 64, 4) return 'taken'",
     nullptr, "taken"},
    {"anchors of floats",
     "links.anchors = floats links.primary_models = table_of(24, Float6) links.link_states = floats "
     "return links:run(link_settings, link_settings, link_settings, 0, 0, link_settings)",
     "table of LinkOwner expected"},
    {"models of floats", "links.primary_models = table_of(24, Float6)", "table of ModelHolder expected"},
    {"a placement's animation objects of script bytes",
     "placements:read_entities({entities = {{name = 'a', asset = 'run'}}}, {1}, {markers = bits, placement_validity = validity}, "
     "nil, {}, options, {})",
     "table of ModelBinding expected"},
    {"a placement's bounds over script bytes", "placements:bounds(bits)", "table of ModelBinding expected"},
    {"a refinement's record references of script bytes",
     "return make_order(1, nil, 500, refine_inputs(table_of(Component12528():instance_size(), Component12528), record_refs), "
     "{destination = Float2ValueA(3, 4)})",
     "refine: inputs key 'tables.table_5': table of RefineRecordRefs expected"},
    // Records of a script class: a table made as another class is no table of them.
    {"a refinement's plan of profiles",
     "return make_order(1, nil, 500, refine_inputs(table_of(ProfileTable():instance_size(), ProfileTable), "
     "ComponentTable.create(16, 24, 4)), {destination = Float2ValueA(3, 4)})",
     "table of Component12528 expected, got a table of ProfileTable"},
    {"a prop list's poses of floats", "ScenePropList():start(Int64Value(1000), {poses = floats}, engine.scene_model)",
     "table of ModelPoseRef expected, got a table of Float4ValueA"},
    // Numbers written by the engine land only where the table's class keeps numbers.
    {"stopwatches over model links", "zone:reset() trails.pose_table = model_links:as(ModelLink) trails:build(engine.jobs, list)",
     "ZoneTimerSystem's stopwatches: the table's elements are ModelLink, which holds more than numbers"},
    {"link states over model links",
     "local s = ModelLinkSystem() s.link_states = model_links return s:run(link_settings, link_settings, link_settings, 0, 0, link_settings)",
     "ModelLinkSystem's link_states: the table's elements are ModelLink"},
    {"a world's amounts of model links",
     "AddAmountCommand(1, 2):apply(world) local t = NodeTrailJobs() t.pose_table = world:table('amounts', ModelLink) "
     "t:build(engine.jobs, list) return 'built'",
     nullptr, "built"},
    // A copy listed before its tables were given classes copies only what the classes take then.
    {"a byte copy into what became a table of pose references",
     "local a, b = ComponentTable.create(16, 16, 4), ComponentTable.create(16, 16, 4) local c = ComponentCopyList() "
     "c:add_raw(b, a, a.byte_size) local v = a:insert(1, Float4ValueA) v.x, v.y, v.z, v.w = 1, 2, 3, 4 "
     "markers.poses = b:as(ModelPoseRef) c:run() markers:run(list, 0, engine.jobs, 1) markers:finish()",
     "ComponentCopyList's destination 1: its elements are ModelPoseRef, which holds more than numbers"},
    {"a table copy into what became a table of clip queues",
     "local a, b = ComponentTable.create(8, 72, 2), ComponentTable.create(8, 72, 2) local c = ComponentCopyList() "
     "c:add(b, a) a:insert(0, ObjectRefSet) local system = ClipQueueSystem() system.queues = b:as(ClipQueue) c:run() "
     "system:reset_all()",
     "ComponentCopyList's destination 1: its elements are ClipQueue"},
    {"a copy gives a table of no class the source's class at its run",
     "local a, b = ComponentTable.create(16, 16, 4), ComponentTable.create(16, 16, 4) local c = ComponentCopyList() "
     "c:add(b, a) a:insert(1, Float4ValueA) c:run() return b:as(ModelPoseRef)",
     "the table's elements are Float4ValueA, and ModelPoseRef is neither"},
};

TEST_F(EngineProgram, TablesOfScriptBytesAreNoRecordsTheEngineFollowsPointersOf) {
    std::string script = std::string(kPrelude) + script_rows_run(kRows) + R"lua(
-- Frames over what the owners and systems took.
function on_game_frame(frame, dt) jobs:update(list, dt, frame * 1000, engine.jobs) end
function on_frame(frame)
  jobs:wait()
  links:run(link_settings, link_settings, link_settings, 0, 0, link_settings)
  if frame == 3 then print('survived', jobs.actors.count, jobs.names.count) end
end
function on_stop() jobs = nil links = nil collectgarbage() end
)lua";
    write_file(dir_ + "/forged.lua", script);
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/forged.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kRows);
    EXPECT_HAS(r.out, "survived\t0\t0");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNoErrors);
}

}  // namespace
