/*
 * Drives the Lua bindings of an id/value pair, a bound id and a match side with its team sheet.
 * Each test runs script snippets through the fixture, reads members back as numbers, text or
 * truth, and checks refused assignments by their error text or by a failed pcall. Globals set in
 * one run call stay for the later calls of the same test, so the snippets build on one another.
 */
#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class MatchRecordScript : public ScriptFixture {};

TEST_F(MatchRecordScript, PairMembers) {
    run("p = IdValuePair()");
    EXPECT_EQ(number("p.id"), 0);
    EXPECT_EQ(number("p.value"), 0);
    run("p.id = -5 p.value = 65535");
    // A refused store has to leave the pair alone: the reads below still find -5 and 65535.
    EXPECT_NE(run_error("p.value = 70000").find("value: integer from 0 to 65535 expected, got 70000"), std::string::npos);
    EXPECT_EQ(number("p.id"), -5);
    EXPECT_EQ(number("p.value"), 65535);
    EXPECT_FALSE(truth("pcall(function() p.value = 'x' end)"));
}

TEST_F(MatchRecordScript, PairIdConvertsThroughTheBoundIdClass) {
    run("p = IdValuePair() b = BoundIdValue(77)");
    EXPECT_EQ(number("BoundIdValue().value"), -1);
    EXPECT_EQ(number("b.value"), 77);
    // The pair keeps the plain number taken from the bound id, not the object, so type(p.id) is
    // number.
    run("p.id = b");
    EXPECT_EQ(text("type(p.id)"), "number");
    EXPECT_EQ(number("p.id"), 77);
    // A 32-bit word: 2^32 - 1 stores -1; 2^32 + 9 is past it.
    run("p.id = 4294967295");
    // 4294967295 and -1 share one bit pattern; the member reads back signed.
    EXPECT_EQ(number("p.id"), -1);
    EXPECT_NE(run_error("p.id = 4294967305").find("id: integer from -2147483648 to 4294967295 expected, got 4294967305"),
              std::string::npos);
    for (const char* bad : {"p.id = 1.5", "p.id = 'x'", "p.id = IdValuePair()", "p.id = nil", "p.id = 4294967305"}) {
        EXPECT_FALSE(truth(std::string("pcall(function() ") + bad + " end)")) << bad;
        EXPECT_EQ(number("p.id"), -1) << bad;
    }
}

TEST_F(MatchRecordScript, SideMembersAndItsSheetCopy) {
    // 4000000000 is past the signed 32-bit range and reads back positive, unlike the pair's id.
    run("s = MatchSide() s.team_id = 4000000000 s.team_ref = 3 s.side_byte = 2");
    // 258 cut to a byte would be 2, the value already stored, so only the error text tells a
    // refusal from a silent cut.
    EXPECT_NE(run_error("s.side_byte = 258").find("side_byte: integer from 0 to 255 expected, got 258"), std::string::npos);
    EXPECT_EQ(number("s.team_id"), 4000000000.0);
    EXPECT_EQ(number("s.team_ref"), 3);
    EXPECT_EQ(number("s.side_byte"), 2);
    run("t = TeamSheet() t:set_players({7, 8, 9}) t.sheet_id = 'line-up' t.flag_b = true s.sheet = t");
    EXPECT_EQ(number("s.sheet.count"), 3);
    EXPECT_EQ(number("s.sheet:player(3)"), 9);
    EXPECT_EQ(text("s.sheet.sheet_id"), "line-up");
    EXPECT_TRUE(truth("s.sheet.flag_b"));
    // The side holds a copy: changing the script's sheet afterwards leaves it.
    run("t:set_players({1})");
    EXPECT_EQ(number("s.sheet.count"), 3);
    EXPECT_FALSE(truth("pcall(function() s.sheet = IdValuePair() end)"));
    // Players count from 1: with three players, 3 is the last valid index and 4 raises an error.
    EXPECT_FALSE(truth("pcall(function() return s.sheet:player(4) end)"));
}

}  // namespace
