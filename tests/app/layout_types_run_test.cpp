// Layout documents that name framework types, in the running engine: the shipped toss screen
// (data/ui/toss.layout) holds a button trigger on its root with two set-property actions, one of
// them writing through the texture-name converter; a right-arrow key posted to the window runs
// them, and the headless device's frame capture shows the band they show and the crest texture the
// converter made. Documents naming an unknown type or member, a value a member cannot take or a
// child its parent does not hold are refused, each reported once with its line.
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

}  // namespace
