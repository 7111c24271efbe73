// What the interface's widgets look up around them, in the running engine and seen from the
// headless device: graphics drawn by the engine's vector renderer (a match banner's side pictures
// and a data panel's picture), a scripted node and the versus panel answering actions bound in the
// engine's input bindings, the versus panel's players from the player service, a layout document
// with an image drawn as a screen a script opens through a view model, and the one message the
// interface gives while it draws nothing for want of its icon texture.
#include <algorithm>

#include "tests/app/engine_program.h"
#include "tests/app/render_capture.h"

namespace {

class InterfaceServicesRun : public EngineProgram {
protected:
    // Runs the script for `frames` frames with the last frame captured into `draws_` and the
    // device's calls logged into `calls_`.
    EngineRun run_script(const std::string& code, int frames) {
        write_file(dir_ + "/case.lua", code);
        const std::string capture = dir_ + "/capture.txt", calls = dir_ + "/calls.txt";
        std::remove(capture.c_str());
        std::remove(calls.c_str());
        setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
        setenv("HOST_GPU_CALL_LOG", calls.c_str(), 1);
        EngineRun r = run({"--frames", std::to_string(frames), "--profile", dir_ + "/profile", dir_ + "/case.lua"});
        unsetenv("ENGINE_RENDER_CAPTURE");
        unsetenv("HOST_GPU_CALL_LOG");
        draws_ = parse_capture(read_file(capture));
        calls_ = read_file(calls);
        return r;
    }
    // The quads of the draws on a texture of the size (any texture with "").
    std::vector<CapturedQuad> quads_on(const char* size) const {
        std::vector<CapturedQuad> out;
        for (const CapturedDraw& d : draws_)
            if (d.on(size)) out.insert(out.end(), d.quads.begin(), d.quads.end());
        return out;
    }
    size_t draws_into(const char* size) const {
        return static_cast<size_t>(
            std::count_if(draws_.begin(), draws_.end(), [size](const CapturedDraw& d) { return d.into(size); }));
    }
    // Draws of the vector renderer's program in the logged calls (every frame).
    size_t vector_draws() const {
        size_t n = 0;
        std::istringstream in(calls_);
        std::string line;
        while (std::getline(in, line))
            if (line.find(" vs vs vector ps ps vector ") != std::string::npos) ++n;
        return n;
    }

    std::vector<CapturedDraw> draws_;
    std::string calls_;
};

// The lines a script starts with to find the keyboard among the engine's devices and post keys.
constexpr const char kKeyboardPrelude[] = R"(
local env = engine.ui_environment
local WM_KEYDOWN, WM_KEYUP, VK_RETURN, VK_RIGHT = 256, 257, 0x0D, 0x27
local keyboard
for _, d in ipairs(engine.input_devices) do if d.kind == InputDeviceKind.Keyboard then keyboard = d end end
local keyboard_id = InputSources.make(nil, nil, InputDeviceKind.Keyboard)
)";

// A red square graphic, imported from an SVG file into a vector document and stored as a graphic.
std::string graphic_prelude(const std::string& svg_path) {
    return "local doc = VectorScene():document(engine.services)\n"
           "assert(doc:import_svg(engine.services, engine.vg_renderer, '" + svg_path + "') == 1)\n"
           "local store = GraphicStore()\n"
           "local item = store:get(store:add('crest'))\n"
           "doc:store_into(item, store)\n";
}

// A crest: one red square inside a 100 x 100 view.
const char* const kCrestSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\" viewBox=\"0 0 100 100\">\n"
    "  <rect x=\"10\" y=\"10\" width=\"80\" height=\"80\" fill=\"#d03020\"/>\n"
    "</svg>\n";

TEST_F(InterfaceServicesRun, AMatchBannerAndADataPanelDrawGraphicsThroughTheEngineVectorRenderer) {
    write_file(dir_ + "/crest.svg", kCrestSvg);
    // The banner's sides keep the graphic under other ids than their team ids (0 in a new state):
    // each side shows its first graphic. The data panel shows the picture of the same graphic that
    // an image node had the renderer draw.
    const EngineRun r = run_script("local env = engine.ui_environment\n"
                                   "env.context:set_icon_texture('ui/icons')\n" +
                                       graphic_prelude(dir_ + "/crest.svg") +
                                       "local state = MatchState()\n"
                                       "state:side_graphics(1):set(7, item:data())\n"
                                       "state:side_graphics(2):set(8, item:data())\n"
                                       "local banner = UiMatchBanner(env)\n"
                                       "banner:set_x(0, 100); banner:set_y(0, 600)\n"
                                       "banner:set_width(0, 1200); banner:set_height(0, 200)\n"
                                       "local picture = UiImageFile(env)\n"
                                       "local panel = UiCountdownPanel(env)\n"
                                       "panel:set_x(0, 1400); panel:set_y(0, 100)\n"
                                       "panel:set_width(0, 400); panel:set_height(0, 300)\n"
                                       "function on_frame(frame, dt)\n"
                                       "  if frame == 2 then\n"
                                       "    banner:load_entries(state)\n"
                                       "    picture:load('crest', item)\n"
                                       "    panel:set_image(picture:get_image())\n"
                                       "  end\n"
                                       "  banner:update(dt); banner:render(env, engine.ui_draw_buffer)\n"
                                       "  panel:update(dt); panel:render(env, engine.ui_draw_buffer)\n"
                                       "end\n",
                                   2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // The renderer drew the graphic three times in the loading frame, with its own program: into
    // each side's emblem-sized target (170 x 189) and into the picture's target of the renderer's
    // own size (1024 x 1024).
    EXPECT_EQ(draws_into("170x189"), 4u) << "two passes for each side's target";
    EXPECT_EQ(draws_into("1024x1024"), 2u);
    EXPECT_EQ(vector_draws(), 6u) << calls_;

    // The banner shows the two side pictures at its two ends, each at its pixel size.
    const std::vector<CapturedQuad> sides = quads_on("170x189");
    ASSERT_EQ(sides.size(), 2u);
    const auto left = std::min_element(sides.begin(), sides.end(), [](auto& a, auto& b) { return a.x0 < b.x0; });
    const auto right = std::max_element(sides.begin(), sides.end(), [](auto& a, auto& b) { return a.x0 < b.x0; });
    EXPECT_EQ(left->x0, 100);
    EXPECT_EQ(left->y0, 600);
    EXPECT_EQ(left->x1 - left->x0, 170);
    EXPECT_EQ(right->x1, 1300);
    // The data panel paints the picture in its header band, inside the panel.
    const std::vector<CapturedQuad> header = quads_on("1024x1024");
    ASSERT_EQ(header.size(), 1u);
    EXPECT_GE(header[0].x0, 1400);
    EXPECT_LE(header[0].x1, 1800);
    EXPECT_GE(header[0].y0, 100);
    EXPECT_LE(header[0].y1, 100 + 300 * 0.3f) << "within the header band";
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// A team banner shows its team's badge: the graphic the team names, drawn by the engine's vector
// renderer into a target of the renderer's own size (the banner asks for no size of its own), then
// painted as the square at the banner's left end.
TEST_F(InterfaceServicesRun, ATeamBannerShowsItsTeamsBadgeDrawnByTheEngineVectorRenderer) {
    write_file(dir_ + "/crest.svg", kCrestSvg);
    const EngineRun r = run_script("local env = engine.ui_environment\n"
                                   "env.context:set_icon_texture('ui/icons')\n" +
                                       graphic_prelude(dir_ + "/crest.svg") +
                                       "local scene = VectorScene()\n"
                                       "local id = scene.store_a:add('crest')\n"
                                       "doc:store_into(scene.store_a:get(id), scene.store_a)\n"
                                       "local team = engine.teams:find_team(12)\n"
                                       "team.badge_graphic = id\n"
                                       "local banner = UiTeamBanner(env, scene)\n"
                                       "banner:set_x(0, 100); banner:set_y(0, 500)\n"
                                       "banner:set_width(0, 800); banner:set_height(0, 120)\n"
                                       "function on_frame(frame, dt)\n"
                                       "  if frame == 1 then banner:set_data(team) print('badge ' .. team.badge_graphic) end\n"
                                       "  banner:update(dt); banner:render(env, engine.ui_draw_buffer)\n"
                                       "end\n",
                                   2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "badge 1024");  // the first graphic of a user store
    EXPECT_EQ(vector_draws(), 2u) << "the badge drawn once, in two passes\n" << calls_;
    // The badge square: the target's picture (not the glyph atlas of the same size, whose draws
    // are indexed) at the banner's left end, as high as the banner.
    std::vector<CapturedQuad> badge;
    for (const CapturedDraw& d : draws_)
        if (!d.indexed && d.on("1024x1024")) badge.insert(badge.end(), d.quads.begin(), d.quads.end());
    ASSERT_EQ(badge.size(), 1u);
    EXPECT_EQ(badge[0].x0, 100);
    EXPECT_EQ(badge[0].y0, 500);
    EXPECT_EQ(badge[0].x1, 220);
    EXPECT_EQ(badge[0].y1, 620);
    EXPECT_EQ(r.err, "");
}

// An environment a script makes while the engine runs reaches what the engine's environment
// holds: a context made on it gets the engine's fonts and skin, and a text made on it draws.
TEST_F(InterfaceServicesRun, WidgetsOnAScriptMadeEnvironmentGetTheEnginesServices) {
    const EngineRun r = run_script(R"(
local env = UiEnvironment()
print('engine context', env.context ~= nil)
local ctx = UiContext(env)
env:set_context(ctx)
ctx:set_icon_texture('ui/icons')
print('own context', 'ready', ctx:is_ready(), 'measured', ctx:measure(nil, 'Scorecard', UiFontId.Font0, 1) > 0)
local t = UiText(env)
t:set_x(0, 100); t:set_y(0, 100)
t:set_text('Scorecard')
function on_frame(frame, dt) t:update(dt) t:render(env, engine.ui_draw_buffer) end
function on_stop() ctx:release_resources() end
)",
                                   2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "engine context\ttrue");
    EXPECT_HAS(r.out, "own context\tready\ttrue\tmeasured\ttrue");
    size_t glyphs = 0;
    for (const CapturedDraw& d : draws_)
        if (d.indexed && d.on("1024x1024"))
            for (const CapturedQuad& q : d.quads) glyphs += q.x0 >= 95 && q.y0 >= 95 && q.y1 <= 140;
    EXPECT_EQ(glyphs, 9u) << "the nine letters of the text";
    EXPECT_EQ(r.err, "");
}

TEST_F(InterfaceServicesRun, AScriptedNodeAnswersAnActionBoundInTheEngineBindings) {
    // Action 56 is bound to Return through the rebinder; the node that reads the keyboard answers
    // it while Return is down, the node that reads a pad never does, and action 57 is unbound.
    const EngineRun r = run_script(std::string(kKeyboardPrelude) + R"(
local rebinder = InputRebinder(keyboard, engine.input_bindings, 56, 1)
local confirmed = 0
local node = ScriptedUiNode(env, {OnAction56 = function(self) confirmed = confirmed + 1 end})
node.input_source = keyboard_id
local pad_node = ScriptedUiNode(env, {OnAction56 = function(self) confirmed = confirmed + 100 end})
pad_node.input_source = InputSources.make(nil, 1, InputDeviceKind.Controller)
print('context', node.input_context ~= nil)
function on_frame(frame)
  if frame == 1 then engine.window:post(WM_KEYDOWN, VK_RETURN, 1) end
  if frame == 2 then
    local bound, conflict, slot = rebinder:poll()
    print('bound', bound, slot and slot.codes:get(1).index)
    engine.window:post(WM_KEYUP, VK_RETURN, 1)
  end
  if frame == 3 then engine.window:post(WM_KEYDOWN, VK_RETURN, 1) end
  if frame >= 3 then
    print('frame ' .. frame, node:handle_action_56(), pad_node:handle_action_56(), confirmed)
  end
end
)",
                                   4);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "context\ttrue");
    EXPECT_HAS(r.out, "bound\ttrue\t65");  // Return's key code
    EXPECT_HAS(r.out, "frame 3\tfalse\tfalse\t0") << "the key was up";
    EXPECT_HAS(r.out, "frame 4\ttrue\tfalse\t1");
    EXPECT_EQ(r.err, "");
}

TEST_F(InterfaceServicesRun, TheVersusPanelTakesItsPlayersFromThePlayerServiceAndMovesOnABoundAction) {
    // Player 0 is the keyboard, player 1 the first pad; there is no tenth player, and one source is
    // bound once. Action 7 (forward) is bound to the right arrow; the owner table's input state
    // carries it in frame 2, which moves the selection from no choice to the last option.
    const EngineRun r = run_script(std::string(kKeyboardPrelude) + R"(
local ctx = env.context
ctx:set_icon_texture('ui/icons')
ctx:load_style({Style469 = {200, 40, 20, 255}})
local rebinder = InputRebinder(keyboard, engine.input_bindings, 7, 1)
local owner = {}
local panel = UiVersusPanel(env, owner)
for _, key in ipairs({'first', 'second', 'third'}) do panel:add_option(key, 0) end
panel:set_selection_enabled(true)
local changes = 0
panel.on_change = function() changes = changes + 1 end
local player = panel:add_binding({player_index = 0})
local others = UiVersusPanel(env, {})
local pad = others:add_binding({player_index = 1})
print('players', player.input_source == keyboard_id, pad ~= nil and pad.input_source ~= keyboard_id,
      others:add_binding({player_index = 9}) == nil, panel:add_binding({player_index = 0}) == nil)
function on_frame(frame, dt)
  if frame == 1 then engine.window:post(WM_KEYDOWN, VK_RIGHT, 1) end
  if frame == 2 then
    local bound, conflict, slot = rebinder:poll()
    owner.input_state = InputEvent(slot.codes:get(1).index, 1)
  end
  if frame == 3 then owner.input_state = nil end
  panel:update(dt)
  panel:render(env, engine.ui_draw_buffer)
end
function on_stop() print('changes', changes) end
)",
                                   4);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "players\ttrue\ttrue\ttrue\ttrue");
    EXPECT_HAS(r.out, "changes\t1");
    // The options row: three cells, the last in the accent colour (style 469 of the current
    // player's colour variant 0), the others in the option colour.
    std::vector<CapturedQuad> accent, plain;
    for (const CapturedQuad& q : quads_on(""))
        if (q.y0 == 216 && q.colour == 0xC82814FFu) accent.push_back(q);
        else if (q.y0 == 216 && q.colour == 0xF0F0F0FFu) plain.push_back(q);
    ASSERT_FALSE(accent.empty());
    ASSERT_FALSE(plain.empty());
    float plain_right = 0;
    for (const CapturedQuad& q : plain) plain_right = std::max(plain_right, q.x1);
    for (const CapturedQuad& q : accent) EXPECT_GT(q.x0, plain_right) << "the selected cell is the last one";
    EXPECT_EQ(r.err, "");
}

TEST_F(InterfaceServicesRun, AScreenOpenedThroughAViewModelDrawsItsLayoutDocumentWithItsImage) {
    // The shipped title screen: backdrop, band and the crest from the data's named texture, drawn
    // while the view model is visible. A view model of the list class hides its screen; a class the
    // framework cannot create and a value that is no view model are refused.
    const EngineRun r = run_script(R"(
local fw = engine.framework
fw:add_screen_with_view_model('title', PlainViewModel(), UiLayer.main, 0)
local list = ItemListModel()
fw:add_screen_with_view_model('title', list, UiLayer.main, 1)
list.visible = false
print(pcall(function() fw:open_shared_view_model(ViewModelTile, 'title', UiLayer.main, 2) end))
print(pcall(function() fw:add_screen_with_view_model('title', 5, UiLayer.main, 3) end))
)",
                                   2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "open_shared_view_model: ViewModelTile has no creation function");
    EXPECT_HAS(r.out, "view model expected, got number");
    ASSERT_EQ(draws_.size(), 3u) << "one screen: backdrop, band, crest";
    const std::vector<CapturedQuad> crest = quads_on("32x32");
    ASSERT_EQ(crest.size(), 1u);
    EXPECT_EQ(crest[0].x0, 832);
    EXPECT_EQ(crest[0].y0, 412) << "the band's top plus the crest's offset";
    EXPECT_EQ(crest[0].x1, 1088);
    EXPECT_EQ(crest[0].y1, 668);
    EXPECT_EQ(r.err, "");
}

// An image the data lack is reported once, when the screen first resolves it, not every frame
// and not for each visual that names it; the rest of the screen draws.
TEST_F(InterfaceServicesRun, AMissingLayoutImageIsReportedOnce) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "'").c_str()), 0);
    write_file(ui + "/lost.layout",
               "visual name=root w=1920 h=1080\n"
               "  visual name=backdrop w=1920 h=1080 fill=10203aff\n"
               "  visual name=crest x=832 y=32 w=256 h=256 image=ui/absent\n"
               "  visual name=second x=32 y=32 w=64 h=64 image=ui/absent\n"
               "  visual name=third x=132 y=32 w=64 h=64 image=ui/absent\n");
    const EngineRun r =
        run_script("engine.framework:add_screen_with_view_model('lost', PlainViewModel(), UiLayer.main, 0)\n", 20);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string missing = "named textures: '" + ui + "/absent.dds' or '";
    EXPECT_HAS(r.err, missing);
    EXPECT_EQ(r.err.find(missing), r.err.rfind(missing)) << "reported more than once:\n" << r.err;
    EXPECT_EQ(draws_.size(), 1u) << "the backdrop is drawn in the last frame";
}

// Images named in layout documents: a closing extension of the image or its texture file, in any
// case, names the same image; an extension inside the name is part of it (a folder "set.png").
// An image the data lack is one file however it is spelled: reported once.
TEST_F(InterfaceServicesRun, LayoutImageNamesLoseOnlyAClosingExtension) {
    const std::string ui = dir_ + "/profile/data/ui";
    ASSERT_EQ(std::system(("mkdir -p '" + ui + "/set.png'").c_str()), 0);
    write_file(ui + "/set.png/crest.dds", read_file(std::string(kEngineDataDir) + "/ui/crest.dds"));
    const struct {
        const char* image;
        bool drawn;
    } rows[] = {
        {"ui/crest", true},          {"ui/crest.dds", true},      {"ui/CREST.DDS", true},
        {"ui/crest.png", true},      {"ui/Crest.PNG", true},      {"ui/set.png/crest", true},
        {"ui/Set.PNG/crest", true},  {"ui/set.png/crest.Dds", true}, {"ui/crest.png.png", false},
        {"ui/absent", false},        {"ui/absent.dds", false},    {"ui/ABSENT.DDS", false},
        {"ui/absent.png", false},    {"ui/Absent.PNG", false},
    };
    std::string layout = "visual name=root w=1920 h=1080\n";
    for (size_t i = 0; i < std::size(rows); ++i)
        layout += "  visual name=v" + std::to_string(i) + " x=" + std::to_string(10 + 110 * i) + " y=32 w=100 h=100 image=" +
                  rows[i].image + "\n";
    write_file(ui + "/named.layout", layout);
    const EngineRun r =
        run_script("engine.framework:add_screen_with_view_model('named', PlainViewModel(), UiLayer.main, 0)\n", 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<CapturedQuad> crests = quads_on("32x32");
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].image);
        const float x = static_cast<float>(10 + 110 * i);
        const bool drawn = std::any_of(crests.begin(), crests.end(), [x](const CapturedQuad& q) { return q.x0 == x; });
        EXPECT_EQ(drawn, rows[i].drawn);
    }
    const std::string absent = "named textures: '" + ui + "/absent.dds' or '";
    EXPECT_HAS(r.err, absent);
    EXPECT_EQ(r.err.find(absent), r.err.rfind(absent)) << "one file, one report:\n" << r.err;
    EXPECT_HAS(r.err, "named textures: '" + ui + "/crest.png.dds' or '");
}

TEST_F(InterfaceServicesRun, TheInterfaceSaysOnceWhatKeepsItFromDrawing) {
    // No icon texture for three frames, then one the data do not hold, then the shipped one.
    const std::string script = R"(
local env = engine.ui_environment
local ctx = env.context
ctx:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})
local sprite = UiSprite(env)
sprite:set_x(0, 10); sprite:set_y(0, 10); sprite:set_width(0, 64); sprite:set_height(0, 64)
sprite:set_image(UiSpriteId.Sprite020)
function on_frame(frame, dt)
  if frame == 4 then ctx:set_icon_texture('ui/not_there') end
  if frame == 6 then ctx:set_icon_texture('ui/icons') end
  sprite:update(dt)
  sprite:render(env, engine.ui_draw_buffer)
end
)";
    const EngineRun r = run_script(script, 7);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string message = "interface: nothing is drawn while the context lacks the icon texture (none is set: a "
                                "script sets it with ctx:set_icon_texture(name))";
    EXPECT_HAS(r.err, message);
    EXPECT_EQ(r.err.find(message), r.err.rfind(message)) << "said once";
    EXPECT_LACKS(r.err, "the atlas texture") << "the engine installed the atlas";
    EXPECT_LACKS(r.err, "'ui/not_there' (not loaded)") << "the context already said what it lacks";
    EXPECT_EQ(quads_on("256x256").size(), 1u) << "drawn once the icon texture is there";
}

TEST_F(InterfaceServicesRun, EveryEntryTheWidgetsLookUpIsThereInTheEngineEnvironment) {
    // A name the environment lacks would be reported once; these widgets look up all of them.
    const EngineRun r = run_script(R"(
local env = engine.ui_environment
local made = {}
for _, name in ipairs({'UiMatchBanner', 'UiImageFile', 'UiSideBanner', 'UiMatchupPanel', 'UiCardPanel',
    'UiCountdownPanel', 'UiTeamGrid', 'UiTeamList', 'UiSkillCardPanel', 'UiRowsPanel', 'UiSpanTileGrid',
    'UiItemList', 'UiGridView', 'UiRingKnob', 'UiTextEntry', 'UiStatSheet', 'UiCompetitionPanel', 'UiTableView'}) do
  made[#made + 1] = _G[name](env)
end
made[#made + 1] = UiVersusPanel(env, {})
made[#made + 1] = ScriptedUiNode(env, {})
print('made', #made)
)",
                                   1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "made\t20");
    EXPECT_LACKS(r.err, "the interface environment");  // the widgets' own textures are not shipped
}

// A second, not-loaded icon texture after the first message says nothing more; a context that was
// never ready because its icon texture is not loaded names it.
TEST_F(InterfaceServicesRun, AnIconTextureThatIsNotLoadedIsNamed) {
    const EngineRun r = run_script(R"(
local env = engine.ui_environment
env.context:set_icon_texture('ui/not_there')
local sprite = UiSprite(env)
function on_frame(frame, dt) sprite:render(env, engine.ui_draw_buffer) end
)",
                                   2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.err, "interface: nothing is drawn while the context lacks the icon texture 'ui/not_there' (not loaded)");
}

}  // namespace
