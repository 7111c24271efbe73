// Scripted value records and enumeration helpers.
#include <gtest/gtest.h>

#include "script/hosting/bound_records.h"
#include "tests/support/script_fixture.h"

namespace {

class BoundRecords : public ScriptFixture {};

TEST_F(BoundRecords, ClampedValueScalesAndClamps) {
    run("v = ClampedValue() v.factor = 1 v.scaled = 2");
    EXPECT_EQ(number("v.scaled"), (1.0 + kClampMax) * 2.0);  // stored unchanged, read scaled
    run("v:advance(-100)");
    EXPECT_EQ(number("v.scaled"), 0.0);
    run("v:advance(100)");
    EXPECT_EQ(number("v.scaled"), (1.0 + kClampMax) * kClampMax);
    run("v.first_preset = 0.5 v.second_preset = 0.25 v:reset_first() a = v.scaled v:reset_second() b = v.scaled");
    EXPECT_EQ(number("a"), (1.0 + kClampMax) * 0.5);
    EXPECT_EQ(number("b"), (1.0 + kClampMax) * 0.25);
}

TEST_F(BoundRecords, ParseFoldsUpperCaseLettersOnly) {
    // Independent vectors of the signed FNV-1a: "" and "a".
    EXPECT_EQ(enum5_fold_hash("", 0), 0x811c9dc5u);
    EXPECT_EQ(enum5_fold_hash("A", 1), 0xe40c292cu);
    EXPECT_EQ(enum5_fold_hash("\xC4", 1), (0x811c9dc5u ^ 0xFFFFFFC4u) * 16777619u);  // sign-extended
    struct Case {
        const char* text;
        int32_t value;
    };
    for (const Case& c : {Case{"medium", 2}, Case{"MeDiUm", 2}, Case{"FULL", 4}, Case{"nonE", 0}, Case{"medium ", 5},
                          Case{"", 5}})
        EXPECT_EQ(enum5_parse(c.text, std::strlen(c.text)), c.value) << c.text;
    EXPECT_EQ(text("Enum5Names.parse('HIGH') == Enum5.high"), "true");
    EXPECT_EQ(text("Enum3Names.name_of(Enum3.backward)"), "backward");
}

TEST_F(BoundRecords, PlainRecordsStartFromTheirDefaults) {
    EXPECT_EQ(number("FloatPair():instance_size()"), 16);  // the value itself is 8 bytes
    EXPECT_EQ(number("Choice6Box():instance_size() + 10 * IntBox16():instance_size()"), 161);
    run("p = FloatPair() a0 = p.a + p.b p.a = 3 p:reset()");
    EXPECT_EQ(number("a0 + p.a"), 3.0);
    run("t = ChoiceTriple() u = ChoiceTriple() u.second = Choice6.choice_f t:copy(u)");
    EXPECT_TRUE(truth("t.first == Choice6.choice_b and t.second == Choice6.choice_f and t.third == Choice6.choice_b"));
    EXPECT_FALSE(truth("Choice6Box().value == Choice6.choice_f"));  // 6: no value
    run("b = IntBox16() b:set(-4) n = FloatNine() n.v9 = 2");
    EXPECT_EQ(number("b.value + n.v9 + n.v1"), -2);
    EXPECT_FALSE(run_error("u:copy(b)").empty());
}

TEST_F(BoundRecords, FixedNameKeepsThirtyOneCharacters) {
    run("n = FixedName32() n.text = string.rep('z', 40)");
    EXPECT_EQ(text("n.text"), std::string(31, 'z'));
    run("n.text = 'ab'");
    EXPECT_EQ(text("n.text"), "ab");
}

}  // namespace
