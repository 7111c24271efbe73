// The engine's own vector renderer: registered as "vg_renderer" on the engine's services and handed
// to scripts as engine.vg_renderer; it draws into the engine's texture table on the engine's
// device, and what it still holds at the stop is given back with the device.
#include "tests/app/scene_files.h"

namespace {

TEST_F(SceneRun, TheEngineVectorRendererIsAServiceAScriptDrawsWith) {
    // Two items: the second frame's target is a second table entry, both held to the stop.
    const std::string code =
        "local r = engine.vg_renderer\n"
        "print('registered ' .. tostring(engine.services:has('vg_renderer')))\n"
        "print('class ' .. tostring(getmetatable(r) == getmetatable(VectorRenderer(engine.services))))\n"
        "local items = {GraphicItem(), GraphicItem()}\n"
        "items[1].id = 11\n"
        "items[2].id = 12\n"
        "function on_frame(frame)\n"
        "  local t = r:target_for_item(items[frame])\n"
        "  print('frame ' .. frame .. ': target ' .. tostring(t ~= nil and t:handle() ~= 0))\n"
        "  r:fill_target(engine.services, t, Float4ValueA(1, 0, 0, 1))\n"
        "end\n";
    std::vector<std::string> frames;
    const EngineRun r = run_captured(code, "2", &frames);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_HAS(r.out, "registered true");
    EXPECT_HAS(r.out, "class true");
    EXPECT_HAS(r.out, "frame 1: target true");
    EXPECT_HAS(r.out, "frame 2: target true");
    ASSERT_EQ(frames.size(), 2u) << r.out;
    for (size_t f = 0; f < frames.size(); ++f)
        EXPECT_EQ(vector_fill_draws(frames[f]), 1u) << "frame " << f + 1 << "\n" << frames[f];
    // The stop finds both targets in the renderer's table and gives them and its context back.
    const size_t stopping = r.out.find("vector renderer");
    ASSERT_NE(stopping, std::string::npos) << r.out;
    EXPECT_HAS(r.out, "2 graphic targets");
    EXPECT_SHUTDOWN(r, kDevicesReleased | kNoErrors);
}

}  // namespace
