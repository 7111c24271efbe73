/*
 * Checks the easing curves mainly through the script binding, by evaluating short script
 * expressions and comparing the numbers with closed-form values. Argument errors are checked by
 * their message text, and one test calls the native evaluator directly with selectors outside its
 * range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/text/tween.h"
#include "tests/support/script_fixture.h"

namespace {

class EasingScriptTest : public ScriptFixture {
protected:
    // Pastes both strings into script source, so kind must be a member name of EasingKind and rest
    // an argument list: ("quad_in", "0.5, 2, 4") runs Easing.ease(EasingKind.quad_in, 0.5, 2, 4).
    double ease(const std::string& kind, const std::string& rest) {
        return number("Easing.ease(EasingKind." + kind + ", " + rest + ")");
    }
};

TEST_F(EasingScriptTest, CurvesAtTheirDefiningPoints) {
    struct Case {
        const char* kind;
        const char* args;  // t, b, c [, d]
        double expected;
    };
    // Overshoot of the back curves. At half time back_in expects 2 + 4 * 0.25 * (1.35079 -
    // 1.70158), about 1.649, which is below the start value 2.
    const double s = 1.70158;
    // Rows with d = 7 pin curves that use t without dividing by d: cubic_in at 0.5 gives 2 + 4 *
    // 0.125 = 2.5 whatever d is.
    const Case cases[] = {
        // d defaults to 1; with d = 2 the quadratic is at a quarter where the raw-t quintic has ended.
        {"quad_in", "1, 2, 4, 2", 2 + 4 * 0.25},
        {"quint_in", "1, 2, 4, 2", 6},
        {"quad_in", "0.5, 2, 4", 3},
        {"quad_out", "0.5, 2, 4", 2 + 4 * 0.75},
        {"quad_in_out", "1, 2, 4, 2", 4},
        {"quad_in_out", "2, 2, 4, 2", 6},
        {"quad_in_out", "0.5, 2, 4, 2", 2 + 2 * 0.25},
        {"sine_out", "0.5, 2, 4, 7", 2 + 4 * std::sin(M_PI / 4)},
        {"quint_out", "0.5, 2, 4, 7", 2 + 4 * (1 - 1.0 / 32)},
        {"sept_out", "0.5, 2, 4, 7", 2 + 4 * (1 - 1.0 / 128)},
        {"tenth_out", "0, 2, 4, 7", 2},
        {"tenth_out", "1, 2, 4, 7", 6},
        {"tenth_out", "0.5, 2, 4, 7", 2 + 4 * (1 - 1.0 / 1024)},
        {"cubic_in", "0.5, 2, 4, 7", 2.5},
        {"cubic_in", "1, 2, 4, 7", 6},
        {"bounce_out", "0, 2, 4, 2", 2},
        {"bounce_out", "2, 2, 4, 2", 6},
        {"bounce_out", "0.5, 2, 4, 2", 2 + 4 * 7.5625 * 0.0625},
        {"bounce_in", "2, 2, 4, 2", 6},
        {"bounce_in", "0, 2, 4, 2", 2},
        // At d/2 the second branch: (bounce_out(0) + c) / 2 + b.
        {"bounce_in_out", "1, 2, 4, 2", 4},
        {"bounce_in_out", "2, 2, 4, 2", 6},
        {"back_in", "1, 2, 4, 2", 2 + 4 * 0.25 * ((s + 1) * 0.5 - s)},
        {"back_out", "1, 2, 4, 2", 2 + 4 * (0.25 * (-(s + 1) * 0.5 + s) + 1)},
        {"back_in_out", "1, 2, 4, 2", 4},
        {"back_in_out", "2, 2, 4, 2", 6},
        {"expo_in", "0, 2, 4, 2", 2},
        {"expo_in", "2, 2, 4, 2", 6 - 4 * 0.001},
        {"expo_in", "1, 2, 4, 2", 2 + 4 * std::pow(2.0, -5.0) - 4 * 0.001},
        {"expo_out", "2, 2, 4, 2", 6},
        {"expo_out", "1, 2, 4, 2", 2 + 4 * 1.001 * (1 - std::pow(2.0, -5.0))},
        {"none", "1, 2, 4, 2", 2},
    };
    // The tolerance stays well below the 4 * 0.001 offset in the expo rows, so losing that term
    // would fail.
    for (const Case& c : cases) EXPECT_NEAR(ease(c.kind, c.args), c.expected, 2e-5) << c.kind << "(" << c.args << ")";
    // Exact ends where the curves test for them.
    EXPECT_EQ(ease("expo_in", "0, 2.25, 4"), 2.25);
    // The general formula would give about 6.25009 at t = d, so strict equality shows that the end
    // is handled separately. Both 2.25 and 6.25 are exact in binary.
    EXPECT_EQ(ease("expo_out", "2, 2.25, 4, 2"), 6.25);
}

TEST_F(EasingScriptTest, ArgumentsAreChecked) {
    // A bare number is not accepted as a kind.
    EXPECT_NE(run_error("Easing.ease(3, 0, 0, 1)").find("EasingKind"), std::string::npos);
    EXPECT_NE(run_error("Easing.ease(EasingKind.quad_in, 'x', 0, 1)").find("number"), std::string::npos);
    // An explicit nil counts as leaving d out, so it defaults to 1 and the curve has ended.
    EXPECT_EQ(number("Easing.ease(EasingKind.quad_in, 1, 0, 1, nil)"), 1);
}

TEST(TweenSelectorTest, KindsAboveElevenGiveZero) {
    // No other argument is 0, so the result can't be one of them passed through.
    for (int k : {12, 13, 255}) EXPECT_EQ(easing_evaluate(static_cast<uint8_t>(k), 1, 2, 3, 2), 0.0f) << k;
}

}  // namespace
