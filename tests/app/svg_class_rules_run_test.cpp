// SVG imports of style sheets and gradients in the running engine: the paints class rules give
// their elements when rules name a class again, merge into it or name several classes, and
// imports whose rule, stop or paint counts reach the hundreds of thousands, which end in a
// fraction of a second (the test's time-out only stands for a run that would not end).
#include <string>

#include "tests/app/engine_program.h"

namespace {

// The listing's paint lines (solid colours, command 6: the colour's bytes; linear gradients,
// command 15: the two colours' bytes and the two points) of an SVG file the script wrote,
// imported into a new document.
constexpr const char* kImportLua = R"lua(
local function import(name, text)
  local path = profile .. '/' .. name .. '.svg'
  local f = assert(io.open(path, 'wb')) f:write(text) f:close()
  local doc = VectorScene():document(engine.services)
  local shapes = doc:import_svg(engine.services, engine.vg_renderer, path)
  os.remove(path)
  doc:export_text(engine.services, name .. '.txt')
  local paints = {}
  for line in assert(io.open(profile .. '/data/' .. name .. '.txt', 'rb')):read('*a'):gmatch('[^\n]+') do
    if line:match('^6 ') then paints[#paints + 1] = line end
    if line:match('^15 ') then paints[#paints + 1] = line end
  end
  print(('%s: %d shapes; %s'):format(name, shapes, table.concat(paints, ', ')))
end
function on_frame(frame) if frame == 2 then print('survived') engine.stop() end end
)lua";

// A rule that names a listed class changes that class (a later stroke of a class whose stroke
// paints its fill too); a rule of two selectors changes both classes; the last of an element's
// classes decides, its group's classes coming first; a rule the sheet ends inside changes
// nothing. A listed class a rule names twice takes the rule twice (its transform, which places
// its gradient, applies twice: scale 4), while a class a rule defines under two selectors is made
// once and takes the fields the rule marks from the second (fill and opacities, not the
// transform: scale 2). The gradient paints are listed with their points, the rectangle of 10 x 10
// at (40, 0) scaled by 50 into the document and placed by the inverse of the class's transform.
constexpr const char* kMergedRules = R"lua(
import('merged', [[<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><style>
.a{fill:#ff0000} .b{fill:#00ff00;stroke:#0000ff} .a{fill-opacity:0.5} .b{stroke:#ff00ff}
.d{fill:#111111} .e{fill:#222222} .d,.e{fill-opacity:0.2} .g,.g{fill:#333333}
.h{fill:none} .h{fill:#444444} .j{fill:#555555} .t{fill:url(#lg)} .t,.t{transform:scale(2)}
.u,.u{fill:url(#lg);transform:scale(2)}</style><style>.j{fill:#666666</style>
<linearGradient id="lg" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#ff0000"/><stop offset="1" stop-color="#0000ff"/></linearGradient>
<rect x="0" y="0" width="5" height="5" class="a"/>
<rect x="5" y="0" width="5" height="5" class="b"/>
<rect x="10" y="0" width="5" height="5" class="e d"/>
<rect x="15" y="0" width="5" height="5" class="d e"/>
<g class="a"><rect x="20" y="0" width="5" height="5" class="g"/></g>
<rect x="25" y="0" width="5" height="5" class="h"/>
<rect x="30" y="0" width="5" height="5" class="j"/>
<rect x="35" y="0" width="5" height="5" class="nothing" fill="#777777"/>
<rect x="40" y="0" width="10" height="10" class="t"/>
<rect x="40" y="0" width="10" height="10" class="u"/>
</svg>]])
)lua";

TEST_F(EngineProgram, ClassRulesThatNameAClassAgainMergeIntoItInTheirOrder) {
    write_file(dir_ + "/rules.lua", "local profile = '" + dir_ + "/profile'\n" + kImportLua + kMergedRules);
    const EngineRun r = run({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/rules.lua"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "merged: 10 shapes; 6 255 0 0 127, 6 255 0 255 255, 6 17 17 17 51, 6 34 34 34 51, 6 51 51 51 255, "
                      "6 68 68 68 255, 6 85 85 85 255, 6 119 119 119 255, "
                      "15 255 0 0 255 0 0 255 255 500.000 0.000 625.000 125.000, "
                      "15 255 0 0 255 0 0 255 255 1000.000 0.000 1250.000 250.000\n");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// 400,000 rules of distinct classes, 20 elements naming two of them each; a gradient of 1,000,000
// stops in falling offset order (each goes before all those given before it); and 2,000 shapes
// painted by a gradient of 50,000 stops, whose gradients (a copy of the stops each) the parse
// holds to 64 MiB in all: those past it are flat paints, and the import is refused whole as
// more than a document holds.
constexpr const char* kLargeSheets = R"lua(
local parts = {'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><style>'}
for i = 1, 400000 do parts[#parts + 1] = ('.c%d{fill:#%06x}'):format(i, i) end
parts[#parts + 1] = '</style>'
for i = 1, 20 do
  parts[#parts + 1] = ('<rect class="c%d c%d" x="%d" y="0" width="1" height="1"/>'):format(i * 20000, 400000 - i, i)
end
parts[#parts + 1] = '</svg>'
import('rules', table.concat(parts))
parts = {'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><linearGradient id="g">'}
for i = 1000000, 1, -1 do parts[#parts + 1] = ('<stop offset="%d" stop-color="#%06x"/>'):format(i, i) end
parts[#parts + 1] = '</linearGradient><rect width="1" height="1" fill="url(#g)"/></svg>'
import('stops', table.concat(parts))
parts = {'<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100"><linearGradient id="g">'}
for i = 1, 50000 do parts[#parts + 1] = '<stop offset="1"/>' end
parts[#parts + 1] = '</linearGradient><g fill="url(#g)">'
for i = 1, 2000 do parts[#parts + 1] = '<rect width="1" height="1"/>' end
parts[#parts + 1] = '</g></svg>'
parts = table.concat(parts)
collectgarbage()
local before = peak_mb()
import('painted', parts)
print(('painted grew the peak by %.0f MiB'):format(peak_mb() - before))
)lua";

TEST_F(EngineProgram, ImportsOfHundredsOfThousandsOfRulesAndStopsEndAtOnce) {
    write_file(dir_ + "/large.lua",
               "local profile = '" + dir_ + "/profile'\n" + kPeakMbLua + kImportLua + kLargeSheets);
    bool timed_out = false;
    const EngineRun r = run_within({"--frames", "3", "--profile", dir_ + "/profile", dir_ + "/large.lua"}, 240, &timed_out);
    ASSERT_FALSE(timed_out) << r.out << r.err;
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The fills of the classes named last: 399,999 down to 399,980.
    std::string rects;
    for (int i = 1; i <= 20; ++i) {
        const int c = 400000 - i;
        rects += (i > 1 ? ", 6 " : "6 ") + std::to_string(c >> 16) + " " + std::to_string((c >> 8) & 255) + " " +
                 std::to_string(c & 255) + " 255";
    }
    EXPECT_HAS(r.out, "rules: 20 shapes; " + rects + "\n");
    // From the stop of offset 1 (colour #000001) to that of 1,000,000 (#0f4240).
    EXPECT_HAS(r.out, "stops: 1 shapes; 15 0 0 1 255 15 66 64 255 ");
    EXPECT_HAS(r.out, "painted: 0 shapes; \n");
    if (kMeasuresGrowth) {
        EXPECT_LT(figure_after(r.out, "painted grew the peak by "), 200.0) << r.out;
    }
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

}  // namespace
