/*
 * Runs script expressions through the shared fixture and checks the numbers, text and errors they
 * give: first unit conversions and their formatted strings, then a settings object whose fields
 * scripts can read but must change through its setter methods.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/script_fixture.h"

namespace {

class UnitsScriptTest : public ScriptFixture {};

TEST_F(UnitsScriptTest, ConversionsAndFormats) {
    EXPECT_NEAR(number("Units.cm_to_inches(254)"), 100.0, 1e-4);
    EXPECT_NEAR(number("Units.kg_to_pounds(10)"), 22.0462, 1e-3);
    // The two scales meet here: -40 * 9 / 5 + 32 = -72 + 32 = -40.
    EXPECT_NEAR(number("Units.celsius_to_fahrenheit(-40)"), -40.0, 1e-5);
    EXPECT_NEAR(number("Units.km_to_miles(100)"), 62.1371, 1e-3);
    EXPECT_EQ(text("Units.format_with_suffix_a(183)"), "183 cm");
    // 65537 is 0x10001, so the low 16 bits leave 1.
    EXPECT_EQ(text("Units.format_with_suffix_b(65537)"), "1 kg");  // wraps to 16 bits
    // 180 cm is 70.87 inches, rounded to 71: 5 feet 11.
    EXPECT_EQ(text("Units.format_feet_inches(180)"), "5' 11\"");
    EXPECT_EQ(text("Units.format_feet_inches(0)"), "0' 0\"");
    // 95 kg is 209.44 lb: 14 st 13 lb; 6.35 kg is 13.999 lb, rounded to 14: 1 st 0 lb.
    EXPECT_EQ(text("Units.format_stones_pounds(95)"), "14 st 13 lb");
    EXPECT_EQ(text("Units.format_stones_pounds(0)"), "0 st 0 lb");
    EXPECT_NE(run_error("Units.cm_to_inches('x')").find("number"), std::string::npos);
}

TEST_F(UnitsScriptTest, SettingTripleSetters) {
    run("s = SettingTriple()");
    EXPECT_FALSE(truth("s.enabled"));
    EXPECT_EQ(number("s:size()"), 16);
    // The flag follows script truthiness: the string 'yes' sets it, nil below clears it. 2.5, 0.25
    // and 1.5 are exact in binary, so the amounts can be compared with EXPECT_EQ.
    run("s:set('yes', 7, 2.5)");
    EXPECT_TRUE(truth("s.enabled"));
    EXPECT_EQ(number("s.count"), 7);
    EXPECT_EQ(number("s.amount"), 2.5);
    run("s:set(nil, -3, 0.25)");
    EXPECT_FALSE(truth("s.enabled"));
    EXPECT_EQ(number("s.count"), -3);
    run("s:set_enabled(true) s:set_count(9) s:set_amount(1.5)");
    EXPECT_TRUE(truth("s.enabled"));
    EXPECT_EQ(number("s.count"), 9);
    EXPECT_EQ(number("s.amount"), 1.5);
    EXPECT_NE(run_error("s.count = 3").size(), 0u);  // read-only
    EXPECT_NE(run_error("s:set_count('x')").find("number"), std::string::npos);
}

}  // namespace
