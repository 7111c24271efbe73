// Bounds a script reaches through interface and drawing calls, at, one past and far past each:
// the input rebinder's action ids against the binding map's fixed places; refused list-view and
// text calls, which keep no name; SVG gradient chains; scroll lists taller than any screen or
// than 2^31 rows; texts at sizes from 1e6 to 1e30, NaN and the infinities. Each run goes on for
// frames after the calls and ends in the engine's clean shutdown; a call that used to run for
// minutes is shown ending by the engine finishing its script (each run is given two minutes).
#include <sys/stat.h>

#include "tests/app/engine_program.h"

namespace {

class ScriptBoundsRun : public EngineProgram {
protected:
    std::string profile() const { return dir_ + "/profile"; }
    // Runs the script over `frames` frames within two minutes; the run must end cleanly.
    EngineRun run_script(const std::string& body, int frames) {
        mkdir(profile().c_str(), 0755);
        write_file(dir_ + "/case.lua", std::string(kRssMbLua) + body);
        bool timed_out = false;
        EngineRun r = run_within({"--frames", std::to_string(frames), "--profile", profile(), dir_ + "/case.lua"}, 120,
                                 &timed_out);
        EXPECT_FALSE(timed_out) << "the script did not end:\n" << r.out;
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "survived");
        return r;
    }
};

// The input-action context reads the bindings of ids 0 to 255, which the map's 256 places hold:
// a rebinder for any other id is refused when it is made, naming the range, and every id of the
// range is stored (the map full at its bound) without ending the engine.
TEST_F(ScriptBoundsRun, TheRebinderTakesTheActionIdsTheContextReads) {
    const EngineRun r = run_script(R"lua(
local device = VirtualInputDevice(8)
local function rebind(id)
  local ok, rebinder = pcall(InputRebinder, device, engine.input_bindings, id, 1)
  if not ok then return 'refused: ' .. rebinder end
  device:set(KeyCode[3], 0.9)
  local captured = rebinder:poll()
  device:set(KeyCode[3], 0)
  local binding = engine.input_bindings:binding(id)
  return tostring(captured) .. ' ' .. tostring(binding and binding.pair:get(1).codes:get(1).index)
end
for _, id in ipairs({0, 255, 256, -1, 2147483647, -2147483648}) do print(('id %d: %s'):format(id, rebind(id))) end
local stored = 0
for id = 0, 255 do if rebind(id) == 'true 3' then stored = stored + 1 end end
print('stored ' .. stored .. ' of 256')
print('one past the full map: ' .. rebind(256))
function on_frame(frame) if frame == 3 then print('survived') end end
)lua",
                                   4);
    EXPECT_HAS(r.out, "id 0: true 3\n");
    EXPECT_HAS(r.out, "id 255: true 3\n");
    for (const char* id : {"256", "-1", "2147483647", "-2147483648"})
        EXPECT_HAS(r.out, std::string("id ") + id + ": refused: bad argument #3 to '?' (InputRebinder: action id outside "
                                                     "0..255, the ids the input-action context reads)");
    EXPECT_HAS(r.out, "stored 256 of 256\n");
    EXPECT_HAS(r.out, "one past the full map: refused: ");
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNamesReleased);
}

// List-view and text calls refused for a later argument intern no text first: 20,000 refused
// calls of each kind, every one with a text of its own, leave no name over at the exit, and
// refused calls made every frame leave the resident size where it was.
TEST_F(ScriptBoundsRun, RefusedListAndTextCallsKeepNoName) {
    const EngineRun r = run_script(R"lua(
local env = engine.ui_environment
local list = UiColumnList(env)
local text = UiText(env)
local calls = {
  {'add_cell_layout', function(i) list:add_cell_layout(1, TextAlign.Left, 0, 0, 'label ' .. i, 'wide') end},
  {'add_column', function(i) list:add_column(1, TextAlign.Left, 'wide', false, 'title ' .. i) end},
  {'add_column_ex', function(i) list:add_column_ex(1, TextAlign.Left, 10, false, true, 'title ' .. i, true, 'user') end},
  {'fit_text', function(i) text:fit_text('text ' .. i, 'alternative ' .. i, 'large', 1, 1) end},
  {'fit_text_to', function(i) text:fit_text_to('text ' .. i, 'alternative ' .. i, 1, 1, 1, 'wide') end},
}
for _, call in ipairs(calls) do
  local first
  for i = 1, 20000 do
    local ok, message = pcall(call[2], i)
    assert(not ok, call[1] .. ' was not refused')
    first = first or (message:gsub('^.-:%d+: ', ''))
  end
  print(call[1] .. ' refused: ' .. first)
end
list:add_cell_layout(1, TextAlign.Left, 0, 0, 'kept label', 50)
local before
function on_frame(frame)
  for i = 1, 2000 do pcall(calls[1][2], frame * 2000 + i) end
  collectgarbage()
  if frame == 10 then before = rss_mb() end
  if frame == 60 then
    print(('growth over 50 frames of refused calls: %.1f MB'):format(rss_mb() - before))
    print('survived')
  end
end
)lua",
                                   61);
    EXPECT_HAS(r.out, "add_cell_layout refused: bad argument #6 to 'add_cell_layout' (number expected, got string)");
    EXPECT_HAS(r.out, "add_column refused: bad argument #3 to 'add_column' (number expected, got string)");
    EXPECT_HAS(r.out, "add_column_ex refused: bad argument #8 to 'add_column_ex' (number expected, got string)");
    EXPECT_HAS(r.out, "fit_text refused: bad argument #3 to 'fit_text' (number expected, got string)");
    EXPECT_HAS(r.out, "fit_text_to refused: bad argument #6 to 'fit_text_to' (number expected, got string)");
    if (kMeasuresGrowth) {
        EXPECT_LT(figure_after(r.out, "growth over 50 frames of refused calls: "), 3.0) << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown | kNamesReleased);
}

// A paint follows at most 64 gradient references to its stops: a chain of 64 gives the
// gradient's colours, one of 65 (as a chain that returns to itself) gives a flat paint, and a
// chain of 10,000 named by 600 fills imports at once.
TEST_F(ScriptBoundsRun, GradientChainsAreFollowedWithinTheirBound) {
    const EngineRun r = run_script("local profile = '" + profile() + "'\n" + R"lua(
local function chain(name, links, fills, cycle)
  local parts = {'<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="100" height="100"><defs>',
                 '<linearGradient id="g0"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient>'}
  for i = 1, links do parts[#parts + 1] = ('<linearGradient id="g%d" xlink:href="#g%d"/>'):format(i, i - 1) end
  if cycle then parts[#parts + 1] = '<linearGradient id="c1" xlink:href="#c2"/><linearGradient id="c2" xlink:href="#c1"/>' end
  parts[#parts + 1] = '</defs>'
  for i = 1, fills do
    parts[#parts + 1] = ('<rect x="%d" y="0" width="1" height="1" fill="url(#%s)"/>'):format(i % 100, cycle and 'c1' or 'g' .. links)
  end
  parts[#parts + 1] = '</svg>'
  local path = profile .. '/chain.svg'
  local f = assert(io.open(path, 'wb')) f:write(table.concat(parts, '\n')) f:close()
  local doc = VectorScene():document(engine.services)
  local shapes = doc:import_svg(engine.services, engine.vg_renderer, path)
  os.remove(path)
  doc:export_text(engine.services, name .. '.txt')
  local exported = assert(io.open(profile .. '/data/' .. name .. '.txt', 'rb')):read('*a')
  -- A linear paint from red to blue is written as its record: kind 15, the two colours.
  local gradient = exported:find('\n15 255 0 0 255 0 0 255 255 ', 1, true) ~= nil
  print(('%s: %d shapes, gradient %s'):format(name, shapes, tostring(gradient)))
end
chain('chain of 64', 64, 1)
chain('chain of 65', 65, 1)
chain('cycle', 0, 1, true)
chain('chain of 10000 in 600 fills', 10000, 600)
function on_frame(frame) if frame == 2 then print('survived') end end
)lua",
                                   3);
    EXPECT_HAS(r.out, "chain of 64: 1 shapes, gradient true\n");
    EXPECT_HAS(r.out, "chain of 65: 1 shapes, gradient false\n");
    EXPECT_HAS(r.out, "cycle: 1 shapes, gradient false\n");
    EXPECT_HAS(r.out, "chain of 10000 in 600 fills: ");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Scroll lists of any height draw in bounded time and memory: a column list whose view holds
// 2^24 rows of 24 pixels (the most a view answers it shows), one row more, 2^31 rows, 1e9 and
// 1e30 pixels; an item list that shows 10 rows and centres its selection in views of 1e5 to
// 1e30 pixels (a push of the centring that no longer moved the float went on for ever); and page
// and row moves of 2^31 - 1 over a list that says it shows as many rows. Each is drawn for three
// frames and the resident size stays put.
TEST_F(ScriptBoundsRun, ScrollListsOfAnyHeightDrawInBoundedTime) {
    const EngineRun r = run_script(R"lua(
local env = engine.ui_environment
env.context:set_icon_texture('ui/icons')
env.context:load_atlas(256, 256, {})
local root = UiScreenRoot(env)
local function column_list(h)
  local list = UiColumnList(env)
  list:set_width(0, 800); list:set_height(0, h)
  list.show_leading_icon = false
  list.row_height = 24
  list.column_count = 1
  for id = 0, 3 do list:add_column(id, TextAlign.Left, 200, false) end
  for i = 1, 50 do list:add_row(i .. '/1/2020', 'row ' .. i, 1, 0) end
  list.selected = 30
  return list
end
local function item_list(h)
  local list = UiItemList(env)
  list:set_width(0, 800); list:set_height(0, h)
  list.row_height = 24
  list.visible_rows = 10
  for i = 1, 40 do list:add_item(UiChoiceItem()) end
  list.selected = 39
  return list
end
local cases = {
  {'column list of 2^24 rows', column_list, 24 * 2^24},
  {'column list of 2^24 + 1 rows', column_list, 24 * (2^24 + 1)},
  {'column list of 2^31 rows', column_list, 24 * 2^31},
  {'column list of 1e9 pixels', column_list, 1e9},
  {'column list of 1e30 pixels', column_list, 1e30},
  {'item list of 1e5 pixels', item_list, 1e5},
  {'item list of 1e9 pixels', item_list, 1e9},
  {'item list of 1e30 pixels', item_list, 1e30},
}
local moves = item_list(1000)
local answers = {}
moves.visible_rows = 2147483647
answers[1] = moves:scroll_pages(2147483647)
answers[2] = moves:scroll_rows(2147483647)
moves.visible_rows = -2147483648
answers[3] = moves:scroll_rows(2147483647)
answers[4] = moves:scroll_rows(1)
answers[5] = moves:scroll_pages(-2147483648)
moves:scroll_to_row(-2147483648)
moves:scroll_to_row(2147483647)
for i = 1, 5 do answers[i] = tostring(answers[i]) end
print('moves: ' .. table.concat(answers, ' '))
local current, start
function on_frame(frame, dt)
  local c = cases[math.floor((frame - 1) / 3) + 1]
  if (frame - 1) % 3 == 0 then
    if current then root:remove_child(current) end
    current = nil
    collectgarbage()
    if frame == 4 then start = rss_mb() end
    if not c then
      print(('growth over the lists: %.1f MB'):format(rss_mb() - start))
      print('survived')
      return
    end
    current = c[2](c[3])
    current:set_x(0, 100); current:set_y(0, 100)
    root:add_child(current)
  end
  if not c then return end
  root:update(dt or 1 / 60)
  root:render(env, engine.ui_draw_buffer)
  if (frame - 1) % 3 == 2 then print('drew ' .. c[1]) end
end
)lua",
                                   27);
    for (const char* name : {"column list of 2^24 rows", "column list of 2^24 + 1 rows", "column list of 2^31 rows",
                             "column list of 1e9 pixels", "column list of 1e30 pixels", "item list of 1e5 pixels",
                             "item list of 1e9 pixels", "item list of 1e30 pixels"})
        EXPECT_HAS(r.out, std::string("drew ") + name + "\n");
    EXPECT_HAS(r.out, "moves: true false true false true\n");
    if (kMeasuresGrowth) {
        EXPECT_LT(figure_after(r.out, "growth over the lists: "), 20.0) << r.out;
    }
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// Texts of every kind of node drawn at sizes, scales, positions and fitting bounds from 1e6 to
// 1e30, NaN, the infinities and negative: every float the text paths turn into an integer (glyph
// size keys, image sides, pixel positions) is in range, which the checked build's undefined-
// behaviour checker would otherwise end the run for. One case a frame, each drawn.
TEST_F(ScriptBoundsRun, TextsAtAnySizeConvertNoFloatOutOfRange) {
    const EngineRun r = run_script(R"lua(
local env = engine.ui_environment
local ctx = env.context
ctx:set_icon_texture('ui/icons')
ctx:load_atlas(256, 256, {})
local root = UiScreenRoot(env)
local values = {1e6, 1e8, 1e10, 1e20, 1e30, math.huge, -math.huge, 0/0, -1, -1e30, 0}
local makers = {
  {'text', function() local t = UiText(env) t:set_text('Sized text') return t end},
  {'text box', function() local t = UiTextBox(env) t:set_text('Boxed text') return t end},
  {'rating panel', function() return UiRatingPanel(env) end},
  {'item list', function() local l = UiItemList(env) l.row_height = 24 l:add_item(UiChoiceItem()) return l end},
}
local function fit(n, text, start, minimum)
  if n.set_text_fit then n:set_text_fit(text, 'alternative', start, minimum, minimum)
  else n:fit_text(text, 'alternative', start, minimum, minimum) end
end
local setters = {
  {'x', function(n, v) n:set_x(0, v) end},
  {'y', function(n, v) n:set_y(0, v) end},
  {'width', function(n, v) n:set_width(0, v) end},
  {'height', function(n, v) n:set_height(0, v) end},
  {'scale', function(n, v) n.scale = v end},
  {'text_scale', function(n, v) n.text_scale = v end},
  {'fit start', function(n, v) fit(n, 'a heading of a box', v, 0.5) end},
  {'fit minimum', function(n, v) fit(n, 'a heading far too wide for any box at all', 1, v) end},
}
local cases = {}
for _, m in ipairs(makers) do
  for _, s in ipairs(setters) do
    for _, v in ipairs(values) do cases[#cases + 1] = {m[2], s[2], v} end
  end
end
local current
function on_frame(frame)
  if current then root:remove_child(current) current = nil end
  local c = cases[frame]
  if not c then
    if frame == #cases + 1 then
      for _, v in ipairs(values) do ctx:measure(nil, 'measured', UiFontId.Font0, v) end
      print('drew ' .. #cases .. ' cases')
      print('survived')
    end
    return
  end
  current = c[1]()
  current:set_x(0, 100) current:set_y(0, 100) current:set_width(0, 300) current:set_height(0, 40)
  root:add_child(current)
  pcall(c[2], current, c[3])
  root:update(1 / 60)
  root:render(env, engine.ui_draw_buffer)
end
)lua",
                                   355);
    EXPECT_HAS(r.out, "drew 352 cases\n");
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
