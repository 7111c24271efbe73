/*
 * Checks a camera that circles a target: its placement, its matrices, its mouse input and its
 * picking rays. The forward axis runs from the target to the camera, against the direction of
 * view, and many expected signs follow from that. Input works in two stages: drag and zoom change
 * the position or target according to the orbit, pan and dolly flags, and the matrices follow on a
 * later update_matrices or look_at. Results are compared with a tolerance, except where an input
 * must leave the whole camera unchanged. The last test drives the same path from a script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/state/camera/orbit_camera.h"
#include "tests/support/script_fixture.h"

namespace {

using namespace orbit_camera_constants;

void expect_vec(const Float4& v, float x, float y, float z, float eps = 1e-4f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}
// The memset also clears padding bytes, so that whole cameras can be compared with memcmp. It must
// come before reset, which fills in the defaults.
OrbitCamera fresh() {
    OrbitCamera c;
    std::memset(&c, 0, sizeof c);
    c.reset();
    return c;
}

TEST(OrbitCamera, ResetDefaultsAndOrthonormalBasis) {
    const OrbitCamera c = fresh();
    EXPECT_EQ(c.lens, 50.0f);
    EXPECT_EQ(c.near, 1.0f);
    EXPECT_EQ(c.far, 10000.0f);
    EXPECT_FALSE(c.orbit || c.pan || c.dolly);
    expect_vec(c.position, kDefaultPosition.x, kDefaultPosition.y, kDefaultPosition.z);
    const float len = std::sqrt(dot3(kDefaultPosition, kDefaultPosition));
    // The target after reset is the origin, so forward is simply the default position scaled to
    // unit length.
    expect_vec(c.forward, kDefaultPosition.x / len, kDefaultPosition.y / len, kDefaultPosition.z / len);
    EXPECT_NEAR(dot3(c.right, c.forward), 0, 1e-6f);
    EXPECT_NEAR(dot3(c.up, c.forward), 0, 1e-6f);
    EXPECT_NEAR(dot3(c.up, c.up), 1, 1e-5f);
    EXPECT_NEAR(c.right.y, 0, 1e-6f);  // the right axis stays level
    // The view takes the camera position to the camera-space origin.
    const float* v = c.view.m;
    const Float4 p = c.position;
    // The position is multiplied as a row vector, with the translation in elements 12 to 14, and
    // each of the three sums must be zero.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.x * v[k] + p.y * v[4 + k] + p.z * v[8 + k] + v[12 + k], 0, 1e-4f);
}

TEST(OrbitCamera, LookAtSpecialCases) {
    OrbitCamera c = fresh();
    // With a vertical forward axis, a level right axis can't be derived from it, so a fixed right
    // axis of (1, 0, 0) is expected.
    c.look_at({0, 20, 0, 1}, {0, 0, 0, 0});  // straight above
    expect_vec(c.forward, 0, 1, 0);
    expect_vec(c.right, 1, 0, 0);
    expect_vec(c.up, 0, 0, -1);
    expect_vec(c.position, 0, 20, 0);
    c.look_at({1, -8, 0, 1}, {1, 0, 0, 0});  // straight below
    expect_vec(c.forward, 0, -1, 0);
    expect_vec(c.up, 0, 0, 1);
    expect_vec(c.position, 1, -8, 0);
    c.look_at({2, 3, 4, 1}, {2, 3, 4, 1});  // no distance: along the axis at the default distance
    expect_vec(c.forward, kAxis.x, kAxis.y, kAxis.z);
    // The y of 3 is the target's own height, as kAxis has no vertical part.
    expect_vec(c.position, 2 + kAxis.x * kDefaultDistance, 3, 4 + kAxis.z * kDefaultDistance);
}

TEST(OrbitCamera, AspectUsesWholePixelsAndNearIsClampedOnlyInProjection) {
    OrbitCamera c = fresh();
    // The projection cuts the size to 100 by 50, which gives exactly 2; the raw size would give
    // about 2.01. The near plane's height still uses the raw 50.2 / 100.9.
    c.set_viewport(100.9f, 50.2f, 0.8f);
    EXPECT_FLOAT_EQ(c.projection.m[5] / c.projection.m[0], 2.0f);
    EXPECT_FLOAT_EQ(c.near_height, c.near_width * 50.2f / 100.9f);
    // Writing the field changes no matrix until update_matrices runs. The projection then uses
    // kNearLow, but the field keeps the value it was given.
    c.near = 1e-6f;
    c.update_matrices();
    const float n = kNearLow, f = c.far;
    EXPECT_FLOAT_EQ(c.projection.m[11], -(f * n / (f - n)));
    EXPECT_EQ(c.near, 1e-6f);
}

TEST(OrbitCamera, NoOpInputsAndDeferredMatrices) {
    OrbitCamera c = fresh();
    // All modes are on, so it is the zero movement alone that makes drag do nothing.
    c.orbit = c.pan = c.dolly = true;
    const OrbitCamera before = c;
    c.drag(0, 0);
    c.zoom(0);
    EXPECT_EQ(std::memcmp(&before, &c, sizeof c), 0);
    OrbitCamera none = fresh();
    const OrbitCamera none_before = none;
    // The opposite case: there is movement, but no mode is on.
    none.drag(5, 7);
    EXPECT_EQ(std::memcmp(&none_before, &none, sizeof none), 0);
    c.zoom(1);
    // Zoom moves the position at once and leaves view_projection as it was.
    EXPECT_EQ(std::memcmp(&before.view_projection, &c.view_projection, sizeof c.view_projection), 0);
    EXPECT_NE(std::memcmp(&before.position, &c.position, sizeof c.position), 0);
}

TEST(OrbitCamera, ZoomByFactorSignOnly) {
    // a and b differ only in size. 0.5 and 7.0 must both scale the distance once by kZoomIn, and
    // the negative pair once by kZoomOut.
    struct Case {
        float a, b, factor;
    } cases[] = {{0.5f, 7.0f, kZoomIn}, {-0.5f, -7.0f, kZoomOut}};
    for (const Case& k : cases) {
        OrbitCamera c1 = fresh(), c2 = fresh();
        const float l = camera_safe_length({c1.position.x, c1.position.y, c1.position.z, 0});
        c1.zoom(k.a);
        c2.zoom(k.b);
        expect_vec(c1.position, c2.position.x, c2.position.y, c2.position.z);
        EXPECT_NEAR(camera_safe_length(c1.position), l * k.factor, 1e-3f);
    }
}

TEST(OrbitCamera, DragModes) {
    // Orbit keeps the distance to the target; pan moves target and position together; dolly
    // moves along forward only.
    OrbitCamera c = fresh();
    const float l = camera_safe_length(c.position);
    c.orbit = true;
    c.drag(40, 10);
    EXPECT_NEAR(camera_safe_length(c.position), l, 1e-3f);
    EXPECT_GT(c.position.x, 0.1f);
    c.update_matrices();
    c.orbit = false;
    c.pan = true;
    const Float4 offset{c.position.x - c.target.x, c.position.y - c.target.y, c.position.z - c.target.z, 0};
    c.drag(20, 0);
    expect_vec({c.position.x - c.target.x, c.position.y - c.target.y, c.position.z - c.target.z, 0}, offset.x,
               offset.y, offset.z);
    // The target began at the origin, so this shows that pan really moved it and didn't just keep
    // the offset.
    EXPECT_GT(camera_safe_length(c.target), 0.01f);
    c.dolly = true;  // dolly wins over pan
    const Float4 t = c.target;
    c.drag(-30, 0);
    expect_vec(c.target, t.x, t.y, t.z);
    // Orbit and pan both kept the distance, so `l` from the start is still the value before this
    // drag. Dragging left moves the camera away.
    EXPECT_GT(camera_safe_length({c.position.x - t.x, c.position.y - t.y, c.position.z - t.z, 0}), l);
}

TEST(OrbitCamera, PitchOutOfRangeStillYaws) {
    OrbitCamera c = fresh();
    c.orbit = true;
    const float y = c.position.y;
    // The pitch is dropped as a whole, not clamped to the limit, so the height stays the same
    // while the yaw of the same drag still applies.
    c.drag(50, 100000);  // a pitch far outside the allowed elevation
    EXPECT_NEAR(c.position.y, y, 1e-3f);
    EXPECT_GT(c.position.x, 0.1f);
}

TEST(OrbitCamera, SafeLength) {
    // Tiny lengths become exactly zero, so a caller can test for zero before dividing.
    EXPECT_EQ(camera_safe_length({1e-7f, 0, 0, 0}), 0.0f);
    // The w of 9 is ignored: the root of 9 + 16 is 5.
    EXPECT_NEAR(camera_safe_length({3, 4, 0, 9}), 5.0f, 1e-5f);
}

TEST(OrbitCamera, CentreRayPointsAwayFromForward) {
    OrbitCamera c = fresh();
    Float4 o, d;
    // Half a pixel is added to reach the pixel's centre: (49.5 + 0.5) / 100 and (24.5 + 0.5) / 50
    // are both 0.5.
    c.unproject(100, 50, 49.5f, 24.5f, &o, &d);  // the pixel whose centre is the screen centre
    // The ray direction is not assumed to have unit length, so it is normalised before the
    // comparison.
    const float n = std::sqrt(dot3(d, d));
    expect_vec({d.x / n, d.y / n, d.z / n, 0}, -c.forward.x, -c.forward.y, -c.forward.z, 1e-3f);
    EXPECT_NEAR(d.w, 0, 1e-6f);
}

using OrbitCameraScript = ScriptFixture;

TEST_F(OrbitCameraScript, DrivenFromScripts) {
    // After the drag, look_at is called with the camera's own position and target to bring the
    // axes and matrices up to date before unproject reads them.
    run(R"(cam = OrbitCamera()
        cam:reset()
        cam:look_at(Float4ValueA(0, 0, 10, 1), Float4ValueA(0, 0, 0, 0))
        cam:set_viewport(Float2ValueA(200, 100), 0.8)
        cam.orbit = true
        cam:drag(30, 0)
        origin, dir = Float4ValueA(0, 0, 0, 0), Float4ValueA(0, 0, 0, 0)
        cam:look_at(cam.position, cam.target)
        cam:unproject(Float2ValueA(200, 100), Float2ValueA(99.5, 49.5), origin, dir))");
    EXPECT_EQ(number("cam.viewport_width"), 200);
    // The camera starts 10 from the origin at height 0, and a level orbit keeps both, so x² + z²
    // stays 100.
    EXPECT_NEAR(number("cam.position.x * cam.position.x + cam.position.z * cam.position.z"), 100, 1e-2);
    EXPECT_NEAR(number("dir.x * cam.forward.x + dir.y * cam.forward.y + dir.z * cam.forward.z"), -1, 1e-3);
    EXPECT_NE(run_error("cam:drag('a', 1)").find("number"), std::string::npos);
}

}  // namespace
