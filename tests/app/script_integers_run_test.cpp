// Script numbers that become native integers, in the running engine: fields of tables a call
// reads, enumerations given as plain numbers, positions and codes whose callee reads every value
// outside its range alike, fields that keep the low bits of any integer, and the positions native
// closures keep in their upvalues. A number past what its field holds (2^32, 2^31, -2^31 - 1, NaN)
// is refused with a script error naming the field or the argument, or is read as outside the
// callee's range; it never becomes its low bits (2^32 read as 0, 2^32 + 1 as 1). Numbers in range
// do what they did, a fraction taken toward zero as every integer argument is, before the range
// is checked.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

#define I32_RANGE "integer from -2147483648 to 2147483647 expected, got "
#define I64_RANGE "integer from -9223372036854775808 to 9223372036854775807 expected, got "
// Each row's body runs under pcall with `env` (the engine's interface environment), `buf` (its draw
// buffer) and `session` (a match session, for its innings blocks).
const ScriptRow kIntegerRows[] = {
    // Integer fields of the tables a call reads: past the int32 range a script error naming the
    // field (and the argument, where the table is one).
    {"entry filter value 2^32",
     "UiEntryList(env):load_entries(UiEntryFilter(), {{filter_value = 2^32, line_1 = 'a'}}) return 'loaded'",
     "bad argument #2 to 'load_entries' (filter_value: " I32_RANGE "4294967296)"},
    {"entry filter value 0", "UiEntryList(env):load_entries(UiEntryFilter(), {{filter_value = 0, line_1 = 'a'}}) "
                             "return 'loaded'",
     nullptr, "loaded"},
    {"rating panel overall 2^31", "UiRatingPanel(env):set_from_table({overall = 2^31})", "overall: " I32_RANGE "2147483648"},
    {"rating panel overall 12", "UiRatingPanel(env):set_from_table({overall = 12}) return 'set'", nullptr, "set"},
    {"ordered table order -2^31 - 1",
     "UiOrderedTablePanel(env):add_entry({order = -2^31 - 1, value_a = 1, value_b = 2, name = 'n'})",
     "order: " I32_RANGE "-2147483649"},
    {"line-up id 2^32", "session.stats:innings(1):set_lineup(1, {2^32})",
     "bad argument #2 to 'set_lineup' (line-up id: " I32_RANGE "4294967296)"},
    {"line-up id NaN", "session.stats:innings(1):set_lineup(1, {0/0})", "(line-up id: " I32_RANGE},
    {"line-up ids in range", "return #session.stats:innings(1):set_lineup(1, {7, 8})", nullptr, "2"},
    {"segment end 2^32",
     "DelaunayLookup2D():build({{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}, {{0, 2^32}})",
     "bad argument #2 to 'build' (segment end: " I32_RANGE "4294967296)"},
    {"segment end 1",
     "DelaunayLookup2D():build({{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}}, {{0, 1}}) return 'built'", nullptr,
     "built"},
    {"caption choice 2^32", "ViewModelRoot.new():show_caption_list({'a'}, {2^32})",
     "bad argument #2 to 'show_caption_list' (choice: " I32_RANGE "4294967296)"},
    {"pair map key 2^32", "PairStatsEntry():set_map({[2^32] = 3})", "set_map: key: " I32_RANGE "4294967296"},
    {"pair map value 2^31", "PairStatsEntry():set_map({[4] = 2^31})", "set_map: value: " I32_RANGE "2147483648"},
    {"pair map in range", "local e = PairStatsEntry() e:set_map({[4] = 3}) return e:map_to_table()[4]", nullptr, "3"},
    // A packed clip word is a 32-bit pattern, signed or not; a category a byte.
    {"clip word 2^32", "AnimLibrary():add_clip('c', 1, false, 0, {2^32})",
     "add_clip: packed word: integer from -2147483648 to 4294967295 expected, got 4294967296"},
    {"clip words at the 32-bit ends", "return AnimLibrary():add_clip('c', 1, false, 0, {-2^31, 2^32 - 1}) ~= nil",
     nullptr, "true"},
    {"clip category 256", "AnimLibrary():add_clip('c', 1, false, 256)",
     "bad argument #4 to 'add_clip' (integer from 0 to 255 expected, got 256)"},
    // A list length a __len gives: NaN (or -1) was walked for ever.
    {"kinds length NaN",
     "StructRegistry.current():verify({kinds = setmetatable({}, {__len = function() return 0/0 end})})",
     "kinds length: integer from 0 to 2147483647 expected, got "},
    {"kinds length -1",
     "StructRegistry.current():verify({kinds = setmetatable({}, {__len = function() return -1 end})})",
     "kinds length: integer from 0 to 2147483647 expected, got -1"},
    {"kinds length 1",
     "StructRegistry.current():verify({kinds = setmetatable({{}}, {__len = function() return 1 end})}) "
     "return 'verified'",
     nullptr, "verified"},

    // Enumerations and codes given as numbers are checked as the numbers they are: 2^32 + 1 is no
    // value 1.
    {"node input mode 2^32 + 1", "UiText(env).input_mode = 2^32 + 1", "(enumeration value out of range)"},
    {"node input mode 1", "local t = UiText(env) t.input_mode = 1 return t.input_mode:value()", nullptr, "1"},
    {"atlas sprite 2^32", "env.context:atlas_rect(2^32)", "bad argument #1 to 'atlas_rect' (" I32_RANGE "4294967296)"},
    {"measured font 2^32", "env.context:measure(buf, 'abc', 2^32, 1)",
     "bad argument #3 to 'measure' (" I32_RANGE "4294967296)"},
    {"measured font 0", "return env.context:measure(buf, 'abc', 0, 1) > 0", nullptr, "true"},
    {"text colour 2^32", "UiText(env):set_colour(2^32)", "bad argument #1 to 'set_colour' (" I32_RANGE "4294967296)"},
    {"text colour 3", "UiText(env):set_colour(3) return 'set'", nullptr, "set"},
    {"list key 2^32", "List36x12():set_keyed_value(5, 2^32)", "bad argument #2 to 'set_keyed_value' (key 0 or 1 expected)"},
    {"list key 1", "local l = List36x12() l:set_keyed_value(5, 1) return l:keyed_value()", nullptr, "5"},
    {"anchor item 2^32", "FixedList8():item(2^32)", "bad argument #1 to 'item' (anchor index 0 to 7 expected)"},
    {"anchor item 7", "return FixedList8():item(7) ~= nil", nullptr, "true"},
    {"event kind 2^32", "ActionEvent(nil, 2^32, 5, 0, 0, true)", "bad argument #2 to 'ActionEvent' (action kind 0 to 29 expected)"},
    {"event kind 3", "return ActionEvent(nil, 3, 5, 0, 0, true) ~= nil", nullptr, "true"},
    {"signal status 2^32 + 2", "ViewModelRoot.new():raise_signal(2^32 + 2, false)",
     "bad argument #1 to 'raise_signal' (SignalStatus value 0 to 4 expected)"},
    {"signal status 2.5", "ViewModelRoot.new():raise_signal(2.5, false) return 'raised'", nullptr, "raised"},
    {"paint kind 2^32", "VectorShape():set_paint_kind(2^32)",
     "bad argument #1 to 'set_paint_kind' (" I32_RANGE "4294967296)"},
    // A fraction is taken toward zero and then checked: 0.5 is no position from 1, -0.5 no index of
    // an empty list (both became 0 inside the range's check).
    {"cell row 0.5", "return List36x12():cell_number(0.5, 1)",
     "bad argument #1 to 'cell_number' (integer from 1 to 12 expected, got 0.5)"},
    {"cell row 1.5", "return List36x12():cell_number(1.5, 1)", nullptr, "1"},
    {"empty attribute list index -0.5", "UiAttributeList(env):select_index(-0.5)",
     "bad argument #1 to 'select_index' (integer from -1 to -1 expected, got -0.5)"},
    // Ids of 32 bits, signed or not, and no more.
    {"graph slot id 2^32 + 7", "GraphSlot().id = 2^32 + 7",
     "(integer from -2147483648 to 4294967295 expected, got 4294967303)"},
    {"graph slot id 2^32 - 1", "local s = GraphSlot() s.id = 2^32 - 1 return s.id", nullptr, "-1"},
    {"graphic item id 2^32 + 7", "GraphicItem().id = 2^32 + 7", "got 4294967303)"},

    // Callees that read every value outside their range alike get 2^32 + 1 as such a value.
    {"side marked 2^32 + 1", "local f = SideFlags() f:mark(2^32 + 1) return f:has_first()", nullptr, "false"},
    {"side marked 1", "local f = SideFlags() f:mark(1) return f:has_first()", nullptr, "true"},
    {"action kind label 2^32 + 3", "return tostring(ActionSpec.kind_label(2^32 + 3))", nullptr, "nil"},
    {"action kind label 3", "return ActionSpec.kind_label(3)", nullptr, "Nudge"},
    {"side opposite 2^32 + 1", "return Sides.opposite(2^32 + 1):value()", nullptr, "3"},
    {"side opposite -2^32 - 1", "return Sides.opposite(-2^32 - 1):value()", nullptr, "3"},
    {"side opposite 1.5", "return Sides.opposite(1.5):value()", nullptr, "-1"},
    {"slot pair entity 2^32", "local p = SlotPair() p:assign(0, 5, 1) return tostring(p:entity(2^32))", nullptr, "nil"},
    {"slot pair entity 0", "local p = SlotPair() p:assign(0, 5, 1) return p:entity(0)", nullptr, "5"},

    // Counts, amounts and ids narrowed into unsigned fields are refused past what the field holds
    // (259 days was 3 days, -1 points 4,294,967,295); -1 still names none where it did.
    {"match days 2^8 + 3", "MatchRules():set_days(2^8 + 3)",
     "bad argument #1 to 'set_days' (integer from 0 to 255 expected, got 259)"},
    {"match days member 2^8 + 2", "MatchRules().days = 2^8 + 2", "(integer from 0 to 255 expected, got 258)"},
    {"match days 3", "local r = MatchRules() r:set_days(3) return r.days", nullptr, "3"},
    {"career points -1", "CareerDatabase():set_points(-1)",
     "bad argument #1 to 'set_points' (integer from 0 to 4294967295 expected, got -1)"},
    {"season match index 2^16", "SeasonMatch(2^16)",
     "bad argument #1 to 'SeasonMatch' (integer from -1 to 65535 expected, got 65536)"},
    {"season match index -1", "return SeasonMatch(-1, 4).first_index", nullptr, "65535"},
    {"field state value 2^16 + 5", "FieldState():set_list({2^16 + 5})",
     "bad argument #1 to 'set_list' (value: integer from 0 to 65535 expected, got 65541)"},
    {"setting count 2^32 + 4", "SettingTriple():set_count(2^32 + 4)",
     "bad argument #1 to 'set_count' (" I32_RANGE "4294967300)"},
    // Ids of 32 bits, signed or not: 2^32 is no id 0.
    {"scene object id 2^32", "VectorScene():object_by_id(2^32)",
     "bad argument #1 to 'object_by_id' (integer from -2147483648 to 4294967295 expected, got 4294967296)"},
    {"scene object id 2^32 - 1", "return tostring(VectorScene():object_by_id(2^32 - 1))", nullptr, "nil"},

    // Fields that keep the low bits of any integer still do; what no 64-bit integer holds has none.
    {"setup item component NaN",
     "local i = SetupItem() local t = i:to_table() for k in pairs(t.triple_0) do t.triple_0[k] = 0/0 end "
     "i:from_table(t)",
     I64_RANGE},
    {"setup item component 300",
     "local i = SetupItem() local t = i:to_table() for k in pairs(t.triple_0) do t.triple_0[k] = 300 end "
     "i:from_table(t) local back = i:to_table().triple_0 local k = next(back) return back[k]",
     nullptr, "44"},
    {"setup item id 2^32 + 5",
     "local i = SetupItem() local t = i:to_table() t.item_id = 2^32 + 5 i:from_table(t) return i:to_table().item_id",
     nullptr, "5"},
    {"profile flag NaN", "UserProfileData():set_flag(0/0)", "bad argument #1 to 'set_flag' (" I64_RANGE},
    {"profile flag 2^32 + 3", "local p = UserProfileData() p:set_flag(2^32 + 3) return p:has_flag(3)", nullptr, "true"},

    // A native closure's upvalues (a walk's position, the map it walks) are not a script's to set;
    // a script function's still are.
    {"native iterator's position set",
     "local f = StructRegistry.current().kind_names:each() debug.setupvalue(f, 4, -100000) return f()",
     "bad argument #1 to 'setupvalue' (the upvalues of a native function cannot be changed)"},
    {"script function's upvalue set",
     "local x = 1 local function g() return x end debug.setupvalue(g, 1, 5) return g()", nullptr, "5"},
};

TEST_F(EngineProgram, ScriptNumbersPastTheirFieldsAreRefusedOrReadAsOutOfRange) {
    write_file(dir_ + "/rows.lua",
               "local env = engine.ui_environment\nlocal buf = engine.ui_draw_buffer\n"
               "env.context:set_icon_texture('ui/icons')\nlocal session = MatchSession()\n" +
                   script_rows_run(kIntegerRows) +
                   "function on_frame(frame)\n"
                   "  local t = UiText(env) t:set_text('after') t:render(env, buf)\n"
                   "  if frame == 3 then print('survived') engine.stop() end\n"
                   "end\n");
    // A length walked for ever would hold the run: it is ended and reported rather than waited on.
    bool timed_out = false;
    const EngineRun r = run_within({"--frames", "5", "--profile", dir_ + "/profile", dir_ + "/rows.lua"}, 240, &timed_out);
    ASSERT_FALSE(timed_out) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kIntegerRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

}  // namespace
