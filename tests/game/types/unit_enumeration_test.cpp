// UnitEnumeration: one value.
#include "game/types/unit_enumeration.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

class UnitEnumerationScript : public ScriptFixture {};

TEST_F(UnitEnumerationScript, HoldsOneValue) {
    // Index 1 gives nil and not an error, so a second value would show up there.
    EXPECT_TRUE(truth("UnitEnumeration[0] ~= nil and UnitEnumeration[1] == nil"));
}

}  // namespace
