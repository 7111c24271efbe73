// Character appearances in the running engine: an appearance made with the engine's character
// renderer, environment and rig rebuilds from its definitions' layer list (and its morph weights
// from a script source of the text's tag) in the script's frame,
// and the engine's compositor paints the composite texture in the scene frame; a rebuild whose
// layers come out the same keeps the composite, one whose layers change makes and paints a new
// one.
#include <stb_image_write.h>

#include <array>

#include "tests/app/scene_files.h"

namespace {

// A PNG file of w x h pixels, each (r, g, b, a) as `pixel(x, y)` gives it.
template <typename Pixel>
std::string png_file(int w, int h, Pixel pixel) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::array<uint8_t, 4> p = pixel(x, y);
            std::copy(p.begin(), p.end(), px.begin() + (static_cast<size_t>(y) * w + x) * 4);
        }
    std::string out;
    stbi_write_png_to_func(
        [](void* c, void* d, int n) { static_cast<std::string*>(c)->append(static_cast<const char*>(d), static_cast<size_t>(n)); },
        &out, w, h, 4, px.data(), w * 4);
    return out;
}

// The layers' pictures: "skin", a 2 x 2 picture of one colour, and "mask", whose left column
// covers and right column does not.
class AppearanceRun : public SceneRun {
protected:
    void write_pictures() {
        write_data("appearance/skin.png", png_file(2, 2, [](int, int) { return std::array<uint8_t, 4>{200, 100, 50, 255}; }));
        write_data("appearance/mask.png",
                   png_file(2, 2, [](int x, int) { return std::array<uint8_t, 4>{static_cast<uint8_t>(x ? 0 : 255), 0, 0, 255}; }));
    }
};

// The layer's start tint is the red of text A's "red" entry; the second layer is disabled, so
// only its enable function runs.
constexpr const char* kAppearanceScript = R"(
local function red(a) return tonumber(a.bytes:match('red=([%d%.]+)')) or 0 end
local painted = {
  enabled = function() return true end,
  position = function() return {0, 0, 1, 1} end,
  tint_start = function(a) return {red(a), 0.5, 0, 1} end,
  tint_gradient = function() return {0, 0, 0, 0} end,
  blend_opacity = function() return 1 end,
  blend_mode = function() return 0 end,
  mask_tex = function() return 'mask' end,
  base = function() return 'skin' end,
  uv_scale = function() return 1024 end,
}
local disabled_calls = 0
local morph_calls = 0
local defs = AppearanceDefinitions({
  morphs = {{morph = 'bulk', source = 'm_bulk'}},
  morph_sources = {kit = {m_bulk = function(a, b) morph_calls = morph_calls + 1 return 0.5 end}},
  variants = {{{name = 'body', groups = {{name = 'body', items = {{kind = 0, name = 'diffuse', composite = 'composite'}}}}}}},
  overlay = {{kind = 0, functions = painted},
             {kind = 1, functions = {enabled = function() disabled_calls = disabled_calls + 1 return false end}}},
})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
-- frame 1 builds; 2 has nothing to do; 3 changes the text but not the layers; 4 changes the layers
local reds = {'0.25', '0.25', '0.25', '1'}
local last
function on_frame(frame)
  local t = AppearanceText()
  t:set_tag('kit')
  t:add_name('red', 'red=' .. reds[frame])
  if frame == 3 then t:add_name('other', 'x') end
  if frame == 4 then t:add_name('other', 'y') end
  a:set_texts(t, AppearanceText())
  a:rebuild(engine.render_device)
  local tex = a:find_texture('body', 'body', 'diffuse')
  local h = tex and tex:handle() or 0
  print('frame ' .. frame .. ': composite ' .. tostring(h ~= 0) .. ', new ' .. tostring(h ~= last) ..
        ', ready ' .. tostring(a:is_ready()) .. ', disabled layer asked ' .. disabled_calls ..
        ', morph source asked ' .. morph_calls)
  last = h
end
function on_stop() a:release() end
)";

int calls_of(const std::string& calls, const char* op) {
    int n = 0;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(op, 0) == 0) ++n;
    return n;
}

TEST_F(AppearanceRun, AnAppearanceRebuildMakesItsCompositeAndTheEngineCompositorPaintsIt) {
    write_pictures();
    std::vector<std::string> frames;
    const EngineRun r = run_captured(kAppearanceScript, "4", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 4u) << r.out;
    // The composite is bound in the frame it is made; the appearance is busy until the scene
    // frame has painted it.
    EXPECT_HAS(r.out, "frame 1: composite true, new true, ready false, disabled layer asked 1, morph source asked 1");
    EXPECT_HAS(r.out, "frame 2: composite true, new false, ready true, disabled layer asked 1, morph source asked 1");
    EXPECT_HAS(r.out, "frame 3: composite true, new false, ready true, disabled layer asked 2, morph source asked 2");
    EXPECT_HAS(r.out, "frame 4: composite true, new true, ready false, disabled layer asked 3, morph source asked 3");
    // Each frame clears the back buffer; frames 1 and 4 paint a composite and upload it.
    const int uploads[4] = {1, 0, 0, 1};
    for (size_t f = 0; f < frames.size(); ++f) {
        EXPECT_EQ(calls_of(frames[f], "ClearRenderTargetView"), 1) << "frame " << f + 1 << "\n" << frames[f];
        EXPECT_EQ(calls_of(frames[f], "UpdateSubresource"), uploads[f]) << "frame " << f + 1 << "\n" << frames[f];
    }
    EXPECT_HAS(r.out, "2 composites painted");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

// The composite holds its layers and a requested texture its layer definition's, pixel for
// pixel, as the device's readback of the two textures gives them. The composite's one layer: the
// skin picture over the top left quarter, its red tinted by the text's value, covered where the
// mask's left half lies; the requested texture (32 wide, 16 high): the skin over its top half,
// its green halved. Pictures the layers name that are missing are reported with their path and
// those layers are left out.
constexpr const char* kPixelsScript = R"(
local function red(a) return tonumber(a.bytes:match('red=([%d%.]+)')) or 0 end
local function layer(base, mask)
  return {enabled = function() return true end,
          position = function() return {0, 0, 0.5, 0.5} end,
          tint_start = function(a) return {red(a), 1, 1, 1} end,
          tint_gradient = function() return {0, 0, 0, 0} end,
          blend_opacity = function() return 1 end,
          blend_mode = function() return 0 end,
          mask_tex = function() return mask end,
          base = function() return base end,
          uv_scale = function() return 1024 end}
end
local defs = AppearanceDefinitions({
  variants = {{{name = 'body', groups = {{name = 'body', items = {
    {kind = 0, name = 'diffuse', composite = 'composite'},
    {kind = 0, name = 'detail', texture = 'shirt', size = function() return 16, 32, 1 end}}}}}}},
  overlay = {{kind = 0, functions = layer(BASE, 'mask')}},
  texture_layers = {shirt = {{base = BASE, rect = {0, 0, 1, 0.5}, tint = {1, 0.5, 1, 1}}}},
})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
local t = AppearanceText()
t:set_tag('kit')
t:add_name('red', 'red=0.5')
a:set_texts(t, AppearanceText())
a:rebuild(engine.render_device)
local readbacks
local function pixel(buffer, w, x, y)
  local i = (y * w + x) * 4
  return string.format('(%d %d %d %d)', buffer:get(i), buffer:get(i + 1), buffer:get(i + 2), buffer:get(i + 3))
end
function on_frame(frame, dt)
  if frame == 2 then
    readbacks = {TextureReadback(engine.render_device, a:find_texture('body', 'body', 'diffuse'):handle()),
                 TextureReadback(engine.render_device, a:find_texture('body', 'body', 'detail'):handle())}
  end
  if not readbacks or not readbacks[1]:update(dt) or not readbacks[2]:update(dt) then return end
  local c, cw, ch = readbacks[1]:read_pixels()
  print(string.format('composite %dx%d: %s %s %s', cw, ch, pixel(c, cw, 10, 10), pixel(c, cw, 400, 10), pixel(c, cw, 600, 600)))
  local d, dw, dh = readbacks[2]:read_pixels()
  print(string.format('detail %dx%d: %s %s', dw, dh, pixel(d, dw, 3, 2), pixel(d, dw, 3, 12)))
  readbacks = nil
  collectgarbage()
  engine.stop()
end
function on_stop() a:release() end
)";

std::string pixels_script(const char* base) {
    std::string s = kPixelsScript;
    for (size_t at = s.find("BASE"); at != std::string::npos; at = s.find("BASE"))
        s.replace(at, 4, std::string("'") + base + "'");
    return s;
}

TEST_F(AppearanceRun, TheCompositeAndARequestedTextureHoldTheirLayersPixels) {
    write_pictures();
    const EngineRun r = run_script(pixels_script("skin"), "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Inside the mask: the skin's 200 red halved by the tint; beside it and outside the layer:
    // transparent black.
    EXPECT_HAS(r.out, "composite 1024x1024: (100 100 50 255) (0 0 0 0) (0 0 0 0)");
    EXPECT_HAS(r.out, "detail 32x16: (200 50 50 255) (0 0 0 0)");
    EXPECT_HAS(r.out, "1 composites painted, 1 texture jobs painted");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kNoErrors);
}

TEST_F(AppearanceRun, AMissingLayerPictureIsReportedAndItsLayersLeftOut) {
    write_pictures();
    write_data("appearance/broken.png", "not a picture at all");
    for (const char* base : {"absent", "broken"}) {
        SCOPED_TRACE(base);
        const EngineRun r = run_script(pixels_script(base), "10");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_HAS(r.out, "composite 1024x1024: (0 0 0 0) (0 0 0 0) (0 0 0 0)");
        EXPECT_HAS(r.out, "detail 32x16: (0 0 0 0) (0 0 0 0)");
        EXPECT_HAS(r.err, std::string("appearance/") + base + ".png");
        // Reported once, though the composite and the texture job both name it.
        const size_t first = r.err.find("appearance layers:");
        EXPECT_EQ(r.err.find("appearance layers:", first + 1), std::string::npos) << r.err;
        EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased);
    }
}

// Layer numbers a script gives that are no number or infinite paint as 0 where they become a
// byte, a texel or an edge: the composite's layer tints its green by NaN (none of it: the skin's
// 200 red and 50 blue stay), the requested texture's layer tints its red by NaN, samples at an
// infinite scale (its first texel) and paints in the blend mode NaN (over); a second layer of
// each, placed at NaN, covers nothing.
constexpr const char* kNumbersScript = R"(
local nan = 0/0
local function layer(position, tint)
  return {enabled = function() return true end,
          position = function() return position end,
          tint_start = function() return tint end,
          tint_gradient = function() return {0, 0, 0, 0} end,
          blend_opacity = function() return 1 end,
          blend_mode = function() return nan end,
          mask_tex = function() return 'mask' end,
          base = function() return 'skin' end,
          uv_scale = function() return math.huge end}
end
local defs = AppearanceDefinitions({
  variants = {{{name = 'body', groups = {{name = 'body', items = {
    {kind = 0, name = 'diffuse', composite = 'composite'},
    {kind = 0, name = 'detail', texture = 'shirt', size = function() return 16, 32, 1 end}}}}}}},
  overlay = {{kind = 0, functions = layer({0, 0, 0.5, 0.5}, {1, nan, 1, 1})},
             {kind = 0, functions = layer({nan, nan, 0.5, 0.5}, {1, 1, 1, 1})}},
  texture_layers = {shirt = {{base = 'skin', rect = {0, 0, 1, 0.5}, tint = {nan, 0.5, 1, 1}, scale = math.huge, mode = nan},
                             {base = 'skin', rect = {nan, 0.5, 1, 0.5}, opacity = nan}}},
})
local a = CharacterAppearance(engine.services, engine.appearance_owner, defs, engine.appearance_environment,
                              nil, nil, nil, nil, 0, engine.appearance_rig, engine.services, false, 0)
local t = AppearanceText()
t:set_tag('kit')
a:set_texts(t, AppearanceText())
a:rebuild(engine.render_device)
local readbacks
local function pixel(buffer, w, x, y)
  local i = (y * w + x) * 4
  return string.format('(%d %d %d %d)', buffer:get(i), buffer:get(i + 1), buffer:get(i + 2), buffer:get(i + 3))
end
function on_frame(frame, dt)
  if frame == 2 then
    readbacks = {TextureReadback(engine.render_device, a:find_texture('body', 'body', 'diffuse'):handle()),
                 TextureReadback(engine.render_device, a:find_texture('body', 'body', 'detail'):handle())}
  end
  if not readbacks or not readbacks[1]:update(dt) or not readbacks[2]:update(dt) then return end
  local c, cw, ch = readbacks[1]:read_pixels()
  print(string.format('composite %dx%d: %s %s', cw, ch, pixel(c, cw, 10, 10), pixel(c, cw, 600, 600)))
  local d, dw, dh = readbacks[2]:read_pixels()
  print(string.format('detail %dx%d: %s %s', dw, dh, pixel(d, dw, 3, 2), pixel(d, dw, 3, 12)))
  readbacks = nil
  collectgarbage()
  print('survived')
  engine.stop()
end
function on_stop() a:release() end
)";

TEST_F(AppearanceRun, LayerNumbersThatAreNoNumberPaintAsNone) {
    write_pictures();
    const EngineRun r = run_script(kNumbersScript, "10");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "composite 1024x1024: (200 0 50 255) (0 0 0 0)\n");
    EXPECT_HAS(r.out, "detail 32x16: (0 50 50 255) (0 0 0 0)\n");
    EXPECT_HAS(r.out, "survived\n");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNamesReleased | kCleanShutdown);
}

}  // namespace
