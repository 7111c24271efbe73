// Elements a container hands a script (an entry of a list, a record of a career, a node of a setup
// graph, a slot's graph, a document's stream, a row's texts, a node's drawing context) used after
// their container freed, moved or dropped them. Each value is taken in the first frame, its
// container cleared, loaded, assigned, released or collected in the second, and the value used in
// the third: it reads as destroyed (a script error naming its class), or as what the container
// holds now, or it kept what it points into alive; never what freed memory holds (under the address
// checker a read of freed memory ends the run). The run then shuts down cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

// Lua locals the rows call by name. sweep collects six times because a finalizer runs in one cycle
// and what it lets go can only be freed in a later one, so a chain of owners needs several.
// team_with_alternatives finds its record by the eight bytes of ids 5001 and 5002 (5001 packs as
// 137, 19, 0, 0). With the 1-based find result in at, sub(1, at + 1127) keeps record bytes 0 to
// 1127, le32(2) replaces 1128 to 1131, and sub(at + 1132) resumes at 1132, so the length stays the
// same. A changed record layout needs new offsets here.
constexpr const char kPreamble[] = R"lua(
local function sweep() for _ = 1, 6 do collectgarbage() end end
local env = engine.ui_environment
local function all_entries()
  local f = UiEntryFilter()
  f.filter_value = -1
  return f
end
local function new_career()
  local c = CareerDatabase()
  c:add_team(engine.teams:find_team(12))
  return c
end
-- A career's custom team with two alternatives: built-in team 12 saved, its alternatives' count
-- (bytes 1128 to 1131 of the record) set to 2 in the saved bytes, and loaded into a second career,
-- which only the team returned refers to.
local function le32(v)
  return string.char(v % 256, math.floor(v / 256) % 256, math.floor(v / 65536) % 256, math.floor(v / 16777216) % 256)
end
local function team_with_alternatives()
  local saved = new_career()
  local team = saved.teams:team(1)
  team.id, team.second_id = 5001, 5002
  local bytes = saved:save()
  local at = assert(bytes:find(le32(5001) .. le32(5002), 1, true))
  local career = CareerDatabase()
  assert(career:load(bytes:sub(1, at + 1127) .. le32(2) .. bytes:sub(at + 1132)))
  return career.teams:team(1)
end
-- A graph with one group: the working graph of a setup workspace loaded from one group template,
-- copied into a graph of the script's own.
local function graph_with_group()
  local slot_lists = {}
  for l = 0, 3 do
    local inner = {}
    for k = 1, 5 do inner[k] = {variant = k % 3, angle = 10 * k, key_number = 100 + l * 5 + k} end
    slot_lists[l + 1] = inner
  end
  local function colour(r, g, b) return {r = r, g = g, b = b} end
  local a, b = {}, {}
  for s = 1, 20 do
    a[s] = {key_number_b = 200 + s, position = {0, 0, 0}}
    b[s] = {kind = DescKind.stand, mode = 0, attachment_kind = 1, fitting_kind = DescFitting.rail, fitting_style = 3,
            extra_kind = 2, finish_kind = 1, part_count = 2, part_variants = {4, 5}, part_variants_b = {6, 7},
            step_count = 0, step = Float4ValueA(0, 0, 0, 0), link_index = 3, attachment_variant = 8, param_d = 9,
            param_e = 10, param_a = 11, colours_0 = {colour(1, 2, 3), colour(4, 5, 6)},
            colours_1 = {colour(7, 8, 9), colour(10, 11, 12)}, colours_2 = {colour(13, 14, 15), colour(16, 17, 30)},
            colours_3 = {colour(19, 20, 21), colour(22, 23, 24)}}
  end
  local templates = {slot_lists = slot_lists, a_tables = {Arc = a}, b_tables = {Choice4 = b},
                     templates = {{kind_a = SetupGroupChoiceA.Arc, kind_b = SetupGroupChoiceB.Choice4}}}
  local ws = SetupWorkspace(0, engine.model_loader, 0, engine.resources, 0, 0, 0, 0, 0, 0, 0)
  ws:load_graph(SetupGraph(), {}, {slots = {}, textures_a = {}, textures_b = {}}, {}, {{}, {}, {}, {}}, templates)
  ws:update(Float4ValueA(0, 0, 0, 0), nil, nil, 0.1, false, false)
  local g = SetupGraph()
  g:assign(ws:working_graph())
  assert(g:group_count() == 1, 'the workspace made no group')
  return g
end
local function library_slot_graph(s)
  s.lib = GraphLibrary()
  s.id = s.lib:add_copy(GraphSlot())
  s.graph = s.lib:find_slot(s.id):graph()
end
local function track_with_item()
  local t = FrameTrack()
  t:push(5, 'item')
  return t
end
)lua";

// A row reads: label, code for the three frames in turn, expected error, expected text (with
// nullptr as the error). What must outlive its frame goes into s; a container left in a Lua local
// is out of reach once its step ends, which is how the "dropped and collected" rows let sweep()
// take it. Storing such a container in s would make the row pass without testing anything.
// Position-bound values follow the index: after 64 inserts at 1, texts taken from row 1 read
// 'inserted', while the old row, now at 65, still reads 'first'.
const FrameRow kElementRows[] = {
    // An entry list's entries go with its clear, its next load and its disposal.
    {"an entry list's entry read after the list's clear",
     "s.l = UiEntryList(env) s.e = s.l:add_textured_entry(7, '', 'a', 'b', 'c', 'd')", "s.l:clear()",
     "return s.e.line_1", "UiEntryListItem: object has been destroyed"},
    {"an entry list's entry read after the list loaded other entries",
     "s.l = UiEntryList(env) s.l:load_entries(all_entries(), {{filter_value = 1, line_1 = 'a'}}) s.e = s.l:entry_at(1)",
     "s.l:load_entries(all_entries(), {{filter_value = 2, line_1 = 'b'}})", "return s.e.id",
     "UiEntryListItem: object has been destroyed"},
    {"an entry list's selected entry read after the list's disposal",
     "s.l = UiEntryList(env) s.l:load_entries(all_entries(), {{filter_value = 1, line_1 = 'a'}}) "
     "s.e = s.l:selected_item()",
     "s.l:dispose()", "return s.e.line_1", "UiEntryListItem: object has been destroyed"},
    {"an entry list's selected entry kept past the list dropped and collected",
     "local l = UiEntryList(env) l:load_entries(all_entries(), {{filter_value = 1, line_1 = 'kept'}}) "
     "s.e = l:selected_entry_or_none()",
     "sweep()", "return s.e.line_1", nullptr, "kept"},
    // A career's records keep the career.
    {"a career's team read after the career was dropped and collected",
     "s.t = new_career().teams:team(1) s.name = s.t.name", "sweep()", "return tostring(s.t.name == s.name)", nullptr,
     "true"},
    {"a career's list read after the career was dropped and collected", "s.v = new_career().teams", "sweep()",
     "return s.v.count", nullptr, "1"},
    {"a team's alternative read after its career was dropped and collected",
     "s.e = MatchRulesScript.team_entry_for_format(MatchRules(), team_with_alternatives())", "sweep()",
     "return math.type and math.type(s.e:word(1)) or type(s.e:word(1))", nullptr, "number"},
    // A setup graph's nodes go with its assign, its copy of another graph's nodes or its collection.
    {"an item a setup graph took written after the graph's assign",
     "s.g = SetupGraph() s.i = SetupItem() s.g:add_item(s.i)", "s.g:assign(SetupGraph())",
     "s.i:set_triple(1, Byte3(1, 2, 3))", "SetupItem has been destroyed"},
    {"a setup graph's item written after the graph copied another graph's nodes",
     "s.g = SetupGraph() s.g:add_item(SetupItem()) s.i = s.g:item_at(0)", "s.g:copy_nodes_from(SetupGraph())",
     "s.i:set_triple(1, Byte3(1, 2, 3))", "SetupItem has been destroyed"},
    {"an item a setup graph took written after the graph was dropped and collected",
     "local g = SetupGraph() s.i = SetupItem() g:add_item(s.i)", "sweep()",
     "s.i:set_triple(1, Byte3(1, 2, 3)) return s.i:to_table().triple_0.g", nullptr, "2"},
    {"an item a setup graph gave back written after the graph's assign",
     "s.g = SetupGraph() s.i = SetupItem() s.g:add_item(s.i) s.g:remove_item(s.i)", "s.g:assign(SetupGraph()) sweep()",
     "s.i:set_triple(1, Byte3(1, 2, 3)) return s.i:to_table().triple_0.b", nullptr, "3"},
    {"a setup graph's group read after the graph's assign", "s.g = graph_with_group() s.group = s.g:group_at(1)",
     "s.g:assign(SetupGraph())", "return s.group.index", "SetupGroup has been destroyed"},
    {"a setup group's description read after the graph copied another graph's nodes",
     "s.g = graph_with_group() s.d = s.g:group_at(1):description(0)", "s.g:copy_nodes_from(SetupGraph())",
     "return s.d:word(1)", "InteractiveObjectDesc has been destroyed"},
    {"a setup group's frame read after the graph's assign",
     "s.g = graph_with_group() s.frame = s.g:group_at(1).frame", "s.g:assign(SetupGraph())", "return s.frame.setting_a",
     "has been destroyed"},
    {"a setup group read after its graph was dropped and collected", "s.group = graph_with_group():group_at(1)",
     "sweep()", "return s.group.index", nullptr, "0"},
    // A slot's graph goes with the slot.
    {"a library slot's graph read after the library removed the slot", "library_slot_graph(s)", "s.lib:remove(s.id)",
     "return s.graph:item_count()", "SetupGraph has been destroyed"},
    {"a library slot's graph written after the library's clear", "library_slot_graph(s)", "s.lib:clear()",
     "s.graph.tag = 3", "SetupGraph: object has been destroyed"},
    {"a library slot's graph read after the library's close", "library_slot_graph(s)", "s.lib:close()",
     "return s.graph:group_count()", "SetupGraph has been destroyed"},
    {"a script slot's graph read after the slot was dropped and collected", "s.graph = GraphSlot():graph()", "sweep()",
     "return s.graph:item_count()", nullptr, "0"},
    // A recording set keeps the tracks of the pair assigned to it.
    {"a recording set's tracks captured after the pair assigned to them was dropped and collected",
     "s.set = RecordingSet(engine.services) local p = TrackPair() p:set(TrackSlot.first, track_with_item()) "
     "s.set.tracks = p",
     "sweep()", "s.set:capture(Recording(engine.services, false), 0, 100) return s.set.tracks:get(TrackSlot.first).count",
     nullptr, "1"},
    {"a recording set's tracks copied from another set's read after that set was dropped and collected",
     "s.set = RecordingSet(engine.services) local other = RecordingSet(engine.services) "
     "other.tracks:set(TrackSlot.second, track_with_item()) s.set.tracks = other.tracks",
     "sweep()", "return s.set.tracks:get(TrackSlot.second):tick(1)", nullptr, "5"},
    // A scanner's recording goes with its bank.
    {"a scanner run over a recording its bank released",
     "s.bank = TrialBank() s.bank:init(TrialWorldManager()) s.scanner = RecordingEventScanner() "
     "s.scanner.recording = s.bank:get(1)",
     "s.bank:release()", "s.scanner:run(0, 0)", "RecordingEventScanner: its TrialRecording has been destroyed"},
    // A document item's stream is the one the item holds now.
    {"a document item's stream read after the document's clear",
     "s.doc = VectorDocument() s.doc:clear(engine.services) s.data = s.doc.item:data()", "s.doc:clear(engine.services)",
     "return s.data.length .. ' ' .. tostring(s.doc.item:data().capacity == s.data.capacity)", nullptr, "0 true"},
    {"a document item's stream read after the document was dropped and collected",
     "local doc = VectorDocument() doc:clear(engine.services) s.data = doc.item:data()", "sweep()",
     "return s.data.length", nullptr, "0"},
    // An attribute list's slots go with its next load.
    {"an attribute list's selected slot read after the list loaded again",
     "s.l = UiAttributeList(env) s.l:load_slots(PlayerDataRecord(), false) s.l:select_index(0) "
     "s.slot = s.l.selected_slot assert(s.slot)",
     "s.l:load_slots(PlayerDataRecord(), false)", "return s.slot.level", "UiAttributeSlot: object has been destroyed"},
    // A row's texts are those of the row at its position now.
    {"a row's texts written after appends moved the rows",
     "s.rows = ColumnRecord16Array() s.rows:append(ColumnRecord16()) s.texts = s.rows:get(1).cell_text",
     "for _ = 1, 64 do s.rows:append(ColumnRecord16()) end",
     "s.texts:set(1, 'moved') return s.rows:get(1).cell_text:get(1)", nullptr, "moved"},
    {"a row's texts read after inserts moved the rows",
     "s.rows = ColumnRecord16Array() s.rows:append(ColumnRecord16()) s.rows:get(1).cell_text:set(2, 'first') "
     "s.texts = s.rows:get(1).cell_text",
     "local r = ColumnRecord16() r.cell_text:set(2, 'inserted') for _ = 1, 64 do s.rows:insert(r, 1) end",
     "return s.texts:get(2) .. ' ' .. s.rows:get(65).cell_text:get(2)", nullptr, "inserted first"},
    {"a row's texts read after the rows' clear",
     "s.rows = ColumnRecord16Array() s.rows:append(ColumnRecord16()) s.texts = s.rows:get(1).cell_text",
     "s.rows:clear()", "return s.texts:get(1)", "CellTextArray16 has been destroyed"},
    {"a team grid's row texts read after the grid's rows were cleared",
     "s.g = UiTeamGrid(env) s.g.rows:append(ColumnRecord16()) s.texts = s.g:row_at(0).cell_text",
     "s.g.rows:clear()", "return s.texts:get(3)", "CellTextArray16 has been destroyed"},
    // A row's team is the team of the row at its position now; a grid filled from a list of
    // teams keeps them.
    {"a team grid filled from a career's teams sorted after the career was dropped and collected",
     "s.g = UiTeamGrid(env) s.id = new_career().teams:team(1).id s.g:fill_from_list(env, nil, {new_career().teams:team(1)})",
     "sweep()", "s.g:sort() return tostring(s.g:team_id_at(1) == s.id and s.g:row_at(0).team.id == s.id)", nullptr,
     "true"},
    {"a team grid row's team read after the row was replaced",
     "s.g = UiTeamGrid(env) s.g:fill_from_list(env, nil, {engine.teams:find_team(12)}) s.team = s.g:row_at(0).team",
     "s.g.rows:set(1, ColumnRecord16())", "return s.team.name", "TeamRecord: object has been destroyed"},
    {"a team grid's selected team read after the grid's rows were cleared",
     "s.g = UiTeamGrid(env) s.g:fill_from_list(env, nil, {engine.teams:find_team(12)}) s.team = s.g.selected_team",
     "s.g.rows:clear()", "return s.team.name", "TeamRecord: object has been destroyed"},
    // A table view's selected player is the player of the row at its position now.
    {"a table view's selected player read after more rows moved the rows",
     "s.t = UiTableView(env) local p = PlayerRecord() p.unique_id = 5 s.t:add_player_row({}, p, 1) s.t:select_player(5) "
     "s.p = s.t.selected_player",
     "local p = PlayerRecord() p.unique_id = 6 for i = 1, 64 do s.t:add_player_row({}, p, i) end",
     "return s.p.unique_id", nullptr, "5"},
    {"a table view's selected player read after the view's clear",
     "s.t = UiTableView(env) local p = PlayerRecord() p.unique_id = 5 s.t:add_player_row({}, p, 1) s.t:select_player(5) "
     "s.p = s.t.selected_player",
     "s.t:clear()", "return s.p.unique_id", "PlayerRecord: object has been destroyed"},
    {"a table view's selected career record read after new rows took its row's place",
     "s.t = UiTableView(env) s.t:add_career_record_a_row({}, CareerRecordA()) s.t:select_item(1) "
     "s.r = s.t.selected_career_record_a",
     "s.t:clear() s.t:add_career_record_a_row({}, CareerRecordA()) sweep()",
     "local m = s.r.__members[1] return type(s.r[m])", nullptr, "number"},
    // A node keeps the context it was made under.
    {"a node's context read after its environment took another context",
     "s.env = ServiceEnvironment() s.env:set_context(UiContext(s.env)) s.node = UiText(s.env)",
     "s.env:set_context(UiContext(s.env)) sweep()",
     "return tostring(s.node.context:is_ready()) .. ' ' .. tostring(rawequal(s.node.context, s.env.context))", nullptr,
     "false false"},
    {"a node's context read after its environment and context were dropped and collected",
     "local e = ServiceEnvironment() e:set_context(UiContext(e)) s.node = UiText(e)", "sweep()",
     "return tostring(s.node.context:is_ready())", nullptr, "false"},
    {"a context read from its environment after the environment took another",
     "s.env = ServiceEnvironment() s.env:set_context(UiContext(s.env)) s.context = s.env.context",
     "s.env:set_context(UiContext(s.env)) sweep()", "return tostring(s.context:is_ready())", nullptr, "false"},
    {"a node made under the engine's environment drawn after a script's second context replaced the first",
     "env:set_context(UiContext(env)) s.node = UiText(env) s.node:set_text('x')",
     "env:set_context(UiContext(env)) sweep()", "s.node:render(env, engine.ui_draw_buffer) return 'drawn'", nullptr,
     "drawn"},
};

// The whole table goes through a single engine run, so the rows share one engine, one Lua state
// and one collector: a sweep() in one row also collects what other rows have dropped, and a row
// that replaces the context of the engine's own environment does so for the rows beside it. A new
// row should therefore not count on engine-wide state being untouched. The checks go from coarse
// to fine and then to the end of the run: exit status, the outcome of the rows, the shutdown. New
// cases belong in kElementRows and need no change here.
TEST_F(EngineProgram, ElementsReadAsDestroyedOrKeepTheirContainerOnceItFreesMovesOrDropsThem) {
    // The preamble has to come first. Its helpers are Lua locals, visible only to code that
    // follows them in the same chunk; placed after the rows, a name such as sweep or new_career
    // would be looked up as a global, found nil, and fail with an error about calling nil instead
    // of the one a row expects. The same table that is checked below generates the script here, so
    // the code that runs and the outcomes expected of it cannot drift apart. The raw string ends
    // in a newline, which keeps its last `end` apart from the generated text.
    write_file(dir_ + "/elements.lua", std::string(kPreamble) + frame_row_script(kElementRows));
    // The steps of a row need three separate frames, so a one-frame run, as the fixed tables test
    // uses, would stop before the containers are even cleared. Ten frames leave seven after the
    // values are used, in which the engine keeps running with whatever the rows still hold in s;
    // damage done by a stale value then has time to show before shutdown. Lowering the count below
    // three would leave the last steps without a frame to run in. The profile lies under the
    // test's own directory, beside the script, so the run does not work on a profile kept
    // elsewhere.
    const EngineRun r = run({"--frames", "10", "--profile", dir_ + "/profile", dir_ + "/elements.lua"});
    // A script error inside a row is an expected outcome and must not end the run: many rows want
    // one, yet the status still has to be 0. A nonzero status thus means the run itself failed,
    // for example when the address checker stopped it at a read of freed memory. ASSERT leaves the
    // test at this point, since comparing rows against output that broke off midway would only
    // bury the cause under further failures. Both streams are added to the message because the row
    // output and the checker's report may be in different ones.
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Results are compared as text, so a row that returns a number expects its printed form: the
    // track copied from another set holds the item pushed with 5, and tick(1) on it must give "5".
    // Rows that combine several facts join them in one string, as "0 true" does for a stream's
    // length and the match of its capacity with that of the stream the item holds now. For rows
    // expecting an error, the class name in the message matters, as it shows that the stale value
    // itself was refused and not some other call in the step.
    expect_script_rows(r.out, kElementRows);
    // Shutdown is checked as well because the rows do not clear what they stored in s: destroyed
    // entries, graphs that outlived their slots and nodes holding a replaced context may still be
    // referenced when the engine stops. A value that reads correctly in its third frame can still
    // release something twice, or too late, when the Lua state closes, and only this check would
    // notice. Unlike the forged pointers run, this one asks for kCleanShutdown without kNoErrors.
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
