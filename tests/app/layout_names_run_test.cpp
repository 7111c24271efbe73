// The names layout documents give, in the running engine: a screen reopened at every frame from a
// document whose names are all new at each load (its elements', an image's, a style's and its
// face's, the state and the property its actions name, the event its trigger waits for) keeps the
// framework's names and the process's resident size flat, its elements are found by their names
// at every load, and the names go back with the last screen that holds them.
#include <string>

#include "tests/app/engine_program.h"

namespace {

class LayoutNamesRun : public EngineProgram {
protected:
    void SetUp() override {
        EngineProgram::SetUp();
        profile_ = dir_ + "/profile";
        ASSERT_EQ(std::system(("mkdir -p '" + profile_ + "/data/ui'").c_str()), 0);
    }
    std::string profile_;
};

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The number printed after `label` in the output.
long long number_after(const std::string& out, const std::string& label) {
    const size_t at = out.find(label);
    if (at == std::string::npos) {
        ADD_FAILURE() << "missing: " << label << "\nin:\n" << out;
        return -1;
    }
    return std::stoll(out.substr(at + label.size()));
}

// Each frame closes the last frame's screen and opens one over a document of 3,990 elements named
// for the frame (4,000 names in all), whose trigger, on the element its source name names, shows
// a notice, sends an element to a state and writes a property: all named anew at each frame. The
// notices of the last frame tell that its trigger found its source by name. Names and resident
// size are taken at frame 200 and at frame 2,000 (8 million names made by then; kept, they grow
// the process by some 290 MiB between the two); the last screen then closes, and frames run on.
TEST_F(LayoutNamesRun, AScreenReopenedFromNewNamesAtEachLoadKeepsTheNamesItHoldsOnly) {
    constexpr int kLast = 2000;
    write_file(dir_ + "/case.lua", std::string(kRssMbLua) + R"lua(
local data = ...
local manager = engine.framework:screen_manager()
local screen
local found, loaded = 0, 0
local names, rss = {}, {}
local function document(frame)
  local lines = {'visual name=root w=100 h=100'}
  for i = 1, 3990 do lines[#lines + 1] = ('  visual name=e%d_%d w=1 h=1'):format(frame, i) end
  lines[#lines + 1] = ('  visual name=picture%d w=1 h=1 image=missing%d'):format(frame, frame)
  lines[#lines + 1] = ('  style name=style%d font=face%d'):format(frame, frame)
  lines[#lines + 1] = ('  FwEventTrigger SourceName=e%d_3990'):format(frame)
  lines[#lines + 1] = ('    FwShowNoticeAction Message=found_%d'):format(frame)
  lines[#lines + 1] = ('    FwGoToStateAction TargetName=e%d_7 StateName=state%d'):format(frame, frame)
  lines[#lines + 1] = ('    FwChangePropertyAction TargetName=e%d_8 PropertyName=p%d Value=3'):format(frame, frame)
  lines[#lines + 1] = ('  FwEventTrigger EventName=event%d'):format(frame)
  lines[#lines + 1] = '    FwShowNoticeAction Message=never'
  return table.concat(lines, '\n') .. '\n'
end
local function measure(frame)
  collectgarbage() collectgarbage()
  names[frame], rss[frame] = engine.framework:names_in_use(), rss_mb()
end
function on_frame(frame)
  for _, n in ipairs(manager:notices()) do
    if n.text == 'found_' .. (frame - 1) then found = found + 1 end
  end
  if screen then
    if screen:has_layout() then loaded = loaded + 1 end
    manager:close_now(screen)
    screen = nil
  end
  if frame <= )lua" + std::to_string(kLast) + R"lua( then
    local f = assert(io.open(data .. '/ui/regen.layout', 'wb'))
    f:write(document(frame))
    f:close()
    screen = engine.framework:add_screen_with_view_model('regen', PlainViewModel(), UiLayer.main, 0)
  end
  if frame == 200 or frame == )lua" + std::to_string(kLast) + R"lua( then measure(frame) end
  if frame == )lua" + std::to_string(kLast + 10) + R"lua( then
    local last = )lua" + std::to_string(kLast) + R"lua(
    print(('names at frame 200: %d, at frame %d: %d'):format(names[200], last, names[last]))
    print(('resident size grew %d MiB'):format(math.floor(rss[last] - rss[200])))
    print(('names the last screen gave back: %d'):format(names[last] - engine.framework:names_in_use()))
    print(('loaded %d, found by name %d'):format(loaded, found))
    print('survived')
    engine.stop()
  end
end
)lua");
    const EngineRun r = run({"--frames", std::to_string(kLast + 20), "--profile", profile_, dir_ + "/case.lua",
                             profile_ + "/data"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const long long at_200 = number_after(r.out, "names at frame 200: ");
    EXPECT_GT(at_200, 4000);
    EXPECT_EQ(number_after(r.out, "at frame " + std::to_string(kLast) + ": "), at_200);
    // The 3,990 numbered elements', the root's, the picture's and the style's names, the image, the
    // face and the state: 3,996.
    EXPECT_EQ(number_after(r.out, "names the last screen gave back: "), 3996);
    if (kMeasuresGrowth) {
        EXPECT_LT(number_after(r.out, "resident size grew "), 16);
    }
    EXPECT_HAS(r.out, "loaded " + std::to_string(kLast) + ", found by name " + std::to_string(kLast) + "\nsurvived\n");
    EXPECT_SHUTDOWN(r, kCleanShutdown);
    // What the error output holds, once a load: the image no file gives, and the property no type
    // has (looked up at each run, made nowhere). The trigger on an event no element raises says
    // nothing.
    const size_t textures = occurrences(r.err, "cannot be read\n");
    const size_t properties =
        occurrences(r.err, ": a property or member of that name on the target's type (p");
    EXPECT_EQ(textures, static_cast<size_t>(kLast));
    EXPECT_EQ(properties, static_cast<size_t>(kLast));
    EXPECT_EQ(occurrences(r.err, "\n"), textures + properties) << r.err.substr(0, 2000);
}

}  // namespace
