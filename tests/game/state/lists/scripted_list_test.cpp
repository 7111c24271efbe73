// Scripted lists filled from script tables: name order, entries, tags, group tags and the tag
// queries, with the table walk honouring a pairs metamethod.
#include "game/state/lists/scripted_list.h"

#include <gtest/gtest.h>

#include "tests/support/script_fixture.h"

namespace {

using ScriptedListScript = ScriptFixture;

// The keys order the names and need not be contiguous or positive: -4 comes before 10. Each
// successful call replaces the whole list.
TEST_F(ScriptedListScript, NamesComeInKeyOrderAndReplaceTheOldOnes) {
    run("l = ScriptedList(); l:set_names({[3] = 'c', [1] = 'a', [2] = 'b'})");
    EXPECT_EQ(text("table.concat(l.names, ',')"), "a,b,c");
    run("l:set_names({[10] = 'z', [-4] = 'y'})");
    EXPECT_EQ(text("table.concat(l.names, ',')"), "y,z");
    EXPECT_EQ(number("l:instance_size()"), 80);
    // A bad pair raises before anything changes.
    EXPECT_FALSE(run_error("l:set_names({[1] = 'n', x = 'm'})").empty());
    EXPECT_FALSE(run_error("l:set_names({[1.5] = 'n'})").empty());
    EXPECT_FALSE(run_error("l:set_names({[1] = 4})").empty());
    EXPECT_EQ(text("table.concat(l.names, ',')"), "y,z");
}

// The source table itself is empty, so names can come from its __pairs alone. The walk yields key
// 2 before key 1, and the result is still sorted by key.
TEST_F(ScriptedListScript, PairsMetamethodIsHonoured) {
    run("local keys = {2, 1}\n"
        "local function walk(t)\n"
        "  local i = 0\n"
        "  local function step() i = i + 1; local k = keys[i]; if k then return k, 'v' .. k end end\n"
        "  return step, t, nil\n"
        "end\n"
        "src = setmetatable({}, {__pairs = walk})\n"
        "l = ScriptedList(); l:set_names(src)");
    EXPECT_EQ(text("table.concat(l.names, ',')"), "v1,v2");
}

// The table key becomes the entry's name, so a numeric key is refused. Plain numbers work as
// values too, 2 being EntryValue.Middle, but 256 is out of range. The count stays 2 through the
// failed calls.
TEST_F(ScriptedListScript, EntriesKeepTheirTwoValues) {
    run("l = ScriptedList(); l:set_entries({stand = {first = EntryValue.High, second = 2}})");
    EXPECT_EQ(number("#l.entries"), 1);
    EXPECT_EQ(text("l.entries[1].name"), "stand");
    EXPECT_TRUE(truth("l.entries[1].first == EntryValue.High and l.entries[1].second == EntryValue.Middle"));
    run("l:set_entries({a = {first = 0, second = 1}, b = {first = 1, second = 0}})");
    EXPECT_EQ(number("#l.entries"), 2);
    EXPECT_FALSE(run_error("l:set_entries({c = {first = 0}})").empty());       // a missing field
    EXPECT_FALSE(run_error("l:set_entries({[1] = {first = 0, second = 0}})").empty());
    EXPECT_FALSE(run_error("l:set_entries({c = {first = 256, second = 0}})").empty());
    EXPECT_EQ(number("#l.entries"), 2);
}

// Group names match in any letter case, so dEfAuLt fills the default group. The keys other and 3
// name no group and are skipped without an error, which is why tags 5 and 6 are in none. Tags 0
// and 127 are the two ends of the valid range.
TEST_F(ScriptedListScript, TagsAndGroupTags) {
    run("l = ScriptedList(); l:set_tags({TagNumber.Spin, 100, 0})"
        "l:set_group_tags({dEfAuLt = {TagNumber.Seam, 127}, other = {5}, [3] = {6}})");
    struct Case {
        const char* tag;
        bool has, grouped;
    } cases[] = {{"TagNumber.Spin", true, false}, {"100", true, false}, {"0", true, false},
                 {"TagNumber.Seam", false, true}, {"127", false, true}, {"5", false, false}, {"6", false, false}};
    for (const Case& c : cases) {
        const std::string t = c.tag;
        EXPECT_EQ(truth("l:has_tag(" + t + ")"), c.has) << t;
        EXPECT_EQ(truth("l:has_group_tag(" + t + ")"), c.grouped) << t;
        EXPECT_EQ(truth("l:group_of_tag(" + t + ") == OwnerGroup.Default"), c.grouped) << t;
    }
    EXPECT_FALSE(truth("l:group_of_tag(5) == OwnerGroup.Default"));  // one group: none gives 1
    // An empty table clears the groups set before.
    run("l:set_group_tags({})");
    EXPECT_FALSE(truth("l:has_group_tag(TagNumber.Seam)"));
    // A tag outside 0 to 127 raises an error even in a query, where has_tag(200) does not simply
    // answer false.
    for (const char* bad : {"l:set_tags({128})", "l:set_tags({-1})", "l:has_tag(200)",
                            "l:set_group_tags({Default = {999}})"})
        EXPECT_FALSE(run_error(bad).empty()) << bad;
    EXPECT_TRUE(truth("l:has_tag(100)"));  // the failed set left the tags
}

// With one group, index 0 is the match and 1 means none, so a caller has to compare the result
// with the group count before using it as an index. The record is set up and torn down by explicit
// init and destroy calls.
TEST(ScriptedListRecord, GroupOfATagInNoGroupIsTheGroupCount) {
    ScriptedList l;
    l.init();
    l.group_tags[0] = Mask128::bit(9);
    EXPECT_EQ(l.group_of_tag(9), 0);
    EXPECT_EQ(l.group_of_tag(10), 1);
    EXPECT_EQ(l.record_tags_lack_bit(10), 1);
    EXPECT_FALSE(l.has_group_tag(10));
    l.destroy();
}

}  // namespace
