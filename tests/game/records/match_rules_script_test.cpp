/*
 * Drives the script binding of MatchRules through short script snippets and reads the results back
 * as numbers, truths, texts or error messages. Globals set by one run call are still there for the
 * next within a test, so later steps build on earlier ones. Indices need care: codes, periods, day
 * parts and over_limit_pair count from 1, while the limit_first and limit_second functions and
 * their setters count from 0.
 */
#include <gtest/gtest.h>

#include "game/records/match_rules_script.h"
#include "tests/support/script_fixture.h"

namespace {

// Gives the tests their own suite name. The test framework creates a new fixture object for each
// test, so every test builds its own rules.
class MatchRulesScript : public ScriptFixture {};

TEST_F(MatchRulesScript, NewObject) {
    run("r = MatchRules()");
    // The property shows the id as an unsigned 32-bit number, so the -1 of NO_ID appears as
    // 4294967295.
    EXPECT_EQ(number("r.id"), 4294967295.0);
    // pcall swallows any error the assignment raises; what counts is that the id is unchanged
    // afterwards.
    run("pcall(function() r.id = 5 end)");
    EXPECT_EQ(number("r.id"), 4294967295.0);
    EXPECT_TRUE(truth("r:format(false) == MatchFormat.custom"));
    EXPECT_TRUE(truth("r:format(false) ~= MatchFormat.limited_20"));
    EXPECT_TRUE(truth("r:scaled_setting_class() == ScaledClass.Class1"));
    EXPECT_EQ(number("r:overs_limit(1, 0)"), 100);
    EXPECT_EQ(number("r:overs_limit(3, 0)"), 1);
    EXPECT_EQ(number("r:code_count()"), 1);
    EXPECT_TRUE(truth("r:code_key(1) == RulesCodeKey.Key26"));
    EXPECT_EQ(number("r:size()"), 184);
    EXPECT_EQ(number("MatchRules.NAME_LENGTH"), 40);
    EXPECT_EQ(number("MatchRules.NO_ID"), -1);
    EXPECT_EQ(number("DayPart.MAX_OVERS"), 60);
}

TEST_F(MatchRulesScript, PropertiesAndValidatingSetters) {
    // Over-long values are adapted here and not refused: the name keeps 39 of 50 characters, as
    // NAME_LENGTH of 40 includes the terminator, and 70000 wraps in 16 bits to 4464.
    // word2_effective doubles that to 8928.
    run("r = MatchRules() r.wickets = 8 r.name = string.rep('x', 50) r.flag5 = true r.word2 = 70000");
    EXPECT_EQ(number("r.wickets"), 8);
    EXPECT_EQ(number("#r.name"), 39);
    EXPECT_EQ(number("r.word2"), 70000 - 65536);
    EXPECT_EQ(number("r:word2_effective()"), 2 * (70000 - 65536));
    run("r.innings_mode = InningsMode.OneInningsPerSideOnly");
    EXPECT_TRUE(truth("r.innings_mode == InningsMode.OneInningsPerSideOnly"));
    EXPECT_FALSE(truth("r.keep_name"));
    run("r.keep_name = 1");
    EXPECT_TRUE(truth("r.keep_name"));
    // A day shorter than the over limits clears them.
    run("r:set_limit_first(50, 0) r:set_limit_second(40, 0)");
    EXPECT_EQ(number("r:limit_first(0)"), 50);
    // Pair 1 is the same element as index 0 in the limit functions.
    EXPECT_EQ(number("r:over_limit_pair(1).overs_second"), 40);
    EXPECT_TRUE(truth("r:set_overs_per_day(90)"));
    // A false result does not mean that nothing happened: both limits read 0 afterwards.
    EXPECT_FALSE(truth("r:set_days(0)"));
    EXPECT_EQ(number("r:limit_first(0)"), 0);
    EXPECT_EQ(number("r:limit_second(0)"), 0);
    // The period-count property only stores.
    run("r.period_count = 0 r:set_limit_first(20, 0) r.days = 1");
    // The count is already 0 from the property, which left the limit of 20 alone. It is the method
    // that clears the limit.
    EXPECT_FALSE(truth("r:set_period_count(0)"));
    EXPECT_EQ(number("r:limit_first(0)"), 0);
}

TEST_F(MatchRulesScript, ElementsAreViewsOfTheRecord) {
    // The objects returned refer to the elements inside r, so writing through them changes the
    // rules themselves; with copies the checks below would see the old values.
    run("r = MatchRules() p = r:over_limit_pair(1) p.overs_first = 33 d = r:day_part(1) d.aux = 7");
    EXPECT_EQ(number("r:limit_first(0)"), 33);
    EXPECT_EQ(number("r:part_aux(1)"), 7);
    EXPECT_EQ(number("r:part_overs(1)"), 100);
    // Four times the 100 overs of the part.
    EXPECT_EQ(number("d.quarter_overs"), 400);
    run("e = r:period(2) e.length = 9 e.mode = RangeMode.Floating");
    EXPECT_EQ(number("r:period_length(2)"), 9);
    EXPECT_TRUE(truth("r:period_kind(2) == RangeMode.Floating"));
}

TEST_F(MatchRulesScript, IndicesOutsideTheirRangesRaise) {
    run("r = MatchRules()");
    // New rules have one code and one day part, so index 2 is already too high for those, and 0 is
    // too low where counting starts at 1. limit_first counts from 0, so its first bad index is 2,
    // while over_limit_pair accepts 2 and fails at 3.
    for (const char* call : {"r:code_key(2)", "r:code_key(0)", "r:period_length(5)", "r:part_overs(0)",
                             "r:limit_first(2)", "r:over_limit_pair(3)", "r:overs_limit(5, 0)", "r:remove_code(2)",
                             "r:period_start_range(1)", "r:part_overs_range(2)", "r:free_code_keys(2)"}) {
        EXPECT_NE(run_error(std::string("local x = ") + call).find("outside"), std::string::npos) << call;
    }
    EXPECT_NE(run_error("MatchRules.equals(r, 5)").find("MatchRules"), std::string::npos);
}

TEST_F(MatchRulesScript, OversLimitPushesTheSignedResult) {
    run("r = MatchRules()");
    // A result below zero must reach the script with its sign and not as a large unsigned number.
    EXPECT_EQ(number("r:overs_limit(2, 120)"), -20);
}

TEST_F(MatchRulesScript, FreeCodeKeys) {
    run("r = MatchRules() t = r:free_code_keys(1)");
    // The code being edited does not block its own key: it holds Key26, yet all 48 keys are
    // offered, and key n stands at position n + 1.
    EXPECT_EQ(number("#t"), 48);
    EXPECT_TRUE(truth("t[1].key == RulesCodeKey.Key00 and t[48].key == RulesCodeKey.Key47"));
    // The display texts are keyed texts (the key shows through while the table lacks it).
    EXPECT_NE(text("t[27].text").find("RULES_CODE_KEY_26"), std::string::npos);
    run("r:set_code_key(1, RulesCodeKey.Key00) r:add_code() r:set_code_key(2, RulesCodeKey.Key05) t = r:free_code_keys(1)");
    // Key05 belongs to the second code and is left out, while Key00 stays because the first code
    // is the one asking. Position 6 therefore moves on to Key06.
    EXPECT_EQ(number("#t"), 47);
    EXPECT_TRUE(truth("t[5].key == RulesCodeKey.Key04 and t[6].key == RulesCodeKey.Key06"));
    EXPECT_NE(text("r:code_name(2)").find("RULES_CODE_KEY_05"), std::string::npos);
}

TEST_F(MatchRulesScript, Ranges) {
    run("r = MatchRules()");
    run("lo, hi = r:part_overs_range(1)");
    // A single part must fill the whole day of 100 overs, so both ends of the range are equal.
    EXPECT_EQ(number("lo"), 100);
    EXPECT_EQ(number("hi"), 100);
    // Two parts: the first may take all but one over; the last takes what the others leave.
    run("r:split_day(2) lo, hi = r:part_overs_range(1)");
    EXPECT_EQ(number("lo"), 1);
    EXPECT_EQ(number("hi"), 99);
    run("r:set_part_overs(1, 70) lo, hi = r:part_overs_range(2)");
    // The first part took 70 of the 100 overs, which leaves exactly 30.
    EXPECT_EQ(number("lo"), 30);
    EXPECT_EQ(number("hi"), 30);
    run("c = MatchConfig() lo, hi = MatchRules.limit_range(c, 10)");
    EXPECT_EQ(number("hi"), 110);
    run("lo, hi = MatchRules.innings_per_side_range(c)");
    EXPECT_EQ(number("hi"), 2);
    // A period whose start lies beyond its room moves to over 1.
    run("r:set_limit_first(50, 0) r:set_limit_second(50, 0) r.period_count = 1 "
        "e = r:period(1) e.mode = RangeMode.Floating e.first = 200 e.length = 5 "
        "lo, hi = r:period_start_range(1)");
    EXPECT_EQ(number("lo"), 1);
    EXPECT_EQ(number("hi"), 100);
    EXPECT_EQ(number("r:period_first_over(1)"), 1);
    // Five overs starting at over 1 end at 1 + 5 - 1 = 5.
    EXPECT_EQ(number("r:period_last_over(1)"), 5);
    run("lo, hi = r:period_count_range()");
    EXPECT_EQ(number("hi"), 4);
}

TEST_F(MatchRulesScript, AssignAndEquals) {
    // byte9 is one of the settings equals ignores, so wickets causes the difference. assign does
    // copy byte9, which is why it is checked separately.
    run("a = MatchRules() b = MatchRules() b.wickets = 4 b.byte9 = 3");
    EXPECT_FALSE(truth("a:equals(b)"));
    run("a:assign(b)");
    EXPECT_TRUE(truth("a:equals(b)"));
    EXPECT_EQ(number("a.byte9"), 3);
    run("c = MatchConfig() c:rules().wickets = 6 c.text20 = string.rep('z', 19)");
    EXPECT_EQ(number("c:rules().wickets"), 6);
    EXPECT_EQ(number("#c.text20"), 19);
    // Unlike the name of the rules, this text is refused with an error when it is too long, not
    // shortened.
    EXPECT_NE(run_error("c.text20 = string.rep('z', 20)").find("text20: a text of at most 19 characters"),
              std::string::npos);
    EXPECT_EQ(text("c.text20"), std::string(19, 'z')) << "a refused text leaves the field";
    EXPECT_EQ(number("c.int_setting"), 14);
}

}  // namespace
