// The vector side's render targets in the running engine: a vector renderer made on the engine's
// services keeps its targets in the engine's texture table, draws its fills into them on the
// engine's device with the shader set's vector program, and the targets a script still holds at
// the stop are given back with the device.
#include "tests/app/scene_files.h"

namespace {

// The frame's vector draws: a six-index fan with the vector program's shaders.
size_t vector_draws(const std::string& calls) {
    size_t n = 0;
    std::stringstream in(calls);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("DrawIndexed ", 0) == 0 && line.find(" vs vs vector ps ps vector ") != std::string::npos) ++n;
    return n;
}

TEST_F(SceneRun, AVectorRendererFillsItsTargetInTheEngineTextureTableEachFrame) {
    const std::string code =
        "local r = VectorRenderer(engine.services)\n"
        "local item = GraphicItem()\n"
        "item.id = 9\n"
        "local first\n"
        "function on_frame(frame)\n"
        "  local t = r:target_for_item(item)\n"
        "  first = first or t:handle()\n"
        "  print('frame ' .. frame .. ': target ' .. tostring(t:handle() ~= 0 and t:handle() == first))\n"
        "  r:fill_target(engine.services, t, Float4ValueA(0, 1, 0, 1))\n"
        "end\n";
    std::vector<std::string> frames;
    const EngineRun r = run_captured(code, "3", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 3u) << r.out;
    for (size_t f = 0; f < frames.size(); ++f) {
        EXPECT_HAS(r.out, "frame " + std::to_string(f + 1) + ": target true");
        EXPECT_EQ(vector_draws(frames[f]), 1u) << "frame " << f + 1 << "\n" << frames[f];
    }
    EXPECT_LACKS(r.err, "is not loaded");
    // The renderer and its target were left to the script's stop.
    EXPECT_HAS(r.out, "0 device objects alive");
    EXPECT_EQ(r.err, "");
}

}  // namespace
