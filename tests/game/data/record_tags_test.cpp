/*
 * Checks that tag values and their names convert both ways, and that script tag sets list the
 * names of the bits they hold. One parameterised suite runs the same checks over three
 * vocabularies, each paired with a table of name lengths indexed by value. The names themselves
 * are not spelled out: the script tests get the expected text from the same to_name functions. The
 * name handles those functions return have to be released, which text_of does for most of the
 * tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/data/tags/record_tags.h"
#include "tests/support/script_fixture.h"

namespace {

// Name lengths by value, as the data files' vocabularies fix them.
const std::vector<uint32_t> kRecordTagLengthTable = {
    7, 7, 15, 15, 14, 19, 17, 12, 18, 17, 4, 7, 11, 4, 5, 8, 4, 8, 13, 9, 9, 14, 14, 14, 19, 9, 6, 4, 7, 13,
    22, 20, 5, 7, 3, 3, 7, 14, 14, 13, 5, 10, 6, 10, 4, 10, 10, 7, 9, 4, 12, 4, 8, 5, 15, 19, 16, 16, 25, 6,
    6, 9, 8, 12, 5, 3, 8, 15, 10, 12, 11, 7, 8, 6, 6, 9, 4, 5, 11, 7, 11, 12, 13, 9, 7, 8, 4, 8, 10, 11,
    13, 7, 8, 6, 13, 13, 10, 6, 3};
const std::vector<uint32_t> kRecordTagCLengthTable = {
    13, 4, 15, 14, 16, 5, 4, 4, 9, 10, 22, 18, 15, 10, 17, 21, 18, 18, 8, 15, 19, 16, 19, 16, 25, 18,
    15, 18, 19, 17, 19, 18, 18, 12, 15, 16, 10, 12, 11, 4, 7, 10, 18, 20, 15, 12, 17, 19, 20, 13, 16, 18,
    18, 22, 17, 23, 23, 25, 26, 23, 3, 17, 7, 13, 13};
const std::vector<uint32_t> kFlag12LengthTable = {16, 17, 15, 15, 11, 22, 23, 30, 31, 22, 22, 4};

// Takes over the handle: the text is copied first, then the handle is released, so the caller must
// not use it again. The explicit length keeps the copy independent of a terminator.
std::string text_of(NameHandle* name) {
    std::string s(name->c_str(), name->length());
    name_release(name);
    return s;
}

struct VocabularyCase {
    const char* label;
    const TagVocabulary* vocabulary;
    const std::vector<uint32_t>* lengths;
};

class Vocabularies : public testing::TestWithParam<VocabularyCase> {};

TEST_P(Vocabularies, EveryValueRoundTripsThroughItsNameWithTheTabledLength) {
    const VocabularyCase& c = GetParam();
    // An assertion that stops the test, because the loop below indexes the length table by value
    // and must not run past its end.
    ASSERT_EQ(c.vocabulary->count, static_cast<int32_t>(c.lengths->size()));
    for (int32_t v = 0; v < c.vocabulary->count; ++v) {
        NameHandle* name = c.vocabulary->to_name(v);
        EXPECT_EQ(name->length(), (*c.lengths)[v]) << "value " << v;
        EXPECT_EQ(c.vocabulary->from_name(NameArg(name)), v);
        const std::string raw(name->c_str(), name->length());
        // The same name is looked up as plain characters too, since NameArg accepts either a
        // handle or a C string.
        EXPECT_EQ(c.vocabulary->from_name(NameArg(raw.c_str())), v);
        name_release(name);
    }
}

TEST_P(Vocabularies, NearMissesAndOutOfRangeValuesGiveTheUnknownValueAndTheEmptyName) {
    const TagVocabulary& voc = *GetParam().vocabulary;
    const std::string first = text_of(voc.to_name(0));
    std::string other_case = first;
    // Flipping bit 0x20 switches the case of an ASCII letter, which shows that lookup is
    // case-sensitive. The other misses are a trailing space, a missing last character and the
    // empty string.
    other_case[0] = static_cast<char>(other_case[0] ^ 0x20);
    for (const std::string& miss : {other_case, first + " ", first.substr(0, first.size() - 1), std::string()})
        EXPECT_EQ(voc.from_name(NameArg(miss.c_str())), voc.count) << '"' << miss << '"';
    // A vocabulary's count doubles as its unknown value, 99 for RecordTag, so turning a failed
    // lookup back into a name gives the empty string.
    for (int32_t v : {voc.count, 127, -1}) EXPECT_EQ(text_of(voc.to_name(v)), "") << v;
}

INSTANTIATE_TEST_SUITE_P(All, Vocabularies,
                         testing::Values(VocabularyCase{"RecordTag", &kRecordTagNames, &kRecordTagLengthTable},
                                         VocabularyCase{"RecordTagC", &kRecordTagCNames, &kRecordTagCLengthTable},
                                         VocabularyCase{"Flag12", &kFlag12Names, &kFlag12LengthTable}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RecordTagVocabulary, SharedSpellingsMatchAcrossTheTwoRecordVocabularies) {
    // Each pair is a RecordTag value and the RecordTagC value with the same spelling: 27 and 1
    // share a name though their numbers differ, so values cannot be carried from one vocabulary to
    // the other.
    const int pairs[][2] = {{27, 1},  {32, 5},  {45, 9},  {46, 13}, {54, 19}, {55, 20}, {56, 21},
                            {57, 23}, {58, 24}, {68, 36}, {69, 37}, {70, 38}, {86, 39}, {98, 60}};
    for (const auto& p : pairs) EXPECT_EQ(text_of(enum_to_name(p[0])), text_of(tag_c_to_name(p[1])));
    EXPECT_NE(text_of(enum_to_name(0)), text_of(tag_c_to_name(0)));
}

TEST(RecordTagVocabulary, AHandleIsMatchedByItsOwnCharacters) {
    NameHandle* name = enum_to_name(5);
    NameArg arg(name);
    // Puts a misleading text beside the handle; the lookup still has to give 5, so the handle
    // takes precedence.
    arg.text = "not a tag";
    EXPECT_EQ(enum_from_name(arg), 5);
    name_release(name);
}

class TagSetScript : public ScriptFixture {};

TEST_F(TagSetScript, NamesListSetBitsInValueOrderAndIgnoreBitsPastTheVocabulary) {
    const std::string n2 = text_of(enum_to_name(2)), n5 = text_of(enum_to_name(5));
    // Added as 5, 2, 2 but listed as 2, 5: a repeated add changes nothing, and names come in value
    // order, not in the order of adding.
    run("s = RecordTagSet() empty = #s.names s:add(RecordTag[5]) s:add(2) s:add(2)");
    EXPECT_EQ(number("empty"), 0);
    EXPECT_EQ(number("#s.names"), 2);
    EXPECT_EQ(text("s.names[1]"), n2);
    EXPECT_EQ(text("s.names[2]"), n5);
    EXPECT_TRUE(truth("s:has(5) and s:has(RecordTag[2]) and not s:has(3)"));
    // 99 is the first value past the vocabulary and 127 the last bit of the mask. Both can be
    // stored, but neither has a name to list.
    run("t = RecordTagSet() t:add(99) t:add(127)");
    EXPECT_TRUE(truth("t:has(127) and #t.names == 0"));

    // 64 is the last RecordTagC value, so this covers both ends of the vocabulary.
    run("c = RecordTagCSet() c:add(64) c:add(0)");
    EXPECT_EQ(text("c.names[1]"), text_of(tag_c_to_name(0)));
    EXPECT_EQ(text("c.names[2]"), text_of(tag_c_to_name(64)));
    run("u = RecordTagCSet() u:add(65) u:add(100)");
    EXPECT_EQ(number("#u.names"), 0);
    EXPECT_EQ(number("RecordTag.__count"), 99);
    EXPECT_EQ(number("RecordTagC.__count"), 65);
}

TEST_F(TagSetScript, TagArgumentsOutsideTheMaskAreArgumentErrors) {
    run("s = RecordTagSet() f = Flag12Set()");
    // The mask holds 128 bits, so 128 is the first value refused. Values past a vocabulary but
    // inside the mask are accepted, as the test above shows.
    for (const char* code : {"s:add(128)", "s:has(-1)", "f:add(200)"})
        EXPECT_NE(run_error(code).find("tag value from 0 to 127 expected"), std::string::npos) << code;
    EXPECT_NE(run_error("s:add('x')").find("RecordTag"), std::string::npos);
}

TEST_F(TagSetScript, Flag12NamesIntoWritesOneTableOnTheTargetState) {
    run("f = Flag12Set() f:add(Flag12[11]) f:add(0) co = coroutine.create(function() end)");
    EXPECT_EQ(text("f.names[1]"), text_of(flag12_to_name(0)));
    EXPECT_EQ(text("f.names[2]"), text_of(flag12_to_name(11)));
    run("return co", 1);
    lua_State* co = lua_tothread(L, -1);
    ASSERT_NE(co, nullptr);
    // Popping the thread from this stack is fine because the global co still refers to it and
    // keeps it from being collected.
    lua_pop(L, 1);
    const int before = lua_gettop(co);
    run("return f:names_into(co)", 1);
    // The two stacks are checked apart: the calling state gets only the number of results, 1,
    // while the table itself lands on the coroutine's stack.
    EXPECT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    lua_pop(L, 1);
    ASSERT_EQ(lua_gettop(co), before + 1);
    ASSERT_TRUE(lua_istable(co, -1));
    EXPECT_EQ(lua_objlen(co, -1), 2u);
    lua_rawgeti(co, -1, 2);
    EXPECT_EQ(std::string(lua_tostring(co, -1)), text_of(flag12_to_name(11)));
    // Puts the coroutine's stack back to the height it had before the call.
    lua_settop(co, before);
    EXPECT_EQ(text_of(flag12_to_name(12)), "");
}

// 101 and 102 take two of the eight values, and 6 and 100 at the edges of the gap have no entry.
TEST_F(TagSetScript, AuxCodeHasEightValuesWithTheGapUnused) {
    EXPECT_EQ(number("AuxCode.__count"), 8);
    EXPECT_TRUE(truth("AuxCode[6] == nil and AuxCode[100] == nil"));
    EXPECT_TRUE(truth("AuxCode[101] ~= nil and AuxCode[102] ~= nil"));
    // AuxCode value 0 goes by the same name as RecordTagC value 62, so the name is taken from
    // there.
    const std::string name0 = text_of(tag_c_to_name(62));
    EXPECT_TRUE(truth("AuxCode." + name0 + " == AuxCode[0]"));
}

}  // namespace
