// Numbers past what they stand for, from the files the engine reads and the calls scripts make, in
// the running engine: clip banks whose clip length or key values are NaN or infinite, or whose
// length no tick count holds; SVG opacities that are no number; session steps of any size (one no
// float holds refused); texture regions at the ends of the int range; and revisions a script set to the top of their
// range. A number of a file that is not finite is refused with the file, reported as damaged; a
// finite one past what a tick count holds saturates; a script's step, corner or size is clamped
// where it becomes a count, and a revision counts on past the top. Each row runs frames after its
// calls and ends in the clean shutdown; in the checked build a conversion the processor cannot
// make ends the run instead.
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/scene_files.h"

namespace {

// The walk bank (scene_files.h) with the float `at` bytes into its clip record set to v: 0 is the
// clip's length, 256 the z of the root's translation at key 1.
std::string walk_bank_with(size_t at, float v) {
    std::string b = walk_clip_bank();
    int32_t records = 0, clip = 0;
    std::memcpy(&records, &b[20], 4);
    std::memcpy(&clip, &b[static_cast<size_t>(records) + 24], 4);
    std::memcpy(&b[static_cast<size_t>(clip) + at], &v, 4);
    return b;
}

// The bank's clip played into a segment list of each kind, which is sampled halfway and measured,
// and a tracking record posed from it (the record's sample packs the clip's pose into bytes).
constexpr const char* kPlayBank = R"lua(
local bank = engine.clip_banks:open('clips/walk.bank')
print('opened ' .. tostring(bank ~= nil))
if bank then
  for _, mode in ipairs({'playbacks', 'requests'}) do
    local list, q = TimedSegmentList(), ClipQueue()
    q:attach(list, TimedSegmentMode[mode])
    if mode == 'playbacks' then q:play('walk', bank.context, nil) else q:play_definition('walk', bank.context, nil) end
    local at = list:sample(bank.root_motion, 1, 500)
    print(('%s: ends %s, active at 500 %s'):format(mode, tostring(list:end_tick()), tostring(at ~= nil)))
    q:clear()
  end
  local source = assert(io.open(profile .. '/data/clips/step.bin', 'rb')):read('*a')
  print('tracking built ' .. tostring(TrackingRecordList():build(source, bank.library, bank.groups, bank.table)))
end
)lua";

// The paints an SVG file imports as, from the document's listing: solid colours (command 6) and
// linear gradients (command 15), one line each.
constexpr const char* kImportSvg = R"lua(
local doc = VectorScene():document(engine.services)
print('shapes ' .. doc:import_svg(engine.services, engine.vg_renderer, profile .. '/data/paints.svg'))
doc:export_text(engine.services, 'paints.txt')
for line in assert(io.open(profile .. '/data/paints.txt', 'rb')):read('*a'):gmatch('[^\n]+') do
  if line:match('^6 ') or line:match('^15 ') then print('paint ' .. line:match('^%d+ %d+ %d+ %d+ %d+')) end
end
)lua";

// Opacities of every kind that are no number ("nan", "inf", a hexadecimal number) read as 0, one
// past the float range as 1: a fill's own, a class's fill and stroke (a stroke class paints the
// fill too), a stroke's (the listing shows the fill it leaves), and a gradient stop's.
constexpr const char* kPaintsSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">
<style>.f{fill:#00ff00;fill-opacity:nan} .s{stroke:#0000ff;stroke-opacity:nan}</style>
<linearGradient id="g"><stop offset="0" stop-color="#ff0000" stop-opacity="nan"/><stop offset="1" stop-color="#0000ff"/></linearGradient>
<rect x="0" y="0" width="10" height="10" fill="#ff0000" fill-opacity="nan"/>
<rect x="10" y="0" width="10" height="10" fill="#ff0000" fill-opacity="inf"/>
<rect x="20" y="0" width="10" height="10" fill="#ff0000" fill-opacity="0x1p0"/>
<rect x="30" y="0" width="10" height="10" fill="#ff0000" fill-opacity="1e999"/>
<rect x="40" y="0" width="10" height="10" class="f"/>
<rect x="50" y="0" width="10" height="10" class="s"/>
<rect x="60" y="0" width="10" height="10" fill="#ffffff" stroke="#0000ff" stroke-opacity="nan"/>
<rect x="70" y="0" width="10" height="10" fill="url(#g)"/>
</svg>
)svg";

// Steps of every size handed to the session services of a hosting member, whose link counts the
// step into its send budget.
constexpr const char* kSessionSteps = R"lua(
local session, member = engine.online.session, engine.online.member
member:start_host()
local services = session:services()
local stepped = 0
function on_frame(frame)
  if frame == 2 then
    for _, dt in ipairs({2^32, -2^32, 1e30, 1/60}) do
      services:update(dt)
      stepped = stepped + 1
    end
    print('stepped ' .. stepped .. ' times')
    -- A step no float holds, or no number at all, would stop the session's clocks for good.
    for _, dt in ipairs({0/0, math.huge, -math.huge, 1e300}) do
      local ok, message = pcall(services.update, services, dt)
      print('step ' .. tostring(dt) .. ': ' .. tostring(ok) .. ' ' .. tostring(message))
    end
    local matchmaker = session:matchmaker()
    print('matchmaker step nan: ' .. tostring(pcall(matchmaker.update, matchmaker, 0/0)))
  end
  if frame == 3 then print('survived') engine.stop() end
end
)lua";

// A document's revision and its shape's, set to 2^31 - 1 by the script, then raised by an edit:
// a move of the one shape (which raises the revision even when nothing moves) and a point the
// shape takes.
constexpr const char* kRevisions = R"lua(
local doc = VectorScene():document(engine.services)
doc.revision = 2147483647
doc:move_shape_later(engine.services, engine.vg_renderer, 1)
print('document revision ' .. doc.revision)
local shape = doc.path
shape.revision = 2147483647
shape:move_to(Vec2(10, 10), 1)
print('took a line ' .. tostring(shape:line_to(Vec2(20, 20), 1)))
print('shape revision ' .. shape.revision)
)lua";

// Regions at the ends of the int range copied out of the document's view target (2,048 pixels
// square) at a reference size of 2 x 2, which scales each corner by 1,024: the corners saturate
// and the regions, of no size or of more than a copy holds, copy nothing; half the view copies.
constexpr const char* kRegions = R"lua(
local doc = VectorScene():document(engine.services)
local view = doc.view_target:handle()
for _, r in ipairs({{2147483647, -2147483648}, {-2147483648, 2147483647}, {0, 0}}) do
  local copy = texture_tools.copy_region(engine.render_device.context, view, 2, 2, r[1], r[2], r[1], r[2])
  print(('region %d to %d copied %s'):format(r[1], r[2], tostring(copy ~= nil)))
end
)lua";

// A field grid of 64 x 64 cells filled with 200: a cell set to NaN reads 0; a cell set at the ends
// of the int range is the corner cell nearest them; a point that is no number samples the first
// cell (200 of 255).
constexpr const char* kFieldGrid = R"lua(
local g = FieldGrid(64, 64, 0)
g:fill(200)
g:set_cell(0, 0, 0/0)
g:set_cell(2147483647, -2147483648, 1)
print(('cells %d %d'):format(g:cell(32, 32), g:cell(63, 0)))
print(('sampled %.3f'):format(g:sample(Float2ValueA(0/0, 0/0))))
)lua";

constexpr const char* kSurvive = "function on_frame(frame) if frame == 3 then print('survived') engine.stop() end end\n";

struct NumberRow {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under the profile's data folder
    std::string script;
    std::vector<std::string> out;
    std::vector<std::string> err;
};

// A failing row is named by its name, not its bytes.
void PrintTo(const NumberRow& row, std::ostream* os) { *os << row.name; }

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
const char* const kDamaged = "clips/walk.bank' is not a clip bank (damaged or of another kind); its clips do not play";

std::vector<NumberRow> number_rows() {
    const std::string step = step_tracking_source();
    auto bank_row = [&](const char* name, size_t at, float v, std::vector<std::string> out, std::vector<std::string> err) {
        return NumberRow{name, {{"clips/walk.bank", walk_bank_with(at, v)}, {"clips/step.bin", step}},
                         std::string(kPlayBank) + kSurvive, std::move(out), std::move(err)};
    };
    const std::vector<std::string> refused = {"opened false\n"};
    return {
        bank_row("ClipLengthNaN", 0, kNaN, refused, {kDamaged}),
        bank_row("ClipLengthInfinite", 0, kInfinity, refused, {kDamaged}),
        bank_row("KeyValueNaN", 256, kNaN, refused, {kDamaged}),
        bank_row("KeyValueInfinite", 256, -kInfinity, refused, {kDamaged}),
        // A clip of 3e38 seconds plays: its segment's end and the list's saturate at the last
        // tick, and the segment is active halfway through its first second.
        bank_row("ClipLengthPastTheTicks", 0, 3e38f,
                 {"opened true\n", "playbacks: ends 9223372036854775807, active at 500 true\n",
                  "requests: ends 9223372036854775807, active at 500 true\n", "tracking built true\n"},
                 {}),
        NumberRow{"SvgOpacitiesOfNoNumber",
                  {{"paints.svg", kPaintsSvg}},
                  std::string(kImportSvg) + kSurvive,
                  {"shapes 8\n", "paint 6 255 0 0 0\npaint 6 255 0 0 0\npaint 6 255 0 0 0\npaint 6 255 0 0 255\n"
                                 "paint 6 0 255 0 0\npaint 6 0 0 255 0\npaint 6 255 255 255 255\n"
                                 "paint 15 255 0 0 0\n"},
                  {}},
        NumberRow{"SessionStepsOfAnySize",
                  {},
                  kSessionSteps,
                  {"stepped 4 times\n",
                   "step nan: false bad argument #1 to 'update' (number from -3.40282346638529e+38 to "
                   "3.40282346638529e+38 expected, got ",
                   "step inf: false", "step -inf: false", "step 1e+300: false", "matchmaker step nan: false\n"},
                  {}},
        NumberRow{"TextureRegionsAtTheEndsOfTheInts",
                  {},
                  std::string(kRegions) + kSurvive,
                  {"region 2147483647 to -2147483648 copied false\n", "region -2147483648 to 2147483647 copied false\n",
                   "region 0 to 0 copied true\n"},
                  {}},
        NumberRow{"FieldGridValuesAndCellsPastTheirRange", {}, std::string(kFieldGrid) + kSurvive,
                  {"cells 0 255\n", "sampled 0.784\n"}, {}},
        NumberRow{"RevisionsPastTheTop",
                  {},
                  std::string(kRevisions) + kSurvive,
                  {"document revision -2147483648\n", "took a line true\n", "shape revision -2147483648\n"},
                  {}},
    };
}

class NumbersPastRangeRun : public SceneRun, public ::testing::WithParamInterface<NumberRow> {};

TEST_P(NumbersPastRangeRun, AreRefusedWithTheirFileOrClampedAndTheRunGoesOn) {
    const NumberRow& row = GetParam();
    for (const auto& [path, bytes] : row.files) write_data(path, bytes);
    const EngineRun r = run_script("local profile = '" + dir_ + "/profile'\n" + row.script, "5");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const std::string& line : row.out) EXPECT_HAS(r.out, line);
    for (const std::string& line : row.err) EXPECT_HAS(r.err, line);
    EXPECT_LACKS(r.err, "runtime error");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

INSTANTIATE_TEST_SUITE_P(Rows, NumbersPastRangeRun, ::testing::ValuesIn(number_rows()),
                         [](const ::testing::TestParamInfo<NumberRow>& info) { return std::string(info.param.name); });

}  // namespace
