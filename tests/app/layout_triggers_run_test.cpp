// Layout triggers in the running engine, one screen per case: each document holds a hidden square
// and one trigger whose action shows it. The script lets one screen at a time receive input and
// posts that case's key to the window, so a square shows only when its own trigger fired on its
// own input (or, for the cases without input, when the tree went live, a timer ticked or a
// comparison held). The last frame's render capture tells which squares show. The key names are
// pinned against the window's virtual-key codes, the button names against the pad directions the
// keyboard's arrows give. Beside them: screen names too long for their document path, and a full
// layer.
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

struct Case {
    std::string trigger;  // the trigger's line under the root
    int vk;               // the key posted while the screen receives input; 0: none
    bool shown;
};

// Every name of a key trigger against the key that gives it; the arrows reach screens as the pad
// directions, so a key trigger on an arrow key's own code never fires.
std::vector<Case> key_cases() {
    std::vector<Case> cases;
    auto key = [&](const std::string& name, int vk, bool shown = true) {
        cases.push_back({"FwKeyTrigger Key=" + name, vk, shown});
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

TEST_F(LayoutTriggersRun, EachTriggerFiresOnItsOwnInputAndShowsItsSquare) {
    std::vector<Case> cases = {
        {"FwEventTrigger", 0, true},  // Loaded: the tree went live
        {"FwEventTrigger EventName=KeyDown", 0x4B, true},
        {"FwTimerTrigger MillisecondsPerTick=50 TotalTicks=1", 0, true},
        {"FwTimerTrigger MillisecondsPerTick=50", 0, true},  // still running when the screen goes
        {"FwDataTrigger Binding=7 Comparison=Equal Value=7", 0, true},
        {"FwDataTrigger Binding=7 Comparison=Equal Value=8", 0, false},
        {"FwDataTrigger Binding=7 Comparison=NotEqual Value=8", 0, true},
        {"FwButtonTrigger Button=DPadLeft", 0x25, true},
        {"FwButtonTrigger Button=DPadUp", 0x26, true},
        {"FwButtonTrigger Button=DPadRight", 0x27, true},
        {"FwButtonTrigger Button=DPadDown", 0x28, true},
        {"FwButtonTrigger Button=A", 0x25, false},  // the left arrow is no accept button
        {"FwButtonTrigger Button=X", 0x27, false},
    };
    for (const Case& c : key_cases()) cases.push_back(c);
    ASSERT_LE(cases.size(), 4u * 32u) << "four layers of 32 screens";

    // Case i: screen c<i> with its square at a place of its own.
    const std::string ui = ui_dir();
    auto square_x = [](size_t i) { return 20 + static_cast<int>(i % 18) * 70; };
    auto square_y = [](size_t i) { return 20 + static_cast<int>(i / 18) * 70; };
    std::string rows = "local rows = {\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        write_file(ui + "/c" + std::to_string(i) + ".layout",
                   "visual name=root w=1280 h=720\n  visual name=square x=" + std::to_string(square_x(i)) +
                       " y=" + std::to_string(square_y(i)) + " w=40 h=40 fill=ffffffff hidden=1\n  " +
                       cases[i].trigger + "\n    FwChangePropertyAction TargetName=square PropertyName=hidden Value=0\n");
        rows += "  {'c" + std::to_string(i) + "', " + std::to_string(cases[i].vk) + "},\n";
    }
    rows += "}\n";
    int inputs = 0;
    for (const Case& c : cases) inputs += c.vk ? 1 : 0;
    const std::string script = rows + R"(
local WM_KEYDOWN, WM_KEYUP = 256, 257
local layers = {UiLayer.back, UiLayer.main, UiLayer.overlay, UiLayer.popup}
local screens, keyed = {}, {}
for i, row in ipairs(rows) do
  local s = engine.framework:add_screen_with_view_model(row[1], PlainViewModel(), layers[math.floor((i - 1) / 32) + 1], 0)
  s.receives_input = false
  screens[i] = s
  if row[2] ~= 0 then keyed[#keyed + 1] = i end
end
-- From frame 5 on, three frames a key: its screen alone receives input, the key goes down, then up.
function on_frame(frame)
  local k = frame - 5
  if k < 0 then return end
  local n, step = math.floor(k / 3) + 1, k % 3
  local i = keyed[n]
  if not i then return end
  if step == 0 then
    if n > 1 then screens[keyed[n - 1]].receives_input = false end
    screens[i].receives_input = true
    engine.window:post(WM_KEYDOWN, rows[i][2], 1)
  elseif step == 1 then
    engine.window:post(WM_KEYUP, rows[i][2], 1)
  end
end
function on_stop()
  for i, s in ipairs(screens) do if not s:has_layout() then print('no layout', rows[i][1]) end end
  print('cases', #screens)
end
)";
    const EngineRun r = run_script(script, 5 + 3 * inputs + 6);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "cases\t" + std::to_string(cases.size()));
    EXPECT_EQ(r.out.find("no layout"), std::string::npos) << r.out << r.err;

    std::map<std::pair<int, int>, size_t> by_place;
    for (size_t i = 0; i < cases.size(); ++i) by_place[{square_x(i), square_y(i)}] = i;
    std::set<size_t> shown;
    for (const CapturedDraw& d : draws_)
        for (const CapturedQuad& q : d.quads) {
            auto it = by_place.find({static_cast<int>(q.x0), static_cast<int>(q.y0)});
            ASSERT_NE(it, by_place.end()) << "a quad at " << q.x0 << "," << q.y0;
            EXPECT_EQ(q.x1 - q.x0, 40);
            shown.insert(it->second);
        }
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(shown.count(i) == 1, cases[i].shown)
            << cases[i].trigger << " with key " << cases[i].vk << (cases[i].shown ? " shows nothing" : " shows its square");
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
print('longest', fw:add_screen_with_view_model(string.rep('n', 289), PlainViewModel(), UiLayer.main, 0) ~= nil)
local opened = 0
for i = 1, 32 do
  if fw:add_screen_with_view_model('full', PlainViewModel(), UiLayer.popup, 0) then opened = opened + 1 end
end
print('opened', opened, fw:add_screen_with_view_model('full', PlainViewModel(), UiLayer.popup, 0))
)",
                                   3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "bad argument #1 to 'add_screen_with_view_model' (screen name of at most 289 "
                      "characters expected, got 290)");
    EXPECT_HAS(r.out, "bad argument #1 to 'add_screen' (screen name of at most 289 characters "
                      "expected, got 300)");
    EXPECT_HAS(r.out, "bad argument #2 to 'open_shared_view_model' (screen name of at most 289 "
                      "characters expected, got 290)");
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
}

}  // namespace
