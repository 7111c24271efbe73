// What the interface's draw buffer holds until its flush, in the running engine: nodes drawn into
// a buffer and then freed before the buffer's flush (collected, disposed, their text batch
// released, their root disposed by a draw handler, a script's own buffer collected with them).
// The buffer holds each text batch it was handed until its flush has rendered it, so the flush
// never calls a freed batch (it did, ending the checked engine); a freed node's texts are hidden
// and draw nothing, while the texts of the nodes that live are drawn. Frames go on after each
// harm and the engine shuts down cleanly.
#include "tests/app/engine_program.h"
#include "tests/app/render_capture.h"
#include "tests/app/script_rows.h"

namespace {

constexpr const char* kTexts = R"lua(
local env = engine.ui_environment
env.context:set_icon_texture('ui/icons')
env.context:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})
local buffer = engine.ui_draw_buffer
local function sweep() collectgarbage() collectgarbage() end
local function placed(n, y)
  n:set_x(0, 100) n:set_y(0, y or 100) n:set_width(0, 300) n:set_height(0, 40)
  n:update(0.1)
  return n
end
local function text(words, y)
  local t = UiText(env)
  t:set_text(words or 'a text')
  return placed(t, y)
end
local function root_of(...)
  local r = UiScreenRoot(env)
  for _, child in ipairs({...}) do r:add_child(child) end
  r:update(0.1)
  return r
end
)lua";

// The harm is done in the second frame, after which the frame's flush runs; the use comes in the
// third frame.
const FrameRow kHeldBatchRows[] = {
    {"texts collected after their render, more of them than the buffer has segments",
     "", "for i = 1, 200 do text('text ' .. i):render(env, buffer) sweep() end",
     "text('after'):render(env, buffer) return 'drawn'", nullptr, "drawn"},
    {"a text box collected after its render",
     "", "local b = placed(UiTextBox(env)) b:set_text('boxed') b:render(env, buffer) b = nil sweep()",
     "return 'drawn'", nullptr, "drawn"},
    {"a rating panel collected after its render",
     "", "placed(UiRatingPanel(env)):render(env, buffer) sweep()", "return 'drawn'", nullptr, "drawn"},
    {"a text disposed after its render",
     "s.t = text()", "s.t:render(env, buffer) s.t:dispose()", "s.t:render(env, buffer) return 'drawn'", nullptr,
     "drawn"},
    {"a text whose batch is released after its render",
     "s.t = text()", "s.t:render(env, buffer) s.t:release_text_batch()", "s.t:render(env, buffer) return 'drawn'",
     nullptr, "drawn"},
    {"a root collected with its text after the root's render",
     "", "root_of(text()):render(env, buffer) sweep()", "return 'drawn'", nullptr, "drawn"},
    {"a text taken from its root and collected after the root's render",
     "s.t = text() s.r = root_of(s.t)", "s.r:render(env, buffer) s.r:remove_child(s.t) s.t = nil sweep()",
     "s.r:render(env, buffer) return s.r.child_count", nullptr, "0"},
    {"a draw handler that disposes its root between two texts",
     "s.r = root_of(text(), ScriptedUiNode(env, {OnDraw = function() s.r:dispose() s.r = nil sweep() end}), text())",
     "s.r:render(env, buffer)", "return tostring(s.r)", nullptr, "nil"},
    {"a text collected after its render into a script's own buffer, which then flushes",
     "s.b = DrawBuffer('own', 65536)", "text():render(env, s.b) sweep() s.b:flush()",
     "text():render(env, s.b) s.b:flush() return s.b.label", nullptr, "own"},
    {"a script's own buffer collected while it holds a text's batch, then the text",
     "s.t = text()", "local b = DrawBuffer('own', 65536) s.t:render(env, b) b = nil sweep() s.t = nil sweep()",
     "return 'drawn'", nullptr, "drawn"},
};

TEST_F(EngineProgram, TextBatchesInTheDrawBufferOutliveTheNodesFreedBeforeItsFlush) {
    write_file(dir_ + "/rows.lua", std::string(kTexts) + frame_row_script(kHeldBatchRows));
    const EngineRun r = run({"--frames", "5", "--profile", dir_ + "/profile", dir_ + "/rows.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expect_script_rows(r.out, kHeldBatchRows);
    // The 200 texts of the first row take every segment; the rest are dropped, as a full buffer's are.
    EXPECT_HAS(r.err, "draw buffer: all 128 segments are taken");
    EXPECT_LACKS(r.err, "runtime error");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

// Every frame a text that lives and one that is freed after its render (collected, disposed or its
// batch released, by turns): the last frame draws the living text's two glyphs and none of the
// freed one's five.
TEST_F(EngineProgram, TheFlushDrawsTheTextsThatLiveAndNoneOfAFreedNode) {
    write_file(dir_ + "/texts.lua", std::string(kTexts) + R"lua(
local kept = text('AB', 100)
function on_frame(frame)
  kept:render(env, buffer)
  local gone = text('CDEFG', 200)
  gone:render(env, buffer)
  local way = frame % 3
  if way == 0 then gone:dispose() elseif way == 1 then gone:release_text_batch() end
  gone = nil
  sweep()
  if frame == 6 then print('survived') end
end
)lua");
    const std::string capture = dir_ + "/capture.txt";
    setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
    const EngineRun r = run({"--frames", "6", "--profile", dir_ + "/profile", dir_ + "/texts.lua"});
    unsetenv("ENGINE_RENDER_CAPTURE");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "survived");
    size_t glyphs = 0;
    for (const CapturedDraw& d : parse_capture(read_file(capture)))
        if (d.indexed && d.on("1024x1024")) glyphs += d.quads.size();
    EXPECT_EQ(glyphs, 2u);
    EXPECT_LACKS(r.err, "runtime error");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

}  // namespace
