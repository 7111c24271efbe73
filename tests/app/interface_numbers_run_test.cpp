// Numbers a script gives the interface's drawing, in the running engine: clip rectangles at the
// ends of the int range nested in a scissor stack that a draw list then flushes under, and style
// colours whose numbers lie past the 64-bit range (infinities, NaN). Each converts in range, which
// the checked build's undefined-behaviour checker would otherwise end the run for; the colours keep
// the low byte of the nearest 64-bit integer, as a number in range always did. Then numbers at the
// ends of the 32-bit and 64-bit ranges given to the interface's counts, selections, positions and
// opacities (and a few game calls of the same kind): each is refused with a script error naming
// the argument, or clamped or wrapped where the field takes any integer, and what a refused call
// asked for is never taken.
#include "tests/app/engine_program.h"
#include "tests/app/script_rows.h"

namespace {

TEST_F(EngineProgram, ClipsAndStyleColoursOfAnySizeConvertInRange) {
    write_file(dir_ + "/numbers.lua", R"lua(
local ints = {2147483647, -2147483648, 1073741824, -1073741824, 0, 100}
local drawn = 0
for _, a in ipairs(ints) do
  for _, b in ipairs(ints) do
    local s = ScissorStack(engine.services)
    s:push(0, 0, 1920, 1080)
    s:push(a, a, b, b)
    s:push(b, a, a, b)
    local list = DrawList2D(engine.services, 1, 0)
    list:add_quad(nil, 10, 10, 50, 50, Vec4(), QuadShape.Rect, 1, Colour32(), 1, UiBlend.Alpha, 0, Vec2(0.5, 0.5))
    list:flush('clipped', s, engine.ui_draw_buffer)
    if s:depth() == 3 then drawn = drawn + 1 end
  end
end
print('flushed under ' .. drawn .. ' stacks')
local ctx = engine.ui_environment.context
for _, c in ipairs({{1e30, 0/0, -1e30, 300}, {math.huge, -math.huge, 9.3e18, -1}, {18, 52, 86, 120}}) do
  ctx:load_style({Style001 = c})
  local v = ctx:style(UiStyleId.Style001)
  print(('style %d %d %d %d'):format(v.r, v.g, v.b, v.a))
end
function on_frame(frame) if frame == 3 then print('survived') end end
)lua");
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/numbers.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "flushed under 36 stacks\n");
    // 2^63 - 1 and -2^63 have low bytes 255 and 0; NaN gives 0; 300 keeps 44 and -1 keeps 255.
    EXPECT_HAS(r.out, "style 255 0 0 44\nstyle 255 0 255 255\nstyle 18 52 86 120\n");
    EXPECT_HAS(r.out, "survived");
    EXPECT_LACKS(r.err, "runtime error");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}


// Each row's body runs under pcall with `env` (the engine's interface environment, whose context
// draws) and `buf` (its draw buffer).
#define I32_RANGE "(integer from -2147483648 to 2147483647 expected, got "
const ScriptRow kNumberRows[] = {
    // A count past 32 bits is refused before the node takes any room; the room the node has and the
    // script's later allocations are as before.
    {"tween room -2^31 - 1", "UiText(env):reserve_tweens(-2^31 - 1)",
     "bad argument #1 to 'reserve_tweens' " I32_RANGE "-2147483649)"},
    {"tween room 2^31", "UiText(env):reserve_tweens(2^31)", "got 2147483648)"},
    {"tween room refused, then nodes made",
     "local t = UiText(env) pcall(t.reserve_tweens, t, -2^31 - 1) local made = {} "
     "for i = 1, 2000 do made[i] = UiText(env) end t:reserve_tweens(16) return #made",
     nullptr, "2000"},
    // A payload room past the script memory budget is refused before it is taken.
    {"payload room 2^31 - 1", "OperationSpec():make_payload(2^31 - 1)",
     "bad argument #1 to 'make_payload' (a size of 2047 MiB of native memory, past the script memory budget)"},
    {"payload refused, then nodes made",
     "local s = OperationSpec() pcall(s.make_payload, s, 2^31 - 1) local made = {} "
     "for i = 1, 2000 do made[i] = UiText(env) end s:make_payload(64) return #made",
     nullptr, "2000"},
    // Opacities outside 0..1 (set, looped and tweened) draw as the nearest byte, NaN as none.
    {"text opacity 2", "local t = UiText(env) t:set_text('two') t.opacity = 2 t:render(env, buf) return t.opacity",
     nullptr, "2"},
    {"text opacity -1", "local t = UiText(env) t:set_text('minus') t.opacity = -1 t:render(env, buf) return 'drawn'",
     nullptr, "drawn"},
    {"text opacity looped past 1",
     "local t = UiText(env) t:set_text('loop') t:loop_alpha(-5, 9, 0.1) t:update(0.03) t:render(env, buf) return 'drawn'",
     nullptr, "drawn"},
    {"text opacity tweened to infinity",
     "local t = UiText(env) t:set_text('tween') t:tween_alpha_to(math.huge, 0.1, 0) t:update(0.05) t:render(env, buf) "
     "return 'drawn'",
     nullptr, "drawn"},
    {"text block opacity 2",
     "local b = UiTextBlock(env) b:set_text('block') b.opacity = 2 b:render(env, buf) return 'drawn'", nullptr, "drawn"},
    {"dial marker opacity NaN, drawn twice",
     "local d = UiDial(env) d:set_marker(2) d.opacity = 0/0 d:render(env, buf) d:render(env, buf) return 'drawn'",
     nullptr, "drawn"},
    // One less than -2^63, one more than 2^31 - 1: positions a call moves by one are clamped or
    // refused, never wrapped.
    {"frame width from -2^63", "return UiImageFile(env):frames_width(-2^63, 1)", nullptr, "0"},
    {"arc frame width to -2^63", "return UiArcImage(env):frames_width(1, -2^63)", nullptr, "0"},
    {"field setting -2^63", "return PairStats():setting_within_limits(LimitOverride(), MatchRules(), -2^63)", nullptr,
     "false"},
    {"grid cell row -2^63", "UiGridView(env):add_item():set_cell(-2^63, 1, 1, 1) return 'placed'",
     "bad argument #1 to 'set_cell' (integer from 0 to 4294967295 expected, got -9.2233720368547758e+18)"},
    {"grid cell row 0", "UiGridView(env):add_item():set_cell(0, 1, 1, 1) return 'placed'", nullptr, "placed"},
    {"span grid selection -2^31", "UiSpanTileGrid(env):select(-2^31, 1)",
     "bad argument #1 to 'select' (integer from -2147483647 to 2147483647 expected, got -2147483648)"},
    {"span tile row -2^31", "UiSpanTileGrid(env):add_tile():set_cell(-2^31, 1, 1, 1)",
     "(integer from -65535 to 65536 expected, got -2147483648)"},
    {"span tile span 2^31 - 1", "UiSpanTileGrid(env):add_tile():set_cell(1, 1, 2^31 - 1, 1)",
     "(integer from -65536 to 65536 expected, got 2147483647)"},
    {"skill level -2^31", "SkillTable.pick_level(PlayerKind.Batter, -2^31)", "got -2147483648)"},
    {"player kind 2^32", "SkillTable.pick_level(2^32, 1)", "bad argument #1 to 'pick_level' (player kind out of range (0 to 5))"},
    // Integers checked as 64-bit values before they are narrowed.
    {"scripted input player 2^31", "local s = ScriptedInput() s.player = 2^31 return s.player", nullptr, "2147483647"},
    {"rating amount 2^32 + 1", "return RatingTables.scaled_rating(0, 2^32 + 1, 0)", "got 4294967297)"},
    {"weight keyed -2^32 + 1",
     "local w = NaturalNeighbourField.clip_weights(10, {[-2^32 + 1] = 3, [1] = 1}) return w[-2^32 + 1] ~= nil", nullptr,
     "true"},
    {"stopwatch taken at -2^63", "local w = Stopwatch() w:start(1) return w:take(-2^63) < 0", nullptr, "true"},
    {"cooldown left at -2^63", "local m = NameCooldownMap() m:set('a', 0, 1) return m:remaining('a', -2^63)", nullptr,
     "9223372036854775807"},
    // 1 + (2^31 - 1) has the low byte 0.
    {"banded count added 2^31 - 1",
     "local c = BandedCounts() c:add(SlotId.slot_0, 1) c:add(SlotId.slot_0, 2^31 - 1) return c:slot(SlotId.slot_0).value",
     nullptr, "0"},
    // Selections that take any index wrap into the list or stay where they are: the carousel wraps
    // a sum past 32 bits into its items (2^32 - 3 is item 1 of 3), its getter counts in 64 bits.
    {"carousel moved past 2^31 without items",
     "local c = UiCarousel(env) c.selected = 2^31 - 1 c:move_selection(2^31 - 1) return c.selected", nullptr, "1"},
    {"carousel at 2^31 - 1 read", "local c = UiCarousel(env) c.selected = 2^31 - 1 c:move_selection(1) return c.selected",
     nullptr, "2147483648"},
    {"carousel moved past 2^31 with three items",
     "local c = UiCarousel(env) for i = 1, 3 do c:add_item('a', 'b') end c.selected = 2^31 - 1 c:move_selection(2^31 - 1) "
     "return c.selected",
     nullptr, "2"},
    // A wrapping column cursor lands on a column however far the delta goes.
    {"column cursor wrapped by -100",
     "local v = UiColumnList(env) for id = 0, 3 do v:add_column(id, TextAlign.Left, 50, true) end v.wrap_columns = true "
     "local moved = v:move_column_cursor(-100) return tostring(moved) .. ' ' .. v.cursor_column",
     nullptr, "true 1"},
    {"column cursor moved by 2^31 - 1",
     "local v = UiColumnList(env) for id = 0, 3 do v:add_column(id, TextAlign.Left, 50, true) end v.wrap_columns = true "
     "v:set_cursor_column(2) v:move_column_cursor(2^31 - 1) return v.cursor_column",
     nullptr, "1"},
    // An index that names no slot is refused; the empty list's selection and moves stay as they were.
    {"attribute list index 2^31 - 1 on an empty list", "UiAttributeList(env):select_index(2^31 - 1)",
     "bad argument #1 to 'select_index' (integer from -1 to -1 expected, got 2147483647)"},
    {"attribute picker index 2^31 - 1 on an empty list", "UiAttributePicker(env):select_index(2^31 - 1)",
     "(integer from -1 to -1 expected, got 2147483647)"},
    {"attribute list moved after the refusal",
     "local l = UiAttributeList(env) pcall(l.select_index, l, 2^31 - 1) return tostring(l:move_selection(1)) .. ' ' .. "
     "l.selected",
     nullptr, "false 0"},
    {"attribute list index within the slots",
     "local l = UiAttributeList(env) l:load_slots(PlayerDataRecord(), false) return tostring(l:select_index(6)) .. ' ' "
     ".. l:selected_index()",
     nullptr, "true 6"},
    {"list selection at 2^31 - 2 moved by 2",
     "local l = UiColumnList(env) l.selected = 2^31 - 1 local moved = l:move_selection(2) return tostring(moved)", nullptr,
     "true"},
    // Grids whose visible rows, cells per row and moves a script sets to the 32-bit ends count the
    // cells in 64 bits: 6 cells a row of 2^31 - 2 rows, 544 rows at most.
    {"team grid of 2^31 - 2 visible rows drawn",
     "local g = UiTeamGrid(env) g.visible_rows = 2^31 - 2 g:fill_placeholders() g.selected = 1 g:update(0.02) "
     "g:render(env, buf) return g.visible_cell_count",
     nullptr, "12884901876"},
    {"team grid of 46341 by 46341 cells", "local g = UiTeamGrid(env) g:set_grid(46341, 46341) g:fill_placeholders() "
     "return g:item_count()", nullptr, "544"},
    {"team grid of -2^31 + 1 visible rows selected",
     "local g = UiTeamGrid(env) g:set_grid(6, 4) g:fill_placeholders() g.visible_rows = -2^31 + 1 g.selected = 13 "
     "g:update(0.02) g:render(env, buf) return g.selected",
     nullptr, "13"},
    // A move past the rows by more than one wrap stays a selection of no row.
    {"team grid moved by 2^31 - 1",
     "local g = UiTeamGrid(env) g:set_grid(6, 4) g:fill_placeholders() g.selected = 2 "
     "g:move(2^31 - 1, true) local a = g.selected g:move(-2^31, false) return a .. ' ' .. g.selected",
     nullptr, "1 -2147483647"},
    {"tile grid of 2^30 columns drawn",
     "local g = UiTileGrid(env) g:add_item('a') g:add_item('b') g.columns = 2^30 g.rows = 4 g.selected = 2 "
     "g:render(env, buf) g:move_rows(1) return g.selected",
     nullptr, "2"},
    {"level bar at level 2^31 - 1", "UiStatsOverview(env):set_level(env, 2^31 - 1, 1, 2) return 'set'", nullptr, "set"},
    {"slot item of a difference past 32 bits",
     "local r = ViewModelRoot.new() r:add_slot_item(2^31 - 1, -2^31, 0, 1) r:add_slot_item(-2^31, 1, 0, 1) return 'added'",
     nullptr, "added"},
    {"detail code 2^31 - 1", "ViewModelRoot.new():show_detail_codes(false, 2^31 - 1, 0, false, false, false) return 'shown'",
     nullptr, "shown"},
    {"page indicator of 2^31 - 1 boxes", "UiPageIndicator(env, 3):set_count(2^31 - 1)",
     "(integer from 0 to 4096 expected, got 2147483647)"},
};

TEST_F(EngineProgram, NumbersPastWhatTheirFieldsHoldAreRefusedOrClamped) {
    write_file(dir_ + "/rows.lua", "local env = engine.ui_environment\nlocal buf = engine.ui_draw_buffer\n"
                                   "env.context:set_icon_texture('ui/icons')\n" +
                                       script_rows_run(kNumberRows) +
                                       "function on_frame(frame) if frame == 3 then print('survived') engine.stop() end end\n");
    const EngineRun r = run({"--frames", "5", "--profile", dir_ + "/profile", dir_ + "/rows.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kNumberRows);
    EXPECT_HAS(r.out, "survived");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

}  // namespace
