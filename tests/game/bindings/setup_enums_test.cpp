/*
 * Checks the conversions between enumeration values and names, and what the setup bindings publish
 * to scripts. Enum67 matches names by their characters and takes display text from the loaded text
 * table. The script tests read value counts from the published enumerations and edit a period
 * entry of a rules object, whose last value follows its other properties.
 */
#include "game/bindings/setup_enums.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/text/text_table.h"
#include "tests/support/script_fixture.h"
#include "tests/support/text_table_file.h"

namespace {

TEST(Enum67, FromName) {
    EXPECT_EQ(Enum67::from_name(Enum67::value_name(66)), 66);  // the very same characters
    const std::string copy = Enum67::value_name(5);
    // The copy lives at another address, so this passes only if characters are compared, not just
    // pointers.
    EXPECT_EQ(Enum67::from_name(copy.c_str()), 5);
    std::string upper = copy;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Guards the case check: a name without lowercase letters would be unchanged and still match.
    ASSERT_NE(upper, copy);
    EXPECT_EQ(Enum67::from_name(upper.c_str()), 255);
    EXPECT_EQ(Enum67::from_name((copy + "x").c_str()), 255);
    EXPECT_EQ(Enum67::from_name(""), 255);
    EXPECT_EQ(Enum67::from_name(nullptr), 255);
}

TEST(Enum67, ToNameLooksUpTheValuesTextKey) {
    // 67 is the first value past the end and 255 is the no-match result. Both give an empty name,
    // not null, which still has to be released.
    for (uint8_t v : {uint8_t(67), uint8_t(255)}) {
        NameHandle* n = Enum67::to_name(v);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->length(), 0u) << int(v);
        name_release(n);
    }
    // The text comes from the text table under the value's key.
    const std::string key = Enum67::text_key(3);
    const std::string table = text_table_file({{key, "Third code"}});
    ASSERT_TRUE(TextTable::load_bytes(table.data(), int64_t(table.size()), false));
    NameHandle* n = Enum67::to_name(3);
    EXPECT_STREQ(n->c_str(), "Third code");
    name_release(n);
    // The text table is shared state, so it is unloaded to keep this entry out of later tests.
    TextTable::unload();
}

class SetupEnumsScript : public ScriptFixture {};

TEST_F(SetupEnumsScript, PublishedEnumerations) {
    EXPECT_EQ(number("constant_a"), 0);
    EXPECT_EQ(number("constant_b"), 1);
    EXPECT_EQ(text("type(setup_namespace)"), "table");
    const struct {
        const char* name;
        int count;
    } cases[] = {{"SetupItemType", 28}, {"SetupEnum3", 3}, {"SetupEnum6", 6}, {"SetupEnum1", 1},
                 {"SetupEnum4", 4},     {"SetupEnum5", 5}, {"Enum67", 67}};
    for (const auto& c : cases) EXPECT_EQ(number(std::string(c.name) + ".__count"), c.count) << c.name;
    EXPECT_EQ(text("Enum67.name_of(Enum67.__default)"), Enum67::value_name(0));
}

class RulesEntryScript : public ScriptFixture {};

TEST_F(RulesEntryScript, PropertiesKeepTheRange) {
    run("r = MatchRules() e = r:period(1)");
    EXPECT_EQ(number("e.max_count"), 3);
    EXPECT_TRUE(truth("e.mode == RangeMode.Fixed"));
    // In Fixed mode last stays 1 despite these values. Switching to Floating recomputes it as 11 +
    // 5 - 1 = 15.
    run("e.first = 11 e.length = 5");
    EXPECT_EQ(number("e.last"), 1);
    run("e.mode = RangeMode.Floating");
    EXPECT_EQ(number("e.last"), 15);
    // The field keeps 16 bits, so 70000 is stored as 4464.
    run("e.last = 70000");
    EXPECT_EQ(number("e.last"), 70000 - 65536);
    // Setting length replaces the last value written directly: 11 + 2 - 1 = 12. The rules object
    // reports the same number, so the entry is a view into it and not a copy.
    run("e.length = 2 e.max_count = 9");
    EXPECT_EQ(number("e.last"), 12);
    EXPECT_EQ(number("r:period_last_over(1)"), 12);
    EXPECT_EQ(number("e.max_count"), 9);
    // A bare number is refused; mode takes a RangeMode value.
    EXPECT_FALSE(truth("pcall(function() e.mode = 2 end)"));
    EXPECT_FALSE(truth("pcall(function() e.first = 'x' end)"));
}

}  // namespace
