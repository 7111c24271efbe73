// Tables and lists of a fixed size that a script fills through bound calls: the call one past the
// bound is a script error naming it (the script's pcall keeps it, and the script goes on with the
// table as it was), never the end of the engine, and never a value dropped without a word. Values
// the tables cannot hold (a key the map keeps for its free slots, a field past a record's bound, a
// name the saved bundle's reader refuses) are the argument's error in the same way.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

using Row = ScriptRow;

const Row kRows[] = {
    // The range catalogue: 128 entries, 128 names in each of its two value tables.
    {"catalogue entry 129",
     "local c = RangeCatalog() for i = 1, 128 do c:add_entry('e' .. i, i, 0, 1, 0, 0) end "
     "c:add_entry('past', 0, 0, 1, 0, 0)",
     "RangeCatalog: the entry list is full (128 entries)"},
    {"catalogue entries kept",
     "local c = RangeCatalog() for i = 1, 128 do c:add_entry('e' .. i, i, 0, 1, 0, 0) end "
     "pcall(c.add_entry, c, 'past', 0, 0, 1, 0, 0) local l = RangeEntryList() l:fill(c) "
     "return l.count .. ' ' .. c:find('e128').value .. ' ' .. c:find('past').value",
     nullptr, "128 128 0"},
    {"catalogue integer name 129",
     "local c = RangeCatalog() for i = 1, 128 do c:set_int('n' .. i, i) end c:set_int('n1', -1) c:set_int('past', 0)",
     "RangeCatalog: the table of integer values is full (128 names)"},
    {"catalogue pair name 129",
     "local c = RangeCatalog() for i = 1, 128 do c:set_pair('n' .. i, i, i) end c:set_pair('past', 0, 0)",
     "RangeCatalog: the table of pair values is full (128 names)"},
    {"catalogue values kept",
     "local c = RangeCatalog() for i = 1, 128 do c:set_int('n' .. i, i) end pcall(c.set_int, c, 'past', 0) "
     "return c:get_int('n128') .. ' ' .. tostring(c:get_int('past'))",
     nullptr, "128 nil"},
    // The resource registry's blob table: 256 names, the engine's own among them.
    {"blob 257",
     "local held = {} for i = 1, 257 do held[i] = engine.resources:get_blob('no file ' .. i) end",
     "get_blob: the resource registry holds at most 256 blobs at once; release one first"},
    {"blobs given back", "collectgarbage() collectgarbage() return engine.resources:get_blob('no file again') ~= nil",
     nullptr, "true"},
    // The job system: tickets hold workers until they submit.
    {"a ticket past the workers",
     "local jobs, held = JobSystem.engine(), {} "
     "for i = 1, jobs.worker_count + 1 do held[i] = ScriptJobTicket() held[i]:claim(jobs) end",
     "ScriptJobTicket: every worker of the job system ("},
    {"tickets given back", "collectgarbage() collectgarbage() local t = ScriptJobTicket() return t:claim(JobSystem.engine())",
     nullptr, "1"},
    // The window's 64 listener slots, the engine's own among them.
    {"text input listener 65",
     "local held = {} for i = 1, 65 do held[i] = TextInputListener(engine.window) end",
     "TextInputListener: the window's 64 listener slots are all taken; drop a text input listener first"},
    {"text entry 65",
     "collectgarbage() local held = {} for i = 1, 65 do held[i] = UiTextEntry(engine.ui_environment, engine.window) end",
     "UiTextEntry: the window's 64 listener slots are all taken"},
    {"listener slots given back",
     "collectgarbage() collectgarbage() return tostring(TextInputListener(engine.window) ~= nil)", nullptr, "true"},
    // Shared screens: 128 keys while the five layers hold 160 screens.
    {"shared screen 129",
     "local fw = engine.framework "
     "for _, layer in ipairs({UiLayer.back, UiLayer.main, UiLayer.overlay, UiLayer.popup, UiLayer.top}) do "
     "  for i = 1, 26 do fw:open_shared_view_model(ViewModelRoot, 'shared ' .. i, layer, 5) end "
     "end",
     "open_shared_view_model: at most 128 shared screens are open at once; release one first"},
    {"a shared screen given back",
     "local fw = engine.framework fw:release_shared_view_model(ViewModelRoot, 'shared 1', UiLayer.back) "
     "return fw:open_shared_view_model(ViewModelRoot, 'after', UiLayer.top, 5) ~= nil",
     nullptr, "true"},
    // A surface library's sets hold 30 groups each, filled by the build's jobs.
    {"surface groups 31",
     "local lib = SurfaceLibrary(engine.jobs) "
     "for i = 1, 31 do local _, s = lib:add_sample() s.group_name = 'group ' .. i end lib:build({1}, 7)",
     "SurfaceLibrary: the samples name more than 30 groups, the most a set holds"},
    {"surface groups 30",
     "local lib = SurfaceLibrary(engine.jobs) "
     "for i = 1, 32 do local _, s = lib:add_sample() s.group_name = 'group ' .. (i % 30) end lib:build({1}, 7) "
     "return lib:group_set(1) ~= nil",
     nullptr, "true"},
    // A model set draws its parts in at most four texture batches, one a texture size.
    {"model set of five texture sizes",
     "local base = {} for i = 1, 5 do base[i] = {name = 'p' .. i, model = 'none', width = i, height = 4} end "
     "InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, 'none', "
     "{kinds = {base = base}}, 3, false)",
     "InstancedModelSet: the set-up names more than 4 texture sizes (a set draws its parts in at most 4 texture "
     "batches)"},
    {"model set of four texture sizes",
     "local base = {} for i = 1, 8 do base[i] = {name = 'p' .. i, model = 'none', width = i % 4 + 1, height = 4} end "
     "local set = InstancedModelSet(engine.render_device, engine.resources, engine.resources, engine.jobs, nil, "
     "'none', {kinds = {base = base}}, 3, false) set:release_gpu() return set ~= nil",
     nullptr, "true"},
    // An appearance's rebuild caches 128 distinct textures; its texture items take formats 0 to 3.
    {"appearance rebuild of 132 textures",
     "local groups = {} "
     "for g = 1, 11 do local items = {} "
     "  for k = 1, 12 do items[k] = {kind = 0, name = 'i' .. k, texture = 't' .. g .. '_' .. k, "
     "                               size = function() return 4, 4, 1 end} end "
     "  groups[g] = {name = 'g' .. g, items = items} end "
     "local a = CharacterAppearance(engine.services, engine.appearance_owner, "
     "  AppearanceDefinitions({variants = {{{name = 'body', groups = groups}}}}), engine.appearance_environment, "
     "  nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0) "
     "local t = AppearanceText() t:set_tag('kit') a:set_texts(t, AppearanceText()) "
     "local ok, message = pcall(a.rebuild, a, engine.render_device) a:release() error(message, 0)",
     "CharacterAppearance:rebuild: a rebuild binds at most 128 distinct textures; 4 more were left without one"},
    {"appearance texture format 4",
     "AppearanceDefinitions({variants = {{{name = 'body', groups = {{name = 'g', items = "
     "{{kind = 0, name = 'd', texture = 'x', format = 4}}}}}}}})",
     "AppearanceDefinitions: definitions.variants[1][1].groups[1].items[1].format: an integer from 0 to 3 expected"},
    // The pair statistics' maps hold 121 pairs each.
    {"pair row 122",
     "local s, row = PairStats(), FloatArray64() "
     "for a = 0, 10 do for b = 0, 11 do s:set_pair_row(a, b, row) end end",
     "PairStats:set_pair_row: a pair map holds at most 121 pairs; erase one first"},
    {"pair row read past the rows",
     "local s = PairStats() for a = 0, 20 do for b = 0, 20 do s:pair_row(a, b) end end "
     "s:count_pair(0, 0) return s:pair_row(20, 20):at(1)",
     nullptr, "0"},
    // The 65-key value map keeps key 64 for its free slots.
    {"value map key 64", "Enum65ValueMap():set_value(64, Float2ValueA(1, 2))",
     "bad argument #1 to 'set_value' (Enum65 value from 0 to 63 expected (64 is the map's empty key and holds no "
     "value))"},
    {"value map key 63",
     "local m = Enum65ValueMap() m:set_value(63, Float2ValueA(1, 2)) return m:lookup(63) ~= nil and "
     "m:lookup(64) == nil",
     nullptr, "true"},
    // A record schema's field past the record's bound (a 32-bit offset would wrap to 3).
    {"schema field offset 4294967295",
     "engine.online.session:request_queue():add_schemas{{name = 'wrap', fields = {{name = 'f', offset = 4294967295, "
     "type = 2}}}}",
     "schema field 'f': offset 4294967295 is past the record's bound (a field of 4 bytes starts at a whole offset "
     "from 0 to 2147483643)"},
    {"schema field offset -1",
     "engine.online.session:request_queue():add_schemas{{name = 'neg', fields = {{name = 'f', offset = -1, type = 0}}}}",
     "schema field 'f': offset -1 is past the record's bound"},
    {"schema field at the bound",
     "local q = engine.online.session:request_queue() "
     "q:add_schemas{{name = 'edge', fields = {{name = 'f', offset = 2147483639, type = 3}}}} "
     "return q:schema_count() .. ' ' .. q:find_schema('edge').size",
     nullptr, "1 2147483647"},
    // A saved bundle's reader takes names of at most 127 bytes.
    {"bundle entry of a 200-character file name",
     "local b = UserFileBundle(engine.services) local d = UserFileDescriptor() "
     "d.folder, d.file = 'games', string.rep('f', 200) b:add(BundleEntryKind.Kind1, UserFileBytes('x'), d)",
     "bad argument #3 to 'add' (a file name of at most 127 bytes expected, got 200)"},
    {"bundle owner of 128 characters",
     "local b = UserFileBundle(engine.services) b:serialize(string.rep('o', 128))",
     "bad argument #1 to 'serialize' (an owner name of at most 127 bytes expected, got 128)"},
    {"bundle entry of a 127-character file name",
     "local b = UserFileBundle(engine.services) local d = UserFileDescriptor() "
     "d.folder, d.file = 'games', string.rep('f', 127) "
     "return tostring(b:add(BundleEntryKind.Kind1, UserFileBytes('x'), d)) .. ' ' .. #b:entries()",
     nullptr, "true 1"},
};

TEST_F(EngineProgram, AFixedTableFilledPastItsBoundIsAScriptErrorNamingTheBound) {
    std::string script = script_rows_run(kRows) + "print('rows done')\n";
    const EngineRun r = run_one_frame(script);
    EXPECT_HAS(r.out, "rows done");
    expect_script_rows(r.out, kRows);
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
