// The vector side in the running engine: a vector renderer made on the engine's services keeps its
// targets in the engine's texture table, draws its fills into them on the engine's device with the
// shader set's vector program, and the targets a script still holds at the stop are given back
// with the device; a 2-D draw list made on the engine's services draws with the interface's
// materials.
#include "tests/app/scene_files.h"

namespace {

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
        EXPECT_EQ(vector_fill_draws(frames[f]), 1u) << "frame " << f + 1 << "\n" << frames[f];
    }
    EXPECT_LACKS(r.err, "is not loaded");
    // The renderer and its target were left to the script's stop.
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

// Without a material for its blend a draw list's flush draws nothing; the interface's materials
// are the engine's, so the quad is drawn each frame with the interface's program.
TEST_F(SceneRun, ADrawListMadeOnTheEngineServicesDrawsWithTheInterfaceMaterials) {
    const std::string code =
        "local list = DrawList2D(engine.services, 4, 0)\n"
        "local scissor = ScissorStack(engine.services)\n"
        "scissor:push(0, 0, 100, 100)\n"
        "function on_frame(frame)\n"
        "  list:clear()\n"
        "  list:add_quad(nil, 10, 10, 50, 50, Vec4(), QuadShape.Rect, 1, Colour32(), 1, UiBlend.Alpha, 0, Vec2(0.5, 0.5))\n"
        "  list:flush('quad', scissor, engine.ui_draw_buffer)\n"
        "end\n";
    std::vector<std::string> frames;
    const EngineRun r = run_captured(code, "2", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(frames.size(), 2u) << r.out;
    for (size_t f = 0; f < frames.size(); ++f) EXPECT_HAS(frames[f], "vs uivs ps uips");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

}  // namespace
