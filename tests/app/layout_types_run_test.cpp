// Layout documents that name framework types, in the running engine: the shipped toss screen
// (data/ui/toss.layout) holds a button trigger on its root with two set-property actions, one of
// them writing through the texture-name converter; a right-arrow key posted to the window runs
// them, and the headless device's frame capture shows the band they show and the crest texture the
// converter made. Documents naming an unknown type or member, a value a member cannot take or a
// child its parent does not hold are refused, each reported once with its line. The targeted
// actions reach what they name: the focus moves to an element that then hears the keys, a notice
// reaches the screen manager's notices, a command runs on the screen's view model. A document whose
// draws need more constant buffers than the render bridge's pools hold is drawn whole.
#include <cstdio>
#include <map>

#include "tests/app/capture_program.h"

namespace {

class LayoutTypesRun : public CaptureProgram {};

// Opens the toss screen; with `press`, posts the right arrow down in frame 2 and up in frame 3.
std::string toss_script(bool press) {
    return std::string("local press = ") + (press ? "true" : "false") + R"(
local WM_KEYDOWN, WM_KEYUP, VK_RIGHT = 256, 257, 0x27
local screen = engine.framework:add_screen_with_view_model('toss', PlainViewModel(), UiLayer.main, 0)
function on_frame(frame)
  if press and frame == 2 then engine.window:post(WM_KEYDOWN, VK_RIGHT, 1) end
  if press and frame == 3 then engine.window:post(WM_KEYUP, VK_RIGHT, 1) end
end
function on_stop() print('toss layout', screen:has_layout()) end
)";
}

TEST_F(LayoutTypesRun, AKeyPressRunsTheShippedScreensTriggerActionsAndConverter) {
    const EngineRun idle = run_script(toss_script(false), 6);
    ASSERT_EQ(idle.status, 0) << idle.out << idle.err;
    EXPECT_EQ(idle.err, "");
    EXPECT_HAS(idle.out, "toss layout\ttrue");
    ASSERT_EQ(draws_.size(), 1u) << "before the call only the backdrop is drawn";
    ASSERT_EQ(draws_[0].quads.size(), 1u);
    EXPECT_EQ(draws_[0].texture, "none");

    const EngineRun pressed = run_script(toss_script(true), 6);
    ASSERT_EQ(pressed.status, 0) << pressed.out << pressed.err;
    EXPECT_EQ(pressed.err, "");
    // The first action showed the band (an untextured quad across the middle); the second gave the
    // crest the image the converter made of "ui/crest": the data's 32 x 32 crest texture.
    ASSERT_EQ(draws_.size(), 3u) << "backdrop, band, crest";
    std::vector<CapturedQuad> band, crest;
    for (const CapturedDraw& d : draws_)
        for (const CapturedQuad& q : d.quads) {
            if (d.texture == "none" && q.y0 == 380) band.push_back(q);
            if (d.on("32x32")) crest.push_back(q);
        }
    ASSERT_EQ(band.size(), 1u);
    EXPECT_EQ(band[0].x0, 0);
    EXPECT_EQ(band[0].x1, 1920);
    EXPECT_EQ(band[0].y1, 700);
    ASSERT_EQ(crest.size(), 1u);
    EXPECT_EQ(crest[0].x0, 832);
    EXPECT_EQ(crest[0].y0, 412) << "the band's top plus the crest's offset";
    EXPECT_EQ(crest[0].x1, 1088);
    EXPECT_EQ(crest[0].y1, 668);
    EXPECT_SHUTDOWN(pressed, kDevicesReleased);
}

TEST_F(LayoutTypesRun, ADocumentNamingWhatTheFrameworkCannotMakeIsRefusedWithItsLine) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
    struct Row {
        const char* name;
        const char* body;  // the lines under the root
        const char* report;
    } rows[] = {
        {"unknown_type", "  FwBogusTrigger Button=X\n", "line 3: unknown type 'FwBogusTrigger'"},
        {"unknown_member", "  FwButtonTrigger Colour=red\n", "line 3: unknown member 'Colour' of FwButtonTrigger"},
        {"bad_value", "  FwButtonTrigger Button=Z\n", "line 3: bad value 'Z' for Button of FwButtonTrigger"},
        {"bad_child", "  FwButtonTrigger Button=X\n    TextureNameConverter\n",
         "line 4: FwButtonTrigger takes no TextureNameConverter"},
        {"element_under_action",
         "  FwButtonTrigger Button=X\n    FwChangePropertyAction PropertyName=hidden\n      visual name=stray\n",
         "line 5: FwChangePropertyAction takes no FwVisual"},
        // Actions that act on controls, under a visual's trigger.
        {"control_action", "  FwEventTrigger\n    FwSetDefaultedAction\n", "line 4: FwVisual takes no FwSetDefaultedAction"},
        {"list_action", "  visual name=v\n    FwEventTrigger\n      FwRefreshItemsAction\n",
         "line 5: FwVisual takes no FwRefreshItemsAction"},
        // Triggers that could never fire: their source names no element.
        {"timer_source", "  FwTimerTrigger SourceName=nobody\n", "line 3: SourceName=nobody names no element of the document"},
        {"event_source", "  FwEventTrigger SourceName=n\xb3 EventName=KeyDown\n",
         "line 3: SourceName=n\\xb3 names no element of the document"},
    };
    std::string script = "local screens = {}\n";
    for (const Row& row : rows) {
        write_file(ui + "/" + row.name + ".layout",
                   std::string("# a screen with one fault\nvisual name=root w=100 h=100\n") + row.body);
        script += std::string("screens['") + row.name + "'] = engine.framework:add_screen_with_view_model('" +
                  row.name + "', PlainViewModel(), UiLayer.main, 0)\n";
    }
    script += "function on_stop() for name, s in pairs(screens) do print(name, s:has_layout()) end end\n";
    const EngineRun r = run_script(script, 5);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const Row& row : rows) {
        const std::string report =
            std::string("interface: layout document 'ui/") + row.name + ".layout' refused: " + row.report;
        EXPECT_HAS(r.err, report);
        EXPECT_EQ(r.err.find(report), r.err.rfind(report)) << "reported more than once:\n" << r.err;
        EXPECT_HAS(r.out, std::string(row.name) + "\tfalse");
    }
}

// Each row's screen: a document whose actions run when the screen loads or when K is pressed (in
// frame 3), the view model it opens with, and what the run shows of it: notices the screen manager
// lists, a line the view model's command prints, or a report.
TEST_F(LayoutTypesRun, TargetedActionsReachTheFocusTheNoticesAndTheViewModel) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
    struct Row {
        const char* name;
        const char* view_model;  // a script expression; `say(text)` makes a handler that prints text
        const char* body;        // the lines under the root
        const char* out;         // on the output; empty: no line of the row's name there
        const char* err;         // on the error output, once; empty: nothing of the row there
        bool loads;
    } rows[] = {
        {"focus_below_root", "PlainViewModel()",
         "  visual name=panel w=50 h=50\n"
         "    FwEventTrigger EventName=KeyDown\n      FwShowNoticeAction Message=focus_below_root Duration=1\n"
         "  FwEventTrigger\n    FwFocusElementAction TargetName=panel\n",
         "notice\tfocus_below_root\t1", "", true},
        {"keys_start_at_the_root", "PlainViewModel()",
         "  visual name=panel w=50 h=50\n"
         "    FwEventTrigger EventName=KeyDown\n      FwShowNoticeAction Message=keys_start_at_the_root\n",
         "", "", true},
        {"active_on_focus", "PlainViewModel()",
         "  visual name=panel w=50 h=50\n"
         "    FwKeyTrigger Key=K ActiveOnFocus=True\n      FwShowNoticeAction Message=active_on_focus Duration=2.5\n"
         "  FwEventTrigger\n    FwFocusElementAction TargetName=panel\n",
         "notice\tactive_on_focus\t2.5", "", true},
        {"inactive_without_focus", "PlainViewModel()",
         "  visual name=panel w=50 h=50\n"
         "    FwKeyTrigger Key=K ActiveOnFocus=True\n      FwShowNoticeAction Message=inactive_without_focus\n",
         "", "", true},
        {"notice_on_load", "PlainViewModel()", "  FwEventTrigger\n    FwShowNoticeAction Message=notice_on_load\n",
         "notice\tnotice_on_load\t3", "", true},
        {"runs_its_command", "say('runs_its_command')",
         "  FwEventTrigger EventName=KeyDown\n    FwInvokeCommandAction CommandName=command\n", "ran\truns_its_command", "",
         true},
        {"command_of_no_member", "PlainViewModel()",
         "  FwEventTrigger EventName=KeyDown\n    FwInvokeCommandAction CommandName=Save\n", "",
         "engine: framework: check failed at objects/interaction/fw_actions.cpp:236: a command member of that name "
         "on the element or its view model (Save, FwVisual, PlainViewModel)\n",
         true},
        {"command_unnamed", "say('command_unnamed')", "  FwEventTrigger\n    FwInvokeCommandAction\n", "",
         "engine: interface: layout document 'ui/command_unnamed.layout' refused: line 3: FwInvokeCommandAction names "
         "no command (CommandName=: a command member of its element or of the screen's view model)\n",
         false},
    };
    std::string script = R"(
local function say(text)
  local vm = UiScriptCommand()
  vm.handler = function() print('ran', text) end
  return vm
end
local m = engine.framework:screen_manager()
local screens = {}
)";
    for (const Row& row : rows) {
        write_file(ui + "/" + row.name + ".layout", std::string("visual name=root w=100 h=100\n") + row.body);
        script += std::string("screens['") + row.name + "'] = engine.framework:add_screen_with_view_model('" + row.name +
                  "', " + row.view_model + ", UiLayer.main, 0)\n";
    }
    script += R"(
function on_frame(frame)
  for _, n in ipairs(m:notices()) do print('notice', n.text, n.number) end
  if frame == 3 then engine.window:post(256, 0x4B, 1) end
  if frame == 4 then engine.window:post(257, 0x4B, 1) end
end
function on_stop() for name, s in pairs(screens) do print(name, s:has_layout()) end end
)";
    const EngineRun r = run_script(script, 7);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_HAS(r.out, std::string(row.name) + "\t" + (row.loads ? "true" : "false"));
        if (*row.out) {
            EXPECT_HAS(r.out, std::string(row.out) + "\n");
            EXPECT_EQ(r.out.find(row.out), r.out.rfind(row.out)) << "more than once:\n" << r.out;
        } else {
            EXPECT_LACKS(r.out, std::string("\t") + row.name + "\t");
        }
        if (*row.err) {
            EXPECT_HAS(r.err, row.err);
            EXPECT_EQ(r.err.find(row.err), r.err.rfind(row.err)) << "more than once:\n" << r.err;
        } else {
            EXPECT_LACKS(r.err, row.name);
        }
    }
}

// 36 clipped panels, each with a tinted image and an inner square at half opacity: every draw of
// the document writes a colour of its own, so two screens of it write more colours in a frame
// than a constant-buffer pool holds.
TEST_F(LayoutTypesRun, ADocumentWhoseDrawsOutnumberTheConstantBufferPoolIsDrawnWhole) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
    constexpr int kPanels = 36;
    std::string document = "visual name=root w=1280 h=720\n";
    char line[160];
    for (int i = 0; i < kPanels; ++i) {
        std::snprintf(line, sizeof line, "  visual name=g%d x=%d y=%d w=130 h=160 clip=1 opacity=0.9\n", i, (i % 9) * 140,
                      (i / 9) * 170);
        document += line;
        std::snprintf(line, sizeof line, "    visual x=5 y=5 w=60 h=60 fill=%02x80%02xff image=ui/crest\n", i * 6 + 16,
                      255 - i * 5);
        document += line;
        std::snprintf(line, sizeof line, "      visual x=10 y=10 w=30 h=30 fill=20%02xc0%02x opacity=0.5\n", i * 5 + 40,
                      250 - i * 3);
        document += line;
    }
    write_file(ui + "/dense.layout", document);
    const EngineRun r = run_script(R"(
local a = engine.framework:add_screen_with_view_model('dense', PlainViewModel(), UiLayer.main, 0)
local b = engine.framework:add_screen_with_view_model('dense', PlainViewModel(), UiLayer.main, 1)
function on_stop() print('layouts', a:has_layout(), b:has_layout()) end
)",
                                   3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_HAS(r.out, "layouts\ttrue\ttrue");
    // Both screens' quads: each panel's image and inner square, twice.
    std::map<std::pair<float, float>, int> quads;
    size_t drawn = 0;
    for (const CapturedDraw& d : draws_) {
        if (!d.indexed) continue;
        for (const CapturedQuad& q : d.quads) ++quads[{q.x0, q.y0}], ++drawn;
    }
    EXPECT_EQ(drawn, static_cast<size_t>(4 * kPanels));
    for (int i = 0; i < kPanels; ++i) {
        const float x = static_cast<float>((i % 9) * 140), y = static_cast<float>((i / 9) * 170);
        EXPECT_EQ((quads[{x + 5, y + 5}]), 2) << "panel " << i << "'s image";
        EXPECT_EQ((quads[{x + 15, y + 15}]), 2) << "panel " << i << "'s square";
    }
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
}

}  // namespace
