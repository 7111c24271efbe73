// Character appearances in the running engine: an appearance made with the engine's character
// renderer, environment and rig rebuilds from its definitions' layer list (and its morph weights
// from a script source of the text's tag) in the script's frame,
// and the engine's compositor paints the composite texture in the scene frame; a rebuild whose
// layers come out the same keeps the composite, one whose layers change makes and paints a new
// one.
#include "tests/app/scene_files.h"

namespace {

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

int clears(const std::string& calls) {
    int n = 0;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ClearRenderTargetView", 0) == 0) ++n;
    return n;
}

TEST_F(SceneRun, AnAppearanceRebuildMakesItsCompositeAndTheEngineCompositorPaintsIt) {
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
    // Each frame clears the back buffer; frames 1 and 4 paint a composite besides.
    const int expected[4] = {2, 1, 1, 2};
    for (size_t f = 0; f < frames.size(); ++f) EXPECT_EQ(clears(frames[f]), expected[f]) << "frame " << f + 1 << "\n" << frames[f];
    EXPECT_HAS(r.out, "2 composites painted");
    EXPECT_HAS(r.out, "0 device objects alive");
    EXPECT_EQ(r.err, "");
}

}  // namespace
