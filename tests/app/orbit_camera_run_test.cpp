// The orbit camera in the running engine: a game script aims one and casts a ray through the
// viewport's centre. Basis and ray are worked out by hand for an eye on the x axis.
#include "tests/app/engine_program.h"

namespace {

TEST_F(EngineProgram, AnOrbitCameraAimsAndCastsRaysForAGameScript) {
    const EngineRun r = run_one_frame(
        "local c = OrbitCamera()\n"
        "c:reset()\n"
        "c:look_at(Float4ValueA(10, 0, 0, 1), Float4ValueA(0, 0, 0, 1))\n"
        "local function v(a) return string.format('%.3f %.3f %.3f', a.x + 0, a.y + 0, a.z + 0) end\n"
        "print('basis ' .. v(c.forward) .. ' / ' .. v(c.right) .. ' / ' .. v(c.up))\n"
        "local o, d = Float4ValueA(0, 0, 0, 0), Float4ValueA(0, 0, 0, 0)\n"
        "c:unproject(Float2ValueA(1280, 720), Float2ValueA(639.5, 359.5), o, d)\n"
        "print('ray ' .. v(o) .. ' towards ' .. v(d))\n");
    // Forward points from the target to the eye; right = vertical x forward; up = forward x right.
    EXPECT_HAS(r.out, "basis 1.000 0.000 0.000 / 0.000 0.000 -1.000 / 0.000 1.000 0.000");
    // The centre's ray starts on the near plane, one unit in front of the eye, towards the target.
    EXPECT_HAS(r.out, "ray 9.000 0.000 0.000 towards -1.000 0.000 0.000");
}

}  // namespace
