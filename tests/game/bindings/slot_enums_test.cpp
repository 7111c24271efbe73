// The slot enumerations hold their value counts.
#include <gtest/gtest.h>

#include <string>

#include "script/binding/lua_class.h"
#include "tests/support/script_fixture.h"

namespace {

class SlotEnums : public ScriptFixture {};

TEST_F(SlotEnums, SlotEnumerationsHoldTheirValueCounts) {
    const struct {
        const char* name;
        int count;
    } cases[] = {{"Enum65", 65}, {"Enum34", 34}, {"Enum3A", 3}, {"Enum4", 4}, {"Enum3B", 3}};
    // Value names count from zero, so the last one is count - 1: Enum65 has Value64 but no
    // Value65. Testing both sides of the limit catches a published count that disagrees with the
    // names actually registered.
    for (const auto& c : cases) {
        EXPECT_EQ(number(std::string(c.name) + ".__count"), c.count) << c.name;
        EXPECT_TRUE(truth(std::string(c.name) + ".Value" + std::to_string(c.count - 1) + " ~= nil")) << c.name;
        EXPECT_TRUE(truth(std::string(c.name) + ".Value" + std::to_string(c.count) + " == nil")) << c.name;
    }
}

}  // namespace
