// The skill table: its file, lookups, level picks and the script library.
#include <gtest/gtest.h>

#include "game/data/defs/skill_table.h"
#include "game/data/tags/file_service_device.h"
#include "tests//game/data/memory_device.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_skill_class_a_enum;
extern LuaBoundClass g_skill_class_b_enum;

namespace {

// One record of the file: id, three classes, bias, two 20-byte names, five level blocks of six
// lead bytes and 39 row bytes (row byte i of level l is id + l * 10 + i).
void add_record(LeWriter& w, uint8_t id, const std::string& name, int8_t bias) {
    // A record takes 270 bytes: 5 for the id, classes and bias, 40 for the two names and 5 * 45
    // for the level blocks. The cut-off test relies on this size, since 200 bytes after the header
    // end inside the first record.
    w.u8(id).u8(1).u8(2).u8(60).u8(static_cast<uint8_t>(bias)).text(name, 20).text("alt", 20);
    for (int level = 0; level < 5; ++level) {
        // Level 0 gets the lead bytes -3 to 2, with -3 stored as byte 253. The other blocks get
        // 99, so taking extra() from a later block would show.
        for (int k = 0; k < 6; ++k) w.u8(static_cast<uint8_t>(level == 0 ? k - 3 : 99));
        for (int i = 0; i < 39; ++i) w.u8(static_cast<uint8_t>(id + level * 10 + i));
    }
}

std::vector<uint8_t> skill_file(int32_t count_word, bool with_records) {
    LeWriter w;
    // The header is 8 bytes: a word of ones, then the count. The count is written as given and
    // need not match the records, which lets a test pass -1 with none behind it.
    w.u32(0xFFFFFFFF).u32(static_cast<uint32_t>(count_word));
    if (with_records) {
        add_record(w, 5, "Cover drive", -3);
        add_record(w, 80, "No room", 1);  // beyond the table
        // This record follows the dropped one, so it loads properly only if the loader still steps
        // over the 270 bytes of id 80.
        add_record(w, 73, "ABCDEFGHIJKLMNOPQRST", 2);  // 20 characters, no terminator
    }
    w.u32(0);
    // The weights are six rows of four bytes. Row 3 is one higher than the rest (11, 21, 31, 41),
    // so a mixed-up row shows.
    for (int kind = 0; kind < 6; ++kind) {
        const uint8_t row[4] = {10, 20, 30, 40};
        for (uint8_t v : row) w.u8(static_cast<uint8_t>(v + (kind == 3 ? 1 : 0)));
    }
    return w.bytes;
}

class SkillTableTest : public testing::Test {
protected:
    // The table is a global, so it is reset on both sides of a test. Otherwise records and weights
    // from one load would show up where the next test expects defaults.
    void SetUp() override { g_skill_table = SkillTable(); }
    void TearDown() override { g_skill_table = SkillTable(); }
    MemoryFiles files;
};

TEST_F(SkillTableTest, LoadsRecordsByIdAndDropsIdsWithoutAnEntry) {
    files.files[SkillTable::kPath] = skill_file(3, true);
    g_skill_table.load(files.map());
    EXPECT_EQ(files.closes, 1);
    const SkillDefinition& d = g_skill_table.entry(5);
    EXPECT_EQ(d.id, 5);
    EXPECT_EQ(d.class_a, 1);
    EXPECT_EQ(d.class_c, 60);
    EXPECT_EQ(d.bias, -3);
    EXPECT_STREQ(d.name, "Cover drive");
    EXPECT_STREQ(d.alt_name, "alt");
    for (int k = 0; k < 6; ++k) EXPECT_EQ(d.extra(k), k - 3);
    EXPECT_EQ(d.level_value(0, 0), 5);
    EXPECT_EQ(d.level_value(4, 38), 5 + 40 + 38);
    EXPECT_EQ(std::string(g_skill_table.entry(73).name, 20), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(g_skill_table.entry(73).level_value(1, 0), 83);
    // Untouched entries keep the default, and the weights after the records were read.
    const SkillDefinition& none = g_skill_table.entry(6);
    EXPECT_EQ(none.class_a + none.class_b * 10 + none.class_c * 100, 3 + 40 + 7100);
    EXPECT_EQ(g_skill_table.level_weights[3][0], 11);
    // Ids run from 0 to 73, so 74 is the first one out of range. Such an id gives entry 0 itself,
    // which comparing addresses proves.
    EXPECT_EQ(&g_skill_table.entry(200), &g_skill_table.entry(0));
    EXPECT_EQ(&g_skill_table.entry(74), &g_skill_table.entry(0));
}

TEST_F(SkillTableTest, NegativeCountReadsNoRecordAndShortFileKeepsWeights) {
    files.files[SkillTable::kPath] = skill_file(-1, false);
    g_skill_table.load(files.map());
    EXPECT_EQ(g_skill_table.entry(5).class_a, 3);
    EXPECT_EQ(g_skill_table.level_weights[0][3], 40);

    // A fresh table has zero weights, so the 0 expected below shows that the short read left them
    // alone.
    g_skill_table = SkillTable();
    auto bytes = skill_file(3, true);
    bytes.resize(8 + 200);  // the first record is cut off
    files.files[SkillTable::kPath] = bytes;
    g_skill_table.load(files.map());
    EXPECT_EQ(g_skill_table.entry(5).class_a, 3);
    EXPECT_EQ(g_skill_table.level_weights[0][3], 0);
}

TEST_F(SkillTableTest, PickLevelWalksTheRunningSum) {
    files.files[SkillTable::kPath] = skill_file(0, false);
    g_skill_table.load(files.map());
    struct Case {
        int32_t value, level;
    };
    // The weights 10, 20, 30, 40 add up to 10, 30, 60, 100, and the level is the first whose sum
    // is above the value: 29 is below 30 and gives 1, while 30 gives 2. From 100 on no sum is
    // above the value, and level 4 is the result.
    const Case cases[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {60, 3}, {99, 3}, {100, 4}, {5000, 4}};
    for (const Case& c : cases) EXPECT_EQ(g_skill_table.pick_level(1, c.value), c.level) << c.value;
}

class SkillTableScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        g_skill_table = SkillTable();
        files.files[SkillTable::kPath] = skill_file(3, true);
        LuaBinding::push_object(L, &g_file_device_map_class.descriptor, files.map());
        lua_setglobal(L, "devices");
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        g_skill_table = SkillTable();
    }
    MemoryFiles files;
};

TEST_F(SkillTableScript, LibraryAndDefinitions) {
    run("SkillTable.load(devices)");
    EXPECT_EQ(text("SkillTable.get(5).name"), "Cover drive");
    EXPECT_EQ(number("SkillTable.get(5).bias"), -3);
    EXPECT_EQ(number("SkillTable.get(5 + 256).id"), 5);  // the id is taken as a byte
    EXPECT_EQ(number("SkillTable.get(200).id"), 0);
    EXPECT_EQ(text("SkillTable.get(73).name"), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(number("#SkillTable.all()"), 74);
    // Lua lists start at 1, so position 6 holds id 5.
    EXPECT_EQ(number("SkillTable.all()[6].id"), 5);
    EXPECT_EQ(number("SkillTable.get(5):level_value(2, RatingIndex.Rating10)"), 5 + 20 + 10);
    EXPECT_EQ(number("SkillTable.get(5):extra(5)"), 2);
    EXPECT_EQ(number("SkillTable.NO_SKILL"), 0);
    EXPECT_TRUE(truth("SkillTable.pick_level(PlayerKind.Batter, 31) == SkillClassB.Expert"));
    EXPECT_TRUE(truth("SkillTable.pick_level(0, 1) == SkillClassB.Basic"));
    // The result stays on the Lua stack, where to_native reads it at -1, so it has to be popped
    // afterwards.
    run("return SkillTable.effect(PlayerSkills(), 70)", 1);
    EXPECT_EQ(*static_cast<int32_t*>(LuaBinding::to_native(L, &g_skill_class_a_enum.descriptor, -1, nullptr)), 3);
    lua_pop(L, 1);
    // Each call goes one past a limit: five levels, 39 row bytes, six lead bytes, six kinds, and
    // the 70 that effect accepted above.
    for (const char* bad : {"SkillTable.get(5):level_value(5, 0)", "SkillTable.get(5):level_value(0, 39)",
                            "SkillTable.get(5):extra(6)", "SkillTable.pick_level(6, 1)",
                            "SkillTable.effect(PlayerSkills(), 71)"}) {
        EXPECT_NE(run_error(bad).find("out of range"), std::string::npos) << bad;
    }
    EXPECT_NE(run_error("SkillTable.load({})").find("FileDeviceMap expected, got table"), std::string::npos);
}

}  // namespace
