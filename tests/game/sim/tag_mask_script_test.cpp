/*
 * Runs Lua snippets against 128-bit tag masks and the registry that maps tag names to bits, then
 * checks the results from C++. The registry is shared between tests, so the fixture empties it
 * before each one and fills it again afterwards. Globals such as m and n last from one run() call
 * to the next within a test, so the order of the snippets matters.
 */
#include <gtest/gtest.h>

#include "game/data/tags/tag_number.h"
#include "game/data/tags/tag_registry.h"
#include "tests/support/script_fixture.h"

namespace {

class TagMaskScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        TagRegistry::clear();
    }
    // Registering the names again keeps the emptied registry from leaking into later tests in the
    // same process.
    void TearDown() override {
        TagRegistry::clear();
        TagRegistry::register_tag_names();
        ScriptFixture::TearDown();
    }
};

TEST_F(TagMaskScript, SetUnsetHasCountAndClone) {
    run("m = Mask128() m:set(TagNumber.Bowler) m:set(40) m:set(100) m:set(TagNumber.Relay)");
    EXPECT_EQ(number("m:count()"), 4);
    // Bit 74 was not set by number, so it must be the value of one of the two named tags.
    EXPECT_TRUE(truth("m:has(TagNumber.Bowler) and m:has(74) and not m:has(0)"));
    run("m:set(40, false) m:unset(100)");
    EXPECT_EQ(number("m:count()"), 2);
    run("m:set(41, true) m:set(42, nil)");  // present non-false third arguments set
    EXPECT_FALSE(truth("m:has(42)"));       // nil is present and false: clears
    EXPECT_TRUE(truth("m:has(41)"));
    run("c = m:clone() c:clear()");
    // Emptying the copy leaves m with its three bits: the two named tags and 41.
    EXPECT_TRUE(truth("c:empty() and m:count() == 3"));
    run("c:assign(m)");
    EXPECT_TRUE(truth("c:has(41) and c:count() == 3"));
    EXPECT_EQ(number("TagNumber.__count"), kTagNumberCount);
}

TEST_F(TagMaskScript, TagNumbersOutsideTheSetAreArgumentErrors) {
    run("m = Mask128()");
    for (const char* code : {"m:set(128)", "m:set(-1)", "m:has(500)", "m:unset(128)", "m:set('x')"}) {
        const std::string error = run_error(code);
        EXPECT_NE(error.find("argument"), std::string::npos) << code << ": " << error;
    }
    // The rejected calls must leave the mask untouched.
    EXPECT_TRUE(truth("m:empty()"));
}

TEST_F(TagMaskScript, NamesRoundTripThroughTheRegistry) {
    ASSERT_TRUE(TagRegistry::add("fast", 3));
    ASSERT_TRUE(TagRegistry::add("wide", 70));
    ASSERT_TRUE(TagRegistry::add("close", 127));
    EXPECT_FALSE(TagRegistry::add("bad", 128));
    EXPECT_EQ(TagRegistry::bit_of("bad"), -1);
    // Bit 5 has no registered name, so it is lost on the way back.
    run("m = Mask128() m:set(3) m:set(5) m:set(127)");
    // Sorting keeps the check independent of the order in which names() lists them.
    run("n = m:names() table.sort(n)");
    EXPECT_EQ(text("table.concat(n, ',')"), "close,fast");
    run("k = Mask128() k:set(9) k.tag_names = n");
    // Assigning tag_names replaces the whole mask, so the earlier bit 9 is gone.
    EXPECT_TRUE(truth("k:count() == 2 and k:has(3) and k:has(127) and not k:has(9)"));
    // Unknown names and nil holes are skipped; the free functions do the same.
    run("j = Mask128() TagRegistry.names_to_mask(j, {'wide', 'nobody', nil, 'fast'})");
    EXPECT_TRUE(truth("j:count() == 2 and j:has(70) and j:has(3)"));
    EXPECT_EQ(number("#TagRegistry.mask_to_names(j)"), 2);
    // A table entry raises an error, unlike an unknown string, which is skipped.
    EXPECT_NE(run_error("TagRegistry.names_to_mask(j, {'fast', {}})").find("argument"), std::string::npos);
}

}  // namespace
