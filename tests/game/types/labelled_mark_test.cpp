// LabelledMark from scripts: the label keeps at most sixteen bytes.
#include "game/types/labelled_mark.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class LabelledMarkScript : public ScriptFixture {};

TEST_F(LabelledMarkScript, LabelledMarkLabelKeepsSixteenBytes) {
    // The literal has twenty letters, so the last four, q to t, are dropped without an error.
    run("m = LabelledMark(); m.label = 'abcdefghijklmnopqrst'");
    EXPECT_EQ(text("m.label"), "abcdefghijklmnop");
    EXPECT_EQ(number("#m.label"), 16);
    EXPECT_TRUE(truth("m.time == nil and m.weight == 0"));
    // A shorter label replaces the longer one entirely; no letters of the earlier sixteen may
    // remain behind 'ab'.
    run("m.time = Int64Value(12); m.label = 'ab'");
    EXPECT_EQ(number("m.time:to_number()"), 12);
    EXPECT_EQ(text("m.label"), "ab");
    EXPECT_EQ(number("m:instance_size()"), 80);
}

}  // namespace
