/*
 * Checks the 31-bit generator and the normal distribution built on it, mostly through the script
 * classes. Seed 0 steps to 1037688915 and then to 139659065, and most expected values are derived
 * from those two states. Many tests also read the state afterwards, because how many steps a call
 * takes is part of its behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "geometry/random.h"
#include "tests/support/script_fixture.h"

namespace {

TEST(Lcg31Test, NormalSampleStepsTwiceAndFollowsTheTransform) {
    NormalDistribution n{2.0f, 0.5f};
    int32_t s = 0;
    const float v = n.sample(s);
    EXPECT_EQ(s, 139659065);
    // The first and second states after seed 0, scaled by 2^31 into the range from 0 up to but not
    // including 1.
    const double u1 = 1037688915.0 / 2147483648.0, u2 = 139659065.0 / 2147483648.0;
    // The second draw sets the radius and the first the angle. Taking 1 - u2 keeps the logarithm
    // away from zero, since u2 can be 0 but never 1.
    const double expected = std::sqrt(-2.0 * std::log(1.0 - u2)) * std::cos(2.0 * M_PI * u1) * 0.5 + 2.0;
    EXPECT_NEAR(v, expected, 1e-5);
    EXPECT_NEAR(n.pdf(2.0f), 1.0 / (0.5 * std::sqrt(2.0 * M_PI)), 1e-6);
    // One standard deviation from the mean, hence the factor exp(-0.5).
    EXPECT_NEAR(n.pdf(2.5f), std::exp(-0.5) / (0.5 * std::sqrt(2.0 * M_PI)), 1e-6);
    // The product is about -1234.5 and the result lies towards zero; a floor would give -1235.
    EXPECT_EQ(float_to_scaled_int(-1.2345f), -1234);
}

class RandomScriptTest : public ScriptFixture {};

TEST_F(RandomScriptTest, GeneratorObjectDrawsTheSameSequence) {
    run("g = Lcg31(0)");
    // A bound of 0 returns 0 but still advances the state, as the next check shows.
    EXPECT_EQ(number("g:next_below(0)"), 0);
    EXPECT_EQ(number("g.state"), 1037688915);
    // Both ends are included, so the modulus is 1000 and the draw is 65.
    EXPECT_EQ(number("g:next_int_range(0, 999)"), 139659065 % 1000);
    run("h = Lcg31(4294967295)");  // the low 32 bits: -1
    EXPECT_EQ(number("h:next_bits23()"), 1790214280 & 0x7FFFFF);
    // Works on a plain state without an object, returning the unit value first and the new state
    // second.
    run("u, s = Lcg31.step_state(-1)");
    EXPECT_EQ(number("s"), 1790214280);
    EXPECT_EQ(number("u"), static_cast<double>(lcg31_unit_of(1790214280)));
    run("v = Lcg31.new_from_value(Int64Value('4294967297'))");  // low 32 bits: 1
    // The state is already below this bound, so it comes back unreduced.
    EXPECT_EQ(number("v:next_below(2147483647)"), 285163551);
    EXPECT_TRUE(truth("type(Lcg31.clock_microseconds()) == 'number'"));
    EXPECT_TRUE(truth("Lcg31.new_from_clock().state ~= nil"));
    EXPECT_EQ(number("Lcg31.scaled_int(2.5)"), 2500);
    EXPECT_NE(run_error("Lcg31.next_unit({})").find("Lcg31"), std::string::npos);
    EXPECT_NE(run_error("g:next_below('x')").find("number"), std::string::npos);
}

TEST_F(RandomScriptTest, RandomFollowsItsArgumentForms) {
    // One argument n draws from 1 to n, two draw from low to high inclusive, a nil low counts as
    // 0, and no numbers give a unit value. For example, random(6) is 1 + 3 = 4 and random(-3, 3)
    // is -3 + 4 = 1. An empty range such as (5, 2) returns its low end.
    struct Case {
        const char* call;
        double expected;
    };
    // Seed 0 steps to 1037688915.
    const Case cases[] = {{"random(0)", 1},
                          {"random(6)", 1 + 1037688915 % 6},
                          {"random(nil, 5)", 1037688915 % 6},
                          {"random(5, 2)", 5},
                          {"random(-3, 3)", -3 + 1037688915 % 7},
                          {"random()", static_cast<double>(lcg31_unit_of(1037688915))},
                          {"random(nil, nil)", static_cast<double>(lcg31_unit_of(1037688915))}};
    for (const Case& c : cases) {
        run(std::string("g = Lcg31(0) r = g:") + c.call);
        EXPECT_EQ(number("r"), c.expected) << c.call;
        // Exactly one step for each form, even when only one result is possible.
        EXPECT_EQ(number("g.state"), 1037688915) << c.call;
    }
}

TEST_F(RandomScriptTest, ChooseWeightedWalksInOrder) {
    // Seed 0: unit 0.4832...; with weights 1, 1, 1 the target is 1.449..., the second entry.
    run("t = setmetatable({}, {__pairs = function() local i = 0 return function() i = i + 1 "
        "if i <= 3 then return 'k' .. i, 1 end end end})");
    // The handler fixes the walk order, which plain pairs leaves unspecified. Running totals are
    // 1, 2, 3, so 1.449 is first covered by the second entry.
    EXPECT_EQ(text("Lcg31(0):choose_weighted(t)"), "k2");
    // A pairs handler yielding more entries than the table holds (none stored): the arrays grow.
    run("big = setmetatable({}, {__pairs = function() local i = 0 return function() i = i + 1 "
        "if i <= 40 then return i, (i == 40) and 1000 or 0 end end end})");
    // Only entry 40 carries weight, so the walk has to get past the 39 zeros before it.
    EXPECT_EQ(number("Lcg31(0):choose_weighted(big)"), 40);
    // All-zero weights choose the first entry of the walk.
    run("z = setmetatable({}, {__pairs = function() local i = 0 return function() i = i + 1 "
        "if i <= 3 then return 'z' .. i, 0 end end end})");
    EXPECT_EQ(text("Lcg31(0):choose_weighted(z)"), "z1");
    EXPECT_TRUE(truth("Lcg31(0):choose_weighted({}) == nil"));
    // An iterator that fails half-way raises through the call, which cleans up on the way out.
    run("broken = setmetatable({}, {__pairs = function() local i = 0 return function() i = i + 1 "
        "if i > 2 then error('iterator broke') end return i, 1 end end})");
    EXPECT_NE(run_error("Lcg31(0):choose_weighted(broken)").find("iterator broke"), std::string::npos);
    EXPECT_EQ(text("Lcg31(0):choose_weighted({only = 3})"), "only");
    // Every key reference is released: the registry does not grow over many calls.
    run("for i = 1, 200 do Lcg31(i):choose_weighted(t) end");
    // Measured after 200 calls, so slots set aside for reuse are already counted. The allowance of
    // 3 matches the three keys of one table.
    const int before = static_cast<int>(lua_objlen(L, LUA_REGISTRYINDEX));
    run("for i = 1, 200 do Lcg31(i):choose_weighted({a = 1, b = 2, c = 3}) end");
    EXPECT_LE(static_cast<int>(lua_objlen(L, LUA_REGISTRYINDEX)), before + 3);
}

TEST_F(RandomScriptTest, NormalDistributionSharesTheDrawName) {
    // The distribution's random takes the generator as its argument and advances it two steps,
    // unlike the generator's own method of that name.
    run("n = NormalDistribution(2, 0.5) g = Lcg31(0) x = n:random(g)");
    EXPECT_EQ(number("g.state"), 139659065);
    NormalDistribution n{2.0f, 0.5f};
    int32_t s = 0;
    // Compared exactly, since script and C++ should compute the same float.
    EXPECT_EQ(number("x"), static_cast<double>(n.sample(s)));
    EXPECT_NEAR(number("n:pdf(2)"), 1.0 / (0.5 * std::sqrt(2.0 * M_PI)), 1e-6);
    EXPECT_NE(run_error("n:random(n)").find("Lcg31"), std::string::npos);
}

}  // namespace
