// NormalDistribution2D: generator steps, density and the spread of its samples.
#include <gtest/gtest.h>

#include <cmath>

#include "geometry/random.h"
#include "script/binding/modules/normal_distribution_2d.h"
#include "tests/support/script_fixture.h"

namespace {

class NormalDistribution2DTest : public ScriptFixture {};

int32_t step(int32_t s) {
    const uint64_t x = static_cast<uint64_t>(static_cast<int64_t>(s)) * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(x) >> 2) & 0x7FFFFFFFu);
}

TEST_F(NormalDistribution2DTest, NormalDistribution2D) {
    run("g = Lcg31(1234); n = NormalDistribution2D(3, 0, -2, 0); v = n:sample(g)");
    EXPECT_EQ(number("v.x"), -2);
    EXPECT_EQ(number("v.y"), 3);
    int32_t s = 1234;
    for (int i = 0; i < 4; ++i) s = step(s);
    lua_getglobal(L, "g");
    EXPECT_EQ(static_cast<Lcg31*>(LuaBinding::to_native(L, &g_lcg31_class.descriptor, -1, nullptr))->state, s)
        << "four steps, the last one stored";
    lua_pop(L, 1);
    run("u = NormalDistribution2D(0, 1, 0, 1)");
    EXPECT_NEAR(number("u:density(Float2ValueA(0, 0))"), 1.0 / (2 * M_PI), 1e-6);
    EXPECT_NEAR(number("u:density(Float2ValueA(1, 0))"), std::exp(-0.5) / (2 * M_PI), 1e-6);
    EXPECT_EQ(number("n.y.x"), 3) << "the (mean, deviation) pair of y";
    // Samples of a unit distribution have about zero mean and unit spread.
    run("sx, sxx = 0, 0 for i = 1, 4000 do local p = u:sample(g) sx = sx + p.x sxx = sxx + p.x * p.x end");
    EXPECT_NEAR(number("sx / 4000"), 0.0, 0.08);
    EXPECT_NEAR(number("sxx / 4000"), 1.0, 0.1);
}

}  // namespace
