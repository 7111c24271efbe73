// Short name lists: the 33-byte copy, the history of distinct names and its script class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/ai/teams/name_lists.h"
#include "tests/support/script_fixture.h"

namespace {

// Checks the 33-byte name fields and the five-entry lists made of them, first natively and then
// through the script classes NameHistory and Name33Array. Names are cut to 32 bytes on the way in,
// and lookups cut the searched name the same way. This helper turns a stored entry into a string,
// reading at most 33 bytes. The history decides by itself what to drop, while the plain array
// refuses further names when full.
std::string name_at(Name33Array& list, int i) {
    return std::string(reinterpret_cast<const char*>(list.names.at(i)),
                       strnlen(reinterpret_cast<const char*>(list.names.at(i)), 33));
}

TEST(Name33, CopyCutsToThirtyTwoAndZeroFills) {
    uint8_t field[33];
    // Filled with a non-zero pattern, so a byte the copy fails to clear is noticed.
    std::memset(field, 0xEE, sizeof field);
    copy_name33(field, "abc");
    // Four bytes, to include the terminator.
    EXPECT_EQ(std::memcmp(field, "abc", 4), 0);
    for (int i = 3; i < 33; ++i) EXPECT_EQ(field[i], 0) << i;
    const std::string forty(40, 'x');
    copy_name33(field, forty.c_str());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field), 32), std::string(32, 'x'));
    EXPECT_EQ(field[32], 0);

    Name33Array list;
    list.init();
    Name33List::add_recent(list, forty.c_str());
    EXPECT_TRUE(Name33List::contains(list, (std::string(32, 'x') + "yy").c_str()));  // same first 32
    // 31 characters are a prefix of the stored name but not equal to it.
    EXPECT_FALSE(Name33List::contains(list, std::string(31, 'x').c_str()));
}

TEST(NameHistoryList, FullHistoryDropsItsLastEntry) {
    Name33Array list;
    list.init();
    // Names are appended, so the oldest stays first and "e" is last.
    for (const char* n : {"a", "b", "c", "d", "e"}) Name33List::add_recent(list, n);
    ASSERT_EQ(list.names.count, 5);
    Name33List::add_recent(list, "c");  // already held among the first four: four names left
    EXPECT_EQ(list.names.count, 4);
    EXPECT_FALSE(Name33List::contains(list, "e"));
    // The list holds four names now, so this one is appended without dropping another.
    Name33List::add_recent(list, "e");
    Name33List::add_recent(list, "f");  // a sixth distinct name replaces the fifth
    ASSERT_EQ(list.names.count, 5);
    EXPECT_EQ(name_at(list, 3), "d");
    EXPECT_EQ(name_at(list, 4), "f");
    EXPECT_FALSE(Name33List::contains(list, "e"));

    // No init call is needed here; copy_construct sets up the count and the capacity itself.
    Name33Array copy;
    Name33List::copy_construct(copy, list);
    EXPECT_EQ(copy.names.capacity, 5);
    EXPECT_EQ(copy.names.count, 5);
    EXPECT_EQ(name_at(copy, 4), "f");
    uint8_t name[33];
    copy_name33(name, "g");
    EXPECT_EQ(copy.names.insert_at(0), nullptr);  // full: nothing moves
    EXPECT_EQ(name_at(copy, 0), "a");
}

// Adds nothing to the fixture; it names the suite shared by the script tests in both namespace
// blocks.
class NameHistoryScript : public ScriptFixture {};

TEST_F(NameHistoryScript, AddContainsAndPositions) {
    // The sixth name takes the place of the fifth, so "f" ends up where "e" was.
    run("h = NameHistory(); for _, n in ipairs({'a', 'b', 'c', 'd', 'e', 'f'}) do h:add(n) end");
    EXPECT_EQ(number("h:count()"), 5);
    EXPECT_TRUE(truth("h:contains('f') and not h:contains('e')"));
    EXPECT_EQ(text("h:get(1)"), "a");
    EXPECT_EQ(text("table.concat(h:to_table(), ',')"), "a,b,c,d,f");
    EXPECT_NE(run_error("h:get(6)").find("position"), std::string::npos);
    EXPECT_NE(run_error("h:get(0)").find("position"), std::string::npos);
    // Called with a dot, so a plain table arrives as the object and must be refused.
    EXPECT_NE(run_error("h.add({}, 'x')"), "");
}

}  // namespace

namespace {

TEST_F(NameHistoryScript, ArrayMethodsAndTheirErrors) {
    run("a = Name33Array()");
    EXPECT_TRUE(truth("select('#', a:items()) == 3 and select(1, a:items())(a, 0) == nil"));  // empty
    // Inserting at position 1 shifts "b" to 2, and the long name follows at 3, cut to 32
    // characters.
    run("a:push('b'); a:insert('a', 1); a:push('" + std::string(40, 'z') + "')");
    EXPECT_EQ(number("a.length"), 3);
    EXPECT_EQ(text("a:get(1)"), "a");
    EXPECT_EQ(text("a:at(3)"), std::string(32, 'z'));
    run("a:set(2, 'c')");
    run("t = {} for i, n in a:items() do t[#t + 1] = i .. n end");
    EXPECT_EQ(text("table.concat(t, ',')"), "1a,2c,3" + std::string(32, 'z'));
    // ipairs indexes the object with 1, 2, 3 and stops at the first nil, so integer indexing has
    // to work and end after the last entry.
    run("u = {} for i, n in ipairs(a) do u[#u + 1] = i .. n end");
    EXPECT_EQ(text("table.concat(u, ',')"), "1a,2c,3" + std::string(32, 'z'));
    EXPECT_TRUE(truth("#a == 3 and select('#', select(1, a:items())(a, 3)) == 0"));  // the step ends with no values
    EXPECT_NE(run_error("a:insert({}, 9)").find("Name33 expected"), std::string::npos) << "the name before the position";
    EXPECT_NE(run_error("a:set(4, 'x')").find("position"), std::string::npos);
    // With three names held, an insert at 5 would leave a gap at 4.
    EXPECT_NE(run_error("a:insert('x', 5)").find("position"), std::string::npos);
    run("a:push('d'); a:push('e')");
    EXPECT_NE(run_error("a:push('f')").find("full"), std::string::npos);
    EXPECT_NE(run_error("a:insert('f', 1)").find("full"), std::string::npos);
    // The two refused calls left the contents as they were. On the array to_table is read as a
    // field, while on the history it is called as a method.
    EXPECT_EQ(text("table.concat(a.to_table, ',')"), "a,c," + std::string(32, 'z') + ",d,e");
    run("a:clear()");
    EXPECT_EQ(number("a.length"), 0);
}

TEST_F(NameHistoryScript, CopiesAndShortNameValues) {
    // Both a plain string and a Name33 value are accepted as a name.
    run("h = NameHistory(); h:add('a'); h:add(Name33('" + std::string(40, 'q') + "'))");
    EXPECT_TRUE(truth("h:contains(Name33('a')) and h:contains('" + std::string(32, 'q') + "')"));
    EXPECT_EQ(text("Name33('" + std::string(40, 'q') + "').text"), std::string(32, 'q'));
    // Equality compares the text, since these are separately created values.
    EXPECT_TRUE(truth("Name33('x') == Name33('x') and Name33('x') ~= Name33('y')"));
    run("c = h:copy(); h:add('later')");
    EXPECT_EQ(number("c.length"), 2) << "a copy, not a view";
    EXPECT_EQ(text("c:get(2)"), std::string(32, 'q'));
    run("c:push(Name33('n'))");
    EXPECT_EQ(text("c:get(3)"), "n");
    // "a", the long name and "later"; the push into the copy did not reach the history.
    EXPECT_EQ(number("h:count()"), 3);
    EXPECT_NE(run_error("c:push(h)"), "");
}

}  // namespace
