// The tuning record and name table files.
#include <gtest/gtest.h>

#include <cstring>

#include "game/data/defs/tuning_files.h"
#include "tests/game/data/memory_device.h"
#include "tests/support/script_fixture.h"

extern LuaBoundClass g_tuning_record_class;

namespace {

// Gives the raw 32 bits of a float, since the record keeps its values as words. Copying the bytes
// avoids reading a float through a pointer to another type.
uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::vector<uint8_t> tuning_file() {
    LeWriter w;
    w.u8(7);
    // Word k holds k + 0.5, so a value tells which word it came from. The file is 65 bytes: the
    // header byte and 16 words.
    for (int k = 0; k < 16; ++k) w.u32(bits(0.5f + float(k)));
    return w.bytes;
}

void add_name(LeWriter& w, const std::string& name, uint8_t a, int32_t d) {
    // An entry takes 51 bytes: 32 for the name, three single bytes and four words. Most values are
    // steps from a and d, so a shifted field shows in the result.
    w.text(name, 32).u8(a).u8(uint8_t(a + 1)).u8(uint8_t(a + 2)).u32(uint32_t(d)).u32(uint32_t(d + 1)).u32(7).u32(8);
}

TEST(TuningFiles, TuningRecordReadsSixteenWordsAfterTheHeaderByte) {
    MemoryFiles files;
    files.files[TuningRecord::kPath] = tuning_file();
    TuningRecord t{};
    t.load(files.map());
    EXPECT_EQ(t.w[0], bits(0.5f));
    EXPECT_EQ(t.w[15], bits(15.5f));
    EXPECT_EQ(files.closes, 1);

    auto shorter = tuning_file();
    shorter.resize(40);  // the words run out: the record keeps what it held
    files.files[TuningRecord::kPath] = shorter;
    t.load(files.map());
    EXPECT_EQ(t.w[15], bits(15.5f));
}

TEST(TuningFiles, NameTableKeepsTheLastRecordOfANameAndFullWidthNames) {
    MemoryFiles files;
    LeWriter w;
    w.u8(1).u32(3);
    add_name(w, "Bowler", 1, 100);
    add_name(w, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 20, 200);  // 32 characters, no terminator
    add_name(w, "Bowler", 9, 900);
    files.files[NameTable::kPath] = w.bytes;
    NameTable table;
    table.init();
    table.load(files.map());
    // Three records carry two different names. The second "Bowler" replaces the values of the
    // first, so a is 9 and c is 9 + 2 = 11.
    EXPECT_EQ(table.values.count, 2);
    EXPECT_EQ(table.texts.count, 2);
    const NameValue* v = table.find_value("Bowler");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->a, 9);
    EXPECT_EQ(v->c, 11);
    EXPECT_EQ(v->d, 900);
    EXPECT_EQ(v->e, 901);
    EXPECT_EQ(v->g, 8);
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    ASSERT_NE(table.find_value(full.c_str()), nullptr);
    EXPECT_EQ(table.find_value(full.c_str())->d, 200);
    // The length is given because the name fills its 32 bytes and the file has no terminator for
    // it.
    EXPECT_EQ(std::string(table.find_text(full.c_str()), 32), full);
    EXPECT_STREQ(table.find_text("Bowler"), "Bowler");
    // The first 31 characters of a stored name must not match it.
    EXPECT_EQ(table.find_value("ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"), nullptr);
    table.release();
}

TEST(TuningFiles, NameTableWithAHugeCountStopsAtTheEndOfTheFile) {
    MemoryFiles files;
    LeWriter w;
    w.u8(1).u32(0xFFFFFFF0u);
    add_name(w, "Only", 3, 30);
    files.files[NameTable::kPath] = w.bytes;
    NameTable table;
    table.init();
    table.load(files.map());
    EXPECT_EQ(table.values.count, 1);
    // The count in the file is close to 2^32, so the room set aside must be bounded by kMaxReserve
    // and not by that count.
    EXPECT_LE(table.values.capacity, int_hash_capacity_for(NameTable::kMaxReserve));
    table.release();
}

class TuningScript : public ScriptFixture {};

TEST_F(TuningScript, FourteenReadOnlyFloats) {
    MemoryFiles files;
    files.files[TuningRecord::kPath] = tuning_file();
    TuningRecord t{};
    t.load(files.map());
    LuaBinding::push_object(L, &g_tuning_record_class.descriptor, &t);
    lua_setglobal(L, "t");
    EXPECT_EQ(number("t.pace_scale"), 0.5);
    // The value 3.5 shows that this field reads word 3, and 15.5 below that the last word is
    // reached.
    EXPECT_EQ(number("t.spin_scale"), 3.5);
    EXPECT_EQ(number("t.catch_margin"), 15.5);
    EXPECT_FALSE(run_error("t.pace_scale = 2").empty());
    // The script object was made from the address of a local record, so it is dropped and
    // collected while that record still exists.
    run("t = nil");
    collect();
}

}  // namespace
