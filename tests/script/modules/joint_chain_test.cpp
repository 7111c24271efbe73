#include "script/modules/joint_chain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

TEST(JointChain, ScaleStretchesOneStep) {
    const float target[4] = {0, 0, 10, 1};
    const JointChainParams params{180, 10, 360, 0.5f};
    // One step of scale 2 turns and closes the distance as far as two steps of scale 1.
    TrackedState once{{2, 0, 0, 1}, 0, 0}, twice{{2, 0, 0, 1}, 0, 0};
    JointChain::apply(kIdentity, target, params, &once, 2.0f);
    JointChain::apply(kIdentity, target, params, &twice, 1.0f);
    JointChain::apply(kIdentity, target, params, &twice, 1.0f);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(once.point[k], twice.point[k], 1e-3f) << k;
    // 20 degrees from +x toward +z, at 2 + (10 - 2) x 0.75 = 8.
    const float d = 8.0f, a = 20.0f * 3.14159265f / 180.0f;
    EXPECT_NEAR(once.point[0], d * std::cos(a), 2e-2f);
    EXPECT_NEAR(once.point[2], d * std::sin(a), 2e-2f);

    // A scale of 0 (or NaN) holds the point and the turn state.
    for (float scale : {0.0f, std::nanf("")}) {
        TrackedState held{{2, 0, 0, 1}, 0.5f, 0.25f};
        JointChain::apply(kIdentity, target, params, &held, scale);
        EXPECT_EQ(held.point[0], 2.0f);
        EXPECT_EQ(held.yaw_state, 0.5f);
    }
}

}  // namespace
