// Layout triggers in the running engine, one screen per case: each document holds a hidden square
// and one trigger whose action shows it. The script lets one screen at a time receive input and
// posts that case's keys to the window, frame by frame, so a square shows only when its own
// trigger fired on its own input (or, for the cases without input, when the tree went live, a timer
// ticked or a comparison held). A case's screen opens at the start, or in the run's last frames.
// The last frame's render capture tells which squares show. The key names are pinned against the
// window's virtual-key codes, the button names against the pad directions the keyboard's arrows
// give. Beside them: screen names too long for their document path, and a full layer.
#include <map>
#include <set>

#include "tests/app/capture_program.h"

namespace {

class LayoutTriggersRun : public CaptureProgram {
protected:
    std::string ui_dir() {
        const std::string ui = dir_ + "/profile/data/ui";
        EXPECT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
        return ui;
    }
};

constexpr int kDown = 256, kUp = 257;
constexpr int kLeft = 0x25, kUpArrow = 0x26, kDownArrow = 0x28;
constexpr int kControl = 0x11, kRightControl = 0xA3, kShift = 0x10, kLeftShift = 0xA0, kAlt = 0x12, kA = 0x41;

// One frame of a case's input: the messages posted, and whether its screen receives input (a key
// let go while it does not is heard by no screen).
struct Step {
    std::vector<std::pair<int, int>> posts;  // {message, virtual key}
    bool input = true;
};

struct Case {
    std::string trigger;  // the trigger's line under the root
    std::vector<Step> steps;
    bool shown;
    bool late = false;  // the screen opens in the run's last frames, not at its start
};

// A key pressed in one frame and let go in the next.
std::vector<Step> press(int vk) { return {{{{kDown, vk}}}, {{{kUp, vk}}}}; }
// Keys pressed in order, each in a frame of its own, then let go in the reverse order.
std::vector<Step> chord(std::vector<int> vks) {
    std::vector<Step> steps;
    for (int vk : vks) steps.push_back({{{kDown, vk}}});
    for (auto it = vks.rbegin(); it != vks.rend(); ++it) steps.push_back({{{kUp, *it}}});
    return steps;
}
// A key pressed and let go within one frame.
std::vector<Step> tap(int vk) { return {{{{kDown, vk}, {kUp, vk}}}}; }

// Every name of a key trigger against the key that gives it; the arrows reach screens as the pad
// directions, so a key trigger on an arrow key's own code never fires.
std::vector<Case> key_cases() {
    std::vector<Case> cases;
    auto key = [&](const std::string& name, int vk, bool shown = true) {
        cases.push_back({"FwKeyTrigger Key=" + name, press(vk), shown});
    };
    key("Back", 0x08), key("Tab", 0x09), key("Enter", 0x0D), key("CapsLock", 0x14), key("Escape", 0x1B);
    key("Space", 0x20), key("PageUp", 0x21), key("PageDown", 0x22), key("End", 0x23), key("Home", 0x24);
    key("Left", 0x25, false), key("Up", 0x26, false), key("Right", 0x27, false), key("Down", 0x28, false);
    key("Insert", 0x2D), key("Delete", 0x2E);
    for (int d = 0; d <= 9; ++d) key("Digit" + std::to_string(d), 0x30 + d);
    for (char c = 'A'; c <= 'Z'; ++c) key(std::string(1, c), c);
    for (int d = 0; d <= 9; ++d) key("Pad" + std::to_string(d), 0x60 + d);
    key("PadStar", 0x6A), key("PadPlus", 0x6B), key("PadMinus", 0x6D), key("PadPeriod", 0x6E), key("PadSlash", 0x6F);
    for (int f = 1; f <= 12; ++f) key("F" + std::to_string(f), 0x6F + f);
    key("LeftShift", 0xA0), key("RightShift", 0xA1), key("LeftControl", 0xA2), key("RightControl", 0xA3);
    key("LeftAlt", 0xA4), key("RightAlt", 0xA5);
    key("Semicolon", 0xBA), key("Comma", 0xBC), key("Minus", 0xBD), key("Period", 0xBE), key("Grave", 0xC0);
    key("Backslash", 0xDC);
    // Names that once meant the codes of other keys.
    key("Escape", 0x08, false), key("Space", 0x09, false);
    return cases;
}

// The cases' documents under `ui`, and the script that opens their screens and plays their input;
// the frames it needs.
struct Plan {
    std::string script;
    int frames;
};
Plan plan_cases(const std::vector<Case>& cases, const std::string& ui) {
    auto square_x = [](size_t i) { return 20 + static_cast<int>(i % 18) * 70; };
    auto square_y = [](size_t i) { return 20 + static_cast<int>(i / 18) * 70; };
    std::string rows = "local rows = {\n";
    std::string plan = "local plan = {\n";
    int frame = 5;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        write_file(ui + "/c" + std::to_string(i) + ".layout",
                   "visual name=root w=1280 h=720\n  visual name=square x=" + std::to_string(square_x(i)) +
                       " y=" + std::to_string(square_y(i)) + " w=40 h=40 fill=ffffffff hidden=1\n  " + c.trigger +
                       "\n    FwChangePropertyAction TargetName=square PropertyName=hidden Value=0\n");
        rows += "  {name = 'c" + std::to_string(i) + "', late = " + (c.late ? "true" : "false") + ", steps = {";
        for (const Step& step : c.steps) {
            rows += std::string("{input = ") + (step.input ? "true" : "false") + ", posts = {";
            for (const auto& [message, vk] : step.posts)
                rows += "{" + std::to_string(message) + ", " + std::to_string(vk) + "}, ";
            rows += "}}, ";
        }
        rows += "}},\n";
        // The case's frames, then one more while its screen still receives input.
        for (size_t k = 0; k <= c.steps.size() && !c.steps.empty(); ++k)
            plan += "  [" + std::to_string(frame++) + "] = {" + std::to_string(i + 1) + ", " + std::to_string(k + 1) + "},\n";
    }
    rows += "}\n";
    plan += "}\n";
    // Timers of the screens opened at the start have more than a second to run; those opened late
    // have the last 8 frames.
    const int frames = std::max(frame, 90) + 8;
    const std::string script = rows + plan + "local late_frame = " + std::to_string(frames - 8) + R"(
local layers = {UiLayer.back, UiLayer.main, UiLayer.overlay, UiLayer.popup}
local screens, current = {}, nil
local function open(i)
  local s = engine.framework:add_screen_with_view_model(rows[i].name, PlainViewModel(), layers[math.floor((i - 1) / 32) + 1], 0)
  s.receives_input = false
  screens[i] = s
end
for i, row in ipairs(rows) do if not row.late then open(i) end end
function on_frame(frame)
  if frame == late_frame then for i, row in ipairs(rows) do if row.late then open(i) end end end
  local p = plan[frame]
  if current and (not p or p[1] ~= current) then screens[current].receives_input = false end
  current = p and p[1]
  if not p then return end
  local step = rows[current].steps[p[2]]
  screens[current].receives_input = not step or step.input
  for _, post in ipairs(step and step.posts or {}) do engine.window:post(post[1], post[2], 1) end
end
function on_stop()
  for i = 1, #rows do if not (screens[i] and screens[i]:has_layout()) then print('no layout', rows[i].name) end end
  print('cases', #screens)
end
)";
    return {script, frames};
}

TEST_F(LayoutTriggersRun, EachTriggerFiresOnItsOwnInputAndShowsItsSquare) {
    std::vector<Case> cases = {
        {"FwEventTrigger", {}, true},  // Loaded: the tree went live
        {"FwEventTrigger EventName=KeyDown", press(0x4B), true},
        {"FwTimerTrigger MillisecondsPerTick=50 TotalTicks=1", {}, true},
        {"FwTimerTrigger MillisecondsPerTick=50", {}, true},  // still running when the screen goes
        // A view's time starts when its screen opens: a second's timer of a screen opened late has
        // not ticked by the end.
        {"FwTimerTrigger MillisecondsPerTick=1000 TotalTicks=1", {}, true},
        {"FwTimerTrigger MillisecondsPerTick=1000 TotalTicks=1", {}, false, true},
        {"FwTimerTrigger MillisecondsPerTick=50 TotalTicks=1", {}, true, true},
        {"FwEventTrigger", {}, true, true},
        {"FwEventTrigger SourceName=square", {}, true},  // the square's own Loaded
        {"FwDataTrigger Binding=7 Comparison=Equal Value=7", {}, true},
        {"FwDataTrigger Binding=7 Comparison=Equal Value=8", {}, false},
        {"FwDataTrigger Binding=7 Comparison=NotEqual Value=8", {}, true},
        // Texts that are both numbers compare as numbers, other texts as texts.
        {"FwDataTrigger Binding=7 Comparison=LessThan Value=10", {}, true},
        {"FwDataTrigger Binding=10 Comparison=LessThan Value=7", {}, false},
        {"FwDataTrigger Binding=7 Comparison=Equal Value=7.0", {}, true},
        {"FwDataTrigger Binding=7 Comparison=NotEqual Value=7.0", {}, false},
        {"FwDataTrigger Binding=1e3 Comparison=Equal Value=1000", {}, true},
        {"FwDataTrigger Binding=-2.5 Comparison=GreaterThanOrEqual Value=-3", {}, true},
        {"FwDataTrigger Binding=9 Comparison=LessThanOrEqual Value=10", {}, true},
        {"FwDataTrigger Binding=abc Comparison=LessThan Value=abd", {}, true},
        {"FwDataTrigger Binding=7 Comparison=GreaterThan Value=abc", {}, false},  // "7" sorts before "abc"
        {"FwButtonTrigger Button=DPadLeft", press(kLeft), true},
        {"FwButtonTrigger Button=DPadUp", press(0x26), true},
        {"FwButtonTrigger Button=DPadRight", press(0x27), true},
        {"FwButtonTrigger Button=DPadDown", press(0x28), true},
        {"FwButtonTrigger Button=A", press(kLeft), false},  // the left arrow is no accept button
        {"FwButtonTrigger Button=X", press(0x27), false},
        // A direction's release, and a press let go within one frame.
        {"FwButtonTrigger Button=DPadLeft Edge=Released", press(kLeft), true},
        {"FwButtonTrigger Button=DPadLeft Edge=Released", {{{{kDown, kLeft}}}, {{{kUp, kLeft}}, false}}, false},
        {"FwButtonTrigger Button=DPadUp", tap(kUpArrow), true},
        {"FwButtonTrigger Button=DPadDown Edge=Released", tap(kDownArrow), true},
        // Modifier keys held as a key goes down: the trigger's modifiers must match them exactly.
        {"FwKeyTrigger Key=A", chord({kControl, kA}), false},
        {"FwKeyTrigger Key=A Modifiers=Control", chord({kControl, kA}), true},
        {"FwKeyTrigger Key=A Modifiers=Control", press(kA), false},
        {"FwKeyTrigger Key=A Modifiers=Control", chord({kControl, kShift, kA}), false},
        {"FwKeyTrigger Key=A Modifiers=ControlShift", chord({kRightControl, kLeftShift, kA}), true},
        {"FwKeyTrigger Key=A Modifiers=Alt", chord({kAlt, kA}), true},
        {"FwKeyTrigger Key=A", {{{{kDown, kControl}}}, {{{kUp, kControl}}}, {{{kDown, kA}}}, {{{kUp, kA}}}}, true},
    };
    for (const Case& c : key_cases()) cases.push_back(c);

    // Four layers of 32 screens a run.
    const std::string ui = ui_dir();
    constexpr size_t kRun = 4 * 32;
    for (size_t first = 0; first < cases.size(); first += kRun) {
        const std::vector<Case> run(cases.begin() + static_cast<std::ptrdiff_t>(first),
                                    cases.begin() + static_cast<std::ptrdiff_t>(std::min(cases.size(), first + kRun)));
        const Plan plan = plan_cases(run, ui);
        const EngineRun r = run_script(plan.script, plan.frames);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "cases\t" + std::to_string(run.size()));
        EXPECT_EQ(r.out.find("no layout"), std::string::npos) << r.out << r.err;

        std::map<std::pair<int, int>, size_t> by_place;
        for (size_t i = 0; i < run.size(); ++i)
            by_place[{20 + static_cast<int>(i % 18) * 70, 20 + static_cast<int>(i / 18) * 70}] = i;
        std::set<size_t> shown;
        for (const CapturedDraw& d : draws_)
            for (const CapturedQuad& q : d.quads) {
                auto it = by_place.find({static_cast<int>(q.x0), static_cast<int>(q.y0)});
                ASSERT_NE(it, by_place.end()) << "a quad at " << q.x0 << "," << q.y0;
                EXPECT_EQ(q.x1 - q.x0, 40);
                shown.insert(it->second);
            }
        for (size_t i = 0; i < run.size(); ++i) {
            std::string keys;
            for (const Step& step : run[i].steps)
                for (const auto& [message, vk] : step.posts)
                    keys += std::string(message == kDown ? " down " : " up ") + std::to_string(vk) + (step.input ? "" : " unheard");
            EXPECT_EQ(shown.count(i) == 1, run[i].shown)
                << run[i].trigger << (run[i].late ? " (opened late)" : "") << " with keys" << keys
                << (run[i].shown ? " shows nothing" : " shows its square");
        }
    }
}

TEST_F(LayoutTriggersRun, ScreenNamesLongerThanTheirPathAreRefusedAndAFullLayerIsReported) {
    const std::string ui = ui_dir();
    write_file(ui + "/full.layout", "visual name=root w=100 h=100\n");
    const EngineRun r = run_script(R"(
local fw = engine.framework
local function try(f) local ok, err = pcall(f) print(ok, err) end
try(function() fw:add_screen_with_view_model(string.rep('n', 290), PlainViewModel(), UiLayer.main, 0) end)
try(function() fw:add_screen(string.rep('n', 300), UiLayer.main, 0) end)
try(function() fw:open_shared_view_model(ViewModelRoot, string.rep('n', 290), UiLayer.main, 0) end)
-- A zero byte would end the document's path inside the name.
try(function() fw:add_screen_with_view_model('full\0b', PlainViewModel(), UiLayer.main, 0) end)
-- Calls the script machine cannot name still name the method.
try(function() return fw:add_screen_with_view_model('x', 5, UiLayer.main, 0) end)
print(pcall(fw.add_screen_with_view_model, fw, 'x', PlainViewModel(), 'main', 0))
print(pcall(fw.add_screen, fw, 'x', UiLayer.main, 'first'))
print('longest', fw:add_screen_with_view_model(string.rep('n', 289), PlainViewModel(), UiLayer.main, 0) ~= nil)
local opened = 0
for i = 1, 32 do
  if fw:add_screen_with_view_model('full', PlainViewModel(), UiLayer.popup, 0) then opened = opened + 1 end
end
print('opened', opened, fw:add_screen_with_view_model('full', PlainViewModel(), UiLayer.popup, 0))
fw:add_screen_with_view_model('f\xb3ll\n', PlainViewModel(), UiLayer.popup, 0)
)",
                                   3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'add_screen_with_view_model' (screen name of at most 289 "
                      "characters expected, got 290)");
    EXPECT_HAS(r.out, "bad argument #1 to 'add_screen' (screen name of at most 289 characters "
                      "expected, got 300)");
    EXPECT_HAS(r.out, "bad argument #2 to 'open_shared_view_model' (screen name of at most 289 "
                      "characters expected, got 290)");
    EXPECT_HAS(r.out, "bad argument #1 to 'add_screen_with_view_model' (screen name without zero bytes expected, "
                      "got one at 5)");
    EXPECT_HAS(r.out, "bad argument #2 to 'add_screen_with_view_model' (view model expected, got number)");
    EXPECT_HAS(r.out, "bad argument #3 to 'add_screen_with_view_model' (UiLayer expected, got string)");
    EXPECT_HAS(r.out, "bad argument #3 to 'add_screen' (number expected, got string)");
    EXPECT_LACKS(r.out, "'?'");
    EXPECT_LACKS(r.err, "ui/full.layout'");  // nothing opened under the name cut at its zero byte
    EXPECT_HAS(r.out, "longest\ttrue");
    // The longest name's document is looked for under its whole path, and the report names both
    // places whole (the profile's data folder and the shipped data behind it).
    EXPECT_HAS(r.err, "ui/" + std::string(289, 'n') + ".layout");
    EXPECT_HAS(r.err, "' or '" + std::string(kEngineDataDir) + "/ui/" + std::string(289, 'n') + ".layout'");
    EXPECT_EQ(r.err.find(std::string(290, 'n')), std::string::npos) << r.err;
    EXPECT_HAS(r.out, "opened\t32\tnil");
    const std::string full = "interface: screen 'full' refused: layer ui_popup holds its 32 screens";
    EXPECT_HAS(r.err, full);
    EXPECT_EQ(r.err.find(full), r.err.rfind(full)) << r.err;
    // A script's screen name is shown escaped, as the document reports show it.
    EXPECT_HAS(r.err, "interface: screen 'f\\xb3ll\\n' refused: layer ui_popup holds its 32 screens\n");
    EXPECT_LACKS(r.err, "f\xb3ll");
}

}  // namespace
