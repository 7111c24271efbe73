// Side references, side choice and side flags through their script classes.
#include <gtest/gtest.h>

#include "game/types/slots/side_refs.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks SideChoice and SideFlags through Lua, and SideFlags once more natively for a byte that
// scripts cannot see. A new choice is active with no entities and no side, and reset returns it to
// that state. Marking a side sets that side's flag, while out-of-range marks leave both sides
// clear.
class SideRefsScript : public ScriptFixture {};

TEST_F(SideRefsScript, ChoiceDefaultsAndReset) {
    run("c = SideChoice()");
    EXPECT_EQ(number("c:instance_size()"), 12);
    EXPECT_TRUE(truth("c.active == true and c.entity_a == nil and c.entity_b == nil and c.side == SideRef.none"));
    run("c.entity_a = 5; c.entity_b = -3; c.side = SideRef.second; c.active = false; c.flag_x = true");
    EXPECT_EQ(number("c.entity_a"), 5);
    // A negative entity reads back as nil, so -3 is accepted as no entity, whereas a side outside
    // the enumeration raises an error.
    EXPECT_TRUE(truth("c.entity_b == nil and c.side == SideRef.second"));
    run_error("c.side = 3");
    run("c:reset()");
    EXPECT_TRUE(truth("c.active and c.entity_a == nil and c.side == SideRef.none and not c.flag_x"));
}

TEST_F(SideRefsScript, FlagsMarkCopyReset) {
    run("f = SideFlags()");
    EXPECT_EQ(number("f:instance_size()"), 3);
    run("f:mark(SideRef.none); f:mark(7); f:mark(-1)");
    EXPECT_FALSE(truth("f:has_first() or f:has_second()"));
    run("f:mark(SideRef.second); g = SideFlags(); g:copy(f)");
    EXPECT_TRUE(truth("g:has_second() and not g:has_first()"));
    run("g:reset()");
    EXPECT_FALSE(truth("g:has_second()"));
}

TEST(SideFlags, MarkNoneSetsItsOwnByte) {
    SideFlags f{};
    f.mark(kSideNone);
    EXPECT_EQ(f.flags[0], 1);
    EXPECT_FALSE(f.has_first() || f.has_second());
    f.mark(3);
    EXPECT_EQ(f.flags[1] + f.flags[2], 0);
}

}  // namespace
