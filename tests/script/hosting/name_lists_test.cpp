// Name lists read from files, the cooldown map and string-table references.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/text_table.h"
#include "script/hosting/name_lists.h"
#include "tests/support/memory_file_system.h"
#include "tests/support/script_fixture.h"

namespace {

// Builds a name-list file in memory: a 4-byte count, then for each name a 4-byte length and its
// bytes without a terminator. {"Bat", "Ball"} gives 4 + 7 + 8 = 19 bytes. count_delta shifts the
// stored count away from the names that follow, so ({"a", "b"}, 1) claims three names and holds
// two.
std::vector<uint8_t> names_file(const std::vector<std::string>& names, int32_t count_delta = 0) {
    std::vector<uint8_t> out(4);
    const uint32_t n = static_cast<uint32_t>(static_cast<int32_t>(names.size()) + count_delta);
    std::memcpy(out.data(), &n, 4);
    for (const std::string& s : names) {
        const uint32_t len = static_cast<uint32_t>(s.size());
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&len), reinterpret_cast<const uint8_t*>(&len) + 4);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

class NameListTest : public ScriptFixture {
protected:
    MemoryFileSystem fs;
    void SetUp() override {
        ScriptFixture::SetUp();
        fs.files["one"] = names_file({"Bat", "Ball"});
        fs.files["two"] = names_file({"Stump"});
        fs.files["short_count"] = names_file({"a", "b"}, 1);
        std::vector<uint8_t> long_length = names_file({"abc"});
        // Byte 4 is the low byte of the first length, just after the count. The length 3 becomes
        // 200 while three bytes of text remain.
        long_length[4] = 200;
        fs.files["long_length"] = long_length;
        LuaBinding::push_object(L, &g_file_system_class.descriptor, static_cast<FileSystemService*>(&fs));
        lua_setglobal(L, "fs");
    }
};

TEST_F(NameListTest, LoadsAppendAndDamagedFilesAddNothing) {
    run("l = NameList()\n"
        "ok1 = l:load(fs, 'one'); ok2 = l:load(fs, 'two')\n"
        "bad1 = l:load(fs, 'short_count'); bad2 = l:load(fs, 'long_length'); bad3 = l:load(fs, 'absent')");
    // The short_count file holds two readable names before its data runs out. The count of 3 below
    // shows that those are not kept either: a failed load leaves the list as it was.
    EXPECT_TRUE(truth("ok1 and ok2 and not bad1 and not bad2 and not bad3"));
    EXPECT_EQ(number("l.count"), 3);
    EXPECT_EQ(text("l:at(0) .. l:at(2)"), "BatStump");
    EXPECT_EQ(text("l:at(3)"), "nil");
    EXPECT_EQ(text("l:at(-1)"), "nil");
    EXPECT_EQ(number("l:indexOf('Stump')"), 2);
    EXPECT_EQ(number("l:indexOf('Bat')"), 0);
    EXPECT_EQ(number("l:indexOf('absent')"), 0);  // the same answer as the first name
    run("t = l:toTable()");
    EXPECT_EQ(number("#t"), 3);
    // The row text is the display text of the prefixed key, as the text tables give it.
    NameHandle** shown = text_lookup(NameArg("name.Ball"));
    ASSERT_TRUE(shown && *shown);
    // Lua rows start at 1 but the index field starts at 0, so row 2 is "Ball" with index 1, and
    // the expected text ends in "1".
    EXPECT_EQ(text("t[2].text .. t[2].index"), std::string((*shown)->c_str()) + "1");
    EXPECT_EQ(text("tostring(NameList():toTable()[1])"), "nil");
}

TEST_F(NameListTest, CooldownsCountUsesAndExpireAtTheDeadline) {
    NameCooldownMap m;
    EXPECT_EQ(m.remaining("hook", 0), 0);
    EXPECT_EQ(m.uses("hook"), 0);
    m.set("hook", 5, 100);
    // A second set replaces the deadline and adds a use. The middle argument does not move the
    // deadline: with 200 stored, 1 remains at 199.
    m.set("hook", 7, 200);
    EXPECT_EQ(m.uses("hook"), 2);
    EXPECT_EQ(m.remaining("hook", 199), 1);
    EXPECT_EQ(m.remaining("hook", 200), 0);  // at the deadline: expired and removed
    // The count is gone because the remaining call above removed the entry, so asking for the time
    // left can change the map.
    EXPECT_EQ(m.uses("hook"), 0);
    for (int i = 0; i < 40; ++i) m.set(("n" + std::to_string(i)).c_str(), 0, 50);
    // Deadline 50 asked at 10 leaves 40, for the last of forty names added.
    EXPECT_EQ(m.remaining("n39", 10), 40);
    m.clear();
    EXPECT_EQ(m.uses("n3"), 0);
    run("c = NameCooldownMap(); c:set('pull', 1, 10)");
    EXPECT_EQ(text("c:remaining('pull', 4)"), "6");
    EXPECT_EQ(number("c:uses('pull')"), 1);
}

TEST(StringTable, ReferencesIterateAndBlocksAreChecked) {
    // count 2, two unread words, two offsets, texts.
    std::vector<uint8_t> table(4 + 8 + 8);
    // Offsets count from the start of the block. The header takes 4 + 8 + 8 = 20 bytes, and "ab"
    // with its terminator takes three, so the second text starts at 23.
    const int32_t n = 2, o0 = 20, o1 = 23;
    std::memcpy(table.data(), &n, 4);
    std::memcpy(table.data() + 12, &o0, 4);
    std::memcpy(table.data() + 16, &o1, 4);
    // The explicit length 7 keeps the inner zero bytes; without it the string would end after
    // "ab".
    for (char c : std::string("ab\0cde\0", 7)) table.push_back(static_cast<uint8_t>(c));
    EXPECT_TRUE(string_table_validate(table.data(), table.size(), 0));
    StringTableRef ref{table.data()};
    EXPECT_STREQ(ref.text(1), "cde");
    EXPECT_FALSE(string_table_validate(table.data(), table.size() - 1, 0));  // last text unterminated
    std::vector<uint8_t> bad = table;
    const int32_t far = 1000;
    std::memcpy(bad.data() + 16, &far, 4);
    EXPECT_FALSE(string_table_validate(bad.data(), bad.size(), 0));
    EXPECT_FALSE(string_table_validate(table.data(), table.size(), 30));
}

}  // namespace
