// The interface in the running engine, seen from the headless device: a script builds a screen
// with a column list, a text, a sprite and a progress bar in the engine's interface environment;
// keys posted to the window move the list's selection; the frame capture of the last frame shows
// what the device drew (the glyphs of each text where the shipped font puts them, the sprite's
// atlas rectangle, the bar and the selected row). A context whose texture is released stops
// drawing; missing fonts, skin textures and layout documents are reported with their paths; a
// script error in an interface event handler is reported with its traceback.
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include "tests/app/engine_program.h"
#include "tests/app/render_capture.h"

namespace {

using Quad = CapturedQuad;
using Draw = CapturedDraw;

// The glyph quads (drawn from the 1024 x 1024 glyph atlas) whose boxes lie in the band.
std::vector<Quad> glyphs_in(const std::vector<Draw>& draws, float x0, float y0, float x1, float y1) {
    std::vector<Quad> out;
    for (const Draw& d : draws)
        if (d.indexed && d.on("1024x1024"))
            for (const Quad& q : d.quads)
                if (q.x0 >= x0 && q.x1 <= x1 && q.y0 >= y0 && q.y1 <= y1) out.push_back(q);
    std::sort(out.begin(), out.end(), [](const Quad& a, const Quad& b) { return a.x0 < b.x0; });
    return out;
}

// ---- the shipped font, measured here with the font library itself ----

class Face {
public:
    explicit Face(const std::string& path) : bytes_(read_file(path)) {
        ok_ = !bytes_.empty() && stbtt_InitFont(&info_, reinterpret_cast<const unsigned char*>(bytes_.data()), 0);
    }
    bool ok() const { return ok_; }
    // The left edge of each inked glyph's box relative to the pen start, at pixel height `size`
    // (the em scaled so that ascent - descent is the size); glyphs without ink are left out.
    std::vector<float> box_lefts(const std::string& text, float size) const {
        const float scale = stbtt_ScaleForPixelHeight(&info_, size);
        std::vector<float> out;
        float pen = 0;
        for (char c : text) {
            int x0, y0, x1, y1, advance, bearing;
            stbtt_GetCodepointBitmapBox(&info_, c, scale, scale, &x0, &y0, &x1, &y1);
            if (x1 > x0) out.push_back(pen + static_cast<float>(x0));
            stbtt_GetCodepointHMetrics(&info_, c, &advance, &bearing);
            pen += static_cast<float>(advance) * scale;
        }
        return out;
    }

private:
    std::string bytes_;
    stbtt_fontinfo info_{};
    bool ok_ = false;
};

const std::string kData = kEngineDataDir;

// Checks that `glyphs` draw `text` with the face at the size: one glyph quad per inked character,
// spaced as the face's advances place them (within a pixel of rounding), the same atlas image for
// the same character and different ones for different characters. Answers the first glyph's x.
float expect_text(const std::vector<Quad>& glyphs, const std::string& text, const Face& face, float size) {
    std::string inked;
    for (char c : text)
        if (c != ' ') inked += c;
    const std::vector<float> lefts = face.box_lefts(text, size);
    EXPECT_EQ(glyphs.size(), lefts.size()) << text;
    if (glyphs.size() != lefts.size() || glyphs.empty()) return -1;
    std::map<char, std::pair<float, float>> image_of;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_NEAR(glyphs[i].x0 - glyphs[0].x0, lefts[i] - lefts[0], 1.5) << text << " glyph " << i;
        const std::pair<float, float> uv{glyphs[i].u0, glyphs[i].v0};
        auto [it, added] = image_of.emplace(inked[i], uv);
        if (!added) {
            EXPECT_EQ(it->second, uv) << text << ": '" << inked[i] << "' drawn from two atlas images";
        }
    }
    std::set<std::pair<float, float>> distinct;
    for (auto& [c, uv] : image_of) distinct.insert(uv);
    EXPECT_EQ(distinct.size(), image_of.size()) << text << ": two characters share one atlas image";
    return glyphs[0].x0 - lefts[0];
}

class InterfaceRun : public EngineProgram {
protected:
    // Runs the script with the last frame captured; the capture's draws go to `draws_`.
    EngineRun run_script(const std::string& name, const std::string& code, int frames) {
        write_file(dir_ + "/" + name, code);
        const std::string capture = dir_ + "/capture.txt";
        std::remove(capture.c_str());
        setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
        EngineRun r = run({"--frames", std::to_string(frames), "--profile", profile(), dir_ + "/" + name});
        unsetenv("ENGINE_RENDER_CAPTURE");
        draws_ = parse_capture(read_file(capture));
        return r;
    }
    std::string profile() const { return dir_ + "/profile"; }
    void write_data(const std::string& name, const std::string& bytes) {
        const std::string path = profile() + "/data/" + name;
        ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.rfind('/')) + "'").c_str()), 0);
        write_file(path, bytes);
    }
    // The quads of every draw on the given texture size (any texture with "").
    std::vector<Quad> quads_on(const char* size) const {
        std::vector<Quad> out;
        for (const Draw& d : draws_)
            if (!d.indexed && d.on(size)) out.insert(out.end(), d.quads.begin(), d.quads.end());
        return out;
    }
    std::vector<Draw> draws_;
};

// The screen of the first test: a column list of three rows at (100, 200), 800 wide, rows 24
// high; a title at (100, 100) in font slot 0; sprite 20 of the skin atlas at (1000, 100), 64
// square; a progress bar at (1000, 300), 400 long and 20 thick, half full. `keys` posts key
// messages in frame 2 (down) and frame 4 (up) when it is true.
std::string screen_script(bool press) {
    return std::string("local press = ") + (press ? "true" : "false") +
           "\n"
           "local env = engine.ui_environment\n"
           "local ctx = env.context\n"
           "ctx:set_icon_texture('ui/icons')\n"
           "ctx:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})\n"
           "local root = UiScreenRoot(env)\n"
           "local list = UiColumnList(env)\n"
           "list:set_x(0, 100); list:set_y(0, 200); list:set_width(0, 800); list:set_height(0, 240)\n"
           "list.show_leading_icon = false\n"
           "list.column_count = 1\n"
           "for id = 0, 3 do list:add_column(id, TextAlign.Left, 200, false) end\n"
           "list:add_row('1/1/2020', 'Ann', 1, 0)\n"
           "list:add_row('2/1/2020', 'Bob', 1, 0)\n"
           "list:add_row('3/1/2020', 'Cat', 1, 0)\n"
           "root:add_child(list)\n"
           "list.selected = 1\n"
           "local title = UiText(env)\n"
           "title:set_x(0, 100); title:set_y(0, 100)\n"
           "title:set_text('Scorecard')\n"
           "root:add_child(title)\n"
           "local sprite = UiSprite(env)\n"
           "sprite:set_x(0, 1000); sprite:set_y(0, 100); sprite:set_width(0, 64); sprite:set_height(0, 64)\n"
           "sprite:set_image(UiSpriteId.Sprite020)\n"
           "root:add_child(sprite)\n"
           "local bar = UiProgressBar(env)\n"
           "bar:set_x(0, 1000); bar:set_y(0, 300); bar.length = 400; bar.thickness = 20\n"
           "bar:set_progress(0.5)\n"
           "root:add_child(bar)\n"
           "local manager = engine.framework:screen_manager()\n"
           "local WM_KEYDOWN, WM_KEYUP, VK_DOWN = 256, 257, 0x28\n"
           "function on_frame(frame, dt)\n"
           "  if press and frame == 2 then engine.window:post(WM_KEYDOWN, VK_DOWN, 1) end\n"
           "  if press and frame == 4 then engine.window:post(WM_KEYUP, VK_DOWN, 1) end\n"
           "  for _, k in ipairs(manager:key_events()) do\n"
           "    if k.key == 178 and k.value > 0 then list:move_cursor(1, false) end\n"
           "  end\n"
           "  root:update(dt)\n"
           "  root:render(env, engine.ui_draw_buffer)\n"
           "end\n"
           "function on_stop()\n"
           "  print('selected ' .. list.selected .. ' ready ' .. tostring(ctx:is_ready()))\n"
           "  print(string.format('title measures %.2f', ctx:measure(nil, 'Scorecard', UiFontId.Font0, 1)))\n"
           "end\n";
}

TEST_F(InterfaceRun, KeysMoveTheSelectionAndTheDeviceDrawsTheScreen) {
    const Face regular(kData + "/fonts/DejaVuSans.ttf"), bold(kData + "/fonts/DejaVuSans-Bold.ttf");
    ASSERT_TRUE(regular.ok() && bold.ok()) << "the shipped faces (fonts-dejavu-core) are missing";

    const EngineRun r = run_script("screen.lua", screen_script(true), 8);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_HAS(r.out, "selected 2 ready true");
    // The boot report names what the interface loaded; the stop report the last frame's draws.
    EXPECT_HAS(r.out, "interface        running              45 fonts from 2 faces (fonts/DejaVuSans-Bold.ttf, "
                      "fonts/DejaVuSans.ttf), 0 screens");
    EXPECT_HAS(r.out, "frames presented, " + std::to_string(draws_.size()) + " draws in the last");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kCleanShutdown);
    ASSERT_FALSE(draws_.empty());

    // The title, font slot 0 (DejaVu Sans at 25): its glyphs start at its x and reach its
    // measured width.
    const std::vector<Quad> title = glyphs_in(draws_, 95, 95, 400, 140);
    const float title_pen = expect_text(title, "Scorecard", regular, 25);
    EXPECT_NEAR(title_pen, 100, 1.5);
    const size_t at = r.out.find("title measures ");
    ASSERT_NE(at, std::string::npos);
    const float measured = std::stof(r.out.substr(at + 15));
    ASSERT_FALSE(title.empty());
    EXPECT_LE(title.back().x1, 100 + measured + 1);
    EXPECT_GE(title.back().x1, 100 + measured - 4);

    // The rows, in the list's cell font (slot 5, DejaVu Sans Bold at 25): each row's texts in
    // its 24-pixel band, the first cell's text at the same x in every row.
    const char* dates[3] = {"1/1/2020", "2/1/2020", "3/1/2020"};
    const char* names[3] = {"Ann", "Bob", "Cat"};
    float first_cell = -1;
    for (int row = 0; row < 3; ++row) {
        const float top = 200.0f + 24.0f * row;
        const float date_pen = expect_text(glyphs_in(draws_, 100, top, 300, top + 24), dates[row], bold, 25);
        if (row == 0) first_cell = date_pen;
        EXPECT_NEAR(date_pen, first_cell, 1.0) << dates[row];
        EXPECT_GE(date_pen, 100);
        const float name_pen = expect_text(glyphs_in(draws_, 300, top, 500, top + 24), names[row], bold, 25);
        EXPECT_NEAR(name_pen - date_pen, 200, 1.5) << "the second column starts 200 further";
    }

    // The selected row: the translucent highlight over the list's width lies on the second row.
    std::vector<Quad> highlights;
    for (const Quad& q : quads_on(""))
        if (q.alpha() < 0xFF && q.x0 == 100 && q.x1 == 900) highlights.push_back(q);
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].y0, 224);
    EXPECT_EQ(highlights[0].y1, 248);

    // The sprite: atlas rectangle {32, 64, 32, 32} of the 256 x 256 skin at its place.
    const std::vector<Quad> skin = quads_on("256x256");
    const auto sprite = std::find_if(skin.begin(), skin.end(), [](const Quad& q) { return q.x0 == 1000 && q.y0 == 100; });
    ASSERT_NE(sprite, skin.end());
    EXPECT_EQ(sprite->x1, 1064);
    EXPECT_EQ(sprite->y1, 164);
    EXPECT_FLOAT_EQ(sprite->u0, 0.125f);
    EXPECT_FLOAT_EQ(sprite->v0, 0.25f);
    EXPECT_FLOAT_EQ(sprite->u1, 0.25f);
    EXPECT_FLOAT_EQ(sprite->v1, 0.375f);

    // The bar: its background over the whole length (between its two end caps) and its fill over
    // half of it from the same left edge, 20 high.
    std::vector<Quad> bar;
    for (const Quad& q : quads_on(""))
        if (q.y0 == 300 && q.y1 == 320 && q.x0 >= 1000 && q.x1 <= 1420) bar.push_back(q);
    std::sort(bar.begin(), bar.end(), [](const Quad& a, const Quad& b) { return a.x1 - a.x0 > b.x1 - b.x0; });
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[0].x1 - bar[0].x0, 400);
    EXPECT_EQ(bar[1].x0, bar[0].x0);
    EXPECT_EQ(bar[1].x1 - bar[1].x0, 200);
    EXPECT_EQ(bar[2].x1 - bar[2].x0, bar[3].x1 - bar[3].x0) << "two end caps of one size";

    // Without the keys the first row stays selected.
    run_script("screen.lua", screen_script(false), 8);
    highlights.clear();
    for (const Quad& q : quads_on(""))
        if (q.alpha() < 0xFF && q.x0 == 100 && q.x1 == 900) highlights.push_back(q);
    ASSERT_EQ(highlights.size(), 1u);
    EXPECT_EQ(highlights[0].y0, 200);
}

TEST_F(InterfaceRun, ANodeStopsDrawingOnceItsTextureIsReleased) {
    const std::string script =
        "local release = ...\n"
        "local env = engine.ui_environment\n"
        "local ctx = env.context\n"
        "ctx:set_icon_texture('ui/icons')\n"
        "ctx:load_atlas(256, 256, {Sprite020 = {32, 64, 32, 32}})\n"
        "local sprite = UiSprite(env)\n"
        "sprite:set_x(0, 1000); sprite:set_y(0, 100); sprite:set_width(0, 64); sprite:set_height(0, 64)\n"
        "sprite:set_image(UiSpriteId.Sprite020)\n"
        "function on_frame(frame, dt)\n"
        "  if frame == 3 and release == 'release' then ctx:release_resources() end\n"
        "  if frame == 3 and release == 'swap' then ctx:set_icon_texture('ui/not_there') end\n"
        "  sprite:update(dt)\n"
        "  sprite:render(env, engine.ui_draw_buffer)\n"
        "  if frame == 2 or frame == 5 then print('frame ' .. frame .. ' ready ' .. tostring(ctx:is_ready())) end\n"
        "end\n";
    write_file(dir_ + "/sprite.lua", script);
    const auto run_with = [&](const char* word) {
        const std::string capture = dir_ + "/capture.txt";
        std::remove(capture.c_str());
        setenv("ENGINE_RENDER_CAPTURE", capture.c_str(), 1);
        EngineRun r = run({"--frames", "5", "--profile", profile(), dir_ + "/sprite.lua", word});
        unsetenv("ENGINE_RENDER_CAPTURE");
        draws_ = parse_capture(read_file(capture));
        return r;
    };

    const EngineRun kept = run_with("keep");
    ASSERT_EQ(kept.status, 0) << kept.out << kept.err;
    EXPECT_HAS(kept.out, "frame 5 ready true");
    EXPECT_EQ(quads_on("256x256").size(), 1u);

    for (const char* word : {"release", "swap"}) {
        const EngineRun r = run_with(word);
        ASSERT_EQ(r.status, 0) << word << r.out << r.err;
        EXPECT_HAS(r.out, "frame 2 ready true");
        EXPECT_HAS(r.out, "frame 5 ready false");
        EXPECT_TRUE(draws_.empty()) << word << ": " << draws_.size() << " draws in the last frame";
        EXPECT_HAS(r.out, "0 draws in the last");
        EXPECT_SHUTDOWN(r, kDevicesReleased);
    }
    // The swap named a texture the data does not hold: reported with where it was looked for.
    EXPECT_HAS(read_file(dir_ + "/stderr.txt"), "interface: texture 'ui/not_there': no image file '" + profile() +
                                                    "/data/ui/not_there.png' or '" + kData + "/ui/not_there.png'");
}

// The skin's atlas is installed at start but read only when something first asks about it: a run
// that asks nothing decodes no texture; the first question gets the texture loaded; a skin file
// that is not an image is reported then, with its path, and the context is not ready.
TEST_F(InterfaceRun, TheSkinIsReadWhenFirstAskedAbout) {
    const std::string ask = "local ctx = engine.ui_environment.context\n"
                            "ctx:set_icon_texture('ui/icons')\n"
                            "print('ready ' .. tostring(ctx:is_ready()))\n";
    const EngineRun idle = run_script("idle.lua", "", 0);
    ASSERT_EQ(idle.status, 0) << idle.out << idle.err;
    EXPECT_HAS(idle.out, "0 layout documents, 0 textures");

    const EngineRun asked = run_script("ask.lua", ask, 0);
    ASSERT_EQ(asked.status, 0) << asked.out << asked.err;
    EXPECT_HAS(asked.out, "ready true");
    EXPECT_HAS(asked.out, "0 layout documents, 2 textures");
    EXPECT_EQ(asked.err, "");

    write_data("ui/skin.png", "not an image");
    const EngineRun quiet = run_script("idle.lua", "", 0);
    ASSERT_EQ(quiet.status, 0) << quiet.out << quiet.err;
    EXPECT_LACKS(quiet.err, "ui/skin");
    const EngineRun damaged = run_script("ask.lua", ask, 0);
    ASSERT_EQ(damaged.status, 0) << damaged.out << damaged.err;
    EXPECT_HAS(damaged.out, "ready false");
    EXPECT_HAS(damaged.err, "interface: texture 'ui/skin': '" + profile() + "/data/ui/skin.png' or '" + kData +
                                "/ui/skin.png' is not an image");
    // Readiness asks about the atlas first and stops there: the icons stay unread.
    EXPECT_HAS(damaged.out, "0 layout documents, 0 textures");
}

TEST_F(InterfaceRun, MissingFontsSkinsAndLayoutsAreReportedWithTheirPathsAndTheInterfaceRuns) {
    // The profile's font table replaces the program's: one slot whose face is missing, one line
    // that is not a slot, one good slot.
    write_data("ui/fonts.txt",
               "# test fonts\n"
               "Font0 25 fonts/none.ttf\n"
               "just words\n"
               "Font1 20 fonts/DejaVuSans.ttf\n");
    ASSERT_EQ(std::system(("mkdir -p '" + profile() + "/data/fonts' && cp '" + kData + "/fonts/DejaVuSans.ttf' '" +
                           profile() + "/data/fonts/'")
                              .c_str()),
              0);
    const EngineRun r = run_script("missing.lua",
                                   "local env = engine.ui_environment\n"
                                   "local ctx = env.context\n"
                                   "ctx:set_icon_texture('ui/icons')\n"
                                   "local t = UiText(env)\n"
                                   "t:set_text('no face')\n"
                                   "local w0 = ctx:measure(nil, 'no face', UiFontId.Font0, 1)\n"
                                   "local w1 = ctx:measure(nil, 'a face', UiFontId.Font1, 1)\n"
                                   "print('widths ' .. w0 .. ' ' .. tostring(w1 > 0))\n"
                                   "local fw = engine.framework\n"
                                   "fw:add_screen('absent_menu', UiLayer.main, 1000)\n"
                                   "local wide = UiText(env)\n"
                                   "wide.name = 'heading'\n"
                                   "wide.font = UiFontId.Font36\n"
                                   "wide:set_text('no slot')\n"
                                   "function on_frame(frame, dt)\n"
                                   "  t:update(dt)\n"
                                   "  t:render(env, engine.ui_draw_buffer)\n"
                                   "  wide:update(dt)\n"
                                   "  wide:render(env, engine.ui_draw_buffer)\n"
                                   "end\n",
                                   3);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "widths 0 true");
    EXPECT_HAS(r.err, "interface: font 'Font0': no face file '" + profile() + "/data/fonts/none.ttf' or '" + kData +
                          "/fonts/none.ttf': its texts are not drawn");
    EXPECT_HAS(r.err, "interface: font table '" + profile() + "/data/ui/fonts.txt' or '" + kData +
                          "/ui/fonts.txt', line 3: not a '<name> <base size> <face file>' line, ignored");
    EXPECT_HAS(r.err, "interface: no layout document '" + profile() + "/data/ui/absent_menu.layout' or '" + kData +
                          "/ui/absent_menu.layout'");
    // A slot the table does not fill is reported as the engine reports, naming the widget, once
    // however many frames draw it.
    const std::string slot = "engine: interface: UiText 'heading' uses font slot 36, which the font table (2 slots) "
                             "does not fill; its texts in that slot are not drawn\n";
    EXPECT_HAS(r.err, slot);
    EXPECT_EQ(r.err.find(slot), r.err.rfind(slot)) << "reported more than once:\n" << r.err;
    EXPECT_LACKS(r.err, "UiContext:");
    EXPECT_HAS(r.out, "interface        running (see above)  2 fonts from 1 faces (fonts/DejaVuSans.ttf, fonts/none.ttf "
                      "(missing))");
    // The text without a face is skipped: nothing of it reaches the device.
    EXPECT_TRUE(glyphs_in(draws_, 0, 0, 1920, 1080).empty());
    EXPECT_SHUTDOWN(r, kCleanShutdown);
}

// The shipped font table fills every slot the interface's widgets draw in: the match banner's
// names (slot 36), the stat rows' labels and values (32, 33), table cells (43), captions (44), ...
// A text in each draws its glyphs, and nothing is reported.
TEST_F(InterfaceRun, TheShippedFontTableFillsTheSlotsTheWidgetsDrawIn) {
    const int slots[] = {17, 21, 22, 24, 25, 26, 32, 33, 36, 43, 44};
    std::string script = "local env = engine.ui_environment\n"
                         "env.context:set_icon_texture('ui/icons')\n"
                         "local texts = {}\n";
    for (size_t i = 0; i < std::size(slots); ++i)
        script += "do local t = UiText(env) t.font = UiFontId.Font" + std::to_string(slots[i]) +
                  " t:set_x(0, 100) t:set_y(0, " + std::to_string(60 * i + 20) + ") t:set_text('Wide') texts[#texts + 1] = t end\n";
    script += "function on_frame(frame, dt)\n"
              "  for _, t in ipairs(texts) do t:update(dt) t:render(env, engine.ui_draw_buffer) end\n"
              "end\n";
    const EngineRun r = run_script("slots.lua", script, 2);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    for (size_t i = 0; i < std::size(slots); ++i) {
        const float top = 60.0f * static_cast<float>(i) + 20.0f;
        EXPECT_EQ(glyphs_in(draws_, 95, top - 5, 400, top + 55).size(), 4u) << "slot " << slots[i];
    }
}

TEST_F(InterfaceRun, AScriptErrorInAnInterfaceHandlerIsReportedWithItsTraceback) {
    const EngineRun r = run_script("handler.lua",
                                   "local env = engine.ui_environment\n"
                                   "local node = ScriptedUiNode(env, {\n"
                                   "  OnUpdate = function(self, dt)\n"
                                   "    if self.script_name == 'failing' then error('the update handler failed') end\n"
                                   "  end,\n"
                                   "})\n"
                                   "function on_frame(frame, dt)\n"
                                   "  if frame == 2 then node.script_name = 'failing' end\n"
                                   "  node:update(dt)\n"
                                   "end\n",
                                   5);
    EXPECT_EQ(r.status, 1);
    EXPECT_HAS(r.err, "handler.lua:4: the update handler failed");
    EXPECT_HAS(r.err, "stack traceback");
    EXPECT_HAS(r.err, "[C]: in function 'update'");
    EXPECT_HAS(r.err, "the frame handler failed in frame 2");
    EXPECT_HAS(r.out, "2 headless frames");
    EXPECT_SHUTDOWN(r, kDevicesReleased);
}

// A game script's image file widget decodes JPEG files through the engine's interface: two
// progressive files (one with a row count that once put the decoder's row table off its
// alignment) and a baseline one give their sizes; a missing file keeps the texture loaded.
TEST_F(InterfaceRun, ImageFilesDecodeProgressiveAndBaselineJpegs) {
    const std::string corpus = std::string(kEngineDataDir) + "/../fuzz/corpus/jpeg_decode/";
    const auto load = [&](const char* label, const char* file) {
        return std::string("print('") + label + "', m:load_file('" + corpus + file + "'), m.width, m.height)\n";
    };
    const EngineRun r = run_script("images.lua",
                                   "local m = UiImageFile(engine.ui_environment)\n"
                                   "print('empty', m.width, m.height)\n" +
                                       load("odd rows", "progressive_odd_rows.jpg") + load("progressive", "progressive.jpg") +
                                       load("baseline", "ycc420.jpg") + load("missing", "none.jpg"),
                                   1);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "empty\t0\t0");
    EXPECT_HAS(r.out, "odd rows\ttrue\t24\t16");
    EXPECT_HAS(r.out, "progressive\ttrue\t24\t16");
    EXPECT_HAS(r.out, "baseline\ttrue\t24\t16");
    EXPECT_HAS(r.out, "missing\ttrue\t24\t16");
}

}  // namespace
