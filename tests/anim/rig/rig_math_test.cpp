// The rig's vector routines against independent references.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/rig/rig_math.h"

// Zero, negative, infinite and NaN inputs are part of the contract: log2 gives -infinity, NaN,
// +infinity and NaN for them, as the library does.
TEST(RigMath, LogAndPowerApproximationsMatchTheLibraryOverTheirRange) {
    const float in[4] = {1, 2, 0.5f, 8};
    float out[4];
    vec4_log_approx(out, in);
    const float want[4] = {0, 1, -1, 3};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[k], want[k], 1e-6f) << k;
    for (float x : {1e-30f, 0.001f, 0.7071f, 0.75f, 1.4142f, 3.3f, 1000.0f, 3e37f}) {
        const float v[4] = {x, x, x, x};
        vec4_log_approx(out, v);
        // The tolerance is absolute while |log2 x| stays below 1 and relative beyond it: for x =
        // 1000, log2 is about 9.97, so about 2e-5 is allowed.
        EXPECT_NEAR(out[0], std::log2(x), 2e-6f * std::max(1.0f, std::fabs(std::log2(x)))) << x;
    }
    const float special[4] = {0.0f, -1.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    vec4_log_approx(out, special);
    EXPECT_TRUE(std::isinf(out[0]) && out[0] < 0);
    EXPECT_TRUE(std::isnan(out[1]));
    EXPECT_TRUE(std::isinf(out[2]) && out[2] > 0);
    EXPECT_TRUE(std::isnan(out[3]));

    for (float x : {-125.5f, -10.3f, -0.5f, 0.0f, 0.3f, 0.5f, 1.0f, 7.77f, 100.1f}) {
        const float v[4] = {x, x, x, x};
        vec4_exp2_approx(out, v);
        // Compared as a ratio, because 2^-125.5 is near 1.7e-38 and an absolute tolerance would
        // accept even zero there.
        EXPECT_NEAR(out[0] / std::exp2(x), 1.0f, 2e-6f) << x;
    }
    // Exponents far out of range saturate: -200 gives exactly zero, and 200 gives the largest
    // finite float, not infinity.
    const float limits[4] = {-200.0f, 200.0f, 0, 0};
    vec4_exp2_approx(out, limits);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], std::numeric_limits<float>::max());
}

TEST(RigMath, InverseRowsUndoTheMatrix) {
    // The fourth column lies outside the 3x3 part. Its 9s would spoil the product if the inverse
    // took them in.
    const float m[3][4] = {{2, 1, 0, 9}, {0, 3, 1, 9}, {1, 0, 4, 9}};
    float inv[3][4];
    mat3_inverse_rows(inv, m);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            float s = 0;
            for (int k = 0; k < 3; ++k) s += m[i][k] * inv[k][j];
            EXPECT_NEAR(s, i == j ? 1.0f : 0.0f, 1e-6f) << i << j;
        }
}

TEST(RigMath, AxisCodesOfTheSixUnitAxesOnly) {
    // The low byte is the axis index and the high byte its sign, 0x01 for plus and 0xFF for minus;
    // 3 marks a vector that is no unit axis. The 7 in the first case shows that the fourth
    // component is ignored.
    const struct {
        float v[4];
        uint16_t code;
    } cases[] = {{{1, 0, 0, 7}, 0x0100}, {{0, 1, 0, 0}, 0x0101}, {{0, 0, 1, 0}, 0x0102}, {{-1, 0, 0, 0}, 0xFF00},
                 {{0, -1, 0, 0}, 0xFF01}, {{0, 0, -1, 0}, 0xFF02}, {{0.5f, 0, 0, 0}, 3},  {{1, 1, 0, 0}, 3},
                 {{0, 0, 0, 0}, 3}};
    for (const auto& c : cases) EXPECT_EQ(rig_axis_code(c.v), c.code) << c.v[0] << c.v[1] << c.v[2];
}
