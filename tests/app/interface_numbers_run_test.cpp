// Numbers a script gives the interface's drawing, in the running engine: clip rectangles at the
// ends of the int range nested in a scissor stack that a draw list then flushes under, and style
// colours whose numbers lie past the 64-bit range (infinities, NaN). Each converts in range, which
// the checked build's undefined-behaviour checker would otherwise end the run for; the colours keep
// the low byte of the nearest 64-bit integer, as a number in range always did.
#include "tests/app/engine_program.h"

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

}  // namespace
