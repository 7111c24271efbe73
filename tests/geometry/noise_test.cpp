/*
 * Checks gradient noise from its parts upwards: the permutation table, the gradient chosen by a
 * hash, then the noise value with its zeros, period and smoothness. The script function is finally
 * compared with the C++ one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "geometry/noise.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(NoiseTest, TableIsADoubledPermutation) {
    const int32_t* p = perlin_permutation();
    std::set<int32_t> seen(p, p + 256);
    // 256 distinct integers with minimum 0 and maximum 255 must be each byte value exactly once.
    EXPECT_EQ(seen.size(), 256u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 255);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(p[256 + i], p[i]);
}

TEST(NoiseTest, GradientsByLowFourBits) {
    const float x = 1, y = 2, z = 4;
    // With 1, 2 and 4 the result shows which two coordinates were combined and with what signs:
    // hash 0 gives x + y = 3, hash 9 gives z - y = 2.
    const float expected[16] = {3, 1, -1, -3, 5, 3, -3, -5, 6, 2, -2, -6, 3, 2, 1, -6};
    for (int h = 0; h < 16; ++h) {
        EXPECT_EQ(perlin_grad3(h, x, y, z), expected[h]) << h;
        EXPECT_EQ(perlin_grad3(h + 16 * 7, x, y, z), expected[h]) << h;
    }
}

TEST(NoiseTest, LatticeZerosPeriodAndFloor) {
    for (float v : {0.0f, 1.0f, -3.0f, 17.0f, 255.0f})
        EXPECT_EQ(perlin_noise3(v, 2.0f * v, -v), 0.0f) << v;
    // Needs a true floor: -0.5 falls in cell -1, which wraps to 255, with fraction 0.5. Truncation
    // would pick cell 0.
    EXPECT_EQ(perlin_noise3(-0.5f, 0, 0), perlin_noise3(255.5f, 0, 0));
    bool any_nonzero = false;
    for (int i = 0; i < 64; ++i) {
        const float x = 0.37f + 0.61f * i, y = 1.13f + 0.29f * i, z = 0.71f - 0.43f * i;
        const float n = perlin_noise3(x, y, z);
        // Not exact, because adding 256 rounds away low bits of the float's fraction.
        EXPECT_NEAR(perlin_noise3(x + 256, y, z), n, 1e-4f);
        EXPECT_NEAR(perlin_noise3(x, y - 256, z + 512), n, 1e-4f);
        EXPECT_LE(std::fabs(n), 1.1f);
        any_nonzero = any_nonzero || n != 0.0f;
    }
    EXPECT_TRUE(any_nonzero);
    // Smooth: a tiny step changes the value only a little.
    EXPECT_NEAR(perlin_noise3(3.3f, 4.4f, 5.5f), perlin_noise3(3.3001f, 4.4f, 5.5f), 1e-3f);
}

class NoiseScriptTest : public ScriptFixture {};

TEST_F(NoiseScriptTest, NoiseFunction) {
    EXPECT_EQ(number("NoiseLibrary.noise(2, 3, 4)"), 0.0);
    EXPECT_EQ(number("NoiseLibrary.noise(0.25, 0.5, 0.75)"), static_cast<double>(perlin_noise3(0.25f, 0.5f, 0.75f)));
    EXPECT_NE(run_error("NoiseLibrary.noise(1, 'y')").find("number"), std::string::npos);
}

}  // namespace
